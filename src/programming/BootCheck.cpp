#include "BootCheck.h"

#include "BootPrompt.h"
#include "Clock.h"
#include "CommPort.h"
#include "ModuleValues.h"
#include "Numbers.h"
#include "ProductCodes.h"
#include "ProgrammingLimits.h"
#include "RuntimeError.h"
#include "SharedNames.h"
#include "Waits.h"
#include "WindowProtocol.h"

#include <cmath>
#include <optional>

namespace programming {

using namespace programminglimits;

namespace {

const QString NewBanner = QStringLiteral("NEW Bootloader");
const QString KaldenBanner = QStringLiteral("KALDEN Bootloader");
// The caption takes this many characters after the banner's length.
constexpr int CaptionTail = 4;
const QByteArray Cr = QByteArrayLiteral("\r");

// The model whose controller may already talk at 38400 baud.
const QString FastModel = QStringLiteral("415 / 627");
const QString GuardedCustomer = QStringLiteral("6472");
// Window 999 reads this while the controller waits for its unlock code.
const QString Locked = QStringLiteral("000000");

constexpr std::int16_t PresenceWindow = 0;
constexpr std::int16_t AddressWindow = 503;
constexpr std::int16_t GuardWindow = 506;
constexpr std::int16_t UnlockWindow = 999;

bool holdsBanner(const QString& text) {
    return text.contains(NewBanner) || text.contains(KaldenBanner);
}

// A microsecond of slack keeps rounding noise from adding a whole millisecond.
constexpr double SlackMs = 1e-3;

// Pauses until `ms` have passed since `start` (at once when they have).
void pauseUntil(double start, int ms) {
    const double leftMs = (start - platform::clock().now()) * 1000.0 + ms - SlackMs;
    if (leftMs > 0)
        platform::pause(static_cast<int>(std::ceil(leftMs)));
}

// Whether `ms` lie between the times `from` and `to`.
bool spans(double from, double to, int ms) {
    return (to - from) * 1000.0 >= ms - SlackMs;
}

} // namespace

BootDisplay::~BootDisplay() = default;

QString bootCaption(const QString& answer) {
    qsizetype at = answer.indexOf(KaldenBanner.front());
    if (at >= 0)
        return answer.mid(at, KaldenBanner.size() + CaptionTail);
    at = answer.indexOf(NewBanner.front());
    if (at >= 0)
        return answer.mid(at, NewBanner.size() + CaptionTail);
    throw platform::RuntimeError(platform::ErrorKind::OutOfRange,
                                 QStringLiteral("No bootloader name in its answer"));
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

void BootCheck::writeCode(int window, const QString& code) {
    if (!code.isEmpty())
        WriteWindow(m_port, static_cast<std::int16_t>(window), code, true);
}

void BootCheck::readControllerWindows() {
    QString data;
    bool settled = false;
    if (mv().DeviceModel == FastModel) {
        m_port.setInputLen(1);
        preparePort(FastSettings);
        m_port.setPortOpen(true);
        settled = ReadWindow(m_port, PresenceWindow, data, true) == 0;
        if (!settled)
            m_port.setPortOpen(false);
    }
    if (!settled) {
        m_port.setInputLen(1);
        preparePort(SlowSettings);
        m_port.setPortOpen(true);
    }

    mv().DeviceAddress = 0;
    if (ReadWindow(m_port, AddressWindow, data, true) == 0)
        mv().DeviceAddress = numbers::CInt(data);

    if (mv().CurrentCustomer == GuardedCustomer)
        writeCode(GuardWindow, productcodes::Window506Code());

    mv().HalvornMode = false;
    if (ReadWindow(m_port, UnlockWindow, data, true) == 0 && data == Locked)
        writeCode(UnlockWindow, productcodes::UnlockCode());

    m_port.setPortOpen(false);
    platform::pause(SettleMs);
}

QString BootCheck::ProbeBootloader() {
    preparePort(SlowSettings);
    m_port.setPortOpen(true);
    m_port.setInputLen(0);
    mv().BootSettings = SlowSettings;
    m_port.input();
    m_bootAnswer.clear();

    QString result;
    send(Cr);
    readAnswer();
    if (holdsBanner(m_bootAnswer)) {
        result = NewBoot;
    } else {
        m_port.clearInBuffer();
        m_port.setSettings(FastSettings);
        send(Cr);
        mv().BootSettings = FastSettings;
        readAnswer();
        if (holdsBanner(m_bootAnswer))
            result = NewBoot;
    }
    if (m_bootAnswer.contains(QStringLiteral("x.")))
        mv().EepromByBoot = true;

    if (result == NewBoot && mv().BootSettings != FastSettings &&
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
        m_port.setSettings(FastSettings);
        m_port.setPortOpen(true);
        mv().BootSettings = FastSettings;
        platform::pause(SpeedChangeMs);
    } else {
        send(QByteArrayLiteral("1"));
        mv().BootSettings = SlowSettings;
    }
}

QString BootCheck::PowerOnDetect() {
    const QString kind = ProbeBootloader();
    if (kind == NewBoot)
        return kind;

    m_display.setBreakInVisible(true);
    m_display.yield();
    m_port.setSettings(SlowSettings);
    m_port.setPortOpen(true);
    mv().BootSettings = SlowSettings;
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
    constexpr double Period = BreakInPeriodMs / 1000.0;
    QByteArray received;
    double noted = platform::clock().now();
    std::optional<double> painted; // when the count-down was painted last
    for (int counter = BreakInCycles; counter >= 1; --counter) {
        // A port lost under the loop takes nothing more: the cycles left are pointless.
        if (!m_port.portOpen())
            break;
        // Each sequence is due one period after the one before, so the time a
        // pass spends reading and painting is made up instead of adding up.
        // A pass late by a whole period starts the schedule afresh.
        const double now = platform::clock().now();
        if (now - noted >= Period)
            noted = now;
        send(BreakInSequence);
        // Painting can take longer than a period on a busy display: the
        // count-down (counted from the first pass's end) is painted only as
        // often as a person reads it, and only right after a send that left
        // the pause until the next one room.
        const double sent = platform::clock().now();
        if (counter < BreakInCycles && (!painted || spans(*painted, sent, BreakInPaintMs)) &&
            spans(sent, noted + Period, BreakInPaintRoomMs)) {
            m_display.paintBreakIn();
            painted = sent;
        }
        pauseUntil(noted, BreakInPeriodMs);
        noted += Period;
        received += m_port.input();
        m_display.setBreakInCount(counter);
        if (holdsBanner(QString::fromLatin1(received)))
            break;
    }
    // Where the count-down stopped stays on screen.
    m_display.paintBreakIn();
    return received;
}

} // namespace programming
