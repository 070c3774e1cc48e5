#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Window list files: the controller windows to back up for a model, read as a
// stream of comma-separated fields taken two at a time.
//
//   319,PART_NUMBER         read record: window, parameter name
//   [108,000004]            write record: "[" window, value "]"
//   "320","PUMP, MODEL"     quotes keep commas; blanks in front are skipped
//
// A field ends at a comma or a line end (CR LF, CR or LF); an empty line is
// one empty field; blanks after an unquoted field are not part of it. Records
// are kept in file order, so writes and reads interleave as listed.
namespace shell {

struct WindowRecord {
    QString win;   // first field: the window, "[" and the window for a write
    QString param; // second field: the parameter name, the value and "]" for a write
};

// The records of a file's bytes (single-byte text). A record cut short by the
// end of the text is dropped.
QList<WindowRecord> parseWindowList(const QByteArray& content);

// The records of the file at `path`; when reading fails part way, the
// records read before. A missing file gives none.
QList<WindowRecord> readWindowListFile(const QString& path);

// The reading takes a record as a write when its first field holds "[" at
// any place; the names are stored for every record whose first field does
// not begin with "[". Both agree while "[" only ever begins a first field.
bool isWriteRecord(const WindowRecord& record);
bool isNamedRecord(const WindowRecord& record);

// Read records by the reading's rule: CalibLast is this less 1.
int readRecordCount(const QList<WindowRecord>& records);
// Records whose names are stored, the calibration arrays' limit.
int namedRecordCount(const QList<WindowRecord>& records);

// CalibNames(k) := the parameter name of the k-th named record; names past
// the arrays' end are not stored (the dialog refuses such lists before).
void storeCalibNames(const QList<WindowRecord>& records);

} // namespace shell
