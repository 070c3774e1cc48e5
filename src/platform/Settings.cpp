#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <sys/stat.h>

#ifndef KORVATH_SYSTEM_SETTINGS_FILE
#error "the build names the system-wide settings file in KORVATH_SYSTEM_SETTINGS_FILE"
#endif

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

// What every user needs of the system-wide settings: to enter each folder on
// the way and to read the file. Root writes it.
constexpr mode_t FolderMode = 0755;
constexpr mode_t FileMode = 0644;

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// Creates the folders missing on the way to `path`, each open to every user
// whatever the umask.
bool makeFoldersFor(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    return makeFoldersFor(folder) && QDir().mkdir(folder) &&
           ::chmod(nativePath(folder).constData(), FolderMode) == 0;
}

// Gives every user what they need of the file and of its own folder; the
// folder keeps what else it allows.
bool openToAll(const QString& file) {
    const QByteArray folder = nativePath(QFileInfo(file).absolutePath());
    struct stat st {};
    return ::chmod(nativePath(file).constData(), FileMode) == 0 &&
           ::stat(folder.constData(), &st) == 0 &&
           ::chmod(folder.constData(), (st.st_mode & 07777) | FolderMode) == 0;
}

// True unless others have `needed` on `path`; a path that cannot be looked at
// counts as closed.
bool closedToOthers(const QString& path, mode_t needed) {
    struct stat st {};
    return ::stat(nativePath(path).constData(), &st) != 0 || (st.st_mode & needed) == 0;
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

QString settingsNotWritten() {
    return QStringLiteral("The settings file %1 cannot be written").arg(settingsFilePath());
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
    return folder.isEmpty() ? QString::fromUtf8(KORVATH_SYSTEM_SETTINGS_FILE)
                            : folder + "/Korvath.ini";
}

void setSystemSettingsFolder(const QString& folder) {
    systemFolderOverride() = folder;
}

std::optional<QString> getSystemSetting(const QString& section, const QString& key) {
    // A file that is not there holds nothing; one that is there but out of
    // reach may hold a value, which must not pass for "not set".
    struct stat st {};
    if (::stat(nativePath(systemSettingsFilePath()).constData(), &st) != 0)
        return errno == ENOENT ? std::optional(QString()) : std::nullopt;
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    QSettings s = systemStore();
    const QString value = s.value(fullKey(section, key)).toString();
    if (s.status() != QSettings::NoError)
        return std::nullopt;
    return value;
}

bool saveSystemSetting(const QString& section, const QString& key, const QString& value) {
    const QString file = systemSettingsFilePath();
    // Neither this writer's umask nor an earlier one's may close the file to
    // the users who read it.
    return makeFoldersFor(file) && saveTo(systemStore(), true, section, key, value) &&
           openToAll(file);
}

bool systemSettingsWritable() {
    const QString file = systemSettingsFilePath();
    if (QFileInfo::exists(file))
        return QFile(file).open(QIODevice::ReadWrite);
    // A missing file is written where the nearest existing folder takes a
    // new file; a probe tells without leaving anything behind.
    QString folder = QFileInfo(file).absolutePath();
    while (!QFileInfo::exists(folder))
        folder = QFileInfo(folder).absolutePath();
    QTemporaryFile probe(folder + "/.korvath-XXXXXX");
    return QFileInfo(folder).isDir() && probe.open();
}

QString systemSettingsClosedAt() {
    const QString file = QDir::cleanPath(QFileInfo(systemSettingsFilePath()).absoluteFilePath());
    const QStringList names = file.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype depth = 0; depth < names.size(); ++depth) {
        const QString folder = u'/' + names.first(depth).join(u'/');
        if (closedToOthers(folder, S_IXOTH))
            return folder;
    }
    return closedToOthers(file, S_IROTH) ? file : QString();
}

} // namespace platform
