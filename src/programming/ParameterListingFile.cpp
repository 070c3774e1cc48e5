/*
 * Reads a parameter listing file and answers two questions about it: whether every line from a
 * given one onward is blank, and the size field of the first record with a given name. Both
 * functions read the whole file again on each call through linesOf. linesOf throws RuntimeError
 * when the file cannot be opened or read, decodes the bytes as Latin-1 and splits them with
 * listingLines.
 */
#include "ParameterListingFile.h"

#include "ListingText.h"
#include "Numbers.h"
#include "RuntimeError.h"
#include "Text.h"

#include <QFile>
#include <QStringList>
#include <algorithm>

namespace programming::parameterlisting {

namespace {

using platform::ErrorKind;
using platform::RuntimeError;

// The file's lines, split as every listing is; line n is index n - 1.
QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrorKind::PathFileAccess,
                           QStringLiteral("Path/File access error: cannot open %1: %2")
                               .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // A failed read shows only in the device's error state, so that state is checked after readAll
    // has returned.
    if (file.error() != QFileDevice::NoError)
        throw RuntimeError(
            ErrorKind::DeviceIO,
            QStringLiteral("Device I/O error: cannot read %1: %2").arg(path, file.errorString()));
    return listingLines(QString::fromLatin1(bytes));
}

} // namespace

bool blankFrom(const QString& path, int line) {
    const QStringList lines = linesOf(path);
    const qsizetype first = std::clamp<qsizetype>(line - 1, 0, lines.size());
    return std::all_of(lines.begin() + first, lines.end(),
                       [](const QString& text) { return text.count(u' ') == text.size(); });
}

int recordSize(const QString& path, const QString& name) {
    const QStringList lines = linesOf(path);
    for (qsizetype k = 1; k < lines.size(); ++k) { // line 1 is the address line
        const QStringList fields = lines[k].split(u',');
        // The first line that does not split into exactly three fields ends the search with 0,
        // even if a later line would match.
        if (fields.size() != 3)
            return 0;
        if (platform::trimBlanks(fields[1]) == name)
            return numbers::CInt(platform::trimBlanks(fields[0]));
    }
    return 0;
}

} // namespace programming::parameterlisting
