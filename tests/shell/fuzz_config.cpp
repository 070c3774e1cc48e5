// config.cfg as it may come: the customer's entries and every model's lookup
// must never crash or hang, never offer more than H + 1 entries or store more
// than 51 lines, never offer a line from outside the customer's section, and
// never give a text that holds a line end.
//
// Input: one byte choosing the customer (its value mod 4: "1349", "6472",
// the empty code, "3030"), then the file's bytes.
#include "ConfigFile.h"
#include "FuzzCheck.h"
#include "ListingText.h"
#include "ModuleValues.h"

#include <cstdint>
#include <cstdlib>

using namespace shell;

namespace {

constexpr std::size_t MaxInput = 64 * 1024;

// Where the customer's entries begin, found by plain counting (independent
// of the reader) in the text's lines joined by LF: the names between the
// k-th "[" and "]", k = 2 .. N + 1.
qsizetype entriesStart(const QString& text, const QString& customer) {
    const QString block = QStringLiteral("[CUSTOMER]\n");
    const int n = text.at(text.indexOf(block) + block.size()).digitValue();
    qsizetype open = -1;
    qsizetype close = -1;
    for (int k = 1; k <= n + 1; ++k) {
        open = text.indexOf(QLatin1Char('['), open + 1);
        close = text.indexOf(QLatin1Char(']'), close + 1);
        if (k == 1)
            continue; // the first "[" is never examined
        require(open >= 0 && close > open);
        if (customerCodeOfName(text.mid(open + 1, close - open - 1)) == customer)
            return close + 2;
    }
    std::abort();
}

bool holdsLineEnd(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

void checkOffered(const QString& fileText, const QString& customer, const CustomerSection& s) {
    const int h = s.headerCount.toInt();
    require(!s.entries.isEmpty() && s.entries.size() <= h + 1);
    // The lines as every listing reader splits them: CR LF, LF and a lone CR
    // each end one.
    const QString text = listingLines(fileText).join(QLatin1Char('\n')) + QLatin1Char('\n');
    qsizetype p = entriesStart(text, customer);
    for (const DeviceEntry& e : s.entries) {
        require(!holdsLineEnd(e.label) && !holdsLineEnd(e.entrySection));
        const qsizetype end = text.indexOf(QLatin1Char('\n'), p);
        require(end >= 0);
        const QString line = text.mid(p, end - p);
        require(line.startsWith(e.label + QLatin1Char(',')));
        require(line.endsWith(QLatin1Char(',') + e.entrySection));
        require(!line.startsWith(QLatin1Char('[')));
        p = end + 1;
    }
    require(p < text.size() && text.at(p) == QLatin1Char('['));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > MaxInput)
        return 0;
    static const QString customers[] = {QStringLiteral("1349"), QStringLiteral("6472"), QString(),
                                        QStringLiteral("3030")};
    const QString& customer = customers[data[0] % 4];
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    resetModuleValues();
    try {
        const CustomerSection s = readCustomerSection(text, customer);
        checkOffered(text, customer, s);
        for (const DeviceEntry& e : s.entries) {
            const DeviceLookup found = lookupDevice(text, e);
            require(found.deviceModel == e.label);
            require(!found.sectionLines.isEmpty() &&
                    found.sectionLines.size() <= ModuleValues::SectionSize);
            require(!holdsLineEnd(found.windowListFile));
            for (const QString& line : found.sectionLines)
                require(!holdsLineEnd(line));
            storeDeviceLookup(found);
        }
    } catch (const ConfigError&) {
    }
    return 0;
}
