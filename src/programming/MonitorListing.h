#pragma once

#include <QList>
#include <QString>
#include <cstdint>

namespace programming {

// One record of a parameter listing as the monitor-mode download reads it.
struct MonitorRecord {
    std::int16_t size = 0;
    QString name;
    // Ten-thousandths: the listing's value with four decimal places.
    std::int64_t value = 0;
};

// A parameter listing checked whole before the download writes anything:
// its base address and its records in file order.
struct MonitorListing {
    std::int16_t base = 0;
    QList<MonitorRecord> records;
};

// A record's name as the download reads it from its field: without the
// blanks around it, so "CRC_FP " names the record CRC_FP.
QString recordName(QStringView field);

// Reads and checks the listing at `path`. Every record must be size, name and
// value with a size of 1, 2 or 4 and a value whose byte image exists; the base
// lies in 0 to MonitorLastAddress and so does every byte the records occupy.
// Anything else is platform::RuntimeError naming the file, the line and the
// fault (FileNotFound when the file cannot be read).
MonitorListing readMonitorListing(const QString& path);

// The byte image of a value (ten-thousandths): eight upper-case hexadecimal
// digits, most significant first, of the whole number nearest to it (halves to
// even) in 32-bit two's complement: 4660 gives 00001234, -5 gives FFFFFFFB.
// A value whose upper part (value / 65536 rounded down) is no signed 32-bit
// number has none: RuntimeError(Overflow).
QString byteImage(std::int64_t value);

// The write log's line for one record at `address`.
QString writeLogLine(int address, const MonitorRecord& record);
// The verify log's line for a record whose controller value differs.
QString differenceLine(const MonitorRecord& record, const QString& controllerText);
// The controller's bytes (first byte most significant) as the listing would
// write the value: a negative value's bytes are a two's complement number.
QString controllerText(std::uint64_t bytes, int size, bool negative);

} // namespace programming
