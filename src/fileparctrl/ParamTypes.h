#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace tessaro {

// One record of a parameter listing.
struct t_param {
    QString Name;
    std::int16_t Size = 0;  // EEPROM bytes: 1, 2 or 4 in a sound listing
    std::int32_t Value = 0; // its low Size bytes are the EEPROM content
};

// Result of loading a listing; any other value is the number of the first
// refused line (the address line is line 1).
enum t_LoadResult : std::int32_t { LoadOK = 0, FileNotFound = -1 };

// A 32-bit value and its four bytes, arr[0] the least significant.
struct mylng {
    std::int32_t lng;
};
struct myarray {
    std::array<std::uint8_t, 4> arr;
};

inline myarray split(mylng value) {
    const auto bits = static_cast<std::uint32_t>(value.lng);
    return {{std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16),
             std::uint8_t(bits >> 24)}};
}

} // namespace tessaro
