#pragma once
#include "Dialogs.h"

namespace platform {

// The real dialog service: QMessageBox, QFileDialog, QDialog::exec. The
// program installs one at start (setDialogs).
class PLATFORM_EXPORT QtDialogService : public DialogService {
public:
    int msgBox(const QString& text, int style, const QString& title,
               const QString& informative) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    int execModal(QDialog& dialog) override;
};

// A file dialog filter in the common dialog's form as Qt writes it:
// "Text|*.txt|All|*.*" becomes "Text (*.txt);;All (*.*)". A description that
// already shows its patterns ("Text (*.txt) | *.txt") keeps them once.
PLATFORM_EXPORT QString qtFileFilter(const QString& filter);

} // namespace platform
