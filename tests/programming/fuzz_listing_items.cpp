// Any bytes as a listing the programming run reads item by item: no item
// holds a comma or a line end or starts with a blank, the items joined by
// commas split into the same items again, their lines run in order and stay
// with them when blank items are dropped, next() hands them out in order and
// then refuses, and the run's two readers of a listing (the structure CRC and
// the CRC display) answer or refuse it without a fault.
#include "FuzzCheck.h"
#include "FuzzFile.h"
#include "ListingItems.h"
#include "RunListings.h"
#include "RuntimeError.h"

#include <QRegularExpression>

using namespace programming;

namespace {

// Far beyond any parameter listing; larger inputs only slow the search down.
constexpr std::size_t MaxInput = 1024 * 1024;

void checkItems(ListingItems& listing) {
    const QList<QByteArray> items = listing.items();
    for (const QByteArray& item : items) {
        require(!item.contains(',') && !item.contains('\r') && !item.contains('\n'));
        require(!item.startsWith(' ') && !item.startsWith('\t'));
    }
    require(ListingItems::split(items.join(',')) == items);
    // Items begin on lines in order, from the first.
    for (qsizetype k = 0; k < items.size(); ++k)
        require(listing.line(k) >= (k == 0 ? 1 : listing.line(k - 1)));
    for (const QByteArray& item : items)
        require(listing.next() == item);
    require(listing.atEnd());
    try {
        listing.next();
        std::abort();
    } catch (const platform::RuntimeError& e) {
        require(e.kind() == platform::ErrorKind::InputPastEndOfFile);
    }
}

void checkRunReaders(const QString& path) {
    static const QRegularExpression shown(QStringLiteral("^[0-9A-F]{4}$"));
    runlistings::listingStructureCrc(path);
    try {
        const std::optional<QString> crc = runlistings::crcDisplay(path);
        require(!crc || shown.match(*crc).hasMatch());
    } catch (const platform::RuntimeError&) {
        // ends inside a record, or a value that is no number: told to the operator
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxInput)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const QString path = fuzzFile(bytes, size);
    ListingItems listing(path);
    require(listing.items() == ListingItems::split(QByteArray(bytes, qsizetype(size))));
    checkItems(listing);
    const QList<QByteArray> all = listing.items();
    QList<qsizetype> lines;
    for (qsizetype k = 0; k < all.size(); ++k)
        if (!all[k].isEmpty())
            lines.append(listing.line(k));
    listing.skipEmptyItems();
    require(!listing.items().contains(QByteArray()));
    for (qsizetype k = 0; k < lines.size(); ++k)
        require(listing.line(k) == lines[k]);
    checkRunReaders(path);
    return 0;
}
