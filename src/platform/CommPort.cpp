/*
 * Keeps the serial-port state shared by every port: its number, its settings text with the parsed
 * form, handshaking and input length. Setters reject bad input before anything changes. Settings
 * and handshaking go through change(), which drains an open port, applies the new value and
 * restores the old one when the device refuses. Subclasses supply the device side.
 */
#include "CommPort.h"

#include "RuntimeError.h"
#include "Settings.h"

#include <QStringList>
#include <utility>

namespace platform {

namespace {

[[noreturn]] void invalidSetting(const QString& text) {
    throw RuntimeError(ErrorKind::InvalidPortSetting,
                       QStringLiteral("Invalid serial port settings \"%1\"").arg(text));
}

} // namespace

// Takes exactly four comma-separated fields, each trimmed. For example "9600, e ,7,1.5" gives baud
// 9600, parity 'E', 7 data bits and 1.5 stop bits.
SerialSettings SerialSettings::parse(const QString& text) {
    const QStringList f = text.split(',');
    if (f.size() != 4)
        invalidSetting(text);
    SerialSettings s;
    bool ok = false;
    s.baudRate = f[0].trimmed().toInt(&ok);
    if (!ok || s.baudRate <= 0)
        invalidSetting(text);
    const QString parity = f[1].trimmed().toUpper();
    // The size check keeps out "" and multi-letter strings such as "NE", which contains() alone
    // would accept as substrings.
    if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity))
        invalidSetting(text);
    s.parity = parity[0].toLatin1();
    s.dataBits = f[2].trimmed().toInt(&ok);
    if (!ok || s.dataBits < 5 || s.dataBits > 8)
        invalidSetting(text);
    const QString stop = f[3].trimmed();
    if (stop == "1")
        s.stopBits = 1;
    else if (stop == "1.5")
        s.stopBits = 1.5;
    else if (stop == "2")
        s.stopBits = 2;
    else
        invalidSetting(text);
    return s;
}

CommPort::~CommPort() = default;

void CommPort::setCommPort(int n) {
    // This is checked before the range, so an open port reports PortAlreadyOpen even for an
    // out-of-range number.
    if (portOpen())
        throw RuntimeError(ErrorKind::PortAlreadyOpen,
                           QStringLiteral("Port COM%1 is open: close it before changing the port")
                               .arg(m_commPort));
    if (n < 1 || n > 255)
        throw RuntimeError(ErrorKind::InvalidPortSetting,
                           QStringLiteral("Invalid port number %1").arg(n));
    m_commPort = n;
}

template <typename T> void CommPort::change(T& setting, T value) {
    // Once, before anything changes: putting the one before back after a
    // refusal needs no second wait.
    if (portOpen())
        drain();
    // Keeps the old value so that a RuntimeError from applying can be undone, by reapplying the
    // old value before rethrowing.
    const T before = std::exchange(setting, std::move(value));
    try {
        if (portOpen())
            applySettings();
    } catch (const RuntimeError&) {
        setting = before;
        if (portOpen())
            applySettings();
        throw;
    }
}

void CommPort::setSettings(const QString& text) {
    change(m_settings, SerialSettings::parse(text));
    // The text is stored only after change succeeds, so it stays in step with the parsed settings;
    // parse throws before anything changes.
    m_settingsText = text;
}

void CommPort::setHandshaking(Handshaking h) {
    change(m_handshaking, h);
}

RuntimeError CommPort::notOpenError() const {
    return RuntimeError(ErrorKind::PortNotOpen,
                        QStringLiteral("Port COM%1 is not open").arg(m_commPort));
}

RuntimeError CommPort::connectionLostError(const QString& device, const QString& cause) const {
    return RuntimeError(ErrorKind::DeviceIO,
                        QStringLiteral("Connection lost on port COM%1 (%2): %3")
                            .arg(m_commPort)
                            .arg(device, cause));
}

void CommPort::setInputLen(int n) {
    if (n < 0)
        throw RuntimeError(ErrorKind::InvalidPortSetting,
                           QStringLiteral("Invalid input length %1").arg(n));
    m_inputLen = n;
}

QString deviceForPort(int n) {
    const QString mapped = getSetting("Ports", QStringLiteral("COM%1").arg(n)).trimmed();
    // Port 1 with no mapping gives /dev/ttyS0.
    return mapped.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : mapped;
}

} // namespace platform
