#include "ListingBox.h"
