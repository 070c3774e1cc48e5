#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// A fuzz input of the calibration targets: one flags byte, then parts
// separated by NUL bytes, the last part taking the rest (the listing).
struct FuzzInput {
    std::uint8_t flags = 0;
    QList<QString> parts;

    // Nothing when the input is empty, longer than `most` bytes (which only
    // slows the search down) or has fewer than `count` parts.
    static std::optional<FuzzInput> split(const std::uint8_t* data, std::size_t size, int count,
                                          std::size_t most) {
        if (size == 0 || size > most)
            return std::nullopt;
        FuzzInput input;
        input.flags = data[0];
        const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
        qsizetype at = 0;
        for (int i = 0; i + 1 < count; ++i) {
            const qsizetype end = rest.indexOf('\0', at);
            if (end < 0)
                return std::nullopt;
            input.parts << QString::fromLatin1(rest.mid(at, end - at));
            at = end + 1;
        }
        input.parts << QString::fromLatin1(rest.mid(at));
        return input;
    }

    // The lines of part `i`, at most `most` of them.
    QStringList lines(int i, int most) const {
        return parts[i].isEmpty() ? QStringList() : parts[i].split(u'\n').mid(0, most);
    }
};
