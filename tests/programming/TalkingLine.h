#pragma once

#include "ControllerSim.h"

#include <QByteArray>

// A controller or adapter that keeps talking (noise, a wrong speed, a
// bootloader stuck printing): "#" every TalkingPeriodMs, about what 9600 baud
// carries, never a pause, for `seconds` from `delayMs` on. It holds none of
// the marks the program looks for (no prompt, "*", "QE", frame end or CR).
inline constexpr int TalkingPeriodMs = 1;

// Real seconds the line takes to say `n` characters.
constexpr double secondsToSay(int n) {
    return n * TalkingPeriodMs / 1000.0;
}

inline void keepTalking(ControllerSim& sim, int seconds, int delayMs = 0) {
    sim.sendText(QByteArray(seconds * 1000 / TalkingPeriodMs, '#'), 1, TalkingPeriodMs, delayMs);
}
