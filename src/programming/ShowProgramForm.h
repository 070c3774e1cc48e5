#pragma once

#include <QPointer>

class QWidget;

namespace programming {

class ProgramFormNEW;

// The device job's programming window, shown modally over mainForm. `kept`
// holds the window between jobs: a window a run only hid is shown again as
// it was, without a new Load; otherwise a new window is loaded first. A
// window closed for good is gone when this returns. When the window cannot
// be made (its parameter file control cannot be created) the operator is
// told what to run and nothing opens.
void showProgramForm(QWidget& mainForm, QPointer<ProgramFormNEW>& kept);

} // namespace programming
