#include "DeviceDrain.h"

#include "Threads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <termios.h>

namespace platform {

bool drainDevice(int fd, int ms) {
    std::mutex mutex;
    std::condition_variable ended;
    bool drained = false;
    std::thread drainer = startThread([&] {
        ::tcdrain(fd);
        // No cancellation point from here on: a cancel that comes now is
        // never acted upon, and the drain counts.
        const std::lock_guard lock(mutex);
        drained = true;
        ended.notify_one();
    });
    bool inTime = false;
    {
        std::unique_lock lock(mutex);
        inTime = ended.wait_for(lock, std::chrono::milliseconds(ms), [&] { return drained; });
    }
    if (!inTime)
        ::pthread_cancel(drainer.native_handle());
    drainer.join();
    return drained;
}

} // namespace platform
