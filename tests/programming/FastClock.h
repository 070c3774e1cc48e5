#pragma once

#include "Clock.h"

// Steady time running Scale times faster: the limits of several seconds pass
// in a fraction of that, while the line keeps its real pace.
class FastClock : public platform::Clock {
public:
    static constexpr double Scale = 20;
    double now() const override { return m_steady.now() * Scale; }
    void sleepMs(int ms) override { m_steady.sleepMs(static_cast<int>(ms / Scale)); }

private:
    platform::SteadyClock m_steady;
};
