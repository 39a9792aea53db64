#include "music/Tarvik_MusicAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>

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
bool DeviceOpen = false;

StreamEntry* Find(AudioStream stream) {
    const auto it = Streams.find(stream);
    return it == Streams.end() ? nullptr : &it->second;
}

void SetLibraryVolume(float volume) {
    Mix_VolumeMusic(static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

} // namespace

bool AudioVersionSupported() {
    const SDL_version* linked = Mix_Linked_Version();
    return linked != nullptr && linked->major == SDL_MIXER_MAJOR_VERSION;
}

bool AudioInit(int frequency) {
    if (DeviceOpen)
        return true;
    // SIGINT and SIGTERM stay the program's: the session ends in order on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG); // WAV needs no decoder of its own
    if (Mix_OpenAudio(frequency, MIX_DEFAULT_FORMAT, 2, 4096) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    DeviceOpen = true;
    return true;
}

void AudioFree() {
    for (auto& [stream, entry] : Streams)
        Mix_FreeMusic(entry.music);
    Streams.clear();
    PlayingStream = 0;
    if (!DeviceOpen)
        return;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    DeviceOpen = false;
}

AudioStream AudioStreamCreateFile(const std::string& path) {
    if (!DeviceOpen)
        return 0;
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (music == nullptr)
        return 0;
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
