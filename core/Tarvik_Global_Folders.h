#pragma once
// The folders of the session, set at start-up (and the save folder again on a
// module change of the construction kit). Every folder ends with "/"; an
// empty text means unknown or none.
#include <cstdint>
#include <string>

namespace tarvik {

extern std::string GameFolder;          // the game's installation folder
extern std::string DataFolder;          // the per-game data folder of Tarvik
extern std::string SaveFolder;          // save files, "Notes.txt", "Explored.dat"
extern std::string DesignsFolder;       // the construction kit's "DESIGNS/UA/"
extern std::string DocumentationFolder; // manuals and journals
extern std::string ManualPath;          // empty when none was found
extern std::string JournalPdfPath;
extern std::string CluebookPath;
// File age of the kit's "START.DAT" when last read; -1 when missing.
extern std::int64_t StartDatAge;

// True when Name is one plain folder or file name: not empty, not "." or
// "..", without "/", "\\" (which separates folders in the players' files) or
// a zero byte. Only such a name from outside (a module name, a file name
// from "Game.dat") becomes part of a path.
bool IsPlainPathComponent(const std::string& name);

// Path, a folder of the game's own files (DOS names, any case on disk), found
// ignoring case; ends in "/". Empty when there is no such folder.
std::string ExistingFolderIgnoringCase(const std::string& path);
// The folder of a construction-kit module in DesignsFolder (ending in "/"):
// the kit names its modules in upper case, a module unpacked on Linux may
// have its folder in any case, so the folder is found ignoring case. As
// written when there is none.
std::string ModuleFolder(const std::string& module);
// The save folder of a module: the module folder's "SAVE" folder, found
// ignoring case; the module folder's "SAVE/", as the game makes it, when
// there is none yet.
std::string ModuleSaveFolder(const std::string& module);
// Logs "Save folder "%s" does not exist." when SaveFolder is no folder: the
// explored maps and notes are then kept for the session only.
void LogMissingSaveFolder();

// ---- Folder helpers ----
// The folder above Path, ending in "/"; "/" itself for a path without one.
std::string ParentFolder(const std::string& path);
// The names matching Mask (a path with wildcards) without "." and "..",
// sorted without regard to case, one per line.
std::string ListFolderSorted(const std::string& mask);
// Deletes the files of Folder matching Mask; with Recursive also every
// subfolder, emptied the same way and then removed.
void DeleteFolderContents(const std::string& folder, const std::string& mask, bool recursive);
// Empties the module tools' work folder "MM_TEMPORARY/" in the construction
// kit's folder.
void ClearTemporaryFolder();

} // namespace tarvik
