#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <optional>

// Motorola S-records as the simulated bootloader and the tests read them.
namespace srec {

// Memory contents by address; bytes never written are absent.
using Memory = QMap<quint32, quint8>;

struct Record {
    char type; // '0' to '9'
    quint32 address;
    QByteArray data;
    bool checksumOk;
};

// Characters a record takes once its first four ("S1" and the count) are
// known; 0 while fewer are known, -1 when they cannot begin a record.
int recordLength(const QByteArray& start);

// One whole record (no line end); nullopt when it is no record at all.
std::optional<Record> parse(const QByteArray& text);

bool isData(char type);

// The memory a listing's data records describe (lines that are no record are
// skipped; a record with a bad checksum still counts).
Memory memoryOf(const QByteArray& listing);

// A listing of `data` from `address`: S0 header, data records of
// `perRecord` bytes (S1, S2 or S3 as the addresses need), end record; CR LF.
QByteArray listing(const QByteArray& data, quint32 address, int perRecord = 32);

} // namespace srec
