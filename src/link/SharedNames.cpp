#include "SharedNames.h"

#include "Numbers.h"
#include "RuntimeError.h"
#include "Settings.h"
#include "Text.h"

namespace {

QString portText() {
    return platform::getSetting(portsetting::Section, portsetting::Key, "1");
}

} // namespace

int portSetting() {
    const QString text = portText();
    try {
        const int n = numbers::CInt(text);
        if (n >= 1 && n <= 255)
            return n;
    } catch (const platform::RuntimeError&) {
    }
    throw platform::RuntimeError(
        platform::ErrorKind::InvalidPortSetting,
        QStringLiteral("The port setting \"%1\" is not a port number: choose the port with "
                       "Config Program")
            .arg(text));
}

QString portNumberText() {
    return platform::trimBlanks(portText()).toString();
}
