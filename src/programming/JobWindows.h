#pragma once

#include "DeviceJob.h"

#include <QPointer>

namespace programming {

class ProgramFormNEW;

// The program's owner of the device job's windows: the customer dialog, the
// bootloader check and the programming window, which it keeps while a run
// leaves it hidden so that the next job shows the same window again.
class JobWindows : public shell::DeviceJobWindows {
public:
    void showCustomers(QWidget& mainForm) override;
    void checkBootloader(QWidget& mainForm) override;
    void showProgramForm(QWidget& mainForm) override;

private:
    QPointer<ProgramFormNEW> m_programForm;
};

} // namespace programming
