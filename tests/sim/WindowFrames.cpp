/*
 * Picks window-protocol requests out of a byte stream and builds replies in two framings. The
 * standard framing is STX, an address byte of 128 plus the address, the core, ETX, then two hex
 * checksum digits. The Halvorn framing is TAB, two 0x80 bytes, the core, two checksum digits, then
 * CR. RequestParser::feed advances a state per byte. The finish methods check the checksum and
 * structure, and parseCore then splits the core into window, kind and data. dataReply and
 * codeReply build the same frames in the other direction through frame().
 */
#include "WindowFrames.h"

namespace sim {

namespace {

constexpr unsigned char Stx = 0x02;
constexpr unsigned char Etx = 0x03;
constexpr unsigned char Tab = 0x09;
constexpr unsigned char Cr = 0x0D;
constexpr unsigned char Fixed = 0x80;
// Longer bodies are line noise, not requests: a frame holds at most 254 characters.
constexpr int MaxBody = 260;

unsigned char xorOf(const QByteArray& bytes) {
    unsigned char x = 0;
    for (const char c : bytes)
        x ^= static_cast<unsigned char>(c);
    return x;
}

QByteArray hex2(unsigned char value) {
    // Pads to two digits: 0x0A gives "0A".
    return QByteArray::number(value, 16).toUpper().rightJustified(2, '0');
}

// "<3 digits><command><data>": fills window, kind and data.
bool parseCore(const QByteArray& core, ParsedRequest& r) {
    // Three window digits plus the command character is the minimum. "0120" is a read of window
    // 12. "0121ABC" writes "ABC" to window 12. "0120X" is rejected, since a read carries no data.
    if (core.size() < 4)
        return false;
    for (int i = 0; i < 3; ++i)
        if (core[i] < '0' || core[i] > '9')
            return false;
    r.window = core.left(3).toInt();
    r.data = core.mid(4);
    if (core[3] == '0' && r.data.isEmpty())
        r.kind = 'R';
    else if (core[3] == '1')
        r.kind = 'W';
    else
        return false;
    return true;
}

QByteArray windowDigits(int window) {
    return QByteArray::number(window).rightJustified(3, '0');
}

QByteArray frame(FrameKind framing, int address, const QByteArray& core, bool wrongChecksum) {
    const auto sum = [&](const QByteArray& covered) {
        // The plus-one wraps in unsigned char, so a true checksum of FF goes out as "00".
        return hex2(static_cast<unsigned char>(xorOf(covered) + (wrongChecksum ? 1 : 0)));
    };
    if (framing == FrameKind::Standard) {
        QByteArray covered;
        // The address byte, core and ETX are covered; STX is not. Address 5 goes out as byte 0x85.
        covered.append(static_cast<char>(128 + address)).append(core).append(char(Etx));
        return QByteArray(1, char(Stx)) + covered + sum(covered);
    }
    // The two 0x80 bytes and the core are covered; TAB and the final CR are not.
    QByteArray covered(2, char(Fixed));
    covered.append(core);
    return QByteArray(1, char(Tab)) + covered + sum(covered) + char(Cr);
}

} // namespace

QByteArray checksumHex(const QByteArray& bytes) {
    return hex2(xorOf(bytes));
}

QByteArray dataReply(FrameKind framing, int address, int window, const QByteArray& text,
                     bool wrongChecksum) {
    // The core is the window as three digits, then '0', then the text. Window 7 with "12" gives
    // "007012".
    return frame(framing, address, windowDigits(window) + '0' + text, wrongChecksum);
}

QByteArray codeReply(FrameKind framing, int address, unsigned char code, bool wrongChecksum) {
    // A code reply's core is the single code byte, with no window digits.
    return frame(framing, address, QByteArray(1, static_cast<char>(code)), wrongChecksum);
}

void RequestParser::reset() {
    m_state = State::Idle;
    m_body.clear();
    m_check.clear();
}

RequestParser::Outcome RequestParser::feed(unsigned char byte, ParsedRequest& request) {
    // A start byte begins a new frame even in the middle of a body or checksum, and whatever was
    // collected is dropped.
    if (byte == Stx || byte == Tab) {
        reset();
        m_state = byte == Stx ? State::Standard : State::Halvorn;
        return Outcome::None;
    }
    switch (m_state) {
    case State::Idle:
        return Outcome::None;
    case State::Standard:
        m_body.append(static_cast<char>(byte));
        // ETX stays in the body because the checksum covers it.
        if (byte == Etx)
            m_state = State::StandardCheck1;
        break;
    case State::StandardCheck1:
        m_check.append(static_cast<char>(byte));
        m_state = State::StandardCheck2;
        return Outcome::None;
    case State::StandardCheck2:
        m_check.append(static_cast<char>(byte));
        return finishStandard(request);
    case State::Halvorn:
        // Halvorn has no ETX: CR ends the frame, and the checksum is the body's last two
        // characters.
        if (byte == Cr)
            return finishHalvorn(request);
        m_body.append(static_cast<char>(byte));
        break;
    }
    // Only the Standard and Halvorn states get here; the other states return above.
    if (m_body.size() > MaxBody) {
        reset();
        return Outcome::Rejected;
    }
    return Outcome::None;
}

RequestParser::Outcome RequestParser::finishStandard(ParsedRequest& request) {
    const QByteArray body = m_body; // address .. ETX
    const QByteArray check = m_check;
    reset();
    // A body shorter than two lacks an address byte or ETX. An address byte below 128 cannot be
    // one.
    if (check != checksumHex(body) || body.size() < 2 || static_cast<unsigned char>(body[0]) < 128)
        return Outcome::Rejected;
    request.framing = FrameKind::Standard;
    request.address = static_cast<unsigned char>(body[0]) - 128;
    // The core lies between the address byte and ETX.
    return parseCore(body.mid(1, body.size() - 2), request) ? Outcome::Request : Outcome::Rejected;
}

RequestParser::Outcome RequestParser::finishHalvorn(ParsedRequest& request) {
    const QByteArray body = m_body; // 0x80 0x80 .. data, then two checksum characters
    reset();
    // Four characters are the least that hold the two 0x80 bytes and the two checksum digits.
    if (body.size() < 4)
        return Outcome::Rejected;
    const QByteArray covered = body.left(body.size() - 2);
    const QByteArray check = body.right(2);
    if (check != checksumHex(covered) || !covered.startsWith(QByteArray(2, char(Fixed))))
        return Outcome::Rejected;
    request.framing = FrameKind::Halvorn;
    request.address = -1;
    return parseCore(covered.mid(2), request) ? Outcome::Request : Outcome::Rejected;
}

} // namespace sim
