// The window protocol on a fake port and the virtual clock: frames, reply
// parsing, retries, framing switches, message texts and the reply wait's timing.
#include "FakePort.h"
#include "ModuleValues.h"
#include "RuntimeError.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"
#include "WindowProtocol.h"

#include <QTest>
#include <QTimer>
#include <memory>

using namespace platform;

namespace {

using Arrivals = QList<std::pair<double, QByteArray>>;

// The second line that every "Data Error on Win" box carries after the window number.
const QString DataErrorTail = QStringLiteral("\r\nNon ASCII chars");

// `payload` (address, window digits, command, data; or address and code) framed
// as a reply in the given framing, with a checksum that is never checked.
QByteArray framed(const QByteArray& payload, bool halvorn) {
    // In the Halvorn framing the payload gets 0x09 and a fixed 0x80 in front and ends with CR
    // after the two checksum characters; the standard framing wraps it in STX and ETX, with the
    // checksum last. The literal "CS" fills the checksum places, which the reply parser does not
    // check.
    if (halvorn)
        return "\x09\x80" + payload + "CS\x0d";
    return "\x02" + payload + "\x03" + "CS";
}

// The first byte alone tells the framings apart: 0x09 for Halvorn, STX 0x02 for standard.
bool isHalvornFrame(const QByteArray& frame) {
    return frame.startsWith('\x09');
}

// A controller on the fake port answering the k-th request with replies[k] in
// the request's own framing; an empty or missing entry is silence.
void answerRequests(FakePort& port, const QByteArrayList& replies) {
    // The counter lives in a shared_ptr, so every copy of the lambda the port keeps counts the
    // same requests; replies[k] goes to the k-th request and arrives 0.05 s after it.
    auto count = std::make_shared<int>(0);
    port.onOutput([&port, replies, count](const QByteArray& request) {
        const int k = (*count)++;
        // Answering in the request's own framing lets a test see which framing each retry used.
        if (k < replies.size() && !replies[k].isEmpty())
            port.arrive(framed(replies[k], isHalvornFrame(request)), 0.05);
    });
}

void scheduleArrivals(FakePort& port, const Arrivals& arrivals) {
    for (const auto& [delay, bytes] : arrivals)
        port.arrive(bytes, delay);
}

// "S" and "H" for the framing of every request sent.
QString framingsSent(const FakePort& port) {
    QString s;
    for (const FakePort::Sent& sent : port.sent())
        s += isHalvornFrame(sent.bytes) ? 'H' : 'S';
    return s;
}

// Sets HalvornMode only for the build and restores it afterwards, so a sent request can be
// compared with the builder's output in that request's framing without changing the mode under
// test.
QByteArray frameIn(bool halvorn, const std::function<QByteArray()>& build) {
    const bool saved = mv().HalvornMode;
    mv().HalvornMode = halvorn;
    const QByteArray frame = build();
    mv().HalvornMode = saved;
    return frame;
}

// Expected data with bytes 0x7F and above need Latin-1, so each byte becomes one character with
// the same code.
QString latin1(const char* s) {
    return QString::fromLatin1(s);
}

} // namespace

// Exercises the frame builders, the checksum, reply parsing, retries and framing switches, each
// test on a fresh FakePort and TestEnvironment over the virtual clock.
class TestWindowProtocol : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requestFrames_data();
    void requestFrames();
    void frameCrc_data();
    void frameCrc();
    void refusedRequests_data();
    void refusedRequests();
    void codeHex_data();
    void codeHex();

    void receiveReply_data();
    void receiveReply();
    void receiveReplyTiming_data();
    void receiveReplyTiming();
    void trailingCharactersStayForTheNextAttempt();
    void staleInputIsClearedBeforeEachAttempt();
    void lostPort_data();
    void lostPort();

    void readWindow_data();
    void readWindow();
    void writeWindow_data();
    void writeWindow();
    void unansweredRequestsTakeTheirFullWaits();

private:
    VirtualClock m_clock;
    std::unique_ptr<TestEnvironment> m_env;
    // Created after the clock is installed, because FakePort schedules on it; held by pointer so
    // each test gets a fresh one.
    std::unique_ptr<FakePort> m_port;
};

void TestWindowProtocol::init() {
    m_clock.set(1000.0);
    setClock(&m_clock);
    m_env = std::make_unique<TestEnvironment>();
    m_port = std::make_unique<FakePort>(m_clock);
    // One character per read by default; the receiveReply rows set their own InputLen.
    m_port->setInputLen(1);
}

void TestWindowProtocol::cleanup() {
    // Every scripted box must have been shown; the port goes before the environment, and the clock
    // is uninstalled last because the port uses it.
    if (m_env)
        QVERIFY2(m_env->dialogs.scriptDone(), "a scripted message box was not shown");
    m_port.reset();
    m_env.reset();
    setClock(nullptr);
}

// --- request frames ---

void TestWindowProtocol::requestFrames_data() {
    QTest::addColumn<bool>("halvorn");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QByteArray>("frame");

    // Layout: start byte, address ORed with 0x80, window as three digits, '0' to read or '1' to
    // write, data, ETX, then FrameCrc as two hex digits; here 5 | 0x80 = 0x85.
    QTest::newRow("read window 8 at address 5") << false << 5 << 8 << false << ""
                                                << QByteArray("\x02\x85"
                                                              "0080\x03"
                                                              "8E");
    // The Halvorn frame starts 0x09 0x80 0x80, has no ETX and ends with CR after the checksum; its
    // checksum 0E is the XOR of the bytes after 0x09.
    QTest::newRow("Halvorn write of 000006 to window 108") << true << 0 << 108 << true << "000006"
                                                           << QByteArray("\x09\x80\x80"
                                                                         "1081000006"
                                                                         "0E\x0d");
    // Address 5 is not sent in the Halvorn framing; the XOR here is 0x08 and still prints as two
    // digits, "08".
    QTest::newRow("Halvorn ignores the address, checksum keeps its leading zero")
        << true << 5 << 8 << false << ""
        << QByteArray("\x09\x80\x80"
                      "0080"
                      "08\x0d");
    QTest::newRow("write data go unchanged, blanks included") << false << 0 << 503 << true << " 12 "
                                                              << QByteArray("\x02\x80"
                                                                            "5031 12 \x03"
                                                                            "87");
    // 127 | 0x80 = 0xFF, the highest address accepted; refusedRequests shows 128 refused.
    QTest::newRow("address 127 is byte 255") << false << 127 << 0 << false << ""
                                             << QByteArray("\x02\xff"
                                                           "0000\x03"
                                                           "FC");
    // A four-digit window number goes out as is, making the frame one character longer.
    QTest::newRow("window 1000 takes four digits") << false << 0 << 1000 << false << ""
                                                   << QByteArray("\x02\x80"
                                                                 "10000\x03"
                                                                 "B2");
    const QString longest(247, QLatin1Char('7'));
    // Three window digits, the command and 247 data characters make 251 characters, the most
    // accepted with a three-digit window.
    QTest::newRow("247 data characters fit") << false << 0 << 503 << true << longest
                                             << QByteArray("\x02\x80"
                                                           "5031" +
                                                           longest.toLatin1() + "\x03" + "B3");
}

void TestWindowProtocol::requestFrames() {
    QFETCH(bool, halvorn);
    QFETCH(int, address);
    QFETCH(int, window);
    QFETCH(bool, write);
    QFETCH(QString, data);
    QFETCH(QByteArray, frame);
    mv().HalvornMode = halvorn;
    mv().DeviceAddress = static_cast<std::int16_t>(address);
    const auto w = static_cast<std::int16_t>(window);
    QCOMPARE(write ? BuildWriteFrame(w, data) : BuildReadFrame(w), frame);
}

// FrameCrc XORs every byte after the first and prints the result as two upper-case hex digits:
// 0x85 ^ '0' ^ '0' ^ '8' ^ '0' ^ 0x03 = 0x8E.
void TestWindowProtocol::frameCrc_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("crc");
    QTest::newRow("read of window 8, address 5") << QByteArray("\x02\x85"
                                                               "0080\x03")
                                                 << QByteArray("8E");
    // With only the start byte there is nothing to XOR, which gives "00".
    QTest::newRow("start byte only") << QByteArray("\x02") << QByteArray("00");
    QTest::newRow("start byte left out") << QByteArray("\x3a\x0f") << QByteArray("0F");
    QTest::newRow("upper case") << QByteArray("\x09\x3a") << QByteArray("3A");
}

void TestWindowProtocol::frameCrc() {
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, crc);
    QCOMPARE(FrameCrc(frame), crc);
}

// Every row must throw OutOfRange, naming the offending value, before anything is sent, and must
// leave the framing as it was.
void TestWindowProtocol::refusedRequests_data() {
    QTest::addColumn<bool>("halvorn");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("named");

    QTest::newRow("address 128") << false << 128 << 8 << ""
                                 << "128";
    QTest::newRow("negative address") << false << -1 << 8 << ""
                                      << "-1";
    QTest::newRow("address 200 also in the Halvorn framing") << true << 200 << 8 << ""
                                                             << "200";
    QTest::newRow("negative window") << false << 0 << -8 << ""
                                     << "-8";
    // Both rows total 252 characters of window digits, command and data, one more than
    // requestFrames accepts; the message must contain 255.
    QTest::newRow("248 data characters")
        << false << 0 << 503 << QString(248, QLatin1Char('1')) << "255";
    QTest::newRow("four-digit window with 247 data characters")
        << true << 0 << 1000 << QString(247, QLatin1Char('1')) << "255";
    // The euro sign has no 8-bit code, so the message names it by its code point.
    QTest::newRow("character without an 8-bit code")
        << false << 0 << 503 << QString::fromUtf8("12\u20ac") << "U+20AC";
}

void TestWindowProtocol::refusedRequests() {
    QFETCH(bool, halvorn);
    QFETCH(int, address);
    QFETCH(int, window);
    QFETCH(QString, data);
    QFETCH(QString, named);
    mv().HalvornMode = halvorn;
    mv().DeviceAddress = static_cast<std::int16_t>(address);
    const auto w = static_cast<std::int16_t>(window);
    const auto expectRefusal = [&](const std::function<void()>& call) {
        try {
            call();
            QFAIL("the request was not refused");
        } catch (const RuntimeError& e) {
            QCOMPARE(e.kind(), ErrorKind::OutOfRange);
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
    };
    expectRefusal([&] { WriteWindow(*m_port, w, data); });
    // ReadWindow takes no data, so it is tried only on rows whose refusal does not rest on the
    // data.
    if (data.isEmpty()) {
        QString read;
        expectRefusal([&] { ReadWindow(*m_port, w, read); });
    }
    QVERIFY(m_port->sent().isEmpty());
    QCOMPARE(mv().HalvornMode, halvorn);
}

// CodeHex writes the code in upper-case hex with no leading zero: 6 gives "6", 21 gives "15", 0
// gives "0".
void TestWindowProtocol::codeHex_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("hex");
    QTest::newRow("ACK") << 6 << "6";
    QTest::newRow("NAK 21") << 21 << "15";
    // '2' is code 50, hex 32, the form the NACK messages use.
    QTest::newRow("refusal '2'") << 50 << "32";
    QTest::newRow("255") << 255 << "FF";
    QTest::newRow("0") << 0 << "0";
}

void TestWindowProtocol::codeHex() {
    QFETCH(int, code);
    QFETCH(QString, hex);
    QCOMPARE(CodeHex(static_cast<std::int16_t>(code)), hex);
}

// --- reply parsing ---

void TestWindowProtocol::receiveReply_data() {
    // After the start byte, two characters give the second one's code; four or more give a data
    // reply, result 0, with data from the sixth character on; any other count gives -1.
    QTest::addColumn<bool>("halvorn");
    QTest::addColumn<int>("inputLen");
    QTest::addColumn<QByteArrayList>("pieces"); // arriving 10 ms apart
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("data");

    // Standard framing, one character per read, the whole reply in one piece.
    const auto std1 = [](const char* name, const QByteArray& reply, int result,
                         const QString& data) {
        QTest::newRow(name) << false << 1 << QByteArrayList{reply} << result << data;
    };
    const auto hv1 = [](const char* name, const QByteArray& reply, int result,
                        const QString& data) {
        QTest::newRow(name) << true << 1 << QByteArrayList{reply} << result << data;
    };

    // Leading and trailing blanks are trimmed from the data.
    std1("data reply, blanks trimmed",
         "\x02\x80"
         "5030 12 \x03"
         "4A",
         0, "12");
    // ACK comes back as its code, 6; whether that counts as success is left to ReadWindow and
    // WriteWindow.
    std1("ACK",
         "\x02\x80\x06\x03"
         "85",
         6, "");
    std1("refusal 2",
         "\x02\x80"
         "2\x03"
         "xx",
         50, "");
    std1("refusal 3",
         "\x02\x80"
         "3\x03"
         "xx",
         51, "");
    std1("refusal 4",
         "\x02\x80"
         "4\x03"
         "xx",
         52, "");
    std1("refusal 5",
         "\x02\x80"
         "5\x03"
         "xx",
         53, "");
    std1("other code 0x15",
         "\x02\x80\x15\x03"
         "xx",
         21, "");
    std1("code 255",
         "\x02\x80\xff\x03"
         "xx",
         255, "");
    // Only blanks are trimmed: 127, TAB, CR and inner blanks stay in the data.
    std1("data keep 127, inner blanks, TAB and CR",
         "\x02\x80"
         "5030a\x7f b\x09\x0d"
         "c\x03"
         "xx",
         0,
         latin1("a\x7f b\x09\x0d"
                "c"));
    std1("8-bit data pass as their codes",
         "\x02\x80"
         "5030\xe9\xff\x03"
         "xx",
         0, latin1("\xe9\xff"));
    std1("four characters: data reply without data",
         "\x02\x80"
         "503\x03"
         "xx",
         0, "");
    std1("five characters: data reply without data",
         "\x02\x80"
         "5030\x03"
         "xx",
         0, "");
    std1("empty frame",
         "\x02\x03"
         "xx",
         -1, "");
    std1("one character",
         "\x02\x80\x03"
         "xx",
         -1, "");
    std1("three characters",
         "\x02\x80"
         "50\x03"
         "xx",
         -1, "");
    // Noise before the first STX is skipped, even ETX and CR.
    std1("noise before the start byte",
         "zz\x03\x0d\x80"
         "\x02\x80"
         "5030 12 \x03"
         "xx",
         0, "12");
    // A second STX drops what was gathered and starts a new frame.
    std1("second start byte restarts the frame",
         "\x02\x80"
         "50\x02\x80"
         "5030 7\x03"
         "xx",
         0, "7");
    // An STX restarts the frame even in the checksum place, so no frame is left to return.
    std1("start byte as the second checksum character leaves nothing",
         "\x02\x80\x06\x03"
         "A\x02",
         -1, "");
    // A frame needs its ETX and both checksum characters; without them the wait runs out and
    // returns -1.
    std1("checksum missing", "\x02\x80\x06\x03", -1, "");
    std1("end byte missing",
         "\x02\x80"
         "5030 12 ",
         -1, "");
    std1("checksum and window digits are not checked",
         "\x02\x80"
         "9990ok\x03"
         "!!",
         0, "ok");

    // A Halvorn reply carries its checksum before the CR, and its data come out trimmed as in the
    // standard framing.
    hv1("Halvorn data reply",
        "\x09\x80\x80"
        "5030 12 CS\x0d",
        0, "12");
    hv1("Halvorn ACK",
        "\x09\x80\x80\x06"
        "CS\x0d",
        6, "");
    hv1("Halvorn two characters", "\x09\x80\x80\x0d", -1, "");
    // The content between 0x09 and CR loses one leading 0x80 and its last two characters, then
    // follows the standard rules: 0x80 0x80 0x06 leaves nothing, and "AB" after the two 0x80
    // leaves one character.
    hv1("Halvorn three characters normalise to nothing", "\x09\x80\x80\x06\x0d", -1, "");
    hv1("Halvorn normalised to one character",
        "\x09\x80\x80"
        "AB\x0d",
        -1, "");
    hv1("Halvorn normalised to three characters",
        "\x09\x80\x80"
        "50AB\x0d",
        -1, "");
    // STX and ETX are plain data inside a Halvorn frame.
    hv1("Halvorn: STX and ETX are data",
        "\x09\x80\x80"
        "5030a\x02\x03"
        "bCS\x0d",
        0,
        latin1("a\x02\x03"
               "b"));
    hv1("Halvorn second start byte restarts the frame",
        "\x09\x80\x80"
        "50\x09\x80\x80"
        "5030 7CS\x0d",
        0, "7");
    // A standard frame is not recognised in Halvorn mode, so the wait returns -1.
    hv1("standard reply in Halvorn mode",
        "\x02\x80\x06\x03"
        "85",
        -1, "");

    // With InputLen 0 a read returns everything waiting, and a read of several characters is taken
    // as data; STX, ETX and checksum characters count only when they arrive alone, so a frame
    // delivered in one chunk never completes.
    QTest::newRow("whole frame in one chunk never ends") << false << 0
                                                         << QByteArrayList{"\x02\x80\x06\x03"
                                                                           "85"}
                                                         << -1 << "";
    QTest::newRow("control bytes alone, the rest in chunks") << false << 0
                                                             << QByteArrayList{"zz",
                                                                               "\x02",
                                                                               "\x80"
                                                                               "5030 12 ",
                                                                               "\x03",
                                                                               "A",
                                                                               "B"}
                                                             << 0 << "12";
    // The ETX in the middle chunk is data; the one read alone ends the frame.
    QTest::newRow("end byte inside a chunk is data") << false << 0
                                                     << QByteArrayList{"\x02",
                                                                       "\x80"
                                                                       "5030ab\x03",
                                                                       "\x03", "A", "B"}
                                                     << 0 << latin1("ab\x03");
    // "AB" read at once counts as one character, so the checksum stays one short and the wait
    // returns -1.
    QTest::newRow("both checksum characters in one chunk count as one")
        << false << 0 << QByteArrayList{"\x02", "\x80\x06", "\x03", "AB"} << -1 << "";
    // Halvorn chunks complete when 0x09 and CR each arrive alone.
    QTest::newRow("Halvorn chunks") << true << 0
                                    << QByteArrayList{"\x09",
                                                      "\x80\x80\x06"
                                                      "CS",
                                                      "\x0d"}
                                    << 6 << "";
}

void TestWindowProtocol::receiveReply() {
    QFETCH(bool, halvorn);
    QFETCH(int, inputLen);
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, result);
    QFETCH(QString, data);
    mv().HalvornMode = halvorn;
    m_port->setInputLen(inputLen);
    for (qsizetype i = 0; i < pieces.size(); ++i)
        m_port->arrive(pieces[i], 0.01 * static_cast<double>(i + 1));
    // Starting from "stale" shows the output is overwritten on every result, with an empty string
    // when the result is not 0.
    QString got = QStringLiteral("stale");
    QCOMPARE(ReceiveReply(*m_port, got), result);
    QCOMPARE(got, data);
    QVERIFY(got.isEmpty() || result == 0);
}

void TestWindowProtocol::receiveReplyTiming_data() {
    QTest::addColumn<Arrivals>("arrivals"); // seconds after the call
    QTest::addColumn<int>("result");
    QTest::addColumn<double>("end"); // seconds after the call the wait ends

    // With nothing arriving, the wait ends 0.5 s after the call.
    QTest::newRow("silence ends 0.5 s after the call") << Arrivals{} << -1 << 0.5;

    const QByteArray reply("\x02\x80"
                           "5030 12 \x03"
                           "xx");
    // Splits bytes into size-character pieces, the k-th arriving at 0.4 * k seconds, so each gap
    // stays under 0.5 s.
    const auto inPieces = [](const QByteArray& bytes, int size) {
        Arrivals pieces;
        for (qsizetype i = 0; i < bytes.size(); i += size)
            pieces.append({0.4 * static_cast<double>(pieces.size() + 1), bytes.mid(i, size)});
        return pieces;
    };
    // The 13-character reply in five pieces ends at 5 * 0.4 = 2.0 s: the 0.5 s limit restarts with
    // each arrival rather than bounding the whole wait.
    QTest::newRow("pieces 0.4 s apart are collected whole") << inPieces(reply, 3) << 0 << 2.0;
    const QByteArray reply15("\x02\x80"
                             "5030 1234 \x03"
                             "xx");
    // Fifteen single characters take 15 * 0.4 = 6.0 s and still arrive whole.
    QTest::newRow("a 15-character reply at 0.4 s gaps is collected whole")
        << inPieces(reply15, 1) << 0 << 6.0;

    // The gap from 0.1 s to 0.61 s exceeds 0.5 s, so the wait gives up at 0.1 + 0.5 = 0.6 s,
    // before the rest comes.
    QTest::newRow("a gap over 0.5 s ends the wait")
        << Arrivals{{0.1, reply.left(6)}, {0.61, reply.mid(6)}} << -1 << 0.6;

    Arrivals babble;
    for (int i = 1; i <= 400; ++i)
        babble.append({0.4 * i, "z"});
    // The character count also bounds the wait: 300 noise characters at 0.4 s gaps end it at 300 *
    // 0.4 = 120.0 s, though data keep coming.
    QTest::newRow("noise at 0.4 s gaps ends at its 300th character") << babble << -1 << 120.0;

    // 401 characters waiting at once end the wait at the same instant, since reading characters
    // that are already there takes no virtual time.
    QTest::newRow("300 characters without a frame end the wait")
        << Arrivals{{0.1, "\x02" + QByteArray(400, 'A')}} << -1 << 0.1;

    // 1 + 1 + 4 + 250 + 1 + 2 = 259 characters, under the 300 limit.
    const QByteArray longReply = "\x02\x80"
                                 "5030" +
                                 QByteArray(250, 'A') +
                                 "\x03"
                                 "xx";
    QTest::newRow("a long reply within 300 characters is taken")
        << Arrivals{{0.1, longReply}} << 0 << 0.1;
}

void TestWindowProtocol::receiveReplyTiming() {
    QFETCH(Arrivals, arrivals);
    QFETCH(int, result);
    QFETCH(double, end);
    scheduleArrivals(*m_port, arrivals);
    bool eventRan = false;
    QObject guard;
    // The zero-delay timer fires only if the event loop runs; ReceiveReply must not run it, unlike
    // WaitBootPrompt.
    QTimer::singleShot(0, &guard, [&eventRan] { eventRan = true; });
    const double start = m_clock.now();
    QString data;
    QCOMPARE(ReceiveReply(*m_port, data), result);
    const double elapsed = m_clock.now() - start;
    // Waits end on whole milliseconds, so "more than 0.5 s" lands 1 ms later.
    QVERIFY2(elapsed >= end - 1e-9 && elapsed <= end + 0.002, qPrintable(QString::number(elapsed)));
    QVERIFY2(!eventRan, "the reply wait let window events run");
}

void TestWindowProtocol::trailingCharactersStayForTheNextAttempt() {
    m_port->arrive("\x02\x80\x06\x03"
                   "85"
                   "after");
    QString data;
    QCOMPARE(ReceiveReply(*m_port, data), 6);
    // ReceiveReply stops after the second checksum character and leaves the five characters of
    // "after" in the port's input buffer.
    QCOMPARE(m_port->inBufferCount(), 5);
}

// This frame would answer window 8, but ReadWindow clears the input before each request, so all
// its quiet attempts time out: -1 and empty data.
void TestWindowProtocol::staleInputIsClearedBeforeEachAttempt() {
    m_port->arrive("\x02\x80"
                   "0080old\x03"
                   "xx");
    QString data;
    QCOMPARE(ReadWindow(*m_port, 8, data, true), -1);
    QCOMPARE(data, QString());
}

void TestWindowProtocol::lostPort_data() {
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("startHalvorn");
    QTest::addColumn<double>("vanishAfter"); // seconds after the first request; < 0: closed
    QTest::addColumn<int>("kind");

    const int notOpen = int(ErrorKind::PortNotOpen), lost = int(ErrorKind::DeviceIO);
    QTest::newRow("read on a closed port") << false << false << -1.0 << notOpen;
    QTest::newRow("write on a closed port") << true << true << -1.0 << notOpen;
    QTest::newRow("device lost while a read waits") << false << false << 0.2 << lost;
    QTest::newRow("device lost while a write waits") << true << false << 0.2 << lost;
    QTest::newRow("device lost in the Halvorn framing") << false << true << 0.2 << lost;
}

// A port that is gone is the caller's failure, not a missing reply: no box, no
// further attempt, no framing switch; the loss is told once, then the port is
// an ordinary closed one.
void TestWindowProtocol::lostPort() {
    QFETCH(bool, write);
    QFETCH(bool, startHalvorn);
    QFETCH(double, vanishAfter);
    QFETCH(int, kind);
    mv().HalvornMode = startHalvorn;
    // A negative vanishAfter closes the port before the call; otherwise the device is lost that
    // long after the first request goes out.
    if (vanishAfter < 0)
        m_port->setPortOpen(false);
    else
        m_port->onOutput([this, vanishAfter](const QByteArray&) { m_port->vanish(vanishAfter); });
    QString message;
    // The kind of the error the request ends with (0: none).
    const auto failure = [&] {
        try {
            QString data;
            if (write)
                WriteWindow(*m_port, 108, "000006");
            else
                ReadWindow(*m_port, 8, data);
        } catch (const RuntimeError& e) {
            message = e.message();
            return int(e.kind());
        }
        return 0;
    };
    const double start = m_clock.now();
    QCOMPARE(failure(), kind);
    // A lost device names the port in its message; a port closed from the start has no such
    // message to check.
    if (vanishAfter >= 0)
        QCOMPARE(message,
                 QStringLiteral("Connection lost on port COM1 (/dev/fake): the device vanished"));
    // A closed port sends nothing; a lost one sends just the first request, with no retry after
    // the loss.
    QCOMPARE(m_port->sent().size(), vanishAfter < 0 ? 0 : 1);
    // The call returns no later than the loss itself, without waiting out the rest of the 0.5 s
    // reply wait.
    QVERIFY(m_clock.now() - start <= std::max(vanishAfter, 0.0) + 1e-9);
    QCOMPARE(mv().HalvornMode, startHalvorn);
    QVERIFY(!m_port->portOpen());
    // Told once: from now on it is a closed port.
    QCOMPARE(failure(), int(ErrorKind::PortNotOpen));
    QCOMPARE(m_env->dialogs.shown().size(), 0);
}

// --- ReadWindow and WriteWindow ---

void TestWindowProtocol::readWindow_data() {
    // A read sends two requests in the current framing, then flips the mode and sends two more in
    // the other; the first reply ends the sequence.
    QTest::addColumn<bool>("startHalvorn");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<int>("window");
    QTest::addColumn<QByteArrayList>("replies"); // per request; "" is silence
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("framings"); // of the requests sent
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("endHalvorn");

    const QByteArray w8 = "\x80"
                          "0080";
    const QString dataError8 = "Data Error on Win 08" + DataErrorTail;

    // Trimmed data and result 0 end the read after one request.
    QTest::newRow("data reply at once")
        << false << false << 8 << QByteArrayList{w8 + " 12 "} << 0 << "12"
        << "S" << QStringList{} << false;
    QTest::newRow("second attempt answered")
        << false << false << 8 << QByteArrayList{"", w8 + "12"} << 0 << "12"
        << "SS" << QStringList{} << false;
    // A reply in the new framing keeps the flipped mode and shows a "Halvorn mode enabled" box.
    QTest::newRow("answered only after the switch")
        << false << false << 8 << QByteArrayList{"", "", w8 + "12"} << 0 << "12"
        << "SSH" << QStringList{"Halvorn mode enabled"} << true;
    QTest::newRow("fourth attempt answered")
        << false << false << 8 << QByteArrayList{"", "", "", w8 + "12"} << 0 << "12"
        << "SSHH" << QStringList{"Halvorn mode enabled"} << true;
    QTest::newRow("answered only after switching back")
        << true << false << 8 << QByteArrayList{"", "", w8 + "12"} << 0 << "12"
        << "HHS" << QStringList{"Halvorn mode disabled"} << false;
    // Silence uses all four attempts, shows one timeout box naming the window in three digits and
    // leaves the mode flipped, with no mode box.
    QTest::newRow("silence") << false << false << 8 << QByteArrayList{} << -1 << ""
                             << "SSHH" << QStringList{"Timeout on win 008"} << true;
    QTest::newRow("silence from Halvorn") << true << false << 503 << QByteArrayList{} << -1 << ""
                                          << "HHSS" << QStringList{"Timeout on win 503"} << false;
    // For a read, ACK is a refusal: the box gives the code in hex from CodeHex, followed directly
    // by "on window" and the three-digit window.
    QTest::newRow("ACK is a refusal")
        << false << false << 8 << QByteArrayList{"\x80\x06"} << 6 << ""
        << "S" << QStringList{"NACK code 6on window 008"} << false;
    QTest::newRow("refusal 2") << false << false << 8
                               << QByteArrayList{"\x80"
                                                 "2"}
                               << 50 << ""
                               << "S" << QStringList{"NACK code 32on window 008"} << false;
    QTest::newRow("refusal 5") << false << false << 8
                               << QByteArrayList{"\x80"
                                                 "5"}
                               << 53 << ""
                               << "S" << QStringList{"NACK code 35on window 008"} << false;
    QTest::newRow("code 21 on window 503")
        << false << false << 503 << QByteArrayList{"\x80\x15"} << 21 << ""
        << "S" << QStringList{"NACK code 15on window 503"} << false;
    // The refusal box comes before the mode box.
    QTest::newRow("refusal after the switch")
        << false << false << 8
        << QByteArrayList{"", "",
                          "\x80"
                          "3"}
        << 51 << ""
        << "SSH" << QStringList{"NACK code 33on window 008", "Halvorn mode enabled"} << true;
    // 127 and blanks count as ASCII.
    QTest::newRow("127 and blanks pass") << false << false << 8 << QByteArrayList{w8 + "a \x7f"}
                                         << 0 << latin1("a \x7f") << "S" << QStringList{} << false;
    // Each character below 32 or above 127 shows its own Data Error box, here TAB and 0x80; the
    // result is -2, but the data are still returned.
    QTest::newRow("one box per non-ASCII character")
        << false << false << 8 << QByteArrayList{w8 + "a\tb\x80"} << -2 << latin1("a\tb\x80") << "S"
        << QStringList{dataError8, dataError8} << false;
    QTest::newRow("TAB at the end is kept and refused")
        << false << false << 8 << QByteArrayList{w8 + "ab\t"} << -2 << "ab\t"
        << "S" << QStringList{dataError8} << false;
    // The data error box names window 8 as "08" and window 503 as "503".
    QTest::newRow("data error on window 503 after the switch")
        << false << false << 503
        << QByteArrayList{"", "",
                          "\x80"
                          "5030\x01"}
        << -2 << latin1("\x01") << "SSH"
        << QStringList{"Data Error on Win 503" + DataErrorTail, "Halvorn mode enabled"} << true;
    // Quiet suppresses every box, mode boxes included, while the retries and the switch still
    // happen.
    QTest::newRow("quiet silence") << false << true << 8 << QByteArrayList{} << -1 << ""
                                   << "SSHH" << QStringList{} << true;
    QTest::newRow("quiet switch") << false << true << 8 << QByteArrayList{"", "", w8 + "\x01"} << -2
                                  << latin1("\x01") << "SSH" << QStringList{} << true;
}

void TestWindowProtocol::readWindow() {
    QFETCH(bool, startHalvorn);
    QFETCH(bool, quiet);
    QFETCH(int, window);
    QFETCH(QByteArrayList, replies);
    QFETCH(int, result);
    QFETCH(QString, data);
    QFETCH(QString, framings);
    QFETCH(QStringList, messages);
    QFETCH(bool, endHalvorn);

    mv().HalvornMode = startHalvorn;
    // Requests carry address 5, yet replies with the 0x80 address byte are accepted.
    mv().DeviceAddress = 5;
    answerRequests(*m_port, replies);
    for (const QString& m : messages)
        m_env->dialogs.expectMsg(m);

    const auto w = static_cast<std::int16_t>(window);
    QString got = QStringLiteral("stale");
    QCOMPARE(ReadWindow(*m_port, w, got, quiet), result);
    QCOMPARE(got, data);
    QCOMPARE(framingsSent(*m_port), framings);
    // Every request, retries included, must equal BuildReadFrame's output in the framing it went
    // out in.
    for (const FakePort::Sent& s : m_port->sent())
        QCOMPARE(s.bytes, frameIn(isHalvornFrame(s.bytes), [w] { return BuildReadFrame(w); }));
    QCOMPARE(mv().HalvornMode, endHalvorn);
    for (const ScriptedDialogs::Shown& s : m_env->dialogs.shown()) {
        // Mode boxes use style 48; every other read box uses style 0.
        QCOMPARE(s.style, s.text.startsWith("Halvorn mode") ? 48 : 0);
        QCOMPARE(s.title, QString());
    }
}

// A write sends one request per framing, flipping the mode between them; unlike a read, it shows
// no mode box when answered after the switch.
void TestWindowProtocol::writeWindow_data() {
    QTest::addColumn<bool>("startHalvorn");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<int>("window");
    QTest::addColumn<QByteArrayList>("replies"); // per request; "" is silence
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("framings");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("endHalvorn");

    QTest::newRow("ACK") << false << false << 503 << QByteArrayList{"\x80\x06"} << 6 << "S"
                         << QStringList{} << false;
    // Any data reply counts as success with result 0; the write does not check its characters.
    QTest::newRow("data reply is accepted, non-ASCII or not") << false << false << 503
                                                              << QByteArrayList{"\x80"
                                                                                "5031\x01\xff"}
                                                              << 0 << "S" << QStringList{} << false;
    QTest::newRow("Halvorn-only controller, no mode message")
        << false << false << 108 << QByteArrayList{"", "\x80\x06"} << 6 << "SH" << QStringList{}
        << true;
    // Silence: two requests, one timeout box, and the mode left flipped.
    QTest::newRow("silence") << false << false << 108 << QByteArrayList{} << -1 << "SH"
                             << QStringList{"Timeout on win 108"} << true;
    QTest::newRow("silence from Halvorn, window 8")
        << true << false << 8 << QByteArrayList{} << -1 << "HS" << QStringList{"Timeout on win 008"}
        << false;
    // Codes '2' to '5' each show their own message naming the window; other codes fall back to the
    // NACK text that reads use.
    QTest::newRow("refusal 2") << false << false << 503
                               << QByteArrayList{"\x80"
                                                 "2"}
                               << 50 << "S" << QStringList{"Unknown window:WIN 503"} << false;
    QTest::newRow("refusal 3") << false << false << 503
                               << QByteArrayList{"\x80"
                                                 "3"}
                               << 51 << "S" << QStringList{"Data type error: WIN503"} << false;
    QTest::newRow("refusal 4") << false << false << 503
                               << QByteArrayList{"\x80"
                                                 "4"}
                               << 52 << "S" << QStringList{"out of range: WIN503"} << false;
    QTest::newRow("refusal 5") << false << false << 8
                               << QByteArrayList{"\x80"
                                                 "5"}
                               << 53 << "S" << QStringList{"Window disabled: WIN008"} << false;
    QTest::newRow("other code") << false << false << 503 << QByteArrayList{"\x80\x15"} << 21 << "S"
                                << QStringList{"NACK code 15on window 503"} << false;
    QTest::newRow("quiet silence")
        << false << true << 108 << QByteArrayList{} << -1 << "SH" << QStringList{} << true;
    // Quiet suppresses the refusal box but still returns the code.
    QTest::newRow("quiet refusal") << false << true << 503
                                   << QByteArrayList{"\x80"
                                                     "4"}
                                   << 52 << "S" << QStringList{} << false;
}

void TestWindowProtocol::writeWindow() {
    QFETCH(bool, startHalvorn);
    QFETCH(bool, quiet);
    QFETCH(int, window);
    QFETCH(QByteArrayList, replies);
    QFETCH(int, result);
    QFETCH(QString, framings);
    QFETCH(QStringList, messages);
    QFETCH(bool, endHalvorn);

    mv().HalvornMode = startHalvorn;
    answerRequests(*m_port, replies);
    for (const QString& m : messages)
        m_env->dialogs.expectMsg(m);

    const auto w = static_cast<std::int16_t>(window);
    const QString data = QStringLiteral("000006");
    QCOMPARE(WriteWindow(*m_port, w, data, quiet), result);
    QCOMPARE(framingsSent(*m_port), framings);
    for (const FakePort::Sent& s : m_port->sent())
        QCOMPARE(s.bytes,
                 frameIn(isHalvornFrame(s.bytes), [&] { return BuildWriteFrame(w, data); }));
    QCOMPARE(mv().HalvornMode, endHalvorn);
    for (const ScriptedDialogs::Shown& s : m_env->dialogs.shown()) {
        // Every write box uses style 0 and the program's title.
        QCOMPARE(s.style, 0);
        QCOMPARE(s.title, QString());
    }
}

void TestWindowProtocol::unansweredRequestsTakeTheirFullWaits() {
    m_env->dialogs.acceptAllMessages();
    QString data;
    double start = m_clock.now();
    QCOMPARE(ReadWindow(*m_port, 8, data), -1);
    const double read = m_clock.now() - start;
    // Four silent attempts of 0.5 s each make 2.0 s, with 10 ms allowed for millisecond rounding.
    QVERIFY2(read >= 2.0 && read <= 2.01, qPrintable(QString::number(read)));

    start = m_clock.now();
    QCOMPARE(WriteWindow(*m_port, 8, "1"), -1);
    const double write = m_clock.now() - start;
    // The write begins in the Halvorn framing the read left behind and, with one attempt per
    // framing, takes 2 * 0.5 = 1.0 s.
    QVERIFY2(write >= 1.0 && write <= 1.01, qPrintable(QString::number(write)));

    // Successive unanswered reads alternate the framing they start with.
    QCOMPARE(framingsSent(*m_port), QString("SSHHHS"));
}

QTEST_MAIN(TestWindowProtocol)
#include "tst_windowprotocol.moc"
