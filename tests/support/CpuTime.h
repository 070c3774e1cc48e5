#pragma once

#include <QElapsedTimer>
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
