#pragma once

#include <chrono>

// Timing and sizes of the calibration windows, in one place.
namespace calibration {

// A held scroll button moves both listings one line per pass, one pass about
// every this long.
inline constexpr std::chrono::milliseconds ScrollInterval{20};

// The name labels show a path whole up to this many characters, else "..."
// and its last this many characters.
inline constexpr int LabelChars = 35;

} // namespace calibration
