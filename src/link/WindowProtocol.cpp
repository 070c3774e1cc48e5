#include "WindowProtocol.h"
