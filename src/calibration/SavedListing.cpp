#include "SavedListing.h"

#include "RuntimeError.h"

#include <QSaveFile>

namespace calibration {

QString savedListingText(QString text) {
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text + QStringLiteral("\r\n");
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
