#pragma once

#include <QString>

// Product codes the controller expects in a few guard windows. They are not
// kept in the source: an installation configures them in settings section
// "Codes". An empty result means the code is not configured.
namespace productcodes {

QString UnlockCode();    // windows 999 and 502
QString Window949Code(); // window 949
QString Window506Code(); // window 506
QString HvBootCode();    // window 999 of the HV module

} // namespace productcodes
