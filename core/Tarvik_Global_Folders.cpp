/*
 * Holds the session's folder paths and builds paths from them: module and save folders are looked
 * up ignoring letter case, and the path as written is used when no folder exists yet. It also
 * lists a folder sorted without regard to case, deletes a folder's contents by mask and empties
 * the kit's temporary folder.
 */
#include "core/Tarvik_Global_Folders.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "platform/Files.h"

#include <algorithm>

namespace tarvik {

std::string GameFolder;
std::string DataFolder;
std::string SaveFolder;
std::string DesignsFolder;
std::string DocumentationFolder;
std::string ManualPath;
std::string JournalPdfPath;
std::string CluebookPath;
std::int64_t StartDatAge = -1;

bool IsPlainPathComponent(const std::string& name) {
    // The search set is built with an explicit length of 3 so that the zero byte is in it; a plain
    // literal would end at that byte.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string ExistingFolderIgnoringCase(const std::string& path) {
    const std::string found = FindPathIgnoringCase(path);
    return DirectoryExists(found) ? IncludeTrailingSlash(found) : std::string();
}

std::string ModuleFolder(const std::string& module) {
    const std::string written = DesignsFolder + IncludeTrailingSlash(module);
    const std::string found = ExistingFolderIgnoringCase(written);
    // Falls back to the written path so that callers still get a path they can create.
    return found.empty() ? written : found;
}

std::string ModuleSaveFolder(const std::string& module) {
    const std::string written = ModuleFolder(module) + "SAVE/";
    const std::string found = ExistingFolderIgnoringCase(written);
    return found.empty() ? written : found;
}

void LogMissingSaveFolder() {
    if (!DirectoryExists(SaveFolder))
        WriteLog(Format("Save folder \"%s\" does not exist.", SaveFolder), false);
}

std::string ParentFolder(const std::string& path) {
    std::string s = IncludeTrailingSlash(path);
    // Drops the trailing "/" so the loop strips the last name: "a/b/" becomes "a/", and "name"
    // becomes "" and then "/".
    s.pop_back();
    while (!s.empty() && s.back() != '/')
        s.pop_back();
    return IncludeTrailingSlash(s);
}

std::string ListFolderSorted(const std::string& mask) {
    StringList names = SplitLines(ListFiles(mask));
    // A stable sort keeps the ListFiles order for names equal ignoring case, such as "A.txt" and
    // "a.txt".
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return LowerCase(a) < LowerCase(b);
    });
    return JoinLines(names);
}

void DeleteFolderContents(const std::string& folder, const std::string& mask, bool recursive) {
    platform::DeleteFolderContents(
        folder, [&mask](std::string_view name) { return MatchesMask(name, mask); }, recursive);
}

void ClearTemporaryFolder() {
    const std::string kitFolder = Settings.game_folders[GameUnlimitedAdventures];
    // Without this return the mask path would become "/MM_TEMPORARY/", a folder under the root.
    if (kitFolder.empty())
        return;
    DeleteFolderContents(IncludeTrailingSlash(kitFolder) + "MM_TEMPORARY/", "*", true);
}

} // namespace tarvik
