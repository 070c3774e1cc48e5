#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace platform {
class CommPort;
}

// The window protocol: reading and writing one numbered controller window over
// the caller's open serial port, in the standard framing (STX ... ETX, checksum)
// or the Halvorn framing (TAB ... checksum, CR) that mv().HalvornMode selects.
// A request that gets no reply switches the framing, and it stays switched so
// that a controller speaking only one framing is addressed in it from then on.
//
// Result codes: 0 data reply (or accepted), -1 no reply, -2 data with a
// character outside 32..127 (ReadWindow only), otherwise the controller's
// answer code: 6 ACK, 50..53 the refusals '2'..'5', any other code as it came.
//
// Window data travel as text whose characters are the 8-bit codes on the wire
// (Latin-1).
//
// Requests no frame can carry are refused before anything is sent: the
// operations throw platform::RuntimeError (kind OutOfRange) for a negative
// window, a mv().DeviceAddress outside 0..127, a frame longer than 254
// characters before its checksum, or data with a character above 255.

// Reads one window. `data` receives the window's text, blanks trimmed, on a
// data reply and "" otherwise. Unless `quiet`, every outcome but success is
// told in a message box, as is a framing switch that brought a reply.
std::int16_t ReadWindow(platform::CommPort& port, std::int16_t window, QString& data,
                        bool quiet = false);

// Writes `data` to one window. 0 and 6 mean accepted; the reply's data, if any,
// is discarded. Unless `quiet`, a failure is told in a message box.
std::int16_t WriteWindow(platform::CommPort& port, std::int16_t window, const QString& data,
                         bool quiet = false);

// --- the pieces of one request and its reply ---

// Request frames in the framing mv().HalvornMode selects at the call.
QByteArray BuildReadFrame(std::int16_t window);
QByteArray BuildWriteFrame(std::int16_t window, const QString& data);

// The two checksum characters of a frame built so far, start byte first: the
// exclusive-or of every later character, as two upper-case hexadecimal digits.
QByteArray FrameCrc(const QByteArray& frame);

// Waits for and parses one reply in the current framing. Returns -1 for no
// reply, the answer code of a code reply (both with `data` ""), or 0 with
// `data` set to a data reply's data. The wait ends 0.5 s after the last
// character came, however long the reply takes; it ends as no reply after
// 300 characters without a complete frame. Window events do not run meanwhile.
//
// A port that is closed, or lost during the request, is not a missing reply:
// its platform::RuntimeError (PortNotOpen, DeviceIO) leaves ReadWindow and
// WriteWindow at once, without further attempts or a framing switch.
std::int16_t ReceiveReply(platform::CommPort& port, QString& data);

// An answer code as upper-case hexadecimal without leading zeros ("6", "15").
QString CodeHex(std::int16_t code);
