#pragma once
// The process-wide state every unit shares: the settings file "Tarvik.dat"
// and its image Settings, the session log, the shared bitmaps and the start
// and end of the shared objects.
#include "core/Tarvik_Types.h"

#include <QImage>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik {

// ---- Settings -----------------------------------------------------------

constexpr std::size_t SettingsFileSize = 4860;
constexpr int SettingsGameSlots = 15; // game slots 1..15 (slot 10 is the FRUA kit)

// The settings file, field by field. The file is little-endian: int32
// values, one-byte flags (0 off, 1 on) and length-prefixed strings of fixed
// capacity (a length byte, then the room for the characters). Per-game
// arrays are indexed by the game slot.
struct TSettings {
    std::array<std::string, 16> game_folders;     // 0x0000, [1..15] string[200]
    std::array<std::string, 16> dosbox_titles;    // 0x0BC7, [1..15] string[50]
    std::array<std::int32_t, 16> reserved_0EC4{}; // [1..15], not read by the program
    std::array<std::int32_t, 16> reserved_0F00{}; // [1..15], not read by the program
    std::array<std::uint8_t, 59> reserved_0F3C{};
    std::array<std::uint8_t, 16> cloud_saves{}; // 0x0F77, [0..15]
    std::uint8_t reserved_0F87 = 0;
    std::int32_t game_slot = 0;        // 0x0F88, 0 = none yet
    std::int32_t map_cell_size = 0;    // 0x0F8C
    std::int32_t map_docking = 0;      // 0x0F90, -1 left, 1 right, 0 free
    std::int32_t map_left = 0;         // 0x0F94
    std::int32_t map_top = 0;          // 0x0F98
    std::int32_t map_size = 0;         // 0x0F9C, 0 = default
    std::int32_t hud_title_offset = 0; // 0x0FA0
    std::int32_t hud_free = 0;         // 0x0FA4
    std::int32_t hud_width = 0;        // 0x0FA8, 0 = game window width
    std::int32_t hud_left = 0;         // 0x0FAC
    std::int32_t hud_top = 0;          // 0x0FB0
    std::int32_t hud_bottom = 0;       // 0x0FB4
    std::uint8_t map_window_on = 0;    // 0x0FB8
    std::uint8_t world_map_titles = 0; // 0x0FB9
    std::uint8_t show_effects = 0;     // 0x0FBA
    std::uint8_t show_icons = 0;       // 0x0FBB
    std::uint8_t show_xp_meter = 0;    // 0x0FBC
    std::uint8_t auto_id = 0;          // 0x0FBD
    std::uint8_t fix_stats = 0;        // 0x0FBE
    std::uint8_t fix_drain = 0;        // 0x0FBF
    std::uint8_t editing_mode = 0;     // 0x0FC0
    std::uint8_t hud_on_top = 0;       // 0x0FC1
    std::uint8_t map_on_top = 0;       // 0x0FC2
    std::uint8_t auto_ammo = 0;        // 0x0FC3
    std::uint8_t hud_title_bar = 0;    // 0x0FC4
    std::uint8_t map_title_bar = 0;    // 0x0FC5
    // 0x0FC6, [0..15] string[50]: entry 0 the active FRUA module folder,
    // entry s the chosen font file of game slot s.
    std::array<std::string, 16> names;
    std::array<std::uint8_t, 2> reserved_12F6{};
    std::int32_t music_volume = 0; // 0x12F8, 0..100

    // The bytes last loaded from the file (zeros after SetDefaultSettings).
    // Saving starts from them, so the unused room behind each string keeps
    // its bytes and a loaded file is written back byte for byte.
    std::array<std::uint8_t, SettingsFileSize> image{};
};

// Capacities of the strings in the file.
constexpr std::size_t GameFolderCapacity = 200;
constexpr std::size_t DosboxTitleCapacity = 50;
constexpr std::size_t NameCapacity = 50;

extern TSettings Settings;

// The file image of S (SettingsFileSize bytes); strings longer than their
// capacity are cut, and a game slot outside 0..15 is written as 0.
Bytes SettingsToBytes(const TSettings& s);
// Reads a file image into S. False, and S untouched, when the size is not
// SettingsFileSize. A game_slot outside 0..15 reads as 0. A length byte above
// a string's capacity reads as the capacity.
bool SettingsFromBytes(const Bytes& data, TSettings& s);

// The most "Tarvik.dat" may hold and still be read: far above its 4,860
// bytes. A file within it but of another size is ignored (the defaults stay,
// logged) and set aside at the next save; a larger one, or one that is no
// regular file or cannot be read, is refused: logged, and never written
// over.
constexpr std::int64_t SettingsFileLimit = std::int64_t{1} << 20;
// The settings file was refused at the last LoadSettings (see above):
// SaveSettings leaves it alone. SetDefaultSettings clears it.
extern bool SettingsFileRefused;
// The settings file found by the last LoadSettings was of another size: the
// next SaveSettings first sets it aside beside itself ("Tarvik.dat.refused",
// logged), so that the player's file is kept; when it cannot be set aside it
// is kept as it stands and not written over. SetDefaultSettings clears it.
extern bool SettingsFileSetAside;

void SetDefaultSettings();
// Reads ExeFolder + "Tarvik.dat" (and "Data/Experience.dat" into the
// experience table) when they exist with the right size.
void LoadSettings();
// Writes Settings to ExeFolder + "Tarvik.dat" (atomically) when the folder
// exists and the file was not refused at load; a failure is logged.
void SaveSettings();
// Puts the window layout back to its defaults; does not save.
void ResetWindowSettings();
// The text the emulator window's title must contain for the current game:
// the configured title of the game slot; empty while no slot is set.
std::string EmulatorTitle();

// ---- Log ----------------------------------------------------------------

// The session log, whole; "Log.txt" is always this list written anew.
extern StringList LogLines;
// Whether the last save of the log wrote "Log.txt" (false before the first
// save of a session).
extern bool LogFileWritten;
// Appends Msg with the date and time (and the header before the first line);
// with SaveNow writes the whole list to ExeFolder + "Log.txt".
void WriteLog(const std::string& msg, bool saveNow);
// The log is the main thread's. A worker thread that calls code which logs
// gives it a list first: WriteLog on that thread then keeps each message in
// the list (the time and the saving left out), for the main thread to log
// later. Null gives the log back.
void KeepLogMessagesIn(StringList* messages);

// ---- Folders ------------------------------------------------------------

// The folder of the running program file, ending in "/".
extern std::string ExeFolder;

// ---- Shared bitmaps -----------------------------------------------------

extern QImage MapRenderBitmap;  // 100 x 100, 24-bit, #A2843E at start
extern QImage MapDisplayBitmap; // 100 x 100, 24-bit, #A2843E at start
extern QImage FlaggedTileBitmap;
extern QImage PlainTileBitmap;
extern QImage HUDBitmap; // drawn with the font "Verdana"
extern QImage ViewerBitmap;
extern QImage JournalPicture;
extern QImage JournalPictureScaled;
extern QImage EditorIconBitmap; // 48 x 48
extern QImage CombatBitmap;
extern QImage WorldBitmap;
extern QImage StatisticsBitmap;
extern QImage FontPreviewBitmap;
// [party slot 1..8][picture 1..8], 48 x 48, #555555 at start; index 0 unused.
extern std::array<std::array<QImage, 9>, 9> IconPictures;
// [1..2], 48 x 48; index 0 unused.
extern std::array<QImage, 3> DeathBitmaps;
// The three sheets of 24 x 24 tiles, in this order: body tiles, head tiles,
// whole icons. #555555 is the transparent colour of every tile.
constexpr int IconTileSize = 24;
extern std::array<std::vector<QImage>, 3> IconImageLists;

// ---- Constants of the item readers --------------------------------------

// The amount that AUTO-AMMO gives an ammunition item.
extern std::int32_t ItemRechargeValue;
// [game 1..12]: the highest bonus an ammunition item may have to be refilled
// by AUTO-AMMO; index 0 unused.
extern std::array<std::int32_t, 13> MaxAmmoBonus;

// ---- Lifecycle ----------------------------------------------------------

// Start of the shared state. ExeFolder is the given folder ("/" added when
// missing) or, when empty, the folder of the program file.
void InitGlobals(const std::string& exeFolder = {});
// End of the shared state: saves the settings when a game slot is set and
// frees the shared objects.
void DoneGlobals();

} // namespace tarvik
