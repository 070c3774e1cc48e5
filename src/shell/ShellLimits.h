#pragma once

// Every count, pause and line speed of the device set-up, in one place.
namespace shelllimits {

// Connection probes (reads of window 0) before "CHECK CONNECTION".
inline constexpr int ProbeCount = 7;
// How long "CHECK CONNECTION" stays before the dialog closes.
inline constexpr int CheckConnectionPauseMs = 3000;

// The two speeds a controller may answer at.
inline constexpr const char* SlowLine = "9600,N,8,1";
inline constexpr const char* FastLine = "38400,N,8,1";

} // namespace shelllimits
