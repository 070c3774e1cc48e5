// The parameter listing loader and the control's members around it, each
// case loaded from a real file.
#include "FileParCtrl.h"
#include "ParameterListing.h"
#include "RuntimeError.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QTest>
#include <optional>

using namespace tessaro;
using platform::ErrorKind;
using platform::RuntimeError;

using MaybeError = std::optional<ErrorKind>;
// Registering std::optional<ErrorKind> lets the data rows carry it through QFETCH; an empty
// optional means the load must raise no error at all.
Q_DECLARE_METATYPE(MaybeError)

namespace {

// Records as "size name value", one per entry, for readable comparisons.
QStringList describe(const QList<t_param>& params) {
    QStringList out;
    // Records come out in the order params() holds them, so each comparison also checks that the
    // file's order is kept.
    for (const t_param& p : params)
        out << QStringLiteral("%1 %2 %3").arg(p.Size).arg(p.Name).arg(p.Value);
    return out;
}

// A listing of `count` one-byte records after the address line.
QByteArray manyRecords(int count) {
    QByteArray text = "0\r\n";
    for (int i = 0; i < count; ++i)
        text += "1,P,1\r\n";
    return text;
}

} // namespace

// QtTest runs each private slot as a test function, and a slot ending in _data supplies the rows
// for the slot of the same name.
class TestListing : public QObject {
    Q_OBJECT
private slots:
    void splitLine_data();
    void splitLine();
    void load_data();
    void load();
    void missingFileEmptiesTheSet();
    void refusedLineClosesTheFile();
    void membersBeforeFirstLoadAreOutOfRange();
    void parameterReadAndWrite();
    void parameterWriteOfMissingNameShowsMessage();
    void face();
};

// SplitLine cuts at every comma and keeps empty fields, so n commas give n + 1 fields. Only spaces
// are trimmed from a field's ends, while tabs stay: "1,\tT ,5\t" gives "\tT" and "5\t".
void TestListing::splitLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("three fields") << "2,VREF,1234" << QStringList{"2", "VREF", "1234"};
    QTest::newRow("blanks trimmed") << "  2 , VREF ,1234  " << QStringList{"2", "VREF", "1234"};
    QTest::newRow("tab stays") << "1,\tT ,5\t" << QStringList{"1", "\tT", "5\t"};
    QTest::newRow("no comma") << " abc " << QStringList{"abc"};
    QTest::newRow("empty line") << "" << QStringList{""};
    QTest::newRow("two commas in a row") << "1,,2" << QStringList{"1", "", "2"};
    QTest::newRow("trailing comma") << "1,A," << QStringList{"1", "A", ""};
}

void TestListing::splitLine() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QStringList got;
    // The fields are views into line, so each is turned into a string before the comparison.
    for (QStringView field : ParameterListing::SplitLine(line))
        got << field.toString();
    QCOMPARE(got, fields);
}

void TestListing::load_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<MaybeError>("error");
    QTest::addColumn<int>("startAddress");
    QTest::addColumn<QStringList>("records");
    // An empty optional means no error is expected.
    const MaybeError ok;
    const MaybeError mismatch = ErrorKind::TypeMismatch;
    const MaybeError overflow = ErrorKind::Overflow;

    // Address lines.
    QTest::newRow("address &H400") << QByteArray("&H400\r\n") << 0 << ok << 1024 << QStringList{};
    // The terms around '+' are added: 1024 + 16 gives 1040.
    QTest::newRow("address base + offset")
        << QByteArray("1024+16\r\n") << 0 << ok << 1040 << QStringList{};
    // &HB600 is 46592, which does not fit in 16 signed bits, so it reads as 46592 - 65536 =
    // -18944.
    QTest::newRow("address &HB600 is 16-bit signed")
        << QByteArray("&HB600\r\n") << 0 << ok << -18944 << QStringList{};
    // The lone address line has no line end and still loads; &H8000 (32768) becomes -32768.
    QTest::newRow("address &H8000") << QByteArray("&H8000") << 0 << ok << -32768 << QStringList{};
    // A hex number that needs more than 16 bits is kept at 32 bits, so 65536 stays positive.
    QTest::newRow("address &H10000 is 32-bit")
        << QByteArray("&H10000\r\n") << 0 << ok << 65536 << QStringList{};
    // Blanks and tabs are dropped anywhere in the line, leaving "&H400+16", which is 1024 + 16.
    QTest::newRow("address blanks and tabs anywhere")
        << QByteArray(" &H 4 00\t+ 1 6 \r\n") << 0 << ok << 1040 << QStringList{};
    // &O marks octal, so &O20 is 16.
    QTest::newRow("address octal") << QByteArray("&O20\r\n") << 0 << ok << 16 << QStringList{};
    QTest::newRow("address exponent") << QByteArray("1E3\r\n") << 0 << ok << 1000 << QStringList{};
    // The '+' is taken as the sum sign and not as the exponent's sign, so the terms are "1E" and
    // "3", giving 1 + 3 = 4.
    QTest::newRow("address plus splits an exponent")
        << QByteArray("1E+3\r\n") << 0 << ok << 4 << QStringList{};
    // The sum is rounded once: 1.5 + 1 = 2.5, which goes to the even 2. Rounding each term first
    // would give 3.
    QTest::newRow("address sum halves to even")
        << QByteArray("1.5+1\r\n") << 0 << ok << 2 << QStringList{};
    QTest::newRow("address 3.5 to even") << QByteArray("3.5\r\n") << 0 << ok << 4 << QStringList{};
    // Text without a number reads as 0 and is not refused.
    QTest::newRow("address without number reads 0")
        << QByteArray("start\r\n") << 0 << ok << 0 << QStringList{};
    // An empty first line is still the address line, so the record after it loads normally.
    QTest::newRow("address empty line reads 0")
        << QByteArray("\r\n1,A,2\r\n") << 0 << ok << 0 << QStringList{"1 A 2"};
    // 2147483647 + 1 is one past the largest 32-bit signed value. The load raises Overflow, and
    // the start address stays 0.
    QTest::newRow("address sum past 32 bits")
        << QByteArray("2147483647+1\r\n") << 0 << overflow << 0 << QStringList{};
    // &H100000000 is 2^32, one past the widest hex value.
    QTest::newRow("address hex past 32 bits")
        << QByteArray("&H100000000\r\n") << 0 << overflow << 0 << QStringList{};
    // A file without even an address line raises InputPastEndOfFile.
    QTest::newRow("empty file") << QByteArray() << 0 << MaybeError(ErrorKind::InputPastEndOfFile)
                                << 0 << QStringList{};

    // Records.
    QTest::newRow("blanks around every field") << QByteArray("&H400\r\n 2 , VREF , 1234 \r\n") << 0
                                               << ok << 1024 << QStringList{"2 VREF 1234"};
    // Values are kept signed, as describe shows.
    QTest::newRow("value -1") << QByteArray("0\r\n1,ABC,-1\r\n") << 0 << ok << 0
                              << QStringList{"1 ABC -1"};
    // Halves go to the even neighbour in both signs: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    QTest::newRow("fractions to even") << QByteArray("0\r\n4,X,2.5\r\n4,Y,3.5\r\n4,Z,-2.5\r\n") << 0
                                       << ok << 0 << QStringList{"4 X 2", "4 Y 4", "4 Z -2"};
    // As in the address rows, &HFFFF fits 16 bits and reads as -1, and &HFFFFFFFF reads as -1 in
    // 32 bits. The size field takes hex too (&H4 is 4).
    QTest::newRow("hex values") << QByteArray("0\r\n2,H,&HFFFF\r\n4,L,&HFFFFFFFF\r\n&H4,M,&H10\r\n")
                                << 0 << ok << 0 << QStringList{"2 H -1", "4 L -1", "4 M 16"};
    QTest::newRow("tab stays in the name")
        << QByteArray("0\r\n1,\tT,5\r\n") << 0 << ok << 0 << QStringList{"1 \tT 5"};
    // Duplicate names are not merged: every line adds its own record.
    QTest::newRow("repeated names all loaded") << QByteArray("0\r\n2,VE,1\r\n2,VE,2\r\n") << 0 << ok
                                               << 0 << QStringList{"2 VE 1", "2 VE 2"};
    // A lone LF ends a line, and so does a lone CR in the next row.
    QTest::newRow("LF line ends") << QByteArray("&H400\n2,A,1\n1,B,2\n") << 0 << ok << 1024
                                  << QStringList{"2 A 1", "1 B 2"};
    QTest::newRow("CR line ends") << QByteArray("&H400\r2,A,1\r") << 0 << ok << 1024
                                  << QStringList{"2 A 1"};
    // Listings are read in blocks of 64 KiB: a CR LF split between two blocks
    // ends one line only.
    const QByteArray longName(65536 - 3 - 2 - 2 - 1, 'N');
    // longName has 65528 bytes, so "0\r\n" (3) + "1," (2) + 65528 + ",5" (2) + CR (1) is 65536
    // bytes. The CR is the first block's last byte and the LF the second block's first, and the
    // pair must still count as one line end.
    QTest::newRow("CR LF split between read blocks")
        << "0\r\n1," + longName + ",5\r\n1,B,6\r\n"
        << 0 << ok << 0 << QStringList{"1 " + QString::fromLatin1(longName) + " 5", "1 B 6"};
    // A last line without a line end is still read as a record.
    QTest::newRow("last line without line end")
        << QByteArray("0\r\n1,A,1\r\n1,B,2") << 0 << ok << 0 << QStringList{"1 A 1", "1 B 2"};

    // Refused lines: their number, the records before them kept.
    QTest::newRow("size 3 refused as line 5, its record kept")
        << QByteArray("0\r\n1,A,1\r\n2,B,2\r\n4,C,3\r\n3,BAD,7\r\n1,D,4\r\n") << 5 << ok << 0
        << QStringList{"1 A 1", "2 B 2", "4 C 3", "3 BAD 7"};
    // As in the size-3 row, the refused line's own record stays in params and nothing after it is
    // read. Sizes 0 and 3 are refused, while 1, 2 and 4 load.
    QTest::newRow("size 0 refused")
        << QByteArray("0\r\n0,Z,1\r\n") << 2 << ok << 0 << QStringList{"0 Z 1"};
    // The size is rounded (2.5 goes to the even 2) before it is checked, so it passes.
    QTest::newRow("size 2.5 rounds to 2 and loads")
        << QByteArray("0\r\n2.5,A,1\r\n") << 0 << ok << 0 << QStringList{"2 A 1"};
    // Unlike a refused size, a line with the wrong field count adds no record.
    QTest::newRow("two fields as line 3")
        << QByteArray("0\r\n2,A,1\r\n2,VREF\r\n1,B,2\r\n") << 3 << ok << 0 << QStringList{"2 A 1"};
    QTest::newRow("four fields") << QByteArray("0\r\n2,A,1,9\r\n") << 2 << ok << 0 << QStringList{};
    // After the address line, an empty line splits into one empty field and is refused like any
    // wrong field count.
    QTest::newRow("empty line refused")
        << QByteArray("0\r\n1,A,1\r\n\r\n") << 3 << ok << 0 << QStringList{"1 A 1"};

    // Conversion errors: the failing record kept as far as it was filled.
    QTest::newRow("value not a number") << QByteArray("0\r\n1,A,1\r\n2,V,abc\r\n") << 0 << mismatch
                                        << 0 << QStringList{"1 A 1", "2 V 0"};
    // Fields are filled in order size, name, value, so a failing size leaves the record at 0,
    // empty, 0. The "value not a number" row kept size and name.
    QTest::newRow("size not a number")
        << QByteArray("0\r\nx,V,1\r\n") << 0 << mismatch << 0 << QStringList{"0  0"};
    // An empty value is a type mismatch, not 0.
    QTest::newRow("empty value") << QByteArray("0\r\n1,V,\r\n") << 0 << mismatch << 0
                                 << QStringList{"1 V 0"};
    // 40000 is past 32767, the largest 16-bit signed size.
    QTest::newRow("size past 16 bits")
        << QByteArray("0\r\n40000,V,1\r\n") << 0 << overflow << 0 << QStringList{"0  0"};
    // 3000000000 is past 2147483647, the largest 32-bit signed value.
    QTest::newRow("value past 32 bits")
        << QByteArray("0\r\n4,V,3000000000\r\n") << 0 << overflow << 0 << QStringList{"4 V 0"};

    // The line counter's limit.
    QTest::newRow("32766 records load")
        << manyRecords(32766) << 0 << ok << 0 << QStringList(32766, "1 P 1");
    // The 32767th record overflows the line counter, and the 32766 records before it stay loaded.
    QTest::newRow("32767 records overflow")
        << manyRecords(32767) << 0 << overflow << 0 << QStringList(32766, "1 P 1");
}

void TestListing::load() {
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(MaybeError, error);
    QFETCH(int, startAddress);
    QFETCH(QStringList, records);
    TestEnvironment env;
    const QString file = env.writeProgramFile("listing.txt", content);

    ParameterListing listing;
    // This stays empty unless load raises.
    MaybeError raised;
    // Starting at LoadOK makes a load that raised compare as result 0.
    t_LoadResult got = LoadOK;
    try {
        got = listing.load(file);
    } catch (const RuntimeError& e) {
        raised = e.kind();
        // Every raised error must name the file it came from.
        QVERIFY2(e.message().contains(file), qPrintable(e.message()));
    }
    QCOMPARE(raised, error);
    QCOMPARE(int(got), result);
    // The start address and records are checked after a raised error too, so the rows pin down
    // what a failed load leaves behind.
    QCOMPARE(listing.startAddress(), startAddress);
    QCOMPARE(describe(listing.params()), records);
}

// A failed load empties the set but leaves StartAddress as the last address line set it.
void TestListing::missingFileEmptiesTheSet() {
    TestEnvironment env;
    FileParCtrl ctrl;
    QCOMPARE(ctrl.LoadFilePar(env.writeProgramFile("a.txt", "&H400\r\n2,VREF,5\r\n")), LoadOK);
    QCOMPARE(ctrl.NumParLoaded(), 1);

    QCOMPARE(ctrl.LoadFilePar(env.programFolder() + "/missing.txt"), FileNotFound);
    QCOMPARE(ctrl.NumParLoaded(), 0);
    QCOMPARE(ctrl.StartAddress(), 1024); // stays as the last address line gave it
    // An empty name is FileNotFound like a missing file.
    QCOMPARE(ctrl.LoadFilePar(QString()), FileNotFound);
    QCOMPARE(ctrl.LoadFilePar(env.programFolder()), FileNotFound); // a folder is no listing
    QCOMPARE(ctrl.NumParLoaded(), 0);
}

void TestListing::refusedLineClosesTheFile() {
    TestEnvironment env;
    const QString file = env.writeProgramFile("bad.txt", "0\r\n2,A,1\r\n3,BAD,7\r\n");
    FileParCtrl ctrl;
    // Loading twice gives the same count, so each load replaces the set and does not add to it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // 3 is the number of the line "3,BAD,7".
        QCOMPARE(int(ctrl.LoadFilePar(file)), 3);
        // The count includes "2,A,1" and the refused line's own record, as in load's rows.
        QCOMPARE(ctrl.NumParLoaded(), 2);
    }
    // The file is closed: it can be replaced at once.
    QVERIFY(QFile::remove(file));
}

// Before any load only StartAddress answers (with 0). Every other member raises OutOfRange, writes
// no file and shows no dialog.
void TestListing::membersBeforeFirstLoadAreOutOfRange() {
    TestEnvironment env;
    FileParCtrl ctrl;
    QCOMPARE(ctrl.StartAddress(), 0);
    // Returns the kind of error the call raised, or nullopt when it raised none.
    const auto kindOf = [](auto&& call) -> MaybeError {
        try {
            call();
        } catch (const RuntimeError& e) {
            return e.kind();
        }
        return std::nullopt;
    };
    const MaybeError outOfRange = ErrorKind::OutOfRange;
    QCOMPARE(kindOf([&] { ctrl.NumParLoaded(); }), outOfRange);
    QCOMPARE(kindOf([&] { ctrl.Parameter("VREF"); }), outOfRange);
    QCOMPARE(kindOf([&] { ctrl.setParameter("VREF", 1); }), outOfRange);
    const QString target = env.programFolder() + "/tmp.s19";
    QCOMPARE(kindOf([&] { ctrl.SaveS19(target); }), outOfRange);
    QVERIFY(!QFile::exists(target));
    QVERIFY(env.dialogs.shown().isEmpty());
}

void TestListing::parameterReadAndWrite() {
    TestEnvironment env;
    FileParCtrl ctrl;
    ctrl.LoadFilePar(env.writeProgramFile("p.txt", "0\r\n2,VREF,1234\r\n2,VE,1\r\n2,VE,2\r\n"));
    QCOMPARE(ctrl.Parameter("VREF"), QVariant(1234));
    // Names are matched with case, and a name that is not found reads as an empty QVariant.
    QCOMPARE(ctrl.Parameter("vref"), QVariant()); // case matters
    QCOMPARE(ctrl.Parameter("VE"), QVariant(1));  // the first of two

    // Strings are trimmed and rounded half to even, so " 2.5 " reads back as 2 through the first
    // VE.
    ctrl.setParameter("VE", QStringLiteral(" 2.5 "));
    QCOMPARE(ctrl.Parameter("VE"), QVariant(2));
    // A 16-bit hex string works as in the listing: &HFFFF is -1.
    ctrl.setParameter("VREF", QStringLiteral("&HFFFF"));
    QCOMPARE(ctrl.Parameter("VREF"), QVariant(-1));
    // A number works too: 7.5 goes to the even 8.
    ctrl.setParameter("VREF", 7.5);
    QCOMPARE(ctrl.Parameter("VREF"), QVariant(8));

    try {
        ctrl.setParameter("VREF", QStringLiteral("12V"));
        QFAIL("a value that is no number was accepted");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.kind(), ErrorKind::TypeMismatch);
    }
    // The refused write leaves the old value in place.
    QCOMPARE(ctrl.Parameter("VREF"), QVariant(8));
    QVERIFY(env.dialogs.shown().isEmpty());
}

// A missing name shows a message with style 0 and no title and raises nothing. Since the value "no
// number either" raises no TypeMismatch here, the name is looked up before the value is converted.
void TestListing::parameterWriteOfMissingNameShowsMessage() {
    TestEnvironment env;
    FileParCtrl ctrl;
    ctrl.LoadFilePar(env.writeProgramFile("p.txt", "0\r\n2,VREF,1234\r\n"));
    // The dialog service is told which message to expect, and scriptDone checks that it was shown.
    env.dialogs.expectMsg("Parameter: vref not found");
    ctrl.setParameter("vref", QStringLiteral("no number either"));
    QVERIFY(env.dialogs.scriptDone());
    QCOMPARE(env.dialogs.shown().first().style, 0);
    QCOMPARE(env.dialogs.shown().first().title, QString());
    QCOMPARE(ctrl.Parameter("VREF"), QVariant(1234));
}

// The control's face is a centred label, and the control itself is 72 by 24.
void TestListing::face() {
    FileParCtrl ctrl;
    const auto* label = ctrl.findChild<QLabel*>("Label1");
    QVERIFY(label);
    QCOMPARE(label->text(), QString("FilePartCtrl"));
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QCOMPARE(ctrl.size(), QSize(72, 24));
}

QTEST_MAIN(TestListing)
#include "tst_listing.moc"
