#pragma once
#include <QtCore/qglobal.h>

// The platform layer is one shared library used by the program and by the
// Tessaro control library alike, so both see the same services (dialogs,
// clock, settings) and tests can replace them once for everything.
#if defined(KORVATH_PLATFORM_BUILD)
#define PLATFORM_EXPORT Q_DECL_EXPORT
#else
#define PLATFORM_EXPORT Q_DECL_IMPORT
#endif
