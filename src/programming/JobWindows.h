#pragma once

#include "DeviceJob.h"

namespace programming {

// The program's owner of the device job's windows: the customer dialog, the
// bootloader check and the programming window, each made for its job and
// gone at its end.
class JobWindows : public shell::DeviceJobWindows {
public:
    void showCustomers(QWidget& mainForm) override;
    void checkBootloader(QWidget& mainForm) override;
    void showProgramForm(QWidget& mainForm) override;
};

} // namespace programming
