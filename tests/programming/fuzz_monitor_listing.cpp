// Any bytes as the parameter listing of the monitor-mode download: the reader
// either refuses the file with a message naming it, or gives a listing whose
// every byte lies in the EEPROM and whose every value has a byte image. A
// listing read is written out again (base, then size, name and value per
// line) and must read back the same.
#include "FuzzCheck.h"
#include "FuzzFile.h"
#include "MonitorListing.h"
#include "Numbers.h"
#include "ProgrammingLimits.h"
#include "RuntimeError.h"

#include <QRegularExpression>

using namespace programming;

namespace {

// Twice the largest sensible listing (32768 one-byte records of short
// names); larger inputs only slow the search down.
constexpr std::size_t MaxInput = 1024 * 1024;

void checkRead(const MonitorListing& listing) {
    static const QRegularExpression image(QStringLiteral("^[0-9A-F]{8}$"));
    require(listing.base >= 0 && !listing.records.isEmpty());
    int next = listing.base;
    for (const MonitorRecord& r : listing.records) {
        require(r.size == 1 || r.size == 2 || r.size == 4);
        require(!r.name.contains(u',') && !r.name.contains(u'\r') && !r.name.contains(u'\n'));
        require(image.match(byteImage(r.value)).hasMatch());
        next += r.size;
    }
    require(next - 1 <= programminglimits::MonitorLastAddress);
}

QByteArray written(const MonitorListing& listing) {
    QString text = QString::number(listing.base) + QStringLiteral("\r\n");
    for (const MonitorRecord& r : listing.records)
        text += QStringLiteral("%1,%2,%3\r\n")
                    .arg(r.size)
                    .arg(r.name, numbers::StrCur(r.value).trimmed());
    return text.toLatin1();
}

bool same(const MonitorListing& a, const MonitorListing& b) {
    if (a.base != b.base || a.records.size() != b.records.size())
        return false;
    for (qsizetype i = 0; i < a.records.size(); ++i) {
        const MonitorRecord& x = a.records[i];
        const MonitorRecord& y = b.records[i];
        if (x.size != y.size || x.name != y.name || x.value != y.value)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxInput)
        return 0;
    const QString path = fuzzFile(reinterpret_cast<const char*>(data), size);
    MonitorListing listing;
    try {
        listing = readMonitorListing(path);
    } catch (const platform::RuntimeError& e) {
        require(e.message().startsWith(path));
        return 0;
    }
    checkRead(listing);
    const QByteArray text = written(listing);
    const MonitorListing again = readMonitorListing(fuzzFile(text.constData(), text.size()));
    require(same(listing, again));
    return 0;
}
