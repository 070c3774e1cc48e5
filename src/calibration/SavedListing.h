#pragma once

#include <QString>

namespace calibration {

// The listing as it is saved: the text with exactly one line end after its
// last line, whether or not the text ended with line ends: LF when the last
// line ended with LF, else CR LF.
QString savedListingText(QString text);

// Writes the saved listing whole (ANSI), replacing the file only once it is
// complete. RuntimeError (PathFileAccess) naming the file and the cause.
void saveListing(const QString& path, const QString& text);

} // namespace calibration
