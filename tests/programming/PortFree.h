#pragma once

#include "RuntimeError.h"
#include "SerialCommPort.h"

// Whether the next window could have port COM1: whoever used it released it.
inline bool comPortFree() {
    platform::SerialCommPort next;
    next.setCommPort(1);
    try {
        next.setPortOpen(true);
        return true;
    } catch (const platform::RuntimeError& e) {
        qWarning("COM1 not free: %s", qPrintable(e.message()));
        return false;
    }
}
