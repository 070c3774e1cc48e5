/*
 * Tests the numeric conversions in numbers. Val reads the leading number of a text leniently,
 * including &H and &O forms with a 16- or 32-bit sign, and toNumber reads a whole text strictly.
 * CInt and CLng round half to even and raise Overflow out of range; CLng also takes a QVariant.
 * Str and Hex format numbers, and CCur and StrCur handle fixed point. Errors are RuntimeError
 * carrying a kind; errorOf turns a call into that kind, or nullopt when nothing was raised, so
 * data rows can list the expected kind beside the value.
 */
#include "Numbers.h"
#include "RuntimeError.h"

#include <QTest>
#include <cmath>
#include <optional>

using namespace numbers;
using platform::ErrorKind;
using platform::RuntimeError;

// These declarations let ErrorKind and std::optional<ErrorKind> be QTest data columns.
Q_DECLARE_METATYPE(platform::ErrorKind)
Q_DECLARE_METATYPE(std::optional<platform::ErrorKind>)

namespace {

// Runs a conversion; the error kind it raised, or nothing when it did not.
template <typename F> std::optional<ErrorKind> errorOf(F&& f) {
    // Only RuntimeError is caught, so any other exception still escapes and fails the test. The
    // callable's result is discarded, so cases store it through a capture.
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.kind();
    }
    return std::nullopt;
}

} // namespace

class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void lenientVal_data();
    void lenientVal();
    void lenientValOverflow_data();
    void lenientValOverflow();
    void strictReading_data();
    void strictReading();
    void halvesToEven_data();
    void halvesToEven();
    void wholeNumbers_data();
    void wholeNumbers();
    void wholeNumberOfAnyValue_data();
    void wholeNumberOfAnyValue();
    void strAndHex();
    void fixedPoint_data();
    void fixedPoint();
};

// Blanks and tabs are skipped anywhere, not only around the number. Reading stops at the first
// character that cannot continue it and returns what was read; with nothing readable the result is
// 0. Hex and octal values up to 0xFFFF are 16-bit signed whatever the digit count: &HB600 is 46592
// - 65536 = -18944. Larger values are 32-bit signed. A sign before '&', or '&' without H or O,
// gives 0.
void TestNumbers::lenientVal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain decimal") << "1234" << 1234.0;
    QTest::newRow("negative") << "-17" << -17.0;
    QTest::newRow("plus sign") << "+17" << 17.0;
    QTest::newRow("fraction") << "2.5" << 2.5;
    QTest::newRow("fraction without integer part") << "-.25" << -0.25;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("blanks anywhere") << " 1 2 . 5" << 12.5;
    QTest::newRow("tabs anywhere") << "\t-1\t0" << -10.0;
    QTest::newRow("exponent") << "1.5E3" << 1500.0;
    QTest::newRow("negative exponent") << "25e-1" << 2.5;
    QTest::newRow("exponent without digits stops") << "7E+" << 7.0;
    // Underflow quietly gives 0, unlike 1e400, which raises Overflow below.
    QTest::newRow("tiny is zero") << "1e-400" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("point only") << "." << 0.0;
    QTest::newRow("leading number taken") << "12abc" << 12.0;
    QTest::newRow("stops at second point") << "1.2.3" << 1.2;
    QTest::newRow("stops at plus") << "16+4" << 16.0;
    QTest::newRow("hex") << "&H400" << 1024.0;
    QTest::newRow("hex lower case") << "&hff" << 255.0;
    QTest::newRow("hex 7FFF") << "&H7FFF" << 32767.0;
    QTest::newRow("hex 8000 is 16-bit negative") << "&H8000" << -32768.0;
    QTest::newRow("hex B600") << "&HB600" << -18944.0;
    QTest::newRow("hex FFFF") << "&HFFFF" << -1.0;
    QTest::newRow("hex leading zeros still 16-bit") << "&H0000FFFF" << -1.0;
    QTest::newRow("hex 10000 is 32-bit") << "&H10000" << 65536.0;
    QTest::newRow("hex FFFFFFFF") << "&HFFFFFFFF" << -1.0;
    QTest::newRow("hex 80000000") << "&H80000000" << -2147483648.0;
    QTest::newRow("hex with blanks") << "& H 1 0" << 16.0;
    QTest::newRow("hex stops at non-digit") << "&H1G" << 1.0;
    QTest::newRow("hex without digits") << "&H" << 0.0;
    QTest::newRow("octal") << "&O17" << 15.0;
    QTest::newRow("octal stops at 8") << "&O178" << 15.0;
    QTest::newRow("octal 177777") << "&O177777" << -1.0;
    QTest::newRow("ampersand alone") << "&17" << 0.0;
    QTest::newRow("sign before hex") << "-&H10" << 0.0;
}

void TestNumbers::lenientVal() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(Val(text), expected);
}

void TestNumbers::lenientValOverflow_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("hex past 32 bits") << "&H100000000";
    // &O40000000000 is 4 * 8^10 = 2^32, one past 32 bits, like &H100000000.
    QTest::newRow("octal past 32 bits") << "&O40000000000";
    QTest::newRow("decimal past double") << "1e400";
}

void TestNumbers::lenientValOverflow() {
    QFETCH(QString, text);
    QCOMPARE(errorOf([&] { Val(text); }), ErrorKind::Overflow);
}

// toNumber accepts blanks only around one complete number. Any other text raises TypeMismatch,
// with the text quoted in the message. A row marked invalid that converts without error fails the
// QVERIFY2 after the compare.
void TestNumbers::strictReading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");
    QTest::newRow("decimal") << "1234" << true << 1234.0;
    QTest::newRow("blanks around") << "  -5 " << true << -5.0;
    QTest::newRow("tabs around") << "\t7\t" << true << 7.0;
    QTest::newRow("fraction") << "3.5" << true << 3.5;
    QTest::newRow("exponent") << "1E3" << true << 1000.0;
    QTest::newRow("hex") << "&HFFFF" << true << -1.0;
    QTest::newRow("octal") << "&O10" << true << 8.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks only") << "   " << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("trailing letters") << "12abc" << false << 0.0;
    QTest::newRow("blank inside") << "1 2" << false << 0.0;
    QTest::newRow("exponent without digits") << "1E" << false << 0.0;
    QTest::newRow("hex without digits") << "&H" << false << 0.0;
    QTest::newRow("hex with bad digit") << "&H1G" << false << 0.0;
    QTest::newRow("sign only") << "+" << false << 0.0;
}

void TestNumbers::strictReading() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, expected);
    try {
        QCOMPARE(toNumber(text), expected);
        QVERIFY2(valid, "accepted a text that is not one number");
    } catch (const RuntimeError& e) {
        QVERIFY2(!valid, qPrintable(e.message()));
        QCOMPARE(e.kind(), ErrorKind::TypeMismatch);
        QVERIFY(e.message().contains('"' + text + '"'));
    }
}

void TestNumbers::halvesToEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("3.5") << 3.5 << 4;
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("-2.5") << -2.5 << -2;
    QTest::newRow("-3.5") << -3.5 << -4;
    QTest::newRow("2.6") << 2.6 << 3;
    QTest::newRow("-2.4") << -2.4 << -2;
    QTest::newRow("whole") << 7.0 << 7;
}

void TestNumbers::halvesToEven() {
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(CLng(value), expected);
}

void TestNumbers::wholeNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("16: 32767") << "32767" << 16 << true << qint64(32767);
    QTest::newRow("16: 32767.5 rounds up out") << "32767.5" << 16 << false << qint64(0);
    QTest::newRow("16: 32766.5 rounds to even") << "32766.5" << 16 << true << qint64(32766);
    QTest::newRow("16: -32768") << "-32768" << 16 << true << qint64(-32768);
    QTest::newRow("16: -32769") << "-32769" << 16 << false << qint64(0);
    QTest::newRow("16: &HFFFF") << "&HFFFF" << 16 << true << qint64(-1);
    QTest::newRow("16: &H10000") << "&H10000" << 16 << false << qint64(0);
    QTest::newRow("32: 2147483647") << "2147483647" << 32 << true << qint64(2147483647);
    QTest::newRow("32: 2147483648") << "2147483648" << 32 << false << qint64(0);
    QTest::newRow("32: -2147483648") << "-2147483648" << 32 << true << qint64(-2147483648LL);
    QTest::newRow("32: -2147483648.5 to even")
        << "-2147483648.5" << 32 << true << qint64(-2147483648LL);
    QTest::newRow("32: -2147483649") << "-2147483649" << 32 << false << qint64(0);
    QTest::newRow("32: &HFFFFFFFF") << "&HFFFFFFFF" << 32 << true << qint64(-1);
    QTest::newRow("32: 2.5") << "2.5" << 32 << true << qint64(2);
    QTest::newRow("32: -1") << "-1" << 32 << true << qint64(-1);
}

void TestNumbers::wholeNumbers() {
    QFETCH(QString, text);
    QFETCH(int, bits);
    QFETCH(bool, fits);
    QFETCH(qint64, expected);
    qint64 got = 0;
    // When Overflow is raised, got stays 0.
    const auto err = errorOf([&] { got = bits == 16 ? CInt(text) : CLng(text); });
    if (fits) {
        QCOMPARE(err, std::nullopt);
        QCOMPARE(got, expected);
    } else {
        QCOMPARE(err, ErrorKind::Overflow);
    }
}

// A null variant gives 0 and true gives -1. A double rounds half to even, and a string is read as
// text with blanks around it allowed. An empty string raises TypeMismatch unlike a null variant,
// 2^40 as unsigned raises Overflow, and a QByteArray raises TypeMismatch.
void TestNumbers::wholeNumberOfAnyValue_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<std::optional<ErrorKind>>("error");
    const std::optional<ErrorKind> none;
    QTest::newRow("empty is 0") << QVariant() << 0 << none;
    QTest::newRow("True is -1") << QVariant(true) << -1 << none;
    QTest::newRow("int") << QVariant(-7) << -7 << none;
    QTest::newRow("double halves to even") << QVariant(4.5) << 4 << none;
    QTest::newRow("text") << QVariant(" &H1F ") << 31 << none;
    QTest::newRow("large unsigned")
        << QVariant(quint64(1) << 40) << 0 << std::optional(ErrorKind::Overflow);
    QTest::newRow("empty text") << QVariant(QString()) << 0
                                << std::optional(ErrorKind::TypeMismatch);
    QTest::newRow("bytes") << QVariant(QByteArray("12")) << 0
                           << std::optional(ErrorKind::TypeMismatch);
}

void TestNumbers::wholeNumberOfAnyValue() {
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    QFETCH(std::optional<ErrorKind>, error);
    std::int32_t got = 0;
    // got stays 0 when an error is raised, which is why the error rows expect 0.
    QCOMPARE(errorOf([&] { got = CLng(value); }), error);
    QCOMPARE(got, expected);
}

// Str puts a space before a non-negative number and '-' before a negative one, and 1e20 comes out
// in exponent form. Hex prints a negative 16-bit value as four digits (-1 gives FFFF) and a
// negative value below that range as eight (-32769 gives FFFF7FFF).
void TestNumbers::strAndHex() {
    QCOMPARE(Str(1234), QString(" 1234"));
    QCOMPARE(Str(-5), QString("-5"));
    QCOMPARE(Str(0), QString(" 0"));
    QCOMPARE(Str(2.5), QString(" 2.5"));
    QCOMPARE(Str(-0.125), QString("-0.125"));
    QCOMPARE(Str(1e20), QString(" 1E+20"));
    QCOMPARE(Hex(255), QString("FF"));
    QCOMPARE(Hex(0), QString("0"));
    QCOMPARE(Hex(-1), QString("FFFF"));
    QCOMPARE(Hex(-18944), QString("B600"));
    QCOMPARE(Hex(65536), QString("10000"));
    QCOMPARE(Hex(-32769), QString("FFFF7FFF"));
}

// CCur keeps the value times 10000 as a 64-bit count, rounding the fifth decimal: 1.23456 becomes
// 12345.6, then 12346. 1e15 becomes 1e19, past the 64-bit maximum of about 9.22e18, so it
// overflows, as NaN does. StrCur formats the count like Str, dropping trailing zeros.
void TestNumbers::fixedPoint_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<ErrorKind>>("error");
    const std::optional<ErrorKind> none;
    QTest::newRow("whole") << 1234.0 << qint64(12340000) << " 1234" << none;
    QTest::newRow("negative") << -5.0 << qint64(-50000) << "-5" << none;
    QTest::newRow("zero") << 0.0 << qint64(0) << " 0" << none;
    QTest::newRow("fraction without trailing zeros") << 2.5 << qint64(25000) << " 2.5" << none;
    QTest::newRow("small negative fraction") << -0.0625 << qint64(-625) << "-0.0625" << none;
    QTest::newRow("fifth decimal rounds") << 1.23456 << qint64(12346) << " 1.2346" << none;
    QTest::newRow("beyond 32 bits") << 4294967296.5 << qint64(42949672965000) << " 4294967296.5"
                                    << none;
    QTest::newRow("beyond the count") << 1e15 << qint64(0) << QString() << std::optional(ErrorKind::Overflow);
    QTest::newRow("not a number") << std::nan("") << qint64(0) << QString()
                                  << std::optional(ErrorKind::Overflow);
}

void TestNumbers::fixedPoint() {
    QFETCH(double, value);
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QFETCH(std::optional<ErrorKind>, error);
    std::int64_t got = 0;
    QCOMPARE(errorOf([&] { got = CCur(value); }), error);
    QCOMPARE(got, count);
    // StrCur is checked only when CCur succeeded, since got is 0 after an error.
    if (!error)
        QCOMPARE(StrCur(got), text);
}

QTEST_MAIN(TestNumbers)
#include "tst_numbers.moc"
