#include "ModuleValues.h"

namespace {
ModuleValues instance;
}

ModuleValues& mv() { return instance; }

void resetModuleValues() { instance = ModuleValues(); }
