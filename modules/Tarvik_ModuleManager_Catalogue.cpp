/*
 * Keeps the catalogue's state and turns the downloaded catalogue page into CatalogueModules. The
 * text inside "<pre>" is split into lines. Each line is a row of "|"-separated columns whose first
 * column must be an archive path of the catalogue's own pattern. Rows are stably sorted by
 * lower-cased title behind an unused entry 0. Index 0 doubles as "none" for the filter and for the
 * exact look-ups by file name or title, which search both the catalogue and the installed modules.
 */
#include "modules/Tarvik_ModuleManager_Catalogue.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "platform/Files.h"

#include <algorithm>

namespace tarvik {

std::string CatalogueBaseAddress;
std::vector<tmodule> CatalogueModules;
bool ModuleListLoaded = false;

namespace {

constexpr const char* CataloguePath = "pc/modules/";

// The characters of an address path taken as they stand: letters, digits
// and the marks an address path may hold without encoding.
bool IsAddressCharacter(char c) {
    // Control characters, the blank, DEL and every byte above 127 are refused. "%" is allowed
    // here, so escapes are judged by IsCataloguePath.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127)
        return false;
    return std::string_view("\"<>\\^`{|}#?[]").find(c) == std::string_view::npos;
}

} // namespace

std::string CataloguePageAddress() {
    return CatalogueBaseAddress + "modulelist/export.php";
}

std::string ModuleWorkFolder() {
    const std::string kit = Settings.game_folders[GameUnlimitedAdventures];
    // Empty when no kit folder is set; ParseModuleList then reads nothing.
    return kit.empty() ? std::string() : IncludeTrailingSlash(kit) + "MM_TEMPORARY/";
}

std::string CutField(std::string& s, std::string_view separator, std::string_view defaultText) {
    // An empty Separator is treated as not found. For example, S = "a|b|c" returns "a" and leaves
    // "b|c"; the final column never holds a separator, so it stays in S.
    const std::size_t at = separator.empty() ? std::string::npos : s.find(separator);
    if (at == std::string::npos)
        return std::string(defaultText);
    std::string field = s.substr(0, at);
    s.erase(0, at + separator.size());
    return field;
}

int CountChar(std::string_view s, char c) {
    return static_cast<int>(std::count(s.begin(), s.end(), c));
}

bool IsCataloguePath(std::string_view path) {
    const std::string_view prefix(CataloguePath);
    if (path.substr(0, prefix.size()) != prefix || path.size() == prefix.size() ||
        path.back() == '/')
        return false;
    if (!std::all_of(path.begin(), path.end(), IsAddressCharacter))
        return false;
    // Dots, slashes and zeros written as escapes would leave the pattern
    // once the server decodes them.
    const std::string lower = LowerCase(path);
    // LowerCase lets one search catch "%2E" as well as "%2e".
    for (const char* escape : {"%2e", "%2f", "%5c", "%00"})
        if (lower.find(escape) != std::string::npos)
            return false;
    std::string_view rest = path.substr(prefix.size());
    // Each part between slashes must be non-empty and not "." or "..". For example,
    // "pc/modules/a/b.zip" passes, while "pc/modules//b.zip" and "pc/modules/../b.zip" fail. The
    // loop ends after the part that has no slash behind it.
    for (std::size_t slash = 0; slash != std::string_view::npos;) {
        slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            return false;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return true;
}

void ParseModuleList() {
    // Clearing first means a missing, unreadable or oversized page leaves an empty catalogue.
    CatalogueModules.clear();
    const std::string path = ModuleWorkFolder() + ModuleListFile;
    std::string text;
    if (ModuleWorkFolder().empty() || !platform::IsPlainFile(path) ||
        !ReadOutsideBytes(path, ModuleListLimit, text))
        return;
    // "&amp;" is the only entity decoded.
    text = ReplaceAll(Trim(TextBetween(text, "<pre>", "</pre>", "")), "&amp;", "&");
    std::vector<tmodule> modules(1);
    for (std::string line : SplitLines(text)) {
        // At least ten separators guarantee the ten columns cut below. What remains, which may
        // itself hold "|", becomes the description.
        if (line.rfind(CataloguePath, 0) != 0 || CountChar(line, '|') < 10)
            continue;
        tmodule m;
        const std::string path = CutField(line, "|", "");
        if (!IsCataloguePath(path))
            continue;
        m.url = CatalogueBaseAddress + path;
        m.file = CutField(line, "|", "");
        m.title = CutField(line, "|", "");
        m.title_key = LowerCase(m.title);
        m.column_4 = CutField(line, "|", "");
        m.author = CutField(line, "|", "");
        m.level = CutField(line, "|", "");
        m.equipment = CutField(line, "|", "");
        m.hacked = CutField(line, "|", "");
        m.dungeons = CutField(line, "|", "");
        m.date = CutField(line, "|", "");
        m.year = m.date.substr(0, 4);
        m.description = line;
        // Fields are joined with no separator, so a filter word also matches where it spans the
        // end of one field and the start of the next.
        m.search_text = LowerCase(m.file + m.title + m.author + m.level + m.equipment + m.hacked +
                                  m.year + m.description);
        modules.push_back(std::move(m));
    }
    // Equal keys keep their order on the page.
    std::stable_sort(modules.begin() + 1, modules.end(),
                     [](const tmodule& a, const tmodule& b) { return a.title_key < b.title_key; });
    if (modules.size() > 1)
        CatalogueModules = std::move(modules);
}

bool ModuleMatchesFilter(int index, const std::string& filter) {
    // Index 0 and out-of-range indexes never match.
    if (index < 1 || index >= static_cast<int>(CatalogueModules.size()))
        return false;
    std::string rest = Trim(LowerCase(filter));
    const std::string& text = CatalogueModules[index].search_text;
    // A blank filter matches every module. Words must all occur, in any order. For example, "
    // dragon  1992" checks "dragon", then "1992", because Trim drops the repeated blanks.
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        const std::string word = rest.substr(0, blank);
        if (text.find(word) == std::string::npos)
            return false;
        rest = blank == std::string::npos ? std::string() : Trim(rest.substr(blank + 1));
    }
    return true;
}

namespace {
// An empty text names nothing: a module folder without an info file has an
// empty file and title, and a catalogue row with an empty column must never
// be taken for it.
int FindIn(const std::vector<tmodule>& modules, const std::string& text,
           std::string tmodule::*field) {
    if (text.empty())
        return 0;
    // The comparison is exact and case-sensitive; when two entries share a value, the lower index
    // wins.
    for (std::size_t i = 1; i < modules.size(); ++i)
        if (modules[i].*field == text)
            return static_cast<int>(i);
    return 0;
}
} // namespace

int FindCatalogueModule(const std::string& fileName) {
    return FindIn(CatalogueModules, fileName, &tmodule::file);
}
int FindInstalledModule(const std::string& fileName) {
    return FindIn(InstalledModules, fileName, &tmodule::file);
}
int FindInstalledModuleByTitle(const std::string& title) {
    return FindIn(InstalledModules, title, &tmodule::title);
}

} // namespace tarvik
