/*
 * Carries a catalogue module through its install and removes installed ones. BeginInstall checks
 * the archive name and address and fills a TModuleInstall. UnpackedTooLarge and InnerArchives
 * judge the unpacked work folder. CopyModuleFiles follows the plan from PlanInstall, copying into
 * module folders the install makes itself and writing the info text into each. InstallReport turns
 * the outcome into the message shown. The TModuleInstall carries the state between these steps:
 * the folders created, the first folder a file reached and the info text. UninstallModule restores
 * the kit's own files first when the folder is the active module.
 */
#include "modules/Tarvik_ModuleManager_Install.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "modules/Tarvik_ModuleManager_Archive.h"
#include "modules/Tarvik_ModuleManager_Catalogue.h"
#include "modules/Tarvik_ModuleManager_Patching.h"
#include "modules/Tarvik_ModuleManager_Tools.h"
#include "platform/Files.h"

#include <algorithm>
#include <cctype>

namespace tarvik {

namespace {

bool EndsWithText(const std::string& text, std::string_view tail) {
    // The size check comes first, so substr never starts before the text.
    return text.size() >= tail.size() &&
           SameText(std::string_view(text).substr(text.size() - tail.size()), tail);
}

// Copies one unpacked file into its module folder, which the install must
// have created itself. 1 when copied, 0 when not, -1 when a folder could not
// be made (the session ends).
int CopyUnpackedFile(TModuleInstall& install, const TUnpackedFile& f, StringList& refused) {
    const std::string& folder = f.module;
    const std::string target = DesignsFolder + folder + "/";
    StringList& created = install.created_folders;
    // A folder this install already made is reused without checks, so every file of one module
    // goes into it. A folder that existed before is never written into.
    if (std::find(created.begin(), created.end(), folder) == created.end()) {
        // The kit reads DOS names, any case: the player's "aamine.dsn" is
        // the folder AAMINE.DSN, and a second one beside it is never made.
        const std::string existing = FindPathIgnoringCase(DesignsFolder + folder);
        if (platform::PathEntryExists(existing)) {
            const std::string name = ExtractFileName(existing);
            // Each refused folder is listed once, under its name as found on disk.
            if (std::find(refused.begin(), refused.end(), name) == refused.end())
                refused.push_back(name);
            return 0;
        }
        // SAVE/ is made together with the folder even when the archive holds no save files. A
        // failure here returns -1 before the folder is recorded.
        if (!EnsureFolders({target, target + "SAVE/"}))
            return -1;
        created.push_back(folder);
    }
    // For example, module "ABC.DSN" with save set and name "G1.SAV" goes to DesignsFolder +
    // "ABC.DSN/SAVE/G1.SAV".
    const std::string dest = target + (f.save ? "SAVE/" : "") + f.name;
    // No unpacked file is larger than the whole unpacking may be.
    if (!CopyFile(f.path, dest, ModuleToolLimits.max_unpacked_bytes)) {
        WriteLog(Format("Can not copy file \"%s\" to \"%s\"!", f.path, dest), true);
        return 0;
    }
    // This becomes the first folder a file actually reached, and stays empty while nothing has
    // been copied.
    if (install.installed_folder.empty())
        install.installed_folder = folder;
    return 1;
}

} // namespace

bool IsSupportedArchiveName(const std::string& name) {
    // Names starting with "." or "-" are refused, as are control characters and DEL. The extension
    // may be ".zip" or ".7z" in any case, with at least one character before it; "a.tar.gz" fails.
    if (!IsPlainPathComponent(name) || name[0] == '.' || name[0] == '-')
        return false;
    if (!std::all_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) != 127;
        }))
        return false;
    return (EndsWithText(name, ".zip") && name.size() > 4) ||
           (EndsWithText(name, ".7z") && name.size() > 3);
}

std::string InstallFolderFor(const std::string& archiveName) {
    if (!IsSupportedArchiveName(archiveName))
        return {};
    // The last extension is dropped, the rest is upper-cased and cut to 8 characters, and marks
    // become "_". For example, "My Mod v2.zip" gives "MY MOD V", then "MY_MOD_V.DSN".
    std::string base = UpperCase(archiveName.substr(0, archiveName.rfind('.'))).substr(0, 8);
    for (char& c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            c = '_';
    return base + ".DSN";
}

bool IsBuiltInModule(const std::string& folder) {
    // The comparison ignores case.
    return SameText(folder, "HEIRS.DSN") || SameText(folder, "TUTORIAL.DSN");
}

TModuleInstall BeginInstall(const tmodule& m, std::string& refusal) {
    refusal.clear();
    // The address is checked the same way ParseModuleList checks it, against the current
    // CatalogueBaseAddress. A refusal returns an empty install.
    if (!IsSupportedArchiveName(m.file) || m.url.rfind(CatalogueBaseAddress, 0) != 0 ||
        !IsCataloguePath(m.url.substr(CatalogueBaseAddress.size()))) {
        refusal =
            Format("Archive \"%s\" is not supported: only .zip and .7z archives can be installed.",
                   m.file);
        return {};
    }
    TModuleInstall install;
    install.url = m.url;
    install.file = m.file;
    install.title = m.title;
    // PlanInstall uses this folder for files that lie outside any module folder.
    install.folder = InstallFolderFor(m.file);
    // Twelve fields, one per line in this fixed order, become the info file CopyModuleFiles writes
    // into each folder it creates.
    install.info = JoinLines({m.url, m.file, m.title, m.column_4, m.author, m.level, m.equipment,
                              m.hacked, m.dungeons, m.date, m.year, m.description});
    return install;
}

void RemoveLinksInside(const std::string& folder) {
    platform::WalkFolder(
        folder, [](const std::string& inside, const std::string& name, platform::EntryKind kind) {
            // Only entries of kind Other are deleted; File entries stay.
            if (kind == platform::EntryKind::Other)
                platform::RemoveFile(inside + name);
            return platform::WalkNext::Go;
        });
}

StringList InnerArchives() {
    StringList archives;
    for (const std::string& name : SplitLines(ListFolderSorted(ModuleWorkFolder() + "*.zip")))
        if (platform::IsPlainFile(ModuleWorkFolder() + name))
            archives.push_back(name);
    return archives;
}

std::string UnpackedTooLarge(const TModuleInstall& install) {
    const std::int64_t cap = ModuleToolLimits.max_unpacked_bytes;
    // The downloaded archive itself, at the top of the work folder, is not counted.
    if (UnpackedBytes(ModuleWorkFolder(), install.file, cap) <= cap)
        return {};
    return Format("Nothing was installed: archive \"%s\" unpacks to more than %d MB, the most "
                  "one module may take.",
                  install.file, static_cast<int>(cap / (1024 * 1024)));
}

TCopyOutcome CopyModuleFiles(TModuleInstall& install) {
    TCopyOutcome outcome;
    const TInstallPlan plan = PlanInstall(ModuleWorkFolder(), install.folder);
    outcome.refusal = InstallRefusal(plan, install.file);
    // A refusal returns before any folder is made or any file is copied.
    if (!outcome.refusal.empty())
        return outcome;
    for (const std::string& name : plan.left_out)
        WriteLog(Format("File \"%s\" of archive \"%s\" was left out: its name can not be a DOS "
                        "name.",
                        name, install.file),
                 true);
    for (const TUnpackedFile& f : plan.files) {
        // After the loop, install.folder holds the last copied file's module folder, not the one
        // BeginInstall derived.
        install.folder = f.module;
        const int result = CopyUnpackedFile(install, f, outcome.refused);
        if (result < 0) {
            outcome.stopped = true;
            break;
        }
        outcome.copied += result;
    }
    // Info files are written even after a stop, into every folder made so far.
    for (const std::string& folder : install.created_folders) {
        const std::string info = DesignsFolder + folder + "/" + ModuleInfoName;
        if (!WriteFileAtomic(info, install.info))
            WriteLog(Format("Can not write file \"%s\"!", info), true);
    }
    for (const std::string& folder : outcome.refused)
        WriteLog(Format("Module folder \"%s\" already exists and was left unchanged.", folder),
                 true);
    outcome.left_out = static_cast<int>(plan.left_out.size());
    return outcome;
}

std::string InstallReport(const TModuleInstall& install, const TCopyOutcome& outcome) {
    const StringList& refused = outcome.refused;
    // With nothing copied, the message names the reason in this order: an existing folder, then
    // names that can not be DOS names, then an empty archive. It is logged and returned.
    if (outcome.copied == 0) {
        std::string message =
            !refused.empty() ? Format("Nothing was installed: module folder \"%s\" already exists.",
                                      refused.front())
            : outcome.left_out > 0
                ? Format("Nothing was installed: no file of archive \"%s\" has a DOS name.",
                         install.file)
                : Format("Nothing was installed: archive \"%s\" holds no files.", install.file);
        WriteLog(message, true);
        return message;
    }
    std::string state = Format("Module installed to folder \"%s\"!", install.installed_folder);
    if (!refused.empty())
        state += Format(" Folder \"%s\" already existed and was left unchanged.", refused.front());
    if (outcome.left_out > 0)
        state +=
            Format(" %d files were left out: their names can not be DOS names.", outcome.left_out);
    WriteLog(Format("Module installed to folder \"%s\".", install.installed_folder), true);
    return state;
}

std::string UninstallModule(const std::string& folder) {
    // The folder must equal the stored active name exactly, case included.
    const bool active = Settings.names[0] == folder;
    // The kit gets its own files back before the module they came from goes.
    if (active && !RestoreOriginalFiles())
        return "Can not restore the original files of the construction kit!";
    DeleteFolderContents(DesignsFolder + folder + "/", "*.*", true);
    platform::RemoveEmptyFolder(DesignsFolder + folder);
    WriteLog(Format("User deleted module folder \"%s\".", folder), true);
    std::string state;
    // Removing the active module makes "HEIRS.DSN" active in Settings, even when writing START.DAT
    // fails.
    if (active) {
        Settings.names[0] = "HEIRS.DSN";
        if (!WriteModuleName("HEIRS.DSN"))
            state = "Can not write file \"START.DAT\"!";
    }
    // The installed list is rebuilt in every case that gets this far; an empty result means no
    // error.
    BuildInstalledModules();
    return state;
}

} // namespace tarvik
