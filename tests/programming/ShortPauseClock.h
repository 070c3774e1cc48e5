#pragma once

#include "Clock.h"

#include <QList>
#include <algorithm>

// Real time in which long pauses shrink: each pause really sleeps at most
// RealMs and the clock jumps over the rest, so the fixed pauses of the code
// under test pass almost at once while the line still gets a moment to
// settle, as it would. Waits on a real line (a prompt, a reply) stay as long
// as the line makes them. Each pause is recorded.
class ShortPauseClock : public platform::Clock {
public:
    static constexpr int RealMs = 20;

    double now() const override { return m_steady.now() + m_skipped; }
    void sleepMs(int ms) override {
        m_pauses.append(ms);
        const int real = std::clamp(ms, 0, RealMs);
        m_steady.sleepMs(real);
        if (ms > real)
            m_skipped += (ms - real) / 1000.0;
    }
    // The pauses of at least `ms`, in order.
    QList<int> pausesOf(int ms) const {
        QList<int> found;
        for (int p : m_pauses)
            if (p >= ms)
                found.append(p);
        return found;
    }

private:
    platform::SteadyClock m_steady;
    double m_skipped = 0;
    QList<int> m_pauses;
};
