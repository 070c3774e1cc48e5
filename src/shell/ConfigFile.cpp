/*
 * Reads config.cfg text after every line end is made LF. readCustomerSection takes the two digit
 * counts, finds the customer's section among the first bracketed names, splits its device entries
 * and runs lookupDevice on each one. lookupDevice finds one model's window list file and its entry
 * section lines, and storeDeviceLookup copies a lookup into the module-wide values. Every broken
 * limit goes through fail, which throws ConfigError with a sentence naming the problem, so a
 * caller gets either a whole result or the exception.
 */
#include "ConfigFile.h"

#include "ListingText.h"
#include "ModuleValues.h"
#include "SharedNames.h"
#include "Text.h"

namespace shell {

namespace {

// Lines end with CR LF, LF or a lone CR, as in every listing: the text is
// read with each line end made LF.
const QString LineEnd = QStringLiteral("\n");

[[noreturn]] void fail(const QString& problem) {
    throw ConfigError(problem);
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}
QString bracketed(const QString& name) {
    return QLatin1Char('[') + name + QLatin1Char(']');
}

// The digit at the start of the line after `block` CR LF, from `lowest` to 9.
int countAfter(const QString& text, const QString& block, int lowest) {
    // The header is the first place anywhere in the text where the block name is followed by LF,
    // and the count is only the first character of the next line: "[CUSTOMER]\n3" gives 3, and
    // "[CUSTOMER]\n12" gives 1.
    const QString header = block + LineEnd;
    const qsizetype at = text.indexOf(header);
    if (at < 0)
        fail(QStringLiteral("it has no line %1").arg(block));
    const qsizetype digitAt = at + header.size();
    // A header at the very end of the text yields a null QChar, which fails the range test below
    // like any non-digit.
    const QChar c = digitAt < text.size() ? text[digitAt] : QChar();
    if (c < QLatin1Char('0' + lowest) || c > QLatin1Char('9'))
        fail(QStringLiteral("the line after %1 must start with a digit from %2 to 9")
                 .arg(block)
                 .arg(lowest));
    return c.digitValue();
}

// The 0-based index where the header line of the customer's section ends and
// its first entry begins, searching the n names from the second "[" on.
qsizetype customerEntriesStart(const QString& text, const QString& customer, int n) {
    const qsizetype opens = text.count(QLatin1Char('['));
    const qsizetype closes = text.count(QLatin1Char(']'));
    // Starting at occurrence 2 skips the file's first bracketed name. The loop also stops once
    // either bracket runs out, so with n = 3 but only two "[" it examines one name and then fails.
    for (int i = 1; i <= n && i + 1 <= opens && i + 1 <= closes; ++i) {
        const auto occurrence = static_cast<std::int16_t>(i + 1);
        const std::int32_t open = FindNth(text, QStringLiteral("["), occurrence, 1);
        const std::int32_t close = FindNth(text, QStringLiteral("]"), occurrence, 1);
        if (close < open)
            fail(QStringLiteral("its square brackets do not pair (the \"]\" on line %1 "
                                "stands before its \"[\")")
                     .arg(text.left(close).count(QLatin1Char('\n')) + 1));
        // The positions are used as 1-based here: for "[AB]" at the start of the text, open 1 and
        // close 4 give mid(1, 2), which is "AB". The 0-based index close is then the character
        // after "]", and the return adds the LF to land on the first entry.
        const QString name = text.mid(open, close - open - 1);
        if (customerCodeOfName(name) != customer)
            continue;
        if (text.mid(close, LineEnd.size()) != LineEnd)
            fail(QStringLiteral("the line %1 does not end after its \"]\"").arg(bracketed(name)));
        return close + LineEnd.size();
    }
    fail(QStringLiteral("none of the first %1 section names (counted from the second \"[\") "
                        "is that of the customer %2")
             .arg(n)
             .arg(customer.isEmpty() ? QStringLiteral("ZOQ") : customer));
}

// True when the line starting at `at` starts with "[".
bool sectionStartsAt(const QString& text, qsizetype at) {
    return at < text.size() && text[at] == QLatin1Char('[');
}

} // namespace

QString customerCodeOfName(const QString& name) {
    if (name == QLatin1String("KALDEN"))
        return customers::Kalden;
    if (name == QLatin1String("MERIDALLO"))
        return customers::Meridallo;
    if (name == QLatin1String("ZOQ"))
        return QString();
    return name;
}

CustomerSection readCustomerSection(const QString& fileText, const QString& customer) {
    const QString text = withLfLineEnds(fileText);
    const int n = countAfter(text, QStringLiteral("[CUSTOMER]"), 1);
    const int h = countAfter(text, QStringLiteral("[HEADER]"), 0);

    CustomerSection section;
    section.headerCount = QString::number(h);
    qsizetype p = customerEntriesStart(text, customer, n);
    if (sectionStartsAt(text, p))
        fail(QStringLiteral("the customer's section has no device entry"));
    for (;;) {
        // j is the 1-based number of the entry about to be read; it is used in the messages and in
        // the limit check below.
        const int j = int(section.entries.size()) + 1;
        const qsizetype end = text.indexOf(LineEnd, p);
        if (end < 0)
            fail(QStringLiteral("device entry %1 of the customer's section does not end with a "
                                "line end")
                     .arg(j));
        const QString line = text.mid(p, end - p);
        const qsizetype first = line.indexOf(QLatin1Char(','));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(','), first + 1);
        if (second < 0)
            fail(QStringLiteral("device entry %1 of the customer's section, %2, is not "
                                "\"model,window list file,entry section\"")
                     .arg(j)
                     .arg(quoted(line)));
        // Only the model before the first comma and everything after the second comma are kept.
        // The window list file between them is found again by lookupDevice, and any further commas
        // stay in the entry section name.
        section.entries.append({line.left(first), line.mid(second + 1)});

        p = end + LineEnd.size();
        if (sectionStartsAt(text, p))
            break;
        // A customer section that runs to the end of the text is refused even when its lines are
        // well formed, because its end must be a line starting with "[".
        if (text.indexOf(QLatin1Char('['), p) < 0)
            fail(QStringLiteral("the customer's section is not followed by a line starting "
                                "with \"[\""));
        // The limit is checked only when another entry follows, so exactly H + 1 entries pass.
        // With H = 2, the fourth line of the section fails here after three entries were read.
        if (j == h + 1)
            fail(QStringLiteral("the customer's section holds more than %1 device entries "
                                "(the count after [HEADER] is %2)")
                     .arg(h + 1)
                     .arg(h));
    }
    // The results are discarded; only a thrown ConfigError matters here.
    for (const DeviceEntry& entry : section.entries)
        lookupDevice(text, entry);
    return section;
}

DeviceLookup lookupDevice(const QString& fileText, const DeviceEntry& entry) {
    const QString text = withLfLineEnds(fileText);
    DeviceLookup found;
    found.deviceModel = entry.label;

    const qsizetype at = text.indexOf(entry.label + QLatin1Char(','));
    if (at < 0)
        fail(QStringLiteral("no line names the model %1").arg(quoted(entry.label)));
    const qsizetype s = at + entry.label.size() + 1;
    const qsizetype e = text.indexOf(QLatin1Char(','), s);
    const QString fileName = e < 0 ? QString() : text.mid(s, e - s);
    // The second comma must stand on the label's own line. A comma found past a line end is
    // refused rather than taken from a later line.
    if (e < 0 || fileName.contains(QLatin1Char('\r')) || fileName.contains(QLatin1Char('\n')))
        fail(QStringLiteral("the first line that names the model %1 has no second comma")
                 .arg(quoted(entry.label)));
    found.windowListFile = platform::trimBlanks(fileName).toString();

    const QString header = bracketed(entry.entrySection) + LineEnd;
    const qsizetype headerAt = text.indexOf(header);
    if (headerAt < 0)
        fail(QStringLiteral("the entry section %1 of the model %2 is missing")
                 .arg(bracketed(entry.entrySection), quoted(entry.label)));
    qsizetype p = headerAt + header.size();
    if (sectionStartsAt(text, p))
        fail(
            QStringLiteral("the entry section %1 has no lines").arg(bracketed(entry.entrySection)));
    do {
        // The limit is checked before a line is read, so SectionSize lines are accepted and only
        // one more non-bracket line fails.
        if (found.sectionLines.size() == ModuleValues::SectionSize)
            fail(QStringLiteral("the entry section %1 has more than %2 lines")
                     .arg(bracketed(entry.entrySection))
                     .arg(ModuleValues::SectionSize));
        const qsizetype end = text.indexOf(LineEnd, p);
        // This also catches a section that ends the text: after its last LF, p equals the text
        // size, sectionStartsAt is false, the loop runs again and no LF is found.
        if (end < 0)
            fail(QStringLiteral("the entry section %1 is not followed by a line starting "
                                "with \"[\"")
                     .arg(bracketed(entry.entrySection)));
        found.sectionLines.append(text.mid(p, end - p));
        p = end + LineEnd.size();
    } while (!sectionStartsAt(text, p));
    return found;
}

void storeDeviceLookup(const DeviceLookup& lookup) {
    ModuleValues& m = mv();
    m.DeviceModel = lookup.deviceModel;
    m.WindowListFile = lookup.windowListFile;
    m.SectionLinesNew = true;
    for (qsizetype i = 0; i < lookup.sectionLines.size() && i < ModuleValues::SectionSize; ++i)
        m.SectionLines[std::size_t(i)] = lookup.sectionLines[i];
}

} // namespace shell
