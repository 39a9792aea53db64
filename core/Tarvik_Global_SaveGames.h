#pragma once
// The games' own files, read but never written: the save slots of the save
// folder (listed for the HUD's save-game page, watched for a newer save),
// the active module of the construction kit ("START.DAT") and a module's
// title ("GAME001.DAT"), and the copy of the newest save slot into a dated
// backup folder.
#include "core/Tarvik_Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tarvik {

constexpr int SaveSlotCount = 10; // slots 1..10, letters "A".."J"

// Per game number 1..15 (index 0 unused): the extension of the save files
// that CheckNewestSave looks at; empty for games 13..15.
extern const std::array<std::string, 16> SaveExtensions;

// Per slot 1..10 (index 0 unused): the modification time of the slot's save
// file (FileAge, larger is newer), -1 when the slot has no file.
extern std::array<std::int64_t, SaveSlotCount + 1> SaveAges;
// The slot of the newest save file at the last check, 0 when none.
extern std::int32_t NewestSaveSlot;
// The largest save time seen so far; ResetParty puts it back to 0.
extern std::int64_t NewestSaveAge;
// Monotonic milliseconds (steady clock) when the save list was last built.
extern std::int64_t SaveListTick;

// The active module of the construction kit as its "START.DAT" names it:
// the bytes up to the first zero byte, at most 35; empty when the file is
// missing. Sets DesignsFolder to GameFolder when it is empty. The caller
// takes the name only when it is one plain folder name.
std::string ReadModuleName();
// A module's title: the first 32 bytes of "GAME001.DAT" of the module folder
// (fewer when the file is shorter) up to the first zero byte, in title case;
// empty when the file is missing or ModuleFolder is no plain folder name.
std::string ReadModuleTitle(const std::string& moduleFolder);
// The most a file of a save slot may hold and still be backed up: far above
// the games' save files.
constexpr std::int64_t SaveFileLimit = std::int64_t{16} << 20;
// Copies Source over Dest when Source exists; true when the copy was made.
// Source is copied only when it is a regular file of at most SaveFileLimit
// bytes (a FIFO is refused without waiting for a writer); Dest is written
// only inside its folder (see WriteFileAtomic). Refusals are logged.
bool CopyFileIfExists(const std::string& source, const std::string& dest);

// The save file name for a slot letter: Pattern ("save_name_format" of the
// game definition) with its one "%s" replaced by the letter ("%%" stands for
// "%"). Empty when the pattern has no placeholder, more than one, any other
// "%" specifier, or the name would not be one plain file name.
std::string SaveFileName(const std::string& pattern, char letter);

// True when the newest save file of the save folder is newer than any seen
// before; records SaveAges, NewestSaveSlot and NewestSaveAge.
bool CheckNewestSave();
// The save-game list, one line per slot, newest first:
// "<letter>  yyyy-mm-dd  hh:nn  <area name>" and CR LF. Also sets
// SaveListTick, and Ecl and WorldMapShown from the last save read.
std::string ListSaveGames();

// What BackupLatestSave asks and tells: an input dialog (caption, prompt,
// the text to edit; false when cancelled) and a message box.
struct SaveBackupDialogs {
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& text)>
        inputQuery;
    std::function<void(const std::string& message)> showMessage;
};
// Copies the files of the newest save slot into a dated folder under
// GameFolder + "SAVE STORAGE/", asking for a description first.
void BackupLatestSave(const SaveBackupDialogs& dialogs);

} // namespace tarvik
