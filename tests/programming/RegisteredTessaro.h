#pragma once

#include "ControlAbi.h"

#include <QLibrary>

// The real libtessaro.so registered in the running test's control registry
// (the temporary settings folder), as tessaro-register does for the user.
inline void registerTessaro() {
    QLibrary library(QStringLiteral(TESSARO_LIBRARY));
    const auto registerServer =
        reinterpret_cast<KcRegisterServerFn>(library.resolve("DllRegisterServer"));
    if (!registerServer || registerServer() != KC_OK)
        qFatal("cannot register %s: %s", TESSARO_LIBRARY, qPrintable(library.errorString()));
}
