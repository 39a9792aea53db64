#include "tests/support/Wav.h"

#include "core/Tarvik_Global_Text.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

namespace tarvik::test {

namespace {

void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

bool WriteWav(const std::string& path, int milliseconds, int frequency) {
    constexpr std::uint32_t rate = 22050;
    const std::uint32_t samples = rate * static_cast<std::uint32_t>(milliseconds) / 1000;
    std::string wav = "RIFF";
    Put32(wav, 36 + samples * 2);
    wav += "WAVEfmt ";
    Put32(wav, 16);
    Put16(wav, 1); // PCM
    Put16(wav, 1); // mono
    Put32(wav, rate);
    Put32(wav, rate * 2);
    Put16(wav, 2);
    Put16(wav, 16);
    wav += "data";
    Put32(wav, samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / rate;
        const auto v =
            static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265358979 * frequency * t));
        Put16(wav, static_cast<std::uint16_t>(v));
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return WriteFileAtomic(path, wav);
}

} // namespace tarvik::test
