// Any bytes as a parameter listing: what the program reads beside the Tessaro
// control agrees with the control's own loader. Where the load stops at a
// line, that line begins a blank tail exactly when dropping the tail makes
// the listing load whole with the same records; every loaded record's name
// gives the size of the first record of that name.
#include "FuzzCheck.h"
#include "FuzzFile.h"
#include "ParameterListing.h"
#include "ParameterListingFile.h"
#include "RuntimeError.h"

#include <algorithm>
#include <tuple>

using namespace programming;

namespace {

constexpr std::size_t MaxInput = 256 * 1024;

bool isTail(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

// The input without the blanks and line ends at its end, its address line
// and that line's end kept.
QByteArray withoutTail(const QByteArray& text) {
    qsizetype firstEnd = 0;
    while (firstEnd < text.size() && text[firstEnd] != '\r' && text[firstEnd] != '\n')
        ++firstEnd;
    // An empty address line still makes a line.
    const qsizetype kept = std::min(firstEnd + 1, text.size());
    qsizetype size = text.size();
    while (size > kept && isTail(text[size - 1]))
        --size;
    return text.left(size);
}

bool sameRecords(const QList<tessaro::t_param>& a, const QList<tessaro::t_param>& b) {
    return std::ranges::equal(a, b, [](const tessaro::t_param& x, const tessaro::t_param& y) {
        return std::tie(x.Size, x.Name, x.Value) == std::tie(y.Size, y.Name, y.Value);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxInput)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzzFile(input.constData(), size);
    tessaro::ParameterListing loaded;
    tessaro::t_LoadResult result = tessaro::LoadOK;
    try {
        result = loaded.load(path);
    } catch (const platform::RuntimeError&) {
        return 0;
    }
    for (const tessaro::t_param& record : loaded.params()) {
        const int size = parameterlisting::recordSize(path, record.Name);
        require(size == loaded.find(record.Name)->Size);
    }
    if (result <= 0)
        return 0;
    const bool blank = parameterlisting::blankFrom(path, result);
    const QByteArray shorter = withoutTail(input);
    tessaro::ParameterListing again;
    const tessaro::t_LoadResult shorterResult =
        again.load(fuzzFile(shorter.constData(), std::size_t(shorter.size())));
    if (blank)
        require(shorterResult == tessaro::LoadOK && sameRecords(loaded.params(), again.params()));
    else
        require(shorterResult == result);
    return 0;
}
