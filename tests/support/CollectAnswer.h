#pragma once

#include "CommPort.h"

#include <QByteArray>
#include <QElapsedTimer>

// Reads an answer from the port without betting on how fast it comes: waits
// (up to ArrivalLimitMs) until at least `expected` bytes came, then takes what
// follows within QuietMs, so that a longer answer shows as well. With
// `expected` 0 it listens for QuietMs of silence.
inline QByteArray collectAnswer(platform::CommPort& port, qsizetype expected) {
    constexpr int ArrivalLimitMs = 5000;
    constexpr int QuietMs = 100;
    QByteArray bytes;
    QElapsedTimer waited;
    waited.start();
    while (bytes.size() < expected && waited.elapsed() < ArrivalLimitMs)
        if (port.waitForInput(QuietMs))
            bytes += port.input();
    while (port.waitForInput(QuietMs))
        bytes += port.input();
    return bytes;
}
