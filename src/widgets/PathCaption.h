#pragma once

#include <QString>

namespace widgets {

// A path as a window shows it in a box of its width: whole up to `shown`
// characters, else "..." and its last `shown` characters.
QString shortenedPath(const QString& path, int shown);

} // namespace widgets
