#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <stdexcept>

// Window list files: the controller windows to back up for a model, as
// comma-separated fields taken two at a time, one record per line:
//
//   319,PART_NUMBER         read record: window, parameter name
//   [108,000004]            write record: "[" window, value "]"
//   "320","PUMP, MODEL"     quotes keep commas; blanks in front are skipped
//
// A line ends with CR LF, LF or CR; a quoted field ends at its closing quote
// or, at the latest, at its line's end. Blanks after an unquoted field are
// not part of it; a comma at the end of a line starts no field. A line may
// hold more than one record but no record runs on to the next line. Records
// are kept in file order, so writes and reads interleave as listed.
//
// The list is checked whole before anything is sent: a list whose records
// shift or run into each other would write and read windows nobody listed.
namespace shell {

struct WindowRecord {
    QString win;   // first field: the window, "[" and the window for a write
    QString param; // second field: the parameter name, the value and "]" for a write
};

// What a list's bytes (single-byte text) give.
struct WindowList {
    QList<WindowRecord> records; // every record; only when no line is bad
    int badLine = 0;             // the first bad line, from 1; 0 for none
    QString lineText;            // that line as it stands
    QString problem;             // what is wrong with it
};

WindowList parseWindowList(const QByteArray& content);

// A window list file that cannot be used; cause() says why, naming the file
// and, for a bad line, the line.
class WindowListError : public std::runtime_error {
public:
    explicit WindowListError(const QString& cause)
        : std::runtime_error(cause.toStdString()), m_cause(cause) {}
    QString cause() const { return m_cause; }

private:
    QString m_cause;
};

// The records of the file at `path`. Throws WindowListError when the file
// cannot be read or a line is bad.
QList<WindowRecord> readWindowListFile(const QString& path);

// The reading takes a record as a write when its first field holds "[" at
// any place; the names are stored for every record whose first field does
// not begin with "[". Both agree while "[" only ever begins a first field,
// as it does in every list that passed its check.
bool isWriteRecord(const WindowRecord& record);
bool isNamedRecord(const WindowRecord& record);

// The window a record names, as the reading requests it: the first field,
// less its first character for a write, read as a 16-bit whole number (blanks
// around it aside; a sign, a fraction or "&H" as every number of the program
// may have them). The check of a list asks the same, so a list that passed
// names only windows the reading can request. Throws platform::RuntimeError
// when the field is no such number.
std::int16_t recordWindow(const WindowRecord& record);

// What a reading that stopped at record `stoppedAt` of a checked list still
// sends: for each window that a write before that record set, the list's
// last write to that window, when it stands after that record; in list
// order. Windows the reading never wrote, and those whose last write it
// already sent, are left as they are.
QList<WindowRecord> closingWrites(const QList<WindowRecord>& records, qsizetype stoppedAt);

// Read records by the reading's rule: CalibLast is this less 1.
int readRecordCount(const QList<WindowRecord>& records);
// Records whose names are stored, the calibration arrays' limit.
int namedRecordCount(const QList<WindowRecord>& records);

// CalibNames(k) := the parameter name of the k-th named record; names past
// the arrays' end are not stored (the dialog refuses such lists before).
void storeCalibNames(const QList<WindowRecord>& records);

} // namespace shell
