#include "JobWindows.h"

#include "BootTypeForm.h"
#include "Customers.h"

namespace programming {

void JobWindows::showCustomers(QWidget& mainForm) {
    shell::showCustomers(mainForm);
}

void JobWindows::checkBootloader(QWidget& mainForm) {
    programming::checkBootloader(mainForm);
}

void JobWindows::showProgramForm(QWidget& mainForm) {
    // INTERIM, until ProgramFormNEW joins this owner (kept by a QPointer,
    // shown again while a run left it hidden): without the programming window
    // the job ends at the main window, as after a check without a bootloader.
    shell::endJobAtMainForm(mainForm);
}

} // namespace programming
