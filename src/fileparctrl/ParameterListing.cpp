#include "ParameterListing.h"

#include "Numbers.h"
#include "RuntimeError.h"
#include "Text.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

using platform::ErrorKind;
using platform::RuntimeError;

namespace tessaro {

namespace {

// Lines of a listing, without their ends, read in blocks. Listings end lines
// with CR LF; a lone LF (edited on Linux) or a lone CR ends a line as well.
class LineReader {
public:
    LineReader(QIODevice& device, const QString& source) : m_device(device), m_source(source) {}

    bool next(QString& line) {
        for (;;) {
            const char* data = m_buffer.constData();
            const char* end = std::find_if(data + qMax(m_pos, m_scanned), data + m_buffer.size(),
                                           [](char c) { return c == '\r' || c == '\n'; });
            const qsizetype at = end - data;
            // A CR at the end of the block may be the first half of CR LF.
            const bool complete =
                at < m_buffer.size() && (*end == '\n' || at + 1 < m_buffer.size() || m_atEnd);
            if (complete || (m_atEnd && m_pos < m_buffer.size())) {
                line = QString::fromLatin1(data + m_pos, at - m_pos);
                m_pos = complete ? at + 1 : at; // past the line end, if there is one
                if (complete && *end == '\r' && m_pos < m_buffer.size() && data[m_pos] == '\n')
                    ++m_pos;
                return true;
            }
            if (m_atEnd)
                return false;
            m_scanned = at; // a long line is searched once, not again after every block
            fill();
        }
    }

private:
    static constexpr qsizetype BlockSize = 64 * 1024;

    void fill() {
        m_buffer.remove(0, m_pos);
        m_scanned -= m_pos;
        m_pos = 0;
        const qsizetype kept = m_buffer.size();
        m_buffer.resize(kept + BlockSize);
        const qint64 got = m_device.read(m_buffer.data() + kept, BlockSize);
        if (got < 0)
            throw RuntimeError(ErrorKind::DeviceIO,
                               QStringLiteral("Device I/O error: cannot read %1: %2")
                                   .arg(m_source, m_device.errorString()));
        m_buffer.resize(kept + got);
        m_atEnd = got == 0;
    }

    QIODevice& m_device;
    const QString& m_source;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_scanned = 0; // bytes before this hold no line end
    bool m_atEnd = false;
};

// The same error with the place it happened added, for the operator.
RuntimeError at(const RuntimeError& e, const QString& where) {
    return RuntimeError(e.kind(), QStringLiteral("%1 (%2)").arg(e.message(), where));
}

bool validSize(std::int16_t size) {
    return size == 1 || size == 2 || size == 4;
}

} // namespace

QList<QStringView> ParameterListing::SplitLine(QStringView line) {
    QList<QStringView> fields = line.split(u',');
    for (QStringView& field : fields)
        field = platform::trimBlanks(field);
    return fields;
}

t_LoadResult ParameterListing::load(const QString& fileName) {
    m_params.emplace();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return FileNotFound;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrorKind::PathFileAccess,
                           QStringLiteral("Path/File access error: cannot open %1: %2")
                               .arg(fileName, file.errorString()));
    return read(file, fileName);
}

t_LoadResult ParameterListing::load(QIODevice& device, const QString& source) {
    m_params.emplace();
    return read(device, source);
}

const QList<t_param>& ParameterListing::params() const {
    if (!m_params)
        throw RuntimeError(ErrorKind::OutOfRange,
                           QStringLiteral("Subscript out of range: no parameter listing loaded"));
    return *m_params;
}

t_param* ParameterListing::find(QStringView name) {
    params(); // out of range before the first load
    for (t_param& p : *m_params)
        if (p.Name == name)
            return &p;
    return nullptr;
}

void ParameterListing::readAddressLine(QStringView line, const QString& source) {
    // Base and offset are separate numbers: "&H400+16" is 1040.
    const qsizetype plus = line.indexOf(u'+');
    try {
        const double base = numbers::Val(line.left(plus < 0 ? line.size() : plus).toString());
        const double offset = plus < 0 ? 0.0 : numbers::Val(line.sliced(plus + 1).toString());
        m_startAddress = numbers::CLng(base + offset);
    } catch (const RuntimeError& e) {
        throw at(e, QStringLiteral("address line of %1").arg(source));
    }
}

t_LoadResult ParameterListing::read(QIODevice& device, const QString& source) {
    LineReader lines(device, source);
    QString line;
    if (!lines.next(line))
        throw RuntimeError(
            ErrorKind::InputPastEndOfFile,
            QStringLiteral("Input past end of file: %1 has no address line").arg(source));
    readAddressLine(line, source);

    QList<t_param>& params = *m_params;
    for (int lineNumber = 2; lines.next(line); ++lineNumber) {
        if (lineNumber > MaxRecords + 1)
            throw RuntimeError(ErrorKind::Overflow,
                               QStringLiteral("Overflow: %1 holds more than %2 records")
                                   .arg(source)
                                   .arg(MaxRecords));
        const QList<QStringView> fields = SplitLine(line);
        if (fields.size() != 3)
            return t_LoadResult(lineNumber);
        // The record is appended first and filled field by field, so a
        // conversion error leaves it as far as it got.
        t_param& record = params.emplace_back();
        try {
            record.Size = numbers::CInt(fields[0]);
            record.Name = fields[1].toString();
            record.Value = numbers::CLng(fields[2]);
        } catch (const RuntimeError& e) {
            throw at(e, QStringLiteral("line %1 of %2").arg(lineNumber).arg(source));
        }
        if (!validSize(record.Size))
            return t_LoadResult(lineNumber);
    }
    return LoadOK;
}

} // namespace tessaro
