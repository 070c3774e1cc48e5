/*
 * Data tables test FindNth and SetParamInListing. FindNth gives the 1-based position of a
 * pattern's n-th case-insensitive occurrence, or 0. SetParamInListing turns two characters of raw
 * into a decimal word and writes it, with the tag, over that tag's record in a ListingBox,
 * colouring both red. When the search or the positions fail, it leaves the text as it was, shows a
 * critical "Parameter not found" box and sets mv().ParamNotFound. A TestEnvironment scripts the
 * expected boxes, and redRuns turns the box's colouring into text that can be compared.
 */
#include "Dialogs.h"
#include "ListingBox.h"
#include "ListingText.h"
#include "ModuleValues.h"
#include "TestEnvironment.h"

#include <QTest>

using platform::ListingBox;

namespace {

// Three records with the tag HDR0 twice, so an occurrence count can land on either one; with CR LF
// line ends, each line end adds two characters to the red offsets.
const QString Listing = QStringLiteral("1000\r\n"
                                       "2,HDR0,08224\r\n"
                                       "2,HDR1,00000\r\n"
                                       "2,HDR0,12345\r\n");

// The exact text of the failure box, with the tag as the caller gave it.
QString notFoundText(const QString& tag) {
    return QStringLiteral("Parameter not found:\r\n    ") + tag + QStringLiteral("\r\n");
}

// The 0-based positions of the red characters, as "start+length" runs.
QString redRuns(const ListingBox& box) {
    QStringList runs;
    const QString text = box.text();
    for (int i = 0; i < text.size();) {
        if (box.colorAt(i) != QColor(Qt::red)) {
            ++i;
            continue;
        }
        const int start = i;
        // A run grows while the characters stay red, so adjacent red spans show as one run; a box
        // with no red gives an empty string.
        while (i < text.size() && box.colorAt(i) == QColor(Qt::red))
            ++i;
        runs << QStringLiteral("%1+%2").arg(start).arg(i - start);
    }
    return runs.join(u' ');
}

} // namespace

class TestListingText : public QObject {
    Q_OBJECT
private slots:
    void findNth_data();
    void findNth();
    void setParamInListing_data();
    void setParamInListing();
    void everyFailureShowsItsOwnBoxAndFlagStays();
};

void TestListingText::findNth_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");

    // From 1 the first "ab" is at 2, and the next search starts one past that match, so the second
    // is at 4.
    QTest::newRow("second of two") << "xabab"
                                   << "ab" << 2 << 1 << 4;
    QTest::newRow("third of two fails") << "xabab"
                                        << "ab" << 3 << 1 << 0;
    // Each search resumes after the previous result, and a failed one gives 0, so the fourth
    // search begins again at 1: 2, 4, 0, then 2.
    QTest::newRow("fourth of two starts over") << "xabab"
                                               << "ab" << 4 << 1 << 2;
    // Matches may overlap: after "AA" at 1, the next search begins at 2 and finds it there.
    QTest::newRow("overlapping, other case") << "aaa"
                                             << "AA" << 2 << 1 << 2;
    QTest::newRow("overlapping past the end") << "aaa"
                                              << "AA" << 3 << 1 << 0;
    QTest::newRow("single-byte letters ignore case")
        << QStringLiteral("x\u00E4\u00DF\u00FE") << QStringLiteral("\u00C4\u00DF\u00DE") << 1 << 1
        << 2;
    QTest::newRow("CR LF counts as two") << "1000\r\n2,hdr"
                                         << "HDR" << 1 << 1 << 9;
    QTest::newRow("start after a match") << "abcab"
                                         << "ab" << 1 << 2 << 4;
    QTest::newRow("start on the last character") << "abcab"
                                                 << "b" << 1 << 5 << 5;
    QTest::newRow("start past the end") << "abc"
                                        << "a" << 1 << 4 << 0;
    // From 9 the first search fails with 0; the second starts over at 1 and finds "a" there.
    QTest::newRow("start past the end, then over") << "abc"
                                                   << "a" << 2 << 9 << 1;
    QTest::newRow("start below 1 taken as 1") << "ab"
                                              << "a" << 1 << 0 << 1;
    // With no occurrence to look for, the result is start - 1, here 5 - 1 = 4.
    QTest::newRow("occurrence 0 gives start - 1") << "abc"
                                                  << "b" << 0 << 5 << 4;
    QTest::newRow("negative occurrence as 0") << "abc"
                                              << "b" << -3 << 2 << 1;
    QTest::newRow("not present") << "abc"
                                 << "d" << 1 << 1 << 0;
    QTest::newRow("pattern longer than text") << "ab"
                                              << "abc" << 1 << 1 << 0;
    QTest::newRow("empty text") << ""
                                << "a" << 1 << 1 << 0;
    // An empty pattern matches at the start position itself and steps one on per occurrence; it
    // gives 0 once past the text's end, or on empty text.
    QTest::newRow("empty pattern at the start") << "abc"
                                                << "" << 1 << 2 << 2;
    QTest::newRow("empty pattern steps on") << "abc"
                                            << "" << 2 << 2 << 3;
    QTest::newRow("empty pattern past the end") << "abc"
                                                << "" << 3 << 2 << 0;
    QTest::newRow("empty pattern, empty text") << ""
                                               << "" << 1 << 1 << 0;
}

void TestListingText::findNth() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, occurrence);
    QFETCH(int, start);
    QFETCH(int, expected);
    QCOMPARE(FindNth(text, pattern, std::int16_t(occurrence), start), expected);
}

void TestListingText::setParamInListing_data() {
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("hiPos");
    QTest::addColumn<int>("loPos");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("expected"); // empty: a failure, the listing unchanged
    QTest::addColumn<QString>("red");

    // "AB" with hiPos 1 and loPos 2 gives 65 * 256 + 66 = 16706; red starts at the tag's H, offset
    // 8, and covers five tag and five digit characters.
    QTest::newRow("tag found") << Listing << "HDR0,"
                               << "AB" << 1 << 2 << 1
                               << "1000\r\n2,HDR0,16706\r\n2,HDR1,00000\r\n2,HDR0,12345\r\n"
                               << "8+10";
    // Swapped positions make 'B' the high byte: 66 * 256 + 65 = 16961.
    QTest::newRow("low byte before high byte")
        << Listing << "HDR1,"
        << "AB" << 2 << 1 << 1 << "1000\r\n2,HDR0,08224\r\n2,HDR1,16961\r\n2,HDR0,12345\r\n"
        << "22+10";
    // Codes above 127 count with their full 8-bit value: 0xC8 * 256 + 65 = 51265, and 0xFF 0xFF
    // gives 65535.
    QTest::newRow("codes 128 and above")
        << Listing << "HDR1," << QStringLiteral("\u00C8A") << 1 << 2 << 1
        << "1000\r\n2,HDR0,08224\r\n2,HDR1,51265\r\n2,HDR0,"
           "12345\r\n"
        << "22+10";
    QTest::newRow("highest word") << Listing << "HDR1," << QStringLiteral("\u00FF\u00FF") << 1 << 2
                                  << 1 << "1000\r\n2,HDR0,08224\r\n2,HDR1,65535\r\n2,HDR0,12345\r\n"
                                  << "22+10";
    // The tag is found regardless of case but written back as the caller spelt it.
    QTest::newRow("tag in other case, written as given")
        << Listing << "hdr1,"
        << "AB" << 1 << 2 << 1 << "1000\r\n2,HDR0,08224\r\n2,hdr1,16706\r\n2,HDR0,12345\r\n"
        << "22+10";
    QTest::newRow("second occurrence")
        << Listing << "HDR0,"
        << "AB" << 1 << 2 << 2 << "1000\r\n2,HDR0,08224\r\n2,HDR1,00000\r\n2,HDR0,16706\r\n"
        << "36+10";
    // With two HDR0 records the searches go first, second, failure, restart, so the fourth lands
    // on the first record, as FindNth's wrap-around predicts.
    QTest::newRow("occurrence past the count lands on an earlier one")
        << Listing << "HDR0,"
        << "AB" << 1 << 2 << 4 << "1000\r\n2,HDR0,16706\r\n2,HDR1,00000\r\n2,HDR0,12345\r\n"
        << "8+10";
    // The tag and the whole old value are replaced, whatever their lengths;
    // the line end and the other records stay.
    const QString Tail = QStringLiteral("2,HDR1,0\r\n");
    // Each old value, from none to six characters, with or without a leading blank, is replaced up
    // to the line end; the red length is the tag's length plus five.
    const QList<std::pair<const char*, QString>> oldValues{
        {"old value of one digit", "7"},
        {"old value of four digits", "8224"},
        {"old value of five digits", "12345"},
        {"old value of six characters", "&H4142"},
        {"empty old value", ""},
        {"blank before the old value", " 8224"},
    };
    for (const auto& [name, old] : oldValues) {
        for (const QString& tag : {QStringLiteral("HDR0,"), QStringLiteral("HDR10,")}) {
            const QString row = QStringLiteral("%1, tag of %2").arg(name).arg(tag.size());
            QTest::newRow(qPrintable(row))
                << "1000\r\n2," + tag + old + "\r\n" + Tail << tag << "AB" << 1 << 2 << 1
                << "1000\r\n2," + tag + "16706\r\n" + Tail
                << QStringLiteral("8+%1").arg(tag.size() + 5);
        }
    }
    // Blanks after the old value are kept: only "12345" gives way to "16706".
    QTest::newRow("blanks after the old value stay")
        << "1000\r\n2,HDR10,12345  \r\n" + Tail << "HDR10,"
        << "AB" << 1 << 2 << 1 << "1000\r\n2,HDR10,16706  \r\n" + Tail << "8+11";
    // With LF line ends each line end is one character, so the tag starts at offset 7.
    QTest::newRow("LF line ends") << "1000\n2,HDR0,8224\n2,HDR1,0\n"
                                  << "HDR0,"
                                  << "AB" << 1 << 2 << 1 << "1000\n2,HDR0,16706\n2,HDR1,0\n"
                                  << "7+10";
    // A record ends at its own LF even when the records after it end with CR LF.
    QTest::newRow("LF record before CR LF records")
        << "1000\r\n2,HDR0,8224\n2,HDR1,0\r\n2,HDR2,1\r\n"
        << "HDR0,"
        << "AB" << 1 << 2 << 1 << "1000\r\n2,HDR0,16706\n2,HDR1,0\r\n2,HDR2,1\r\n"
        << "8+10";
    QTest::newRow("lone CR ends the record")
        << "1000\r2,HDR0,8224\r2,HDR1,0\r\n"
        << "HDR0,"
        << "AB" << 1 << 2 << 1 << "1000\r2,HDR0,16706\r2,HDR1,0\r\n"
        << "7+10";
    // Without a line end, the old value runs to the end of the text.
    QTest::newRow("last line without a line end") << "1000\r\n2,HDR0,8224"
                                                  << "HDR0,"
                                                  << "AB" << 1 << 2 << 1 << "1000\r\n2,HDR0,16706"
                                                  << "8+10";
    // A third search with two HDR0 records is the failed one before the wrap-around, so it fails
    // like an absent tag.
    QTest::newRow("last search fails") << Listing << "HDR0,"
                                       << "AB" << 1 << 2 << 3 << ""
                                       << "";
    QTest::newRow("tag absent") << Listing << "HDR7,"
                                << "AB" << 1 << 2 << 1 << ""
                                << "";
    QTest::newRow("occurrence 0") << Listing << "HDR0,"
                                  << "AB" << 1 << 2 << 0 << ""
                                  << "";
    // Positions outside raw, a zero position and an empty tag all fail with the same box as a
    // missing tag.
    QTest::newRow("hiPos beyond raw") << Listing << "HDR0,"
                                      << "AB" << 3 << 2 << 1 << ""
                                      << "";
    QTest::newRow("loPos beyond raw") << Listing << "HDR0,"
                                      << "A" << 1 << 2 << 1 << ""
                                      << "";
    QTest::newRow("hiPos 0") << Listing << "HDR0,"
                             << "AB" << 0 << 2 << 1 << ""
                             << "";
    QTest::newRow("empty tag") << Listing << ""
                               << "AB" << 1 << 2 << 1 << ""
                               << "";
}

void TestListingText::setParamInListing() {
    QFETCH(QString, listing);
    QFETCH(QString, tag);
    QFETCH(QString, raw);
    QFETCH(int, hiPos);
    QFETCH(int, loPos);
    QFETCH(int, occurrence);
    QFETCH(QString, expected);
    QFETCH(QString, red);

    TestEnvironment env;
    resetModuleValues();
    // An empty expected text marks a failure row: the box is then scripted, and the listing must
    // stay as given.
    const bool fails = expected.isEmpty();
    if (fails)
        env.dialogs.expectMsg(notFoundText(tag));
    ListingBox box;
    box.setText(listing);

    SetParamInListing(tag, raw, hiPos, loPos, std::int16_t(occurrence), box);

    QVERIFY(env.dialogs.scriptDone());
    QCOMPARE(box.text(), fails ? listing : expected);
    QCOMPARE(redRuns(box), red);
    // The flag is 1 after a failure and 0 after a success, since resetModuleValues cleared it
    // first.
    QCOMPARE(mv().ParamNotFound, std::uint8_t(fails ? 1 : 0));
    if (fails) {
        QCOMPARE(env.dialogs.shown().size(), 1);
        QCOMPARE(env.dialogs.shown().first().style, platform::MsgStyle::Critical);
        QCOMPARE(env.dialogs.shown().first().title, QString()); // the program's title
    }
}

// The write-back goes on after a failing word and reads the flag after the
// last one: a later success must not clear it, and each failure shows its box.
void TestListingText::everyFailureShowsItsOwnBoxAndFlagStays() {
    TestEnvironment env;
    resetModuleValues();
    env.dialogs.expectMsg(notFoundText("HDR7,"));
    env.dialogs.expectMsg(notFoundText("HDR8,"));
    ListingBox box;
    box.setText(Listing);

    SetParamInListing("HDR7,", "AB", 1, 2, 1, box);
    // Two blanks give 32 * 256 + 32 = 8224, written as "8224" without the listing's leading zero;
    // this success sits between the two failures.
    SetParamInListing("HDR1,", "  ", 1, 2, 1, box);
    QCOMPARE(mv().ParamNotFound, std::uint8_t(1));
    SetParamInListing("HDR8,", "AB", 1, 2, 1, box);

    QVERIFY(env.dialogs.scriptDone());
    QCOMPARE(mv().ParamNotFound, std::uint8_t(1));
    // Only the HDR1 record changed; both failures left the text as it was.
    QCOMPARE(box.text(), QString("1000\r\n2,HDR0,08224\r\n2,HDR1,8224\r\n2,HDR0,12345\r\n"));
}

QTEST_MAIN(TestListingText)
#include "tst_listingtext.moc"
