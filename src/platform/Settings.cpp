#include "Settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {

QString& folderOverride() {
    static QString folder;
    return folder;
}

QString& systemFolderOverride() {
    static QString folder;
    return folder;
}

bool writable = true;

QSettings store() { return QSettings(settingsFilePath(), QSettings::IniFormat); }
QSettings systemStore() {
    return QSettings(systemSettingsFilePath(), QSettings::IniFormat);
}

QString fullKey(const QString& section, const QString& key) { return section + '/' + key; }

// Writes the pending changes; false when they did not reach the file.
bool written(QSettings& s, bool takesWrites) {
    if (!takesWrites)
        return false;
    s.sync();
    return s.status() == QSettings::NoError;
}

bool saveTo(QSettings&& s, bool takesWrites, const QString& section, const QString& key,
            const QString& value) {
    const QString k = fullKey(section, key);
    const QVariant before = s.value(k);
    s.setValue(k, value);
    if (written(s, takesWrites))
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
    return saveTo(store(), writable, section, key, value);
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

QString systemSettingsFilePath() {
    const QString folder = systemFolderOverride();
    if (folder.isEmpty())
        return QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Korvath"),
                         QStringLiteral("Korvath"))
            .fileName();
    return folder + "/Korvath.ini";
}

void setSystemSettingsFolder(const QString& folder) {
    systemFolderOverride() = folder;
}

QString getSystemSetting(const QString& section, const QString& key) {
    return systemStore().value(fullKey(section, key)).toString();
}

bool saveSystemSetting(const QString& section, const QString& key, const QString& value) {
    return saveTo(systemStore(), true, section, key, value);
}

bool systemSettingsWritable() {
    return systemStore().isWritable();
}

} // namespace platform
