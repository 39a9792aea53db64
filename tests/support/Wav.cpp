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

void PutBig16(std::string& out, std::uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}
void PutBig32(std::string& out, std::uint32_t v) {
    PutBig16(out, v >> 16);
    PutBig16(out, v & 0xFFFF);
}

constexpr std::uint32_t Rate = 22050;

// Rate as the 80-bit extended number AIFF stores: 22050 = 1.3458... * 2^14.
const char RateExtended[10] = {0x40, 0x0D, static_cast<char>(0xAC), 0x44, 0, 0, 0, 0, 0, 0};

std::int16_t ToneSample(std::uint32_t i, int frequency) {
    const double t = static_cast<double>(i) / Rate;
    return static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265358979 * frequency * t));
}

bool WriteSoundFile(const std::string& path, const std::string& bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return WriteFileAtomic(path, bytes);
}

} // namespace

std::string RiffChunk(const std::string& id, std::uint32_t length) {
    std::string out = id.substr(0, 4);
    Put32(out, length);
    return out;
}

std::string FormChunk(const std::string& id, std::uint32_t length) {
    std::string out = id.substr(0, 4);
    PutBig32(out, length);
    return out;
}

std::string WavHead(int channels, int bits) {
    const auto frame = static_cast<std::uint32_t>(channels * bits / 8);
    std::string wav = "RIFF";
    Put32(wav, 0xFFFFFFF0u);
    wav += "WAVE" + RiffChunk("fmt ", 16);
    Put16(wav, 1); // PCM
    Put16(wav, static_cast<std::uint32_t>(channels));
    Put32(wav, Rate);
    Put32(wav, Rate * frame);
    Put16(wav, frame);
    Put16(wav, static_cast<std::uint32_t>(bits));
    return wav;
}

std::string AiffHead(std::uint32_t frames) {
    std::string aiff = "FORM";
    PutBig32(aiff, 0x7FFFFFF0u);
    aiff += "AIFF" + FormChunk("COMM", 18);
    PutBig16(aiff, 1);      // mono
    PutBig32(aiff, frames); // sample frames
    PutBig16(aiff, 16);     // bits
    aiff.append(RateExtended, sizeof RateExtended);
    return aiff;
}

bool WriteAiff(const std::string& path, int milliseconds, int frequency) {
    const std::uint32_t samples = Rate * static_cast<std::uint32_t>(milliseconds) / 1000;
    std::string aiff = AiffHead(samples) + FormChunk("SSND", 8 + samples * 2);
    PutBig32(aiff, 0); // offset
    PutBig32(aiff, 0); // block size
    for (std::uint32_t i = 0; i < samples; ++i)
        PutBig16(aiff, static_cast<std::uint16_t>(ToneSample(i, frequency)));
    const std::uint32_t formSize = static_cast<std::uint32_t>(aiff.size() - 8);
    std::string size;
    PutBig32(size, formSize);
    aiff.replace(4, 4, size);
    return WriteSoundFile(path, aiff);
}

bool WriteWav(const std::string& path, int milliseconds, int frequency) {
    constexpr std::uint32_t rate = Rate;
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
    for (std::uint32_t i = 0; i < samples; ++i)
        Put16(wav, static_cast<std::uint16_t>(ToneSample(i, frequency)));
    return WriteSoundFile(path, wav);
}

} // namespace tarvik::test
