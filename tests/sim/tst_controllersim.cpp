// The simulator's own behaviour, seen from a plain terminal on its slave, so
// these tests do not lean on the serial layer the other tests check with it.
#include "ControllerSim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Framing = ControllerSim::Framing;

// The program's end of the line, opened raw at a chosen speed.
class Terminal {
public:
    explicit Terminal(const QString& device, speed_t speed = B9600) {
        m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (m_fd < 0 || ::tcgetattr(m_fd, &t) != 0)
            qFatal("cannot open %s", qPrintable(device));
        ::cfmakeraw(&t);
        m_raw = t;
        setSpeed(speed);
    }
    ~Terminal() { ::close(m_fd); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void setSpeed(speed_t speed) {
        ::cfsetispeed(&m_raw, speed);
        ::cfsetospeed(&m_raw, speed);
        ::tcsetattr(m_fd, TCSANOW, &m_raw);
    }
    void send(const QByteArray& bytes) {
        QCOMPARE(::write(m_fd, bytes.constData(), bytes.size()), ssize_t(bytes.size()));
    }
    // Collects what arrives until `quietMs` pass without a byte.
    QByteArray receive(int quietMs = 100) {
        QByteArray got;
        pollfd p{m_fd, POLLIN, 0};
        while (::poll(&p, 1, quietMs) > 0 && (p.revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, n);
            arrivals.append({m_clock.elapsed(), int(n)});
        }
        return got;
    }
    // True when the line hung up under us.
    bool hungUp() {
        pollfd p{m_fd, POLLIN, 0};
        char c;
        return ::poll(&p, 1, 1000) == 1 && (p.revents & POLLHUP) && ::read(m_fd, &c, 1) <= 0;
    }

    struct Arrival {
        qint64 ms;
        int size;
    };
    QList<Arrival> arrivals;

private:
    int m_fd = -1;
    termios m_raw{};
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

int openDescriptors() {
    return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot).size());
}

const QByteArray ReadWindow8("\x02\x85"
                             "0080\x03"
                             "8E");

} // namespace

class TestControllerSim : public QObject {
    Q_OBJECT
private slots:
    void answersRequests_data();
    void answersRequests();
    void servesOnlyAtItsSpeed();
    void repliesInPiecesWithGaps();
    void pacingTakesTheLineTime();
    void freeTextDialogue();
    void vanishesAfterTheNextRequest();
    void leavesNothingBehind();
};

void TestControllerSim::answersRequests_data() {
    QTest::addColumn<int>("framing");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QByteArray>("noise");
    QTest::addColumn<bool>("wrongChecksum");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("rejected");
    const int standard = int(Framing::Standard), halvorn = int(Framing::Halvorn),
              both = int(Framing::Both);

    QTest::newRow("standard read") << standard << 0 << QByteArray() << false << ReadWindow8
                                   << QByteArray("\x02\x85"
                                                 "0080 12 \x03"
                                                 "8D")
                                   << 0;
    QTest::newRow("standard write acknowledged") << standard << 0 << QByteArray() << false
                                                 << QByteArray("\x02\x85"
                                                               "008134\x03"
                                                               "88")
                                                 << QByteArray("\x02\x85\x06\x03"
                                                               "80")
                                                 << 0;
    QTest::newRow("Halvorn write acknowledged") << halvorn << 0 << QByteArray() << false
                                                << QByteArray("\t\x80\x80"
                                                              "1081000006"
                                                              "0E\r")
                                                << QByteArray("\t\x80\x80\x06"
                                                              "06\r")
                                                << 0;
    QTest::newRow("Halvorn read") << both << 0 << QByteArray() << false
                                  << QByteArray("\t\x80\x80"
                                                "1080"
                                                "09\r")
                                  << QByteArray("\t\x80\x80"
                                                "10807"
                                                "3E\r")
                                  << 0;
    QTest::newRow("refusal code") << standard << int('3') << QByteArray() << false << ReadWindow8
                                  << QByteArray("\x02\x85"
                                                "3\x03"
                                                "B5")
                                  << 0;
    QTest::newRow("unknown window") << standard << 0 << QByteArray() << false
                                    << QByteArray("\x02\x85"
                                                  "0090\x03"
                                                  "8F")
                                    << QByteArray("\x02\x85"
                                                  "2\x03"
                                                  "B4")
                                    << 0;
    QTest::newRow("noise and wrong checksum")
        << standard << 0 << QByteArray("xy") << true << ReadWindow8
        << QByteArray("xy\x02\x85"
                      "0080 12 \x03"
                      "8E")
        << 0;
    QTest::newRow("other address ignored") << standard << 0 << QByteArray() << false
                                           << QByteArray("\x02\x86"
                                                         "0080\x03"
                                                         "8D")
                                           << QByteArray() << 0;
    QTest::newRow("wrong request checksum ignored") << standard << 0 << QByteArray() << false
                                                    << QByteArray("\x02\x85"
                                                                  "0080\x03"
                                                                  "8F")
                                                    << QByteArray() << 1;
    QTest::newRow("Halvorn at a standard controller ignored")
        << standard << 0 << QByteArray() << false
        << QByteArray("\t\x80\x80"
                      "1080"
                      "09\r")
        << QByteArray() << 0;
}

void TestControllerSim::answersRequests() {
    QFETCH(int, framing);
    QFETCH(int, refusal);
    QFETCH(QByteArray, noise);
    QFETCH(bool, wrongChecksum);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, rejected);
    ControllerSim sim;
    sim.setAddress(5);
    sim.setFraming(Framing(framing));
    sim.setWindow(8, " 12 ");
    sim.setWindow(108, "7");
    if (refusal)
        sim.setRefusal(8, static_cast<unsigned char>(refusal));
    sim.setNoise(noise);
    sim.setWrongChecksum(wrongChecksum);
    Terminal t(sim.devicePath());
    t.send(request);
    QCOMPARE(t.receive(), reply);
    QCOMPARE(sim.receivedBytes(), request);
    QCOMPARE(sim.rejectedFrames(), rejected);
    const QList<ControllerSim::Request> requests = sim.requests();
    QCOMPARE(requests.size(), reply.isEmpty() ? 0 : 1);
    if (!requests.isEmpty() && requests[0].kind == 'W')
        QCOMPARE(sim.window(requests[0].window), requests[0].data); // a later read returns it
}

void TestControllerSim::servesOnlyAtItsSpeed() {
    ControllerSim sim;
    sim.setAddress(5);
    sim.setWindow(8, "1");
    Terminal t(sim.devicePath(), B38400);
    QCOMPARE(sim.programBaudRate(), 38400);
    t.send(ReadWindow8);
    sim.sendText("lost");
    QCOMPARE(t.receive(), QByteArray());
    QVERIFY(sim.requests().isEmpty());
    QVERIFY(!sim.transcript().isEmpty());
    QVERIFY(!sim.transcript().first().atSpeed);

    sim.setBaudRate(38400);
    t.send(ReadWindow8);
    QVERIFY(t.receive().startsWith("\x02\x85"));
    QVERIFY(sim.transcript().last().atSpeed);
}

void TestControllerSim::repliesInPiecesWithGaps() {
    ControllerSim sim;
    sim.setAddress(5);
    sim.setWindow(8, "ABCD");
    sim.setReplyPieces(4, 120);
    Terminal t(sim.devicePath());
    t.send(ReadWindow8);
    QCOMPARE(t.receive(300), QByteArray("\x02\x85"
                                        "0080ABCD\x03"
                                        "8A"));
    QCOMPARE(t.arrivals.size(), 4); // 13 bytes: 4, 4, 4, 1
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(t.arrivals[i - 1].size, 4);
        const qint64 gap = t.arrivals[i].ms - t.arrivals[i - 1].ms;
        // Measured where the pieces arrive, so a late wake-up on either side
        // moves it; far from 0 (no gap) all the same.
        QVERIFY2(gap >= 80 && gap < 250, qPrintable(QString::number(gap)));
    }
}

void TestControllerSim::pacingTakesTheLineTime() {
    ControllerSim sim;
    sim.setPacing(true);
    Terminal t(sim.devicePath());
    QElapsedTimer clock;
    clock.start();
    sim.sendText(QByteArray(96, 'x')); // 10 bits a byte at 9600: 0.1 s
    QVERIFY(sim.waitUntilSent(2000));
    QVERIFY2(clock.elapsed() >= 95, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(t.receive(), QByteArray(96, 'x'));
}

void TestControllerSim::freeTextDialogue() {
    ControllerSim sim;
    sim.onReceive([&sim](const QByteArray& received) -> QByteArray {
        if (received.endsWith("bye\r"))
            sim.vanish(); // called on the simulator's own thread
        return received.endsWith('\r') ? "got " + received.trimmed() + "\r\n? " : QByteArray();
    });
    Terminal t(sim.devicePath());
    t.send("he");
    t.send("llo\r");
    QCOMPARE(t.receive(), QByteArray("got hello\r\n? "));
    t.send("bye\r");
    QVERIFY(t.hungUp());
    QVERIFY(sim.vanished());
    QCOMPARE(sim.receivedBytes(), QByteArray("hello\rbye\r"));
}

void TestControllerSim::vanishesAfterTheNextRequest() {
    ControllerSim sim;
    sim.setAddress(5);
    sim.setWindow(8, "1");
    sim.vanishAfterNextRequest();
    Terminal t(sim.devicePath());
    t.send(ReadWindow8);
    QVERIFY(t.hungUp());
    QCOMPARE(sim.requests().size(), 1);
    QCOMPARE(sim.programBaudRate(), 0);
    sim.sendText("after"); // harmless once gone
    QVERIFY(sim.waitUntilSent(100));
}

void TestControllerSim::leavesNothingBehind() {
    const int before = openDescriptors();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i) {
        ControllerSim sim;
        sim.sendText("slow", 1, 10000); // still queued when it goes
        if (i == 1)
            sim.vanish();
    }
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(openDescriptors(), before);
}

QTEST_GUILESS_MAIN(TestControllerSim)
#include "tst_controllersim.moc"
