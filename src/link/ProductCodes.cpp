/*
 * Looks up a product code's value in settings section "Codes", under the key named after the enum
 * value, and writes it to a controller window through WriteWindow. A missing or malformed value
 * sends nothing. Instead the operator gets one warning per key per run, remembered in
 * mv().UnsetCodesWarned, so a later resetModuleValues lets it warn again.
 */
#include "ProductCodes.h"

#include "Dialogs.h"
#include "ModuleValues.h"
#include "Settings.h"
#include "WindowProtocol.h"

namespace productcodes {

namespace {

const QString Section = QStringLiteral("Codes");
constexpr int Digits = 6;

QString keyOf(ProductCode code) {
    switch (code) {
    case ProductCode::UnlockCode:
        return QStringLiteral("UnlockCode");
    case ProductCode::Window949Code:
        return QStringLiteral("Window949Code");
    case ProductCode::Window506Code:
        return QStringLiteral("Window506Code");
    case ProductCode::HvBootCode:
        return QStringLiteral("HvBootCode");
    }
    return {};
}

// Six decimal digits, or nothing: a malformed entry counts as not configured.
QString valueOf(const QString& key) {
    const QString v = platform::getSetting(Section, key).trimmed();
    // The value is trimmed first, so " 123456 " passes. "12345" and "1234567" fail on length, and
    // "12a456" fails the digit test below.
    if (v.size() != Digits)
        return {};
    for (QChar c : v)
        if (c < u'0' || c > u'9')
            return {};
    return v;
}

// Names the setting only: the text never holds what the setting holds.
void warnNotConfigured(const QString& key, std::int16_t window) {
    QStringList& warned = mv().UnsetCodesWarned;
    // The warning is shown once per key, whichever window asked for it.
    if (warned.contains(key))
        return;
    warned << key;
    platform::MsgBox(
        QStringLiteral("The product code %1 is not configured: setting \"%1\" in section \"%2\" "
                       "of %3 must hold six decimal digits.\nWindow %4 is not written; the "
                       "work goes on without it.")
            .arg(key, Section, platform::settingsFilePath())
            .arg(window),
        platform::MsgStyle::Exclamation);
}

} // namespace

void writeCode(platform::CommPort& port, std::int16_t window, ProductCode code, bool quiet) {
    const QString key = keyOf(code);
    const QString value = valueOf(key);
    if (value.isEmpty())
        return warnNotConfigured(key, window);
    WriteWindow(port, window, value, quiet);
}

} // namespace productcodes
