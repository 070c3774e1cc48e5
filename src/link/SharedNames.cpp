/*
 * Reads setting "Port" of section "Settings", either checked as a port number for opening the port
 * or as trimmed text for captions.
 */
#include "SharedNames.h"

#include "Numbers.h"
#include "RuntimeError.h"
#include "Settings.h"

int portSetting() {
    const QString text = platform::getSetting("Settings", "Port", "1");
    try {
        const int n = numbers::CInt(text);
        // Numbers outside 1..255, and text whose conversion throws, both reach the
        // InvalidPortSetting error below.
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
    return platform::getSetting("Settings", "Port", "1").trimmed();
}
