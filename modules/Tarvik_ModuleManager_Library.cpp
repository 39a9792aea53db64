/*
 * Rebuilds the list of installed modules from the designs folder and provides the file helpers the
 * module manager uses. BuildInstalledModules lists the folders whose names hold ".dsn" and sorts
 * them without regard to case. It fills InstalledModules through ReadInstalledModule, which takes
 * each entry's texts from its info file, else from the built-in table, else from the folder's game
 * title. InstalledModuleRows turns entries 1..n into the main window's sorted rows.
 * WriteModuleName records the module to play in "START.DAT".
 */
#include "modules/Tarvik_ModuleManager_Library.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_SaveGames.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "platform/Files.h"
#include "session/Tarvik_Main.h"

#include <algorithm>

namespace tarvik {

std::vector<tmodule> InstalledModules;

namespace {

// The kit's own designs, shown with these texts when they carry no info file.
struct BuiltInModule {
    const char* folder;
    const char* title;
    const char* author;
    const char* level;
    const char* equipment;
    const char* hacked;
    const char* dungeons;
    const char* year;
};

const BuiltInModule BuiltInModules[] = {
    {"HEIRS.DSN", "Heirs to Skull Crag", "MicroMagic, Inc.", "6-7", "+1", "Not Hacked", "?",
     "1993"},
    {"TUTORIAL.DSN", "Tutorial Design", "MicroMagic, Inc.", "?", "?", "Not Hacked", "?", "1993"},
};

// Fills Module from the built-in table; false when Folder is not one of the
// kit's own designs (the name must match exactly, case included).
bool FillBuiltIn(tmodule& module) {
    for (const BuiltInModule& builtIn : BuiltInModules) {
        // The comparison is exact, so a folder named "heirs.dsn" finds no entry and falls through
        // to ReadModuleTitle.
        if (module.folder != builtIn.folder)
            continue;
        module.title = builtIn.title;
        module.author = builtIn.author;
        module.level = builtIn.level;
        module.equipment = builtIn.equipment;
        module.hacked = builtIn.hacked;
        module.dungeons = builtIn.dungeons;
        module.year = builtIn.year;
        return true;
    }
    return false;
}

// The lines of a module folder's info file; none when it is missing or not
// a regular file of its own (a link is not followed).
StringList ReadModuleInfo(const std::string& folder) {
    StringList lines;
    // The folder name is appended straight after DesignsFolder, so that path must end in a slash.
    const std::string path = DesignsFolder + folder + "/" + ModuleInfoName;
    if (platform::IsPlainFile(path))
        LoadOutsideLines(path, lines);
    return lines;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    // Names that differ only in case, such as "a.DSN" and "A.dsn", compare equal, so the stable
    // sorts keep them in the order they arrived.
    return LowerCase(a) < LowerCase(b);
}

} // namespace

void FillModuleFromInfo(tmodule& module, const StringList& lines) {
    // Position i takes info line i+1, so this order must follow the file's line order.
    std::string* const fields[ModuleInfoLines] = {
        &module.url,      &module.file,  &module.title,     &module.column_4,
        &module.author,   &module.level, &module.equipment, &module.hacked,
        &module.dungeons, &module.date,  &module.year,      &module.description};
    // With 3 lines only url, file and title are set and the rest stay empty; lines after the 12th
    // are ignored.
    const std::size_t count = std::min<std::size_t>(lines.size(), ModuleInfoLines);
    for (std::size_t i = 0; i < count; ++i)
        *fields[i] = lines[i];
}

tmodule ReadInstalledModule(const std::string& folder) {
    tmodule module;
    module.folder = folder;
    const StringList lines = ReadModuleInfo(folder);
    // An info file that exists but is empty gives no lines and is treated as missing.
    if (!lines.empty())
        FillModuleFromInfo(module, lines);
    else if (!FillBuiltIn(module))
        module.title = ReadModuleTitle(folder);
    return module;
}

std::string ModuleListLine(const tmodule& module) {
    // For example, folder "HEIRS.DSN" gets three blanks of padding, while a 16-character folder
    // name shows only its first 12 characters.
    return Format("%-12.12s   %-32.32s", module.folder, module.title);
}

std::vector<ModuleListRow> InstalledModuleRows(int& selected) {
    std::vector<ModuleListRow> rows;
    // The loop starts at 1 to skip the unused placeholder; for an empty vector it does not run.
    for (std::size_t i = 1; i < InstalledModules.size(); ++i)
        rows.push_back({ModuleListLine(InstalledModules[i]), InstalledModules[i].folder});
    // Lines are compared, not folders, so two folders alike in their first 12 characters are
    // ordered by title.
    std::stable_sort(rows.begin(), rows.end(), [](const ModuleListRow& a, const ModuleListRow& b) {
        return LessIgnoringCase(a.line, b.line);
    });
    selected = -1;
    // The match is exact, case included, and has no break: if more than one row matches, the last
    // one is selected.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].folder == Settings.names[0])
            selected = static_cast<int>(i);
    return rows;
}

void BuildInstalledModules() {
    InstalledModules.clear();
    StringList names = SplitLines(ListModuleFolders(DesignsFolder));
    std::stable_sort(names.begin(), names.end(), LessIgnoringCase);
    // The placeholder is added only when a folder was found, so no modules leaves the vector at
    // size 0 rather than 1.
    if (!names.empty())
        InstalledModules.emplace_back(); // index 0 is not used
    for (const std::string& name : names)
        InstalledModules.push_back(ReadInstalledModule(name));
    // Without a main window the vector is still rebuilt, just not shown.
    if (Main_Form != nullptr)
        Main_Form->ShowInstalledModules();
}

std::string ListModuleFolders(const std::string& folder) {
    const std::string path = IncludeTrailingSlash(folder);
    std::vector<std::string> names;
    std::string result;
    // A folder that cannot be listed gives the same empty result as one with no modules.
    if (!platform::ListFolder(path, names))
        return result;
    for (const std::string& name : names)
        if (LowerCase(name).find(".dsn") != std::string::npos &&
            platform::IsPlainFolder(path + name))
            result += name + "\r\n";
    return result;
}

std::string ListFilesRecursive(const std::string& mask) {
    const std::size_t slash = mask.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
    const std::string fileMask = mask.substr(folder.size());
    // The mask is for the named folder's own files; below it every file counts.
    std::string result;
    platform::WalkFolder(folder, [&](const std::string& inside, const std::string& name,
                                     platform::EntryKind kind) {
        if (kind == platform::EntryKind::File && (inside != folder || MatchesMask(name, fileMask)))
            result += inside + name + "\r\n";
        return platform::WalkNext::Go;
    });
    return result;
}

bool EnsureFolders(const StringList& folders) {
    for (const std::string& folder : folders) {
        std::string entry = folder;
        // Trailing slashes are cut so the existence check looks at the entry itself; "size > 1"
        // keeps a lone "/" intact.
        while (entry.size() > 1 && entry.back() == '/')
            entry.pop_back();
        // Something in the folder's place (a file, a link) is never replaced.
        if (!platform::PathEntryExists(entry))
            ForceFolder(entry);
        // This check runs even after ForceFolder, so a failed creation and a file or link left in
        // the folder's place both stop here.
        if (!platform::IsPlainFolder(folder)) {
            WriteLog(Format("Can not create folder \"%s\"! Closing Tarvik!", folder), true);
            return false;
        }
    }
    return true;
}

bool WriteModuleName(const std::string& name) {
    // For example, "HEIRS.DSN" gives 9 name bytes followed by 26 zeros; a name longer than 35
    // characters is cut.
    std::string bytes(StartDatSize, '\0');
    bytes.replace(0, std::min<std::size_t>(name.size(), StartDatSize),
                  name.substr(0, StartDatSize));
    const std::string path = DesignsFolder + "START.DAT";
    // The file is replaced through a temporary file; a link there would send
    // the write elsewhere, so it is refused.
    const bool isLink = platform::PathEntryExists(path) && !platform::IsPlainFile(path);
    // An empty DesignsFolder would turn the path into a bare relative "START.DAT", so it is
    // refused.
    if (DesignsFolder.empty() || isLink || !WriteFileAtomic(path, bytes)) {
        WriteLog(Format("Can not write file \"%s\"! Closing Tarvik!", path), true);
        return false;
    }
    // The log shows Settings.names[0], not Name, so it is only right when the caller has already
    // stored Name there.
    if (!name.empty())
        WriteLog(Format("FRUA design in \"START.DAT\" is set to \"%s\" (%s).", Settings.names[0],
                        ReadModuleTitle(Settings.names[0])),
                 false);
    return true;
}

} // namespace tarvik
