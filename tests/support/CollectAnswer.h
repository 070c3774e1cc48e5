#pragma once

#include "Clock.h"
#include "CommPort.h"

#include <QByteArray>

// Reads an answer from the port without betting on how fast it comes: waits
// (up to ArrivalLimitMs) until at least `expected` bytes came, then takes what
// follows within QuietMs, so that a longer answer shows as well. With
// `expected` 0 it listens for QuietMs of silence.
inline QByteArray collectAnswer(platform::CommPort& port, qsizetype expected) {
    constexpr int ArrivalLimitMs = 5000;
    constexpr int QuietMs = 100;
    const auto in = [](int ms) { return platform::clock().now() + ms / 1000.0; };
    QByteArray bytes;
    port.waitForCount(static_cast<int>(expected), in(ArrivalLimitMs), false);
    while (port.waitForCount(1, in(QuietMs), false))
        bytes += port.input();
    return bytes;
}
