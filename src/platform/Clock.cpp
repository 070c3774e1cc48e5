/*
 * Supplies the monotonic SteadyClock and the replaceable current clock that every wait reads.
 * setClock swaps in another Clock, owned by the caller, until nullptr restores the steady one.
 */
#include "Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace platform {

Clock::~Clock() = default;

int Clock::msUntil(double t) const {
    const double ms = (t - now()) * 1000.0;
    if (ms <= 0)
        return 0;
    // The value is rounded up so a kernel wait never ends before t: 1.2 ms left gives 2. It is
    // clamped to the largest int for very distant limits.
    return static_cast<int>(std::min(std::ceil(ms), double(std::numeric_limits<int>::max())));
}

double SteadyClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
SteadyClock steadyClock;
Clock* current = &steadyClock;
} // namespace

Clock& clock() { return *current; }

// A null pointer falls back to the steady clock, so clock() never dereferences null.
void setClock(Clock* c) { current = c ? c : &steadyClock; }

} // namespace platform
