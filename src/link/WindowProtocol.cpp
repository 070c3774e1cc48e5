/*
 * Builds request frames for one controller window, sends them over the caller's port and parses
 * the reply into a data reply or an answer code. ReadWindow and WriteWindow go through
 * requestWithRetries. It rebuilds the frame on each attempt from mv().DeviceAddress and
 * mv().HalvornMode, clears stale input, sends, and calls ReceiveReply. When every attempt in one
 * framing fails, it flips HalvornMode for the rest of the run. ReplyCollector follows one frame's
 * progress and gives back a normalised frame, so both framings are decoded by the same code.
 */
#include "WindowProtocol.h"

#include "Clock.h"
#include "CommPort.h"
#include "Dialogs.h"
#include "LinkLimits.h"
#include "ModuleValues.h"
#include "Numbers.h"
#include "RuntimeError.h"
#include "SharedNames.h"
#include "Text.h"

using namespace linklimits;

namespace {

constexpr char Stx = 0x02;
constexpr char Etx = 0x03;
constexpr char Tab = 0x09;
constexpr char Cr = 0x0D;
// Halvorn frames carry this byte twice where the standard frame carries the single byte 128 +
// address.
constexpr char HalvornFixed = '\x80';
constexpr char ReadCommand = '0';
constexpr char WriteCommand = '1';

using namespace results;

// Data start at the sixth character of a normalised data reply.
constexpr int DataOffset = 5;

// The window is zero-padded to `width` but never cut: window 7 gives "007", and window 1234 stays
// "1234".
QString windowDigits(std::int16_t window, int width = 3) {
    return QString::number(window).rightJustified(width, QLatin1Char('0'));
}

[[noreturn]] void refuse(const QString& why) {
    throw platform::RuntimeError(platform::ErrorKind::OutOfRange, why);
}

// Every check runs before any byte is built, so an impossible request sends nothing. For example,
// address 5, window 12, read gives: STX, byte 133, "012", '0', ETX, then checksum "85".
QByteArray buildFrame(std::int16_t window, char command, const QString& data) {
    if (window < 0)
        refuse(QStringLiteral("Window %1 cannot be requested: windows are numbered from 0")
                   .arg(window));
    // The address is checked in both framings, though only the standard one puts it on the wire.
    // Above 127, 128 + address would not fit in one byte.
    const int address = mv().DeviceAddress;
    if (address < 0 || address > MaxDeviceAddress)
        refuse(QStringLiteral("Device address %1 cannot be sent: the controller's address must "
                              "be 0 to %2")
                   .arg(address)
                   .arg(MaxDeviceAddress));
    // Each data character must become exactly one Latin-1 byte on the wire.
    for (QChar c : data)
        if (c.unicode() > 0xFF)
            refuse(QStringLiteral("The data for window %1 cannot be sent: character U+%2 has no "
                                  "8-bit code")
                       .arg(windowDigits(window))
                       .arg(QString::number(c.unicode(), 16).toUpper()));

    const bool halvorn = mv().HalvornMode;
    QByteArray frame;
    if (halvorn) {
        frame += Tab;
        frame += HalvornFixed;
        frame += HalvornFixed;
    } else {
        frame += Stx;
        frame += static_cast<char>(128 + address);
    }
    frame += windowDigits(window).toLatin1();
    frame += command;
    frame += data.toLatin1();
    if (!halvorn)
        frame += Etx;
    // The limit counts from the start byte through ETX (or through the data in Halvorn), never the
    // two checksum characters or the trailing CR.
    if (frame.size() > MaxFrameLength)
        refuse(QStringLiteral("The request for window %1 is too long: %2 characters before the "
                              "checksum, at most %3")
                   .arg(windowDigits(window))
                   .arg(frame.size())
                   .arg(MaxFrameLength));
    frame += FrameCrc(frame);
    if (halvorn)
        frame += Cr;
    return frame;
}

// The reply parser's states, in the order a frame passes them.
enum class ReplyState { WaitingForStart, Collecting, FirstChecksum, SecondChecksum };

// Consumes chunks as the port delivers them, and recognises control bytes only when a chunk is
// that single character. Standard: after STX it keeps everything until ETX, then takes two more
// chunks as the checksum, which ends the frame. Halvorn: after TAB it keeps everything until CR,
// checksum included.
class ReplyCollector {
public:
    explicit ReplyCollector(bool halvorn) : m_halvorn(halvorn) {}

    // Takes one chunk as read from the port; true when the frame has ended.
    bool take(const QByteArray& chunk) {
        // A chunk of several characters is never a control byte.
        const auto is = [&chunk](char c) { return chunk.size() == 1 && chunk.front() == c; };
        bool ended = false;
        switch (m_state) {
        // Anything before the first start byte is dropped.
        case ReplyState::WaitingForStart:
            break;
        case ReplyState::Collecting:
            if (!m_halvorn && is(Etx))
                m_state = ReplyState::FirstChecksum;
            else if (m_halvorn && is(Cr))
                ended = true;
            else
                m_frame += chunk;
            break;
        // Checksum chunks are counted but never stored.
        case ReplyState::FirstChecksum:
            m_state = ReplyState::SecondChecksum;
            break;
        case ReplyState::SecondChecksum:
            ended = true;
            break;
        }
        // A start byte restarts the frame wherever it comes.
        if (is(m_halvorn ? Tab : Stx)) {
            m_frame.clear();
            m_state = ReplyState::Collecting;
        }
        return ended;
    }

    // The frame in the standard shape: address, window digits, command, data;
    // or address and answer code.
    QByteArray normalised() const {
        // A Halvorn frame is collected as fixed byte, fixed byte, digits, command, data, two
        // checksum characters. Removing one fixed byte and the checksum leaves the other fixed
        // byte in the address position. An empty result makes ReceiveReply report no reply.
        QByteArray f = m_frame;
        if (m_halvorn) {
            if (f.size() < 3)
                return {};
            f.remove(1, 1);
            f.chop(2);
        }
        return f;
    }

private:
    bool m_halvorn;
    ReplyState m_state = ReplyState::WaitingForStart;
    QByteArray m_frame;
};

// Sends the request `build` makes in the current framing, up to `perFraming`
// times while no reply comes; then switches the framing, which stays switched,
// and tries as often again.
template <typename Build>
std::int16_t requestWithRetries(platform::CommPort& port, int perFraming, Build build,
                                QString& reply) {
    std::int16_t result = NoReply;
    for (int framing = 0; framing < 2; ++framing) {
        // The flag is toggled, not set, so the second pass uses the other framing. If that pass
        // fails too, the flag stays flipped.
        if (framing > 0)
            mv().HalvornMode = !mv().HalvornMode;
        for (int i = 0; i < perFraming; ++i) {
            // The frame is rebuilt on each attempt so the second pass is framed in the new mode.
            const QByteArray frame = build();
            // Without this, leftover characters from an earlier exchange would be parsed as this
            // reply.
            port.clearInBuffer();
            port.output(frame);
            result = ReceiveReply(port, reply);
            // Only a missing reply is retried. Any answer code, even a refusal, is final.
            if (result != NoReply)
                return result;
        }
    }
    return result;
}

void tell(bool quiet, const QString& text, int style = platform::MsgStyle::OkOnly) {
    if (!quiet)
        platform::MsgBox(text, style);
}

QString timeoutText(std::int16_t window) {
    return QStringLiteral("Timeout on win ") + windowDigits(window);
}

QString nackText(std::int16_t code, std::int16_t window) {
    return QStringLiteral("NACK code ") + CodeHex(code) + QStringLiteral("on window ") +
           windowDigits(window);
}

// What a write's outcome tells the operator; "" when it was accepted.
QString writeOutcomeText(std::int16_t result, std::int16_t window) {
    switch (result) {
    case DataReply:
    case Ack:
        return {};
    case NoReply:
        return timeoutText(window);
    case NoSuchWindow:
        return QStringLiteral("Unknown window:WIN ") + windowDigits(window);
    case DataTypeError:
        return QStringLiteral("Data type error: WIN") + windowDigits(window);
    case ValueOutOfRange:
        return QStringLiteral("out of range: WIN") + windowDigits(window);
    case WindowDisabled:
        return QStringLiteral("Window disabled: WIN") + windowDigits(window);
    // This covers unlisted controller codes, shown in hexadecimal through CodeHex.
    default:
        return nackText(result, window);
    }
}

} // namespace

QByteArray BuildReadFrame(std::int16_t window) {
    return buildFrame(window, ReadCommand, {});
}

QByteArray BuildWriteFrame(std::int16_t window, const QString& data) {
    return buildFrame(window, WriteCommand, data);
}

// Index 0 (STX or TAB) is left out. For example, STX, 0x85, "012", '0', ETX:
// 0x85^0x30^0x31^0x32^0x30^0x03 = 0x85, giving "85". A result below 16 gets a leading '0'.
QByteArray FrameCrc(const QByteArray& frame) {
    unsigned char crc = 0;
    for (qsizetype i = 1; i < frame.size(); ++i)
        crc ^= static_cast<unsigned char>(frame[i]);
    return QByteArray::number(crc, 16).toUpper().rightJustified(2, '0');
}

QString CodeHex(std::int16_t code) { return numbers::Hex(code); }

std::int16_t ReceiveReply(platform::CommPort& port, QString& data) {
    data.clear();
    // The framing is fixed for this wait from the flag as it stands at the call.
    ReplyCollector collector(mv().HalvornMode);
    // Every character counts toward the limit, including noise before the start byte.
    qsizetype received = 0;
    bool ended = false;
    // Each chunk restarts the idle time; a port that is closed or lost throws
    // here: the caller's failure. No window events run meanwhile.
    while (!ended && port.waitForCount(1, platform::clock().now() + ReplyIdleSeconds, false)) {
        const QByteArray chunk = port.input();
        received += chunk.size();
        ended = collector.take(chunk);
        // A line that keeps sending without ever closing a frame ends here after 300 characters,
        // although characters still come.
        if (!ended && received >= ReplyLimitChars)
            return NoReply;
    }
    if (!ended)
        return NoReply;

    const QByteArray frame = collector.normalised();
    // Two characters are the address plus an answer code such as 6 (ACK) or '2'..'5', returned as
    // that byte's value.
    if (frame.size() == 2)
        return static_cast<unsigned char>(frame[1]);
    // Address, three digits and command make five characters. A four-character frame is still a
    // data reply, with empty data.
    if (frame.size() >= 4) {
        const QString text = QString::fromLatin1(frame.mid(DataOffset));
        data = platform::trimBlanks(text).toString();
        return DataReply;
    }
    // Normalised frames of 0, 1 or 3 characters count as no reply.
    return NoReply;
}

std::int16_t ReadWindow(platform::CommPort& port, std::int16_t window, QString& data, bool quiet) {
    // Remembered so that a framing switch that brought a reply can be reported below.
    const bool modeBefore = mv().HalvornMode;
    std::int16_t result = requestWithRetries(
        port, ReadAttemptsPerFraming, [window] { return BuildReadFrame(window); }, data);

    if (result == NoReply) {
        tell(quiet, timeoutText(window));
    } else if (result == DataReply) {
        // Any character below 32 or above 127 makes the result BadData. `data` keeps the received
        // text.
        for (QChar c : data) {
            if (c.unicode() < 32 || c.unicode() > 127) {
                result = BadData;
                tell(quiet, QStringLiteral("Data Error on Win ") + windowDigits(window, 2) +
                                QStringLiteral("\r\nNon ASCII chars"));
            }
        }
    } else {
        tell(quiet, nackText(result, window));
    }

    // A switch that still got no reply is not reported separately; the timeout message stands for
    // it.
    if (result != NoReply && mv().HalvornMode != modeBefore)
        tell(quiet,
             mv().HalvornMode ? QStringLiteral("Halvorn mode enabled")
                              : QStringLiteral("Halvorn mode disabled"),
             platform::MsgStyle::Exclamation);
    return result;
}

std::int16_t WriteWindow(platform::CommPort& port, std::int16_t window, const QString& data,
                         bool quiet) {
    // Only the result matters for a write; the reply's data are collected and then dropped.
    QString reply;
    const std::int16_t result = requestWithRetries(
        port, WriteAttemptsPerFraming, [window, &data] { return BuildWriteFrame(window, data); },
        reply);
    const QString text = writeOutcomeText(result, window);
    if (!text.isEmpty())
        tell(quiet, text);
    return result;
}
