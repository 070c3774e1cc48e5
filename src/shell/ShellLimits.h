#pragma once

// Every count and pause of the device set-up, in one place.
namespace shelllimits {

// Connection probes (reads of window 0) before "CHECK CONNECTION".
inline constexpr int ProbeCount = 7;
// How long "CHECK CONNECTION" stays before the dialog closes.
inline constexpr int CheckConnectionPauseMs = 3000;

} // namespace shelllimits
