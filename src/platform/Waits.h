#pragma once
#include "PlatformExport.h"

namespace platform {

// The three kinds of wait the windows use. All measure time on clock().

// Pause: the thread sleeps; no window events run meanwhile.
PLATFORM_EXPORT void pause(int ms);

// Wait letting window events run: events are handled, and between them the
// thread sleeps in short slices, so the wait costs no CPU.
PLATFORM_EXPORT void waitWithEvents(int ms);

// Let pending window events run once, then return.
PLATFORM_EXPORT void yieldOnce();

// The longest slice a wait with events sleeps before handling events again.
inline constexpr int EventSliceMs = 10;

} // namespace platform
