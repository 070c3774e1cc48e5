// The calibration import over the listing text: the two value conversions,
// which records are replaced and how, where the carets go, and the names the
// window proposes and shows.
#include "CalibrationImport.h"
#include "CalibrationLimits.h"
#include "ListingFixture.h"
#include "ModuleValues.h"
#include "PathCaption.h"
#include "RuntimeError.h"
#include "SharedNames.h"

#include <QTest>

using namespace calibration;

namespace {

// An address line and three records of size, name and value, each ended by CR LF; the commas
// before VREF, GAIN and OFFSET stand at offsets 7, 19 and 29, where the expected carets below
// point.
const QString Listing = QStringLiteral("1024\r\n2,VREF,100\r\n2,GAIN,5\r\n4,OFFSET,0\r\n");

using fixture::setCalibration;

// Replacements are applied one after another at their given starts with no adjustment, so each
// start is read against the text as the earlier replacements left it.
QString applied(QString listing, const ImportPlan& plan) {
    for (const Replacement& r : plan.replacements)
        listing.replace(r.start, r.length, r.text);
    return listing;
}

} // namespace

// Each x_data slot builds a table, and QtTest runs the slot of the same name once per row,
// fetching the columns with QFETCH; shortPathFails has no table and runs once.
class TestCalibrationImport : public QObject {
    Q_OBJECT
private slots:
    void signedWord_data();
    void signedWord();
    void mx40_data();
    void mx40();
    void listingValue_data();
    void listingValue();
    void plan_data();
    void plan();
    void planFailures_data();
    void planFailures();
    void names_data();
    void names();
    void shortPathFails();
};

// An empty written column marks a row in which signedWordValue must throw RuntimeError; so no row
// can expect an empty text.
void TestCalibrationImport::signedWord_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("written");
    // A value from 32768 to 65535 is written as the signed reading of a 16-bit word, value minus
    // 65536: 40000 − 65536 = −25536, and 65535 gives −1.
    QTest::newRow("40000 wraps") << "40000"
                                 << "-25536";
    QTest::newRow("65535 wraps") << "65535"
                                 << "-1";
    QTest::newRow("32768 wraps") << "32768"
                                 << "-32768";
    QTest::newRow("32767 stays") << "32767"
                                 << "32767";
    // 65536 lies beyond 16 bits and is written unchanged, as is every value below 32768, negatives
    // included.
    QTest::newRow("65536 stays") << "65536"
                                 << "65536";
    QTest::newRow("negative stays") << "-5"
                                    << "-5";
    // Halves round to the even neighbour: 12.5 gives 12, 13.5 gives 14.
    QTest::newRow("half down to even") << "12.5"
                                       << "12";
    QTest::newRow("half up to even") << "13.5"
                                     << "14";
    QTest::newRow("blanks around") << " 7 "
                                   << "7";
    QTest::newRow("no number") << "abc"
                               << "";
    // 3000000000 is past the largest 32-bit signed value, 2147483647, and is refused like text
    // that is no number.
    QTest::newRow("beyond 32 bits") << "3000000000"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCalibrationImport::signedWord() {
    QFETCH(QString, read);
    QFETCH(QString, written);
    if (written.isEmpty())
        QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, signedWordValue(read));
    else
        QCOMPARE(signedWordValue(read), written);
}

void TestCalibrationImport::mx40_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("written");
    // The read is divided by 100, stored as a single, and its 32 bits written as a signed decimal:
    // 1000 gives 10.0f, bits 41200000 hex, decimal 1092616192.
    QTest::newRow("1000") << "1000"
                          << "41200000"
                          << "1092616192";
    // The sign bit makes the pattern negative as a signed 32-bit number: 3240099840 − 4294967296 =
    // −1054867456.
    QTest::newRow("-1000") << "-1000"
                           << "C1200000"
                           << "-1054867456";
    QTest::newRow("zero") << "0"
                          << "00000000"
                          << "0";
    // 10 / 100 is 0.1, which no single holds exactly; the nearest, 3DCCCCCD, reads as 1036831949.
    QTest::newRow("fraction to nearest single") << "10"
                                                << "3DCCCCCD"
                                                << "1036831949";
    QTest::newRow("no number") << "12V"
                               << ""
                               << "";
    // 1e300 / 100 lies far beyond the largest single, about 3.4e38, and must be refused.
    QTest::newRow("beyond single precision") << "1e300"
                                             << ""
                                             << "";
}

void TestCalibrationImport::mx40() {
    QFETCH(QString, read);
    QFETCH(QString, digits);
    QFETCH(QString, written);
    // For a row that must throw, the digits column is not used.
    if (written.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, mx40Value(read));
        return;
    }
    // The quotient is computed in double and then narrowed to float; this pins the bit pattern
    // apart from the decimal mx40Value writes, so a failing row shows which of the two steps
    // differs.
    QCOMPARE(Float2Hex(float(read.toDouble() / 100.0)), digits);
    QCOMPARE(mx40Value(read), written);
}

// The other editions write a value as read, but only one that the listing's
// loader reads as one 32-bit number.
void TestCalibrationImport::listingValue_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("taken");
    // A taken row expects the read text back unchanged, leading zeros, blanks and notation
    // included.
    QTest::newRow("negative") << "-5" << true;
    QTest::newRow("beyond 16 bits") << "40000" << true;
    QTest::newRow("leading zeros") << "007" << true;
    QTest::newRow("32-bit limits") << "-2147483648" << true;
    QTest::newRow("whole, written with a point") << "7.0" << true;
    // A comma would give the record a fourth field and a line end would end the record early, so
    // both are refused.
    QTest::newRow("comma: the record would get four fields") << "12,5" << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("quotes") << "\"7\"" << false;
    QTest::newRow("line end: the record would end there") << "5\r\n2" << false;
    QTest::newRow("fraction: the loader rounds it") << "12.5" << true;
    QTest::newRow("negative fraction") << "-0.5" << true;
    QTest::newRow("exponent") << "1.5E3" << true;
    // Hexadecimal in &H notation is taken and written as it stands.
    QTest::newRow("hexadecimal") << "&HFFFF" << true;
    QTest::newRow("blanks around") << " 7 " << true;
    QTest::newRow("fraction with a comma") << "12,5" << false;
    QTest::newRow("blank inside") << "1 2" << false;
    QTest::newRow("lone CR") << "5\r" << false;
    // 2147483648 is one past the largest 32-bit signed value, and 2147483647.5 rounds half to even
    // up to it, so both are refused.
    QTest::newRow("beyond 32 bits") << "2147483648" << false;
    QTest::newRow("rounds beyond 32 bits") << "2147483647.5" << false;
    // An empty read is refused rather than written as an empty value field.
    QTest::newRow("empty") << "" << false;
}

void TestCalibrationImport::listingValue() {
    QFETCH(QString, read);
    QFETCH(bool, taken);
    // The free function needs calibration:: here, because inside this member the slot of the same
    // name would hide it.
    if (taken)
        QCOMPARE(calibration::listingValue(read), read);
    else
        QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, calibration::listingValue(read));
}

void TestCalibrationImport::plan_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("calibration");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("missing"); // "-" when complete
    QTest::addColumn<int>("caret");

    const QString m = customers::Meridallo;
    // On the 6472 path a record becomes ",name,value" and values take the signed-word wrap, 40000
    // to −25536; the caret is VREF's comma at 7.
    QTest::newRow("6472 every name")
        << m << "Pump 700" << QStringList{"VREF=40000", "GAIN=7"} << Listing
        << "1024\r\n2,VREF,-25536\r\n2,GAIN,7\r\n4,OFFSET,0\r\n"
        << "-" << 7;
    // Other editions write ", name,value", with a blank after the comma and the value as read; the
    // caret again lands on VREF's comma at 7.
    QTest::newRow("other edition every name")
        << customers::Kalden << "Pump 700" << QStringList{"VREF=40000", "GAIN=7"} << Listing
        << "1024\r\n2, VREF,40000\r\n2, GAIN,7\r\n4,OFFSET,0\r\n"
        << "-" << 7;
    // An empty customer takes the other editions' path: GAIN keeps its leading zeros, and as the
    // only record replaced it puts the caret at 19.
    QTest::newRow("empty edition, value as read")
        << ""
        << "Pump 700" << QStringList{"GAIN=007"} << Listing
        << "1024\r\n2,VREF,100\r\n2, GAIN,007\r\n4,OFFSET,0\r\n"
        << "-" << 19;
    // With model MX40 the single-precision conversion applies even for another edition: 1000 and
    // −1000 become the patterns checked in mx40.
    QTest::newRow("MX40 single pattern")
        << customers::Kalden << models::Mx40 << QStringList{"GAIN=1000", "OFFSET=-1000"} << Listing
        << "1024\r\n2,VREF,100\r\n2, GAIN,1092616192\r\n4, OFFSET,-1054867456\r\n"
        << "-" << 19;
    // OFFSET is read before VREF, yet the caret is 7, VREF's comma, since VREF's record comes
    // first in the text.
    QTest::newRow("first-found record is the earliest in the text")
        << m << "" << QStringList{"OFFSET=1", "VREF=2"} << Listing
        << "1024\r\n2,VREF,2\r\n2,GAIN,5\r\n4,OFFSET,1\r\n"
        << "-" << 7;
    // Only the first GAIN record is replaced; its comma stands at 4, after the three characters of
    // "0\r\n".
    QTest::newRow("name present twice: first only")
        << m << "" << QStringList{"GAIN=9"} << "0\r\n2,GAIN,1\r\n2,GAIN,2\r\n"
        << "0\r\n2,GAIN,9\r\n2,GAIN,2\r\n"
        << "-" << 4;
    // Matching is case-sensitive: vref does not find VREF, so the plan is incomplete and names
    // vref.
    QTest::newRow("name differing in case is missing")
        << m << "" << QStringList{"vref=1"} << Listing << Listing << "vref" << 0;
    // VREF is replaced before NOPE is found missing, and nothing after it is done: GAIN keeps 5
    // although 3 was read.
    QTest::newRow("records before a missing name stay replaced")
        << customers::Kalden << "" << QStringList{"VREF=1", "NOPE=2", "GAIN=3"} << Listing
        << "1024\r\n2, VREF,1\r\n2,GAIN,5\r\n4,OFFSET,0\r\n"
        << "NOPE" << 0;
    // The 6472 path searches an empty name like any other and, with no ",," record in the listing,
    // reports it missing as the empty name.
    QTest::newRow("6472 searches an empty name")
        << m << "" << QStringList{"=1"} << Listing << Listing << "" << 0;
    // Other editions skip an empty name and go on, so only GAIN is replaced and the caret is 19.
    QTest::newRow("other edition skips an empty name")
        << customers::Kalden << "" << QStringList{"=1", "GAIN=3"} << Listing
        << "1024\r\n2,VREF,100\r\n2, GAIN,3\r\n4,OFFSET,0\r\n"
        << "-" << 19;
    // The loader trims blanks around a name: the record is the same.
    QTest::newRow("blank before the name, as this import writes it")
        << customers::Kalden << "" << QStringList{"VREF=40000", "GAIN=7"}
        << "1024\r\n2, VREF,100\r\n2, GAIN,5\r\n4,OFFSET,0\r\n"
        << "1024\r\n2, VREF,40000\r\n2, GAIN,7\r\n4,OFFSET,0\r\n"
        << "-" << 7;
    // Blanks on both sides still match, and the 6472 path writes the record back without them.
    QTest::newRow("blanks on both sides of the name, 6472")
        << m << "" << QStringList{"GAIN=40000"} << "1024\r\n2,  GAIN  ,5\r\n"
        << "1024\r\n2,GAIN,-25536\r\n"
        << "-" << 7;
    // Only blanks around a name are ignored: with a TAB the field is "\tGAIN", another name, so
    // GAIN is missing.
    QTest::newRow("a TAB is part of the name field")
        << customers::Kalden << "" << QStringList{"GAIN=7"} << "1024\r\n2,\tGAIN,5\r\n"
        << "1024\r\n2,\tGAIN,5\r\n"
        << "GAIN" << 0;
    // A name matches only a whole name field: SET inside OFFSET is not found.
    QTest::newRow("name is not matched inside another")
        << m << "" << QStringList{"SET=4"} << Listing << Listing << "SET" << 0;
    // A read of "=" has an empty name, which this path skips; nothing is replaced, the caret stays
    // 0 and the plan is complete.
    QTest::newRow("no record replaced: carets at the start")
        << customers::Kalden << "" << QStringList{"="} << Listing << Listing << "-" << 0;
    // With no calibration read the plan is complete and changes nothing.
    QTest::newRow("nothing read") << m << "" << QStringList{} << Listing << Listing << "-" << 0;
    // Each record ends at its own line end, which stays; the records after
    // it are untouched.
    QTest::newRow("LF line ends") << customers::Kalden << ""
                                  << QStringList{"VREF=40000", "OFFSET=3"}
                                  << "1024\n2,VREF,100\n2,GAIN,5\n4,OFFSET,0\n"
                                  << "1024\n2, VREF,40000\n2,GAIN,5\n4, OFFSET,3\n"
                                  << "-" << 6;
    // Only the VREF record ends at LF; the caret is still its comma at 7, after the six characters
    // of "1024\r\n".
    QTest::newRow("LF record before CR LF records")
        << customers::Kalden << "" << QStringList{"VREF=40000", "OFFSET=3"}
        << "1024\r\n2,VREF,100\n2,GAIN,5\r\n4,OFFSET,0\r\n"
        << "1024\r\n2, VREF,40000\n2,GAIN,5\r\n4, OFFSET,3\r\n"
        << "-" << 7;
    // With the address line ended by LF alone, "1024\n" has five characters, so VREF's comma and
    // the caret move to 6.
    QTest::newRow("CR LF record before LF records")
        << m << "" << QStringList{"VREF=40000", "GAIN=7"}
        << "1024\n2,VREF,100\r\n2,GAIN,5\n4,OFFSET,0\n"
        << "1024\n2,VREF,-25536\r\n2,GAIN,7\n4,OFFSET,0\n"
        << "-" << 6;
}

void TestCalibrationImport::plan() {
    QFETCH(QString, customer);
    QFETCH(QString, model);
    QFETCH(QStringList, calibration);
    QFETCH(QString, listing);
    QFETCH(QString, expected);
    QFETCH(QString, missing);
    QFETCH(int, caret);

    // Each row starts from reset module values before the model and the calibration read are set.
    resetModuleValues();
    mv().DeviceModel = model;
    setCalibration(mv(), calibration);
    // importPathFor turns the customer column into a path; planImport only plans, and applied()
    // makes the edits that are compared.
    const ImportPlan plan = planImport(listing, mv(), importPathFor(customer));
    QCOMPARE(applied(listing, plan), expected);
    // The caret is compared only for a complete plan; an incomplete one is checked by its missing
    // name, and that row's caret column goes unused.
    QCOMPARE(plan.complete, missing == "-");
    if (!plan.complete)
        QCOMPARE(plan.missingName, missing);
    else
        QCOMPARE(plan.caret, caret);
}

void TestCalibrationImport::planFailures_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("told"); // the start of what the operator reads
    // A value the chosen conversion cannot take stops the plan with a message naming the record
    // and quoting the value.
    QTest::newRow("6472 value no number") << customers::Meridallo << "" << Listing << "n/a"
                                          << "Calibration value of GAIN: Type mismatch: \"n/a\"";
    QTest::newRow("MX40 value no number") << customers::Kalden << models::Mx40 << Listing << "x"
                                          << "Calibration value of GAIN: Type mismatch: \"x\"";
    QTest::newRow("other edition, value the listing cannot hold")
        << customers::Kalden << "" << Listing << "12,5"
        << "Calibration value of GAIN: Type mismatch: \"12,5\"";
    // Every message starts with the empty string, so these rows only require that a last record
    // without a line end stops the plan.
    QTest::newRow("last record without line end") << customers::Kalden << ""
                                                  << "0\r\n2,GAIN,5"
                                                  << "7"
                                                  << "";
    QTest::newRow("last record without line end after LF records") << customers::Kalden << ""
                                                                   << "0\n2,VREF,1\n2,GAIN,5"
                                                                   << "7"
                                                                   << "";
}

void TestCalibrationImport::planFailures() {
    QFETCH(QString, customer);
    QFETCH(QString, model);
    QFETCH(QString, listing);
    QFETCH(QString, value);
    QFETCH(QString, told);
    resetModuleValues();
    mv().DeviceModel = model;
    // GAIN is the only name read, so each message concerns the GAIN record.
    setCalibration(mv(), {"GAIN=" + value});
    try {
        planImport(listing, mv(), importPathFor(customer));
        // Reaching QFAIL means planImport returned without throwing.
        QFAIL("the import went on");
    } catch (const platform::RuntimeError& e) {
        // The actual message is printed when it does not start as expected.
        QVERIFY2(e.message().startsWith(told), qPrintable(e.message()));
    }
}

void TestCalibrationImport::names_data() {
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("label1");
    QTest::addColumn<QString>("label2");
    // The proposed name puts "_" and the serial number before the extension; label2 is the loaded
    // path as the other label shows it.
    QTest::newRow("serial number") << "C:\\lists\\pump.txt"
                                   << "A123"
                                   << "C:\\lists\\pump_A123.txt"
                                   << "C:\\lists\\pump.txt";
    // Without a serial number the proposed name uses "xxx".
    QTest::newRow("no serial number") << "/data/pump.txt"
                                      << ""
                                      << "/data/pump_xxx.txt"
                                      << "/data/pump.txt";
    // What a controller sends never names a folder.
    QTest::newRow("slash in the serial number") << "/data/pump.txt"
                                                << "12/0345"
                                                << "/data/pump_12_0345.txt"
                                                << "/data/pump.txt";
    // Dots stay but each separator becomes "_", so "../..\x" gives ".._.._x" and names no folder.
    QTest::newRow("dots and separators in the serial number")
        << "/data/pump.txt" << QStringLiteral("../..\\x") << "/data/pump_.._.._x.txt"
        << "/data/pump.txt";
    // NUL, TAB and DEL each become "_" as well.
    QTest::newRow("control characters in the serial number")
        << "/data/pump.txt" << QString("A") + QChar(0) + "B\tC\x7f"
        << "/data/pump_A_B_C_.txt"
        << "/data/pump.txt";
    // 33 characters: the proposed name has 38 and is shortened, the path is not.
    const QString p33 = "/home/operator/lists/pump700a.txt";
    // The 29 characters before ".txt" plus "_A123.txt" make 38, over the label's 35, so the label
    // shows "..." and the last 35.
    QTest::newRow("proposed name shortened")
        << p33 << "A123"
        << "..." + QString(p33.chopped(4) + "_A123.txt").right(35) << p33;
    const QString p35 = "/home/operator/lists/pump700abc.txt";
    const QString p36 = "/home/operator/lists/pump700abcd.txt";
    // Exactly 35 characters fit the label whole; the proposed name has 31 + 8 = 39 and is
    // shortened.
    QTest::newRow("35 characters shown whole")
        << p35 << ""
        << "..." + QString(p35.chopped(4) + "_xxx.txt").right(35) << p35;
    // One character more and the loaded path too becomes "..." and its last 35, 38 characters in
    // all.
    QTest::newRow("36 characters shortened")
        << p36 << ""
        << "..." + QString(p36.chopped(4) + "_xxx.txt").right(35) << "..." + p36.right(35);
}

void TestCalibrationImport::names() {
    QFETCH(QString, loaded);
    QFETCH(QString, serial);
    QFETCH(QString, label1);
    QFETCH(QString, label2);
    // As the name labels show them.
    const auto label = [](const QString& path) { return widgets::shortenedPath(path, LabelChars); };
    QCOMPARE(label(proposedName(loaded, serial)), label1);
    QCOMPARE(label(loaded), label2);
    // The length check ties the label width to 35: a path keeps its own length up to 35 and shows
    // as 38 characters beyond that.
    QCOMPARE(label(loaded).size(), loaded.size() <= 35 ? loaded.size() : 38);
}

void TestCalibrationImport::shortPathFails() {
    // The three-character path "txt" is refused, while ".txt", four characters, is accepted and
    // leaves an empty stem, giving "_xxx.txt".
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, proposedName("txt", "A1"));
    QCOMPARE(proposedName(".txt", ""), QStringLiteral("_xxx.txt"));
}

// The tests run under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCalibrationImport)
#include "tst_calibrationimport.moc"
