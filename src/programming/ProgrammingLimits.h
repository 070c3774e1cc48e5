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
// Break-in: the count-down is painted at most this often (a rate a person reads).
inline constexpr int BreakInPaintMs = 100;
// Prompts that follow a break-in; each is awaited once and dropped.
inline constexpr int PromptsAfterBreakIn = 2;
// After the break-in, before the port is closed.
inline constexpr int BreakInSettleMs = 1000;
// More characters than this during the break-in: something answered, probe again.
inline constexpr int BreakInSilentChars = 2;

// Parameter download in monitor mode.
// The CRC check's answer is awaited this long after the command.
inline constexpr int CrcReplyMs = 500;
// Once the CRC answer began, it is complete after this long without a further
// character (a CR followed by more is no match).
inline constexpr int CrcReplyQuietMs = 20;
// Write and read replies: this long without a character ends the pass.
inline constexpr int MonitorReplySilenceMs = 2000;
// Highest EEPROM address the download writes or reads.
inline constexpr int MonitorLastAddress = 32767;

// Bootloader operations: a reply burst is awaited this long (letting window
// events run), and it is over once the line stays quiet this long, or this
// long after its first character on a line that never pauses.
inline constexpr double ReplyFirstLimitSeconds = 3.0;
inline constexpr double ReplySilenceSeconds = 0.05;
inline constexpr double ReplyBurstLimitSeconds = 3.0;
// FLASH erase: replies are collected until one holds the mark, or this long.
inline constexpr double FlashEraseLimitSeconds = 5.0;
inline constexpr double FlashEraseHVLimitSeconds = 10.0;
// Download: the longest wait for the bootloader's answer to a record; a
// bootloader silent this long has failed the record.
inline constexpr double RecordAnswerLimitSeconds = 10.0;

// Programming run: the pauses after an erase, in which no window events run.
inline constexpr int FlashErasePauseMs = 3000;
inline constexpr int EepromErasePauseMs = 1000;
// Monitor-mode entry: each probe's answer is awaited this long, until this
// many characters wait (the first two probes, then the third).
inline constexpr int MonitorProbeMs = 1000;
inline constexpr int MonitorProbeChars = 12;
inline constexpr int MonitorProbeThirdChars = 13;
// The leave command crosses the line before the port is closed or set to
// another speed (closing puts the device's earlier settings back at once).
inline constexpr int LeaveCommandSettleMs = 20;

// HV module phase; every wait lets window events run.
// After the port was closed, before it opens again for the HV module.
inline constexpr int HvBeforeReopenMs = 9000;
// After the port opened at 9600 baud.
inline constexpr int HvAfterOpenMs = 2000;
// After the boot code was written, and after the CR that wakes the bootloader.
inline constexpr int HvAfterBootCodeMs = 1000;
inline constexpr int HvAfterCrMs = 1000;
// After the speed menu's prompt, and after the move to 38400 baud.
inline constexpr int HvAfterSpeedMenuMs = 2000;
inline constexpr int HvAfterSpeedChangeMs = 2000;
// After the HV FLASH erase.
inline constexpr int HvAfterEraseMs = 3000;
} // namespace programminglimits
