#include "SerialCommPort.h"

#include "Clock.h"
#include "DeviceDrain.h"
#include "PacedSender.h"
#include "RuntimeError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// How long one output waits in all for a stalled line (XOFF) to take its
// bytes; what is left then leaves with the next output or when events run.
constexpr int OutputTimeoutMs = 2000;

// A drain waits the line time of what is queued, counting the longest
// character (start, 8 data, parity and 2 stop bits), and this much more.
constexpr int CharacterBits = 12;
constexpr int DrainMarginMs = 500;
// How often a drain looks whether the kernel's queue has emptied.
constexpr int DrainPollMs = 2;

int msLeft(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}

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

// The character format the device holds.
struct HeldFormat {
    char parity;
    int dataBits;
    double stopBits;
};

HeldFormat heldFormat(const termios& t) {
    HeldFormat f{'N', 8, (t.c_cflag & CSTOPB) ? 2.0 : 1.0};
    if (t.c_cflag & PARENB) {
        const bool odd = t.c_cflag & PARODD;
        f.parity = (t.c_cflag & CMSPAR) ? (odd ? 'M' : 'S') : (odd ? 'O' : 'E');
    }
    switch (t.c_cflag & CSIZE) {
    case CS5:
        f.dataBits = 5;
        break;
    case CS6:
        f.dataBits = 6;
        break;
    case CS7:
        f.dataBits = 7;
        break;
    default:
        f.dataBits = 8;
    }
    return f;
}

// The errors that mean the device is gone, not a request it refused.
bool isLoss(QSerialPort::SerialPortError e) {
    return e == QSerialPort::ReadError || e == QSerialPort::WriteError ||
           e == QSerialPort::ResourceError;
}

} // namespace

SerialCommPort::SerialCommPort() {
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                     [this](QSerialPort::SerialPortError e) { onError(e); });
}

SerialCommPort::~SerialCommPort() {
    if (m_port.isOpen())
        m_port.close();
}

bool SerialCommPort::portOpen() const {
    return m_port.isOpen();
}

void SerialCommPort::setPortOpen(bool open) {
    // A loss not told yet is told now: the port closed itself already.
    throwIfLost();
    if (!open) {
        if (m_port.isOpen()) {
            // Closed whatever the drain meets; what it meets is then told.
            const auto close = qScopeGuard([this] { m_port.close(); });
            drain();
        }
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
    try {
        applySettings();
    } catch (const RuntimeError&) {
        m_port.close();
        throw;
    }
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

void SerialCommPort::require(bool accepted, const QString& setting, QString cause) {
    throwIfLost();
    if (accepted)
        return;
    if (cause.isEmpty())
        cause = m_port.errorString();
    m_port.clearError();
    throw RuntimeError(ErrorKind::InvalidPortSetting,
                       QStringLiteral("Port COM%1 (%2) refused the setting %3: %4")
                           .arg(commPort())
                           .arg(m_device, setting, cause));
}

void SerialCommPort::applySettings() {
    const SerialSettings s = parsedSettings();
    require(m_port.setBaudRate(s.baudRate), QStringLiteral("speed %1").arg(s.baudRate));
    require(m_port.setParity(parityOf(s.parity)), QStringLiteral("parity %1").arg(s.parity));
    require(m_port.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)),
            QStringLiteral("%1 data bits").arg(s.dataBits));
    require(m_port.setStopBits(stopBitsOf(s.stopBits)),
            QStringLiteral("%1 stop bits").arg(s.stopBits));
    verifyFormat(s);
    const bool xonXoff = handshaking() == Handshaking::XOnXOff;
    require(
        m_port.setFlowControl(xonXoff ? QSerialPort::SoftwareControl : QSerialPort::NoFlowControl),
        xonXoff ? QStringLiteral("handshaking XOn/XOff") : QStringLiteral("no handshaking"));
}

void SerialCommPort::verifyFormat(const SerialSettings& s) {
    // A terminal takes what it can of a format and reports success: only
    // reading it back tells (a pseudo-terminal keeps 8 bits without parity).
    termios t{};
    if (::tcgetattr(static_cast<int>(m_port.handle()), &t) != 0)
        return;
    const HeldFormat held = heldFormat(t);
    const auto kept = [this](const QString& setting, const QString& value) {
        require(false, setting, QStringLiteral("the device kept %1").arg(value));
    };
    if (held.parity != s.parity)
        kept(QStringLiteral("parity %1").arg(s.parity),
             QStringLiteral("parity %1").arg(held.parity));
    if (held.dataBits != s.dataBits)
        kept(QStringLiteral("%1 data bits").arg(s.dataBits),
             QStringLiteral("%1 data bits").arg(held.dataBits));
    if (held.stopBits != s.stopBits)
        kept(QStringLiteral("%1 stop bits").arg(s.stopBits),
             QStringLiteral("%1 stop bits").arg(held.stopBits));
}

void SerialCommPort::onError(QSerialPort::SerialPortError error) {
    // An empty wait reports a time-out: not a failure of the line.
    if (!isLoss(error) || !m_port.isOpen())
        return;
    // Without the system's words: on a vanished device they are those of
    // whatever call met the loss first ("Inappropriate ioctl for device" for a
    // pseudo-terminal), which point the operator the wrong way.
    closeLost(error == QSerialPort::ResourceError ? QStringLiteral("was removed")
              : error == QSerialPort::ReadError   ? QStringLiteral("is gone (reading from it failed)")
                                                  : QStringLiteral("is gone (writing to it failed)"));
}

void SerialCommPort::closeLost(const QString& what) {
    m_lossCause =
        QStringLiteral("the device %1; check that it is plugged in and switched on").arg(what);
    m_lossReported = false;
    // At once, even from an idle event loop: an open port whose device is
    // gone keeps reporting the error and would keep the thread busy.
    m_port.close();
}

void SerialCommPort::throwIfLost() {
    if (m_lossReported)
        return;
    m_lossReported = true;
    throw connectionLostError(m_device, m_lossCause);
}

void SerialCommPort::requireOpen() {
    throwIfLost();
    if (!m_port.isOpen())
        throw notOpenError();
}

qint64 SerialCommPort::kernelQueued() {
    int n = 0;
    if (::ioctl(static_cast<int>(m_port.handle()), TIOCOUTQ, &n) == 0)
        return n;
    // A device that can no longer tell is gone, and what it held with it.
    closeLost(QStringLiteral("is gone (its output queue cannot be read)"));
    return 0;
}

void SerialCommPort::drain() {
    if (!m_port.isOpen())
        return;
    const qint64 queued = m_port.bytesToWrite() + kernelQueued();
    const qint64 lineMs = queued * CharacterBits * 1000 / std::max<qint64>(m_port.baudRate(), 1);
    const QDeadlineTimer bound(lineMs + DrainMarginMs, Qt::PreciseTimer);
    // A closed port keeps its unwritten bytes, and a wait for them sleeps out its time.
    while (m_port.isOpen() && m_port.bytesToWrite() > 0 &&
           m_port.waitForBytesWritten(msLeft(bound))) {
    }
    while (m_port.isOpen() && m_port.bytesToWrite() == 0 && kernelQueued() > 0 &&
           !bound.hasExpired())
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min(DrainPollMs, msLeft(bound))));
    // A device lost meanwhile took the output with it: that is what to tell.
    throwIfLost();
    const qint64 left = m_port.bytesToWrite() + kernelQueued();
    throwIfLost();
    // The last characters wait in the UART or the adapter, the queue before them empty.
    if (left == 0 && drainLastCharacters(msLeft(bound)))
        return;
    m_port.clear(QSerialPort::Output);
    const QString what = left > 0 ? QStringLiteral("%1 characters").arg(left)
                                  : QStringLiteral("the characters the device still held");
    const QString why = handshaking() == Handshaking::XOnXOff
                            ? QStringLiteral("the device stopped the line (XOFF) and did not let "
                                             "it go on within %1 s")
                            : QStringLiteral("the line did not take them within %1 s");
    throw RuntimeError(ErrorKind::DeviceIO,
                       QStringLiteral("Port COM%1 (%2): %3 could not be sent and were dropped: %4")
                           .arg(commPort())
                           .arg(m_device, what, why.arg((lineMs + DrainMarginMs) / 1000.0)));
}

bool SerialCommPort::drainLastCharacters(int ms) {
    try {
        return drainDevice(static_cast<int>(m_port.handle()), ms);
    } catch (const std::system_error& e) {
        throw cannotStart(QStringLiteral("waiting for the last characters to leave"), e);
    }
}

RuntimeError SerialCommPort::cannotStart(const QString& what, const std::system_error& e) const {
    return RuntimeError(ErrorKind::DeviceIO,
                        QStringLiteral("Port COM%1 (%2): %3 cannot start: %4")
                            .arg(commPort())
                            .arg(m_device, what, QString::fromLocal8Bit(e.what())));
}

void SerialCommPort::output(const QByteArray& bytes) {
    requireOpen();
    m_port.write(bytes);
    const QDeadlineTimer limit(OutputTimeoutMs);
    while (m_port.bytesToWrite() > 0 && m_port.waitForBytesWritten(msLeft(limit))) {
    }
    throwIfLost();
}

int SerialCommPort::inBufferCount() {
    requireOpen();
    m_port.waitForReadyRead(0);
    throwIfLost();
    return static_cast<int>(m_port.bytesAvailable());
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
    if (m_port.bytesAvailable() == 0) {
        m_port.waitForReadyRead(0);
        throwIfLost();
    }
    return inputLen() == 0 ? m_port.readAll() : m_port.read(inputLen());
}

bool SerialCommPort::waitForCount(int n, double deadline, bool letEventsRun) {
    for (;;) {
        if (inBufferCount() >= n)
            return true;
        const int ms = clock().msUntil(deadline);
        if (ms <= 0)
            return false;
        if (letEventsRun && QCoreApplication::instance())
            sleepUntilEvent(ms);
        else
            m_port.waitForReadyRead(ms);
        throwIfLost();
    }
}

void SerialCommPort::sleepUntilEvent(int ms) {
    // The port's own notifier is one of the events: a character wakes the
    // wait as a click or a timer does; this timer wakes it at the deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

int SerialCommPort::outputPaced(const QByteArray& bytes, int periodMs, int times,
                                const std::function<bool(int sent)>& watch) {
    requireOpen();
    // No send would ever come for the watcher to wait for.
    if (times <= 0 || bytes.isEmpty())
        return 0;
    std::optional<PacedSender> paced;
    try {
        paced.emplace(static_cast<int>(m_port.handle()), bytes, periodMs, times);
    } catch (const std::system_error& e) {
        throw cannotStart(QStringLiteral("paced output"), e);
    }
    PacedSender& sender = *paced;
    int watched = 0;          // sends the watcher was told of
    bool wakeOnInput = false; // input left unread wakes nobody until the next send
    for (;;) {
        pollfd fds[] = {{sender.eventFd(), POLLIN, 0},
                        {wakeOnInput ? static_cast<int>(m_port.handle()) : -1, POLLIN, 0}};
        ::poll(fds, 2, -1);
        sender.acknowledge();
        if (const QString failure = sender.failure(); !failure.isEmpty()) {
            sender.stop();
            closeLost(failure);
            throwIfLost();
        }
        const int sent = sender.sent();
        if (sent == 0)
            continue;
        const bool finished = sender.finished();
        if (sent == watched && !finished && inBufferCount() == 0)
            continue;
        watched = sent;
        if (!watch(sent) || finished)
            break;
        wakeOnInput = inBufferCount() == 0;
    }
    sender.stop();
    return sender.sent();
}

} // namespace platform
