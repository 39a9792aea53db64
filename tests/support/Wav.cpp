/*
 * Builds small sound files in memory as byte strings and writes them with WriteFileAtomic after
 * making their folders. Little-endian helpers serve RIFF/WAV and big-endian ones serve AIFF and
 * MIDI. The chunk and head builders, SamplerChunk, WavWith and AiffWith are put together into the
 * case lists of malformed files. TickMusic drives the music player until a track has finished
 * starting.
 */
#include "tests/support/Wav.h"

#include "core/Tarvik_Global_Text.h"
#include "music/Tarvik_Music.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <thread>

namespace tarvik::test {

namespace {

// Only the low 16 bits of v are used, low byte first: 0x1234 gives 0x34, 0x12.
void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
// Four bytes, least significant first: 0x11223344 gives 44 33 22 11.
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The high byte goes first: 0x1234 gives 0x12, 0x34.
void PutBig16(std::string& out, std::uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}
void PutBig32(std::string& out, std::uint32_t v) {
    PutBig16(out, v >> 16);
    PutBig16(out, v & 0xFFFF);
}

// The one rate of every file here. Two bytes a sample makes a second of 16-bit mono Rate * 2 =
// 44100 bytes.
constexpr std::uint32_t Rate = 22050;

// Rate as the 80-bit extended number AIFF stores: 22050 = 1.3458... * 2^14.
const char RateExtended[10] = {0x40, 0x0D, static_cast<char>(0xAC), 0x44, 0, 0, 0, 0, 0, 0};

// An amplitude of 8000 keeps every sample well inside the 16-bit range. Sample 0 is always 0.
std::int16_t ToneSample(std::uint32_t i, int frequency) {
    const double t = static_cast<double>(i) / Rate;
    return static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265358979 * frequency * t));
}

// Errors from making the folders are ignored; only WriteFileAtomic's result is returned.
bool WriteSoundFile(const std::string& path, const std::string& bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return WriteFileAtomic(path, bytes);
}

} // namespace

// substr keeps at most four characters, so a shorter id gives a shorter header.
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

// frame is the bytes per sample frame: 1 channel of 16 bits gives 2, and so a byte rate of 44100.
// With 0 channels both are 0. The RIFF size is a fixed large value and is not the true length.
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

// The COMM length of 18 is 2 (channels) + 4 (frames) + 2 (bits) + 10 (rate). The FORM size stays
// fixed unless AiffBytes writes the real one over it.
std::string AiffHead(std::uint32_t frames, int channels, int bits) {
    std::string aiff = "FORM";
    PutBig32(aiff, 0x7FFFFFF0u);
    aiff += "AIFF" + FormChunk("COMM", 18);
    PutBig16(aiff, static_cast<std::uint32_t>(channels));
    PutBig32(aiff, frames); // sample frames
    PutBig16(aiff, static_cast<std::uint32_t>(bits));
    // The length is given explicitly because the array holds zero bytes and has no terminator.
    aiff.append(RateExtended, sizeof RateExtended);
    return aiff;
}

std::string AiffBytes(int milliseconds, int frequency) {
    // For example, 60 ms gives 22050 * 60 / 1000 = 1323 samples. The product is 32-bit, so
    // milliseconds must stay below about 194,000.
    const std::uint32_t samples = Rate * static_cast<std::uint32_t>(milliseconds) / 1000;
    // The SSND length counts the 8 bytes of offset and block size plus 2 bytes a sample.
    std::string aiff = AiffHead(samples) + FormChunk("SSND", 8 + samples * 2);
    PutBig32(aiff, 0); // offset
    PutBig32(aiff, 0); // block size
    for (std::uint32_t i = 0; i < samples; ++i)
        PutBig16(aiff, static_cast<std::uint16_t>(ToneSample(i, frequency)));
    // The FORM size counts everything after "FORM" and the size itself, so it is known only now.
    // At 60 ms: 38 head + 8 + 8 + 2646 = 2700 bytes, so the size is 2692.
    const std::uint32_t formSize = static_cast<std::uint32_t>(aiff.size() - 8);
    std::string size;
    PutBig32(size, formSize);
    aiff.replace(4, 4, size);
    return aiff;
}

bool WriteAiff(const std::string& path, int milliseconds, int frequency) {
    return WriteSoundFile(path, AiffBytes(milliseconds, frequency));
}

// The player is updated once, then again every millisecond while a track is still starting. After
// 20 s it returns even if the track is still starting.
void TickMusic() {
    UpdateMusic();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (MusicTrackStarting() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        UpdateMusic();
    }
}

// For example, 200 ms gives 200 * 96 / 500 = 38 ticks. Anything below 6 ms gives 0 ticks.
std::string MidiBytes(int milliseconds) {
    // 96 ticks a quarter note of 500,000 microseconds.
    std::uint32_t ticks = static_cast<std::uint32_t>(std::max(milliseconds, 1)) * 96 / 500;
    // The delta time before the note's end, 7 bits a byte, highest first.
    std::string delta(1, static_cast<char>(ticks & 0x7F));
    // At 1600 ms there are 307 ticks. The loop first keeps 307 & 0x7F = 0x33, then puts 0x80 | 2 =
    // 0x82 before it, giving 0x82 0x33.
    for (ticks >>= 7; ticks != 0; ticks >>= 7)
        delta.insert(delta.begin(), static_cast<char>(0x80 | (ticks & 0x7F)));
    // The strings are built with explicit lengths because they hold zero bytes.
    const std::string events = std::string("\x00\x90\x3C\x64", 4) +     // note on, middle C
                               delta + std::string("\x80\x3C\x40", 3) + // note off
                               std::string("\x00\xFF\x2F\x00", 4);      // end of track
    std::string midi = "MThd";
    // The header length 6 covers the format, the track count and the division.
    PutBig32(midi, 6);
    PutBig16(midi, 0);  // format 0
    PutBig16(midi, 1);  // one track
    PutBig16(midi, 96); // ticks a quarter note
    midi += "MTrk";
    // The track length counts only the event bytes, not the "MTrk" header.
    PutBig32(midi, static_cast<std::uint32_t>(events.size()));
    return midi + events;
}

bool WriteMidi(const std::string& path, int milliseconds) {
    return WriteSoundFile(path, MidiBytes(milliseconds));
}

// For example, 200 ms gives 10 rows; the value is clamped to 1..64. The layout is a 20-byte title,
// 31 sample headers of 30 bytes, the song length, the restart byte, a 128-entry order table, the
// tag, one pattern of 1024 bytes, and then sample 1's data.
std::string ModBytes(int milliseconds) {
    constexpr std::uint32_t sampleWords = 128;
    const int rows = std::clamp(milliseconds / 20, 1, 64);
    std::string mod = "tone";
    mod.resize(20, '\0');
    for (int sample = 1; sample <= 31; ++sample) {
        mod.append(22, '\0'); // name
        const bool used = sample == 1;
        // 128 words are the 256 data bytes that the loop at the end appends. The loop over the
        // whole sample repeats it.
        PutBig16(mod, used ? sampleWords : 0); // length in words
        mod += '\0';                           // fine tune
        mod += static_cast<char>(used ? 64 : 0);
        PutBig16(mod, 0);                      // loop start
        PutBig16(mod, used ? sampleWords : 1); // loop length (1 = none)
    }
    mod += static_cast<char>(1);   // positions in the song
    mod += static_cast<char>(127); // no restart position
    mod.append(128, '\0');         // every position plays pattern 0
    mod += "M.K.";
    std::string pattern(64 * 4 * 4, '\0');
    // A row holds four channel cells of four bytes each. cell(9, 1) is at (9 * 4 + 1) * 4 = 148.
    const auto cell = [&pattern](int row, int channel) {
        return pattern.begin() + (row * 4 + channel) * 4;
    };
    // Row 0, channel 0: sample 1 at period 428, and one tick a row.
    const char first[4] = {0x01, static_cast<char>(0xAC), 0x1F, 0x01};
    std::copy_n(first, 4, cell(0, 0));
    // A pattern break on the last row ends the song's one position.
    if (rows < 64)
        *(cell(rows - 1, 1) + 2) = 0x0D;
    mod += pattern;
    // A half of high bytes followed by a half of low bytes forms one cycle of the square wave.
    for (std::uint32_t i = 0; i < sampleWords * 2; ++i)
        mod += static_cast<char>(i < sampleWords ? 0x40 : 0xC0);
    return mod;
}

bool WriteMod(const std::string& path, int milliseconds) {
    return WriteSoundFile(path, ModBytes(milliseconds));
}

// The RIFF size of 36 + data is the file length minus 8: "WAVE", the 24-byte fmt chunk and the
// 8-byte data header. At 60 ms the data is 2646 bytes and the RIFF size is 2682.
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

// One second of 16-bit mono, 44100 bytes of 0x10, follows the extra chunks. The head's RIFF size
// is left as it was.
std::string WavWith(const std::string& head, const std::string& chunks) {
    return head + chunks + RiffChunk("data", Rate * 2) + std::string(Rate * 2, '\x10');
}

// The first 8 of the 8 + 44100 bytes of 0x10 fill the offset and block-size fields.
std::string AiffWith(const std::string& head, const std::string& chunks) {
    return head + chunks + FormChunk("SSND", 8 + Rate * 2) + std::string(8 + Rate * 2, '\x10');
}

// The body is made at least 36 bytes long so that the count at offset 28 can always be written,
// and then cut to length. A 20-byte chunk therefore loses the count. An odd length gets one pad
// byte after the body.
std::string SamplerChunk(std::uint32_t length, std::uint32_t loops) {
    std::string body(std::max<std::uint32_t>(length, 36), '\0');
    std::string count;
    Put32(count, loops);
    body.replace(28, 4, count);
    body.resize(length);
    return RiffChunk("smpl", length) + body + (length % 2 != 0 ? std::string(1, '\0') : "");
}

// The first two files end inside a header. The other two are complete but have stray bytes after
// their data.
std::vector<SoundCase> CutShortTracks() {
    return {
        {"cut.aif", "FORMj@urAIFFnmX", "silent"},
        {"zeros.aif", std::string("FORM\x7F\0\0\0AIFF\0\0\0", 15), "silent"},
        {"stray.aif", AiffBytes(1000) + "\x01", "plays"},
        {"stray.wav", WavHead() + RiffChunk("data", 4) + "abcd" + "\x01\x02", "plays"},
    };
}

std::vector<SoundCase> CraftedTracks() {
    // The data chunk has an odd length, so its pad byte puts the following LIST chunk on an even
    // offset.
    const std::string oddSound = RiffChunk("data", 22051) + std::string(22051, '\x90') + '\0';
    // 0x10000000 loops of 24 bytes cannot fit a 36-byte chunk. A 60-byte chunk has room for one
    // loop and an 84-byte chunk for two. substr(12) drops "FORM", the size and "AIFF", which
    // leaves a second COMM chunk after the sound.
    return {
        {"loops_beyond_smpl.wav", WavWith(WavHead(), SamplerChunk(36, 0x10000000)),
         "\"smpl\" chunk counts 268435456 loop points, room for 0"},
        {"loop_beyond_smpl.wav", WavWith(WavHead(), SamplerChunk(36 + 24, 2)),
         "\"smpl\" chunk counts 2 loop points, room for 1"},
        {"smpl_cut_in_head.wav", WavWith(WavHead(), SamplerChunk(20, 0)),
         "\"smpl\" chunk holds 20 bytes"},
        // The library walks a WAV file's chunks without the even padding.
        {"smpl_after_odd_chunk.wav",
         WavWith(WavHead(), RiffChunk("LIST", 3) + "abc" + SamplerChunk(36, 0x10000000)),
         "\"smpl\" chunk counts"},
        {"smpl_after_sound.wav", WavWith(WavHead(), "") + SamplerChunk(36, 0x10000000),
         "\"smpl\" chunk counts"},
        {"no_channels.wav", WavWith(WavHead(0, 16), ""), "\"fmt \" chunk gives 0 channels"},
        {"256_channels.wav", WavWith(WavHead(256, 16), ""), "\"fmt \" chunk gives 256 channels"},
        {"no_channels.aif", AiffWith(AiffHead(22050, 0, 16), ""),
         "\"COMM\" chunk gives 0 channels"},
        {"no_channels_after_sound.aif",
         AiffWith(AiffHead(22050, 1, 16), "") + AiffHead(22050, 0, 16).substr(12),
         "\"COMM\" chunk gives 0"},
        {"no_sample_size.aif", AiffWith(AiffHead(22050, 1, 0), ""),
         "\"COMM\" chunk gives samples of 0 bits"},
        {"two_loops.wav", WavWith(WavHead(), SamplerChunk(36 + 2 * 24, 2)), ""},
        {"stereo.aif", AiffWith(AiffHead(11025, 2, 16), ""), ""},
        {"odd_sound_then_list.wav",
         WavHead(1, 8) + oddSound + RiffChunk("LIST", 0x1234) + std::string(0x1234, 'x'), ""},
    };
}

} // namespace tarvik::test
