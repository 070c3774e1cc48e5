#pragma once

class QWidget;

namespace programming {

// The device job's programming window, shown modally over mainForm: a new
// window for every job, set up by its Load for this job's controller before
// it shows, and gone when this returns, however the job left it (EXIT, the
// close box, or hidden by a run whose calibration import was abandoned). A
// window a run only hid goes without a word on the line: its controller was
// not erased, and the next job checks it again. When the window cannot be
// made (its parameter file control cannot be created) the operator is told
// what to run and nothing opens.
void showProgramForm(QWidget& mainForm);

} // namespace programming
