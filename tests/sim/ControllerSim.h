#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

// A simulated pump controller on the master side of a pseudo-terminal. The
// program opens the slave (devicePath()) through its real serial layer. The
// simulator serves in a thread of its own, reads the line speed the program
// set from the terminal settings and answers only when that speed equals its
// own. Every byte it receives is recorded with a time stamp.
//
// All setters are thread-safe and take effect for the next request.
class ControllerSim {
public:
    enum class Framing { Standard = 1, Halvorn = 2, Both = 3 };

    struct Received {
        double time; // seconds on the steady clock, same origin as platform::SteadyClock
        unsigned char byte;
    };

    ControllerSim();
    ~ControllerSim();
    ControllerSim(const ControllerSim&) = delete;
    ControllerSim& operator=(const ControllerSim&) = delete;

    // The slave device the program opens.
    QString devicePath() const;

    // --- line ---
    // The simulator's own speed; it ignores everything received at another speed.
    void setBaudRate(int baud);
    // The speed the program has set on its side of the line right now.
    int programBaudRate() const;
    // Pace the bytes it sends as a real line of its speed would (10 bits a byte).
    void setPacing(bool on);

    // --- window protocol ---
    void setAddress(int address);
    void setFraming(Framing f);
    // Data a read of the window answers (sent as written, blanks included).
    void setWindow(int window, const QByteArray& text);
    QByteArray window(int window) const;
    // The code byte a request of this window answers with instead ('2'..'5', 6, ...).
    void setRefusal(int window, unsigned char code);
    void clearRefusal(int window);
    // Requests get no answer at all.
    void setSilent(bool silent);
    // Replies go out in pieces of pieceSize bytes with gapMs between them.
    void setReplyPieces(int pieceSize, int gapMs);
    // Bytes sent before every reply's start byte.
    void setNoise(const QByteArray& noise);
    // Replies carry a wrong checksum.
    void setWrongChecksum(bool wrong);
    // The next request is answered with exactly these bytes (then normal service).
    void setNextRawReply(const QByteArray& bytes);
    // Every request the simulator understood, in order: 'R' or 'W', window, data.
    struct Request {
        char kind;
        int window;
        QByteArray data;
        Framing framing;
    };
    QList<Request> requests() const;
    void clearRequests();

    // --- free text (bootloader style) ---
    // Sends bytes to the program now, optionally in pieces with gaps.
    void sendText(const QByteArray& bytes, int pieceSize = 0, int gapMs = 0);
    // Answers each received byte sequence that ends with `trigger` with `answer`.
    void onReceive(std::function<QByteArray(const QByteArray& received)> handler);

    // --- faults ---
    // Closes the master side: the device vanishes under the program.
    void vanish();
    // Closes the master side after the next request has been received in full.
    void vanishAfterNextRequest();

    // --- transcript ---
    QList<Received> transcript() const;
    QByteArray receivedBytes() const;
    void clearTranscript();
    // Waits (up to timeoutMs) until at least n bytes were received in all.
    bool waitForReceived(int n, int timeoutMs) const;

private:
    struct State;
    std::unique_ptr<State> d;
};
