#pragma once
// The audio library of the music player: a default output device at a given
// rate and streams that each play one whole file once. Built on SDL2_mixer,
// which decodes and mixes on its own audio thread, so no call here waits for
// the sound itself. Only the full build links it; every call comes from the
// main thread.
#include <cstdint>
#include <string>

namespace tarvik::audio {

// A stream of one file; 0 = none.
using AudioStream = std::uint32_t;

// True when the linked library is the version this layer is written for.
bool AudioVersionSupported();
// Starts the library for the default output device at Frequency Hz. The
// library is told to leave the process's signal handlers alone. False when
// there is no device. The device itself is held only while a stream exists,
// so nothing works on sound while no music plays.
bool AudioInit(int frequency);
// Frees every stream and releases the output device and the library.
void AudioFree();

// The most a track the library reads whole before it plays may hold: MIDI,
// MOD and the other tracker formats, and anything it takes for one (every
// file that is not WAV, AIFF, Ogg, FLAC or MP3, which are read as they
// play). Far above any real track of those formats.
constexpr std::int64_t WholeTrackLimit = std::int64_t{16} << 20;

// A stream of the whole file at Path; 0 when the file cannot be played. Only
// a regular file is opened (a link to one is fine), and it is read as it
// plays; a track the library reads whole is refused when it is larger than
// WholeTrackLimit, and TooLarge (when given) is then set.
AudioStream AudioStreamCreateFile(const std::string& path, bool* tooLarge = nullptr);
// Stops the stream when it plays and releases it (and the device with the
// last stream).
void AudioStreamFree(AudioStream stream);
// Starts the stream from its beginning, once; false when it did not start.
bool AudioChannelPlay(AudioStream stream);
void AudioChannelStop(AudioStream stream);
// True while the stream is playing (not ended, stopped or paused).
bool AudioChannelIsActive(AudioStream stream);
// Volume 0.0 to 1.0 (values outside are clamped).
void AudioChannelSetVolume(AudioStream stream, float volume);
// The stream's file (empty for no stream): what plays, for the log and tests.
std::string AudioStreamPath(AudioStream stream);
// The volume the stream plays at, 0.0 to 1.0.
float AudioChannelVolume(AudioStream stream);

} // namespace tarvik::audio
