// The parameter download's reply waits on the virtual clock: the CRC answer's
// limits, the bound on a silent controller in either pass, and a press while
// a download runs.
#include "Clock.h"
#include "FakePort.h"
#include "ModuleValues.h"
#include "MonitorRecorder.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"

#include <QTest>
#include <QTimer>

using namespace programming;
using Outcome = MonitorDownload::Outcome;

// Registers Outcome with Qt's meta-type system so that values of it can be held in a QVariant.
Q_DECLARE_METATYPE(MonitorDownload::Outcome)

namespace {

// A controller on the virtual line: answers the CRC check through answerCrc
// (one CR at once unless changed), and the write and read commands until
// `answers` of them were answered (negative: all).
struct DownloadOnFake {
    TestEnvironment env;
    VirtualClock clock;
    // The fake port runs on the virtual clock above, which is declared first and so is built
    // first; the download's waits therefore move virtual time, not real time.
    FakePort port{clock};
    MonitorRecorder display;
    MonitorDownload download{port, display, QString()};
    // A count of writes and reads still to answer: -1 answers every one, a positive count goes
    // down by one per answer, and 0 leaves each later command unanswered. For example, 2 answers
    // the first two E writes and then stays silent.
    int answers = -1;
    // By default the CRC check gets a lone CR shortly after it, which the crcAnswer rows show is
    // accepted as a match.
    std::function<void()> answerCrc = [this] { port.arrive("\r", 0.001); };

    DownloadOnFake() {
        // Makes the download's waits read this virtual clock; the destructor removes it while the
        // clock member is still alive.
        platform::setClock(&clock);
        port.setPortOpen(false);
        // A base address of 0 and two two-byte records make four E writes and four R reads, hence
        // the 1 + 4 + 4 commands counted in pressWhileRunning.
        mv().ParameterFile = env.writeProgramFile("param.txt", "0\r\n2,A,1\r\n2,B,2\r\n");
        port.onOutput([this](const QByteArray& bytes) {
            // A command starting with 'C' is the CRC check and goes through answerCrc so that a
            // test can change its timing; every other command is an E write or an R read.
            if (bytes.startsWith('C')) {
                answerCrc();
            } else if (answers != 0) {
                if (answers > 0)
                    --answers;
                // A read is answered with two hex digits, a write with a bare CR.
                port.arrive(bytes.startsWith('R') ? QByteArray("00") : QByteArray("\r"), 0.001);
            }
        });
    }
    ~DownloadOnFake() { platform::setClock(nullptr); }

    // Returns the time of the first send that equals the command plus CR, or -1 if it was never
    // sent, so a positive result proves it went out.
    double sentAt(const QByteArray& command) const {
        for (const FakePort::Sent& s : port.sent())
            if (s.bytes == command + '\r')
                return s.time;
        return -1;
    }
};

} // namespace

class TestMonitorDownloadBounds : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { unloadMonitorForm(); }
    void crcAnswer_data();
    void crcAnswer();
    void silentController_data();
    void silentController();
    void pressWhileRunning();
};

void TestMonitorDownloadBounds::crcAnswer_data() {
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("match");
    // The CRC reply matches only as a lone CR within 0.5 s: an LF right after it refuses the
    // match, while an unrelated byte long after it does not.
    QTest::newRow("lone CR at once") << QList<double>{0.0} << QList<QByteArray>{"\r"} << true;
    QTest::newRow("lone CR just within 0.5 s") << QList<double>{0.499} << QList<QByteArray>{"\r"} << true;
    QTest::newRow("lone CR later than 0.5 s") << QList<double>{0.501} << QList<QByteArray>{"\r"} << false;
    QTest::newRow("CR LF together") << QList<double>{0.01} << QList<QByteArray>{"\r\n"} << false;
    QTest::newRow("CR, then LF a character later") << QList<double>{0.01, 0.011}
                                                    << QList<QByteArray>{"\r", "\n"} << false;
    QTest::newRow("CR, then something long after") << QList<double>{0.01, 0.2}
                                                    << QList<QByteArray>{"\r", "x"} << true;
    QTest::newRow("nothing") << QList<double>{} << QList<QByteArray>{} << false;
}

void TestMonitorDownloadBounds::crcAnswer() {
    QFETCH(QList<double>, times);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, match);
    DownloadOnFake on;
    on.answerCrc = [&] {
        for (qsizetype i = 0; i < pieces.size(); ++i)
            on.port.arrive(pieces[i], times[i]);
    };
    if (!match)
        on.env.dialogs.expectMsg("CRC - Invalid Parameter Structure");
    const double start = on.clock.now();
    QCOMPARE(on.download.run("12AB"), match ? Outcome::Finished : Outcome::Stopped);
    // A refused answer must end the wait within the 0.5 s window plus a small margin, not run to a
    // longer timeout.
    if (!match)
        QVERIFY(on.clock.now() - start < 0.5 + 0.021);
}

void TestMonitorDownloadBounds::silentController_data() {
    QTest::addColumn<int>("answers");
    QTest::addColumn<QByteArray>("unanswered");
    // With the CRC answered separately, two answers cover E000001 and E000101, so B's first write
    // E000200 is unanswered; in the verify pass five answers cover all four writes and R0000,
    // leaving R0001.
    QTest::newRow("program pass") << 2 << QByteArray("E000200");
    QTest::newRow("verify pass") << 5 << QByteArray("R0001");
}

void TestMonitorDownloadBounds::silentController() {
    QFETCH(int, answers);
    QFETCH(QByteArray, unanswered);
    DownloadOnFake on;
    on.answers = answers;
    on.env.dialogs.acceptAllMessages();
    QCOMPARE(on.download.run("12AB"), Outcome::Stopped);

    const double sent = on.sentAt(unanswered);
    QVERIFY(sent > 0);
    QCOMPARE(on.port.sent().last().bytes, unanswered + '\r');
    // Ended exactly when 2 s had passed without a character.
    QVERIFY2(qAbs(on.clock.now() - sent - 2.0) < 1e-6, qPrintable(QString::number(on.clock.now() - sent)));
    QVERIFY(!on.port.portOpen());
    QCOMPARE(on.display.result, QString("FAIL"));
    QCOMPARE(on.env.dialogs.shown().size(), 1);
}

void TestMonitorDownloadBounds::pressWhileRunning() {
    DownloadOnFake on;
    QList<Outcome> nested;
    // A second press, handled while the download waits for its first reply.
    QObject guard;
    // A zero-delay timer fires only once the download spins the event loop to wait for the CRC
    // reply, so the second press arrives while the first run is still busy; the isEmpty guard lets
    // it fire only once.
    QTimer::singleShot(0, &guard, [&] {
        if (nested.isEmpty())
            nested << on.download.run("12AB");
    });
    QVERIFY(!on.download.running());
    QCOMPARE(on.download.run("12AB"), Outcome::Finished);
    QCOMPARE(nested, QList<Outcome>{Outcome::Busy});
    QVERIFY(!on.download.running());
    QCOMPARE(on.port.sent().first().bytes, QByteArray("C12AB\r"));
    // The CRC check plus the four writes and four reads show that the refused nested press sent
    // nothing.
    QCOMPARE(on.port.sent().size(), 1 + 4 + 4);
}

QTEST_MAIN(TestMonitorDownloadBounds)
#include "tst_monitordownload_bounds.moc"
