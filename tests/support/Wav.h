#pragma once
// Small sound files for the music tests: WAV and AIFF files of a sine tone
// of a given length, 16-bit mono PCM at 22050 Hz; a MIDI file of one note and
// a tracker module of one short sample, which the audio library reads whole
// before it plays them; and the parts of hostile ones.
//
//   WriteWav(tree.path() + "Music/World/a.wav", 60);   // 60 ms
//   WriteMidi(tree.path() + "Music/World/b.mid", 200); // 200 ms
#include <cstdint>
#include <string>
#include <vector>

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
// "FORM", a size, "AIFF" and a "COMM" chunk (Channels, Bits per sample,
// 22050 Hz, Frames sample frames), no sound data.
std::string AiffHead(std::uint32_t frames = 0, int channels = 1, int bits = 16);
// A WAV or AIFF file of Head, then Chunks, then a second of sound data
// ("data" or "SSND") of a steady value.
std::string WavWith(const std::string& head, const std::string& chunks);
std::string AiffWith(const std::string& head, const std::string& chunks);
// A WAV "smpl" chunk of Length bytes whose count (at 28 of its 36-byte head)
// says it holds Loops loop points of 24 bytes; zeros besides.
std::string SamplerChunk(std::uint32_t length, std::uint32_t loops);

// A sound file for the tests of the track reader and the fuzz corpus.
struct SoundCase {
    const char* name;
    std::string bytes;
    // For files cut short: "plays" or "silent". For crafted files: what the
    // log line of the refusal says, or empty when the file plays.
    const char* expected;
};
// Files cut short in a chunk's header, which the audio library opens at
// once, as from a file, when a short read moves on by what it read.
std::vector<SoundCase> CutShortTracks();
// Crafted WAV and AIFF files that SDL_mixer 2.6.2 crashes on (a sampler
// chunk's loop count beyond its length, no channels) or reads beyond what it
// allocated for, and files of the same chunks in shapes it takes.
std::vector<SoundCase> CraftedTracks();

// An AIFF tone like WriteWav's, with an "SSND" chunk; false when it cannot.
bool WriteAiff(const std::string& path, int milliseconds, int frequency = 440);
// The bytes of that AIFF file.
std::string AiffBytes(int milliseconds, int frequency = 440);

// One tick of the music player (UpdateMusic) and the ticks that follow at
// once while it starts a track away from the tick (MusicTrackStarting), at
// most 20 s: the tick a test looks at, with the track it started playing.
void TickMusic();

// A standard MIDI file (format 0, one track, 96 ticks a quarter note at the
// default 120 beats a minute) of middle C held for about Milliseconds.
std::string MidiBytes(int milliseconds);
bool WriteMidi(const std::string& path, int milliseconds);
// A ProTracker module ("M.K.", 4 channels) of one pattern that plays a short
// looped square wave at one tick a row (20 ms) for about Milliseconds (at
// most 64 rows), then ends.
std::string ModBytes(int milliseconds);
bool WriteMod(const std::string& path, int milliseconds);

} // namespace tarvik::test
