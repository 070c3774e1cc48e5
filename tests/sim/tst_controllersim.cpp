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
    // O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_CLOEXEC
    // keeps it out of child processes. A failed open or tcgetattr aborts the whole run.
    explicit Terminal(const QString& device, speed_t speed = B9600) {
        m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (m_fd < 0 || ::tcgetattr(m_fd, &t) != 0)
            qFatal("cannot open %s", qPrintable(device));
        ::cfmakeraw(&t);
        // The raw settings are kept so that setSpeed can apply them again with a new speed.
        m_raw = t;
        setSpeed(speed);
    }
    ~Terminal() { ::close(m_fd); }
    // Copying is forbidden, so each descriptor has one owner and is closed once.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Sets both directions to the same speed and applies the change at once, without waiting for
    // output to drain.
    void setSpeed(speed_t speed) {
        ::cfsetispeed(&m_raw, speed);
        ::cfsetospeed(&m_raw, speed);
        ::tcsetattr(m_fd, TCSANOW, &m_raw);
    }
    void send(const QByteArray& bytes) {
        // A short or failed write is reported as a test failure.
        QCOMPARE(::write(m_fd, bytes.constData(), bytes.size()), ssize_t(bytes.size()));
    }
    // Waits (up to 5 s) until at least `expected` bytes came, then collects
    // what follows until 100 ms pass without a byte: no bet on how fast an
    // answer comes, and a longer one shows as well.
    QByteArray receive(qsizetype expected = 0) {
        QByteArray got;
        QElapsedTimer waited;
        waited.start();
        pollfd p{m_fd, POLLIN, 0};
        for (;;) {
            // A poll timeout, a poll error and an event other than input all count as 100 ms of
            // quiet.
            if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) {
                // Example: with expected 13 and 12 bytes in, quiet periods are skipped until 5 s
                // have passed since the call began.
                if (got.size() < expected && waited.elapsed() < 5000)
                    continue;
                return got;
            }
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // End of file or a read error ends the collection with what has arrived so far.
            if (n <= 0)
                return got;
            got.append(buffer, n);
            // Records when each read happened, measured from construction, and how many bytes it
            // took, so tests can see how a reply was split.
            arrivals.append({m_clock.elapsed(), int(n)});
        }
    }
    // True when the line hung up under us.
    bool hungUp() {
        pollfd p{m_fd, POLLIN, 0};
        char c;
        // A byte still waiting to be read makes the read succeed and the result false, so only an
        // empty hung-up line counts.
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
    // The clock starts in its initializer, so arrival times run from the Terminal's construction.
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

int openDescriptors() {
    // Each entry in /proc/self/fd is one open descriptor of this process, so equal counts before
    // and after show that nothing stayed open.
    return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot).size());
}

// The read request for window 8 at address 5, as the "standard read" row's reply to it shows.
const QByteArray ReadWindow8("\x02\x85"
                             "0080\x03"
                             "8E");

} // namespace

class TestControllerSim : public QObject {
    Q_OBJECT
private slots:
    void answersRequests_data();
    void answersRequests();
    void servesOnlyItsLineFormat_data();
    void servesOnlyItsLineFormat();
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
    // The framing is stored as an int and turned back into Framing in answersRequests.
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
    // The noise comes before the frame, and the checksum differs from the "standard read" reply's
    // 8D.
    QTest::newRow("noise and wrong checksum")
        << standard << 0 << QByteArray("xy") << true << ReadWindow8
        << QByteArray("xy\x02\x85"
                      "0080 12 \x03"
                      "8E")
        << 0;
    // A frame for another address gets no reply and is not counted as rejected.
    QTest::newRow("other address ignored") << standard << 0 << QByteArray() << false
                                           << QByteArray("\x02\x86"
                                                         "0080\x03"
                                                         "8D")
                                           << QByteArray() << 0;
    // Only the checksum differs from ReadWindow8; the frame is dropped and counted in
    // rejectedFrames.
    QTest::newRow("wrong request checksum ignored") << standard << 0 << QByteArray() << false
                                                    << QByteArray("\x02\x85"
                                                                  "0080\x03"
                                                                  "8F")
                                                    << QByteArray() << 1;
    // A simulator limited to the standard framing ignores this frame without counting it as
    // rejected.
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
    // 0 means no refusal is set for window 8.
    if (refusal)
        sim.setRefusal(8, static_cast<unsigned char>(refusal));
    sim.setNoise(noise);
    sim.setWrongChecksum(wrongChecksum);
    Terminal t(sim.devicePath());
    t.send(request);
    QCOMPARE(t.receive(reply.size()), reply);
    // Waits until the simulator has taken in every request byte, so its counts are final even when
    // no reply came.
    QVERIFY(sim.waitForReceived(int(request.size()), 5000));
    QCOMPARE(sim.receivedBytes(), request);
    QCOMPARE(sim.rejectedFrames(), rejected);
    const QList<ControllerSim::Request> requests = sim.requests();
    // A request is recorded exactly in the rows that expect a reply.
    QCOMPARE(requests.size(), reply.isEmpty() ? 0 : 1);
    if (!requests.isEmpty() && requests[0].kind == 'W')
        QCOMPARE(sim.window(requests[0].window), requests[0].data); // a later read returns it
}

void TestControllerSim::servesOnlyItsLineFormat_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<bool>("heard");
    // The terminal speaks 38400 baud, 8 data bits without parity (all a
    // pseudo-terminal carries), 1 stop bit.
    QTest::newRow("the same format") << 38400 << 'N' << 1 << true;
    QTest::newRow("another speed") << 9600 << 'N' << 1 << false;
    QTest::newRow("another parity") << 38400 << 'E' << 1 << false;
    QTest::newRow("another stop bit count") << 38400 << 'N' << 2 << false;
}

void TestControllerSim::servesOnlyItsLineFormat() {
    QFETCH(int, baud);
    QFETCH(char, parity);
    QFETCH(int, stopBits);
    QFETCH(bool, heard);
    ControllerSim sim;
    sim.setAddress(5);
    sim.setWindow(8, "1");
    sim.setBaudRate(baud);
    sim.setCharacterFormat(parity, 8, stopBits);
    Terminal t(sim.devicePath(), B38400);
    // The simulator sees the terminal's 38400 whatever speed it was set to itself.
    QCOMPARE(sim.programBaudRate(), 38400);
    t.send(ReadWindow8);
    QVERIFY(sim.waitForReceived(int(ReadWindow8.size()), 5000));
    QCOMPARE(sim.requests().size(), heard ? 1 : 0);
    // The first transcript entry says whether the request came in the simulator's own format.
    QCOMPARE(sim.transcript().first().atSpeed, heard);
    // What it sends in its own format is lost as well when the formats differ.
    sim.sendText("hello");
    QVERIFY(sim.waitUntilSent(5000));
    // The reply is 10 bytes: the two leading bytes, "0080", the text "1", the closing byte and two
    // checksum characters.
    const QByteArray got = t.receive(heard ? 10 + 5 : 0); // the reply, then "hello"
    QCOMPARE(got.startsWith("\x02\x85"), heard);
    QCOMPARE(got.endsWith("hello"), heard);
}

void TestControllerSim::repliesInPiecesWithGaps() {
    ControllerSim sim;
    sim.setAddress(5);
    sim.setWindow(8, "ABCD");
    // Pieces of 4 bytes, 200 ms apart, as the comment below counts them.
    sim.setReplyPieces(4, 200);
    Terminal t(sim.devicePath());
    t.send(ReadWindow8);
    QElapsedTimer clock;
    clock.start();
    const QByteArray reply("\x02\x85"
                           "0080ABCD\x03"
                           "8A");
    QCOMPARE(t.receive(reply.size()), reply);
    // 13 bytes in pieces of 4, 4, 4, 1, each 0.2 s after the one before:
    // bounds that hold however late either side wakes.
    QVERIFY2(clock.elapsed() >= 3 * 200, qPrintable(QString::number(clock.elapsed())));
    // More than one read shows the reply really came in pieces, not in one block.
    QVERIFY(t.arrivals.size() > 1);
    for (const Terminal::Arrival& a : t.arrivals)
        QVERIFY(a.size <= 4);
}

void TestControllerSim::pacingTakesTheLineTime() {
    ControllerSim sim;
    sim.setPacing(true);
    Terminal t(sim.devicePath());
    QElapsedTimer clock;
    clock.start();
    sim.sendText(QByteArray(96, 'x')); // 10 bits a byte at 9600: 0.1 s
    QVERIFY(sim.waitUntilSent(2000));
    // 95 ms, a little under the 100 ms line time that 96 bytes take.
    QVERIFY2(clock.elapsed() >= 95, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(t.receive(96), QByteArray(96, 'x'));
}

void TestControllerSim::freeTextDialogue() {
    ControllerSim sim;
    // Answers only once what came ends in CR, so "he" alone gets nothing. "got hello\r\n? " is the
    // 13 bytes the terminal waits for.
    sim.onReceive([&sim](const QByteArray& received) -> QByteArray {
        if (received.endsWith("bye\r"))
            sim.vanish(); // called on the simulator's own thread
        return received.endsWith('\r') ? "got " + received.trimmed() + "\r\n? " : QByteArray();
    });
    Terminal t(sim.devicePath());
    t.send("he");
    t.send("llo\r");
    QCOMPARE(t.receive(13), QByteArray("got hello\r\n? "));
    t.send("bye\r");
    // Vanishing closes the simulator's side, which the terminal sees as a hang-up.
    QVERIFY(t.hungUp());
    QVERIFY(sim.vanished());
    QCOMPARE(sim.receivedBytes(), QByteArray("hello\rbye\r"));
}

void TestControllerSim::vanishesAfterTheNextRequest() {
    ControllerSim sim;
    sim.setAddress(5);
    sim.setWindow(8, "1");
    // The simulator answers nothing more after the request below: it records the request, then
    // hangs up.
    sim.vanishAfterNextRequest();
    Terminal t(sim.devicePath());
    t.send(ReadWindow8);
    QVERIFY(t.hungUp());
    QCOMPARE(sim.requests().size(), 1);
    // Once gone, the simulator reports no program speed.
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
        // Each pass destroys the simulator while its text is still queued. Pass 1 vanishes first,
        // so teardown is covered both after and without vanish.
        sim.sendText("slow", 1, 10000); // still queued when it goes
        if (i == 1)
            sim.vanish();
    }
    // Far below the 10 s the queued text would take (a bound a busy machine keeps).
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // Every pass closes every descriptor it opened.
    QCOMPARE(openDescriptors(), before);
}

QTEST_GUILESS_MAIN(TestControllerSim)
#include "tst_controllersim.moc"
