#include "Clock.h"

#include <chrono>
#include <thread>

namespace platform {

Clock::~Clock() = default;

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

void setClock(Clock* c) { current = c ? c : &steadyClock; }

} // namespace platform
