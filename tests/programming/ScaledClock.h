#pragma once

#include "Clock.h"

#include <chrono>
#include <cmath>
#include <thread>

// Steady time running Scale times faster: waits and limits of several seconds
// pass in a fraction of that, while the line keeps its real pace. A time
// stamp of the simulator's transcript (steady seconds) times Scale is a time
// on this clock.
template <int Scale> class ScaledClock : public platform::Clock {
public:
    static constexpr double scale = Scale;

    double now() const override { return m_steady.now() * Scale; }
    void sleepMs(int ms) override {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000LL / Scale));
    }
    int msUntil(double t) const override {
        const double real = (t - now()) / Scale;
        return real > 0 ? static_cast<int>(std::ceil(real * 1000.0)) : 0;
    }

private:
    platform::SteadyClock m_steady;
};

// Twenty times: limits of 5 and 10 s pass in well under a second.
using FastClock = ScaledClock<20>;
