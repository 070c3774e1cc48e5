/*
 * Starts threads through a replaceable starter function, and through plain std::thread when none
 * is set.
 */
#include "Threads.h"

#include <utility>

namespace platform {

namespace {
ThreadStarter starter;
}

std::thread startThread(std::function<void()> run) {
    return starter ? starter(std::move(run)) : std::thread(std::move(run));
}

void setThreadStarter(ThreadStarter s) {
    starter = std::move(s);
}

} // namespace platform
