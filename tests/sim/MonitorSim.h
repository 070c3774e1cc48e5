#pragma once

#include "ControllerSim.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <mutex>

// The running application of a simulated controller in monitor mode, on a
// ControllerSim's line (its free-text hook). Commands end with CR:
// - "U": the probe, answered with probeAnswer() ("QE" and the monitor's name);
// - "C" and four upper-case hexadecimal digits: the parameter-structure CRC
//   check, answered by one CR when the digits are the CRC set, else by
//   CrcMismatch;
// - "E", four hexadecimal digits of address, two of data: stores the byte,
//   answered by WriteAck (one character);
// - "R" and at least four hexadecimal digits of address: answered by the
//   byte as two upper-case hexadecimal digits.
// Anything else is not answered. Faults: a byte that does not stick (reads
// back another value), a read answered without a byte ("--", a line end),
// silence after a number of commands. The EEPROM starts erased (FF).
//
// While it exists the ControllerSim serves no window protocol. All setters
// are thread-safe.
class MonitorSim {
public:
    static constexpr int EepromSize = 32768;
    static const QByteArray DefaultProbeAnswer;
    static const QByteArray CrcMismatch;
    static const QByteArray WriteAck;

    explicit MonitorSim(ControllerSim& sim);
    ~MonitorSim();
    MonitorSim(const MonitorSim&) = delete;
    MonitorSim& operator=(const MonitorSim&) = delete;

    void setProbeAnswer(const QByteArray& answer);
    void setParameterCrc(quint16 crc);
    // Reads of this address answer `value`, whatever was written.
    void setStuckByte(int address, unsigned char value);
    // Reads of this address answer exactly `reply`, whatever was written.
    void setReadReply(int address, const QByteArray& reply);
    // Answers this many more commands, then none (negative: always answers).
    void silenceAfter(int commands);
    // A real line: each command is heard only once its characters have
    // crossed the line at `baud` (10 bits each), and replies leave paced.
    void paceLine(int baud);

    QByteArray eeprom(int address, int length) const;
    // Every command heard, without its CR, in order.
    QStringList commands() const;
    void clearCommands();

private:
    QByteArray hear(const QByteArray& collected);
    QByteArray answer(const QByteArray& command);

    ControllerSim& m_sim;
    mutable std::mutex m_mutex;
    QByteArray m_eeprom;
    QMap<int, QByteArray> m_readReplies;
    QByteArray m_probeAnswer = DefaultProbeAnswer;
    QByteArray m_crc = "0000";
    int m_answersLeft = -1;
    int m_baud = 0;
    QStringList m_commands;
    // What the current collection held at the last call, and the command so far.
    qsizetype m_seen = 0;
    QByteArray m_line;
    double m_lineStart = 0;
};
