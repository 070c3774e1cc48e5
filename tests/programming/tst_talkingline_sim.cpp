// Every wait that goes on as characters come ends on a line that keeps
// talking without a pause, through the real serial layer against the
// simulated controller: each with its outcome, within its bound.
#include "BootOpsFixture.h"
#include "BootPrompt.h"
#include "LinkLimits.h"
#include "ModuleValues.h"
#include "MonitorRecorder.h"
#include "ProgrammingLimits.h"
#include "SRecords.h"
#include "ScaledClock.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "SharedNames.h"
#include "TalkingLine.h"
#include "TestEnvironment.h"
#include "WindowProtocol.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

using namespace programming;
using namespace programminglimits;
using Outcome = MonitorDownload::Outcome;

namespace {

// Far longer than any bound below: a wait that only ends when the talking
// stops shows as one far past its bound.
constexpr int TalkSeconds = 20;

// The program's port open at the bootloader's link on a controller that
// answers nothing and only talks, with a clock on which the limits of
// seconds pass five times faster; the talking keeps its real pace, and so
// stays closer than the 50 ms a burst ends after.
struct TalkRig {
    static constexpr int Scale = 5;
    // Late wake-ups of a busy machine, on the program's clock.
    static constexpr double Slack = 0.5 * Scale;

    TestEnvironment env;
    ScaledClock clock{Scale};
    ControllerSim sim;
    platform::SerialCommPort port;
    RecordingDisplay display;
    ControlImage image;
    BootOperations ops{port, display, display, image};
    MonitorRecorder monitor;

    TalkRig() {
        platform::setClock(&clock);
        env.dialogs.acceptAllMessages();
        sim.setSilent(true);
        platform::saveSetting("Ports", "COM1", sim.devicePath());
        port.setCommPort(1);
        port.setHandshaking(platform::Handshaking::XOnXOff);
        port.setSettings(lines::Slow);
        port.setPortOpen(true);
        mv().ProgramFile =
            env.writeProgramFile("prog.s19", srec::listing(QByteArray(96, 'P'), 0x4000));
    }
    ~TalkRig() {
        // The handler of a test may refer to what that test held.
        sim.onReceive(nullptr);
        platform::setClock(nullptr);
    }
    QString shown() const { return env.dialogs.shownTexts().join(" | "); }
};

// The time the line takes to say `n` characters, on the program's clock.
constexpr double saying(int n) {
    return secondsToSay(n) * TalkRig::Scale;
}

// One wait on the talking line; returns its outcome in words.
using Wait = std::function<QString(TalkRig&)>;

// A bootloader operation, told by the message it shows.
Wait showing(void (BootOperations::*operation)()) {
    return [operation](TalkRig& r) {
        (r.ops.*operation)();
        return r.shown();
    };
}

} // namespace

Q_DECLARE_METATYPE(Wait)

class TestTalkingLineSim : public QObject {
    Q_OBJECT
private slots:
    void init() { m_rig.emplace(); }
    void cleanup() {
        m_rig.reset();
        unloadMonitorForm();
    }

    void waitEnds_data();
    void waitEnds();
    void monitorReplies();

private:
    std::optional<TalkRig> m_rig;
};

void TestTalkingLineSim::waitEnds_data() {
    QTest::addColumn<Wait>("wait");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<double>("bound"); // seconds on the program's clock

    QTest::newRow("bootloader reply collection: capped")
        << Wait([](TalkRig& r) { return r.ops.CollectReply().isEmpty() ? "nothing" : "a burst"; })
        << "a burst" << ReplyBurstLimitSeconds;
    QTest::newRow("FLASH erase: its limit, then the last collection")
        << showing(&BootOperations::FlashErase) << "Flash erase error"
        << FlashEraseLimitSeconds + ReplyBurstLimitSeconds;
    QTest::newRow("HV FLASH erase: its limit, then the last collection")
        << showing(&BootOperations::FlashEraseHV) << "Flash erase error"
        << FlashEraseHVLimitSeconds + ReplyBurstLimitSeconds;
    QTest::newRow("EEPROM erase: two collections")
        << showing(&BootOperations::EepromErase) << "EEprom erase error"
        << 2 * ReplyBurstLimitSeconds;
    QTest::newRow("download: the first record's answer")
        << showing(&BootOperations::FlashProgram) << "Flash program error"
        << RecordAnswerLimitSeconds;
    QTest::newRow("bootloader prompt: 3 s from the call")
        << Wait([](TalkRig& r) { return WaitBootPrompt(r.port).isEmpty() ? "none" : "a prompt"; })
        << "none" << linklimits::BootPromptLimitSeconds;
    // Both framings, two attempts each, each ended by its count of characters.
    QTest::newRow("window read: four replies cut short") << Wait([](TalkRig& r) {
        QString data;
        return QString::number(ReadWindow(r.port, 503, data, true));
    }) << "-1" << saying(2 * linklimits::ReadAttemptsPerFraming * linklimits::ReplyLimitChars);
    QTest::newRow("window write: two replies cut short")
        << Wait([](TalkRig& r) { return QString::number(WriteWindow(r.port, 999, "1", true)); })
        << "-1" << saying(2 * linklimits::WriteAttemptsPerFraming * linklimits::ReplyLimitChars);
    QTest::newRow("monitor CRC check: its latest time") << Wait([](TalkRig& r) {
        r.port.setPortOpen(false); // as the monitor-mode entry leaves it
        MonitorDownload download(r.port, r.monitor, QString());
        download.run("12AB");
        return r.shown();
    }) << "CRC - Invalid Parameter Structure" << (CrcReplyMs + CrcReplyQuietMs) / 1000.0;
}

void TestTalkingLineSim::waitEnds() {
    QFETCH(Wait, wait);
    QFETCH(QString, outcome);
    QFETCH(double, bound);
    TalkRig& r = *m_rig;
    keepTalking(r.sim, TalkSeconds);
    const double start = r.clock.now();
    QCOMPARE(wait(r), outcome);
    const double took = r.clock.now() - start;
    QVERIFY2(took < bound + TalkRig::Slack,
             qPrintable(QStringLiteral("%1 s, bound %2 s").arg(took).arg(bound)));
}

// The controller matches the CRC, then keeps talking: every write and read
// reply is complete at once, so the download ends, its read-backs no bytes
// it wrote. On the real clock, so that the lone CR stays alone however late
// the program reads it.
void TestTalkingLineSim::monitorReplies() {
    constexpr int TalkAfterMs = 1000;
    TalkRig& r = *m_rig;
    platform::setClock(nullptr);
    r.port.setPortOpen(false);
    mv().ParameterFile = r.env.writeProgramFile("param.txt", "0\r\n2,A,1\r\n2,B,2\r\n");
    auto answered = std::make_shared<std::atomic<bool>>(false);
    r.sim.onReceive([&sim = r.sim, answered](const QByteArray& received) {
        if (received.contains("C12AB\r") && !answered->exchange(true)) {
            sim.sendText("\r");
            keepTalking(sim, TalkSeconds, TalkAfterMs);
        }
        return QByteArray();
    });
    MonitorDownload download(r.port, r.monitor, QString());
    QElapsedTimer wall;
    wall.start();

    QCOMPARE(download.run("12AB"), Outcome::Finished);
    QCOMPARE(r.monitor.result, QString("FAIL"));
    QCOMPARE(MonitorRecorder::listParError().size(), 1 + 2);
    // Not one reply waited for its silence.
    QVERIFY2(wall.elapsed() < TalkAfterMs + MonitorReplySilenceMs,
             qPrintable(QString::number(wall.elapsed())));
}

QTEST_MAIN(TestTalkingLineSim)
#include "tst_talkingline_sim.moc"
