/*
 * Owns the program's single ModuleValues instance, with a full reset and a reset of only the
 * calibration-backup fields.
 */
#include "ModuleValues.h"

namespace {
ModuleValues instance;
}

ModuleValues& mv() {
    return instance;
}

void resetModuleValues() {
    instance = ModuleValues();
}

void forgetCalibrationBackup() {
    instance.RevisionData = RevisionRecord();
    instance.CalibNames.fill(QString());
    instance.CalibValues.fill(QString());
    instance.CalibLast = -1;
}
