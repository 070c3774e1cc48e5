#include "ProgramFormNEW.h"

namespace programming {

// The HV module behind the splitter box is not reached yet.
void ProgramFormNEW::HvModulePhase() {}

} // namespace programming
