#pragma once

#include <QString>

// The customer codes that select an edition of the program.
namespace shell::CustomerCodes {
// KALDEN, the edition stored on the first start.
inline const QString Kalden = QStringLiteral("1349");
// MERIDALLO.
inline const QString Meridallo = QStringLiteral("6472");
} // namespace shell::CustomerCodes
