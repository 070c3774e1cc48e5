#pragma once

#include "BootOperations.h"
#include "FileParControl.h"
#include "OperationBar.h"
#include "SerialCommPort.h"

#include <QDialog>
#include <QScopedValueRollback>
#include <array>
#include <cstdint>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace platform {
class CommPort;
} // namespace platform

namespace programming {

class BootOperations;
class HatchShape;
class HvColumn;
class OptionBox;

// "Program Device": the programming window. Its left column programs the
// controller's CPU (FLASH, EEPROM, application start), its right column the
// HV module behind a splitter box. Load restores the operator's listings and
// options from the settings; the option boxes and file buttons keep them
// there. The window hosts the parameter file control FileParCtrl1.
class ProgramFormNEW : public QDialog {
    Q_OBJECT
    // The window-level flags and counters the run and the displays share.
    Q_PROPERTY(short ControllerTouched MEMBER ControllerTouched)
    Q_PROPERTY(short HvFault MEMBER HvFault)
    Q_PROPERTY(short AnimStep MEMBER AnimStep)
public:
    // RuntimeError(CannotCreateObject) when FileParCtrl1 cannot be created:
    // then there is no window.
    explicit ProgramFormNEW(QWidget* parent = nullptr);
    ~ProgramFormNEW() override;

    // The set-up before the window is shown; once per window.
    void load();
    // Closes the window for good (EXIT and the close box alike). A window a
    // run only hid is never unloaded: its owner deletes it, and nothing is
    // sent.
    void unload();
    bool unloaded() const { return m_unloaded; }

    // True while a parameter download or a programming run uses the port.
    // Their waits let window events run; meanwhile no press may take the
    // port or the window from under them: OK, LOG, START, EXIT and the close
    // box are refused.
    bool portBusy() const { return m_portBusy; }

    // Step 1.6 of a run on a splitter box: reaches the HV module on MSComm1,
    // erases and programs its FLASH and starts its application as CheckFlashHV
    // and CheckRunHV say. After a failed connection the run is over (port
    // closed, EXIT enabled).
    void HvModulePhase();

public slots:
    void reject() override;

    // The displays' timers; each tick is a function of the window's state.
    void on_Timer1_timeout();
    void on_Timer2_timeout();
    void on_Timer3_timeout();

private slots:
    void on_CheckEeprom_clicked();
    void on_CheckFlash_clicked();
    void on_CheckFlashHV_clicked();
    void on_CheckRunAppl_clicked();
    void on_CheckRunHV_clicked();
    void on_CmdParFile_clicked();
    void on_CmdProgFile_clicked();
    void on_CmdProgHV_clicked();
    void on_CRCCommand_clicked();
    void on_ExitCommand_clicked();
    void on_StartCommand_clicked();

private:
    void buildCpuColumn();
    void buildHvColumn();
    void buildDrawing();
    // The Click of a file button up to its follow-up; returns whether its
    // listing is chosen afterwards.
    bool chooseListing(QLineEdit& display, QString& fullPath, const QString& key,
                       const QString& filter);
    void loadParameterListing();
    void setVrefVeVisible(bool visible);
    void warnSelect(const QString& what);
    // An HV box ticks CheckRunAppl (the HV module is reached through the
    // running CPU application) and holds it while `hvTicked`.
    void forceRunAppl(bool hvTicked);
    // Runs `work` as the port's one user; while another holds the port the
    // press is refused and nothing is done.
    template <typename Work> void withPort(Work&& work) {
        if (m_portBusy)
            return;
        const QScopedValueRollback<bool> hold(m_portBusy, true);
        work();
    }

    // Window-level values of the programming run and the displays.
    std::int16_t ControllerTouched = 0;
    std::int16_t HvFault = 0;
    std::int16_t AnimStep = 0;

    FileParControl FileParCtrl1;

    QLabel* Image1;
    QLabel* Image2;
    QPushButton* StartCommand;
    QPushButton* ExitCommand;
    QLabel* ComPort;
    QLineEdit* ProgTxt;
    QPushButton* CmdProgFile;
    OptionBox* CheckFlash;
    QLabel* EsitoFlashErase;
    QLabel* EsitoFlashProgram;
    QGroupBox* SSFrame2;
    QLineEdit* ParTxt;
    QPushButton* CmdParFile;
    OptionBox* CheckEeprom;
    QLabel* EELabel;
    QLabel* EPLabel;
    QLabel* EPMMLabel;
    QLabel* EsitoEEpromErase;
    QLabel* EsitoEEpromProgram;
    QLabel* EsitoEEpromProgramMonitor;
    QLabel* VREF;
    QLineEdit* VREFText;
    QLabel* VE;
    QLineEdit* VEText;
    QLabel* CRCParLabel;
    QLineEdit* CRCParText;
    QPushButton* CRCCommand;
    OptionBox* CheckRunAppl;
    QLabel* Operation;
    QProgressBar* PBarOperation;
    QLineEdit* TextOperation;

    QGroupBox* Frame2;
    QLabel* ComPortHV;
    QLineEdit* ProgTxtHV;
    QPushButton* CmdProgHV;
    OptionBox* CheckFlashHV;
    QLabel* EsitoFlashEraseHV;
    QLabel* EsitoFlashProgramHV;
    OptionBox* CheckRunHV;
    QLabel* OperationHV;
    QProgressBar* PBarOperationHV;
    QLineEdit* TextOperationHV;

    QGroupBox* Frame3;
    HatchShape* Shape1;
    HatchShape* Shape2;
    std::array<QWidget*, 8> Line;

    QTimer* Timer1;
    QTimer* Timer2;
    QTimer* Timer3;

    bool m_unloaded = false;
    bool m_portBusy = false;

    // --- The programming run (ProgramRun.cpp) ---
    // A run holds the port from START to its end (withPort): meanwhile no
    // second run starts and the window does not close.
    void Run();
    // Option check and listing tests up to the calibration import; false
    // ends the run before the port is opened.
    bool checkOptions();
    bool testListings();
    bool ParameterCompatibilityCheck();
    bool CalibrationImportOffer();
    // ParameterFile into FileParCtrl1; a listing the EEPROM step cannot
    // write from is told and refused.
    bool loadRunListing();
    // The monitor-mode download's own readings of ParameterFile, when the
    // EEPROM is written through the monitor mode; a listing they refuse is
    // told and refused.
    bool monitorListingReady();
    // The EEPROM image of a run that writes the EEPROM through the
    // bootloader, made after the calibration import offer (which may change
    // the listing and both values) and before the port opens; false (told)
    // when it cannot be made.
    bool makeEepromImage();
    void openBootloaderLink();
    void runCpuFlash();
    void runEeprom();
    // False: the operator stopped, or the listing is gone (an early end).
    bool EnterMonitorMode();
    void startApplication();
    // Steps the run's fixed order allows no longer; the port closed.
    void endRun(bool normal);
    void endRunAfterFailure(const std::exception& error);
    enum class StepKind { Erase, Program };
    void RunStep(QLabel& label, StepKind kind, const std::function<void()>& operation);
    bool awaitMonitorAnswer(int characters, bool withEvents);
    void showCrcParameter();
    // The closing: a controller the run never touched leaves its bootloader.
    void leaveBootloader();
    void sendLeaveCommand();

    platform::SerialCommPort MSComm1;
    OperationBar m_cpuBar;
    OperationBar m_hvBar;
    BootOperations Boot{MSComm1, m_cpuBar, m_hvBar, FileParCtrl1};
    bool MonitorUsed = false;
    // Whether this run came to the CPU application start, whatever the box
    // says afterwards.
    bool m_applicationAttempted = false;
    // From a run's port set-up until its end gives CheckRunAppl back: no box
    // enables it meanwhile or after.
    bool m_runApplHeld = false;

    friend class HvColumn;
};

} // namespace programming
