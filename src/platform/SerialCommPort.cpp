#include "SerialCommPort.h"

#include "Dialogs.h"
#include "RuntimeError.h"

#include <QFileInfo>
#include <unistd.h>

namespace platform {

namespace {

// How long one output waits for a stalled line (XOFF) to take its bytes; what
// is left then leaves with the next output or when events run.
constexpr int OutputTimeoutMs = 2000;

QSerialPort::Parity parityOf(char p) {
    switch (p) {
    case 'E':
        return QSerialPort::EvenParity;
    case 'O':
        return QSerialPort::OddParity;
    case 'M':
        return QSerialPort::MarkParity;
    case 'S':
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits stopBitsOf(double s) {
    if (s == 2)
        return QSerialPort::TwoStop;
    if (s == 1.5)
        return QSerialPort::OneAndHalfStop;
    return QSerialPort::OneStop;
}

} // namespace

SerialCommPort::SerialCommPort() = default;

SerialCommPort::~SerialCommPort() {
    if (m_port.isOpen())
        m_port.close();
}

bool SerialCommPort::portOpen() const {
    return m_port.isOpen();
}

void SerialCommPort::setPortOpen(bool open) {
    if (!open) {
        if (m_port.isOpen())
            m_port.close();
        return;
    }
    if (m_port.isOpen())
        throw RuntimeError(ErrorKind::PortAlreadyOpen,
                           QStringLiteral("Port COM%1 already open").arg(commPort()));
    const QString device = deviceForPort(commPort());
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString cause = openFailureCause(device);
        m_port.clearError();
        throw RuntimeError(
            ErrorKind::PortUnavailable,
            QStringLiteral("Port COM%1 (%2) not available: %3").arg(commPort()).arg(device, cause));
    }
    m_device = device;
    m_lost = false;
    applySettings();
    // Bytes that reached the device while it was closed belong to nobody.
    m_port.clear(QSerialPort::AllDirections);
    m_port.readAll();
}

QString SerialCommPort::openFailureCause(const QString& device) const {
    if (!QFileInfo::exists(device))
        return QStringLiteral("the device does not exist");
    const QByteArray path = device.toLocal8Bit();
    if (::access(path.constData(), R_OK | W_OK) != 0)
        return QStringLiteral(
            "permission denied (the user must be a member of the group that owns the device, "
            "usually dialout)");
    if (m_port.error() == QSerialPort::PermissionError)
        return QStringLiteral("the device is in use by another program");
    return m_port.errorString();
}

void SerialCommPort::applySettings() {
    const SerialSettings s = parsedSettings();
    m_port.setBaudRate(s.baudRate);
    m_port.setParity(parityOf(s.parity));
    m_port.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
    m_port.setStopBits(stopBitsOf(s.stopBits));
    m_port.setFlowControl(handshaking() == Handshaking::XOnXOff ? QSerialPort::SoftwareControl
                                                                : QSerialPort::NoFlowControl);
}

void SerialCommPort::requireOpen() const {
    if (!m_port.isOpen() && !m_lost)
        throw RuntimeError(ErrorKind::PortNotOpen,
                           QStringLiteral("Port COM%1 is not open").arg(commPort()));
}

void SerialCommPort::checkLoss() {
    const QSerialPort::SerialPortError e = m_port.error();
    if (e == QSerialPort::TimeoutError) {
        m_port.clearError(); // an empty wait, not a failure
        return;
    }
    if (e != QSerialPort::ReadError && e != QSerialPort::ResourceError &&
        e != QSerialPort::WriteError)
        return;
    m_port.clearError();
    m_port.close();
    m_lost = true;
    MsgBox(QStringLiteral("Connection lost on port COM%1 (%2)").arg(commPort()).arg(m_device),
           MsgStyle::Critical);
}

void SerialCommPort::output(const QByteArray& bytes) {
    requireOpen();
    if (!m_port.isOpen())
        return;
    m_port.write(bytes);
    while (m_port.isOpen() && m_port.bytesToWrite() > 0 &&
           m_port.waitForBytesWritten(OutputTimeoutMs)) {
    }
    checkLoss();
}

int SerialCommPort::inBufferCount() {
    requireOpen();
    if (!m_port.isOpen())
        return 0;
    m_port.waitForReadyRead(0);
    checkLoss();
    return m_port.isOpen() ? static_cast<int>(m_port.bytesAvailable()) : 0;
}

void SerialCommPort::clearInBuffer() {
    // Windows clear the buffer while preparing a closed port; opening
    // flushes the device anyway, so there is nothing to drop then.
    if (!m_port.isOpen())
        return;
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
}

QByteArray SerialCommPort::input() {
    requireOpen();
    if (!m_port.isOpen())
        return {};
    if (m_port.bytesAvailable() == 0) {
        m_port.waitForReadyRead(0);
        checkLoss();
        if (!m_port.isOpen())
            return {};
    }
    return inputLen() == 0 ? m_port.readAll() : m_port.read(inputLen());
}

bool SerialCommPort::waitForInput(int ms) {
    requireOpen();
    if (!m_port.isOpen())
        return false;
    if (m_port.bytesAvailable() > 0)
        return true;
    m_port.waitForReadyRead(ms);
    checkLoss();
    return m_port.isOpen() && m_port.bytesAvailable() > 0;
}

} // namespace platform
