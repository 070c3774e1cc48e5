/*
 * Reaches the HV module behind the splitter box, programs it and starts it. run calls
 * ConnectHvModule, which closes the port, reopens it slow, writes the boot code to window 999 one
 * character at a time, sends CR and looks for the banner, then walks the speed menu. On success
 * programModule checks the HV listing again, then hands the erase and program steps to the run's
 * StepRunner callback and starts the application. Every failure to connect or to accept the
 * listing ends in phaseFailed, which closes the port and leaves EXIT enabled.
 */
#include "HvConnection.h"

#include "BootCheck.h"
#include "BootOperations.h"
#include "BootPrompt.h"
#include "CommPort.h"
#include "Dialogs.h"
#include "ModuleValues.h"
#include "ProductCodes.h"
#include "ProgramDisplays.h"
#include "ProgramListingCheck.h"
#include "ProgrammingLimits.h"
#include "RunListings.h"
#include "RuntimeError.h"
#include "SharedNames.h"
#include "Waits.h"

namespace programming {

using namespace programminglimits;

namespace {

const QString ConnectedText = QStringLiteral("HV Module Connected....");
const QString ConnectionErrorText = QStringLiteral("HV Module Connection Error");
const QString HvModuleError = QStringLiteral("HV Module Error\r\nImpossible to enter in Boot mode");
const QString RunRefused = QStringLiteral("Impossible Run Application");
const QString ErrorTitle = QStringLiteral("Error");

// The HV module's window that takes its boot code.
constexpr std::int16_t BootCodeWindow = 999;
// The write's outcome is not examined: only the banner after the CR counts.
constexpr bool Quiet = true;

const QByteArray Cr = QByteArrayLiteral("\r");
const QByteArray SpeedMenuCommand = QByteArrayLiteral("y");
const QByteArray FastChoice = QByteArrayLiteral("2");

} // namespace

HvDisplay::~HvDisplay() = default;

HvConnection::HvConnection(platform::CommPort& port, HvDisplay& display, StepRunner runStep)
    : m_port(port), m_display(display), m_runStep(std::move(runStep)) {}

bool HvConnection::run() {
    bool connected = false;
    QString cause;
    try {
        connected = ConnectHvModule();
    } catch (const platform::RuntimeError& e) {
        cause = e.message();
    }
    if (!connected) {
        phaseFailed(HvModuleError, cause);
        return false;
    }
    // RuntimeErrors from the HV steps are not caught here and reach the run.
    return programModule();
}

void HvConnection::send(const QByteArray& bytes) {
    // Resets the one-character read length that the window protocol set.
    m_port.setInputLen(0);
    m_port.output(bytes);
}

void HvConnection::reopen(const QString& settings) {
    // The port is closed before its number and settings change, then reopened.
    if (m_port.portOpen())
        m_port.setPortOpen(false);
    // Clearing drops anything received at the previous speed.
    m_port.clearInBuffer();
    m_port.setCommPort(portSetting());
    m_port.setHandshaking(platform::Handshaking::XOnXOff);
    m_port.setSettings(settings);
    m_port.setPortOpen(true);
    // The caption shows the settings now in effect, so it changes when SpeedMenu switches to the
    // fast line.
    m_display.setPortCaption(
        displays::portCaption(mv().PortNumber, m_port.settings(), mv().DeviceAddress));
}

bool HvConnection::ConnectHvModule() {
    if (m_port.portOpen())
        m_port.setPortOpen(false);
    m_display.setHvFault(true);
    m_display.setBlinking(true);
    m_display.setStatusText(displays::ConnectingHv);
    m_display.setStatusVisible(true);
    platform::waitWithEvents(HvBeforeReopenMs);

    reopen(lines::Slow);
    platform::waitWithEvents(HvAfterOpenMs);
    m_display.setAnimating(true);

    // The window protocol reads its reply one character at a time.
    m_port.setInputLen(1);
    productcodes::writeCode(m_port, BootCodeWindow, productcodes::ProductCode::HvBootCode, Quiet);
    platform::waitWithEvents(HvAfterBootCodeMs);
    send(Cr);
    platform::waitWithEvents(HvAfterCrMs);
    // Read once, after the fixed wait; a reply without the banner returns false with the port
    // still open, and phaseFailed closes it.
    const QString answer = QString::fromLatin1(m_port.input());
    if (!holdsBanner(answer))
        return false;

    SpeedMenu();
    // The CR after the speed menu gets a fresh prompt, awaited at whatever speed the menu left.
    send(Cr);
    WaitBootPrompt(m_port);

    m_display.setStatusText(ConnectedText);
    m_display.setHvFault(false);
    m_display.setBlinking(false);
    m_display.setStatusText(displays::ApplicationRunning);
    m_display.setStatusPlain();
    m_display.setStatusVisible(false);
    return true;
}

void HvConnection::SpeedMenu() {
    send(SpeedMenuCommand);
    const QString prompt = WaitBootPrompt(m_port);
    platform::waitWithEvents(HvAfterSpeedMenuMs);
    // The menu's prompt must offer "2"; otherwise nothing is sent and the line keeps its slow
    // settings.
    if (!prompt.contains(FastChoice))
        return; // the HV module stays at 9600 baud
    send(FastChoice);
    // The choice goes out at the old speed, and only then is the port reopened at the fast
    // settings.
    reopen(lines::Fast);
    platform::waitWithEvents(HvAfterSpeedChangeMs);
}

bool HvConnection::programModule() {
    // Erasing happens only when the flash box is ticked and the erase label still reads NotRun.
    if (m_display.flashTicked() && m_display.result(HvStep::FlashEraseHV) == displays::NotRun) {
        // Read whole again right before its erase: the file may have changed
        // since the run tested it.
        if (const std::optional<QString> fault =
                runlistings::programListingFault(mv().ProgramHVFile)) {
            phaseFailed(ProgramListingRefusal, *fault);
            return false;
        }
        m_runStep(HvStep::FlashEraseHV);
        platform::waitWithEvents(HvAfterEraseMs);
        // Programming needs an erase that passed and a program step not yet run.
        if (m_display.result(HvStep::FlashProgramHV) == displays::NotRun &&
            m_display.result(HvStep::FlashEraseHV) == displays::Pass) {
            m_runStep(HvStep::FlashProgramHV);
            // The bootloader's prompt after programming must arrive before the application can be
            // started.
            WaitBootPrompt(m_port);
        }
    }
    // Starting depends only on the run box, so it can follow even when the flash box is unticked.
    if (m_display.runTicked())
        startApplication();
    return true;
}

void HvConnection::startApplication() {
    // Only a Fail label refuses the start: with the flash box unticked both labels read NotRun and
    // the application still starts.
    if (m_display.result(HvStep::FlashEraseHV) != displays::Fail &&
        m_display.result(HvStep::FlashProgramHV) != displays::Fail) {
        m_display.setStartEnabled(false);
        m_display.setControllerTouched();
        m_display.setOperationText(displays::ApplicationStarted);
        // The leave-boot command is sent only after the start button is disabled and the
        // controller is marked as touched.
        send(LeaveBootCommand);
        m_display.setBarVisible(false);
        m_display.setStatusVisible(true);
    } else {
        platform::MsgBox(RunRefused, platform::MsgStyle::Exclamation, ErrorTitle);
    }
    m_display.setBlinking(true);
    m_display.setAnimating(false);
    m_display.hidePath();
}

void HvConnection::phaseFailed(const QString& message, const QString& cause) {
    platform::MsgBox(message, platform::MsgStyle::Critical, QString(), cause);
    m_display.setAnimating(false);
    m_display.setExitEnabled(true);
    if (m_port.portOpen())
        m_port.setPortOpen(false);
    m_display.setHvFault(true);
    m_display.setStatusText(ConnectionErrorText);
    // Once connected the status text was hidden and still.
    m_display.setStatusVisible(true);
    m_display.setBlinking(true);
}

} // namespace programming
