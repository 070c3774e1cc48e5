#pragma once

#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

// A pseudo-terminal as the simulator's serial line: the master is its end,
// the slave the program's. The simulator keeps a slave descriptor of its own
// open, so the master never reads as hung up between the program's opens, and
// reads the program's line settings through it.
namespace sim {

// The line format of one end: speed and character frame.
struct LineFormat {
    int baud = 9600;
    char parity = 'N'; // N, E, O, M or S
    int dataBits = 8;
    int stopBits = 1;
    bool operator==(const LineFormat&) const = default;
};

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
    // The name the program opens the slave by: a link to it in a folder of
    // this line's own, gone once the line is closed. The kernel hands a
    // closed line's number to the next pseudo-terminal at once, while the
    // serial port that had it open may still hold its lock, named after the
    // device: a name of the line's own keeps one test's line from ever
    // looking busy to another running beside it.
    QString linkPath() const { return m_link; }
    // The format the program set on the slave (speed 0 once closed). A
    // pseudo-terminal carries speed, stop bits and the parity kind, but keeps
    // its characters at 8 bits without parity whatever the program asks.
    LineFormat programFormat() const;
    // The device number of the slave, as fstat() gives it for the program's
    // descriptor (0 once closed).
    dev_t slaveDevice() const;
    // Bytes the kernel holds for the program, not yet read by it (0 once closed).
    int pendingForProgram() const;
    // Closes both ends: the program's side hangs up.
    void close();

private:
    void setUp();

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QTemporaryDir m_linkFolder;
    QString m_link;
};

} // namespace sim
