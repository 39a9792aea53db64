#include "music/Tarvik_MusicAudio.h"

#include "platform/Files.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace tarvik::audio {

namespace {

// The library reads a music file through this: the file opened as a file
// Tarvik does not own (regular files only, so a FIFO or a device named like a
// track never stalls the tick), read at the library's position as it decodes.
// No read may ask for more than ReadLimit bytes: the library allocates what a
// chunk header claims and reads it in one go, so a bound on each read is a
// bound on what a track can make it read and hold. A read beyond it fails;
// the bytes it asked for are kept (the library reads on its own thread while
// the track plays).
struct TrackReader {
    std::unique_ptr<platform::OutsideFile> file;
    Sint64 position = 0;
    std::size_t readLimit = 0;
    std::atomic<std::int64_t> refusedRead{0};
    // While the library opens the track (on the thread that opens it): the
    // bytes read so far, and whether a read went beyond TrackOpenReadLimit.
    bool opening = true;
    std::int64_t openingRead = 0;
    bool openingTooLong = false;
};

struct StreamEntry {
    Mix_Music* music = nullptr;
    std::string path;
    float volume = 1.0f;
    // The stream's reader. The library lets go of the file (closes it) when
    // it frees the music, or, for a track it reads whole, while it opens it;
    // the reader stays the stream's and goes after the music, so what the
    // library asked of the file can be told at any time.
    std::unique_ptr<TrackReader> reader;
};

// The library plays one music at a time: the stream last started is the
// only one that can be active.
std::map<AudioStream, StreamEntry> Streams;
AudioStream NextStream = 1;
AudioStream PlayingStream = 0;
// The library is started and an output device was found at AudioInit.
bool LibraryStarted = false;
int DeviceFrequency = 0;

// The output device is held only while a stream needs it: an open device
// mixes and hands out silence many times a second, on a thread of its own,
// even when nothing plays. Closing it waits for that thread to play out its
// last buffers, so an unused device is closed by the closer, a thread of
// this layer, after DeviceKeepMilliseconds; a stream wanted before then
// keeps it open. The main thread calls the library only while the device is
// not closing, so the two never call it at once.
enum class Device { Closed, Open, Kept, Closing };
std::mutex DeviceMutex;
std::condition_variable DeviceChanged;
Device DeviceState = Device::Closed; // guarded by DeviceMutex
// Counts the releases, so that the closer waits the whole keep time after
// the last one.
std::uint64_t Releases = 0; // guarded by DeviceMutex
bool CloserToStop = false;  // guarded by DeviceMutex
std::thread Closer;         // main thread only

void CloserWork() {
    std::unique_lock lock(DeviceMutex);
    for (;;) {
        DeviceChanged.wait(lock, [] { return DeviceState == Device::Kept || CloserToStop; });
        if (CloserToStop)
            return;
        const std::uint64_t release = Releases;
        const bool changed =
            DeviceChanged.wait_for(lock, std::chrono::milliseconds(DeviceKeepMilliseconds), [&] {
                return DeviceState != Device::Kept || Releases != release || CloserToStop;
            });
        if (changed)
            continue; // taken again, released again or told to stop: look again
        DeviceState = Device::Closing;
        lock.unlock();
        Mix_CloseAudio();
        lock.lock();
        DeviceState = Device::Closed;
        return;
    }
}

// Joins the closer once it has closed the device (or was told to stop).
void JoinFinishedCloser() {
    if (!Closer.joinable())
        return;
    {
        const std::lock_guard lock(DeviceMutex);
        if (DeviceState != Device::Closed && !CloserToStop)
            return;
    }
    Closer.join();
}

// Opens the device, or keeps the kept one; false while it closes or when
// it cannot be opened.
bool OpenDevice() {
    {
        std::lock_guard lock(DeviceMutex);
        if (DeviceState == Device::Open)
            return true;
        if (DeviceState == Device::Kept) {
            DeviceState = Device::Open;
            DeviceChanged.notify_all();
            return true;
        }
        if (DeviceState == Device::Closing)
            return false;
    }
    JoinFinishedCloser();
    if (Mix_OpenAudio(DeviceFrequency, MIX_DEFAULT_FORMAT, 2, 4096) != 0)
        return false;
    const std::lock_guard lock(DeviceMutex);
    DeviceState = Device::Open;
    return true;
}

// Closes the device on this thread, after a close under way has ended: at
// start-up and at the end of the session, never on the tick.
void CloseDeviceNow() {
    {
        const std::lock_guard lock(DeviceMutex);
        CloserToStop = true;
        DeviceChanged.notify_all();
    }
    if (Closer.joinable())
        Closer.join();
    const std::lock_guard lock(DeviceMutex);
    CloserToStop = false;
    if (DeviceState != Device::Closed)
        Mix_CloseAudio();
    DeviceState = Device::Closed;
}

StreamEntry* Find(AudioStream stream) {
    const auto it = Streams.find(stream);
    return it == Streams.end() ? nullptr : &it->second;
}

void SetLibraryVolume(float volume) {
    Mix_VolumeMusic(static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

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

// The log's phrase for a read of Asked bytes refused by a bound of Limit
// (nothing for no refused read).
std::string ReadRefusal(std::int64_t asked, std::size_t limit) {
    if (asked == 0)
        return {};
    return "it asked to read " + std::to_string(asked) + " bytes at once, more than " +
           std::to_string(limit);
}

size_t TrackRead(SDL_RWops* rw, void* to, size_t size, size_t count) {
    TrackReader* reader = ReaderOf(rw);
    if (size == 0 || count == 0)
        return 0;
    const std::size_t wanted = size * count;
    if (wanted / size != count || wanted > reader->readLimit) {
        const std::int64_t asked = wanted / size != count ? std::numeric_limits<std::int64_t>::max()
                                                          : static_cast<std::int64_t>(wanted);
        std::int64_t none = 0;
        reader->refusedRead.compare_exchange_strong(none, asked);
        SDL_SetError("a read of %zu * %zu bytes is beyond the bound of a track", size, count);
        return 0;
    }
    if (reader->opening &&
        reader->openingRead + static_cast<std::int64_t>(wanted) > TrackOpenReadLimit) {
        reader->openingTooLong = true;
        SDL_SetError("the opening of a track read beyond its bound");
        return 0;
    }
    std::string bytes;
    if (!reader->file->ReadAt(reader->position, wanted, bytes))
        return 0;
    if (reader->opening)
        reader->openingRead += static_cast<std::int64_t>(bytes.size());
    // As a file's read: a short read gives and passes over every byte there
    // was, though it counts only the whole objects. The library's chunk walks
    // rely on it, seeking on from where a cut-short read left them.
    std::copy_n(bytes.data(), bytes.size(), static_cast<char*>(to));
    reader->position += static_cast<Sint64>(bytes.size());
    return bytes.size() / size;
}

size_t TrackWrite(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("music files are read only");
    return 0;
}

// The library is done with the file: it is closed at once, and the reader
// stays with its stream (or its opener) for what it asked for.
int TrackClose(SDL_RWops* rw) {
    ReaderOf(rw)->file.reset();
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

std::uint32_t Little32(std::string_view b) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
}

std::uint32_t Big32(std::string_view b) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[3]));
}

std::uint32_t Little16(std::string_view b) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8;
}

std::uint32_t Big16(std::string_view b) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[1]));
}

// One chunk of a WAV (RIFF) or AIFF (FORM) file: its id, the length its
// header gives, and where its contents begin.
struct Chunk {
    std::string_view id;
    std::uint32_t length = 0;
    std::int64_t at = 0;
};

// Walks the chunks of a WAV or AIFF file from the first one on, one header of
// 8 bytes read each, until the file ends or Look refuses a chunk; what Look
// said, or that the file holds more than TrackChunkLimit chunks. Padded:
// chunks begin at even offsets.
std::string WalkChunks(const platform::OutsideFile& file, bool riff, bool padded,
                       const std::function<std::string(const Chunk&)>& look) {
    std::int64_t at = 12;
    for (int chunks = 0;; ++chunks) {
        std::string header;
        if (!file.ReadAt(at, 8, header) || header.size() < 8)
            return {};
        if (chunks == TrackChunkLimit)
            return "it holds more than " + std::to_string(TrackChunkLimit) + " chunks";
        const std::string_view bytes = header;
        const Chunk chunk{bytes.substr(0, 4),
                          riff ? Little32(bytes.substr(4)) : Big32(bytes.substr(4)), at + 8};
        if (std::string refusal = look(chunk); !refusal.empty())
            return refusal;
        at = chunk.at + chunk.length + (padded ? chunk.length & 1 : 0);
    }
}

// "its "smpl" chunk " for the log.
std::string ChunkPhrase(const Chunk& chunk) {
    return "its \"" + std::string(chunk.id) + "\" chunk ";
}

// A chunk other than the sound data ("data", "SSND") larger than
// TrackReadLimit, which the library would allocate and read whole.
std::string SizeRefusal(const Chunk& chunk, bool riff) {
    if (chunk.id == (riff ? "data" : "SSND") || chunk.length <= TrackReadLimit)
        return {};
    return ChunkPhrase(chunk) + "holds " + std::to_string(chunk.length) + " bytes, more than " +
           std::to_string(TrackReadLimit);
}

// The library's sampler chunk: a head of 36 bytes whose count at 28 says how
// many loop points of 24 bytes follow.
constexpr std::uint32_t SamplerHead = 36;
constexpr std::uint32_t SamplerLoop = 24;

// What in a chunk's contents the library cannot take, read as the library
// reads them (bytes past the file's end count as zeros): a channel count of
// 0 or above 255 (it keeps the count in a byte and divides by it), a sample
// size of 0 bits, and a sampler chunk too short for its head or for the loop
// points its count gives (it reads them wherever the chunk ends).
std::string ContentRefusal(const platform::OutsideFile& file, const Chunk& chunk, bool riff) {
    std::string body;
    const auto read = [&](std::size_t count) {
        if (!file.ReadAt(chunk.at, count, body))
            body.clear();
        body.resize(count, '\0');
    };
    std::uint32_t channels = 1;
    std::uint32_t bits = 8;
    if (riff && chunk.id == "fmt ") {
        read(16);
        channels = Little16(body.substr(2));
    } else if (!riff && chunk.id == "COMM") {
        read(8);
        channels = Big16(body);
        bits = Big16(body.substr(6));
    } else if (riff && chunk.id == "smpl") {
        if (chunk.length < SamplerHead)
            return ChunkPhrase(chunk) + "holds " + std::to_string(chunk.length) +
                   " bytes, less than its head of " + std::to_string(SamplerHead);
        read(SamplerHead);
        const std::uint32_t loops = Little32(body.substr(28));
        const std::uint32_t room = (chunk.length - SamplerHead) / SamplerLoop;
        if (loops > room)
            return ChunkPhrase(chunk) + "counts " + std::to_string(loops) +
                   " loop points, room for " + std::to_string(room);
    }
    if (channels == 0 || channels > 255)
        return ChunkPhrase(chunk) + "gives " + std::to_string(channels) + " channels";
    if (bits == 0)
        return ChunkPhrase(chunk) + "gives samples of 0 bits";
    return {};
}

// What in a WAV (RIFF) or AIFF (FORM) file File asks for more than a track
// may, or holds what the library cannot take: a chunk larger than
// SizeRefusal lets, more chunks than TrackChunkLimit, or contents that
// ContentRefusal refuses. Empty when nothing does, and for other files. The
// chunks are walked as they should lie, at even offsets; the library walks a
// WAV file's chunks one right after the other, so a WAV file's contents are
// looked at where the library finds them. (What it finds there beyond the
// read bound, it is refused as it reads it.)
std::string ChunkRefusal(const platform::OutsideFile& file, std::string_view head) {
    const bool riff = head.substr(0, 4) == "RIFF";
    if (!riff && head.substr(0, 4) != "FORM")
        return {};
    const auto contents = [&](const Chunk& chunk) { return ContentRefusal(file, chunk, riff); };
    std::string refusal = WalkChunks(file, riff, true, [&](const Chunk& chunk) {
        std::string tooLarge = SizeRefusal(chunk, riff);
        return tooLarge.empty() && !riff ? contents(chunk) : tooLarge;
    });
    return refusal.empty() && riff ? WalkChunks(file, riff, false, contents) : refusal;
}

// The reader of the file at Path for the library; null when it is no regular
// file, cannot be opened or asks for more than a track may (Refusal then says
// why).
std::unique_ptr<TrackReader> OpenTrack(const std::string& path, TrackRefusal& refusal) {
    auto file = std::make_unique<platform::OutsideFile>(path);
    if (!file->isOpen())
        return nullptr;
    std::string head;
    if (!file->ReadAt(0, 12, head))
        return nullptr;
    const bool streamed = StreamedTrack(head);
    if (file->size() > WholeTrackLimit && !streamed) {
        refusal.tooLarge = true;
        return nullptr;
    }
    refusal.reason = ChunkRefusal(*file, head);
    if (!refusal.reason.empty())
        return nullptr;
    auto reader = std::make_unique<TrackReader>();
    reader->file = std::move(file);
    // A track read whole is at most WholeTrackLimit long: no read of it is larger.
    reader->readLimit = static_cast<std::size_t>(streamed ? TrackReadLimit : WholeTrackLimit);
    return reader;
}

// The library's handle on Reader's file; null when none can be made. The
// library closes it (TrackClose) when it is done with the file; Reader must
// outlive that.
SDL_RWops* TrackHandle(TrackReader& reader) {
    SDL_RWops* rw = SDL_AllocRW();
    if (rw == nullptr)
        return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = TrackSize;
    rw->seek = TrackSeek;
    rw->read = TrackRead;
    rw->write = TrackWrite;
    rw->close = TrackClose;
    rw->hidden.unknown.data1 = &reader;
    return rw;
}

// What an opening of a track came to: the library's music and the reader it
// reads the file through, or why there is none.
struct OpenedTrack {
    Mix_Music* music = nullptr;
    std::unique_ptr<TrackReader> reader;
    TrackRefusal refusal;
};

// Opens the track at Path for the library, on the opener's thread (Opening),
// while the output device is open.
OpenedTrack OpenMusic(const std::string& path) {
    OpenedTrack opened;
    TrackRefusal& refused = opened.refusal;
    std::unique_ptr<TrackReader> reader = OpenTrack(path, refused);
    SDL_RWops* track = reader == nullptr ? nullptr : TrackHandle(*reader);
    if (track == nullptr)
        return opened;
    // The library closes the track when the music is freed, at once when it
    // cannot be decoded, and while it opens a track it reads whole. Its
    // error text is the calling thread's own.
    SDL_ClearError();
    Mix_Music* music = Mix_LoadMUS_RW(track, 1);
    reader->opening = false;
    if (const std::int64_t asked = reader->refusedRead.load(); asked != 0)
        refused.reason = ReadRefusal(asked, reader->readLimit);
    else if (reader->openingTooLong)
        refused.reason = "it asked to read more than " + std::to_string(TrackOpenReadLimit) +
                         " bytes in all before it could play";
    if (!refused.reason.empty()) {
        if (music != nullptr)
            Mix_FreeMusic(music);
        return opened;
    }
    if (music == nullptr) {
        const char* error = Mix_GetError();
        refused.libraryError = error != nullptr && *error != '\0' ? error : "no reason given";
        return opened;
    }
    opened.music = music;
    opened.reader = std::move(reader);
    return opened;
}

// The stream of an opened track (main thread); 0 for none.
AudioStream AddStream(const std::string& path, OpenedTrack& opened) {
    if (opened.music == nullptr)
        return 0;
    const AudioStream stream = NextStream++;
    if (NextStream == 0)
        NextStream = 1;
    Streams[stream] = StreamEntry{opened.music, path, 1.0f, std::move(opened.reader)};
    opened.music = nullptr;
    return stream;
}

// The opening under way on the opener, a thread of this layer's own: the
// file's checks and the library's opening of it, away from the caller's
// tick. One at a time; the main thread begins it and takes its result. The
// output device stays open meanwhile: the library opens a track for the
// device's format, and closing the device unloads its decoders.
struct Opening {
    std::string path;
    std::thread thread;
    std::atomic<bool> done{false};
    OpenedTrack result;
};
std::unique_ptr<Opening> Opener; // main thread only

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
    CloseDeviceNow();
    LibraryStarted = true;
    return true;
}

void AudioFree() {
    if (Opener != nullptr) {
        Opener->thread.join();
        if (Opener->result.music != nullptr)
            Mix_FreeMusic(Opener->result.music);
        Opener.reset();
    }
    for (auto& [stream, entry] : Streams)
        Mix_FreeMusic(entry.music);
    Streams.clear();
    PlayingStream = 0;
    CloseDeviceNow();
    if (!LibraryStarted)
        return;
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    LibraryStarted = false;
}

DeviceReadiness AudioDeviceReady() {
    if (!LibraryStarted)
        return DeviceReadiness::Unavailable;
    if (OpenDevice())
        return DeviceReadiness::Ready;
    const std::lock_guard lock(DeviceMutex);
    return DeviceState == Device::Closing ? DeviceReadiness::Closing : DeviceReadiness::Unavailable;
}

void AudioReleaseDevice() {
    if (!LibraryStarted || !Streams.empty() || Opener != nullptr)
        return;
    JoinFinishedCloser();
    const std::lock_guard lock(DeviceMutex);
    if (DeviceState != Device::Open)
        return;
    DeviceState = Device::Kept;
    ++Releases;
    if (!Closer.joinable())
        Closer = std::thread(CloserWork);
    DeviceChanged.notify_all();
}

bool AudioDeviceHeld() {
    JoinFinishedCloser();
    const std::lock_guard lock(DeviceMutex);
    return DeviceState != Device::Closed;
}

bool AudioDeviceClosing() {
    const std::lock_guard lock(DeviceMutex);
    return DeviceState == Device::Closing;
}

bool AudioStreamOpenBegin(const std::string& path) {
    // The library decodes for the open device's format; one opening at a time.
    if (!LibraryStarted || Opener != nullptr || !OpenDevice())
        return false;
    Opener = std::make_unique<Opening>();
    Opening& opening = *Opener;
    opening.path = path;
    try {
        opening.thread = std::thread([&opening] {
            opening.result = OpenMusic(opening.path);
            // The library's error text of this thread goes with it.
            SDL_TLSCleanup();
            opening.done = true;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the track is not opened now.
        Opener.reset();
        return false;
    }
    return true;
}

bool AudioStreamOpening() {
    return Opener != nullptr;
}

bool AudioStreamOpenTake(AudioStream& stream, TrackRefusal& refusal, std::string& path) {
    if (Opener == nullptr || !Opener->done)
        return false;
    Opener->thread.join();
    const std::unique_ptr<Opening> opening = std::move(Opener);
    path = opening->path;
    refusal = opening->result.refusal;
    stream = AddStream(path, opening->result);
    return true;
}

void AudioStreamFree(AudioStream stream) {
    StreamEntry* entry = Find(stream);
    if (entry == nullptr)
        return;
    AudioChannelStop(stream);
    Mix_FreeMusic(entry->music);
    Streams.erase(stream);
}

std::string AudioStreamRefusal(AudioStream stream) {
    const StreamEntry* entry = Find(stream);
    if (entry == nullptr || entry->reader == nullptr)
        return {};
    return ReadRefusal(entry->reader->refusedRead.load(), entry->reader->readLimit);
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
