#pragma once
#include "PlatformExport.h"

#include <QString>

namespace platform {

// The program's own folder, where files named without a path live
// (config.cfg, the window list files, update.txt, tmp.s19): the folder of the
// executable, unless settings section "Settings" key "ProgramFolder" names
// another one (an installation that keeps them apart, and tests).
PLATFORM_EXPORT QString programFolder();

// The full path of a file named without a path: the program folder, "/" and
// the name.
PLATFORM_EXPORT QString programFilePath(const QString& name);

} // namespace platform
