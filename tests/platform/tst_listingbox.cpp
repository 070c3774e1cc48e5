/*
 * Tests ListingBox against its own text model. The cases cover selection offsets counted in raw
 * characters, where CR LF is two, and replacements that can split or join CR LF pairs. They also
 * cover colour runs that move with their text, byte-for-byte load and save, file errors raised as
 * RuntimeError naming the path, and scrolling by lines. Most cases set a selection with
 * setSelStart and then setSelLength, act on it, and check both text() and the inner QTextEdit.
 * verifyViewMatchesModel does that check: it rebuilds the expected display from text() and
 * colorAt() and compares it with the document's blocks and fragment colours.
 */
#include "ListingBox.h"
#include "RuntimeError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

using namespace platform;

namespace {

// qRgb gives an opaque value, so a character coloured with Qt::red compares equal to it through
// colorAt(i).rgb().
const QRgb Red = qRgb(255, 0, 0);

// What a box shows: its lines joined by '\n', and the colour of every character
// that is not a line break.
struct Display {
    QString text;
    QList<QRgb> colors;
    bool operator==(const Display&) const = default;
};

// Each QTextBlock of the inner editor's document is one shown line, so a '\n' goes between blocks
// and never after the last. Each fragment adds its text and one colour per character, taken from
// its foreground. Breaks get no colour entry, as in displayOfModel.
Display displayOfView(const ListingBox& box) {
    const QTextDocument* document = box.findChild<QTextEdit*>()->document();
    Display shown;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin())
            shown.text += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            shown.text += fragment.text();
            shown.colors +=
                QList<QRgb>(fragment.length(), fragment.charFormat().foreground().color().rgb());
        }
    }
    return shown;
}

// What the box should show for its model: every CR LF, lone CR and lone LF is one line break.
Display displayOfModel(const ListingBox& box) {
    const QString text = box.text();
    Display expected;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && i > 0 && text[i - 1] == u'\r')
            continue;
        if (text[i] == u'\r' || text[i] == u'\n') {
            expected.text += u'\n';
            continue;
        }
        expected.text += text[i];
        expected.colors += box.colorAt(i).rgb();
    }
    return expected;
}

void verifyViewMatchesModel(const ListingBox& box) {
    const Display view = displayOfView(box);
    const Display model = displayOfModel(box);
    QCOMPARE(view.text, model.text);
    QVERIFY(view.colors == model.colors);
}

// One mark per character: 'r' red, '.' any other colour.
QString redMarks(const ListingBox& box) {
    QString marks;
    for (int i = 0; i < box.text().size(); ++i)
        marks += box.colorAt(i).rgb() == Red ? u'r' : u'.';
    return marks;
}

// Returns an empty array when the file cannot be opened.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// WriteOnly truncates an existing file, and the write must report every byte as written.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestListingBox : public QObject {
    Q_OBJECT
private slots:
    void selection_data();
    void selection();
    void replacement_data();
    void replacement();
    void colourRunsFollowTheirText();
    void saveWritesBytesUnchanged_data();
    void saveWritesBytesUnchanged();
    void savedEditKeepsEveryOtherByte();
    void fileErrorsNameTheFile();
    void scrollsByLines();
};

// startTaken and lengthTaken are what setSelStart and setSelLength return. The rows show that an
// out-of-range value is clamped and reported as false: start 7 in "abc" lands at 3, start -1 lands
// at 0, and length 5 from offset 2 of a 4-character text becomes 2.
void TestListingBox::selection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("startTaken");
    QTest::addColumn<bool>("lengthTaken");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<QString>("selText");

    // Offsets are raw: in "ab\r\ncd\r\n" index 4 is 'c', because the CR LF before it takes indexes
    // 2 and 3.
    QTest::newRow("CR LF counts as two") << "ab\r\ncd\r\n" << 4 << 2 << true << true << 4 << "cd";
    QTest::newRow("across a line end") << "ab\r\ncd" << 1 << 4 << true << true << 1 << "b\r\nc";
    QTest::newRow("caret at the end") << "abc" << 3 << 0 << true << true << 3 << "";
    QTest::newRow("start past the end") << "abc" << 7 << 1 << false << false << 3 << "";
    QTest::newRow("start below 0") << "abc" << -1 << 2 << false << true << 0 << "ab";
    QTest::newRow("length past the end") << "ab\r\n" << 2 << 5 << true << false << 2 << "\r\n";
    QTest::newRow("length below 0") << "abc" << 1 << -1 << true << false << 1 << "";
}

// Each row sets the text, then the start, then the length, because the accepted length depends on
// the start already in place.
void TestListingBox::selection() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, startTaken);
    QFETCH(bool, lengthTaken);
    QFETCH(int, selStart);
    QFETCH(QString, selText);

    ListingBox box;
    box.setText(text);
    QCOMPARE(box.setSelStart(start), startTaken);
    QCOMPARE(box.setSelLength(length), lengthTaken);
    QCOMPARE(box.selStart(), selStart);
    QCOMPARE(box.selLength(), selText.size());
    QCOMPARE(box.selText(), selText);
    // The view selects the same characters, a CR LF being one line break there.
    QString shown = selText;
    // QTextCursor::selectedText reports a block break as U+2029, so each CR LF of the model
    // becomes that one character.
    shown.replace(QStringLiteral("\r\n"), QString(QChar::ParagraphSeparator));
    QCOMPARE(box.findChild<QTextEdit*>()->textCursor().selectedText(), shown);
}

void TestListingBox::replacement_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");

    QTest::newRow("longer value in one line") << "1,A,10\r\n1,B,2\r\n"
                                              << 4 << 2 << "12345"
                                              << "1,A,12345\r\n1,B,2\r\n";
    QTest::newRow("across a line end") << "ab\r\ncd" << 1 << 4 << "X"
                                       << "aXd";
    QTest::newRow("the CR of a pair") << "a\r\nb" << 1 << 1 << "x"
                                      << "ax\nb";
    QTest::newRow("the LF of a pair") << "a\r\nb" << 2 << 1 << ""
                                      << "a\rb";
    QTest::newRow("between CR and LF") << "a\r\nb" << 2 << 0 << "x"
                                       << "a\rx\nb";
    QTest::newRow("joining CR and LF") << "a\rx\nb" << 2 << 1 << ""
                                       << "a\r\nb";
    QTest::newRow("an LF put after a CR") << "a\rb" << 2 << 1 << "\nb"
                                          << "a\r\nb";
    QTest::newRow("inserting a line end") << "ab" << 1 << 0 << "\r\n"
                                          << "a\r\nb";
    QTest::newRow("after the last line end") << "ab\r\n"
                                             << 4 << 0 << "c"
                                             << "ab\r\nc";
    QTest::newRow("the whole text") << "ab\r\ncd" << 0 << 6 << ""
                                    << "";
    QTest::newRow("character beyond single byte")
        << "ab" << 0 << 1 << QStringLiteral("\u20AC\u00E9") << QStringLiteral("?\u00E9b");
}

// After a replacement the caret sits just past the inserted text with nothing selected. The view
// must then show the edited lines, with any CR or LF that was split off now a line break of its
// own.
void TestListingBox::replacement() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);

    ListingBox box;
    box.setText(text);
    QVERIFY(box.setSelStart(start));
    QVERIFY(box.setSelLength(length));
    box.setSelText(replacement);
    QCOMPARE(box.text(), expected);
    QCOMPARE(box.selStart(), start + replacement.size());
    QCOMPARE(box.selLength(), 0);
    verifyViewMatchesModel(box);
}

void TestListingBox::colourRunsFollowTheirText() {
    ListingBox box;
    box.setText("1,A,10\r\n1,B,20\r\n1,C,30\r\n");

    // A changed value turns red, and so does the text that replaces it.
    box.setSelStart(12);
    box.setSelLength(2);
    box.setSelColor(Qt::red);
    // Offsets 12..13 hold "20". The four replacing characters take the selection colour, giving
    // red at 12..15 in a text now 26 characters long.
    box.setSelText("2000");
    QCOMPARE(box.text(), QString("1,A,10\r\n1,B,2000\r\n1,C,30\r\n"));
    QCOMPARE(redMarks(box), QString(12, u'.') + "rrrr" + QString(10, u'.'));
    verifyViewMatchesModel(box);

    // A replacement before it in the default colour moves the red run along.
    box.setSelStart(4);
    box.setSelLength(2);
    // A selection starting in default-coloured text reports black, the box's default colour here.
    QCOMPARE(box.selColor().rgb(), qRgb(0, 0, 0));
    box.setSelText("1");
    // Replacing "10" with "1" removes one character before the run, which shifts it from 12..15 to
    // 11..14.
    QCOMPARE(redMarks(box), QString(11, u'.') + "rrrr" + QString(10, u'.'));
    verifyViewMatchesModel(box);

    // A selection that starts in red text is red, and its replacement too.
    box.setSelStart(13);
    // Offsets 13..16 are the last two zeros of "2000" and the CR LF after it. The red replacement
    // "5\r\n" leaves red at 11..15: "205" and its new line end.
    box.setSelLength(4);
    QCOMPARE(box.selColor().rgb(), Red);
    box.setSelText("5\r\n");
    QCOMPARE(box.text(), QString("1,A,1\r\n1,B,205\r\n1,C,30\r\n"));
    QCOMPARE(redMarks(box), QString(11, u'.') + "rrrrr" + QString(8, u'.')); // a red line end
    verifyViewMatchesModel(box);

    // A caret takes the colour of the character before it.
    box.setSelStart(13);
    // At 13 the character before is the red '0' at offset 12. At 17 it is the default '1' that
    // starts the next line. At 0 there is no character before, which gives the default colour.
    QCOMPARE(box.selColor().rgb(), Red);
    box.setSelStart(17);
    QCOMPARE(box.selColor().rgb(), qRgb(0, 0, 0));
    box.setSelStart(0);
    QCOMPARE(box.selColor().rgb(), qRgb(0, 0, 0));

    // Whole new text starts in the default colour.
    box.setText("x\r\n");
    QCOMPARE(redMarks(box), QString("..."));
    verifyViewMatchesModel(box);
}

void TestListingBox::saveWritesBytesUnchanged_data() {
    QTest::addColumn<QByteArray>("bytes");

    // All 256 byte values appear twice, around CR, LF, CR LF, CR CR LF and LF CR, so every byte
    // and every kind of line end must survive a round trip.
    QByteArray every;
    for (int code = 0; code < 256; ++code)
        every += char(code);
    QTest::newRow("every byte value, line ends of all kinds")
        << every + "\r\nx\ry\nz\r\r\n\n\r" + every;
    QTest::newRow("listing without a final line end") << QByteArray("1000\r\n2,VREF,100");
    QTest::newRow("empty file") << QByteArray();
}

void TestListingBox::saveWritesBytesUnchanged() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    writeBytes(dir.filePath("in.txt"), bytes);

    ListingBox box;
    box.loadFile(dir.filePath("in.txt"));
    // Loading maps each byte to one character, so offsets in the box are byte offsets in the file.
    QCOMPARE(box.text().size(), bytes.size()); // one character per byte
    verifyViewMatchesModel(box);
    box.saveFile(dir.filePath("out.txt"));
    QCOMPARE(readBytes(dir.filePath("out.txt")), bytes);
}

void TestListingBox::savedEditKeepsEveryOtherByte() {
    QTemporaryDir dir;
    const QString path = dir.filePath("pump.txt");
    // Offsets are bytes: "1000\r\n" takes 0..5, the high bytes sit at 8, 9 and 16, and "8224"
    // starts at 18.
    writeBytes(path, "1000\r\n2,\xC8\xE9,1\r\n2,\xFF,8224\r\n");

    ListingBox box;
    box.loadFile(path);
    QVERIFY(box.setSelStart(18));
    QVERIFY(box.setSelLength(4));
    QCOMPARE(box.selText(), QString("8224"));
    box.setSelColor(Qt::red);
    box.setSelText("16706");
    box.saveFile(path); // an existing file is replaced
    // Only the edited value changes: the high bytes come back as they were, and the red colour is
    // not written to the file.
    QCOMPARE(readBytes(path), QByteArray("1000\r\n2,\xC8\xE9,1\r\n2,\xFF,16706\r\n"));
}

// A failed load keeps the text already shown. A missing file raises FileNotFound, while a folder,
// or a save into a missing folder, raises PathFileAccess. Each message includes the full path.
void TestListingBox::fileErrorsNameTheFile() {
    QTemporaryDir dir;
    ListingBox box;
    box.setText("kept");

    const QString missing = dir.filePath("missing.txt");
    try {
        box.loadFile(missing);
        QFAIL("loading a missing file succeeded");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.kind(), ErrorKind::FileNotFound);
        QVERIFY(e.message().contains(missing));
    }
    QCOMPARE(box.text(), QString("kept"));

    try {
        box.loadFile(dir.path()); // a folder
        QFAIL("loading a folder succeeded");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.kind(), ErrorKind::PathFileAccess);
        QVERIFY(e.message().contains(dir.path()));
    }

    const QString unwritable = dir.filePath("no/such/folder/out.txt");
    try {
        box.saveFile(unwritable);
        QFAIL("saving into a missing folder succeeded");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.kind(), ErrorKind::PathFileAccess);
        QVERIFY(e.message().contains(unwritable));
    }
}

void TestListingBox::scrollsByLines() {
    QString text;
    for (int line = 0; line < 100; ++line)
        text += QStringLiteral("2,P%1,%2\r\n").arg(line).arg(line * 7);
    ListingBox box;
    box.setText(text);
    // The box must be shown and exposed before line heights and the visible range exist.
    box.resize(300, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    QCOMPARE(box.firstVisibleLine(), 0);
    // scrollLines moves relative to the current first line and clamps at 0 and at the last
    // position the text allows. That last position depends on the window height, so the test only
    // bounds it.
    box.scrollLines(10);
    QCOMPARE(box.firstVisibleLine(), 10);
    box.scrollLines(-4);
    QCOMPARE(box.firstVisibleLine(), 6);
    box.scrollLines(-100);
    QCOMPARE(box.firstVisibleLine(), 0);
    box.scrollLines(1000); // as far as the text goes
    const int last = box.firstVisibleLine();
    QVERIFY(last > 50 && last < 100);

    // Placing the caret brings its line into view.
    box.scrollLines(-1000);
    QVERIFY(box.setSelStart(int(text.indexOf("P80,"))));
    QVERIFY(box.firstVisibleLine() > 50);
}

QTEST_MAIN(TestListingBox)
#include "tst_listingbox.moc"
