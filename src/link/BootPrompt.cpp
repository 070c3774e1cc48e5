#include "BootPrompt.h"

#include "Clock.h"
#include "CommPort.h"
#include "LinkLimits.h"
#include "Waits.h"

#include <algorithm>
#include <cmath>

namespace {

bool holdsPrompt(const QString& text) {
    return text.contains(QLatin1String(" :"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("? "), Qt::CaseInsensitive);
}

} // namespace

QString WaitBootPrompt(platform::CommPort& port) {
    const double called = platform::clock().now();
    QString collected;
    for (;;) {
        // The limit is tested before the read: a prompt that is only waiting
        // once the limit has passed does not count.
        const double elapsed = platform::clock().now() - called;
        if (elapsed >= linklimits::BootPromptLimitSeconds)
            return {};
        collected += QString::fromLatin1(port.input());
        if (holdsPrompt(collected))
            return collected;
        platform::yieldOnce();
        const double leftMs = std::ceil(
            (linklimits::BootPromptLimitSeconds - (platform::clock().now() - called)) * 1000.0);
        port.waitForInput(static_cast<int>(std::clamp<double>(leftMs, 1, platform::EventSliceMs)));
    }
}
