#pragma once

#include <ctime>

// CPU time the calling thread has used, in seconds: tells a wait that sleeps
// in the kernel from one that spins (the simulator serves in its own thread).
inline double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
