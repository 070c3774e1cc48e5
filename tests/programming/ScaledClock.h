#pragma once

#include "Clock.h"

#include <chrono>
#include <cmath>
#include <thread>

// Steady time running `scale` times faster: waits and limits of several
// seconds pass in a fraction of that, while the line keeps its real pace. A
// time stamp of the simulator's transcript (steady seconds) times the scale
// is a time on this clock. So is a scheduling delay: a thread that wakes
// 0.1 s late on a busy machine shows as 0.1 s times the scale.
class ScaledClock : public platform::Clock {
public:
    explicit ScaledClock(int scale) : m_scale(scale) {}

    int scale() const { return m_scale; }
    double now() const override { return m_steady.now() * m_scale; }
    void sleepMs(int ms) override {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000LL / m_scale));
    }
    int msUntil(double t) const override {
        const double real = (t - now()) / m_scale;
        return real > 0 ? static_cast<int>(std::ceil(real * 1000.0)) : 0;
    }

private:
    int m_scale;
    platform::SteadyClock m_steady;
};

// Twenty times: limits of 5 and 10 s pass in well under a second.
struct FastClock : ScaledClock {
    FastClock() : ScaledClock(20) {}
};
