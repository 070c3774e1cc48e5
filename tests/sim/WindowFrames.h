#pragma once

#include <QByteArray>

// The controller's side of the window protocol: picking requests out of the
// byte stream and building replies, in either framing. No threads, no line.
namespace sim {

enum class FrameKind { Standard, Halvorn };

struct ParsedRequest {
    FrameKind framing;
    int address; // the address byte less 128 (standard); -1 (Halvorn carries none)
    char kind;   // 'R' or 'W'
    int window;
    QByteArray data;
};

// Feeds the received bytes one at a time. A start byte (STX or TAB) begins a
// frame wherever it comes, as the program's own reply reader does.
class RequestParser {
public:
    enum class Outcome { None, Request, Rejected };

    Outcome feed(unsigned char byte, ParsedRequest& request);
    void reset();
    // True between a start byte and the end of its frame.
    bool inFrame() const { return m_state != State::Idle; }

private:
    enum class State { Idle, Standard, StandardCheck1, StandardCheck2, Halvorn };
    Outcome finishStandard(ParsedRequest& request);
    Outcome finishHalvorn(ParsedRequest& request);

    State m_state = State::Idle;
    QByteArray m_body; // after the start byte, up to and including ETX (standard)
    QByteArray m_check;
};

// Two upper-case hex digits of the XOR of every byte.
QByteArray checksumHex(const QByteArray& bytes);

// Replies as a controller at `address` sends them. A wrong checksum is the
// right one plus one.
QByteArray dataReply(FrameKind framing, int address, int window, const QByteArray& text,
                     bool wrongChecksum);
QByteArray codeReply(FrameKind framing, int address, unsigned char code, bool wrongChecksum);

} // namespace sim
