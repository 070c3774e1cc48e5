#pragma once

class QWidget;

namespace calibration {

class ParameterPathBox;

// How a calibration import ended, as the programming run goes on from it.
enum class CalibrationOutcome {
    // OK saved the changed listing; ParTxt shows its path on yellow.
    Saved,
    // Close, a calibration name the listing lacks, a word that could not be
    // written, or a save that was cancelled or failed: CalibAborted is 1.
    Abandoned,
    // The window closed itself while loading; the operator was told why.
    LoadFailed,
    // The close box: CalibAborted and ParTxt are as they were.
    Closed,
};

// Loads "Calibration Update" for the listing of ParameterFile and, unless it
// closed itself while loading, shows it modally through the dialog service.
CalibrationOutcome showCalibration(ParameterPathBox& parTxt, QWidget* parent);

} // namespace calibration
