#pragma once

#include <QString>
#include <cstdint>

namespace platform {
class CommPort;
}

// Product codes the controller expects in a few guard windows. They are not
// kept in the source: an installation configures them, six decimal digits
// each, in settings section "Codes" under the code's own name. They are never
// shown or logged.
namespace productcodes {

enum class ProductCode {
    UnlockCode,    // windows 999 and 502
    Window949Code, // window 949
    Window506Code, // window 506
    HvBootCode,    // window 999 of the HV module
};

// Writes the configured code to `window` (messages as WriteWindow's `quiet`
// says). A code that is not configured is not sent: the operator is warned
// once per program run and code, by the setting's name, that the step goes
// on without it.
void writeCode(platform::CommPort& port, std::int16_t window, ProductCode code, bool quiet);

} // namespace productcodes
