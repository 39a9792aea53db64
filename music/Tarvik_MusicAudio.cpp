#include "music/Tarvik_MusicAudio.h"

#include "platform/Files.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string_view>

namespace tarvik::audio {

namespace {

struct StreamEntry {
    Mix_Music* music = nullptr;
    std::string path;
    float volume = 1.0f;
};

// The library plays one music at a time: the stream last started is the
// only one that can be active.
std::map<AudioStream, StreamEntry> Streams;
AudioStream NextStream = 1;
AudioStream PlayingStream = 0;
// The library is started and an output device was found at AudioInit.
bool LibraryStarted = false;
int DeviceFrequency = 0;
// The output device is held only while a stream exists: an open device
// mixes and hands out silence many times a second, on a thread of its own,
// even when nothing plays.
bool DeviceOpen = false;

bool OpenDevice() {
    if (!DeviceOpen)
        DeviceOpen = Mix_OpenAudio(DeviceFrequency, MIX_DEFAULT_FORMAT, 2, 4096) == 0;
    return DeviceOpen;
}

void CloseDevice() {
    if (!DeviceOpen)
        return;
    Mix_CloseAudio();
    DeviceOpen = false;
}

// The device goes when its last stream goes.
void CloseDeviceWhenUnused() {
    if (Streams.empty())
        CloseDevice();
}

StreamEntry* Find(AudioStream stream) {
    const auto it = Streams.find(stream);
    return it == Streams.end() ? nullptr : &it->second;
}

void SetLibraryVolume(float volume) {
    Mix_VolumeMusic(static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

// The library reads a music file through this: the file opened as a file
// Tarvik does not own (regular files only, so a FIFO or a device named like a
// track never stalls the tick), read at the library's position as it decodes.
struct TrackReader {
    std::unique_ptr<platform::OutsideFile> file;
    Sint64 position = 0;
};

TrackReader* ReaderOf(SDL_RWops* rw) {
    return static_cast<TrackReader*>(rw->hidden.unknown.data1);
}

Sint64 TrackSize(SDL_RWops* rw) {
    return ReaderOf(rw)->file->size();
}

Sint64 TrackSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    TrackReader* reader = ReaderOf(rw);
    Sint64 base = 0;
    if (whence == RW_SEEK_CUR)
        base = reader->position;
    else if (whence == RW_SEEK_END)
        base = reader->file->size();
    else if (whence != RW_SEEK_SET)
        return SDL_SetError("unknown seek origin");
    if (base + offset < 0)
        return SDL_SetError("seek before the start of the file");
    reader->position = base + offset;
    return reader->position;
}

size_t TrackRead(SDL_RWops* rw, void* to, size_t size, size_t count) {
    TrackReader* reader = ReaderOf(rw);
    if (size == 0 || count == 0)
        return 0;
    std::string bytes;
    const std::size_t wanted = size * count;
    if (wanted / size != count || !reader->file->ReadAt(reader->position, wanted, bytes))
        return 0;
    const std::size_t whole = bytes.size() / size;
    std::copy_n(bytes.data(), whole * size, static_cast<char*>(to));
    reader->position += static_cast<Sint64>(whole * size);
    return whole;
}

size_t TrackWrite(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("music files are read only");
    return 0;
}

int TrackClose(SDL_RWops* rw) {
    delete ReaderOf(rw);
    SDL_FreeRW(rw);
    return 0;
}

// Whether the library reads a track that begins with Head as it plays: the
// formats it streams, told by their first bytes as the library itself tells
// them. It takes every other file for a MIDI or tracker module and reads it
// whole first.
bool StreamedTrack(std::string_view head) {
    const auto at = [&](std::size_t offset, std::string_view text) {
        return head.substr(std::min(offset, head.size()), text.size()) == text;
    };
    const bool mpegFrame = head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
                           (static_cast<unsigned char>(head[1]) & 0xE6) == 0xE2;
    return at(0, "OggS") || at(0, "fLaC") || (at(0, "RIFF") && at(8, "WAVE")) || at(0, "FORM") ||
           at(0, "ID3") || mpegFrame;
}

// The file at Path for the library; null when it is no regular file, cannot
// be opened or is too large for a track the library reads whole (TooLarge
// is then set).
SDL_RWops* OpenTrack(const std::string& path, bool& tooLarge) {
    auto file = std::make_unique<platform::OutsideFile>(path);
    if (!file->isOpen())
        return nullptr;
    std::string head;
    if (file->size() > WholeTrackLimit && (!file->ReadAt(0, 12, head) || !StreamedTrack(head))) {
        tooLarge = true;
        return nullptr;
    }
    SDL_RWops* rw = SDL_AllocRW();
    if (rw == nullptr)
        return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = TrackSize;
    rw->seek = TrackSeek;
    rw->read = TrackRead;
    rw->write = TrackWrite;
    rw->close = TrackClose;
    rw->hidden.unknown.data1 = new TrackReader{std::move(file), 0};
    return rw;
}

} // namespace

bool AudioVersionSupported() {
    const SDL_version* linked = Mix_Linked_Version();
    return linked != nullptr && linked->major == SDL_MIXER_MAJOR_VERSION;
}

bool AudioInit(int frequency) {
    if (LibraryStarted)
        return true;
    // SIGINT and SIGTERM stay the program's: the session ends in order on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG); // WAV needs no decoder of its own
    // The device is opened once to know there is one, then left until a
    // stream needs it.
    DeviceFrequency = frequency;
    if (!OpenDevice()) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    CloseDevice();
    LibraryStarted = true;
    return true;
}

void AudioFree() {
    for (auto& [stream, entry] : Streams)
        Mix_FreeMusic(entry.music);
    Streams.clear();
    PlayingStream = 0;
    CloseDevice();
    if (!LibraryStarted)
        return;
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    LibraryStarted = false;
}

AudioStream AudioStreamCreateFile(const std::string& path, bool* tooLarge) {
    if (!LibraryStarted)
        return 0;
    bool refused = false;
    SDL_RWops* track = OpenTrack(path, refused);
    if (tooLarge != nullptr)
        *tooLarge = refused;
    if (track == nullptr)
        return 0;
    // The library decodes for the open device's format.
    if (!OpenDevice()) {
        SDL_RWclose(track);
        return 0;
    }
    // The library closes the track (TrackClose) when the music is freed, or
    // at once when it cannot be decoded.
    Mix_Music* music = Mix_LoadMUS_RW(track, 1);
    if (music == nullptr) {
        CloseDeviceWhenUnused();
        return 0;
    }
    const AudioStream stream = NextStream++;
    if (NextStream == 0)
        NextStream = 1;
    Streams[stream] = StreamEntry{music, path};
    return stream;
}

void AudioStreamFree(AudioStream stream) {
    StreamEntry* entry = Find(stream);
    if (entry == nullptr)
        return;
    AudioChannelStop(stream);
    Mix_FreeMusic(entry->music);
    Streams.erase(stream);
    CloseDeviceWhenUnused();
}

bool AudioChannelPlay(AudioStream stream) {
    StreamEntry* entry = Find(stream);
    if (entry == nullptr)
        return false;
    SetLibraryVolume(entry->volume);
    if (Mix_PlayMusic(entry->music, 0) != 0)
        return false;
    PlayingStream = stream;
    return true;
}

void AudioChannelStop(AudioStream stream) {
    if (stream == 0 || stream != PlayingStream)
        return;
    Mix_HaltMusic();
    PlayingStream = 0;
}

bool AudioChannelIsActive(AudioStream stream) {
    return stream != 0 && stream == PlayingStream && Mix_PlayingMusic() != 0 &&
           Mix_PausedMusic() == 0;
}

void AudioChannelSetVolume(AudioStream stream, float volume) {
    StreamEntry* entry = Find(stream);
    if (entry == nullptr)
        return;
    entry->volume = std::clamp(volume, 0.0f, 1.0f);
    if (stream == PlayingStream)
        SetLibraryVolume(entry->volume);
}

std::string AudioStreamPath(AudioStream stream) {
    const StreamEntry* entry = Find(stream);
    return entry == nullptr ? std::string() : entry->path;
}

float AudioChannelVolume(AudioStream stream) {
    const StreamEntry* entry = Find(stream);
    return entry == nullptr ? 0.0f : entry->volume;
}

} // namespace tarvik::audio
