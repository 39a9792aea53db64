#pragma once
// The construction kit's original files: their backup, their restoring, a
// module's replacement files and music, and the patch tables that change
// bytes of the kit's program "CKIT.EXE". Used only in the module-list mode.
#include <array>
#include <cstdint>
#include <string>

namespace tarvik {

// One file of the kit: a subfolder of the kit folder ("" for the kit folder
// itself, else ending in "/") and the file name.
struct FruaFile {
    const char* folder;
    const char* name;
};

constexpr int FruaFileCount = 53;
// The most one file of the kit, or a module's replacement for one, may hold
// and still be copied or patched: far above the largest of them.
constexpr std::int64_t KitFileLimit = std::int64_t{64} << 20;
// The kit's files that are backed up, restored and may be replaced.
extern const std::array<FruaFile, FruaFileCount> FruaFiles;

// The kit folder (Settings.game_folders[10] ending in "/") and its backup
// folder (kit folder + "MM_BACKUP/").
std::string KitFolder();
std::string BackupFolder();
// The file in the backup folder that says the backup is whole: written once
// every original has been copied, while the kit still held its originals.
// It lists the backed-up files (subfolder + name), one a line.
constexpr const char* BackupMarkerName = "BACKUP_COMPLETE.TXT";

// Makes sure every file of FruaFiles has its backup. The originals are
// copied only while the backup is not marked whole; once it is, a backup is
// never written again (a missing one is reported, since the kit may hold
// patched files by then). False after logging (saved) what failed; ending
// the session is left to the caller.
bool BackupOriginalFiles();
// Puts back exactly the files that an activation writes: every file of
// FruaFiles from its backup; music copies that the kit did not have are
// removed. Every backup is checked before anything is changed. Then
// "START.DAT" holds 35 zeros. False after logging (saved) what failed.
bool RestoreOriginalFiles();
// Applies the active module's (Settings.names[0]) replacement files, music
// and "DIFF.TBL", then names it in "START.DAT". False after logging (saved).
bool ApplyModuleHacks();
// Applies every "*.tbl" of DataFolder + "Patches/" in sorted order. True
// when there is no such folder. False after logging (saved).
bool ApplyPatchFolder();

// Brings the kit to the active module (Settings.names[0]): checks the
// module folder, the backup and every line of every patch table (the
// module's "DIFF.TBL" and the data folder's "Patches/*.tbl") before anything
// is written; then restores the originals, applies the module's files and
// the tables, and only then names the module in "START.DAT". When a step
// fails after the kit was changed, the originals are put back and
// "START.DAT" keeps what it held before. False with Failure holding the
// message that was logged (saved).
bool ActivateModule(std::string& failure);

// Reads a whole patch table for a program of Size bytes without applying
// it: 0 when every line is good, else the number (from 1) of the first bad
// line.
int CheckPatchTable(const std::string& patchText, std::int64_t size);

// Applies one patch table to the kit's "CKIT.EXE": 0 when every line was
// applied, n > 0 when line n (from 1) is bad (every line is read first, so
// nothing is written then), -1 when "CKIT.EXE" is missing or could not be
// read or written.
int PatchConstructionKit(const std::string& patchText);

} // namespace tarvik
