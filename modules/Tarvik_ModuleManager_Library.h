#pragma once
// The module library's files outside any window: the construction kit's
// record of the module to play ("START.DAT" in the designs folder), and the
// record of one module that the library and the catalogue share.
#include "core/Tarvik_Types.h"

#include <string>
#include <vector>

namespace tarvik {

// One module: an entry of the catalogue (CatalogueModules) or a module
// folder of the designs folder (InstalledModules). Installed modules take
// these texts from their "MM_INFO.TXT" (lines 1..12 are url, file, title,
// column_4, author, level, equipment, hacked, dungeons, date, year,
// description); the catalogue from its list's columns.
struct tmodule {
    std::string url;         // address of the module's archive
    std::string folder;      // module folder name in the designs folder (installed only)
    std::string file;        // archive file name
    std::string title;       // title
    std::string title_key;   // title in lower case (catalogue only)
    std::string column_4;    // fourth catalogue column, kept but shown nowhere
    std::string author;      // author
    std::string level;       // character levels
    std::string equipment;   // equipment
    std::string hacked;      // whether the module changes the kit
    std::string dungeons;    // number of dungeons (text)
    std::string date;        // date (text)
    std::string year;        // year (text)
    std::string description; // description
    std::string search_text; // lower-cased text the catalogue's filter searches
};

// The module folders of the designs folder: index 0 unused, entries 1..n in
// the order of their folder names sorted without regard to case; empty
// (size 0) when there is none. Rebuilt whole by BuildInstalledModules.
extern std::vector<tmodule> InstalledModules;

// The info file Tarvik keeps in each installed module's folder.
constexpr const char* ModuleInfoName = "MM_INFO.TXT";
// Lines of "MM_INFO.TXT" that are read; later lines are ignored.
constexpr int ModuleInfoLines = 12;

// The entry of module folder Folder of the designs folder: its fields from
// the lines of its "MM_INFO.TXT" as far as they exist; without lines the
// kit's two own designs ("HEIRS.DSN", "TUTORIAL.DSN", exact names) take
// their built-in texts and any other folder the title of its "GAME001.DAT".
tmodule ReadInstalledModule(const std::string& folder);
// Fills a module's fields from info lines 1..12 (url, file, title, column_4,
// author, level, equipment, hacked, dungeons, date, year, description).
void FillModuleFromInfo(tmodule& module, const StringList& lines);

// The text of a module's line in the main window's list: the folder name cut
// or padded to 12 characters, three blanks, the title cut or padded to 32.
std::string ModuleListLine(const tmodule& module);

// One line of the main window's module list with the folder it stands for.
// The folder is kept beside the line, so it never has to be read back from
// the text (which cuts a long folder name).
struct ModuleListRow {
    std::string line;
    std::string folder;
};
// The lines of InstalledModules sorted without regard to case. Selected is
// the index of the active module's row (the folder that equals
// Settings.names[0]), -1 when none.
std::vector<ModuleListRow> InstalledModuleRows(int& selected);

// Rebuilds InstalledModules from the designs folder and refills the main
// window's module list with it.
void BuildInstalledModules();

// The names of the module folders in Folder (names holding ".dsn" in any
// case that are folders themselves, not links), each followed by CR LF, in
// the order the file system gives them.
std::string ListModuleFolders(const std::string& folder);
// Mask is a folder path ending in a file mask ("*.*"): the full path of
// every regular file matching it in that folder, and of every regular file
// in its subfolders at any depth, each followed by CR LF, unsorted. Links
// are neither listed nor entered.
std::string ListFilesRecursive(const std::string& mask);
// Makes sure every folder exists (made with its parents when missing) and is
// a folder itself, not a link. On the first that cannot be made, logs (saved)
// "Can not create folder \"...\"! Closing Tarvik!" and returns False; ending
// the session is left to the caller. True for an empty list.
bool EnsureFolders(const StringList& folders);

// Size of "START.DAT": the module folder name from byte 0, the rest zeros.
constexpr int StartDatSize = 35;

// Replaces DesignsFolder + "START.DAT" with Name's first 35 characters and
// zeros after them (35 zeros for an empty Name). A link in the file's place
// is refused, not followed. False, with "Can not write file \"...\"!
// Closing Tarvik!" logged and saved, when the file could not be written.
// With a Name, logs which module the kit now plays (not saved); the caller
// has set Settings.names[0] to Name first.
bool WriteModuleName(const std::string& name);

} // namespace tarvik
