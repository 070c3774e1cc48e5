#include "ProductCodes.h"

#include "Settings.h"

namespace productcodes {

namespace {

// Six decimal digits, or nothing: a malformed entry counts as not configured.
QString code(const char* key) {
    const QString v = platform::getSetting("Codes", key).trimmed();
    if (v.size() != 6)
        return {};
    for (QChar c : v)
        if (c < '0' || c > '9')
            return {};
    return v;
}

} // namespace

QString UnlockCode() { return code("UnlockCode"); }
QString Window949Code() { return code("Window949Code"); }
QString Window506Code() { return code("Window506Code"); }
QString HvBootCode() { return code("HvBootCode"); }

} // namespace productcodes
