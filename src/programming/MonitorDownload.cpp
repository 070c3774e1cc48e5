/*
 * Runs the monitor-mode parameter download over a serial port. run() checks the controller's CRC
 * against the operator's text, then reads and checks the listing while the port is closed, then
 * reopens the port for a program pass of E commands and a verify pass of R commands. Every command
 * goes out through send() with a trailing CR, and every reply is gathered by awaitReply(), which
 * throws NoReply on silence. run() catches each stage's RuntimeError and turns it into a message
 * and an Outcome. Progress, logs and the result go to the MonitorDisplay; mv()'s OperationError is
 * cleared before the passes and set by a stop or by any difference.
 */
#include "MonitorDownload.h"

#include "Clock.h"
#include "CommPort.h"
#include "Dialogs.h"
#include "ModuleValues.h"
#include "MonitorListing.h"
#include "Numbers.h"
#include "ProgrammingLimits.h"
#include "RuntimeError.h"
#include "SharedNames.h"
#include "Text.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QStringList>
#include <algorithm>
#include <cctype>

namespace programming {

using namespace programminglimits;
using platform::ErrorKind;
using platform::RuntimeError;

namespace {

// The line settings the port takes in preparePort() before every open.
const QString MonitorSettings = lines::Slow;
const QString Warning = QStringLiteral("Warning");
const QString ErrorTitle = QStringLiteral("Error");
const QString CrcInvalid = QStringLiteral("CRC - Invalid Parameter Structure");
const QString ProceedAnyway = QStringLiteral("Do you want to proceed anyway?");
// Fixed texts of the boxes that stop a download; the cause stands beneath.
const QString ListingRefused = QStringLiteral("The parameter listing cannot be downloaded.");
const QString DownloadStopped = QStringLiteral("The parameter download stopped.");
const QString BaseLine = QStringLiteral("Indirizzo base = ");
const QString VerifyHeader =
    QStringLiteral("Parameter\tParameter file value \tController Value");
// Ends every command; a matching CRC is answered by this character alone.
constexpr char Cr = '\r';

// A reply wait that came to its end without the reply.
class NoReply : public RuntimeError {
public:
    // The wait is shown in seconds, so a silence limit of 1500 ms reads "1.5 s".
    explicit NoReply(const QByteArray& command)
        : RuntimeError(ErrorKind::DeviceIO,
                       QStringLiteral("The controller did not answer \"%1\" within %2 s.")
                           .arg(QString::fromLatin1(command))
                           .arg(MonitorReplySilenceMs / 1000.0)) {}
};

// Zero-padded to at least four digits: 10 gives "000A". A value above FFFF keeps all its digits,
// because rightJustified does not cut.
QString hex4(int value) {
    return numbers::Hex(value).rightJustified(4, u'0');
}

// Whether a read reply begins with a hexadecimal digit, blanks aside; one
// without ("--", a line end left from a write) carries no byte.
bool holdsByte(const QByteArray& reply) {
    // Only the first non-blank character decides, so " 3F" holds a byte and "--" does not.
    for (const char c : reply)
        if (c != ' ' && c != '\t')
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    // An empty or all-blank reply holds no byte.
    return false;
}

} // namespace

MonitorDisplay::~MonitorDisplay() = default;

// Element 0, the program path, is left out. The result equals NoCrcSwitch only when the single
// argument is exactly "nocrc", since proceedDespiteCrc compares case-sensitively.
QString programCommandLine() {
    return QCoreApplication::arguments().mid(1).join(u' ');
}

MonitorDownload::MonitorDownload(platform::CommPort& port, MonitorDisplay& display,
                                 QString commandLine)
    : m_port(port), m_display(display), m_commandLine(std::move(commandLine)) {}

// Runs before every open in openPort(), so the port number, handshaking and line settings are in
// place before the port opens.
void MonitorDownload::preparePort() {
    m_port.clearInBuffer();
    m_port.setInputLen(0);
    m_port.setCommPort(portSetting());
    m_port.setHandshaking(platform::Handshaking::None);
    m_port.setSettings(MonitorSettings);
}

// A port that is already open stays open. Any RuntimeError from preparing or opening the port is
// handled here.
bool MonitorDownload::openPort() {
    try {
        preparePort();
        if (!m_port.portOpen())
            m_port.setPortOpen(true);
        return true;
    } catch (const RuntimeError& e) {
        // Closed before the message, so the port is never left open after a failed open.
        m_port.setPortOpen(false);
        // The text every window shows when its port fails.
        platform::MsgBox(QStringLiteral("Port COM%1 already open").arg(m_port.commPort()),
                         platform::MsgStyle::Critical, QString(), e.message());
        return false;
    }
}

// Every command, whether C, E or R, goes through here and gets the CR appended.
void MonitorDownload::send(const QByteArray& command) {
    m_port.output(command + Cr);
}

// The port is opened twice: first for the CRC check alone, then for the passes. The listing is
// read in between, while the port is closed.
MonitorDownload::Outcome MonitorDownload::run(const QString& crcText) {
    if (m_running)
        return Outcome::Busy;
    // Resets m_running on every return and on any exception, so Busy lasts only while this call is
    // under way.
    const QScopedValueRollback<bool> busy(m_running, true);

    if (!openPort())
        return Outcome::Stopped;
    bool match = false;
    try {
        // A controller that stays silent gives an empty reply and so a mismatch, not an exception;
        // only port errors land in the catch.
        match = crcMatches(crcText);
    } catch (const RuntimeError& e) {
        // Nothing was written yet.
        m_port.setPortOpen(false);
        platform::MsgBox(DownloadStopped, platform::MsgStyle::Critical, ErrorTitle, e.message());
        return Outcome::Stopped;
    }
    // The dialog is asked only on a mismatch. The port is closed on both paths before the listing
    // is read.
    const bool proceed = match || proceedDespiteCrc();
    m_port.setPortOpen(false);
    if (!proceed)
        return Outcome::Stopped;

    mv().PortNumber = portNumberText();
    // A missing file gets its own box here; otherwise readMonitorListing would report it as
    // FileNotFound under ListingRefused.
    if (!QFileInfo::exists(mv().ParameterFile)) {
        platform::MsgBox(QStringLiteral("File: ") + mv().ParameterFile + QStringLiteral(" not found"),
                         platform::MsgStyle::OkOnly, ErrorTitle);
        return Outcome::Stopped;
    }
    MonitorListing listing;
    try {
        listing = readMonitorListing(mv().ParameterFile);
    } catch (const RuntimeError& e) {
        platform::MsgBox(ListingRefused, platform::MsgStyle::Critical, ErrorTitle, e.message());
        return Outcome::Stopped;
    }
    // Both passes count 1 to the record count, so the bar fills once while writing and again while
    // verifying.
    m_display.setBarMaximum(static_cast<int>(listing.records.size()));

    if (!openPort())
        return Outcome::Stopped;
    // A new try after one that stopped: the flag tells this download's outcome.
    mv().OperationError = 0;
    int differences = 0;
    try {
        // The verify runs only after every byte was written. A NoReply or a non-byte reply from
        // either pass goes to stop(), which sets OperationError and shows FAIL.
        programPass(listing);
        differences = verifyPass(listing);
    } catch (const RuntimeError& e) {
        return stop(e.message());
    }

    // Any difference found by the verify, even one, gives FAIL with a beep.
    if (differences == 0) {
        m_display.showResult(monitortexts::Pass, monitortexts::Green);
    } else {
        m_display.showResult(monitortexts::Fail, monitortexts::Red);
        m_display.beep();
    }
    m_display.showRestart();
    m_port.setPortOpen(false);
    return Outcome::Finished;
}

// Used only once writing may have begun; earlier refusals return Stopped without touching
// OperationError.
MonitorDownload::Outcome MonitorDownload::stop(const QString& cause) {
    m_port.setPortOpen(false);
    // The EEPROM holds an unknown mix of old and new parameters.
    mv().OperationError = 1;
    m_display.showResult(monitortexts::Fail, monitortexts::Red);
    platform::MsgBox(DownloadStopped, platform::MsgStyle::Critical, ErrorTitle, cause);
    return Outcome::Stopped;
}

// Without the switch the operator is only told and the download stops. With it, a Yes/No box
// decides, and only Yes goes on.
bool MonitorDownload::proceedDespiteCrc() {
    if (m_commandLine != monitortexts::NoCrcSwitch) {
        platform::MsgBox(CrcInvalid, platform::MsgStyle::Critical, Warning);
        return false;
    }
    return platform::MsgBox(CrcInvalid + QStringLiteral("\r\n") + ProceedAnyway,
                            platform::MsgStyle::Critical + platform::MsgStyle::YesNo,
                            Warning) == platform::MsgResult::Yes;
}

// The CRC text is sent upper-cased after 'C'. The check passes only when everything gathered is
// exactly one CR; extra characters or an empty reply fail it.
bool MonitorDownload::crcMatches(const QString& crcText) {
    send('C' + crcText.toUpper().toLatin1());
    const double sent = platform::clock().now();
    QByteArray reply;
    // The answer's first character within CrcReplyMs, then what follows it closely.
    double until = sent + CrcReplyMs / 1000.0;
    // A controller that keeps talking cannot hold the check.
    const double latest = until + CrcReplyQuietMs / 1000.0;
    // For example, with CrcReplyMs 1000 and CrcReplyQuietMs 200, the first character must arrive
    // within 1 s. Each chunk received moves the end to 200 ms after it, but never past 1.2 s after
    // sending.
    while (platform::clock().now() < until && m_port.waitForCount(1, until, true)) {
        reply += m_port.input();
        until = std::min(platform::clock().now() + CrcReplyQuietMs / 1000.0, latest);
    }
    // Any other reply, including none, is a mismatch handled by proceedDespiteCrc().
    return reply == QByteArray(1, Cr);
}

// Starts with whatever input is already waiting, so a reply that has fully arrived returns without
// waiting. The result may hold more than `count` characters.
QByteArray MonitorDownload::awaitReply(int count, const QByteArray& command) {
    QByteArray reply = m_port.input();
    // Each character restarts the silence that gives up on the controller.
    while (reply.size() < count) {
        // Each wait is bounded from now, so a controller that keeps sending one character at a
        // time is waited for indefinitely; only a gap longer than the silence limit throws.
        if (!m_port.waitForCount(1, platform::clock().now() + MonitorReplySilenceMs / 1000.0, true))
            throw NoReply(command);
        reply += m_port.input();
    }
    return reply;
}

void MonitorDownload::inviacom(const QString& com) {
    const QByteArray command = com.toLatin1();
    send(command);
    // The reply's content is not checked; only its arrival is.
    awaitReply(1, command);
}

// Sends one R command per byte, addresses ascending, and each reply must reach two characters. For
// example, replies "12" then "34" give total 0x1234 = 4660. With `lung` at most 4 the total fits
// in 32 bits; a `lung` of zero or less reads nothing and stays complete with total 0.
MonitorDownload::ControllerRead MonitorDownload::readBytes(int lung, int locazione) {
    ControllerRead read;
    int address = locazione;
    for (int i = lung; i >= 1; --i) {
        const QByteArray command = 'R' + hex4(address).toLatin1();
        ++address;
        send(command);
        const QByteArray reply = awaitReply(2, command);
        read.replies += reply;
        // The reply is kept in `replies` but adds nothing to `total`, and the remaining bytes are
        // still read.
        if (!holdsByte(reply)) {
            read.complete = false;
            continue;
        }
        // Parsed as hexadecimal through the &H prefix.
        const double byte = numbers::Val(QStringLiteral("&H") + QString::fromLatin1(reply));
        if (byte < 0 || byte > 255)
            throw RuntimeError(ErrorKind::DeviceIO,
                               QStringLiteral("The controller answered \"%1\" with \"%2\", which is no byte.")
                                   .arg(QString::fromLatin1(command), QString::fromLatin1(reply).trimmed()));
        // Shifting by one byte per reply puts the first address in the most significant position.
        read.total = read.total * 256 + static_cast<std::uint64_t>(byte);
    }
    return read;
}

// Only a read where every byte came gives a number; otherwise the verify sees the raw replies and
// counts a difference.
QString MonitorDownload::leggi(int lung, int locazione) {
    const ControllerRead read = readBytes(lung, locazione);
    return read.complete ? QString::number(read.total)
                         : platform::shownText(QString::fromLatin1(read.replies));
}

// Addresses start at the base and advance one per byte sent, so records sit back to back in file
// order, the same layout verifyPass reads.
void MonitorDownload::programPass(const MonitorListing& listing) {
    m_display.setOperation(monitortexts::ProgramInProgress);
    int address = listing.base;
    m_display.addListPar(BaseLine + numbers::Hex(listing.base));
    int number = 0;
    for (const MonitorRecord& record : listing.records) {
        m_display.setBarValue(++number);
        m_display.addListPar(writeLogLine(address, record));
        // Eight hex digits, most significant first.
        const QString image = byteImage(record.value);
        // Only the last 2×size digits are sent, two per E command. For example, a size-2 record
        // with image 00001234 sends "12" to the record's first address and "34" to the next.
        for (int digit = 8 - 2 * record.size; digit < 8; digit += 2) {
            inviacom(QStringLiteral("E") + hex4(address) + image.mid(digit, 2));
            ++address;
        }
    }
}

// Reads records at the same addresses programPass wrote them and compares each as text with the
// listing.
int MonitorDownload::verifyPass(const MonitorListing& listing) {
    m_display.setOperation(monitortexts::VerifyInProgress);
    int address = listing.base;
    int differences = 0;
    m_display.addListParError(VerifyHeader);
    int number = 0;
    for (const MonitorRecord& record : listing.records) {
        m_display.setBarValue(++number);
        QString read = leggi(record.size, address);
        address += record.size;
        // A read that brought no number stays as it came: a difference.
        bool readable = false;
        // Only a complete read parses here; a replies text stays as it is.
        const std::uint64_t bytes = read.toULongLong(&readable);
        // The sign follows the listed value. For example, a size-1 record listed as negative that
        // reads 251 (FB) becomes "-5".
        if (readable)
            read = controllerText(bytes, record.size, record.value < 0);
        // The listing's value as StrCur writes it, trimmed, is what the controller's text must
        // equal.
        const QString listed = numbers::StrCur(record.value).trimmed();
        // Each difference also sets OperationError, so a run that ends normally still reports the
        // failure.
        if (listed != read) {
            m_display.addListParError(differenceLine(record, read));
            ++differences;
            mv().OperationError = 1;
        }
    }
    return differences;
}

} // namespace programming
