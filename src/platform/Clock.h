#pragma once
#include "PlatformExport.h"

namespace platform {

// The one time source of the program: monotonic seconds with a fraction.
// Waits never depend on the wall-clock date, so no wait can span midnight
// wrongly. Tests install a virtual clock to check limits exactly and fast.
class PLATFORM_EXPORT Clock {
public:
    virtual ~Clock();
    // Seconds since an arbitrary fixed point; never goes backwards.
    virtual double now() const = 0;
    // Let this much time pass without doing anything else.
    virtual void sleepMs(int ms) = 0;
    // Milliseconds of real time until this clock reads t (0 once it does):
    // how long a wait in the kernel for t lasts.
    virtual int msUntil(double t) const;
};

class PLATFORM_EXPORT SteadyClock : public Clock {
public:
    double now() const override;
    void sleepMs(int ms) override;
};

// The clock in use. Starts as a SteadyClock.
PLATFORM_EXPORT Clock& clock();
// Installs a clock (nullptr restores the steady one). The caller keeps ownership.
PLATFORM_EXPORT void setClock(Clock* clock);

} // namespace platform
