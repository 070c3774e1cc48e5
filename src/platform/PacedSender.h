#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <thread>

namespace platform {

// When the next of a paced sequence is due, given when this one was due and
// when it went out: one period after the one before, so that time lost to a
// late wake-up is made up; a send late by a whole period starts the schedule
// afresh instead of catching up in a burst.
inline double nextPacedDue(double due, double sentAt, double period) {
    return (sentAt - due >= period ? sentAt : due) + period;
}

// Writes one byte sequence to a device a number of times, one period apart on
// a fixed schedule, from a thread of its own: whatever the thread that started
// it does (painting, answering a screen reader) delays no send. The first
// goes out at once; after the last, the thread waits out its period and
// finishes.
//
// It writes through a descriptor of its own, so a port closed meanwhile never
// leaves it writing to a number the system has handed on. The thread ends at
// stop(), at its end, when the line fails, and in the destructor at the
// latest: it never outlives its owner.
class PacedSender {
public:
    // Throws std::system_error when its descriptors or its thread cannot be
    // had; none is left open then.
    PacedSender(int fd, QByteArray bytes, int periodMs, int times);
    ~PacedSender();
    PacedSender(const PacedSender&) = delete;
    PacedSender& operator=(const PacedSender&) = delete;

    // No send begins once this has returned.
    void stop();
    // Sequences put on the line, each counted as its writing starts: the
    // device may answer one before the write returns to the sender.
    int sent() const { return m_sent.load(); }
    // The period after the last send has passed, or the line failed.
    bool finished() const { return m_finished.load(); }
    // What happened to the device, told after "the device" (empty while
    // the line did not fail).
    QString failure() const;
    // Readable after each send and when the thread finished; acknowledge()
    // makes it wait for the next.
    int eventFd() const { return m_eventFd; }
    void acknowledge();

private:
    void run();
    // Sleeps until `due` on the steady clock; false when stopped first.
    bool sleepUntil(double due) const;
    // Writes the sequence whole; returns how much of it went out (less when
    // stopped or the line failed).
    qsizetype writeAll();
    void signal();
    void closeFds();

    int m_fd = -1;
    const QByteArray m_bytes;
    const double m_period;
    const int m_times;
    int m_stopFd = -1;
    int m_eventFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_sent{0};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_error{0}; // errno of the write that failed
    std::thread m_thread;
};

} // namespace platform
