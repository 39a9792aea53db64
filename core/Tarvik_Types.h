#pragma once
// Plain types shared by every unit: 8-bit text in std::string, byte arrays,
// string lists and 64-bit process addresses of the emulator.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik {

using Bytes = std::vector<std::uint8_t>;
using StringList = std::vector<std::string>;
// An address inside the emulator process. 0 means "none".
using ProcessAddress = std::uint64_t;

} // namespace tarvik
