/*
 * Sends one byte sequence repeatedly on a worker thread. run sleeps until each due time, counts
 * the send, writes the whole sequence through writeAll, signals the event descriptor and schedules
 * the next time with nextPacedDue. The thread uses three descriptors: a private duplicate of the
 * device, a stop eventfd that wakes every wait, and an event eventfd that the owner polls and
 * drains with acknowledge. The stop flag and the stop eventfd are always set together, so a sleep
 * or a blocked write ends promptly. A write error or a stall records an errno, which failure turns
 * into text.
 */
#include "PacedSender.h"

#include "Clock.h"
#include "Threads.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

// A line that takes no part of a sequence this long has failed: a device
// that stopped the line (XOFF) and died must not hold the sender for good.
constexpr double StalledLineSeconds = 2.0;

double steadyNow() {
    return SteadyClock().now();
}

// Splits seconds into whole seconds and nanoseconds: 1.25 gives {1, 250000000}.
timespec timespecOf(double seconds) {
    const double whole = std::floor(seconds);
    return {static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
}

// Waits up to `seconds` for one of `fds`; interrupted waits go on.
void pollFor(pollfd* fds, nfds_t n, double seconds) {
    // The result of ppoll is ignored. Each caller loops and rechecks its own clock and stop flag,
    // so an early return only costs one more turn.
    const timespec limit = timespecOf(std::max(0.0, seconds));
    ::ppoll(fds, n, &limit, nullptr);
}

// A descriptor just made, or the system's error.
int checked(int fd) {
    if (fd < 0)
        throw std::system_error(errno, std::generic_category());
    return fd;
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

PacedSender::PacedSender(int fd, QByteArray bytes, int periodMs, int times)
    : m_bytes(std::move(bytes)), m_period(periodMs / 1000.0), m_times(times) {
    try {
        // The duplicate belongs to the sender alone and is closed only by closeFds.
        m_fd = checked(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        // The stop eventfd is written once and never read, so after stop() it stays readable and
        // every later wait returns at once.
        m_stopFd = checked(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        m_eventFd = checked(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        // The thread starts last, so run never sees a descriptor that has not been made. If
        // anything throws, only the descriptors made so far are open, and closeFds closes them.
        m_thread = startThread([this] { run(); });
    } catch (...) {
        closeFds();
        throw;
    }
}

PacedSender::~PacedSender() {
    stop();
    closeFds();
}

void PacedSender::closeFds() {
    closeFd(m_fd);
    closeFd(m_stopFd);
    closeFd(m_eventFd);
}

void PacedSender::stop() {
    if (!m_thread.joinable())
        return;
    // The flag is set before the wake-up write, so a wait that wakes and loops sees it.
    m_stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
    m_thread.join();
}

QString PacedSender::failure() const {
    const int error = m_error.load();
    if (error == 0)
        return {};
    // ETIMEDOUT is set only by writeAll's own stall deadline. Any other value is the errno of a
    // failed write.
    return error == ETIMEDOUT ? QStringLiteral("took no output for %1 s").arg(StalledLineSeconds)
                              : QStringLiteral("is gone (writing to it failed)");
}

void PacedSender::acknowledge() {
    uint64_t count = 0;
    // Without EFD_SEMAPHORE, one read returns and zeroes the whole counter, so several pending
    // signals are consumed at once. With no signal pending, the nonblocking read simply fails.
    [[maybe_unused]] const ssize_t n = ::read(m_eventFd, &count, sizeof count);
}

void PacedSender::signal() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_eventFd, &one, sizeof one);
}

void PacedSender::run() {
    double due = steadyNow();
    for (int n = 0; n < m_times; ++n) {
        if (!sleepUntil(due))
            break;
        const double sentAt = steadyNow();
        m_sent.fetch_add(1);
        const qsizetype written = writeAll();
        if (written < m_bytes.size()) {
            // A partly written sequence stays counted, since some of it reached the device.
            if (written == 0)
                m_sent.fetch_sub(1); // none of it left
            break;
        }
        signal();
        due = nextPacedDue(due, sentAt, m_period);
    }
    // The last period is waited out only when every send went out. After a stop or a failure, the
    // thread finishes at once.
    if (m_sent.load() == m_times)
        sleepUntil(due); // the last sequence's period
    m_finished = true;
    signal();
}

bool PacedSender::sleepUntil(double due) const {
    for (;;) {
        if (m_stopping.load())
            return false;
        const double left = due - steadyNow();
        if (left <= 0)
            return true;
        pollfd stop{m_stopFd, POLLIN, 0};
        pollFor(&stop, 1, left);
    }
}

qsizetype PacedSender::writeAll() {
    // The deadline is fixed when the sequence starts, so partial progress does not extend it.
    const double giveUp = steadyNow() + StalledLineSeconds;
    qsizetype at = 0;
    while (at < m_bytes.size()) {
        if (m_stopping.load())
            return at;
        const ssize_t n = ::write(m_fd, m_bytes.constData() + at, m_bytes.size() - at);
        if (n > 0) {
            at += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            m_error = errno;
            return at;
        }
        // The line takes nothing now: wait for room, a stop, or give up.
        const double left = giveUp - steadyNow();
        if (left <= 0) {
            m_error = ETIMEDOUT;
            return at;
        }
        pollfd fds[] = {{m_fd, POLLOUT, 0}, {m_stopFd, POLLIN, 0}};
        // The stop descriptor is polled too, so stop() can end a wait on a line that takes
        // nothing.
        pollFor(fds, 2, left);
    }
    return at;
}

} // namespace platform
