#pragma once

#include <QString>

// The modification password that unlocks the hardware modification level.
// The settings keep only a salted PBKDF2-HMAC-SHA256 hash of it, never the
// password; with none configured no text unlocks the level.
namespace calibration {

// The form of the password: five characters.
inline constexpr int PasswordLength = 5;
// Key derivation rounds of a newly set password.
inline constexpr int PasswordIterations = 200000;

// Stores the hash of a new password. False when the settings could not be written.
bool setModificationPassword(const QString& password, int iterations = PasswordIterations);

// True when `typed` is the configured password, exact and case-sensitive;
// compared in constant time.
bool isModificationPassword(const QString& typed);

} // namespace calibration
