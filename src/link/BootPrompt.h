#pragma once

#include <QString>

namespace platform {
class CommPort;
}

// Collects what the bootloader sends until its prompt (" :" or "? " anywhere in
// the text) has come, and returns everything received since the call up to and
// including the read that completed the prompt. Returns "" when no prompt came
// within 3.0 s of the call (whatever came meanwhile is discarded). A port that
// is closed, or lost while it waits, throws the port's platform::RuntimeError.
// Characters already waiting at the call count; nothing is sent and the
// receive buffer is not cleared. Window events run between reads.
QString WaitBootPrompt(platform::CommPort& port);
