/*
 * Implements the three waits, all timed on clock(). waitWithEvents alternates one round of event
 * handling with sleeps of at most EventSliceMs until its end time has passed.
 */
#include "Waits.h"

#include "Clock.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace platform {

void pause(int ms) { clock().sleepMs(ms); }

void waitWithEvents(int ms) {
    const double end = clock().now() + ms / 1000.0;
    for (;;) {
        yieldOnce();
        // Events run before the end time is tested, so even a wait of 0 ms handles pending events
        // once.
        const long leftMs = std::lround((end - clock().now()) * 1000.0);
        if (leftMs <= 0)
            return;
        clock().sleepMs(static_cast<int>(std::min<long>(leftMs, EventSliceMs)));
    }
}

void yieldOnce() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace platform
