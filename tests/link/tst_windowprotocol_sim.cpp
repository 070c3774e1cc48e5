// The window protocol and the prompt wait through the real serial layer,
// against the controller simulator on a pseudo-terminal.
#include "BootPrompt.h"
#include "ControllerSim.h"
#include "CpuTime.h"
#include "ModuleValues.h"
#include "RuntimeError.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "WindowProtocol.h"

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace platform;
using Framing = ControllerSim::Framing;

namespace {

// The program's side: settings, dialogs and an open port on the simulator.
struct SimLink {
    // The simulator is declared after the environment and before the port, so it is built before
    // the port opens its device and outlives the port on destruction, members being destroyed in
    // reverse order.
    TestEnvironment env;
    ControllerSim sim;
    SerialCommPort port;

    // Saves the simulator's device path as the COM1 setting, so that selecting port 1 opens the
    // pseudo-terminal. The input length of 1 is the default; the two boot-prompt tests set it back
    // to 0 before waiting.
    SimLink() {
        saveSetting("Ports", "COM1", sim.devicePath());
        port.setCommPort(1);
        port.setInputLen(1);
        port.setPortOpen(true);
    }
    // Expected start of the error message when the device disappears, with the simulator's path in
    // place of %1; vanishingDuringReadWindow compares only this prefix.
    QString lossText() const {
        return QStringLiteral("Connection lost on port COM1 (%1): ").arg(sim.devicePath());
    }
    // Waits up to 2000 ms for n received bytes, but on a timeout it only warns and still returns
    // what arrived, so the caller's QCOMPARE shows the actual bytes against the expected frame.
    QByteArray wire(qsizetype n) {
        if (!sim.waitForReceived(static_cast<int>(n), 2000))
            qWarning("the simulator received only %lld bytes",
                     qlonglong(sim.receivedBytes().size()));
        return sim.receivedBytes();
    }
};

// The longest time between two of the simulator's writes.
double longestGap(const QList<ControllerSim::Sent>& sent) {
    // Returns 0 when fewer than two writes were recorded. replyInPieces prints the result in
    // seconds, to tell a late simulator thread from a wrong wait.
    double longest = 0;
    for (qsizetype i = 1; i < sent.size(); ++i)
        longest = std::max(longest, sent[i].time - sent[i - 1].time);
    return longest;
}

} // namespace

class TestWindowProtocolSim : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requestBytesOnTheWire_data();
    void requestBytesOnTheWire();
    void halvornOnlyController();
    void silentController();
    void outcomes_data();
    void outcomes();
    void replyInPieces_data();
    void replyInPieces();
    void bootPromptInPieces();
    void vanishingDuringReadWindow();
    void vanishingDuringWaitBootPrompt();

private:
    // Replaced by init before each test function and each data row, so every row starts with a
    // fresh environment, simulator and open port.
    std::unique_ptr<SimLink> m_link;
};

void TestWindowProtocolSim::init() {
    m_link = std::make_unique<SimLink>();
}

void TestWindowProtocolSim::cleanup() {
    // Checks that every message box scripted with expectMsg was shown. On a failure QVERIFY2
    // returns before the reset, and the next init then replaces the link.
    if (m_link)
        QVERIFY2(m_link->env.dialogs.scriptDone(), "a scripted message box was not shown");
    m_link.reset();
}

void TestWindowProtocolSim::requestBytesOnTheWire_data() {
    QTest::addColumn<bool>("halvorn");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("result");

    // The expected bytes are compared whole against the transcript, and the read returns 0.
    QTest::newRow("standard read of window 8 at address 5") << false << 5 << 8 << false
                                                            << QByteArray("\x02\x85"
                                                                          "0080\x03"
                                                                          "8E")
                                                            << 0;
    // A write accepted by the controller returns 6, the ACK value, matching the "write accepted by
    // ACK" row in outcomes.
    QTest::newRow("Halvorn write of 000006 to window 108") << true << 5 << 108 << true
                                                           << QByteArray("\x09\x80\x80"
                                                                         "1081000006"
                                                                         "0E\x0d")
                                                           << 6;
}

void TestWindowProtocolSim::requestBytesOnTheWire() {
    QFETCH(bool, halvorn);
    QFETCH(int, address);
    QFETCH(int, window);
    QFETCH(bool, write);
    QFETCH(QByteArray, wire);
    QFETCH(int, result);
    SimLink& l = *m_link;
    l.sim.setAddress(address);
    // Both framings are answered here, so only the framing chosen by HalvornMode decides the wire
    // bytes. The padded " 12 " must come back as "12", so the read trims surrounding spaces.
    l.sim.setFraming(Framing::Both);
    l.sim.setWindow(8, " 12 ");
    mv().DeviceAddress = static_cast<std::int16_t>(address);
    mv().HalvornMode = halvorn;

    const auto w = static_cast<std::int16_t>(window);
    QString data;
    QCOMPARE(write ? WriteWindow(l.port, w, "000006") : ReadWindow(l.port, w, data), result);
    QCOMPARE(l.wire(wire.size()), wire);
    if (write)
        QCOMPARE(l.sim.window(108), QByteArray("000006"));
    else
        QCOMPARE(data, QString("12"));
}

void TestWindowProtocolSim::halvornOnlyController() {
    SimLink& l = *m_link;
    l.sim.setFraming(Framing::Halvorn);
    l.sim.setWindow(503, "7");
    // Both frames are built here while the mode is toggled, then the mode is reset to false, so
    // ReadWindow starts in the standard framing.
    const QByteArray standard = BuildReadFrame(503);
    mv().HalvornMode = true;
    const QByteArray halvorn = BuildReadFrame(503);
    mv().HalvornMode = false;

    l.env.dialogs.expectMsg("Halvorn mode enabled");
    QString data;
    QCOMPARE(ReadWindow(l.port, 503, data), 0);
    QCOMPARE(data, QString("7"));
    QCOMPARE(l.env.dialogs.shown().value(0).style, 48);
    // Two standard requests go unanswered before the switch to the Halvorn framing, which gets the
    // reply. The switch shows one box with style 48.
    QCOMPARE(l.wire(2 * standard.size() + halvorn.size()), standard + standard + halvorn);

    // The next call starts in the Halvorn framing and needs no switch.
    l.sim.clearTranscript();
    QCOMPARE(ReadWindow(l.port, 503, data), 0);
    QCOMPARE(l.wire(halvorn.size()), halvorn);
    QCOMPARE(l.env.dialogs.shown().size(), 1);
}

// A silent controller costs the read four requests and the write two. The write starts in the
// Halvorn framing left by the read, then falls back to the standard one. Each call shows one
// timeout box with the window number padded to three digits.
void TestWindowProtocolSim::silentController() {
    SimLink& l = *m_link;
    l.sim.setSilent(true);
    l.sim.setFraming(Framing::Both); // so that every request is listed
    l.env.dialogs.expectMsg("Timeout on win 008");
    l.env.dialogs.expectMsg("Timeout on win 108");
    QString data;
    const CallCost read = costOf([&] { QCOMPARE(ReadWindow(l.port, 8, data), -1); });
    const CallCost write = costOf([&] { QCOMPARE(WriteWindow(l.port, 108, "000006"), -1); });

    // Bounds that hold on a busy machine: the waits are not cut short, and
    // do not run on for long.
    QVERIFY2(read.wallMs >= 2000 && read.wallMs < 3000, qPrintable(QString::number(read.wallMs)));
    QVERIFY2(write.wallMs >= 1000 && write.wallMs < 2000,
             qPrintable(QString::number(write.wallMs)));
    QVERIFY2(sleptInTheKernel(read), qPrintable(costText(read)));
    // Each request becomes its kind character followed by H or S for its framing, e.g. "RS" for a
    // standard read.
    const auto kinds = [](const QList<ControllerSim::Request>& rs) {
        QString s;
        for (const ControllerSim::Request& r : rs)
            s += QString(QChar(r.kind)) + (r.framing == Framing::Halvorn ? 'H' : 'S');
        return s;
    };
    QCOMPARE(kinds(l.sim.requests()), QString("RSRSRHRHWHWS"));
}

void TestWindowProtocolSim::outcomes_data() {
    QTest::addColumn<bool>("write");
    // A refusal is the byte the simulator sends back instead of a reply.
    QTest::addColumn<int>("refusal");     // 0: none
    QTest::addColumn<QByteArray>("text"); // of window 503
    QTest::addColumn<QByteArray>("noise");
    QTest::addColumn<QByteArray>("rawReply"); // "": the simulator's own
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("messages");

    const QByteArray none;
    const auto nack = [](const char* hex) {
        return QStringList{QStringLiteral("NACK code %1on window 503").arg(hex)};
    };
    // A refusal's result is the byte's own value: '2' is 50 and gives 50. The box shows it in hex,
    // "32", directly followed by "on". The ACK value 6 prints as "6", with no leading zero.
    QTest::newRow("read refusal 2")
        << false << int('2') << none << none << none << 50 << "" << nack("32");
    QTest::newRow("read refusal 3")
        << false << int('3') << none << none << none << 51 << "" << nack("33");
    QTest::newRow("read refusal 4")
        << false << int('4') << none << none << none << 52 << "" << nack("34");
    QTest::newRow("read refusal 5")
        << false << int('5') << none << none << none << 53 << "" << nack("35");
    QTest::newRow("read answered by ACK")
        << false << 6 << none << none << none << 6 << "" << nack("6");
    // Write refusals show their own text per code instead of the NACK code.
    QTest::newRow("write refusal 2") << true << int('2') << none << none << none << 50 << ""
                                     << QStringList{"Unknown window:WIN 503"};
    QTest::newRow("write refusal 3") << true << int('3') << none << none << none << 51 << ""
                                     << QStringList{"Data type error: WIN503"};
    QTest::newRow("write refusal 4") << true << int('4') << none << none << none << 52 << ""
                                     << QStringList{"out of range: WIN503"};
    QTest::newRow("write refusal 5") << true << int('5') << none << none << none << 53 << ""
                                     << QStringList{"Window disabled: WIN503"};
    QTest::newRow("write accepted by ACK")
        << true << 0 << none << none << none << 6 << "" << QStringList{};
    const QString dataError = QStringLiteral("Data Error on Win 503\r\nNon ASCII chars");
    // Non-ASCII data gives -2 and three boxes from one request, and the text is still returned as
    // Latin-1.
    QTest::newRow("non-ASCII data")
        << false << 0 << QByteArray("\xe9t\xe9\t") << none << none << -2
        << QString::fromLatin1("\xe9t\xe9\t") << QStringList{dataError, dataError, dataError};
    // The noise, which includes 0x03 and 0x0d, is sent before the reply and is skipped.
    QTest::newRow("noise before the reply")
        << false << 0 << QByteArray(" 12 ") << QByteArray("zz\x03\x0d\x80") << none << 0 << "12"
        << QStringList{};
    // Bytes before the second 0x02 are dropped. The reply is read from that start byte, and " 7"
    // is trimmed to "7".
    QTest::newRow("second start byte restarts the reply") << false << 0 << none << none
                                                          << QByteArray("\x02\x80"
                                                                        "50\x02\x80"
                                                                        "5030 7\x03"
                                                                        "xx")
                                                          << 0 << "7" << QStringList{};
    // The "!!" in the checksum position does not stop a result of 0.
    QTest::newRow("wrong checksum is accepted") << false << 0 << none << none
                                                << QByteArray("\x02\x80"
                                                              "5030ok\x03"
                                                              "!!")
                                                << 0 << "ok" << QStringList{};
}

void TestWindowProtocolSim::outcomes() {
    QFETCH(bool, write);
    QFETCH(int, refusal);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, noise);
    QFETCH(QByteArray, rawReply);
    QFETCH(int, result);
    QFETCH(QString, data);
    QFETCH(QStringList, messages);
    SimLink& l = *m_link;
    if (refusal)
        l.sim.setRefusal(503, static_cast<unsigned char>(refusal));
    l.sim.setWindow(503, text);
    l.sim.setNoise(noise);
    if (!rawReply.isEmpty())
        l.sim.setNextRawReply(rawReply);
    for (const QString& m : messages)
        l.env.dialogs.expectMsg(m);

    // The preset "stale" shows that rows expecting "" have their output cleared, not left
    // untouched.
    QString got = QStringLiteral("stale");
    QCOMPARE(write ? WriteWindow(l.port, 503, "1") : ReadWindow(l.port, 503, got), result);
    if (!write)
        QCOMPARE(got, data);
    QCOMPARE(l.sim.requests().size(), 1); // answered at the first attempt
    // None of these outcomes switches the framing.
    QCOMPARE(mv().HalvornMode, false);
}

// The exact 0.5 s bound is the virtual clock's to test. On a real line the
// simulator's thread may send a piece late on a busy machine, stretching the
// gap before it: pieces that must be collected come a quarter second apart,
// half the limit.
void TestWindowProtocolSim::replyInPieces_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("result");
    // A reply of 8 + 2 = 10 bytes in pieces of 4 makes 3 pieces, so collecting it takes at least
    // (3 - 1) * 250 - 50 = 450 ms.
    QTest::newRow("pieces 0.25 s apart are collected whole") << QByteArray("12") << 4 << 250 << 0;
    // 15 characters, each 0.25 s after the one before: 3.5 s in all.
    QTest::newRow("a 15-character reply at 0.25 s gaps is collected whole")
        << QByteArray("1234567") << 1 << 250 << 0;
    // So long that only a stall of a second could let the second piece in.
    QTest::newRow("a gap over 0.5 s ends the wait") << QByteArray("12") << 4 << 1500 << -1;
}

void TestWindowProtocolSim::replyInPieces() {
    QFETCH(QByteArray, text);
    QFETCH(int, pieceSize);
    QFETCH(int, gapMs);
    QFETCH(int, result);
    SimLink& l = *m_link;
    l.sim.setWindow(8, text);
    l.sim.setReplyPieces(pieceSize, gapMs);
    // The reply is 8 bytes longer than the window text, split with ceiling division: "1234567"
    // with pieces of 1 gives 15 pieces and a minimum of 14 * 250 - 50 = 3450 ms.
    const int pieces = (8 + int(text.size()) + pieceSize - 1) / pieceSize;
    // The request is written directly, and ReceiveReply alone is timed, so no retry or framing
    // switch adds to the elapsed time.
    l.port.output(BuildReadFrame(8));
    QElapsedTimer t;
    t.start();
    QString data;
    const std::int16_t got = ReceiveReply(l.port, data);
    const qint64 ms = t.elapsed();
    QVERIFY2(got == result, qPrintable(QStringLiteral("%1; the simulator's longest gap: %2 s")
                                           .arg(got)
                                           .arg(longestGap(l.sim.sent()))));
    if (result == 0) {
        QCOMPARE(data, QString::fromLatin1(text));
        QVERIFY2(ms >= (pieces - 1) * gapMs - 50, qPrintable(QString::number(ms)));
    } else {
        // Ends half a second after the first piece.
        QVERIFY2(ms >= 500 && ms < gapMs, qPrintable(QString::number(ms)));
    }
}

void TestWindowProtocolSim::bootPromptInPieces() {
    SimLink& l = *m_link;
    // Input length 0 is set for the prompt wait, as in vanishingDuringWaitBootPrompt.
    l.port.setInputLen(0);
    const QByteArray answer("NEW Bootloader\r\n1 Erase\r\nChoice? ");
    l.sim.sendText(answer, 5, 20);
    // The returned text must be the whole answer, including the trailing "Choice? " with no line
    // end.
    QCOMPARE(WaitBootPrompt(l.port), QString::fromLatin1(answer));
}

// The loss leaves the request at once as the port's error: no box, no
// further attempt, no framing switch.
void TestWindowProtocolSim::vanishingDuringReadWindow() {
    SimLink& l = *m_link;
    l.sim.setSilent(true);
    // Without the vanishing the silent controller would hold the read for at least the 2000 ms
    // seen in silentController. The device disappears after 200.
    l.sim.vanishIn(200);
    QString data;
    const CallCost cost = costOf([&] {
        try {
            ReadWindow(l.port, 8, data);
            QFAIL("the read did not fail");
        } catch (const RuntimeError& e) {
            // The loss surfaces as a DeviceIO RuntimeError whose message starts with lossText.
            QCOMPARE(e.kind(), ErrorKind::DeviceIO);
            QVERIFY2(e.message().startsWith(l.lossText()), qPrintable(e.message()));
        }
    });
    // Well under the silent read's 2000 ms minimum, so the wait ends on the loss, not on a
    // timeout.
    QVERIFY2(cost.wallMs < 2000, qPrintable(QString::number(cost.wallMs)));
    QVERIFY2(sleptInTheKernel(cost), qPrintable(costText(cost)));
    // The port is closed after the loss, and only the first request was sent.
    QVERIFY(!l.port.portOpen());
    QCOMPARE(l.sim.requests().size(), 1);
    QCOMPARE(mv().HalvornMode, false);
    QCOMPARE(l.env.dialogs.shown().size(), 0);
}

void TestWindowProtocolSim::vanishingDuringWaitBootPrompt() {
    SimLink& l = *m_link;
    l.port.setInputLen(0);
    // The simulator sends only the first line before it disappears, so no prompt ever arrives. The
    // wait must throw, close the port and show no box.
    l.sim.sendText("NEW Bootloader\r\n");
    l.sim.vanishIn(200);
    const CallCost cost =
        costOf([&] { QVERIFY_THROWS_EXCEPTION(RuntimeError, WaitBootPrompt(l.port)); });
    QVERIFY2(cost.wallMs < 2000, qPrintable(QString::number(cost.wallMs)));
    QVERIFY2(sleptInTheKernel(cost), qPrintable(costText(cost)));
    QVERIFY(!l.port.portOpen());
    QCOMPARE(l.env.dialogs.shown().size(), 0);
}

QTEST_MAIN(TestWindowProtocolSim)
#include "tst_windowprotocol_sim.moc"
