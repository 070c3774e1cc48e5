/*
 * Keeps the modification password as one system-setting entry of four '$'-separated parts: the
 * scheme name, the round count, then the salt and the derived key, both in Base64.
 * setModificationPassword draws a fresh 16-byte salt from the system random generator, derives a
 * 32-byte PBKDF2-SHA256 key from the password and saves the joined entry.
 * checkModificationPassword splits the entry again and returns Unreadable for anything not in that
 * form. Otherwise it derives the typed text with the stored salt and rounds and compares the
 * result with the stored key.
 */
#include "ModificationPassword.h"

#include "Settings.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace calibration {

namespace {

const QString Section = QStringLiteral("Security");
const QString Key = QStringLiteral("ModificationPassword");
const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;
// A stored round count above this, or below 1, makes the entry Unreadable, so a damaged entry
// cannot make a single check run for a very long time.
constexpr int MaxIterations = 10000000;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, HashBytes);
}

bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    // The XOR of every byte pair is ORed together, so the loop runs the same number of steps
    // wherever the first differing byte lies; only a length mismatch returns early.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

bool setModificationPassword(const QString& password, int iterations) {
    QByteArray salt(SaltBytes, '\0');
    // fillRange fills whole 32-bit words: the 16 salt bytes are four of them.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          SaltBytes / sizeof(quint32));
    const QString stored =
        QStringList{Scheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                    QString::fromLatin1(derive(password, salt, iterations).toBase64())}
            .join(QLatin1Char('$'));
    return platform::saveSystemSetting(Section, Key, stored);
}

bool canSetModificationPassword() {
    return platform::systemSettingsWritable();
}

PasswordCheck checkModificationPassword(const QString& typed) {
    const std::optional<QString> stored = platform::getSystemSetting(Section, Key);
    if (!stored)
        return PasswordCheck::Unreadable;
    // An entry that reads back empty means none is set, while a failed read (no value at all) is
    // Unreadable above.
    if (stored->isEmpty())
        return PasswordCheck::NotSet;
    // An entry not in the form written above cannot say whether `typed` is
    // right: a damaged store, not a wrong password.
    const QStringList parts = stored->split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return PasswordCheck::Unreadable;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations)
        return PasswordCheck::Unreadable;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray hash = QByteArray::fromBase64(parts[3].toLatin1());
    // Decoding gives an empty salt, or a key other than 32 bytes, when the entry was not written
    // by setModificationPassword.
    if (salt.isEmpty() || hash.size() != HashBytes)
        return PasswordCheck::Unreadable;
    return equalInConstantTime(derive(typed, salt, iterations), hash) ? PasswordCheck::Matches
                                                                      : PasswordCheck::Wrong;
}

} // namespace calibration
