// Window list files: fields, records, and the two ways of telling a write.
#include "ModuleValues.h"
#include "WindowList.h"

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
    void init() { resetModuleValues(); }

    void fields_data();
    void fields();
    void readsFileAndToleratesMissingOne();
    void writeRecordRules_data();
    void writeRecordRules();
    void countsAndNames();
    void namesStopAtArraysEnd();
};

void TestWindowList::fields_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one record per line") << QByteArray("319,PART_NUMBER\r\n323,SERIAL\r\n")
                                         << QStringList{"319|PART_NUMBER", "323|SERIAL"};
    QTest::newRow("write record in brackets")
        << QByteArray("[108,000004]\r\n") << QStringList{"[108|000004]"};
    QTest::newRow("quotes dropped, commas inside kept")
        << QByteArray("\"320\",\"PUMP, MODEL\"\r\n") << QStringList{"320|PUMP, MODEL"};
    QTest::newRow("blanks before a field skipped, after it dropped")
        << QByteArray("  319 ,\t PART  \r\n") << QStringList{"319|PART"};
    QTest::newRow("an empty line is one empty field and shifts the pairs")
        << QByteArray("319,A\r\n\r\n323,B\r\n") << QStringList{"319|A", "|323"};
    QTest::newRow("two empty lines make an empty record")
        << QByteArray("319,A\r\n\r\n\r\n323,B\r\n") << QStringList{"319|A", "|", "323|B"};
    QTest::newRow("line ends separate fields as commas do")
        << QByteArray("319\r\nPART\r\n") << QStringList{"319|PART"};
    QTest::newRow("LF and CR alone end lines")
        << QByteArray("319,A\n323,B\r325,C") << QStringList{"319|A", "323|B", "325|C"};
    QTest::newRow("end of file inside a record drops it")
        << QByteArray("319,A\r\n323") << QStringList{"319|A"};
    QTest::newRow("a comma at the end starts no field")
        << QByteArray("319,A,") << QStringList{"319|A"};
    QTest::newRow("empty fields between commas")
        << QByteArray("319,,323,B") << QStringList{"319|", "323|B"};
    QTest::newRow("unclosed quote runs to the end of the file")
        << QByteArray("319,\"A,B\r\n") << QStringList{"319|A,B\r\n"};
    QTest::newRow("text after a closing quote dropped")
        << QByteArray("\"319\" x,A") << QStringList{"319|A"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("bytes above 127 read as single-byte text")
        << QByteArray("319,P\xe9") << QStringList{QStringLiteral("319|P\u00e9")};
}

void TestWindowList::fields() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QCOMPARE(flat(parseWindowList(content)), expected);
}

void TestWindowList::readsFileAndToleratesMissingOne() {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[509,1]\r\n210,CAL_OFFSET\r\n");
    f.close();
    QCOMPARE(flat(readWindowListFile(path)), (QStringList{"[509|1]", "210|CAL_OFFSET"}));
    QVERIFY(readWindowListFile(dir.filePath("missing.txt")).isEmpty());
}

void TestWindowList::writeRecordRules_data() {
    QTest::addColumn<QString>("win");
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("named");

    QTest::newRow("read record") << "319" << false << true;
    QTest::newRow("write record") << "[108" << true << false;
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
    QCOMPARE(readRecordCount(list), 2);
    QCOMPARE(namedRecordCount(list), 3);

    storeCalibNames(list);
    QCOMPARE(mv().CalibNames[0], QStringLiteral("OFFSET"));
    QCOMPARE(mv().CalibNames[1], QStringLiteral("ODD"));
    QCOMPARE(mv().CalibNames[2], QStringLiteral("GAIN"));
    QCOMPARE(mv().CalibNames[3], QStringLiteral("OLD"));
}

void TestWindowList::namesStopAtArraysEnd() {
    QList<WindowRecord> list;
    for (int i = 0; i <= ModuleValues::CalibSize; ++i)
        list.append({QString::number(i), QStringLiteral("P%1").arg(i)});
    storeCalibNames(list);
    QCOMPARE(mv().CalibNames.back(), QStringLiteral("P1000"));
}

QTEST_GUILESS_MAIN(TestWindowList)
#include "tst_windowlist.moc"
