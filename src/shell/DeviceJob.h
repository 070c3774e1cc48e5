#pragma once

class QWidget;

namespace shell {

// The owner of the windows a device job opens. Each step opens its window,
// lets it do its work and returns when it has closed. The program's owner is
// built at start and handed to the main window; tests hand in their own.
class DeviceJobWindows {
public:
    virtual ~DeviceJobWindows();
    // Customers, modal: the customer and applications dialogs and the
    // calibration backup read all happen inside it. Leaves BackupState
    // Undecided when the operator abandoned the job.
    virtual void showCustomers(QWidget& mainForm) = 0;
    // BootTypeForm: loads it (its Load runs the whole bootloader check and
    // sets BootType), then unloads it.
    virtual void checkBootloader(QWidget& mainForm) = 0;
    // ProgramFormNEW, modal: a new window after its Load, set up for this
    // job, and gone at the job's end, also when a run only hid it.
    virtual void showProgramForm(QWidget& mainForm) = 0;
};

// One "Device Program" run: customer dialog, bootloader check, programming
// window, and back to the idle main window with the stored customer, however
// the job ended.
class DeviceJob {
public:
    DeviceJob(QWidget& mainForm, DeviceJobWindows& windows)
        : m_mainForm(mainForm), m_windows(windows) {}

    // Runs the job to its end. A call while a job runs (a click let through
    // by a window that lets events run while it waits) is ignored. An error
    // out of a window still ends the job at the main window before it goes
    // on to the caller.
    void run();
    bool running() const { return m_running; }

private:
    void runSteps();

    QWidget& m_mainForm;
    DeviceJobWindows& m_windows;
    bool m_running = false;
};

} // namespace shell
