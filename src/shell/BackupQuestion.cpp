/*
 * Asks the Yes/No backup question in a titled box; any answer but Yes counts as No.
 */
#include "BackupQuestion.h"

#include "Dialogs.h"

namespace shell {

bool askBackupCalibration() {
    return platform::MsgBox(QStringLiteral("Read the calibration parameters before updating?"),
                            platform::MsgStyle::YesNo | platform::MsgStyle::Question,
                            QStringLiteral("Backup Calibration")) == platform::MsgResult::Yes;
}

} // namespace shell
