#include "ProgramOptions.h"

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

void storePath(const QString& key, const QString& path) {
    platform::saveSetting(Section, key, path);
}

} // namespace programming::options
