#include "music/Tarvik_Music.h"

#include "core/Tarvik_Global.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace tarvik {

using namespace audio;

bool MusicReady = false;
bool MusicPaused = false;
StringList MusicConfigLines;
std::string MusicSubfolder;
std::string WorldMusicFolder;
std::string CombatMusicFolder;
std::string VictoryMusicFolder;
std::string CurrentMusicFolder;
std::int32_t MusicState = MusicNone;
std::int32_t MusicArea = 0;
AudioStream MusicStream = 0;
StringList MusicTracks;
StringList LastTracks;

namespace {

constexpr int MusicFrequency = 44100;
constexpr int MaxMusicVolume = 100;
constexpr int MaxModuleMaps = 1000;
// The folder of an area without a tag of its own.
const char* const DefaultAreaFolder = "Town\\";

// The longest area tag that Format("area_%3.3d_folder", ...) can make.
constexpr std::size_t LongestAreaTag = 32;

// A track was to start while the output device was still closing: it
// starts, from CurrentMusicFolder, on the first tick the device can open.
bool TrackStartPostponed = false;

// The start of a track of a folder: its entries are opened away from the
// tick (AudioStreamOpenBegin), one after another in random order, until one
// plays; the music of before plays on meanwhile.
struct TrackStart {
    std::string folder; // full path, ending in "/"
    // The entries not tried yet.
    StringList candidates;
    // The track played last, left out of the candidates; tried once when no
    // other entry plays.
    std::string last;
    bool lastLeftOut = false;
    // The entry being opened; empty when none is.
    std::string trying;
};
std::optional<TrackStart> Starting;

// The folders of the loaded configuration's area tags, found once when it
// was loaded: tag name -> folder value. A tag whose opening mark has no
// closing mark after it is not here, so the area takes the default.
std::map<std::string, std::string> AreaFolders;

// Whether a folder value ("/" between its parts) names a folder inside the
// music folder: not absolute, no drive, no ".." part.
bool StaysInMusicFolder(std::string_view folder) {
    if (folder.starts_with('/'))
        return false;
    std::size_t start = 0;
    for (std::size_t part = 0; start <= folder.size(); ++part) {
        const std::size_t slash = std::min(folder.find('/', start), folder.size());
        const std::string_view name = folder.substr(start, slash - start);
        if (name == ".." || (part == 0 && name.ends_with(':')))
            return false;
        start = slash + 1;
    }
    return true;
}

// A folder value of the configuration: trimmed; "\" separates folders like
// "/"; a trailing "/" when not empty. A value that leads outside the music
// folder is refused (logged) and counts as empty.
std::string FolderValue(std::string_view value) {
    std::string folder = Trim(value);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (!StaysInMusicFolder(folder)) {
        WriteLog(Format("Music folder \"%s\" refused: only folders inside the music folder "
                        "are played.",
                        Trim(value)),
                 false);
        return {};
    }
    return folder.empty() ? folder : IncludeTrailingSlash(folder);
}

bool IsAreaTag(std::string_view name) {
    return name.starts_with("area_") && name.ends_with("_folder");
}

// Every area tag of Text with the value GetTagValue gives for it: the text
// between the tag's first opening mark and the first closing mark after it.
// One pass over the text, whatever its number of areas.
std::map<std::string, std::string> FindAreaTags(std::string_view text) {
    std::map<std::string, std::size_t> openings; // tag -> end of its first opening mark
    std::map<std::string, std::vector<std::size_t>> closings; // tag -> starts of its closing marks
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        const bool closing = at + 1 < text.size() && text[at + 1] == '/';
        const std::size_t nameStart = at + (closing ? 2 : 1);
        const std::size_t end = text.substr(nameStart, LongestAreaTag + 1).find('>');
        if (end == std::string_view::npos)
            continue;
        const std::string name(text.substr(nameStart, end));
        if (!IsAreaTag(name))
            continue;
        if (closing)
            closings[name].push_back(at);
        else
            openings.emplace(name, nameStart + end + 1);
    }
    std::map<std::string, std::string> values;
    for (const auto& [name, valueStart] : openings) {
        const std::vector<std::size_t>& ends = closings[name];
        const auto end = std::lower_bound(ends.begin(), ends.end(), valueStart);
        if (end != ends.end())
            values[name] = std::string(text.substr(valueStart, *end - valueStart));
    }
    return values;
}

void LogRefusal(const std::string& path, const TrackRefusal& refusal) {
    if (refusal.tooLarge)
        LogFileTooLarge(path, WholeTrackLimit);
    else if (!refusal.reason.empty())
        WriteLog(Format("Music track \"%s\" refused: %s.", path, refusal.reason), false);
    else if (!refusal.libraryError.empty())
        WriteLog(Format("Music track \"%s\" not played: the audio library says \"%s\".", path,
                        refusal.libraryError),
                 false);
}

float MusicVolume() {
    return static_cast<float>(std::clamp(Settings.music_volume, 0, MaxMusicVolume)) / 100.0f;
}

// The entries of Folder ("." and ".." left out), sorted ignoring case.
StringList ListMusicFolder(const std::string& folder) {
    StringList names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return LowerCase(a) < LowerCase(b);
    });
    return names;
}

// Index of the "#" line of Folder in LastTracks (letter case ignored); -1
// when the folder has no entry. Only the first line of each pair counts.
int LastTrackEntry(const std::string& folder) {
    for (std::size_t i = 0; i + 1 < LastTracks.size(); i += 2)
        if (SameText(LastTracks[i], "#" + folder))
            return static_cast<int>(i);
    return -1;
}

void RememberLastTrack(const std::string& folder, const std::string& track) {
    int entry = LastTrackEntry(folder);
    if (entry < 0) {
        entry = static_cast<int>(LastTracks.size());
        LastTracks.push_back("#" + folder);
        LastTracks.push_back({});
    }
    LastTracks[static_cast<std::size_t>(entry) + 1] = track;
}

// The construction kit's current module, when it is one plain folder name.
std::string ModuleName() {
    const std::string& module = Settings.names[0];
    return IsPlainPathComponent(module) ? module : std::string();
}

// The folder that the situation of this tick starts (empty = none), with
// MusicState and MusicArea moved on. False when the tick ends here.
bool ChooseSituation(bool playing, std::string& chosen) {
    if (InCombat) {
        if (MusicState != MusicCombat)
            chosen = CombatMusicFolder;
        MusicState = MusicCombat;
    } else if (MusicState == MusicCombat) {
        chosen = VictoryMusicFolder;
        MusicState = MusicVictory;
    } else if (MusicState == MusicVictory) {
        // The victory track plays to its end, once.
        if (!playing)
            MusicState = MusicNone;
        MusicArea = 0;
        return false;
    } else if (WorldMapShown) {
        if (MusicState != MusicWorld)
            chosen = WorldMusicFolder;
        MusicState = MusicWorld;
    } else {
        if (MusicState != MusicAreaState || Geo2 != MusicArea) {
            chosen = AreaMusicFolder(Geo2);
            MusicArea = Geo2;
        }
        MusicState = MusicAreaState;
        return true;
    }
    MusicArea = 0;
    return true;
}

// Plays an opened Stream in place of the music of before; false (and the
// stream freed) when it does not start.
bool PlayOpenedStream(AudioStream stream) {
    StopMusicStream();
    AudioChannelSetVolume(stream, MusicVolume());
    if (!AudioChannelPlay(stream)) {
        AudioStreamFree(stream);
        return false;
    }
    MusicStream = stream;
    return true;
}

// The next entry of the start to try: a candidate at random, then the track
// played last; empty when none is left.
std::string NextEntry(TrackStart& start) {
    if (!start.candidates.empty()) {
        const std::size_t pick = static_cast<std::size_t>(std::rand()) % start.candidates.size();
        std::string name = start.candidates[pick];
        start.candidates.erase(start.candidates.begin() + static_cast<std::ptrdiff_t>(pick));
        return name;
    }
    return std::exchange(start.lastLeftOut, false) ? start.last : std::string();
}

// Moves the start of a track on, every tick: takes an opening that has
// ended (its track plays, or its entry is passed over) and begins the next
// entry's opening when none is under way. An opening whose start was given
// up (the situation changed, the music stopped) is freed unheard.
void ContinueTrackStart() {
    AudioStream stream = 0;
    TrackRefusal refusal;
    std::string path;
    if (AudioStreamOpenTake(stream, refusal, path)) {
        LogRefusal(path, refusal);
        const bool wanted =
            Starting && !Starting->trying.empty() && path == Starting->folder + Starting->trying;
        if (!wanted) {
            AudioStreamFree(stream);
        } else {
            const std::string name = std::exchange(Starting->trying, {});
            if (stream != 0 && PlayOpenedStream(stream)) {
                RememberLastTrack(Starting->folder, name);
                Starting.reset();
                return;
            }
        }
    }
    while (Starting && !AudioStreamOpening()) {
        const std::string name = NextEntry(*Starting);
        if (name.empty()) {
            // Nothing of this folder plays: silence until the situation changes.
            StopMusicStream();
            Starting.reset();
            CurrentMusicFolder.clear();
            return;
        }
        // An entry that does not play (a subfolder, a vanished file, a format
        // the library refuses) is passed over for another one of the folder.
        if (PlayMusicFile(Starting->folder, name)) {
            Starting->trying = name;
            return;
        }
        // The device the last stream let go is closing: the folder starts
        // again once it can open.
        if (AudioDeviceClosing()) {
            Starting.reset();
            TrackStartPostponed = true;
            return;
        }
    }
}

// The lines of the configuration file the kit's module gets by default.
StringList ModuleConfigLines(const std::string& module, const std::string& moduleFolder) {
    const auto block = [](const char* tag, const char* folder) {
        return MakeTag(tag, 0, std::string("\r\n") + folder + (*folder ? "\r\n" : ""));
    };
    StringList lines = {Format("// FRUA: %s", module),
                        "",
                        "",
                        "// custom subfolder for this game",
                        block("subfolder", ""),
                        "",
                        "// folder for music files played during world map",
                        block("world_folder", "World\\"),
                        "",
                        "// folder for music files played during combat",
                        block("combat_folder", "Combat\\"),
                        "",
                        "// folder for music files played after combat",
                        block("victory_folder", "Victory\\"),
                        ""};
    // The kit's map files are DOS names in any letter case.
    std::set<std::string> files;
    for (const std::string& name : ListMusicFolder(moduleFolder))
        files.insert(LowerCase(name));
    for (int n = 0; n < MaxModuleMaps; ++n) {
        const std::string map = Format("geo%3.3d.dat", n);
        if (files.count(map) == 0 || !FileExists(FindPathIgnoringCase(moduleFolder + map)))
            continue;
        lines.insert(lines.end(), {"", "", "// " + map,
                                   MakeTag("area_%3.3d_folder", n,
                                           std::string("\r\n") + DefaultAreaFolder + "\r\n")});
    }
    return lines;
}

} // namespace

std::string AreaMusicFolder(std::int32_t geo2) {
    const auto found = AreaFolders.find(Format("area_%3.3d_folder", geo2));
    return found != AreaFolders.end() ? found->second : FolderValue(DefaultAreaFolder);
}

std::string MusicFolder() {
    return ExeFolder + "Music/";
}

std::string MusicConfigPath() {
    std::string name;
    if (GameData.frua_module != 0) {
        const std::string module = ModuleName();
        name = module.empty() ? std::string() : module + ".txt";
    } else {
        name = Format("%2.2d. %s.txt", static_cast<int>(GameData.game_number), GameData.game_name);
    }
    return IsPlainPathComponent(name) ? MusicFolder() + name : std::string();
}

void InitMusic() {
    MusicReady = false;
    if (!AudioVersionSupported() || !AudioInit(MusicFrequency))
        return;
    MusicConfigLines.clear();
    MusicTracks.clear();
    LastTracks.clear();
    MusicStream = 0;
    MusicPaused = false;
    Settings.music_volume = std::clamp(Settings.music_volume, 0, MaxMusicVolume);
    MusicReady = true;
}

void DoneMusic() {
    if (!MusicReady)
        return;
    StopMusicStream();
    Starting.reset();
    MusicConfigLines.clear();
    MusicTracks.clear();
    LastTracks.clear();
    AudioFree();
    MusicReady = false;
}

void WriteModuleMusicConfig() {
    const std::string module = ModuleName();
    if (module.empty())
        return;
    const std::string path = MusicFolder() + module + ".txt";
    if (FileExists(path))
        return;
    const std::string moduleFolder = ModuleFolder(module);
    if (!DirectoryExists(moduleFolder))
        return;
    if (!SaveLines(path, ModuleConfigLines(module, moduleFolder)))
        WriteLog(Format("Could not write music configuration file \"%s\".", path), false);
}

void LoadMusicConfig() {
    if (!MusicReady)
        return;
    MusicConfigLines.clear();
    MusicTracks.clear();
    LastTracks.clear();
    CurrentMusicFolder.clear();
    TrackStartPostponed = false;
    Starting.reset();
    MusicState = MusicNone;
    MusicArea = 0;
    MusicSubfolder.clear();
    WorldMusicFolder.clear();
    CombatMusicFolder.clear();
    VictoryMusicFolder.clear();
    AreaFolders.clear();
    const std::string path = MusicConfigPath();
    if (path.empty() || !FileExists(path) || !LoadOutsideLines(path, MusicConfigLines))
        return;
    // The text is read for its tags here, once: an area change only looks
    // its folder up.
    const std::string text = JoinLines(MusicConfigLines);
    MusicSubfolder = FolderValue(GetTagValue("subfolder", 0, text, ""));
    WorldMusicFolder = FolderValue(GetTagValue("world_folder", 0, text, ""));
    CombatMusicFolder = FolderValue(GetTagValue("combat_folder", 0, text, ""));
    VictoryMusicFolder = FolderValue(GetTagValue("victory_folder", 0, text, ""));
    for (const auto& [tag, value] : FindAreaTags(text))
        AreaFolders[tag] = FolderValue(value);
}

void UpdateMusic() {
    if (!MusicReady || MusicConfigLines.empty())
        return;
    if (MusicPaused) {
        if (MusicStream != 0 || TrackStartPostponed || Starting)
            StopMusic();
        // A track opened meanwhile is freed unheard; the device goes once no
        // opening holds it.
        ContinueTrackStart();
        AudioReleaseDevice();
        return;
    }
    ContinueTrackStart();
    const auto startCurrentFolder = [] {
        PlayNextTrack(IncludeTrailingSlash(MusicFolder() + MusicSubfolder + CurrentMusicFolder));
    };
    if (TrackStartPostponed) {
        TrackStartPostponed = false;
        if (!CurrentMusicFolder.empty())
            startCurrentFolder();
    }
    // A track being started, or postponed, counts as playing: it plays as
    // soon as it can.
    const bool playing =
        TrackStartPostponed || Starting || (MusicStream != 0 && AudioChannelIsActive(MusicStream));
    std::string chosen;
    if (ChooseSituation(playing, chosen)) {
        if (chosen.empty() && !playing && !CurrentMusicFolder.empty())
            chosen = CurrentMusicFolder;
        if (!chosen.empty()) {
            CurrentMusicFolder = chosen;
            startCurrentFolder();
        }
    }
    // When no stream nor opening holds the device, it goes after a while,
    // never on the tick.
    AudioReleaseDevice();
}

void PlayNextTrack(const std::string& folder) {
    TrackStartPostponed = false;
    Starting.reset();
    if (!DirectoryExists(folder)) {
        CurrentMusicFolder.clear();
        return;
    }
    MusicTracks = ListMusicFolder(folder);
    // A folder of no entries starts nothing: the music of before plays on,
    // and the folder is not tried again while the situation stays.
    if (MusicTracks.empty()) {
        CurrentMusicFolder.clear();
        return;
    }
    // The device that the last stream let go may still be closing: the
    // track starts on a later tick rather than wait for it.
    if (AudioDeviceReady() == DeviceReadiness::Closing) {
        TrackStartPostponed = true;
        return;
    }
    TrackStart start;
    start.folder = folder;
    start.candidates = MusicTracks;
    const int entry = LastTrackEntry(folder);
    start.last = entry < 0 ? std::string() : LastTracks[entry + 1];
    const auto lastAt = std::find(start.candidates.begin(), start.candidates.end(), start.last);
    start.lastLeftOut =
        start.candidates.size() > 1 && !start.last.empty() && lastAt != start.candidates.end();
    if (start.lastLeftOut)
        start.candidates.erase(lastAt);
    Starting = std::move(start);
    ContinueTrackStart();
}

bool PlayMusicFile(const std::string& folder, const std::string& fileName) {
    const std::string path = folder + fileName;
    return MusicReady && FileExists(path) && AudioStreamOpenBegin(path);
}

bool MusicTrackStarting() {
    return Starting.has_value() || AudioStreamOpening();
}

void StopMusicStream() {
    if (!MusicReady || MusicStream == 0)
        return;
    if (const std::string refusal = AudioStreamRefusal(MusicStream); !refusal.empty())
        WriteLog(Format("Music track \"%s\" refused: %s.", AudioStreamPath(MusicStream), refusal),
                 false);
    AudioChannelStop(MusicStream);
    AudioStreamFree(MusicStream);
    MusicStream = 0;
}

void StopMusic() {
    StopMusicStream();
    TrackStartPostponed = false;
    Starting.reset();
    CurrentMusicFolder.clear();
    MusicState = MusicNone;
    MusicArea = 0;
    // The device goes after a while, never on the tick.
    if (MusicReady)
        AudioReleaseDevice();
}

void ApplyMusicVolume() {
    if (MusicReady && MusicStream != 0)
        AudioChannelSetVolume(MusicStream, MusicVolume());
}

void TakeMusicKey(std::int32_t key) {
    if (!MusicReady)
        return;
    if (key == MusicKeyEscape) {
        MusicPaused = !MusicPaused;
    } else if (key == MusicKeyDown || key == MusicKeyF1) {
        if (Settings.music_volume > 0) {
            Settings.music_volume = std::min(Settings.music_volume, MaxMusicVolume) - 1;
            ApplyMusicVolume();
        }
    } else if (key == MusicKeyUp || key == MusicKeyF2) {
        if (Settings.music_volume < MaxMusicVolume) {
            Settings.music_volume = std::max(Settings.music_volume, 0) + 1;
            ApplyMusicVolume();
        }
    }
}

} // namespace tarvik
