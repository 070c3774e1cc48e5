// The programming run behind START, and the window's closing.
#include "ProgramFormNEW.h"

#include "BootPrompt.h"
#include "CalibrationRun.h"
#include "Clock.h"
#include "Dialogs.h"
#include "Guard.h"
#include "ModuleValues.h"
#include "MonitorListing.h"
#include "OptionBox.h"
#include "ParameterPathBox.h"
#include "ProgramDisplays.h"
#include "ProgramListingCheck.h"
#include "ProgrammingLimits.h"
#include "RunListings.h"
#include "RuntimeError.h"
#include "SharedNames.h"
#include "TypingLimit.h"
#include "Waits.h"
#include "WindowProtocol.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <optional>
#include <utility>

namespace programming {

using namespace programminglimits;
using platform::MsgBox;
namespace MsgStyle = platform::MsgStyle;

namespace {

using displays::Fail;
using displays::Pass;
using displays::Running;
// A step label that still reads this text has not run yet. The steps below run only while their
// label shows it, so a step that passed or failed is not repeated by a second START.
const QString& Esito = displays::NotRun;

const QString NoOption =
    QStringLiteral("Please, select one or more options before press the START button.");
const QString ParameterMissing = QStringLiteral("Parameter Listing: File not found.");
const QString NoEepromImage =
    QStringLiteral("The EEPROM image cannot be made: nothing was erased.");
const QString Incompatible =
    QStringLiteral("Update not possible.\r\nParameters file incompatible with Program listing.");
const QString ImportQuestion = QStringLiteral("Import the read Calibration?");
const QString ImportTitle = QStringLiteral("Import Calibration");
const QString NoMonitor =
    QStringLiteral("Unable to enter into monitor mode\r\n Try also send the parameters?");
const QString ErrorTitle = QStringLiteral("Error");
const QString NoApplication = QStringLiteral("Impossible Run Application");
const QString RunStopped = QStringLiteral("The programming run has stopped.");
const QString NotLeft =
    QStringLiteral("The controller was not told to leave its bootloader: the port cannot be opened.");

// The application's monitor answers its probe with this mark first.
const QByteArray MonitorProbeCommand = QByteArrayLiteral("U\r");
const QByteArray MonitorMark = QByteArrayLiteral("QE");
// Writing "1" here asks the application for its monitor mode.
constexpr std::int16_t MonitorModeWindow = 500;
const QString MonitorModeRequest = QStringLiteral("1");

// The bootloader speaks at the speed the check left it at.
QString bootloaderLine() {
    // Only the slow setting selects the slow line; every other BootSettings value selects the fast
    // one.
    return mv().BootSettings == lines::Slow ? lines::Slow : lines::Fast;
}

void showResult(QLabel& label, const QString& caption, const QColor& back) {
    label.setText(caption);
    QPalette p = label.palette();
    p.setColor(QPalette::Window, back);
    label.setPalette(p);
    label.show();
}

// ParTxt as the calibration window sees it: the full path of the listing
// (the box may show a shortened one), and after a save the saved listing's
// path on yellow.
class ParTxtPath : public calibration::ParameterPathBox {
public:
    // The full path is kept apart from the box text, so path() does not depend on what the box
    // shows. showSavedPath updates both and paints the box yellow.
    ParTxtPath(QLineEdit& box, QString path) : m_box(box), m_path(std::move(path)) {}
    QString path() const override { return m_path; }
    void showSavedPath(const QString& path) override {
        m_path = path;
        m_box.setText(path);
        QPalette p = m_box.palette();
        p.setColor(QPalette::Base, displays::Yellow);
        m_box.setPalette(p);
    }

private:
    QLineEdit& m_box;
    QString m_path;
};

// Controls disabled for a while, each given back its own enabled state.
class HeldControls {
public:
    // isEnabledTo(parent) records the control's own enabled flag, not the state it inherits from a
    // disabled parent. The destructor then restores exactly what was set on the widget.
    explicit HeldControls(const QList<QWidget*>& controls) {
        for (QWidget* w : controls) {
            m_held.append({w, w->isEnabledTo(w->parentWidget())});
            w->setEnabled(false);
        }
    }
    ~HeldControls() {
        for (const auto& [control, enabled] : m_held)
            control->setEnabled(enabled);
    }
    HeldControls(const HeldControls&) = delete;
    HeldControls& operator=(const HeldControls&) = delete;

private:
    QList<std::pair<QWidget*, bool>> m_held;
};

} // namespace

void ProgramFormNEW::on_StartCommand_clicked() {
    widgets::guarded([this] {
        // The HV boxes enable START while the parameter download waits: that
        // click is no second use of the port.
        withPort([this] { Run(); });
    });
}

// The order is: checks and image before the port, then the bootloader link, CPU FLASH, EEPROM
// (bootloader or monitor mode), application start with the HV phase, and endRun. Any exception
// from a step goes to endRunAfterFailure.
void ProgramFormNEW::Run() {
    // An EEPROM image made for a step that did not run goes with the run.
    const auto discard = qScopeGuard([this] { Boot.DiscardEepromImage(); });
    if (!checkOptions() || !testListings() || !makeEepromImage())
        return;
    // The run does what was ticked at START: the HV boxes, which its HV phase
    // reads, are held from the port's set-up to the run's end, however it
    // ends, and then are as before, for a second START of the HV phase.
    std::optional<HeldControls> hvBoxes;
    try {
        openBootloaderLink();
        // The HV boxes are held only after the link opened. If openBootloaderLink throws, they
        // stay as they were.
        hvBoxes.emplace(QList<QWidget*>{CheckFlashHV, CheckRunHV});
        runCpuFlash();
        // The EEPROM goes through the bootloader when EepromByBoot is set, otherwise through the
        // monitor mode. A refused monitor mode ends the run early with endRun(false), which gives
        // no box back.
        if (CheckEeprom->isChecked()) {
            if (mv().EepromByBoot)
                runEeprom();
            else if (!EnterMonitorMode())
                return endRun(false);
        }
        // After the monitor mode, this run neither starts the application nor enters the HV phase.
        if (!MonitorUsed && CheckRunAppl->isChecked()) {
            m_applicationAttempted = true;
            startApplication();
            if (mv().DeviceModel == models::SplitterBox &&
                (CheckFlashHV->isChecked() || CheckRunHV->isChecked()))
                HvModulePhase();
        }
        endRun(true);
    } catch (const std::exception& e) {
        endRunAfterFailure(e);
    }
}

// Only the three CPU boxes count: HV boxes ticked alone are refused with NoOption.
bool ProgramFormNEW::checkOptions() {
    if (CheckFlash->isChecked() || CheckEeprom->isChecked() || CheckRunAppl->isChecked())
        return true;
    MsgBox(NoOption, MsgStyle::Critical);
    return false;
}

// Each failing test shows its own message and returns false, so the port is never opened for a
// refused listing.
bool ProgramFormNEW::testListings() {
    if (CheckFlash->isChecked() && !programListingReady(mv().ProgramFile))
        return false;
    if (mv().DeviceModel == models::SplitterBox && CheckFlashHV->isChecked() &&
        !programListingReady(mv().ProgramHVFile))
        return false;
    if (!CheckEeprom->isChecked())
        return true;
    if (const std::optional<QString> fault = runlistings::openFault(mv().ParameterFile)) {
        MsgBox(ParameterMissing, MsgStyle::Critical, QString(), *fault);
        return false;
    }
    if (!monitorListingReady() || (mv().EepromByBoot && !loadRunListing()))
        return false;
    // The structure check runs only when the FLASH is not being reprogrammed and the backup is
    // done. A new program listing would replace the structure being compared.
    if (!CheckFlash->isChecked() && mv().BackupState == backupstate::Done &&
        !ParameterCompatibilityCheck())
        return false;
    // Offered only until a run used the EEPROM box (it stays disabled then).
    if (CheckEeprom->isEnabled() && mv().BackupState == backupstate::Done)
        return CalibrationImportOffer();
    return true;
}

bool ProgramFormNEW::ParameterCompatibilityCheck() {
    std::optional<std::int64_t> listingCrc;
    try {
        listingCrc = runlistings::listingStructureCrc(mv().ParameterFile);
    } catch (const platform::RuntimeError& e) {
        MsgBox(ParameterMissing, MsgStyle::Critical, QString(), e.message());
        return false;
    }
    if (!listingCrc) {
        MsgBox(ParameterMissing, MsgStyle::Critical);
        return false;
    }
    // The structure CRC the controller reports must equal the listing's. A difference refuses the
    // run before anything is sent.
    if (runlistings::controllerStructureCrc(mv().RevisionData.RevCrcParStructure) != listingCrc) {
        MsgBox(Incompatible, MsgStyle::Critical);
        return false;
    }
    return true;
}

// Answering No keeps the listing and continues the run. Only a saved calibration changes
// ParameterFile, VREF and VE.
bool ProgramFormNEW::CalibrationImportOffer() {
    if (MsgBox(ImportQuestion, MsgStyle::Question + MsgStyle::YesNo, ImportTitle) !=
        platform::MsgResult::Yes)
        return true;
    ParTxtPath parTxt(*ParTxt, mv().ParameterFile);
    if (calibration::showCalibration(parTxt, this) != calibration::CalibrationOutcome::Saved) {
        // Abandoned: hiding the window ends the device job, which discards
        // it; the controller was not touched and hears nothing.
        mv().CalibAborted = 0;
        hide();
        return false;
    }
    mv().ParameterFile = parTxt.path();
    // The saved listing may differ from the one checked earlier, so it is checked and loaded again
    // before its values are shown.
    if (!monitorListingReady() || !loadRunListing())
        return false;
    VREFText->setText(FileParCtrl1.ParameterText(QStringLiteral("VREF")));
    platform::setProgramText(*VEText, FileParCtrl1.ParameterText(QStringLiteral("VE")));
    return true;
}

bool ProgramFormNEW::loadRunListing() {
    try {
        // Through the bootloader the control's set is the EEPROM image: a
        // listing it reads only in part would be written in part. The
        // monitor-mode download reads and checks the listing itself.
        if (mv().EepromByBoot)
            FileParCtrl1.loadWhole(mv().ParameterFile);
        else
            FileParCtrl1.LoadFilePar(mv().ParameterFile);
    } catch (const platform::RuntimeError& e) {
        MsgBox(ParameterMissing, MsgStyle::Critical, QString(), e.message());
        return false;
    }
    return true;
}

bool ProgramFormNEW::monitorListingReady() {
    if (mv().EepromByBoot)
        return true;
    try {
        // Through the monitor mode the listing is read only after the FLASH
        // was programmed and the application started: the same readings, run
        // now, refuse it while nothing was sent.
        readMonitorListing(mv().ParameterFile);
        runlistings::crcDisplay(mv().ParameterFile);
    } catch (const platform::RuntimeError& e) {
        MsgBox(ParameterMissing, MsgStyle::Critical, QString(), e.message());
        return false;
    }
    return true;
}

// An image is made only for an EEPROM write through the bootloader whose erase has not run yet.
// Otherwise it returns true and makes no image. VREF and VE go in as typed.
bool ProgramFormNEW::makeEepromImage() {
    if (!CheckEeprom->isChecked() || !mv().EepromByBoot || EsitoEEpromErase->text() != Esito)
        return true;
    try {
        Boot.MakeEepromImage(VREFText->text(), VEText->text());
    } catch (const platform::RuntimeError& e) {
        MsgBox(NoEepromImage, MsgStyle::Critical, QString(), e.message());
        return false;
    }
    return true;
}

// The per-run flags are reset here. The controls are disabled only after the port opened, so a
// failed open leaves them as they were.
void ProgramFormNEW::openBootloaderLink() {
    MonitorUsed = false;
    m_applicationAttempted = false;
    MSComm1.clearInBuffer();
    MSComm1.setCommPort(portSetting());
    MSComm1.setHandshaking(platform::Handshaking::XOnXOff);
    MSComm1.setSettings(bootloaderLine());
    MSComm1.setPortOpen(true);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckFlash, CheckEeprom, CheckRunAppl,
                                                      VREFText, VEText, CmdParFile, CmdProgFile,
                                                      CmdProgHV, StartCommand, ExitCommand})
        w->setEnabled(false);
    m_runApplHeld = true;
}

// An erase sets ControllerTouched before it runs, so even a failing erase counts as touched and
// leaveBootloader then stays silent. An exception marks the label Fail and is rethrown to Run's
// catch. Otherwise OperationOK decides between Pass and Fail.
void ProgramFormNEW::RunStep(QLabel& label, StepKind kind,
                             const std::function<void()>& operation) {
    showResult(label, Running, displays::Yellow);
    if (kind == StepKind::Erase)
        ControllerTouched = OperationTrue;
    try {
        operation();
    } catch (...) {
        showResult(label, Fail, displays::Red);
        throw;
    }
    if (Boot.OperationOK == OperationTrue)
        showResult(label, Pass, displays::Green);
    else
        showResult(label, Fail, displays::Red);
}

void ProgramFormNEW::runCpuFlash() {
    if (EsitoFlashErase->text() != Esito || !CheckFlash->isChecked())
        return;
    RunStep(*EsitoFlashErase, StepKind::Erase, [this] { Boot.FlashErase(); });
    platform::pause(FlashErasePauseMs);
    // Programming follows only a passed erase in this or an earlier run. WaitBootPrompt waits for
    // the bootloader before the next step.
    if (EsitoFlashProgram->text() == Esito && EsitoFlashErase->text() == Pass) {
        RunStep(*EsitoFlashProgram, StepKind::Program, [this] { Boot.FlashProgram(); });
        WaitBootPrompt(MSComm1);
    }
}

void ProgramFormNEW::runEeprom() {
    // No box test here: Run calls this only with CheckEeprom ticked and EepromByBoot set.
    if (EsitoEEpromErase->text() != Esito)
        return;
    RunStep(*EsitoEEpromErase, StepKind::Erase, [this] { Boot.EepromErase(); });
    platform::pause(EepromErasePauseMs);
    if (EsitoEEpromProgram->text() == Esito && EsitoEEpromErase->text() == Pass) {
        RunStep(*EsitoEEpromProgram, StepKind::Program, [this] { Boot.EepromProgram(); });
        WaitBootPrompt(MSComm1);
    }
}

bool ProgramFormNEW::awaitMonitorAnswer(int characters, bool withEvents) {
    // MonitorProbeMs is divided by 1000 to give the deadline in the clock's units: for example,
    // 2000 ms gives now + 2.0.
    return MSComm1.waitForCount(characters, platform::clock().now() + MonitorProbeMs / 1000.0,
                                withEvents);
}

// The leave command goes out on the bootloader link. The port then reopens slow with no handshake,
// and the probe is sent up to three times. If no mark answers, monitor mode is requested through
// window MonitorModeWindow. The operator decides when the last probe fails.
bool ProgramFormNEW::EnterMonitorMode() {
    platform::yieldOnce();
    sendLeaveCommand();
    MonitorUsed = true;
    mv().OperationError = 0;

    // The application's monitor link.
    if (MSComm1.portOpen())
        MSComm1.setPortOpen(false);
    MSComm1.setCommPort(portSetting());
    MSComm1.setHandshaking(platform::Handshaking::None);
    MSComm1.setSettings(lines::Slow);
    MSComm1.setInputLen(0);
    MSComm1.clearInBuffer();
    MSComm1.setPortOpen(true);

    MSComm1.output(MonitorProbeCommand);
    // The first wait blocks window events. The retry lets them run.
    if (!awaitMonitorAnswer(MonitorProbeChars, false)) {
        MSComm1.clearInBuffer();
        MSComm1.output(MonitorProbeCommand);
        awaitMonitorAnswer(MonitorProbeChars, true);
    }
    if (!MSComm1.input().startsWith(MonitorMark))
        WriteWindow(MSComm1, MonitorModeWindow, MonitorModeRequest, true);

    MSComm1.clearInBuffer();
    MSComm1.output(MonitorProbeCommand);
    awaitMonitorAnswer(MonitorProbeThirdChars, true);
    // Answering Yes continues the run even though no mark came back.
    if (!MSComm1.input().startsWith(MonitorMark) &&
        MsgBox(NoMonitor, MsgStyle::YesNo) != platform::MsgResult::Yes)
        return false;

    // The port is closed here: the parameter download opens it itself later.
    MSComm1.setPortOpen(false);
    if (!QFileInfo(mv().ParameterFile).isFile()) {
        MsgBox(QStringLiteral("File: ") + mv().ParameterFile + QStringLiteral(" not found"),
               MsgStyle::OkOnly, QStringLiteral("Errore"));
        return false;
    }
    showCrcParameter();
    return true;
}

void ProgramFormNEW::showCrcParameter() {
    // The CRC text is set only when crcDisplay gives a value. The CRC controls are enabled and
    // shown in either case.
    if (const std::optional<QString> crc = runlistings::crcDisplay(mv().ParameterFile)) {
        CRCParText->setText(*crc);
        CRCParText->selectAll();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{CRCParLabel, CRCParText, CRCCommand}) {
        w->setEnabled(true);
        w->show();
    }
}

void ProgramFormNEW::startApplication() {
    // Any step showing Fail stops the application start. Steps that did not run do not.
    for (const QLabel* step :
         {EsitoFlashErase, EsitoFlashProgram, EsitoEEpromErase, EsitoEEpromProgram})
        if (step->text() == Fail) {
            MsgBox(NoApplication, MsgStyle::Exclamation, ErrorTitle);
            return;
        }
    // On a splitter box, START stays enabled and ControllerTouched is not set here.
    if (mv().DeviceModel != models::SplitterBox) {
        StartCommand->setEnabled(false);
        ControllerTouched = OperationTrue;
    }
    // A verify of an earlier device job says nothing of this application.
    mv().OperationError = 0;
    Operation->setText(displays::ApplicationStarted);
    sendLeaveCommand();
    PBarOperation->hide();
    TextOperation->show();
    Timer1->start();
}

void ProgramFormNEW::endRun(bool normal) {
    // Boxes come back only when the run ended normally without an application start. Ticked FLASH
    // and EEPROM boxes stay disabled, and START stays disabled after a monitor-mode run. EXIT and
    // the port closing happen in every case.
    if (normal && !m_applicationAttempted) {
        m_runApplHeld = false;
        CheckRunAppl->setEnabled(true);
        if (!CheckFlash->isChecked())
            CheckFlash->setEnabled(true);
        if (!CheckEeprom->isChecked())
            CheckEeprom->setEnabled(true);
        if (!MonitorUsed)
            StartCommand->setEnabled(true);
    }
    ExitCommand->setEnabled(true);
    if (MSComm1.portOpen())
        MSComm1.setPortOpen(false);
}

void ProgramFormNEW::endRunAfterFailure(const std::exception& error) {
    // RuntimeError carries its own message. Any other exception shows what() in the local
    // encoding.
    const auto* runtime = dynamic_cast<const platform::RuntimeError*>(&error);
    QString cause = runtime ? runtime->message() : QString::fromLocal8Bit(error.what());
    // The port closes even when output it still held had to be dropped; the
    // run's own box tells both.
    try {
        if (MSComm1.portOpen())
            MSComm1.setPortOpen(false);
    } catch (const platform::RuntimeError& closing) {
        cause += QLatin1Char('\n') + closing.message();
    }
    // Only EXIT comes back: the boxes and START stay disabled after a failed run.
    ExitCommand->setEnabled(true);
    MsgBox(RunStopped, MsgStyle::Critical, QString(), cause);
}

void ProgramFormNEW::sendLeaveCommand() {
    MSComm1.output(LeaveBootCommand);
    // The pause after the leave command lets it take effect before the port changes.
    platform::pause(LeaveCommandSettleMs);
}

void ProgramFormNEW::leaveBootloader() {
    // A controller the run erased, or whose application start was requested on a non-splitter box,
    // is not sent the leave command.
    if (ControllerTouched)
        return;
    try {
        if (MSComm1.portOpen())
            MSComm1.setPortOpen(false);
        MSComm1.setCommPort(portSetting());
        MSComm1.setSettings(bootloaderLine());
        MSComm1.setPortOpen(true);
        sendLeaveCommand();
        MSComm1.setPortOpen(false);
    } catch (const platform::RuntimeError& e) {
        // On failure the port is closed before the warning, so a later run can open it again.
        if (MSComm1.portOpen())
            MSComm1.setPortOpen(false);
        MsgBox(NotLeft, MsgStyle::Exclamation, QString(), e.message());
    }
}

} // namespace programming
