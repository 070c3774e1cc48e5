#pragma once

namespace platform {

// Waits at most `ms` for the device to send every character it holds
// (tcdrain()); true when that wait ended in time. The kernel's own wait has
// no limit, and an adapter that does XOn/XOff in its chip holds the
// characters a controller stopped there while the kernel's queue reads
// empty: a controller that sent XOFF and died would hold it for good. So it
// runs on a thread of its own, cancelled at the bound (tcdrain() is a
// cancellation point), and has ended whichever way this returns.
//
// Throws std::system_error when no thread can be started.
bool drainDevice(int fd, int ms);

} // namespace platform
