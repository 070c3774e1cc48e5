#include "Settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {

QString& folderOverride() {
    static QString folder;
    return folder;
}

bool writable = true;

QSettings store() { return QSettings(settingsFilePath(), QSettings::IniFormat); }

QString fullKey(const QString& section, const QString& key) { return section + '/' + key; }

// Writes the pending changes; false when they did not reach the file.
bool written(QSettings& s) {
    if (!writable)
        return false;
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace

QString settingsFilePath() {
    QString folder = folderOverride();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Korvath";
    return folder + "/Korvath.ini";
}

void setSettingsFolder(const QString& folder) { folderOverride() = folder; }

void setSettingsWritable(bool w) { writable = w; }

QString getSetting(const QString& section, const QString& key, const QString& defaultValue) {
    return store().value(fullKey(section, key), defaultValue).toString();
}

bool saveSetting(const QString& section, const QString& key, const QString& value) {
    QSettings s = store();
    const QString k = fullKey(section, key);
    const QVariant before = s.value(k);
    s.setValue(k, value);
    if (written(s))
        return true;
    // The value never reached the file: what this run reads stays what the
    // file holds, not a value the next start would not see.
    if (before.isValid())
        s.setValue(k, before);
    else
        s.remove(k);
    s.sync();
    return false;
}

bool hasSetting(const QString& section, const QString& key) {
    return store().contains(fullKey(section, key));
}

void deleteSetting(const QString& section, const QString& key) {
    if (!writable)
        return;
    QSettings s = store();
    s.remove(fullKey(section, key));
    s.sync();
}

} // namespace platform
