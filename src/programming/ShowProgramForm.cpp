#include "ShowProgramForm.h"

#include "Dialogs.h"
#include "ProgramFormNEW.h"
#include "RuntimeError.h"

#include <QPointer>
#include <QScopeGuard>

namespace programming {

void showProgramForm(QWidget& mainForm) {
    QPointer<ProgramFormNEW> form;
    try {
        form = new ProgramFormNEW(&mainForm);
    } catch (const platform::RuntimeError& e) {
        platform::MsgBox(QStringLiteral("The programming window needs the parameter file "
                                        "control Tessaro.FileParCtrl, which cannot be "
                                        "created:\r\n%1\r\nRun tessaro-register (see README) "
                                        "and start Device Program again.")
                             .arg(e.message()),
                         platform::MsgStyle::Critical);
        return;
    }
    // Deleted, not unloaded: a window still loaded was hidden by a run and
    // must not send the closing's leave command.
    const auto discard = qScopeGuard([&form] { delete form.data(); });
    form->load();
    platform::dialogs().execModal(*form);
}

} // namespace programming
