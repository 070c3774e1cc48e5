#include "SavedListing.h"

#include "ListingText.h"
#include "RuntimeError.h"

#include <QSaveFile>

namespace calibration {

QString savedListingText(QString text) {
    qsizetype end = text.size();
    while (end > 0 && isListingLineEnd(text[end - 1]))
        --end;
    // A listing written with LF keeps LF after its last line as well.
    const bool lf = end < text.size() && text[end] == u'\n';
    text.truncate(end);
    return text + (lf ? QStringLiteral("\n") : QStringLiteral("\r\n"));
}

void saveListing(const QString& path, const QString& text) {
    const QByteArray bytes = savedListingText(text).toLatin1();
    QSaveFile file(path);
    // A writable file in a folder without write access is written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw platform::RuntimeError(platform::ErrorKind::PathFileAccess,
                                     QStringLiteral("%1: %2").arg(path, file.errorString()));
}

} // namespace calibration
