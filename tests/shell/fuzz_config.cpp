// config.cfg as it may come: the customer's entries and every model's lookup
// must never crash or hang, never offer more than H + 1 entries or store more
// than 51 lines, and never offer a line from outside the customer's section.
//
// Input: one byte choosing the customer (its value mod 4: "1349", "6472",
// the empty code, "3030"), then the file's bytes.
#include "ConfigFile.h"
#include "FuzzCheck.h"
#include "ModuleValues.h"

#include <cstdint>
#include <cstdlib>

using namespace shell;

namespace {

constexpr std::size_t MaxInput = 64 * 1024;

// Where the customer's entries begin, found by plain counting (independent
// of the reader): the names between the k-th "[" and "]", k = 2 .. N + 1.
qsizetype entriesStart(const QString& text, const QString& customer) {
    const qsizetype customerAt = text.indexOf(QStringLiteral("[CUSTOMER]\r\n"));
    const int n = text.at(customerAt + 12).digitValue();
    qsizetype open = -1;
    qsizetype close = -1;
    for (int k = 1; k <= n + 1; ++k) {
        open = text.indexOf(QLatin1Char('['), open + 1);
        close = text.indexOf(QLatin1Char(']'), close + 1);
        if (k == 1)
            continue; // the first "[" is never examined
        require(open >= 0 && close > open);
        if (customerCodeOfName(text.mid(open + 1, close - open - 1)) == customer)
            return close + 3;
    }
    std::abort();
}

void checkOffered(const QString& text, const QString& customer, const CustomerSection& s) {
    const int h = s.headerCount.toInt();
    require(!s.entries.isEmpty() && s.entries.size() <= h + 1);
    qsizetype p = entriesStart(text, customer);
    for (const DeviceEntry& e : s.entries) {
        const qsizetype end = text.indexOf(QStringLiteral("\r\n"), p);
        require(end >= 0);
        const QString line = text.mid(p, end - p);
        require(line.startsWith(e.label + QLatin1Char(',')));
        require(line.endsWith(QLatin1Char(',') + e.entrySection));
        require(!line.startsWith(QLatin1Char('[')));
        p = end + 2;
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
            require(!found.windowListFile.contains(QLatin1Char('\n')));
            storeDeviceLookup(found);
        }
    } catch (const ConfigError&) {
    }
    return 0;
}
