/*
 * Forwards each job-window request from DeviceJobWindows to the free function that builds, runs
 * and closes that window.
 */
#include "JobWindows.h"

#include "BootTypeForm.h"
#include "Customers.h"
#include "ShowProgramForm.h"

namespace programming {

void JobWindows::showCustomers(QWidget& mainForm) {
    shell::showCustomers(mainForm);
}

void JobWindows::checkBootloader(QWidget& mainForm) {
    programming::checkBootloader(mainForm);
}

void JobWindows::showProgramForm(QWidget& mainForm) {
    programming::showProgramForm(mainForm);
}

} // namespace programming
