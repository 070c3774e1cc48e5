// Window list files: fields, records, and the two ways of telling a write.
#include "ModuleValues.h"
#include "WindowList.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace shell;

namespace {

// Records written as "win|param" for compact rows.
QStringList flat(const QList<WindowRecord>& records) {
    QStringList out;
    for (const WindowRecord& r : records)
        out << r.win + QLatin1Char('|') + r.param;
    return out;
}

// Splits each row at its first '|'. Section 1 with no end keeps the rest of the row, so a name may
// itself hold '|'.
QList<WindowRecord> records(const QStringList& flatRecords) {
    QList<WindowRecord> out;
    for (const QString& f : flatRecords)
        out.append({f.section(QLatin1Char('|'), 0, 0), f.section(QLatin1Char('|'), 1)});
    return out;
}

} // namespace

class TestWindowList : public QObject {
    Q_OBJECT
private slots:
    // Clears module values before each test, since countsAndNames and namesStopAtArraysEnd write
    // CalibNames.
    void init() { resetModuleValues(); }

    void fields_data();
    void fields();
    void badLines_data();
    void badLines();
    void readsFile();
    void unusableFile_data();
    void unusableFile();
    void writeRecordRules_data();
    void writeRecordRules();
    void countsAndNames();
    void namesStopAtArraysEnd();
};

void TestWindowList::fields_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    // Fields pair up into records of window and name in line order. A write record's brackets stay
    // in its fields as text, as "[108" and "000004]" show.
    QTest::newRow("one record per line") << QByteArray("319,PART_NUMBER\r\n323,SERIAL\r\n")
                                         << QStringList{"319|PART_NUMBER", "323|SERIAL"};
    QTest::newRow("write record in brackets")
        << QByteArray("[108,000004]\r\n") << QStringList{"[108|000004]"};
    // Quotes are removed, and a comma inside them belongs to the field rather than splitting it.
    QTest::newRow("quotes dropped, commas inside kept")
        << QByteArray("\"320\",\"PUMP, MODEL\"\r\n") << QStringList{"320|PUMP, MODEL"};
    // Blanks are trimmed only outside a field's text; the blanks in " 319 " survive because quotes
    // hold them.
    QTest::newRow("blanks before a field skipped, after it dropped")
        << QByteArray("  319 ,\t PART  \r\n") << QStringList{"319|PART"};
    QTest::newRow("CR LF line ends")
        << QByteArray("[509,1]\r\n319,A\r\n323,B\r\n") << QStringList{"[509|1]", "319|A", "323|B"};
    QTest::newRow("LF line ends") << QByteArray("[509,1]\n319,A\n323,B\n")
                                  << QStringList{"[509|1]", "319|A", "323|B"};
    // A lone CR also ends a line, and the last line needs no line end at all.
    QTest::newRow("mixed line ends, CR alone among them")
        << QByteArray("[509,1]\n319,A\r\n323,B\r325,C")
        << QStringList{"[509|1]", "319|A", "323|B", "325|C"};
    // Empty or blank lines after the last record are ignored, while badLines shows that one among
    // the records is an error.
    QTest::newRow("empty lines at the end hold nothing")
        << QByteArray("319,A\r\n\r\n \r\n\n") << QStringList{"319|A"};
    // Records are consecutive pairs of fields within one line, so four fields give two records.
    QTest::newRow("two records on one line")
        << QByteArray("319,A,[509,1]\r\n") << QStringList{"319|A", "[509|1]"};
    QTest::newRow("a comma at the end of a line starts no field")
        << QByteArray("319,A,\r\n323,B,") << QStringList{"319|A", "323|B"};
    QTest::newRow("text after a closing quote dropped")
        << QByteArray("\"319\" x,A") << QStringList{"319|A"};
    QTest::newRow("a blank after the bracket of a write")
        << QByteArray("[ 509,1]\r\n[\t510,0]\r\n") << QStringList{"[ 509|1]", "[\t510|0]"};
    // The window text is kept exactly as written. Checking accepts a sign, leading zeros and the
    // &H hexadecimal form without rewriting them.
    QTest::newRow("window numbers with a sign") << QByteArray("+319,A\r\n[+509,1]\r\n-0,B\r\n")
                                                << QStringList{"+319|A", "[+509|1]", "-0|B"};
    QTest::newRow("blanks around a quoted window, a hexadecimal window")
        << QByteArray("\" 319 \",A\r\n&H13F,B\r\n") << QStringList{" 319 |A", "&H13F|B"};
    QTest::newRow("leading zeros and the highest window")
        << QByteArray("0319,A\r\n32767,B\r\n") << QStringList{"0319|A", "32767|B"};
    // Together with the badLines rows, this shows that the value length plus the window's digits
    // may reach 250. So window 509 allows 247 characters and window 1000 allows 246.
    const QByteArray longest(247, 'v');
    QTest::newRow("a write value as long as a request carries")
        << "[509," + longest + "]" << QStringList{"[509|" + longest + "]"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // Bytes are read as Latin-1, so 0xE9 becomes U+00E9.
    QTest::newRow("bytes above 127 read as single-byte text")
        << QByteArray("319,P\xe9") << QStringList{QStringLiteral("319|P\u00e9")};
}

void TestWindowList::fields() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    const WindowList list = parseWindowList(content);
    // A clean parse reports an empty problem and badLine 0.
    QCOMPARE(list.problem, QString());
    QCOMPARE(list.badLine, 0);
    QCOMPARE(flat(list.records), expected);
}

void TestWindowList::badLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("problem");

    QTest::newRow("a quote left open does not run on to the next lines")
        << QByteArray("[509,1]\r\n201,\"CAL_GAIN\r\n202,CAL_OFFSET\r\n[509,0]\r\n") << 2
        << "a quote is not closed on the line";
    QTest::newRow("a line with one field") << QByteArray("[509,1]\r\n201\r\n202,B\r\n") << 2
                                           << "the line holds one field; a record is a window "
                                              "and a name";
    QTest::newRow("a record cut short by the end of the file")
        << QByteArray("319,A\r\n323") << 2
        << "the line holds one field; a record is a window and a name";
    QTest::newRow("a record spread over two lines")
        << QByteArray("319\r\nPART\r\n") << 1
        << "the line holds one field; a record is a window and a name";
    QTest::newRow("three fields") << QByteArray("319,A,323\n") << 1
                                  << "the line holds 3 fields; a record is a window and a name";
    // An empty line among records is an error, unlike empty lines at the end.
    QTest::newRow("an empty line among the records")
        << QByteArray("319,A\r\n\r\n323,B\r\n") << 2 << "the line is empty";
    QTest::newRow("an empty name") << QByteArray("319,\"\"\n") << 1 << "window 319 has no name";
    QTest::newRow("an empty window") << QByteArray(",A\n") << 1 << "\"\" is not a window number";
    QTest::newRow("a window that is no number")
        << QByteArray("319,A\nA1,B\n") << 2 << "\"A1\" is not a window number";
    QTest::newRow("a negative window")
        << QByteArray("-5,A\n") << 1 << "window -5 is out of range: windows are 0 to 32767";
    QTest::newRow("a negative write window, a blank before it")
        << QByteArray("[ -1,0]\n") << 1 << "window -1 is out of range: windows are 0 to 32767";
    QTest::newRow("a sign without digits")
        << QByteArray("[+,1]\n") << 1 << "\"+\" is not a window number";
    QTest::newRow("text after the number")
        << QByteArray("319,A\n[509 x,1]\n") << 2 << "\"509 x\" is not a window number";
    QTest::newRow("\"[\" inside the window")
        << QByteArray("1[08,A\n") << 1 << "\"1[08\" is not a window number";
    // The range 0 to 32767 is checked after the number is read. 99999999999 is reported as written
    // rather than wrapping around.
    QTest::newRow("a window out of range")
        << QByteArray("32768,A\n") << 1 << "window 32768 is out of range: windows are 0 to 32767";
    QTest::newRow("a window of more digits than any number holds")
        << QByteArray("[99999999999,1]\n") << 1
        << "window 99999999999 is out of range: windows are 0 to 32767";
    QTest::newRow("a write record without its closing bracket")
        << QByteArray("[509,1\r\n") << 1 << "a write record is \"[window,value]\"";
    QTest::newRow("a write record without a value")
        << QByteArray("[509,]\r\n") << 1 << "a write record is \"[window,value]\"";
    QTest::newRow("a write record whose window is no number")
        << QByteArray("[W509,1]\r\n") << 1 << "\"W509\" is not a window number";
    // 248 exceeds the 247 allowed beside the three-digit window 509.
    QTest::newRow("a write value longer than a request carries")
        << "[509," + QByteArray(248, 'v') + "]" << 1
        << "the value for window 509 has 248 characters; a request carries at most 247";
    QTest::newRow("a four-digit window leaves one character less")
        << "[1000," + QByteArray(247, 'v') + "]" << 1
        << "the value for window 1000 has 247 characters; a request carries at most 246";
}

// The first bad line is told and no record is given, however many good
// lines stand around it.
void TestWindowList::badLines() {
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    QFETCH(QString, problem);
    const WindowList list = parseWindowList(content);
    QCOMPARE(list.problem, problem);
    QCOMPARE(list.badLine, line);
    // Line numbers count from 1. The pattern tries \r\n before \r, so a CR LF pair counts as one
    // line end, as the parser counts it.
    QCOMPARE(list.lineText,
             QString::fromLatin1(content).split(QRegularExpression("\r\n|\r|\n"))[line - 1]);
    // Any bad line leaves the record list empty, whatever good lines precede it.
    QVERIFY(list.records.isEmpty());
}

void TestWindowList::readsFile() {
    QTemporaryDir dir;
    // The temporary directory and the file in it are removed when dir goes out of scope.
    const QString path = dir.filePath("list.txt");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[509,1]\r\n210,CAL_OFFSET\r\n");
    f.close();
    QCOMPARE(flat(readWindowListFile(path)), (QStringList{"[509|1]", "210|CAL_OFFSET"}));
}

void TestWindowList::unusableFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause"); // %1: the file's path

    QTest::newRow("missing") << "missing"
                             << "%1 cannot be read: No such file or directory";
    // The text after "cannot be read:" is the reason reported by the file system or by Qt.
    QTest::newRow("a folder in its place") << "folder"
                                           << "%1 cannot be read: file to open is a directory";
    QTest::newRow("a link to itself") << "loop"
                                      << "%1 cannot be read: Too many levels of symbolic links";
    QTest::newRow("a bad line names the file, the line and the line's text")
        << "bad line"
        << "%1, line 2: a quote is not closed on the line.\n201,\"CAL_GAIN";
    QTest::newRow("an empty line is not shown") << "empty line"
                                                << "%1, line 2: the line is empty.";
}

void TestWindowList::unusableFile() {
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    QFile f(path);
    if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir("list.txt"));
    else if (kind == "loop")
        QVERIFY(QFile::link(path, path));
    else if (kind != "missing") {
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kind == "bad line" ? "[509,1]\r\n201,\"CAL_GAIN\r\n" : "[509,1]\r\n\r\n201,A\r\n");
        f.close();
    }
    // readWindowListFile throws WindowListError instead of returning records; any return fails the
    // test.
    try {
        readWindowListFile(path);
        QFAIL("the file was taken");
    } catch (const WindowListError& e) {
        QCOMPARE(e.cause(), cause.arg(path));
    }
}

void TestWindowList::writeRecordRules_data() {
    QTest::addColumn<QString>("win");
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("named");

    QTest::newRow("read record") << "319" << false << true;
    QTest::newRow("write record") << "[108" << true << false;
    // In these rows, '[' anywhere in the window makes a write record, but only a leading '['
    // removes the name, so "1[08" is both.
    QTest::newRow("\"[\" inside the field: written by the reading, named all the same")
        << "1[08" << true << true;
}

void TestWindowList::writeRecordRules() {
    QFETCH(QString, win);
    QFETCH(bool, write);
    QFETCH(bool, named);
    const WindowRecord r{win, "X"};
    QCOMPARE(isWriteRecord(r), write);
    QCOMPARE(isNamedRecord(r), named);
}

void TestWindowList::countsAndNames() {
    mv().CalibNames[3] = "OLD";
    const QList<WindowRecord> list = records({"[509|1]", "210|OFFSET", "1[2|ODD", "211|GAIN"});
    // Only 210 and 211 count as read records, since "1[2" counts as a write. Yet "1[2" is named,
    // which gives 3 named records.
    QCOMPARE(readRecordCount(list), 2);
    QCOMPARE(namedRecordCount(list), 3);

    // Names of the named records fill CalibNames from index 0 in list order. Entries past the last
    // name keep their old values, as OLD at index 3 shows.
    storeCalibNames(list);
    QCOMPARE(mv().CalibNames[0], QStringLiteral("OFFSET"));
    QCOMPARE(mv().CalibNames[1], QStringLiteral("ODD"));
    QCOMPARE(mv().CalibNames[2], QStringLiteral("GAIN"));
    QCOMPARE(mv().CalibNames[3], QStringLiteral("OLD"));
}

void TestWindowList::namesStopAtArraysEnd() {
    QList<WindowRecord> list;
    // Gives one record more than CalibSize, so storing must stop at the array's last slot without
    // writing past it.
    for (int i = 0; i <= ModuleValues::CalibSize; ++i)
        list.append({QString::number(i), QStringLiteral("P%1").arg(i)});
    storeCalibNames(list);
    QCOMPARE(mv().CalibNames.back(), QStringLiteral("P1000"));
}

QTEST_GUILESS_MAIN(TestWindowList)
#include "tst_windowlist.moc"
