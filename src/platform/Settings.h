#pragma once
#include "PlatformExport.h"

#include <QString>
#include <optional>

namespace platform {

// The per-user settings store of application "Korvath": an INI file in the
// user's configuration folder, sections and keys as the windows name them.
// Every value is text and is written at once.
PLATFORM_EXPORT QString getSetting(const QString& section, const QString& key,
                                   const QString& defaultValue = QString());
// False when the value could not be written to the settings file.
PLATFORM_EXPORT bool saveSetting(const QString& section, const QString& key,
                                 const QString& value);
PLATFORM_EXPORT bool hasSetting(const QString& section, const QString& key);
// What keeps a value from being saved, as the operator is told it: the
// settings file named.
PLATFORM_EXPORT QString settingsNotWritten();
PLATFORM_EXPORT void deleteSetting(const QString& section, const QString& key);

// Where the settings file lives; tests point it at a temporary folder.
PLATFORM_EXPORT QString settingsFilePath();
PLATFORM_EXPORT void setSettingsFolder(const QString& folder);

// Whether the settings file takes writes. Tests turn it off to see how the
// program copes with a file it cannot write (read-only or full disk): every
// save fails as it would there, and the file keeps what it holds.
PLATFORM_EXPORT void setSettingsWritable(bool writable);

// The system-wide settings of application "Korvath": what the installation
// fixes and only root may change. Their file is fixed when the program is
// built (KORVATH_SYSTEM_SETTINGS_FILE, by default
// /etc/xdg/Korvath/Korvath.ini); nothing in the environment moves it, or a
// user could choose the file that decides what he may do. Nothing in the
// user's own settings stands in for them.
// The value, empty when it is not set; nullopt when the file is there but
// cannot be read (no access, or not a settings file).
PLATFORM_EXPORT std::optional<QString> getSystemSetting(const QString& section, const QString& key);
// False when the value could not be written: a user other than root. The
// file is left readable by every user (0644) and so is its folder, whatever
// the writer's umask; a missing folder is made 0755.
PLATFORM_EXPORT bool saveSystemSetting(const QString& section, const QString& key,
                                       const QString& value);
// Whether this user may write them; nothing is changed.
PLATFORM_EXPORT bool systemSettingsWritable();
// Where other users are stopped on their way to the file: the first folder
// they cannot enter, or the file when they cannot read it; empty when every
// user can read it.
PLATFORM_EXPORT QString systemSettingsClosedAt();
PLATFORM_EXPORT QString systemSettingsFilePath();
// Tests point it at a temporary folder; empty restores the built-in file.
PLATFORM_EXPORT void setSystemSettingsFolder(const QString& folder);

} // namespace platform
