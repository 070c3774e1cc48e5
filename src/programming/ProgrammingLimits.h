#pragma once

// Every time limit and retry count of firmware programming.
namespace programminglimits {

// Bootloader check: after the window reads, before the first probe.
inline constexpr int SettleMs = 1000;
// Bootloader check: after the speed menu moved the bootloader to 38400 baud.
inline constexpr int SpeedChangeMs = 2000;
// Bootloader check: the result stays on screen this long.
inline constexpr int ResultDisplayMs = 3000;

// Break-in: the sequence goes out at most this many times, once a period.
inline constexpr int BreakInCycles = 500;
inline constexpr int BreakInPeriodMs = 20;
// Break-in: the count-down is painted at most this often (a rate a person
// reads), and only when this much of the period is left after a send.
inline constexpr int BreakInPaintMs = 100;
inline constexpr int BreakInPaintRoomMs = 10;
// Prompts that follow a break-in; each is awaited once and dropped.
inline constexpr int PromptsAfterBreakIn = 2;
// After the break-in, before the port is closed.
inline constexpr int BreakInSettleMs = 1000;
// More characters than this during the break-in: something answered, probe again.
inline constexpr int BreakInSilentChars = 2;

} // namespace programminglimits
