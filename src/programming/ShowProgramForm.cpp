#include "ShowProgramForm.h"

#include "Dialogs.h"
#include "ProgramFormNEW.h"
#include "RuntimeError.h"

namespace programming {

void showProgramForm(QWidget& mainForm, QPointer<ProgramFormNEW>& kept) {
    if (!kept) {
        try {
            kept = new ProgramFormNEW(&mainForm);
        } catch (const platform::RuntimeError& e) {
            platform::MsgBox(QStringLiteral("The programming window needs the parameter file "
                                            "control Tessaro.FileParCtrl, which cannot be "
                                            "created:\r\n%1\r\nRun tessaro-register (see README) "
                                            "and start Device Program again.")
                                 .arg(e.message()),
                             platform::MsgStyle::Critical);
            return;
        }
        kept->load();
    }
    platform::dialogs().execModal(*kept);
    if (kept && kept->unloaded())
        delete kept.data();
}

} // namespace programming
