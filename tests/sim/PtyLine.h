#pragma once

#include <QString>

// A pseudo-terminal as the simulator's serial line: the master is its end,
// the slave the program's. The simulator keeps a slave descriptor of its own
// open, so the master never reads as hung up between the program's opens, and
// reads the program's line settings through it.
namespace sim {

class PtyLine {
public:
    // Throws std::runtime_error when no pseudo-terminal can be had.
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool isOpen() const { return m_master >= 0; }
    int master() const { return m_master; }
    QString slavePath() const { return m_path; }
    // The speed the program set on the slave, in bits per second (0 once closed).
    int programBaudRate() const;
    // Bytes the kernel holds for the program, not yet read by it (0 once closed).
    int pendingForProgram() const;
    // Closes both ends: the program's side hangs up.
    void close();

private:
    void setUp();

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

} // namespace sim
