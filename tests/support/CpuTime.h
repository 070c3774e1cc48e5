#pragma once

#include <QElapsedTimer>
#include <QString>
#include <ctime>
#include <utility>

// CPU time the calling thread has used, in seconds: tells a wait that sleeps
// in the kernel from one that spins (the simulator serves in a thread of its own).
inline double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What one call cost this thread: wall time and CPU time.
struct CallCost {
    qint64 wallMs;
    double cpuSeconds;
};

template <typename Call> CallCost costOf(Call&& call) {
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuSeconds();
    std::forward<Call>(call)();
    return {wall.elapsed(), threadCpuSeconds() - cpu};
}

// A wait that sleeps in the kernel costs about 1 % of its wall time (up to
// about 12 % where it wakes every few milliseconds to let events run, in a
// sanitizer build on a busy machine); a spinning one nearly all of it, and
// still a third beside two busy processes per core.
inline bool sleptInTheKernel(const CallCost& cost) {
    return cost.cpuSeconds < 0.15 * static_cast<double>(cost.wallMs) / 1000.0;
}

// The figures, for a failure message.
inline QString costText(const CallCost& cost) {
    return QStringLiteral("%1 s of CPU in %2 s").arg(cost.cpuSeconds).arg(cost.wallMs / 1000.0);
}
