// config.cfg: the customer's device entries, the device entry lookup, and
// one clear problem for each way a file can break the format's limits.
#include "ConfigFile.h"
#include "ModuleValues.h"

#include <QFile>
#include <QTest>

using namespace shell;

namespace {

// Reads a fixture from the config folder under SHELL_TEST_DATA as Latin-1; qFatal ends the whole
// run if the file cannot be opened, so a missing fixture shows up as a setup problem rather than
// as a wrong parse.
QString fixture(const QString& name) {
    QFile f(QStringLiteral(SHELL_TEST_DATA "/config/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromLatin1(f.readAll());
}

// Collects the entry labels in section order, so one QCOMPARE checks both how many entries there
// are and their order.
QStringList labelsOf(const CustomerSection& s) {
    QStringList labels;
    for (const DeviceEntry& e : s.entries)
        labels << e.label;
    return labels;
}

// Collects, in the same order, the name of the entry section that each device entry points to.
QStringList sectionsOf(const CustomerSection& s) {
    QStringList names;
    for (const DeviceEntry& e : s.entries)
        names << e.entrySection;
    return names;
}

// Builds the lines an entry section is expected to hold, numbered from 1 and wrapped in commas;
// tags("L", 3) gives ",L1,", ",L2,", ",L3,".
QStringList tags(const QString& prefix, int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral(",%1%2,").arg(prefix).arg(i);
    return lines;
}

} // namespace

class TestConfigFile : public QObject {
    Q_OBJECT
private slots:
    // Module values are global and storeDeviceLookup writes into them, so each test starts from
    // reset values.
    void init() { resetModuleValues(); }

    void customerSection_data();
    void customerSection();
    void deviceLookup_data();
    void deviceLookup();
    void lineEnds_data();
    void lineEnds();
    void shorterSectionKeepsOlderLines();
    void outsideTheLimits_data();
    void outsideTheLimits();
};

// Each row names a fixture and the customer code given to readCustomerSection. It also gives the
// count line after [HEADER], kept as text, and for each entry its label and entry section name in
// file order.
void TestConfigFile::customerSection_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("headerCount");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("entrySections");

    QTest::newRow("three entries for KALDEN, MERIDALLO's section after it")
        << "three-entries.cfg"
        << "1349"
        << "2" << QStringList{"Pump 700", "MX40", "415 / 627"}
        << QStringList{"TAGS_FULL", "TAGS_FULL", "TAGS_KEYED"};
    QTest::newRow("one entry") << "one-entry.cfg"
                               << "6472"
                               << "0" << QStringList{"Pump 700"} << QStringList{"TAGS_SHORT"};
    QTest::newRow("N counts [HEADER] and an entry section before the customers")
        << "header-second.cfg"
        << "6472"
        << "1" << QStringList{"Pump 700"} << QStringList{"TAGS"};
    // customer-words.cfg is read with three codes, and each code must pick a different section:
    // the empty code gives the ZOQ one.
    QTest::newRow("empty customer: the ZOQ word")
        << "customer-words.cfg"
        << ""
        << "1" << QStringList{"Zoq Pump"} << QStringList{"TAGS"};
    QTest::newRow("1349: a section named by the code, not the word in other letters")
        << "customer-words.cfg"
        << "1349"
        << "1" << QStringList{"Kalden Pump"} << QStringList{"TAGS"};
    QTest::newRow("3030: any other name stands for itself")
        << "customer-words.cfg"
        << "3030"
        << "1" << QStringList{"Maker Pump"} << QStringList{"TAGS"};
    // "Long Pump " keeps its trailing blank and "LONG TAGS" its inner blank, so labels and section
    // names are not trimmed.
    QTest::newRow("empty lines between blocks, blanks kept in labels and section names")
        << "sections.cfg"
        << "1349"
        << "3" << QStringList{"Long Pump ", "Short Pump", "Gap Pump"}
        << QStringList{"LONG TAGS", "SHORT", "GAP"};
}

// Any ConfigError thrown here is not caught, so a fixture that breaks the limits fails the row.
void TestConfigFile::customerSection() {
    QFETCH(QString, file);
    QFETCH(QString, customer);
    QFETCH(QString, headerCount);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, entrySections);

    const CustomerSection s = readCustomerSection(fixture(file), customer);
    QCOMPARE(s.headerCount, headerCount);
    QCOMPARE(labelsOf(s), labels);
    QCOMPARE(sectionsOf(s), entrySections);
}

// Each row picks an entry by its index in the parsed section. The lookup must return that entry's
// window list file without surrounding blanks and the entry section's lines exactly as they stand.
void TestConfigFile::deviceLookup_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("windowListFile");
    QTest::addColumn<QStringList>("sectionLines");

    QTest::newRow("own entry") << "three-entries.cfg"
                               << "1349" << 2 << "p415.txt"
                               << QStringList{",SERNUM1,", ",SERNUM2,", ",PARTNUM1,"};
    QTest::newRow("MX40 for KALDEN")
        << "mx40-twice.cfg"
        << "1349" << 0 << "mx40-kalden.txt" << QStringList{",ID_PART,"};
    // The entry of customer 6472 still yields mx40-kalden.txt, because the lookup takes the file
    // from the first MX40 line in the text and not from the customer's own line.
    QTest::newRow("MX40 for MERIDALLO: the file of the first MX40 line")
        << "mx40-twice.cfg"
        << "6472" << 1 << "mx40-kalden.txt" << QStringList{",ID_PART,"};
    QTest::newRow("blanks around the file name removed, section name with a blank")
        << "sections.cfg"
        << "1349" << 0 << "long.txt" << tags("L", 5);
    QTest::newRow("leading blanks of the file name removed")
        << "sections.cfg"
        << "1349" << 1 << "short.txt" << tags("S", 3);
    QTest::newRow("an empty line is an empty tag and the copy goes on")
        << "sections.cfg"
        << "1349" << 2 << "gap.txt" << QStringList{",G1,", "", ",G3,"};
    QTest::newRow("entries ended by LF, blocks by CR LF")
        << "mixed-line-ends.cfg"
        << "1349" << 1 << "b.txt" << QStringList{",A,"};
    // 51 is the upper bound: the 52-line fixture in outsideTheLimits_data must throw instead.
    QTest::newRow("51 lines, the most an entry section holds")
        << "fifty-one-lines.cfg"
        << "1349" << 0 << "big.txt" << tags("T", 51);
}

void TestConfigFile::deviceLookup() {
    QFETCH(QString, file);
    QFETCH(QString, customer);
    QFETCH(int, entry);
    QFETCH(QString, windowListFile);
    QFETCH(QStringList, sectionLines);

    const QString text = fixture(file);
    const CustomerSection s = readCustomerSection(text, customer);
    // lookupDevice gets the whole text again together with the entry, so the fixture is read once
    // and shared by both calls; the model it reports must equal the entry's label.
    const DeviceLookup found = lookupDevice(text, s.entries.at(entry));
    QCOMPARE(found.deviceModel, s.entries.at(entry).label);
    QCOMPARE(found.windowListFile, windowListFile);
    QCOMPARE(found.sectionLines, sectionLines);
}

void TestConfigFile::lineEnds_data() {
    // Lines are numbered from 0, so the mixed rows change line ends from one line to the next
    // within a single file.
    QTest::addColumn<QString>("lineEnd");    // of the even lines, counted from 0
    QTest::addColumn<QString>("oddLineEnd"); // of the odd lines

    QTest::newRow("CR LF") << "\r\n"
                           << "\r\n";
    QTest::newRow("LF") << "\n"
                        << "\n";
    QTest::newRow("mixed: LF and CR LF by turns") << "\n"
                                                  << "\r\n";
    QTest::newRow("CR alone") << "\r"
                              << "\r";
    QTest::newRow("mixed: CR alone and LF by turns") << "\r"
                                                     << "\n";
}

// A file reads the same whichever line ends an editor gave it.
void TestConfigFile::lineEnds() {
    QFETCH(QString, lineEnd);
    QFETCH(QString, oddLineEnd);
    // The fixture is stored with CR LF, so splitting on "\r\n" and joining again with the row's
    // line ends rebuilds the same content; the last piece is whatever follows the final CR LF and
    // is appended as it is.
    QStringList lines = fixture("three-entries.cfg").split(QStringLiteral("\r\n"));
    const QString lastLine = lines.takeLast();
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += lines[i] + (i % 2 ? oddLineEnd : lineEnd);
    text += lastLine;

    const CustomerSection s = readCustomerSection(text, "1349");
    QCOMPARE(s.headerCount, QStringLiteral("2"));
    QCOMPARE(labelsOf(s), (QStringList{"Pump 700", "MX40", "415 / 627"}));
    QCOMPARE(sectionsOf(s), (QStringList{"TAGS_FULL", "TAGS_FULL", "TAGS_KEYED"}));
    const DeviceLookup found = lookupDevice(text, s.entries.at(2));
    QCOMPARE(found.windowListFile, QStringLiteral("p415.txt"));
    QCOMPARE(found.sectionLines, (QStringList{",SERNUM1,", ",SERNUM2,", ",PARTNUM1,"}));
    // Entry 0 must still yield five section lines, so no choice of line ends may split or merge
    // section lines.
    QCOMPARE(lookupDevice(text, s.entries.at(0)).sectionLines.size(), 5);
}

void TestConfigFile::shorterSectionKeepsOlderLines() {
    const QString text = fixture("sections.cfg");
    const CustomerSection s = readCustomerSection(text, "1349");
    // The first store fills five lines from the long section; the second stores the three-line
    // short section over it.
    storeDeviceLookup(lookupDevice(text, s.entries.at(0)));
    // The flag is cleared between the two stores, so the QVERIFY below proves that the second
    // store set it again.
    mv().SectionLinesNew = false;
    storeDeviceLookup(lookupDevice(text, s.entries.at(1)));

    QCOMPARE(mv().DeviceModel, QStringLiteral("Short Pump"));
    QCOMPARE(mv().WindowListFile, QStringLiteral("short.txt"));
    QVERIFY(mv().SectionLinesNew);
    // The short section's three lines replace the first three, while slots 3 and 4 still hold
    // ",L4," and ",L5," from the long section, and slot 5 must be empty.
    const QStringList expected{",S1,", ",S2,", ",S3,", ",L4,", ",L5,", ""};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(mv().SectionLines.at(std::size_t(i)), expected.at(i));
}

// Each row is a fixture that readCustomerSection must reject with a ConfigError whose problem()
// equals the row's text word for word.
void TestConfigFile::outsideTheLimits_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("problem");

    QTest::newRow("no [CUSTOMER] block") << "no-customer-block.cfg"
                                         << "1349"
                                         << "it has no line [CUSTOMER]";
    QTest::newRow("count not a digit") << "count-not-digit.cfg"
                                       << "1349"
                                       << "the line after [CUSTOMER] must start with a digit "
                                          "from 1 to 9";
    QTest::newRow("count 0") << "count-zero.cfg"
                             << "1349"
                             << "the line after [CUSTOMER] must start with a digit from 1 to 9";
    QTest::newRow("count missing at the end of the file")
        << "count-missing.cfg"
        << "1349"
        << "the line after [CUSTOMER] must start with a digit from 1 to 9";
    QTest::newRow("no [HEADER] block") << "no-header-block.cfg"
                                       << "1349"
                                       << "it has no line [HEADER]";
    QTest::newRow("header count missing")
        << "header-not-digit.cfg"
        << "1349"
        << "the line after [HEADER] must start with a digit from 0 to 9";
    // Only the first 3 section names, counted from the second "[" in the file, are searched for
    // the customer's section, and the message states both that count and the customer.
    QTest::newRow("customer's section not among the names examined")
        << "customer-not-examined.cfg"
        << "1349"
        << "none of the first 3 section names (counted from the second \"[\") is that of the "
           "customer 1349";
    // With an empty customer code the message names ZOQ, in line with the mapping checked in
    // customerSection_data.
    QTest::newRow("ZOQ section missing") << "three-entries.cfg"
                                         << ""
                                         << "none of the first 3 section names (counted from the "
                                            "second \"[\") is that of the customer ZOQ";
    QTest::newRow("a name past N") << "header-second.cfg"
                                   << "1349"
                                   << "none of the first 3 section names (counted from the "
                                      "second \"[\") is that of the customer 1349";
    QTest::newRow("customer's section without entries")
        << "customer-section-empty.cfg"
        << "1349"
        << "the customer's section has no device entry";
    // A section may hold at most the header count plus one entries: a count of 1 allows 2.
    QTest::newRow("more than H + 1 entries")
        << "too-many-entries.cfg"
        << "1349"
        << "the customer's section holds more than 2 device entries (the count after [HEADER] "
           "is 1)";
    // Entries are counted from 1 in messages, and the failing line is quoted in full.
    QTest::newRow("entry with one comma")
        << "entry-one-comma.cfg"
        << "1349"
        << "device entry 2 of the customer's section, \"B b.txt,TAGS\", is not \"model,window "
           "list file,entry section\"";
    QTest::newRow("empty line among the entries")
        << "entry-empty-line.cfg"
        << "1349"
        << "device entry 2 of the customer's section, \"\", is not \"model,window list "
           "file,entry section\"";
    // An LF followed by a CR counts as two line ends, so entry 1 is read as an empty line.
    QTest::newRow("LF then CR after the header line: two line ends, an empty line")
        << "entry-after-lf-cr.cfg"
        << "1349"
        << "device entry 1 of the customer's section, \"\", is not \"model,window list "
           "file,entry section\"";
    QTest::newRow("last entry without a line end")
        << "customer-section-unended.cfg"
        << "1349"
        << "device entry 1 of the customer's section does not end with a line end";
    QTest::newRow("customer's section at the end of the file")
        << "customer-section-last.cfg"
        << "1349"
        << "the customer's section is not followed by a line starting with \"[\"";
    QTest::newRow("entry section of 52 lines") << "entry-section-too-long.cfg"
                                               << "1349"
                                               << "the entry section [BIG] has more than 51 lines";
    QTest::newRow("entry section header missing")
        << "entry-section-missing.cfg"
        << "1349"
        << "the entry section [TAGS] of the model \"A\" is missing";
    QTest::newRow("entry section without lines") << "entry-section-empty.cfg"
                                                 << "1349"
                                                 << "the entry section [TAGS] has no lines";
    QTest::newRow("entry section at the end of the file")
        << "entry-section-last.cfg"
        << "1349"
        << "the entry section [TAGS] is not followed by a line starting with \"[\"";
    QTest::newRow("a \"]\" outside a header line")
        << "brackets-unpaired.cfg"
        << "1349"
        << "its square brackets do not pair (the \"]\" on line 5 stands before its \"[\")";
    QTest::newRow("header line of the customer goes on after \"]\"")
        << "header-line-continues.cfg"
        << "1349"
        << "the line [KALDEN] does not end after its \"]\"";
}

void TestConfigFile::outsideTheLimits() {
    QFETCH(QString, file);
    QFETCH(QString, customer);
    QFETCH(QString, problem);
    try {
        // If readCustomerSection returns, QFAIL ends the row; only a ConfigError is caught, and
        // its text is compared.
        readCustomerSection(fixture(file), customer);
        QFAIL("the file was taken");
    } catch (const ConfigError& e) {
        QCOMPARE(e.problem(), problem);
    }
}

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
