// Settings file, session log and the start and end of the shared state.
#include "core/Tarvik_Global_Settings.h"

#include "core/Tarvik_Global_Explored.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Memory.h"
#include "core/character/Tarvik_Level.h"
#include "core/map/Tarvik_Canvas.h"
#include "core/map/Tarvik_Map_Palette.h"

#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_XPTable.h"

#include <QColor>

#include <algorithm>
#include <ctime>

namespace tarvik {

// The live settings: InitGlobals fills it with SetDefaultSettings and then LoadSettings, and
// SaveSettings writes it back to "Tarvik.dat".
TSettings Settings;
// Set when ReadFileWithin reports the settings file as Refused; while it is set, SaveSettings
// leaves the file as it is and only logs that it was kept.
bool SettingsFileRefused = false;
// Set when the file was read but had the wrong size; the next SaveSettings first sets that file
// aside, then clears this flag and writes.
bool SettingsFileSetAside = false;
// The session log. The first WriteLog adds a three-line header, and the file "Log.txt" is written
// only when a call asks for saveNow.
StringList LogLines;
// The result of the last attempt to save the log file; a later failed save makes it false again.
bool LogFileWritten = false;
std::string ExeFolder;

QImage MapRenderBitmap;
QImage MapDisplayBitmap;
QImage FlaggedTileBitmap;
QImage PlainTileBitmap;
QImage HUDBitmap;
QImage ViewerBitmap;
QImage JournalPicture;
QImage JournalPictureScaled;
QImage EditorIconBitmap;
QImage CombatBitmap;
QImage WorldBitmap;
QImage StatisticsBitmap;
QImage FontPreviewBitmap;
std::array<std::array<QImage, 9>, 9> IconPictures;
std::array<QImage, 3> DeathBitmaps;
std::array<std::vector<QImage>, 3> IconImageLists;

// Both are zero until InitGlobals sets them.
std::int32_t ItemRechargeValue = 0;
std::array<std::int32_t, 13> MaxAmmoBonus{};

// ---- The file image -----------------------------------------------------

namespace {

// Offsets in "Tarvik.dat".
constexpr std::size_t OffGameFolders = 0x0000;
// Each region starts where the one before it ends. The 15 game-folder records of 201 bytes fill
// 0x0000..0x0BC6. The 15 DOSBox titles of 51 bytes end at 0x0EC3. Each reserved int32 table holds
// 15 entries of 4 bytes.
constexpr std::size_t OffDosboxTitles = 0x0BC7;
constexpr std::size_t OffReserved0EC4 = 0x0EC4;
constexpr std::size_t OffReserved0F00 = 0x0F00;
constexpr std::size_t OffReserved0F3C = 0x0F3C;
// The cloud-save bytes run from 0x0F77 up to the one reserved byte at 0x0F87.
constexpr std::size_t OffCloudSaves = 0x0F77;
constexpr std::size_t OffReserved0F87 = 0x0F87;
constexpr std::size_t OffGameSlot = 0x0F88;
constexpr std::size_t OffFlags = 0x0FB8;
// The 16 names of 51 bytes run from 0x0FC6 to 0x12F5, just before the two reserved bytes at
// 0x12F6.
constexpr std::size_t OffNames = 0x0FC6;
constexpr std::size_t OffReserved12F6 = 0x12F6;
constexpr std::size_t OffMusicVolume = 0x12F8;

// The int32 fields from game_slot on, in file order (4 bytes apart).
constexpr std::int32_t TSettings::*IntFields[] = {
    &TSettings::game_slot,        &TSettings::map_cell_size, &TSettings::map_docking,
    &TSettings::map_left,         &TSettings::map_top,       &TSettings::map_size,
    &TSettings::hud_title_offset, &TSettings::hud_free,      &TSettings::hud_width,
    &TSettings::hud_left,         &TSettings::hud_top,       &TSettings::hud_bottom};

// The one-byte flags from map_window_on on, in file order.
constexpr std::uint8_t TSettings::*FlagFields[] = {
    &TSettings::map_window_on, &TSettings::world_map_titles, &TSettings::show_effects,
    &TSettings::show_icons,    &TSettings::show_xp_meter,    &TSettings::auto_id,
    &TSettings::fix_stats,     &TSettings::fix_drain,        &TSettings::editing_mode,
    &TSettings::hud_on_top,    &TSettings::map_on_top,       &TSettings::auto_ammo,
    &TSettings::hud_title_bar, &TSettings::map_title_bar};

} // namespace

// Starts from s.image, the whole file as last loaded, so every byte that no field maps is written
// back unchanged. Each field is then put at its offset. Settings slot k is stored at record k - 1;
// for example, slot 3's game folder starts at byte 402.
Bytes SettingsToBytes(const TSettings& s) {
    Bytes d(s.image.begin(), s.image.end());
    for (int slot = 1; slot <= SettingsGameSlots; ++slot) {
        std::size_t i = static_cast<std::size_t>(slot - 1);
        PutCountedString(d, OffGameFolders + 201 * i, GameFolderCapacity, s.game_folders[slot]);
        PutCountedString(d, OffDosboxTitles + 51 * i, DosboxTitleCapacity, s.dosbox_titles[slot]);
        PutInt32(d, OffReserved0EC4 + 4 * i, s.reserved_0EC4[slot]);
        PutInt32(d, OffReserved0F00 + 4 * i, s.reserved_0F00[slot]);
    }
    std::copy(s.reserved_0F3C.begin(), s.reserved_0F3C.end(), d.begin() + OffReserved0F3C);
    std::copy(s.cloud_saves.begin(), s.cloud_saves.end(), d.begin() + OffCloudSaves);
    d[OffReserved0F87] = s.reserved_0F87;
    // The 12 int32 fields are 4 bytes apart, from game_slot at 0x0F88 to hud_bottom at 0x0FB4.
    // They end at 0x0FB8, where the flags begin.
    for (std::size_t i = 0; i < std::size(IntFields); ++i) {
        PutInt32(d, OffGameSlot + 4 * i, s.*IntFields[i]);
    }
    // A slot outside 0..15 (an impossible game number from the command line)
    // is stored as 0: it names no per-game entry.
    if (s.game_slot < 0 || s.game_slot > 15) {
        PutInt32(d, OffGameSlot, 0);
    }
    // The 14 one-byte flags fill 0x0FB8..0x0FC5.
    for (std::size_t i = 0; i < std::size(FlagFields); ++i) {
        d[OffFlags + i] = s.*FlagFields[i];
    }
    for (std::size_t i = 0; i < s.names.size(); ++i) {
        PutCountedString(d, OffNames + 51 * i, NameCapacity, s.names[i]);
    }
    std::copy(s.reserved_12F6.begin(), s.reserved_12F6.end(), d.begin() + OffReserved12F6);
    PutInt32(d, OffMusicVolume, s.music_volume);
    return d;
}

// Accepts only a file of exactly SettingsFileSize bytes. It fills a fresh TSettings and assigns
// Out only at the end, so a refused image leaves Out unchanged. The whole file is kept in image,
// so unmapped bytes survive the next save.
bool SettingsFromBytes(const Bytes& d, TSettings& out) {
    if (d.size() != SettingsFileSize) {
        return false;
    }
    TSettings s;
    std::copy(d.begin(), d.end(), s.image.begin());
    for (int slot = 1; slot <= SettingsGameSlots; ++slot) {
        std::size_t i = static_cast<std::size_t>(slot - 1);
        s.game_folders[slot] = GetCountedString(d, OffGameFolders + 201 * i, GameFolderCapacity);
        s.dosbox_titles[slot] = GetCountedString(d, OffDosboxTitles + 51 * i, DosboxTitleCapacity);
        s.reserved_0EC4[slot] = GetInt32(d, OffReserved0EC4 + 4 * i);
        s.reserved_0F00[slot] = GetInt32(d, OffReserved0F00 + 4 * i);
    }
    std::copy_n(d.begin() + OffReserved0F3C, s.reserved_0F3C.size(), s.reserved_0F3C.begin());
    std::copy_n(d.begin() + OffCloudSaves, s.cloud_saves.size(), s.cloud_saves.begin());
    s.reserved_0F87 = d[OffReserved0F87];
    for (std::size_t i = 0; i < std::size(IntFields); ++i) {
        s.*IntFields[i] = GetInt32(d, OffGameSlot + 4 * i);
    }
    // Start-up sets the game slot of its own; a stored slot that names no
    // per-game entry is read as none, and the rest of the file still counts.
    if (s.game_slot < 0 || s.game_slot > 15) {
        s.game_slot = 0;
    }
    for (std::size_t i = 0; i < std::size(FlagFields); ++i) {
        s.*FlagFields[i] = d[OffFlags + i];
    }
    for (std::size_t i = 0; i < s.names.size(); ++i) {
        s.names[i] = GetCountedString(d, OffNames + 51 * i, NameCapacity);
    }
    std::copy_n(d.begin() + OffReserved12F6, s.reserved_12F6.size(), s.reserved_12F6.begin());
    s.music_volume = GetInt32(d, OffMusicVolume);
    out = std::move(s);
    return true;
}

// ---- Settings -----------------------------------------------------------

void SetDefaultSettings() {
    // Clears every field, image included, before the defaults below are set.
    Settings = TSettings{};
    SettingsFileRefused = false;
    SettingsFileSetAside = false;
    for (int slot = 1; slot <= SettingsGameSlots; ++slot) {
        Settings.dosbox_titles[slot] = "DOSBox 0.74";
        Settings.reserved_0EC4[slot] = 16777216;
        Settings.reserved_0F00[slot] = 536870912;
    }
    Settings.map_window_on = 1;
    Settings.world_map_titles = 1;
    Settings.show_effects = 1;
    Settings.show_icons = 1;
    Settings.show_xp_meter = 1;
    Settings.map_docking = 1;
    Settings.music_volume = 100;
}

// Expects SetDefaultSettings to have run, as it does in InitGlobals: a missing, refused or
// wrong-sized file keeps those defaults.
void LoadSettings() {
    const std::string path = ExeFolder + "Tarvik.dat";
    SettingsFileRefused = false;
    SettingsFileSetAside = false;
    if (FileExists(path)) {
        std::string text;
        TSettings loaded;
        // A file of the wrong size is ignored whole: the defaults stay. The
        // log says the settings were loaded only when they were; otherwise
        // why the file was not taken (a refused file is named by the read).
        const FileRead read = ReadFileWithin(path, SettingsFileLimit, text);
        SettingsFileRefused = read == FileRead::Refused;
        if (read == FileRead::Read && SettingsFromBytes(Bytes(text.begin(), text.end()), loaded)) {
            Settings = std::move(loaded);
            WriteLog(Format("Settings loaded (\"%s\").", path), false);
        } else if (read == FileRead::Read) {
            LogWrongSizeFile(path, static_cast<std::int64_t>(text.size()),
                             static_cast<std::int64_t>(SettingsFileSize));
            SettingsFileSetAside = true;
        }
    }
    // A stored game folder that no longer exists is dropped, whether it came from the file or from
    // the defaults.
    for (int slot = 1; slot <= SettingsGameSlots; ++slot) {
        if (!DirectoryExists(Settings.game_folders[slot])) {
            Settings.game_folders[slot].clear();
        }
    }
    Bytes table;
    const std::string tablePath = ExeFolder + "Data/Experience.dat";
    // The experience table is replaced only from a file of exactly ExperienceFileSize bytes that
    // reads completely; otherwise ExperienceTable stays as it was.
    if (FileSize(tablePath) == static_cast<std::int64_t>(ExperienceFileSize) &&
        ReadFileBytes(tablePath, table, static_cast<std::int64_t>(ExperienceFileSize))) {
        ExperienceTableFromBytes(table, ExperienceTable);
    }
}

// Does nothing when the program folder is gone. Otherwise it writes the whole image through
// WriteFileAtomic, and a failure is only logged.
void SaveSettings() {
    if (!DirectoryExists(ExeFolder)) {
        return;
    }
    const std::string path = ExeFolder + "Tarvik.dat";
    if (SettingsFileRefused) {
        LogRefusedFileKept(path);
        return;
    }
    // Set aside before the first save: the player's file is not lost.
    if (SettingsFileSetAside) {
        // If setting aside fails, nothing is written and the flag stays set, so the next save
        // tries again. If no entry exists at the path any more, there is nothing to set aside and
        // the write goes ahead.
        if (platform::PathEntryExists(path) && !SetAsideRefusedFile(path))
            return;
        SettingsFileSetAside = false;
    }
    if (!WriteFileAtomic(path, SettingsToBytes(Settings))) {
        WriteLog(Format("Could not write \"%s\".", path), false);
    }
}

// Puts the window positions, sizes and title bars back to zero, with the map window on and docked.
// Other settings are kept, and nothing is saved here.
void ResetWindowSettings() {
    Settings.hud_free = 0;
    Settings.hud_title_offset = 0;
    Settings.hud_left = 0;
    Settings.hud_top = 0;
    Settings.hud_bottom = 0;
    Settings.hud_width = 0;
    Settings.hud_title_bar = 0;
    Settings.map_window_on = 1;
    Settings.map_docking = 1;
    Settings.map_left = 0;
    Settings.map_top = 0;
    Settings.map_size = 0;
    Settings.map_title_bar = 0;
}

// ---- Log ----------------------------------------------------------------

namespace {

// Local time as "YYYY-MM-DD  HH:MM:SS", built with POSIX localtime_r.
std::string LogTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d  %H:%M:%S", &local);
    return std::string(buffer, n);
}

} // namespace

namespace {
// One target per thread. While it is not null, WriteLog appends the bare message, with no
// timestamp or header, to that list instead of LogLines.
thread_local StringList* KeptLogMessages = nullptr;
} // namespace

// The caller owns the list and must keep it alive until it passes nullptr, which sends messages
// back to LogLines.
void KeepLogMessagesIn(StringList* messages) {
    KeptLogMessages = messages;
}

void WriteLog(const std::string& msg, bool saveNow) {
    if (KeptLogMessages != nullptr) {
        KeptLogMessages->push_back(msg);
        return;
    }
    if (LogLines.empty()) {
        LogLines.push_back("Tarvik OSMIRE LOG");
        LogLines.push_back("=============");
        LogLines.push_back("");
    }
    // Each line is the timestamp, five spaces and the message.
    LogLines.push_back(LogTimeStamp() + "     " + msg);
    if (!saveNow) {
        return;
    }
    const std::string path = ExeFolder + "Log.txt";
    // The whole list is saved on every saveNow call, so the file holds every line so far.
    LogFileWritten = SaveLines(path, LogLines);
    if (!LogFileWritten) {
        // Noted in the list only: saving again here could fail forever.
        LogLines.push_back(LogTimeStamp() + "     " + Format("Could not write \"%s\".", path));
    }
}

// ---- Lifecycle ----------------------------------------------------------

namespace {

// The two map bitmaps start at 100 by 100 in the map window colour. Icon pictures are made only at
// indices 1..8 in both dimensions, and death bitmaps only at 1..2; index 0 is left as it is.
void CreateBitmaps() {
    MapRenderBitmap = FilledImage(100, 100, MapWindowColor);
    MapDisplayBitmap = FilledImage(100, 100, MapWindowColor);
    // These take their sizes from their owners when first drawn.
    FlaggedTileBitmap = QImage();
    PlainTileBitmap = QImage();
    HUDBitmap = QImage();
    ViewerBitmap = QImage();
    JournalPicture = QImage();
    JournalPictureScaled = QImage();
    CombatBitmap = QImage();
    WorldBitmap = QImage();
    StatisticsBitmap = QImage();
    FontPreviewBitmap = QImage();
    EditorIconBitmap = QImage(48, 48, QImage::Format_RGB32);
    EditorIconBitmap.fill(Qt::black);
    for (int slot = 1; slot <= 8; ++slot) {
        for (int picture = 1; picture <= 8; ++picture) {
            IconPictures[slot][picture] = FilledImage(48, 48, QColor(0x55, 0x55, 0x55));
        }
    }
    for (int i = 1; i <= 2; ++i) {
        DeathBitmaps[i] = QImage(48, 48, QImage::Format_RGB32);
        DeathBitmaps[i].fill(Qt::black);
    }
    for (auto& list : IconImageLists) {
        list.clear();
    }
}

// Assigning a null QImage releases each image's pixel data.
void FreeBitmaps() {
    for (QImage* image :
         {&MapRenderBitmap, &MapDisplayBitmap, &FlaggedTileBitmap, &PlainTileBitmap, &HUDBitmap,
          &ViewerBitmap, &JournalPicture, &JournalPictureScaled, &EditorIconBitmap, &CombatBitmap,
          &WorldBitmap, &StatisticsBitmap, &FontPreviewBitmap}) {
        *image = QImage();
    }
    for (auto& row : IconPictures) {
        row.fill(QImage());
    }
    DeathBitmaps.fill(QImage());
    for (auto& list : IconImageLists) {
        list.clear();
    }
}

} // namespace

namespace {

// The string lists of the other units start empty with every session.
void ClearSharedLists() {
    ValueNames.clear();
    EffectNames.clear();
    ChangeNoteLines().clear();
    LevelRuleLines.clear();
    // The game-font list (FontFiles) joins these with the font search.
}

// The per-slot byte arrays and lists, the string lists and the read buffer.
// The automap's plane and kit-map buffers join these with the automap.
void FreeSharedBuffers() {
    // Swapping with an empty object releases the memory, which clear would keep as capacity.
    for (auto* perSlot : {&CharacterBytes, &ExtraBytes, &CharacterSnapshot})
        for (Bytes& bytes : *perSlot)
            Bytes().swap(bytes);
    for (Bytes& bytes : SpellSnapshot)
        Bytes().swap(bytes);
    for (std::string& name : SpellSnapshotNames)
        std::string().swap(name);
    for (StringList& list : EffectLists)
        StringList().swap(list);
    ClearSharedLists();
    Bytes().swap(ReadBuffer);
}

} // namespace

// Empty when no game slot is set (0) or the slot lies past the titles array.
std::string EmulatorTitle() {
    const int slot = Settings.game_slot;
    if (slot < 1 || slot >= static_cast<int>(Settings.dosbox_titles.size()))
        return {};
    return Settings.dosbox_titles[static_cast<std::size_t>(slot)];
}

// Logging starts first, so the settings messages follow "Tarvik started." Defaults come before
// LoadSettings, so a failed load keeps them.
void InitGlobals(const std::string& exeFolder) {
    ExeFolder = exeFolder.empty() ? ProgramFolder() : IncludeTrailingSlash(exeFolder);
    LogLines.clear();
    LogFileWritten = false;
    WriteLog("Tarvik started.", false);
    ClearSharedLists();
    SetDefaultSettings();
    LoadSettings();
    CreateBitmaps();
    for (StringList& list : EffectLists)
        list.clear();
    ItemRechargeValue = 50;
    // One entry per game number 0..12, matching the 13 entries of the array.
    MaxAmmoBonus = {0, 0, 0, 1, 2, 0, 1, 2, 0, 1, 1, -1, -1};
}

void DoneGlobals() {
    // The last note click's write is on disk before the notes are freed;
    // its failure, told now, goes into the saved log.
    FinishNotesWrites(true);
    FinishPictureDecodes();
    // With no game slot set (0), the settings file is left as it is.
    if (Settings.game_slot > 0) {
        SaveSettings();
    }
    FreeBitmaps();
    FreeSharedBuffers();
    // The old log is given up, not written again.
    LogLines = StringList();
}

} // namespace tarvik
