// Little-endian numbers and counted strings of the binary record files.
#include "core/Tarvik_Global_Binary.h"

#include <algorithm>

namespace tarvik {

// Takes bytes at+3 down to at, shifting each in below the last, so the byte at At ends lowest:
// bytes 01 02 00 00 read as 513.
std::int32_t GetInt32(const Bytes& data, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | data[at + static_cast<std::size_t>(k)];
    // The cast back to signed makes FF FF FF FF read as -1.
    return static_cast<std::int32_t>(v);
}

void PutInt32(Bytes& data, std::size_t at, std::int32_t value) {
    // Shifting the unsigned value keeps a negative number from sign-extending; byte k takes bits
    // 8k..8k+7.
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t k = 0; k < 4; ++k)
        data[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

std::string GetCountedString(const Bytes& data, std::size_t at, std::size_t capacity) {
    const std::size_t length = std::min<std::size_t>(data[at], capacity);
    return std::string(reinterpret_cast<const char*>(&data[at + 1]), length);
}

void PutCountedString(Bytes& data, std::size_t at, std::size_t capacity, std::string_view text) {
    const std::size_t length = std::min(text.size(), capacity);
    data[at] = static_cast<std::uint8_t>(length);
    // Only the cut length is copied, so bytes past it keep their former contents.
    std::copy_n(text.begin(), length, data.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

} // namespace tarvik
