/*
 * Simulates a serial port on a virtual clock. arrive() queues bytes in time order, and
 * deliverDue() moves the ones whose time has come into the readable buffer and applies a scheduled
 * vanish. Every public call first goes through throwIfLost() or requireOpen(), so a loss surfaces
 * exactly once, at the next call. waitForCount() never sleeps; it sets the clock straight to the
 * next arrival, vanish, event slice or deadline. outputPaced() builds on output() and
 * waitForCount() to send on the paced schedule.
 */
#include "FakePort.h"

#include "PacedSender.h"
#include "RuntimeError.h"
#include "Waits.h"

#include <algorithm>

namespace {
const QString LossCause = QStringLiteral("the device vanished");
}

void FakePort::arrive(const QByteArray& bytes, double delay) {
    const Pending p{m_clock.now() + delay, bytes};
    // upper_bound puts a new entry after any entry with the same time, so bytes due together are
    // delivered in the order they were scheduled. For example, with entries due at 1000.1 and
    // 1000.2, a new entry due at 1000.1 goes between them.
    auto at = std::upper_bound(m_pending.begin(), m_pending.end(), p.time,
                               [](double t, const Pending& q) { return t < q.time; });
    m_pending.insert(at, p);
}

void FakePort::vanish(double delay) {
    // A negative delay counts as now. Calling deliverDue() at once makes vanish(0) take effect
    // before the caller's next step.
    m_vanishAt = m_clock.now() + std::max(0.0, delay);
    deliverDue();
}

void FakePort::deliverDue() {
    if (m_vanishAt >= 0 && m_clock.now() >= m_vanishAt) {
        m_vanishAt = -1;
        // The loss is reported only if the port was open. The buffer and the queue are dropped in
        // either case.
        if (m_open) {
            m_open = false;
            m_lossPending = true;
        }
        m_buffer.clear();
        m_pending.clear();
    }
    // The queue is sorted, so delivery stops at the first entry still in the future.
    while (!m_pending.isEmpty() && m_pending.first().time <= m_clock.now())
        m_buffer += m_pending.takeFirst().bytes;
}

void FakePort::throwIfLost() {
    deliverDue();
    if (m_lossPending) {
        m_lossPending = false;
        throw connectionLostError(QString::fromLatin1(Device), LossCause);
    }
}

void FakePort::requireOpen() {
    throwIfLost();
    if (!m_open)
        throw notOpenError();
}

void FakePort::setPortOpen(bool open) {
    throwIfLost();
    if (open && m_open)
        throw platform::RuntimeError(platform::ErrorKind::PortAlreadyOpen,
                                     QStringLiteral("Port COM%1 already open").arg(commPort()));
    // As the real port: what came while it was closed belongs to nobody.
    if (open)
        m_buffer.clear();
    // Closing drops nothing. Unread bytes stay until the next open clears them.
    m_open = open;
}

void FakePort::output(const QByteArray& bytes) {
    requireOpen();
    m_sent.append({m_clock.now(), bytes});
    if (m_reply)
        m_reply(bytes);
}

int FakePort::inBufferCount() {
    requireOpen();
    return static_cast<int>(m_buffer.size());
}

void FakePort::clearInBuffer() {
    deliverDue();
    m_buffer.clear();
}

QByteArray FakePort::input() {
    requireOpen();
    // An inputLen() of 0 takes the whole buffer; otherwise it is a cap. With inputLen 4 and 10
    // bytes buffered, 4 are returned and 6 stay.
    const qsizetype n =
        inputLen() == 0 ? m_buffer.size() : std::min<qsizetype>(inputLen(), m_buffer.size());
    const QByteArray out = m_buffer.left(n);
    m_buffer.remove(0, n);
    return out;
}

bool FakePort::waitForCount(int n, double deadline, bool letEventsRun) {
    for (;;) {
        // This is checked again on each pass, so a vanish the clock reaches during the wait throws
        // from inside the wait.
        requireOpen();
        if (m_buffer.size() >= n)
            return true;
        if (m_clock.now() >= deadline)
            return false;
        if (letEventsRun) {
            // What came meanwhile: events may answer, close the port or schedule bytes.
            platform::yieldOnce();
            requireOpen();
            if (m_buffer.size() >= n)
                return true;
        }
        // The clock jumps to the earliest of the deadline, the next arrival, the vanish time and
        // the next event slice, and it never moves backward.
        double next = deadline;
        if (!m_pending.isEmpty())
            next = std::min(next, m_pending.first().time);
        if (m_vanishAt >= 0)
            next = std::min(next, m_vanishAt);
        // A window has events now and then (timers, paints): they run all along.
        if (letEventsRun)
            next = std::min(next, m_clock.now() + platform::EventSliceMs / 1000.0);
        m_clock.set(std::max(m_clock.now(), next));
    }
}

int FakePort::outputPaced(const QByteArray& bytes, int periodMs, int times,
                          const std::function<bool(int sent)>& watch) {
    requireOpen();
    if (times <= 0 || bytes.isEmpty())
        return 0; // as the real port: nothing to send, nothing to watch
    const double period = periodMs / 1000.0;
    double due = m_clock.now();
    int sent = 0;
    while (sent < times) {
        // If the watch moved the clock past the due time, the send happens late, at the current
        // time.
        const double sentAt = std::max(due, m_clock.now());
        m_clock.set(sentAt);
        output(bytes);
        ++sent;
        due = platform::nextPacedDue(due, sentAt, period);
        if (!watch(sent))
            return sent;
        // Input wakes the watcher before the next send; input it left unread
        // waits for the send.
        while (m_clock.now() < due && m_buffer.isEmpty() && waitForCount(1, due, false))
            if (!watch(sent))
                return sent;
    }
    // After the last send the clock runs to the end of its period, and the watch sees that once
    // more; its answer no longer matters.
    m_clock.set(std::max(due, m_clock.now()));
    watch(sent);
    return sent;
}
