#pragma once

#include <QString>

// The modification password that unlocks the hardware modification level.
// The system-wide settings keep only a salted PBKDF2-HMAC-SHA256 hash of it,
// never the password, where the operator it stops cannot change it; a hash in
// the user's own settings counts for nothing. With none configured no text
// unlocks the level.
namespace calibration {

// The form of the password: five characters.
inline constexpr int PasswordLength = 5;
// Key derivation rounds of a newly set password.
inline constexpr int PasswordIterations = 200000;

// Stores the hash of a new password. False when the system-wide settings
// could not be written (a user other than root).
bool setModificationPassword(const QString& password, int iterations = PasswordIterations);
// Whether this user may set it; nothing is changed.
bool canSetModificationPassword();

enum class PasswordCheck {
    Matches,    // `typed` is the password, exact and case-sensitive
    Wrong,      // another text
    NotSet,     // the installation has set none
    Unreadable, // one may be set, but the settings file or its entry cannot be read
};

// Checks `typed` against the configured password, in constant time.
PasswordCheck checkModificationPassword(const QString& typed);

} // namespace calibration
