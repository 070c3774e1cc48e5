#pragma once
#include <QtCore/qglobal.h>

// The platform's core and widgets layers are shared libraries used by the
// program and by the Tessaro control library alike, so both see the same
// services (dialogs, clock, settings) and tests can replace them once for
// everything. Every layer builds with KORVATH_PLATFORM_BUILD: on ELF the
// export and import forms are the same default visibility, so one macro
// serves the three layers.
#if defined(KORVATH_PLATFORM_BUILD)
#define PLATFORM_EXPORT Q_DECL_EXPORT
#else
#define PLATFORM_EXPORT Q_DECL_IMPORT
#endif
