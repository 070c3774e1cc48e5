#pragma once

// Every time limit, retry count and size limit of the controller link.
namespace linklimits {

// A reply wait ends when nothing arrived for longer than this.
inline constexpr double ReplyIdleSeconds = 0.5;
// A reply wait has no time limit while characters keep coming (a slow reply
// is still collected whole); a line that babbles ends it as no reply once
// this many characters came without a complete frame.
inline constexpr int ReplyLimitChars = 300;

// Attempts in each framing before the framing is switched.
inline constexpr int ReadAttemptsPerFraming = 2;
inline constexpr int WriteAttemptsPerFraming = 1;

// The standard framing carries the address as one byte of 128 + address.
inline constexpr int MaxDeviceAddress = 127;
// Characters of a request frame from its start byte to its checksum.
inline constexpr int MaxFrameLength = 254;

// How long the bootloader gets to finish an answer with its prompt.
inline constexpr double BootPromptLimitSeconds = 3.0;

} // namespace linklimits
