#pragma once
// The module catalogue outside any window: the list of modules a catalogue
// server offers, read from the page the catalogue window downloads into the
// work folder, its text rules, the filter and the look-ups by archive name
// and title.
#include "modules/Tarvik_ModuleManager_Library.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// Web address of the catalogue server, ending in "/". Empty in every
// deliverable; only the test-only program sets it.
extern std::string CatalogueBaseAddress;
// The catalogue's modules, index 0 unused, 1..n sorted by title_key.
extern std::vector<tmodule> CatalogueModules;
// The catalogue was downloaded in this session.
extern bool ModuleListLoaded;

// The catalogue page: CatalogueBaseAddress + "modulelist/export.php".
std::string CataloguePageAddress();
// The work folder: the kit folder + "MM_TEMPORARY/".
std::string ModuleWorkFolder();
// The file in the work folder the catalogue page is downloaded into.
constexpr const char* ModuleListFile = "Modules.txt";
// The most the catalogue page may hold and still be read: far above the
// page of every module the server lists. A larger one is refused (logged)
// and gives an empty catalogue.
constexpr std::int64_t ModuleListLimit = std::int64_t{16} << 20;

// The text of S before the first Separator; it and the separator are cut
// from S. Default, S unchanged, when S holds no Separator.
std::string CutField(std::string& s, std::string_view separator, std::string_view defaultText);
// How often C occurs in S.
int CountChar(std::string_view s, char c);
// Whether Path (a catalogue line's first column) is an archive path of the
// catalogue's own pattern: "pc/modules/" followed by plain path parts of
// address characters, no "..", no query, no blanks.
bool IsCataloguePath(std::string_view path);

// Reads the work folder's "Modules.txt" into CatalogueModules.
void ParseModuleList();
// Whether catalogue module Index matches the filter text (every blank-
// separated word occurs in its search_text).
bool ModuleMatchesFilter(int index, const std::string& filter);
// First index 1..n whose file (or title) equals the text exactly; 0 when none
// and for an empty text, which names no module.
int FindCatalogueModule(const std::string& fileName);
int FindInstalledModule(const std::string& fileName);
int FindInstalledModuleByTitle(const std::string& title);

} // namespace tarvik
