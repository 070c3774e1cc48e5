#pragma once

#include <cstdlib>

// A property a fuzz target checks: breaking it is a finding, so the run stops
// where the fuzzer records the input.
inline void require(bool holds) {
    if (!holds)
        std::abort();
}
