/*
 * Judges what an archive unpacked into the work folder holds before any of it is copied.
 * PlanInstall walks the folder, splits each file's path into module folder, save flag and name
 * with SplitArchivePath, and sorts the files into those to copy, names left out, a module folder
 * the kit could not open and the distinct module folders. InstallRefusal turns a plan into a
 * refusal message. UnpackedBytes counts bytes on their own, stopping once a limit is passed.
 */
#include "modules/Tarvik_ModuleManager_Archive.h"

#include "core/Tarvik_Global_Text.h"
#include "modules/Tarvik_ModuleManager_Library.h"
#include "platform/Files.h"

#include <algorithm>
#include <cctype>

namespace tarvik {

namespace {

// The cast keeps bytes above 127 from reaching isalnum as negative values, which it does not
// accept.
bool IsDosCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 ||
           std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool AllDosCharacters(std::string_view part) {
    return std::all_of(part.begin(), part.end(), IsDosCharacter);
}

// The regular files below Folder.
StringList CollectFiles(const std::string& folder) {
    StringList paths;
    // Only File entries are kept; each path is the walk's folder path joined with the entry name.
    platform::WalkFolder(
        folder, [&](const std::string& inside, const std::string& name, platform::EntryKind kind) {
            if (kind == platform::EntryKind::File)
                paths.push_back(inside + name);
            return platform::WalkNext::Go;
        });
    return paths;
}

} // namespace

// Only the first dot splits, so a second dot lands in the extension and fails the character test.
// For example, "README.TXT" passes, while "A.B.C", "LONGNAME1.TXT", ".DSN" and "FILE." all fail.
bool IsDosName(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8 || !AllDosCharacters(base))
        return false;
    if (dot == std::string_view::npos)
        return true;
    const std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= 3 && AllDosCharacters(extension);
}

bool IsModuleFolderName(std::string_view name) {
    // "x.dsn" passes and is compared without regard to case; "MY.DSN.OLD" already fails IsDosName.
    return IsDosName(name) && name.size() > 4 && SameText(name.substr(name.size() - 4), ".DSN");
}

std::string ShownName(std::string_view name) {
    std::string shown(name);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return shown;
}

// The text after the last separator becomes the name. Finding the module folder resets the save
// flag, so only a "save" folder after it counts. For example, "X/Mod.dsn/Save/G1.SAV" gives
// "MOD.DSN", save set, name "G1.SAV".
TUnpackedFile SplitArchivePath(const std::string& relative) {
    TUnpackedFile f;
    std::string_view rest = relative;
    for (std::size_t cut = rest.find_first_of("/\\"); cut != std::string_view::npos;
         cut = rest.find_first_of("/\\")) {
        const std::string_view folder = rest.substr(0, cut);
        if (f.module.empty() && LowerCase(folder).find(".dsn") != std::string::npos) {
            f.module = UpperCase(folder);
            f.save = false;
        } else if (SameText(folder, "save")) {
            f.save = true;
        }
        rest.remove_prefix(cut + 1);
    }
    f.name = std::string(rest);
    return f;
}

TInstallPlan PlanInstall(const std::string& work, const std::string& archiveFolder) {
    TInstallPlan plan;
    StringList paths = CollectFiles(work);
    // Sorting the full paths makes the copy order and the first bad folder independent of the
    // walk's order.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        TUnpackedFile f = SplitArchivePath(path.substr(work.size()));
        f.path = path;
        // Files inside a module folder the kit could not open are skipped, not listed as left out.
        // Only the first such folder is named.
        if (!f.module.empty() && !IsModuleFolderName(f.module)) {
            if (plan.bad_folder.empty())
                plan.bad_folder = ShownName(f.module);
            continue;
        }
        if (!f.module.empty() &&
            std::find(plan.modules.begin(), plan.modules.end(), f.module) == plan.modules.end())
            plan.modules.push_back(f.module);
        // The info file is skipped only after its folder has been counted, so a folder holding
        // nothing else still counts as a module.
        if (SameText(f.name, ModuleInfoName))
            continue;
        if (!IsDosName(f.name)) {
            plan.left_out.push_back(ShownName(f.name));
            continue;
        }
        plan.files.push_back(std::move(f));
    }
    std::sort(plan.modules.begin(), plan.modules.end());
    // Loose files follow the first module folder alphabetically; with more than one folder,
    // InstallRefusal refuses anyway. For example, "ABC.DSN/X.DAT" with "README.TXT" sends
    // README.TXT to ABC.DSN.
    const std::string loose = plan.modules.empty() ? archiveFolder : plan.modules.front();
    for (TUnpackedFile& f : plan.files)
        if (f.module.empty())
            f.module = loose;
    return plan;
}

std::string InstallRefusal(const TInstallPlan& plan, const std::string& archive) {
    if (!plan.bad_folder.empty())
        return Format("Nothing was installed: folder \"%s\" in archive \"%s\" can not be a DOS "
                      "name.",
                      plan.bad_folder, archive);
    // Zero or one module folder is allowed; zero means every file goes to ArchiveFolder.
    if (plan.modules.size() <= 1)
        return {};
    std::string folders;
    for (const std::string& folder : plan.modules)
        folders += (folders.empty() ? "" : ", ") + folder;
    return Format("Nothing was installed: archive \"%s\" holds more than one module folder (%s).",
                  archive, folders);
}

std::int64_t UnpackedBytes(const std::string& folder, const std::string& skip, std::int64_t limit) {
    std::int64_t total = 0;
    platform::WalkFolder(
        folder, [&](const std::string& inside, const std::string& name, platform::EntryKind kind) {
            // Skip is matched only directly in Folder. PassOver leaves out that entry alone.
            if (inside == folder && name == skip)
                return platform::WalkNext::PassOver;
            if (kind == platform::EntryKind::File)
                total += std::max<std::int64_t>(0, platform::FileSizeOf(inside + name));
            // The walk stops at the first file that pushes the total past Limit, so the result is
            // only exact up to Limit. For example, with Limit 100 and files of 60 and 50, the walk
            // stops at 110.
            return total > limit ? platform::WalkNext::Stop : platform::WalkNext::Go;
        });
    return total;
}

} // namespace tarvik
