/*
 * Shortens a path for a label of fixed width: with shown 35, a path of 36 characters becomes "..."
 * and its last 35, 38 in all.
 */
#include "PathCaption.h"

namespace widgets {

QString shortenedPath(const QString& path, int shown) {
    return path.size() <= shown ? path : QStringLiteral("...") + path.right(shown);
}

} // namespace widgets
