#include "BootPrompt.h"
