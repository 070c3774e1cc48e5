#include "ParameterListingFile.h"

#include "Numbers.h"
#include "RuntimeError.h"
#include "Text.h"

#include <QFile>
#include <QStringList>
#include <functional>

namespace programming::parameterlisting {

namespace {

using platform::ErrorKind;
using platform::RuntimeError;

// Hands each line of the file, numbered from 1, to `take` until it returns
// false. Line ends after the last line make no further line.
void forEachLine(const QString& path, const std::function<bool(int, const QByteArray&)>& take) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrorKind::PathFileAccess,
                           QStringLiteral("Path/File access error: cannot open %1: %2")
                               .arg(path, file.errorString()));
    QByteArray line;
    int number = 1;
    bool afterCr = false;
    char block[16 * 1024];
    for (;;) {
        const qint64 got = file.read(block, sizeof block);
        if (got < 0)
            throw RuntimeError(ErrorKind::DeviceIO,
                               QStringLiteral("Device I/O error: cannot read %1: %2")
                                   .arg(path, file.errorString()));
        if (got == 0)
            break;
        for (qint64 k = 0; k < got; ++k) {
            const char c = block[k];
            if (afterCr && c == '\n') { // CR LF is one line end
                afterCr = false;
                continue;
            }
            afterCr = c == '\r';
            if (c != '\r' && c != '\n') {
                line += c;
                continue;
            }
            if (!take(number++, line))
                return;
            line.clear();
        }
    }
    if (!line.isEmpty())
        take(number, line);
}

} // namespace

bool blankFrom(const QString& path, int line) {
    bool blank = true;
    forEachLine(path, [&](int number, const QByteArray& text) {
        if (number >= line)
            blank = text.count(' ') == text.size();
        return blank;
    });
    return blank;
}

int recordSize(const QString& path, const QString& name) {
    int size = 0;
    forEachLine(path, [&](int number, const QByteArray& text) {
        if (number == 1)
            return true; // the address line
        const QStringList fields = QString::fromLatin1(text).split(u',');
        if (fields.size() != 3)
            return false;
        if (platform::trimBlanks(fields[1]) != name)
            return true;
        size = numbers::CInt(platform::trimBlanks(fields[0]));
        return false;
    });
    return size;
}

} // namespace programming::parameterlisting
