#pragma once
#include "PlatformExport.h"

#include <functional>
#include <thread>

namespace platform {

// Starts `run` on a thread of its own, as std::thread does: throws
// std::system_error when the system gives no thread.
PLATFORM_EXPORT std::thread startThread(std::function<void()> run);

// How startThread starts a thread. Tests put in one that fails as a system
// out of threads does; an empty one restores std::thread.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
PLATFORM_EXPORT void setThreadStarter(ThreadStarter starter);

} // namespace platform
