#include "ProgramOptions.h"

#include "Dialogs.h"
#include "Numbers.h"
#include "RuntimeError.h"
#include "Settings.h"

namespace programming::options {

namespace {
const QString Section = QStringLiteral("Settings");
}

bool storedTick(const QString& key) {
    try {
        return numbers::toNumber(platform::getSetting(Section, key, QStringLiteral("0"))) == 1;
    } catch (const platform::RuntimeError&) {
        return false;
    }
}

void storeTick(const QString& key, bool ticked) {
    platform::saveSetting(Section, key, ticked ? QStringLiteral("1") : QStringLiteral("0"));
}

QString storedPath(const QString& key) {
    return platform::getSetting(Section, key).trimmed();
}

QString keepPath(const QString& key, const QString& path) {
    const bool stored = platform::saveSetting(Section, key, path);
    const QString inUse = storedPath(key);
    if (!stored && inUse != path.trimmed())
        platform::MsgBox(QStringLiteral("The listing chosen cannot be kept: %1\r\nThe listing in "
                                        "use stays %2")
                             .arg(path.trimmed(), inUse.isEmpty() ? QStringLiteral("none") : inUse),
                         platform::MsgStyle::Exclamation, QStringLiteral("Warning"),
                         platform::settingsNotWritten());
    return inUse;
}

} // namespace programming::options
