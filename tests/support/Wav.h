#pragma once
// Small WAV and AIFF files for the music tests: a sine tone of a given
// length, 16-bit mono PCM at 22050 Hz; and the parts of hostile ones.
//
//   WriteWav(tree.path() + "Music/World/a.wav", 60);   // 60 ms
#include <cstdint>
#include <string>

namespace tarvik::test {

// Writes the tone (making the folders on the way); false when it cannot.
bool WriteWav(const std::string& path, int milliseconds, int frequency = 440);

// The parts of hostile sound files, for files whose chunks claim more than
// they should (written sparse with MakeSparseFile, Bounded.h):
//
//   const std::string head = WavHead() + RiffChunk("LIST", 512 << 20);
//   MakeSparseFile(path, head.size() + (512 << 20), head);
//
// A chunk header: the four-letter id and Length, little-endian (RIFF/WAVE)
// or big-endian (FORM/AIFF).
std::string RiffChunk(const std::string& id, std::uint32_t length);
std::string FormChunk(const std::string& id, std::uint32_t length);
// "RIFF", a size, "WAVE" and a PCM "fmt " chunk (Channels, 22050 Hz, Bits
// per sample), no sound data.
std::string WavHead(int channels = 1, int bits = 16);
// "FORM", a size, "AIFF" and a "COMM" chunk (mono, 16-bit, 22050 Hz, Frames
// sample frames), no sound data.
std::string AiffHead(std::uint32_t frames = 0);
// An AIFF tone like WriteWav's, with an "SSND" chunk; false when it cannot.
bool WriteAiff(const std::string& path, int milliseconds, int frequency = 440);

} // namespace tarvik::test
