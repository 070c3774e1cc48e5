// Any bytes as a program listing: the check a run makes before the port
// opens either refuses it, naming the file, or accepts only what a download
// sends whole: well-formed records of known types, a header first if any, at
// least one data record, an end or a count record last. An accepted listing written
// back with LF or with CR LF line ends is accepted again, item for item.
#include "FuzzCheck.h"
#include "FuzzFile.h"
#include "ListingItems.h"
#include "ProgramListingCheck.h"

#include <algorithm>

using namespace programming;

namespace {

// Far beyond any program listing of the controller; larger inputs only slow
// the search down.
constexpr std::size_t MaxInput = 1024 * 1024;

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// What a download needs of each record, told apart from the check's own reading.
bool sendable(const QByteArray& item) {
    return item.size() >= 10 && item.size() % 2 == 0 && item[0] == 'S' &&
           QByteArray("01235789").contains(item[1]) &&
           std::all_of(item.begin() + 2, item.end(), isHex);
}

void checkAccepted(const QList<QByteArray>& items) {
    require(!items.isEmpty());
    require(std::all_of(items.begin(), items.end(), sendable));
    require(QByteArray("56789").contains(items.last()[1]));
    require(std::any_of(items.begin(), items.end(), [](const QByteArray& item) {
        return QByteArray("123").contains(item[1]);
    }));
    require(std::none_of(items.begin() + 1, items.end(),
                         [](const QByteArray& item) { return item[1] == '0'; }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxInput)
        return 0;
    const QString path = fuzzFile(reinterpret_cast<const char*>(data), size);
    ListingItems listing(path);
    if (const std::optional<QString> fault = srecordFault(listing)) {
        require(fault->startsWith(path));
        return 0;
    }
    listing.skipEmptyItems();
    const QList<QByteArray> items = listing.items();
    checkAccepted(items);
    for (const char* end : {"\n", "\r\n"}) {
        const QByteArray text = items.join(end);
        ListingItems again(fuzzFile(text.constData(), std::size_t(text.size())));
        require(!srecordFault(again));
        again.skipEmptyItems();
        require(again.items() == items);
    }
    return 0;
}
