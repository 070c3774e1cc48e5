#include "BootCheck.h"

#include "BootPrompt.h"
#include "Clock.h"
#include "CommPort.h"
#include "LinkLimits.h"
#include "ModuleValues.h"
#include "Numbers.h"
#include "ProductCodes.h"
#include "ProgrammingLimits.h"
#include "RuntimeError.h"
#include "SharedNames.h"
#include "Text.h"
#include "Waits.h"
#include "WindowProtocol.h"

#include <optional>

namespace programming {

using namespace programminglimits;

namespace {

// The caption takes this many characters after the banner's length.
constexpr int CaptionTail = 4;
const QByteArray Cr = QByteArrayLiteral("\r");

// Window 999 reads this while the controller waits for its unlock code.
const QString Locked = QStringLiteral("000000");

// The check's window reads and writes show no message box.
constexpr bool Quiet = true;

constexpr std::int16_t PresenceWindow = 0;
constexpr std::int16_t AddressWindow = 503;
constexpr std::int16_t GuardWindow = 506;
constexpr std::int16_t UnlockWindow = 999;

// Window 503's text as the controller's address; a text that is no 16-bit
// number is an error naming the window and the text. An address no request
// frame can carry (outside 0 to 127, as a blank EEPROM may read) is not
// taken: the controller is then addressed as 0, as when the window does not
// answer, so that its bootloader can still be reached.
std::optional<std::int16_t> controllerAddress(const QString& data) {
    std::int16_t address = 0;
    try {
        address = numbers::CInt(data);
    } catch (const platform::RuntimeError& e) {
        throw platform::RuntimeError(
            e.kind(), QStringLiteral("Controller window %1 (the address) holds \"%2\": %3")
                          .arg(AddressWindow)
                          .arg(data, e.message()));
    }
    if (address < 0 || address > linklimits::MaxDeviceAddress)
        return std::nullopt;
    return address;
}

// A microsecond of slack keeps rounding noise from putting a paint off a period.
constexpr double SlackMs = 1e-3;

// Whether `ms` lie between the times `from` and `to`.
bool spans(double from, double to, int ms) {
    return (to - from) * 1000.0 >= ms - SlackMs;
}

} // namespace

BootDisplay::~BootDisplay() = default;

bool holdsBanner(const QString& answer) {
    return answer.contains(NewBanner) || answer.contains(KaldenBanner);
}

QString bootCaption(const QString& answer) {
    qsizetype at = answer.indexOf(KaldenBanner.front());
    if (at >= 0)
        return answer.mid(at, KaldenBanner.size() + CaptionTail);
    at = answer.indexOf(NewBanner.front());
    if (at >= 0)
        return answer.mid(at, NewBanner.size() + CaptionTail);
    throw platform::RuntimeError(
        platform::ErrorKind::OutOfRange,
        QStringLiteral("The bootloader's answer holds no name (no \"%1\" and no \"%2\"): %3")
            .arg(KaldenBanner.front())
            .arg(NewBanner.front())
            .arg(platform::shownText(answer)));
}

BootCheck::BootCheck(platform::CommPort& port, BootDisplay& display)
    : m_port(port), m_display(display) {}

void BootCheck::begin() {
    mv().EepromByBoot = false;
    mv().BootType.clear();
}

void BootCheck::preparePort(const QString& settings) {
    m_port.clearInBuffer();
    m_port.setCommPort(portSetting());
    m_port.setHandshaking(platform::Handshaking::None);
    m_port.setSettings(settings);
}

void BootCheck::send(const QByteArray& bytes) {
    m_port.output(bytes);
}

void BootCheck::readAnswer() {
    m_bootAnswer = WaitBootPrompt(m_port);
}

void BootCheck::readControllerWindows() {
    QString data;
    bool settled = false;
    if (mv().DeviceModel == models::Model415) {
        m_port.setInputLen(1);
        preparePort(lines::Fast);
        m_port.setPortOpen(true);
        settled = ReadWindow(m_port, PresenceWindow, data, Quiet) == results::DataReply;
        if (!settled)
            m_port.setPortOpen(false);
    }
    if (!settled) {
        m_port.setInputLen(1);
        preparePort(lines::Slow);
        m_port.setPortOpen(true);
    }

    mv().DeviceAddress = 0;
    if (ReadWindow(m_port, AddressWindow, data, Quiet) == results::DataReply)
        mv().DeviceAddress = controllerAddress(data).value_or(0);

    if (mv().CurrentCustomer == customers::Meridallo)
        productcodes::writeCode(m_port, GuardWindow, productcodes::ProductCode::Window506Code,
                                Quiet);

    mv().HalvornMode = false;
    if (ReadWindow(m_port, UnlockWindow, data, Quiet) == results::DataReply && data == Locked)
        productcodes::writeCode(m_port, UnlockWindow, productcodes::ProductCode::UnlockCode, Quiet);

    m_port.setPortOpen(false);
    platform::pause(SettleMs);
}

QString BootCheck::ProbeBootloader() {
    preparePort(lines::Slow);
    m_port.setPortOpen(true);
    m_port.setInputLen(0);
    mv().BootSettings = lines::Slow;
    m_port.input();
    m_bootAnswer.clear();

    QString result;
    send(Cr);
    readAnswer();
    if (holdsBanner(m_bootAnswer)) {
        result = NewBoot;
    } else {
        m_port.clearInBuffer();
        m_port.setSettings(lines::Fast);
        send(Cr);
        mv().BootSettings = lines::Fast;
        readAnswer();
        if (holdsBanner(m_bootAnswer))
            result = NewBoot;
    }
    if (m_bootAnswer.contains(QStringLiteral("x.")))
        mv().EepromByBoot = true;

    if (result == NewBoot && mv().BootSettings != lines::Fast &&
        (m_bootAnswer.contains(QStringLiteral("c)")) || m_bootAnswer.contains(QStringLiteral("y"))))
        SpeedMenu();

    send(Cr);
    readAnswer();
    m_port.setPortOpen(false);
    return result;
}

void BootCheck::SpeedMenu() {
    send(m_bootAnswer.contains(QStringLiteral("y")) ? QByteArrayLiteral("y")
                                                    : QByteArrayLiteral("c"));
    readAnswer();
    if (m_bootAnswer.contains(QStringLiteral("2"))) {
        send(QByteArrayLiteral("2"));
        m_port.setPortOpen(false);
        m_port.clearInBuffer();
        m_port.setSettings(lines::Fast);
        m_port.setPortOpen(true);
        mv().BootSettings = lines::Fast;
        platform::pause(SpeedChangeMs);
    } else {
        send(QByteArrayLiteral("1"));
        mv().BootSettings = lines::Slow;
    }
}

QString BootCheck::PowerOnDetect() {
    const QString kind = ProbeBootloader();
    if (kind == NewBoot)
        return kind;

    m_display.setBreakInVisible(true);
    m_display.yield();
    m_port.setSettings(lines::Slow);
    m_port.setPortOpen(true);
    mv().BootSettings = lines::Slow;
    m_display.setBreakInCaption(PowerOnCaption);

    const QByteArray received = sendBreakIn();
    for (int i = 0; i < PromptsAfterBreakIn; ++i)
        WaitBootPrompt(m_port);

    platform::pause(BreakInSettleMs);
    m_port.setPortOpen(false);
    m_display.setBreakInVisible(false);
    m_display.yield();
    return received.size() > BreakInSilentChars ? ProbeBootloader() : QString();
}

QByteArray BootCheck::sendBreakIn() {
    QByteArray received;
    std::optional<double> painted; // when the count-down was painted last
    // The port's sender keeps the period whatever this thread does; here the
    // answer is looked for and the count-down shown, after each send.
    m_port.outputPaced(BreakInSequence, BreakInPeriodMs, BreakInCycles, [&](int sent) {
        received += m_port.input();
        m_display.setBreakInCount(BreakInCycles - sent + 1);
        // Painted only as often as a person reads it: the time it takes
        // delays seeing the answer.
        const double now = platform::clock().now();
        if (!painted || spans(*painted, now, BreakInPaintMs)) {
            m_display.paintBreakIn();
            painted = now;
        }
        return !holdsBanner(QString::fromLatin1(received));
    });
    // Where the count-down stopped stays on screen.
    m_display.paintBreakIn();
    return received;
}

} // namespace programming
