/*
 * Runs the calibration window modally and turns how it ended into an outcome: a failed load, a
 * save, or, by CalibAborted, abandoned rather than closed by the close box.
 */
#include "CalibrationRun.h"

#include "Calibration.h"
#include "Dialogs.h"
#include "ModuleValues.h"
#include "ParameterPathBox.h"

namespace calibration {

ParameterPathBox::~ParameterPathBox() = default;

CalibrationOutcome showCalibration(ParameterPathBox& parTxt, QWidget* parent) {
    Calibration window(parTxt, parent);
    if (!window.load())
        return CalibrationOutcome::LoadFailed;
    platform::dialogs().execModal(window);
    if (window.saved())
        return CalibrationOutcome::Saved;
    return mv().CalibAborted == 1 ? CalibrationOutcome::Abandoned : CalibrationOutcome::Closed;
}

} // namespace calibration
