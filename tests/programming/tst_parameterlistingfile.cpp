// What the program reads of a parameter listing beside the Tessaro control
// agrees with the control's own loader: the line a load stops at, and the
// size of a named record.
#include "ParameterListing.h"
#include "ParameterListingFile.h"
#include "TestEnvironment.h"

#include <QTest>

using namespace programming;

namespace {

// A listing written as a file and loaded by the control's own loader.
struct Loaded {
    // Declared first because members are built in declaration order: the environment must exist
    // before path's initializer writes the file through it, and listing must exist before result
    // is loaded with it.
    TestEnvironment env;
    QString path;
    tessaro::ParameterListing listing;
    tessaro::t_LoadResult result;

    // Writes par.txt and loads it at once; result is what the tests compare as the line number the
    // load stopped at.
    explicit Loaded(const QByteArray& text)
        : path(env.writeProgramFile("par.txt", text)), result(listing.load(path)) {}
};

} // namespace

class TestParameterListingFile : public QObject {
    Q_OBJECT
private slots:
    void blankFrom_data();
    void blankFrom();
    void recordSize_data();
    void recordSize();
};

void TestParameterListingFile::blankFrom_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<int>("stop");   // the line the control's load stops at
    QTest::addColumn<bool>("blank"); // it and every later line hold nothing

    QTest::newRow("an empty line at the end") << QByteArray("&H400\r\n1,A,1\r\n\r\n") << 3 << true;
    QTest::newRow("lines of blanks, the last without its end")
        << QByteArray("&H400\r\n1,A,1\r\n   \r\n\r\n  ") << 3 << true;
    QTest::newRow("lone CR line ends") << QByteArray("&H400\r1,A,1\r\r\r") << 3 << true;
    QTest::newRow("LF line ends") << QByteArray("&H400\n1,A,1\n\n \n") << 3 << true;
    QTest::newRow("a record after an empty line")
        << QByteArray("&H400\r\n1,A,1\r\n\r\n1,B,2\r\n") << 3 << false;
    QTest::newRow("an empty line before every record")
        << QByteArray("&H400\r\n\r\n1,A,1\r\n") << 2 << false;
    QTest::newRow("a TAB is no blank") << QByteArray("&H400\r\n1,A,1\r\n\t\r\n") << 3 << false;
    QTest::newRow("a record of two fields") << QByteArray("&H400\r\n1,A\r\n\r\n") << 2 << false;
}

void TestParameterListingFile::blankFrom() {
    QFETCH(QByteArray, listing);
    QFETCH(int, stop);
    QFETCH(bool, blank);
    const Loaded loaded(listing);
    QCOMPARE(int(loaded.result), stop);
    // blankFrom reads the file on its own and must agree with the line the control's load
    // reported.
    QCOMPARE(parameterlisting::blankFrom(loaded.path, stop), blank);
}

void TestParameterListingFile::recordSize_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size"); // 0: no such record

    // Blanks around each field are dropped: ' 2 , VE ,5' gives a record VE of size 2.
    QTest::newRow("blanks around the fields") << QByteArray("&H400\r\n 2 , VE ,5\r\n") << "VE" << 2;
    // Two records named VE: the first one, of size 1, is the one found.
    QTest::newRow("the first of two") << QByteArray("&H400\r\n1,VE,5\r\n4,VE,6\r\n") << "VE" << 1;
    QTest::newRow("lone CR line ends") << QByteArray("&H400\r1,A,1\r4,VE,5\r") << "VE" << 4;
    QTest::newRow("no such record") << QByteArray("&H400\r\n1,A,1\r\n") << "VE" << 0;
    QTest::newRow("names differ in letter case") << QByteArray("&H400\r\n1,ve,1\r\n") << "VE" << 0;
    QTest::newRow("a TAB stays part of the name")
        << QByteArray("&H400\r\n1,\tVE,1\r\n") << "VE" << 0;
    QTest::newRow("after the line the load stops at")
        << QByteArray("&H400\r\n1,A\r\n2,VE,5\r\n") << "VE" << 0;
    QTest::newRow("the address line is no record")
        << QByteArray("1,VE,5\r\n2,A,1\r\n") << "VE" << 0;
}

void TestParameterListingFile::recordSize() {
    QFETCH(QByteArray, listing);
    QFETCH(QString, name);
    QFETCH(int, size);
    Loaded loaded(listing);
    const tessaro::t_param* record = loaded.listing.find(name);
    // A null record from the control counts as size 0, the value recordSize returns when there is
    // no record.
    QCOMPARE(record ? int(record->Size) : 0, size);
    QCOMPARE(parameterlisting::recordSize(loaded.path, name), size);
}

QTEST_MAIN(TestParameterListingFile)
#include "tst_parameterlistingfile.moc"
