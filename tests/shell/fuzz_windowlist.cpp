// Window list files as they may come: no crash, no hang; a list is taken
// whole or not at all; every record of a list taken names a window the
// reading can request; records written back with every field quoted read
// back the same.
#include "FuzzCheck.h"
#include "ModuleValues.h"
#include "WindowList.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace shell;

namespace {

constexpr std::size_t MaxInput = 64 * 1024;

// Quoted fields, one record per line; nullopt when a field holds a quote,
// which the format cannot carry inside quotes.
std::optional<QByteArray> written(const QList<WindowRecord>& records) {
    QByteArray out;
    for (const WindowRecord& r : records) {
        if (r.win.contains(QLatin1Char('"')) || r.param.contains(QLatin1Char('"')))
            return std::nullopt;
        out += '"' + r.win.toLatin1() + "\",\"" + r.param.toLatin1() + "\"\r\n";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxInput)
        return 0;
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const WindowList list = parseWindowList(content);
    const QList<WindowRecord>& records = list.records;
    require(records.size() <= qsizetype(size / 2) + 1);
    require(list.badLine == 0 || records.isEmpty());
    for (const WindowRecord& r : records)
        require(recordWindow(r) >= 0); // throws for a field the reading cannot convert

    if (const auto again = written(records); again && list.badLine == 0) {
        const WindowList reread = parseWindowList(*again);
        require(reread.badLine == 0 && reread.records.size() == records.size());
        for (qsizetype i = 0; i < records.size(); ++i)
            require(reread.records[i].win == records[i].win &&
                    reread.records[i].param == records[i].param);
    }

    require(readRecordCount(records) <= namedRecordCount(records));
    resetModuleValues();
    storeCalibNames(records);
    return 0;
}
