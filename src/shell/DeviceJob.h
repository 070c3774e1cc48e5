#pragma once

#include <functional>

class QWidget;

namespace shell {

// The windows a device job opens. Each step opens its window, lets it do its
// work and returns when it has closed. A step left empty stands for a window
// the program does not have yet: it opens nothing and changes nothing.
struct DeviceJobWindows {
    // Customers, shown modally: the customer and applications dialogs and the
    // calibration backup read all happen inside it. Leaves BackupState 2 when
    // the operator abandoned the job.
    std::function<void(QWidget& mainForm)> showCustomers;
    // BootTypeForm: loads it (its Load runs the whole bootloader check and
    // sets BootType), then unloads it.
    std::function<void(QWidget& mainForm)> checkBootloader;
    // ProgramFormNEW, shown modally; its own exit restores CurrentCustomer.
    std::function<void(QWidget& mainForm)> showProgramForm;
};

// The program's device job windows; they are plugged in at start.
DeviceJobWindows& deviceJobWindows();

// One "Device Program" run: customer dialog, bootloader check, programming
// window, and back to the idle main window.
class DeviceJob {
public:
    explicit DeviceJob(QWidget& mainForm) : m_mainForm(mainForm) {}

    // Runs the job to its end. A call while a job runs (a click let through
    // by a window that lets events run while it waits) is ignored.
    void run();
    bool running() const { return m_running; }

private:
    // Ends a job that goes no further: the stored edition is current again
    // and the main window comes to the front.
    void endAtMainForm();

    QWidget& m_mainForm;
    bool m_running = false;
};

} // namespace shell
