#pragma once
// The audio library of the music player: a default output device at a given
// rate and streams that each play one whole file once. Built on SDL2_mixer,
// which decodes and mixes on its own audio thread, so no call here waits for
// the sound itself. Only the full build links it; every call comes from the
// main thread. A track may be opened on a thread of this layer's own
// (AudioStreamOpenBegin) while the main thread plays another: the library
// opens a music on its own, apart from the one it plays.
#include <cstdint>
#include <string>

namespace tarvik::audio {

// A stream of one file; 0 = none.
using AudioStream = std::uint32_t;

// True when the linked library is the version this layer is written for.
bool AudioVersionSupported();
// Starts the library for the default output device at Frequency Hz. The
// library is told to leave the process's signal handlers alone. False when
// there is no device. The device itself is held only while a stream needs
// it, so nothing works on sound long after the music stops.
bool AudioInit(int frequency);
// Frees every stream and releases the output device and the library; waits
// for a close of the device that is still under way.
void AudioFree();

// What AudioDeviceReady found.
enum class DeviceReadiness {
    Ready,      // open (opened now, or kept when it was about to close)
    Closing,    // still closing: no stream can be made until it has closed
    Unavailable // it could not be opened
};
// Makes sure the output device is open for a new stream.
DeviceReadiness AudioDeviceReady();
// Lets the output device go once no stream nor opening (AudioStreamOpenBegin)
// holds it. The device stays open
// for DeviceKeepMilliseconds, so that a track started soon after finds it open, and
// is then closed on a thread of this layer's own: closing waits for the
// device to play out its last buffers (a quarter of a second, and for ever
// when the sound server hangs), which no caller waits for.
void AudioReleaseDevice();
// How long an unused output device is kept before it is closed.
constexpr int DeviceKeepMilliseconds = 2000;
// True while the device is open: playing, kept for a while, or closing.
bool AudioDeviceHeld();
// True while the closer closes the device.
bool AudioDeviceClosing();

// The most a track the library reads whole before it plays may hold: MIDI,
// MOD and the other tracker formats, and anything it takes for one (every
// file that is not WAV, AIFF, Ogg, FLAC or MP3, which are read as they
// play). Far above any real track of those formats.
constexpr std::int64_t WholeTrackLimit = std::int64_t{16} << 20;

// The most one read of a track the library streams (WAV, AIFF, Ogg, FLAC,
// MP3) may ask for, and the most any chunk of a WAV or AIFF file but its
// sound data may hold: such a track is read in pieces of some KiB as it
// plays (a seventh of a second of sound a read: under 1 MiB up to 8
// channels of 32 bits at 192 kHz), and its headers, tags and loop points are small. The
// library reads a tag or a chunk whole, and the tick waits for it: at 4 MiB
// that is a few tenths of a second.
constexpr std::int64_t TrackReadLimit = std::int64_t{1} << 20;
// The most the library may read of a track in all while it opens it, before
// a sound of it plays. A streamed track's headers and tags are far smaller,
// and a track read whole is read once (at most WholeTrackLimit). A hostile
// track's headers can make a decoder read far more in pieces within
// TrackReadLimit (Ogg comments, FLAC padding blocks, ID3 tags one after
// another); this bounds the sum, and with it the time and memory an opening
// takes.
constexpr std::int64_t TrackOpenReadLimit = std::int64_t{32} << 20;
// The most chunks a WAV or AIFF file may hold; real ones hold a handful.
// The chunks are walked before the library sees the file, one header read
// each, so this bounds that walk too.
constexpr int TrackChunkLimit = 1000;

// Why the library was not let read a track.
struct TrackRefusal {
    // A track the library reads whole is larger than WholeTrackLimit.
    bool tooLarge = false;
    // Otherwise what the track asked for beyond the bounds above, as a
    // phrase for the log ("its "LIST" chunk holds 536870912 bytes, more than
    // 1048576"); empty when nothing was refused.
    std::string reason;
    // Otherwise, when the library could not open the file as a track, what
    // it said of it; empty when it opened it.
    std::string libraryError;
};

// Begins to open the file at Path as a stream of the whole file, away from
// the caller's tick: the file is checked and opened on a thread of this
// layer's own, and the caller takes the stream (AudioStreamOpenTake) when
// the opening has ended. Only a regular file is opened (a link to one is
// fine), and it is read as it plays. The library is never let read more at
// once than the bounds above: a track the library reads whole is refused
// when it is larger than WholeTrackLimit; a WAV or AIFF file is refused when
// a chunk but its sound data holds more than TrackReadLimit bytes or it
// holds more than TrackChunkLimit chunks; a read beyond the bound fails, and
// so does the track, as does its opening when it reads more than
// TrackOpenReadLimit bytes in all. Nor is it let read what it cannot take: a
// WAV or AIFF file whose format gives 0 channels or more than 255, or
// samples of 0 bits, or whose sampler chunk ("smpl") is too short for its
// head or for the loop points it counts, is refused. One opening at a time;
// the output device is opened here (as AudioDeviceReady) and held while the
// opening runs. False when an opening is still under way, or there is no
// device.
bool AudioStreamOpenBegin(const std::string& path);
// True from AudioStreamOpenBegin until the opening's result is taken.
bool AudioStreamOpening();
// When the opening has ended: its file, its stream (0 when the file cannot
// be played; Refusal then says why) and true. False while it runs, or when
// none was begun.
bool AudioStreamOpenTake(AudioStream& stream, TrackRefusal& refusal, std::string& path);
// Stops the stream when it plays and releases it (AudioReleaseDevice lets
// the device go afterwards).
void AudioStreamFree(AudioStream stream);
// What a read of the stream asked for while it played, when that was beyond
// the bound and the read was refused (the track then ended), as a phrase
// for the log like TrackRefusal's; empty when no read was refused.
std::string AudioStreamRefusal(AudioStream stream);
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
