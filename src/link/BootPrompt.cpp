#include "BootPrompt.h"

#include "Clock.h"
#include "CommPort.h"
#include "LinkLimits.h"

namespace {

bool holdsPrompt(const QString& text) {
    return text.contains(QLatin1String(" :"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("? "), Qt::CaseInsensitive);
}

} // namespace

QString WaitBootPrompt(platform::CommPort& port) {
    const double limit = platform::clock().now() + linklimits::BootPromptLimitSeconds;
    QString collected;
    for (;;) {
        // The limit is tested before the read: a prompt that is only waiting
        // once the limit has passed does not count.
        if (platform::clock().now() >= limit)
            return {};
        collected += QString::fromLatin1(port.input());
        if (holdsPrompt(collected))
            return collected;
        port.waitForCount(1, limit, true);
    }
}
