#pragma once
// Binary records: little-endian 32-bit numbers and length-prefixed strings
// of fixed capacity at explicit offsets.
#include "core/Tarvik_Types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik {

// Little-endian 32-bit numbers and length-prefixed strings of fixed capacity
// at explicit offsets; the caller makes sure the bytes lie inside Data.
std::int32_t GetInt32(const Bytes& data, std::size_t at);
void PutInt32(Bytes& data, std::size_t at, std::int32_t value);
// A length byte, then the characters; a length beyond Capacity reads as
// Capacity, so a text never runs into the next field.
std::string GetCountedString(const Bytes& data, std::size_t at, std::size_t capacity);
// Text cut to Capacity, its length byte, then its characters.
void PutCountedString(Bytes& data, std::size_t at, std::size_t capacity, std::string_view text);

} // namespace tarvik
