#pragma once
// The module library's files outside any window: the construction kit's
// record of the module to play ("START.DAT" in the designs folder), and the
// record of one module that the library and the catalogue share.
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
