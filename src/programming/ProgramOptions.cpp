#include "ProgramOptions.h"

#include "Dialogs.h"
#include "Numbers.h"
#include "RuntimeError.h"
#include "Settings.h"

#include <QScopedValueRollback>

namespace programming::options {

namespace {

const QString Section = QStringLiteral("Settings");

// True while the box states stored only pass by.
bool passing = false;

QString stateName(bool ticked) {
    return ticked ? QStringLiteral("ticked") : QStringLiteral("cleared");
}

// Writes `value` under `key`. A value the settings file does not take
// (read-only, full disk) while it holds another choice (`held` false) is a
// choice lost: the operator is told `lost`, the cause beneath.
void keep(const QString& key, const QString& value, bool held, const QString& lost) {
    if (!platform::saveSetting(Section, key, value) && !held)
        platform::MsgBox(lost, platform::MsgStyle::Exclamation, QStringLiteral("Warning"),
                         platform::settingsNotWritten());
}

} // namespace

bool storedTick(const QString& key) {
    try {
        return numbers::toNumber(platform::getSetting(Section, key, QStringLiteral("0"))) == 1;
    } catch (const platform::RuntimeError&) {
        return false;
    }
}

void storeTick(const QString& key, bool ticked, const QString& box) {
    keep(key, ticked ? QStringLiteral("1") : QStringLiteral("0"),
         passing || storedTick(key) == ticked,
         QStringLiteral("The option chosen cannot be kept: %1 %2\r\nThe programming window opens "
                        "with it %3 next time")
             .arg(box, stateName(ticked), stateName(!ticked)));
}

void passingStates(const std::function<void()>& step) {
    const QScopedValueRollback<bool> passingBy(passing, true);
    step();
}

QString storedPath(const QString& key) {
    return platform::getSetting(Section, key).trimmed();
}

QString keepPath(const QString& key, const QString& path) {
    const QString earlier = storedPath(key);
    keep(key, path, earlier == path.trimmed(),
         QStringLiteral("The listing chosen cannot be kept: %1\r\nThe listing in use stays %2")
             .arg(path.trimmed(), earlier.isEmpty() ? QStringLiteral("none") : earlier));
    return storedPath(key);
}

} // namespace programming::options
