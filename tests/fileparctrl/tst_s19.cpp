// The EEPROM image file written by SaveS19: byte for byte, and as read back by
// an independent S-record reader (srec_cat and srec_info of Debian's srecord).
#include "FileParCtrl.h"
#include "RuntimeError.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace tessaro;
using platform::ErrorKind;
using platform::RuntimeError;

namespace {

// The first and last records are the same in every file, and an empty set gives only these two.
const QByteArray Header = "S00600004844521B\r\n";
const QByteArray End = "S9030000FC\r\n";

// A listing of 4-byte records whose values are 0, 1, 2, ... after `address`.
QByteArray countingListing(const QByteArray& address, int records, const QByteArray& tail = {}) {
    QByteArray text = address + "\r\n";
    for (int k = 0; k < records; ++k)
        text += "4,P" + QByteArray::number(k) + "," + QByteArray::number(k) + "\r\n";
    return text + tail;
}

// The same values as the image should hold them: most significant byte first.
QByteArray countingImage(int records) {
    QByteArray image;
    for (int k = 0; k < records; ++k)
        image += QByteArray("\0\0\0", 3) + char(k);
    return image;
}

// exitCode is -1 when the tool is missing, did not finish or crashed.
struct Run {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

Run run(const QString& program, const QStringList& args) {
    // A missing tool yields a failure whose text says which package to install.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return {-1, {}, program.toUtf8() + " is not installed (Debian package srecord)"};
    QProcess p;
    p.start(path, args);
    if (!p.waitForFinished(20000))
        return {-1, {}, program.toUtf8() + " did not finish"};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

class TestS19 : public QObject {
    Q_OBJECT
private slots:
    void fileBytes_data();
    void fileBytes();
    void independentReaderAgrees_data();
    void independentReaderAgrees();
    void byte1026FailsBeforeTheFile();
    void unwritableTargetIsAFileError();
    void existingFileIsReplaced();
};

void TestS19::fileBytes_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("two records from 1024")
        << QByteArray("1024\r\n2,A,4660\r\n1,B,255\r\n") << Header + "S10604001234FFB0\r\n" + End;
    // Forty bytes split into a full record of 32 (count 23 = 2 address + 32 data + 1 checksum) and
    // a second of 8 at 0400 + 32 = 0420.
    QTest::newRow("40 bytes in two records")
        << countingListing("&H400", 10)
        << Header +
               "S12304000000000000000001000000020000000300000004000000050000000600000007BC\r\n"
               "S10B04200000000800000009BF\r\n" +
               End;
    // Exactly 32 bytes fill one record, and no empty second record follows.
    QTest::newRow("exactly 32 bytes from &HB600")
        << countingListing("&HB600", 8)
        << Header +
               "S123B60000000000000000010000000200000003000000040000000500000006000000070A\r\n" +
               End;
    // Eight four-byte zeros fill the first record, and the one byte 127 (7F) starts the next at
    // B600 + 32 = B620.
    QTest::newRow("second record address B620")
        << QByteArray("&HB600\r\n4,A,0\r\n4,B,0\r\n4,C,0\r\n4,D,0\r\n4,E,0\r\n4,F,0\r\n4,G,0\r\n"
                      "4,H,0\r\n1,I,127\r\n")
        << Header +
               "S123B600000000000000000000000000000000000000000000000000000000000000000026\r\n"
               "S104B6207FA6\r\n" +
               End;
    // -2 in four bytes is FFFFFFFE. 70000 is 11170, and two bytes keep its low 16 bits, 1170.
    QTest::newRow("negative 4-byte value, 2-byte low 16 bits")
        << QByteArray("0\r\n4,N,-2\r\n2,W,70000\r\n")
        << Header + "S1090000FFFFFFFE11707A\r\n" + End;
    // &H12340 keeps only 2340 as the record address. The 3-byte value 7 is written 000007, most
    // significant first.
    QTest::newRow("address beyond 16 bits keeps its low 16")
        << QByteArray("&H12340\r\n1,A,1\r\n3,B,7\r\n") << Header + "S10723400100000094\r\n" + End;
    QTest::newRow("empty set") << QByteArray("&H400\r\n") << Header + End;
}

void TestS19::fileBytes() {
    QFETCH(QByteArray, listing);
    QFETCH(QByteArray, file);
    TestEnvironment env;
    FileParCtrl ctrl;
    ctrl.LoadFilePar(env.writeProgramFile("listing.txt", listing));
    const QString target = env.programFolder() + "/tmp.s19";
    ctrl.SaveS19(target);
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), file);
}

void TestS19::independentReaderAgrees_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("image");
    QTest::newRow("one record") << countingListing("&H400", 1) << 0x400 << countingImage(1);
    QTest::newRow("40 bytes") << countingListing("&H400", 10) << 0x400 << countingImage(10);
    // 256 × 4 + 1 = 1025 bytes, which passes; the byte1026 test shows one more byte fails.
    QTest::newRow("full 1025-byte image") << countingListing("&H400", 256, "1,LAST,255\r\n")
                                          << 0x400 << countingImage(256) + char(255);
    // The start reads as -18944 in the listing but lies at B600 in the file, so the offset is
    // -0xB600.
    QTest::newRow("negative start &HB600")
        << countingListing("&HB600", 20) << 0xB600 << countingImage(20);
}

// srec_cat checks every checksum; shifted to address 0 and written as plain
// binary, its output must be our image exactly.
void TestS19::independentReaderAgrees() {
    QFETCH(QByteArray, listing);
    QFETCH(int, address);
    QFETCH(QByteArray, image);
    TestEnvironment env;
    FileParCtrl ctrl;
    ctrl.LoadFilePar(env.writeProgramFile("listing.txt", listing));
    const QString s19 = env.programFolder() + "/tmp.s19";
    ctrl.SaveS19(s19);

    const Run info = run("srec_info", {s19});
    QVERIFY2(info.exitCode == 0 && info.err.isEmpty(), info.err.constData());
    // srec_info must find the header record and report no error.
    QVERIFY2(info.out.contains("Header: \"HDR\""), info.out.constData());

    const QString bin = env.programFolder() + "/image.bin";
    // Shifting by -address moves the first byte to offset 0, so the binary output compares
    // directly with the image.
    const Run cat = run(
        "srec_cat", {s19, "-Motorola", "-offset", QString::number(-address), "-o", bin, "-Binary"});
    QVERIFY2(cat.exitCode == 0 && cat.err.isEmpty(), cat.err.constData());
    QFile out(bin);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), image);
}

// 256 × 4 + 2 = 1026 bytes. OutOfRange is raised before any file is touched: the existing file
// keeps its text and no new file appears.
void TestS19::byte1026FailsBeforeTheFile() {
    TestEnvironment env;
    FileParCtrl ctrl;
    ctrl.LoadFilePar(env.writeProgramFile("big.txt", countingListing("&H400", 256, "2,X,1\r\n")));
    const QString existing = env.writeProgramFile("tmp.s19", "keep me");
    const QString fresh = env.programFolder() + "/fresh.s19";
    for (const QString& target : {existing, fresh}) {
        try {
            ctrl.SaveS19(target);
            QFAIL("a 1026-byte image was written");
        } catch (const RuntimeError& e) {
            QCOMPARE(e.kind(), ErrorKind::OutOfRange);
        }
    }
    QFile kept(existing);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me"));
    QVERIFY(!QFile::exists(fresh));
    QCOMPARE(QDir(env.programFolder()).entryList(QDir::Files).size(), 2); // no temporary left
}

void TestS19::unwritableTargetIsAFileError() {
    TestEnvironment env;
    FileParCtrl ctrl;
    ctrl.LoadFilePar(env.writeProgramFile("l.txt", "0\r\n1,A,1\r\n"));
    // Both a missing folder and a folder as target are PathFileAccess errors that name the target.
    const QString cases[] = {env.programFolder() + "/no/such/folder/tmp.s19", env.programFolder()};
    for (const QString& target : cases) {
        try {
            ctrl.SaveS19(target);
            QFAIL(qPrintable("no error writing " + target));
        } catch (const RuntimeError& e) {
            QCOMPARE(e.kind(), ErrorKind::PathFileAccess);
            QVERIFY2(e.message().contains(target), qPrintable(e.message()));
        }
    }
    try {
        // An empty name is a different error kind, BadFileName.
        ctrl.SaveS19(QString());
        QFAIL("no error for an empty file name");
    } catch (const RuntimeError& e) {
        QCOMPARE(e.kind(), ErrorKind::BadFileName);
    }
}

// An existing file far longer than the new text is replaced whole, with none of its old bytes left
// at the end.
void TestS19::existingFileIsReplaced() {
    TestEnvironment env;
    FileParCtrl ctrl;
    ctrl.LoadFilePar(env.writeProgramFile("l.txt", "1024\r\n2,A,4660\r\n1,B,255\r\n"));
    const QString target = env.writeProgramFile("tmp.s19", QByteArray(5000, 'x'));
    ctrl.SaveS19(target);
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), Header + "S10604001234FFB0\r\n" + End);
}

QTEST_MAIN(TestS19)
#include "tst_s19.moc"
