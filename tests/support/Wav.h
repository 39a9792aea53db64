#pragma once
// Small WAV files for the music tests: a sine tone of a given length, 16-bit
// mono PCM at 22050 Hz.
//
//   WriteWav(tree.path() + "Music/World/a.wav", 60);   // 60 ms
#include <string>

namespace tarvik::test {

// Writes the tone (making the folders on the way); false when it cannot.
bool WriteWav(const std::string& path, int milliseconds, int frequency = 440);

} // namespace tarvik::test
