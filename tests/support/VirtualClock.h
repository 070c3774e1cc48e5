#pragma once

#include "Clock.h"

// A clock that moves only when told to, or when code under test sleeps.
class VirtualClock : public platform::Clock {
public:
    double now() const override { return m_now; }
    void sleepMs(int ms) override { advance(ms / 1000.0); }
    void advance(double seconds) {
        if (seconds > 0)
            m_now += seconds;
    }
    void set(double t) { m_now = t; }

private:
    double m_now = 1000.0;
};
