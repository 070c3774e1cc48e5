#pragma once

#include <QString>
#include <functional>

namespace platform {
class CommPort;
}

namespace programming {

// The two programming steps of the HV column, each with its result label.
enum class HvStep { FlashEraseHV, FlashProgramHV };

// What the HV module phase shows on the programming window's HV column, and
// the few window states it reads and switches.
class HvDisplay {
public:
    virtual ~HvDisplay();
    // TextOperationHV: its text, whether it shows, and back to plain on white.
    virtual void setStatusText(const QString& text) = 0;
    virtual void setStatusVisible(bool visible) = 0;
    virtual void setStatusPlain() = 0;
    // OperationHV and PBarOperationHV.
    virtual void setOperationText(const QString& text) = 0;
    virtual void setBarVisible(bool visible) = 0;
    // ComPortHV.
    virtual void setPortCaption(const QString& caption) = 0;
    virtual void setHvFault(bool fault) = 0;
    // Timer3 blinks the status text; Timer2 animates the splitter-box drawing.
    virtual void setBlinking(bool on) = 0;
    virtual void setAnimating(bool on) = 0;
    // Hides Line0 to Line7.
    virtual void hidePath() = 0;
    virtual void setStartEnabled(bool enabled) = 0;
    virtual void setExitEnabled(bool enabled) = 0;
    virtual void setControllerTouched() = 0;
    // CheckFlashHV and CheckRunHV.
    virtual bool flashTicked() const = 0;
    virtual bool runTicked() const = 0;
    // The caption of a step's result label.
    virtual QString result(HvStep step) const = 0;
};

// The HV module phase of a programming run on a splitter box: reaches the HV
// module behind the splitter box on the run's port (closed, reopened at
// 9600 baud, the boot code written to window 999, the bootloader's banner
// awaited, its speed menu walked), then erases and programs its FLASH and
// starts its application as the HV check boxes say. Every wait lets window
// events run.
class HvConnection {
public:
    // Runs one step as the run's RunStep does: result label, the bootloader
    // operation, PASS or FAIL.
    using StepRunner = std::function<void(HvStep)>;

    HvConnection(platform::CommPort& port, HvDisplay& display, StepRunner runStep);

    // False when the HV module could not be reached, or when the HV program
    // listing, read whole right before the HV erase, cannot be programmed
    // whole: the operator was told, the port is closed, EXIT is enabled and
    // the run is over; nothing was erased. True when the phase went through
    // the HV steps; the run's end follows.
    //
    // A port that cannot be opened or is lost while the HV module is being
    // reached counts as an unreachable HV module, its cause beneath the
    // message. A failure during the HV steps (platform::RuntimeError) is the
    // run's to report.
    bool run();

private:
    // True once the HV module's bootloader answered with a banner and its
    // speed menu was walked.
    bool ConnectHvModule();
    void SpeedMenu();
    // Closed, the receive buffer cleared, then open at `settings`.
    void reopen(const QString& settings);
    // False when the HV listing was refused before the erase.
    bool programModule();
    void startApplication();
    // Ends the phase: `message` with `cause` beneath, the drawing stopped,
    // the port closed, EXIT enabled, the error text blinking.
    void phaseFailed(const QString& message, const QString& cause);
    void send(const QByteArray& bytes);

    platform::CommPort& m_port;
    HvDisplay& m_display;
    StepRunner m_runStep;
};

} // namespace programming
