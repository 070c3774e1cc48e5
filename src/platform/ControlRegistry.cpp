#include "ControlRegistry.h"
