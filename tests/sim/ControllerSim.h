#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// A simulated pump controller on the master side of a pseudo-terminal. The
// program opens the slave (devicePath()) through its real serial layer. The
// simulator serves in a thread of its own, reads the line speed the program
// set from the terminal settings and answers only when that speed equals its
// own. Every byte it receives is recorded with a time stamp.
//
// All setters are thread-safe and take effect for the next request.
//
// Window protocol as served:
// - Standard request: STX, 128+address, window digits, '0' read / '1' write,
//   data, ETX, two hex checksum characters. Requests for another address are
//   not answered.
// - Halvorn request: TAB, 0x80, 0x80, window digits, command, data, two hex
//   checksum characters, CR. The address is not used.
// - The window is three digits (the data of a write may begin with digits, so
//   four-digit windows are not served).
// - A request with a wrong checksum or a shape it cannot take is neither
//   answered nor listed in requests(); rejectedFrames() counts it.
// - A read answers a data reply in the request's framing: standard STX,
//   128+address, the window digits, '0', the window's text, ETX, checksum;
//   Halvorn TAB, 0x80, 0x80, window digits, '0', text, checksum, CR.
//   A read of a window never set answers code '2' (no such window).
// - A write stores the data as the window's text and answers ACK (6) as a code
//   reply: standard STX, 128+address, 0x06, ETX, checksum; Halvorn TAB, 0x80,
//   0x80, 0x06, checksum, CR (which the program normalises to 0x80, 0x06).
// - A refusal code set for a window answers every request of it with a code
//   reply carrying that code, in place of the data reply or the ACK.
//
// Bytes sent while the program's line format (speed, parity, data and stop
// bits) differs from the simulator's are lost on the line (a real receiver
// would drop them as framing errors); bytes received in another format are
// recorded (atSpeed false) but never parsed. Each received byte is judged by
// the format the program wrote it in: in this process tcdrain() on the line
// waits until the simulator has received everything written before it, as a
// UART's does (see ControllerSim.cpp).
class ControllerSim {
public:
    enum class Framing { Standard = 1, Halvorn = 2, Both = 3 };

    struct Received {
        double time; // seconds on the steady clock, same origin as platform::SteadyClock
        unsigned char byte;
        bool atSpeed = true; // written in the simulator's line format
    };

    ControllerSim();
    ~ControllerSim();
    ControllerSim(const ControllerSim&) = delete;
    ControllerSim& operator=(const ControllerSim&) = delete;

    // The device the program opens: a name of its own for the slave.
    QString devicePath() const;

    // --- line ---
    // The simulator's own speed and character format (9600 baud, no parity,
    // 8 data bits, 1 stop bit at start); it ignores everything received in
    // another format. A pseudo-terminal keeps the program's characters at 8
    // bits without parity, so a simulator set to other ones hears nothing.
    void setBaudRate(int baud);
    void setCharacterFormat(char parity, int dataBits, int stopBits);
    // The speed the program has set on its side of the line right now (0 once vanished).
    int programBaudRate() const;
    // Pace the bytes it sends as a real line of its speed would (10 bits a byte).
    void setPacing(bool on);
    // Each drain of the program's line (tcdrain()) first waits ms (0: none),
    // as on an adapter that does XOn/XOff in its chip and holds the
    // characters a controller stopped there while the kernel's queue reads
    // empty. Cancelling the draining thread ends the wait, as it ends the
    // kernel's.
    void holdDrains(int ms);
    // Test hook: the simulator's thread waits this long between learning that
    // bytes came and reading them, as a thread that wakes late on a busy machine.
    void setReaderDelay(int ms);

    // --- window protocol ---
    void setAddress(int address);
    void setFraming(Framing f);
    // Data a read of the window answers (sent as written, blanks included).
    void setWindow(int window, const QByteArray& text);
    QByteArray window(int window) const;
    // The code byte a request of this window answers with instead ('2'..'5', 6, ...).
    void setRefusal(int window, unsigned char code);
    void clearRefusal(int window);
    // Requests get no answer at all (they are still listed in requests()).
    void setSilent(bool silent);
    // Requests of this one window get no answer (they are still listed).
    void setSilentWindow(int window);
    // Replies go out in pieces of pieceSize bytes with gapMs between them (0: whole).
    void setReplyPieces(int pieceSize, int gapMs);
    // Time from the end of a request to the first byte of its reply.
    void setReplyDelay(int ms);
    // Bytes sent before every reply's start byte.
    void setNoise(const QByteArray& noise);
    // Replies carry a wrong checksum.
    void setWrongChecksum(bool wrong);
    // The next request is answered with exactly these bytes (then normal service).
    // Pieces and delay apply; noise and checksum are not added.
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
    // Frames that began with a start byte but had a wrong checksum or shape.
    int rejectedFrames() const;

    // --- free text (bootloader style) ---
    // Sends bytes to the program now, optionally in pieces with gaps, or
    // delayMs from now (in either case after whatever is queued before them).
    void sendText(const QByteArray& bytes, int pieceSize = 0, int gapMs = 0, int delayMs = 0);
    // Free-text mode: while a handler is set, received bytes go to it instead of
    // the window protocol. It is called on the simulator's thread (without the
    // simulator's lock, so it may call the simulator) with every byte received
    // at speed since the last time it answered; a non-empty answer is sent and
    // starts the collection afresh, an empty one lets the bytes collect further.
    // nullptr returns to the window protocol.
    void onReceive(std::function<QByteArray(const QByteArray& received)> handler);
    // Text beside the window protocol (a controller whose firmware takes both):
    // while a listener is set and no free-text handler, frames are served as
    // above and the bytes received at speed outside any frame go to the
    // listener, on the simulator's thread without its lock; it answers, if at
    // all, through sendText. nullptr removes it.
    void onTextBesideWindows(std::function<void(const QByteArray& text)> listener);
    // Waits (up to timeoutMs) until everything queued to send has left.
    bool waitUntilSent(int timeoutMs) const;
    // Bytes that have reached the program's side of the line and wait there
    // to be read (the kernel hands bytes over a moment after they were sent).
    int pendingForProgram() const;

    // --- faults ---
    // Closes the master side: the device vanishes under the program. When this
    // returns (on any thread), the line is gone.
    void vanish();
    // Closes the master side after the next request has been received in full
    // (in free-text mode: after the next bytes received), instead of answering.
    void vanishAfterNextRequest();
    // The same at the next request of this window.
    void vanishAfterRequestOf(int window);
    // Closes the master side ms from now, whatever the program is doing.
    void vanishIn(int ms);
    bool vanished() const;

    // --- transcript ---
    QList<Received> transcript() const;
    // Every write of the simulator to the line: when, and what.
    struct Sent {
        double time; // as Received::time
        QByteArray bytes;
    };
    QList<Sent> sent() const;
    QByteArray receivedBytes() const;
    void clearTranscript();
    // Waits (up to timeoutMs) until at least n bytes were received in all.
    bool waitForReceived(int n, int timeoutMs) const;

private:
    struct State;
    std::unique_ptr<State> d;
};
