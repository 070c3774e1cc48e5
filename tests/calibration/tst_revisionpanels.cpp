// The revision panels' data: the header words read from a listing with each
// layout, the update texts, the marks, which rows show, the not-found
// messages, and the search keys kept between device choices.
#include "IdentificationLayouts.h"
#include "ListingFixture.h"
#include "ModuleValues.h"
#include "RevisionPanelReading.h"
#include "RuntimeError.h"
#include "SharedNames.h"

#include <QTest>

using namespace calibration;

namespace {

// Ten blanks: what a box holds when nothing was read for it, and the width every box is padded to.
const QString Blank10(10, QLatin1Char(' '));
using fixture::keyedTags;
using fixture::setSectionLines;
using fixture::SharedTag;

// Header words between two ordinary records.
QString listing(const QString& characters, const QStringList& tags = {SharedTag}) {
    // The leading "1024" line and the GAIN and LAST records around the header words make the
    // reading find its words among other records, not at the start or end of the text.
    return QStringLiteral("1024\r\n2,GAIN,5\r\n") + fixture::headerWords(characters, tags) +
           QStringLiteral("2,LAST,0\r\n");
}

// Builds the text from character codes so that control codes such as 0 and 10 can stand in it.
QString chars(std::initializer_list<QChar> codes) {
    return QString(codes.begin(), qsizetype(codes.size()));
}

// One design blank per field: the boxes as they stand before any text is read.
QStringList designBoxes() {
    return QStringList(FieldCount, Blank10);
}

// Texts for rows 1 to n, the design blanks after them.
QStringList boxes(const QStringList& first) {
    // Rows past the texts given keep their ten blanks, so the expected lists stay FieldCount long
    // whatever the row count.
    QStringList all = designBoxes();
    for (int i = 0; i < first.size(); ++i)
        all[i] = first[i];
    return all;
}

// One character per field in row order, '1' for set: "001000000000" means only the third row.
QString bits(const std::array<bool, FieldCount>& flags) {
    QString s;
    for (bool f : flags)
        s += f ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// The full layout's 92 characters, field by field in word order.
const QString FullPart = "PART-00001", FullModel = "MODEL 700 ", FullSpecial = "SP01",
              FullPumpSerial = "PS-4411   ", FullSerial = "SN00012345", FullMech = "M2        ",
              FullHw = "HW3       ", FullOperator = "OP17      ", FullBench = "L1B2",
              FullDate = "240131", FullProcess = "3", FullBoundary = "1013.25";
// Lengths 10+10+4+10+10+10+10+10+4+6+1+7 give the 92 characters, that is 46 two-character words;
// serial, for one, is fifth in words but second in rows.
const QString FullCharacters = FullPart + FullModel + FullSpecial + FullPumpSerial + FullSerial +
                               FullMech + FullHw + FullOperator + FullBench + FullDate +
                               FullProcess + FullBoundary;
// The current boxes of a full reading, in row order.
const QStringList FullCurrent{FullPart,    FullSerial,     FullHw,      FullModel,
                              FullSpecial, FullPumpSerial, FullMech,    FullOperator,
                              FullBench,   FullDate,       FullProcess, FullBoundary};
// The update boxes when the controller sent those same texts: the pump
// special model padded to ten.
const QStringList FullUpdate = [] {
    // The current texts in row order, with only the four-character pump special model widened to
    // ten blanks-padded characters.
    QStringList u = FullCurrent;
    u[PumpSpecial] = FullSpecial.leftJustified(10);
    return u;
}();

} // namespace

class TestRevisionPanels : public QObject {
    Q_OBJECT
private slots:
    // Each row writes into mv(), so it is reset first to keep one row's customer, model or section
    // lines out of the next.
    void init() { resetModuleValues(); }

    void panels_data();
    void panels();
    void wordCharacters_data();
    void wordCharacters();
    void failures_data();
    void failures();
    void keysKeptUntilNewChoice();
};

void TestRevisionPanels::panels_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("sectionLines");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QStringList>("revision"); // RevisionData by row
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QStringList>("update");
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<bool>("shortPanels");
    QTest::addColumn<QString>("notFound");

    // Three section lines and thirty characters: three boxes of ten.
    const QStringList shortTags(3, SharedTag);
    const QString shortChars = "ABCDEFGHIJ" + QString("ABC1234   ") + "B1        ";
    // Only "B1" read against "B2" stored differs, so only row 3 is marked; the update boxes show
    // the stored texts padded to ten.
    QTest::newRow("6472: three rows, marks where they differ")
        << customers::Meridallo << "Pump 700" << shortTags << listing(shortChars)
        << QStringList{"ABCDEFGHIJ", "ABC1234", "B2", "ignored"}
        << boxes({"ABCDEFGHIJ", "ABC1234   ", "B1        "})
        << boxes({"ABCDEFGHIJ", "ABC1234   ", "B2        "}) << "001000000000"
        << "111000000000" << true << "";
    // With this model the stored "12345" against the read "ABCDEFGHIJ" marks row 1 alone.
    QTest::newRow("6472 with model 415 / 627: short layout")
        << customers::Meridallo << models::Model415 << shortTags << listing(shortChars)
        << QStringList{"12345", "ABC1234", "B1"}
        << boxes({"ABCDEFGHIJ", "ABC1234   ", "B1        "})
        << boxes({"12345     ", "ABC1234   ", "B1        "}) << "100000000000"
        << "111000000000" << true << "";

    // 10·256+188 = 2748 and 0·256+65 = 65: the first box starts with the characters of those two
    // words; with nothing stored every update box is blank and all three rows are marked.
    const QString codes = chars({QChar(10), QChar(188), QChar(0), QChar(65)}) + "ABCDEF";
    QTest::newRow("6472: words 2748 and 65")
        << customers::Meridallo << "" << shortTags << listing(codes + shortChars.mid(10))
        << QStringList{} << boxes({codes, "ABC1234   ", "B1        "})
        << boxes({Blank10, Blank10, Blank10}) << "111000000000"
        << "111000000000" << true << "";

    // Eleven section lines for the full layout's twelve rows.
    const QStringList fullTags(11, SharedTag);
    QStringList revision = FullCurrent;
    revision[0] = "PART-00002"; // differs
    revision[4] = "SP01";       // four characters of ten compared
    revision[7] = "OP17";       // equal once padded
    revision[11] = "1013.2";    // differs
    // Each update box is the stored text padded to the field's width: "SP01" to ten, "1013.2" to
    // the boundary's seven.
    QStringList update = FullCurrent;
    update[0] = "PART-00002";
    update[4] = "SP01      ";
    update[11] = "1013.2 ";
    QTest::newRow("full layout, KALDEN: twelve rows")
        << customers::Kalden << "Pump 700" << fullTags << listing(FullCharacters) << revision
        << FullCurrent << update << "100000000001"
        << "111111111111" << false << "";
    // No customer: the stored texts equal what was read, so nothing is marked.
    QTest::newRow("full layout, no edition")
        << "" << models::SplitterBox << fullTags << listing(FullCharacters) << FullCurrent
        << FullCurrent << FullUpdate << "000000000000"
        << "111111111111" << false << "";

    // Words 1 to 32 are 64 characters, the first seven fields in word order (10+10+4+10+10+10+10);
    // rows 3 and 5 differ, HW4 and SP02.
    QStringList mx40Current = FullCurrent.first(7);
    QTest::newRow("MX40: words 1 to 32, rows 8 to 12 shown and untouched")
        << customers::Kalden << models::Mx40 << fullTags << listing(FullCharacters)
        << QStringList{"PART-00001", "SN00012345", "HW4", "MODEL 700", "SP02", "PS-4411",
                       "M2",         "OP",         "L1",  "1",         "1",    "1"}
        << boxes(mx40Current)
        << boxes({"PART-00001", "SN00012345", "HW4       ", "MODEL 700 ", "SP02      ",
                  "PS-4411   ", "M2        "})
        << "001010000000"
        << "111111111111" << false << "";

    // The keyed layout starts with the serial and takes the first seven fields, 64 characters.
    const QString keyedChars =
        FullSerial + FullPart + FullModel + FullSpecial + FullPumpSerial + FullMech + FullHw;
    // Only three texts are stored, so rows 4 to 7 have blank update boxes and are marked along
    // with row 2, "SN1" against the serial read.
    QTest::newRow("415 / 627: keyed layout, rows 8 to 12 hidden")
        << customers::Kalden << models::Model415 << keyedTags() << listing(keyedChars, keyedTags())
        << QStringList{FullPart, "SN1", FullHw} << boxes(FullCurrent.first(7))
        << boxes({FullPart, "SN1       ", FullHw, Blank10, Blank10, Blank10, Blank10})
        << "010111100000"
        << "111111100000" << false << "";

    // Whatever the listing lacks, the update boxes take the controller's texts.
    QTest::newRow("tag differing in case from key 0")
        << customers::Meridallo << "" << shortTags
        << listing(shortChars).replace("IDWORD", "IdWord") << QStringList{"X"}
        << boxes({"", "", ""}) << boxes({"X         ", Blank10, Blank10}) << "111000000000"
        << "111000000000" << true << "Parameter \"IDWOR\" not found";
    // With the first section line naming a tag the listing lacks, no box is read and all twelve
    // rows are marked.
    QTest::newRow("full layout without key 0")
        << customers::Kalden << "" << QStringList{",NONE,"} + fullTags.mid(1)
        << listing(FullCharacters) << FullCurrent << QStringList(FieldCount, "") << FullUpdate
        << "111111111111"
        << "111111111111" << false << "Parameter \"NON\" not found";
    // Forty characters are 20 words: part, model, special and pump serial fit, the serial stops
    // after six characters at "SN0001", and word 21 is the first one missing.
    QTest::newRow("missing later word")
        << customers::Kalden << "" << fullTags << listing(FullCharacters.first(40)) << FullCurrent
        << QStringList{FullPart, "SN0001", "", FullModel, FullSpecial, FullPumpSerial,
                       "",       "",       "", "",        "",          ""}
        << FullUpdate << "011000111111"
        << "111111111111" << false << "Identification word 21 not found: tag \"IDWORD,\"";
    // Only the listing loses its PM1 tag; the section lines still ask for it, so reading stops at
    // word 11 after serial and part.
    QStringList withoutPm1 = keyedTags();
    withoutPm1[10] = ",PMX,";
    QTest::newRow("keyed layout, missing key")
        << customers::Kalden << models::Model415 << keyedTags() << listing(keyedChars, withoutPm1)
        << FullCurrent << boxes({FullPart, FullSerial, "", "", "", "", ""})
        << boxes(FullUpdate.first(7)) << "001111100000"
        << "111111100000" << false << "Identification word 11 not found: tag \"PM1,\"";
}

void TestRevisionPanels::panels() {
    QFETCH(QString, customer);
    QFETCH(QString, model);
    QFETCH(QStringList, sectionLines);
    QFETCH(QString, listing);
    QFETCH(QStringList, revision);
    QFETCH(QStringList, current);
    QFETCH(QStringList, update);
    QFETCH(QString, marked);
    QFETCH(QString, visible);
    QFETCH(bool, shortPanels);
    QFETCH(QString, notFound);

    ModuleValues& v = mv();
    v.CurrentCustomer = customer;
    v.DeviceModel = model;
    setSectionLines(v, sectionLines);
    // Stored texts go in through each field's member pointer; entries beyond FieldCount are
    // skipped.
    for (int f = 0; f < revision.size() && f < FieldCount; ++f)
        v.RevisionData.*fieldInfo(Field(f)).member = revision[f];

    const PanelReading r = readRevisionPanels(listing, v);
    QCOMPARE(r.notFound, notFound);
    QCOMPARE(QStringList(r.current.begin(), r.current.end()), current);
    QCOMPARE(QStringList(r.update.begin(), r.update.end()), update);
    QCOMPARE(bits(r.marked), marked);
    QCOMPARE(bits(r.visible), visible);
    QCOMPARE(r.shortPanels, shortPanels);
    // Reading the panels leaves the new-lines flag cleared.
    QVERIFY(!v.SectionLinesNew);
}

// Each word is five decimal digits read as a high and a low character: 16706 = 65·256+66 gives
// "AB", 13105 = 51·256+49 gives "31".
void TestRevisionPanels::wordCharacters_data() {
    QTest::addColumn<QString>("five");
    QTest::addColumn<QString>("characters");
    QTest::newRow("AB") << "16706"
                        << "AB";
    QTest::newRow("two blanks before the line end") << "8224\r"
                                                    << "  ";
    // A value shorter than five digits ends at the line end or next record; 65 has a zero high
    // character.
    QTest::newRow("short value then the next record") << "65\r\n2" << chars({QChar(0), 'A'});
    QTest::newRow("four digits then LF") << "8224\n"
                                         << "  ";
    QTest::newRow("short value then LF and the next record") << "65\n2," << chars({QChar(0), 'A'});
    QTest::newRow("high codes") << "51265" << chars({QChar(200), 'A'});
    QTest::newRow("blank before the digits") << " 2748" << chars({QChar(10), QChar(188)});
    QTest::newRow("process and boundary") << "13105"
                                          << "31";
}

// headerWordCharacters turns one word's digit text into its two characters.
void TestRevisionPanels::wordCharacters() {
    QFETCH(QString, five);
    QFETCH(QString, characters);
    QCOMPARE(headerWordCharacters(five), characters);
}

// Every row makes the reading throw instead of returning a reading.
void TestRevisionPanels::failures_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("partNumber");
    QTest::newRow("no number after the key") << "0\r\n2,IDWORD,AB\r\n"
                                             << "";
    QTest::newRow("nothing after the key") << "0\r\n2,IDWORD,"
                                           << "";
    // An eleven-character part number stored for a ten-character box.
    QTest::newRow("revision text longer than its box")
        << listing("ABCDEFGHIJ" + QString(20, ' ')) << "ABCDEFGHIJK";
}

void TestRevisionPanels::failures() {
    QFETCH(QString, listing);
    QFETCH(QString, partNumber);
    mv().CurrentCustomer = customers::Meridallo;
    mv().RevisionData.RevPartNumber = partNumber;
    setSectionLines(mv(), QStringList(3, SharedTag));
    // Meridallo with three section lines, the short layout the listings are built for.
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, readRevisionPanels(listing, mv()));
}

void TestRevisionPanels::keysKeptUntilNewChoice() {
    ModuleValues& v = mv();
    v.CurrentCustomer = customers::Meridallo;
    setSectionLines(v, {",FIRST,", ",SECOND,", ",THIRD,"});
    rebuildSectionKeys(v);
    // A key is its section line without the leading comma; lines past those given leave empty
    // keys.
    QCOMPARE(v.SectionKeys.mid(0, 4), (QStringList{"FIRST,", "SECOND,", "THIRD,", ""}));
    // The key list always holds SectionSize entries.
    QCOMPARE(v.SectionKeys.size(), ModuleValues::SectionSize);

    // Not a new choice: the keys stay whatever the lines now hold.
    v.SectionLines[0] = ",OTHER,";
    // The lines changed without a new choice, so the rebuild keeps "FIRST,".
    rebuildSectionKeys(v);
    QCOMPARE(v.SectionKeys[0], QStringLiteral("FIRST,"));

    // A new choice whose section has an empty line: that index keeps its key.
    setSectionLines(v, {",NEW,", "", ",NEWER,"});
    rebuildSectionKeys(v);
    QCOMPARE(v.SectionKeys.mid(0, 3), (QStringList{"NEW,", "SECOND,", "NEWER,"}));
    QVERIFY(!v.SectionLinesNew);

    // The panels read with the keys kept.
    setSectionLines(v, {",IDWORD,", ",IDWORD,", ",IDWORD,"});
    rebuildSectionKeys(v);
    // The line is changed after the keys are built; the reading still finds IDWORD, so it goes by
    // the keys, not the lines.
    v.SectionLines[0] = ",CHANGED,";
    const PanelReading r = readRevisionPanels(listing("ABCDEFGHIJ" + QString(20, ' ')), v);
    QCOMPARE(r.notFound, QString());
    QCOMPARE(r.current[PartNumber], QStringLiteral("ABCDEFGHIJ"));
}

// The panel reading needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRevisionPanels)
#include "tst_revisionpanels.moc"
