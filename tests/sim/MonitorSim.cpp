/*
 * Simulates a text monitor through ControllerSim's free-text mode. hear(), installed as the
 * receive handler, cuts the growing collection into CR-terminated commands and passes each to
 * answer(). answer() serves "U", "C" with a CRC, "E" writes and "R" reads against an EEPROM image
 * filled with 0xFF. Read overrides per address come first, and a command budget can silence it.
 * paceLine makes replies wait until a real line at that speed would have carried the command.
 */
#include "MonitorSim.h"

#include <QRegularExpression>
#include <chrono>
#include <thread>

namespace {

constexpr char Cr = '\r';

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Anchored patterns with upper-case hex only; a read address takes four or more digits, so
// "R00010" reads 0x10.
const QRegularExpression CrcCommand(QStringLiteral("^C([0-9A-F]{4})$"));
const QRegularExpression WriteCommand(QStringLiteral("^E([0-9A-F]{4})([0-9A-F]{2})$"));
const QRegularExpression ReadCommand(QStringLiteral("^R([0-9A-F]{4,})$"));

// A byte as a read answers it: two upper-case hexadecimal digits.
QByteArray byteReply(unsigned char byte) {
    // For example 0x0A gives "a", then "A", then "0A".
    return QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
}

} // namespace

const QByteArray MonitorSim::DefaultProbeAnswer = QByteArrayLiteral("QE MONITOR V2.1\r\n");
const QByteArray MonitorSim::CrcMismatch = QByteArrayLiteral("?\r");
const QByteArray MonitorSim::WriteAck = QByteArrayLiteral("\r");

MonitorSim::MonitorSim(ControllerSim& sim) : m_sim(sim), m_eeprom(EepromSize, char(0xFF)) {
    m_sim.onReceive([this](const QByteArray& collected) { return hear(collected); });
}

MonitorSim::~MonitorSim() {
    // Removing the handler keeps the simulator from calling a destroyed object.
    m_sim.onReceive(nullptr);
}

void MonitorSim::setProbeAnswer(const QByteArray& answer) {
    std::lock_guard lock(m_mutex);
    m_probeAnswer = answer;
}

void MonitorSim::setParameterCrc(quint16 crc) {
    std::lock_guard lock(m_mutex);
    // For example 0x1A2 becomes "01A2", the form the "C" pattern captures, so the two can be
    // compared as text.
    m_crc = QByteArray::number(crc, 16).toUpper().rightJustified(4, '0');
}

void MonitorSim::setStuckByte(int address, unsigned char value) {
    // A read override wins over the EEPROM image, so later writes to this address never change
    // what a read answers.
    setReadReply(address, byteReply(value));
}

void MonitorSim::setReadReply(int address, const QByteArray& reply) {
    std::lock_guard lock(m_mutex);
    m_readReplies[address] = reply;
}

void MonitorSim::silenceAfter(int commands) {
    std::lock_guard lock(m_mutex);
    // A positive count goes down with each command, and at zero commands are still logged but not
    // answered. A negative count is never decremented, so answering goes on.
    m_answersLeft = commands;
}

void MonitorSim::paceLine(int baud) {
    // The simulator's setters are called outside m_mutex; the lock guards only m_baud.
    m_sim.setBaudRate(baud);
    m_sim.setPacing(true);
    std::lock_guard lock(m_mutex);
    m_baud = baud;
}

QByteArray MonitorSim::eeprom(int address, int length) const {
    std::lock_guard lock(m_mutex);
    return m_eeprom.mid(address, length);
}

QStringList MonitorSim::commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

void MonitorSim::clearCommands() {
    std::lock_guard lock(m_mutex);
    m_commands.clear();
}

// The collection grows until an answer is given; only its new part is news.
QByteArray MonitorSim::hear(const QByteArray& collected) {
    std::unique_lock lock(m_mutex);
    // The simulator keeps the collection until an answer is given, so m_seen marks what was
    // already processed. If "R00" came before and "R0010\r" comes now, only "10\r" is new. m_line
    // keeps a partial command across calls.
    const QByteArray fresh = collected.mid(m_seen);
    m_seen = collected.size();
    QByteArray reply;
    double heardAt = 0;
    for (const char c : fresh) {
        if (m_line.isEmpty())
            m_lineStart = steadySeconds();
        if (c != Cr) {
            m_line.append(c);
            continue;
        }
        // On a real line the command's characters (its CR too) take their
        // time, and so does the reply's first one, which the paced line would
        // hand over as soon as it leaves; the rest of the reply follows paced.
        if (m_baud > 0)
            heardAt = m_lineStart + (m_line.size() + 2) * 10.0 / m_baud;
        reply += answer(m_line);
        m_line.clear();
    }
    if (!reply.isEmpty())
        m_seen = 0; // the simulator starts a new collection
    // The lock is released before sleeping so setters and getters do not wait. The sleep runs
    // until an absolute steady-clock time and returns at once if that time has passed.
    lock.unlock();
    if (!reply.isEmpty() && heardAt > 0)
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(heardAt))));
    return reply;
}

QByteArray MonitorSim::answer(const QByteArray& command) {
    m_commands.append(QString::fromLatin1(command));
    // Logged even when silent. The budget then shrinks for every command, including those that
    // match nothing.
    if (m_answersLeft == 0)
        return {};
    if (m_answersLeft > 0)
        --m_answersLeft;

    const QString text = QString::fromLatin1(command);
    if (command == "U")
        return m_probeAnswer;
    if (const auto m = CrcCommand.match(text); m.hasMatch())
        return m.captured(1).toLatin1() == m_crc ? QByteArray(1, Cr) : CrcMismatch;
    if (const auto m = WriteCommand.match(text); m.hasMatch()) {
        const int address = m.captured(1).toInt(nullptr, 16);
        // Writes past the EEPROM store nothing but are still acknowledged.
        if (address < EepromSize)
            m_eeprom[address] = static_cast<char>(m.captured(2).toInt(nullptr, 16));
        return WriteAck;
    }
    if (const auto m = ReadCommand.match(text); m.hasMatch()) {
        const int address = m.captured(1).toInt(nullptr, 16);
        // Reads past the EEPROM get no reply at all.
        if (address >= EepromSize)
            return {};
        return m_readReplies.contains(address)
                   ? m_readReplies.value(address)
                   : byteReply(static_cast<unsigned char>(m_eeprom.at(address)));
    }
    return {};
}
