#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

// The readers of this subsystem open the file the operator chose: each fuzz
// input becomes that file, in a folder of its own for the whole run.
inline QString fuzzFile(const char* bytes, std::size_t size) {
    static const QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("listing.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes, qint64(size)) != qint64(size))
        std::abort(); // no input reaches the reader: the run itself is broken
    return path;
}
