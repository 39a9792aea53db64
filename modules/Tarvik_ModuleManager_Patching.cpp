#include "modules/Tarvik_ModuleManager_Patching.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "modules/Tarvik_ModuleManager_Library.h"
#include "overlays/Tarvik_HUD.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace tarvik {

const std::array<FruaFile, FruaFileCount> FruaFiles = {{
    {"DISK1/", "ADDQ1.XMI"},   {"DISK1/", "ADDQ2.XMI"},   {"DISK1/", "ADDQ3.XMI"},
    {"DISK1/", "ADLIB.ADV"},   {"DISK1/", "ALWAYS.TLB"},  {"DISK1/", "CKIT.CFG"},
    {"DISK1/", "GAME.FON"},    {"DISK1/", "INSTR.AD"},    {"DISK1/", "ITEM.DAT"},
    {"DISK1/", "ITEMS.DAT"},   {"DISK1/", "MT32MPU.ADV"}, {"DISK1/", "PCDQ1.XMI"},
    {"DISK1/", "PCDQ2.XMI"},   {"DISK1/", "PCDQ3.XMI"},   {"DISK1/", "PCSPKR.ADV"},
    {"DISK1/", "RODQ1.XMI"},   {"DISK1/", "RODQ2.XMI"},   {"DISK1/", "RODQ3.XMI"},
    {"DISK1/", "SBDIG.ADV"},   {"DISK1/", "SFXDQ.VOC"},   {"DISK1/", "SOUNDS.GLB"},
    {"DISK1/", "TANDY.ADV"},   {"DISK1/", "TITLE.TLB"},   {"DISK1/", "TYDQ1.XMI"},
    {"DISK1/", "TYDQ2.XMI"},   {"DISK1/", "TYDQ3.XMI"},   {"DISK2/", "8X8DB.TLB"},
    {"DISK2/", "8X8DC.TLB"},   {"DISK2/", "BACK.TLB"},    {"DISK2/", "BIGPIC.TLB"},
    {"DISK2/", "BIGPIX.TLB"},  {"DISK2/", "COMSPR.TLB"},  {"DISK2/", "CPIC.TLB"},
    {"DISK2/", "DUNGCOM.TLB"}, {"DISK2/", "MONST.GLB"},   {"DISK2/", "PICA.TLB"},
    {"DISK2/", "PICB.TLB"},    {"DISK2/", "PICC.TLB"},    {"DISK2/", "PICD.TLB"},
    {"DISK2/", "PICE.TLB"},    {"DISK2/", "PICF.TLB"},    {"DISK2/", "SPRIT.TLB"},
    {"DISK2/", "TOPVIEW.TLB"}, {"DISK2/", "WILDCOM.TLB"}, {"DISK3/", "CBODY.TLB"},
    {"DISK3/", "FRAME.TLB"},   {"DISK3/", "GAME.GLB"},    {"DISK3/", "GEN.TLB"},
    {"DISK3/", "GEO.GLB"},     {"DISK3/", "MENU.TLB"},    {"DISK3/", "SCRIPT.GLB"},
    {"DISK3/", "STRG.GLB"},    {"", "CKIT.EXE"},
}};

namespace {

// The last failure an activation logged, for the window to show.
std::string LastFailure;

// Logs (saved) what failed and keeps it for the window.
void Report(const std::string& message) {
    WriteLog(message, true);
    LastFailure = message;
}

constexpr int MusicCount = 9;
constexpr const char* MusicFolder = "DISK1/";

std::string Relative(const FruaFile& file) {
    return std::string(file.folder) + file.name;
}

// Every kit file that an activation may write: the table, then the music
// copies ADDQn.XMI and RODQn.XMI that the table does not hold. The table's
// files must exist in the kit; the others are backed up only when they do.
struct KitFile {
    std::string folder;
    std::string name;
    bool required;
    std::string relative() const { return folder + name; }
};

std::vector<KitFile> ActivationFiles() {
    std::vector<KitFile> files;
    for (const FruaFile& file : FruaFiles)
        files.push_back({file.folder, file.name, true});
    for (int n = 1; n <= MusicCount; ++n) {
        for (const std::string& name : {Format("ADDQ%d.XMI", n), Format("RODQ%d.XMI", n)}) {
            const bool inTable = std::any_of(FruaFiles.begin(), FruaFiles.end(), [&](auto& f) {
                return f.folder == std::string_view(MusicFolder) && f.name == name;
            });
            if (!inTable)
                files.push_back({MusicFolder, name, false});
        }
    }
    return files;
}

// A subfolder of Root ("" for Root itself) that is a real folder, not a link.
bool PlainSubfolder(const std::string& root, const std::string& folder) {
    return folder.empty() || platform::IsPlainFolder(root + folder);
}

// Copies Source over Dest when Source is a regular file, Dest is a regular
// file or nothing, and neither is reached through a link inside Root. True
// only when the copy was written.
bool CopyPlainFile(const std::string& source, const std::string& dest) {
    if (!platform::IsPlainFile(source))
        return false;
    if (platform::PathEntryExists(dest) && !platform::IsPlainFile(dest))
        return false;
    return platform::CopyFile(source, dest);
}

// The files the backup marker lists; false when there is no marker.
bool ReadBackupMarker(StringList& listed) {
    listed.clear();
    const std::string marker = BackupFolder() + BackupMarkerName;
    std::string text;
    if (!platform::IsPlainFile(marker) || !platform::ReadWholeFile(marker, text))
        return false;
    listed = SplitLines(text);
    return true;
}

bool Listed(const StringList& listed, const std::string& relative) {
    return std::find(listed.begin(), listed.end(), relative) != listed.end();
}

// Checks that the marked backup holds every file of the table and of the
// marker's list; logs (saved) the first that is missing.
bool WholeBackupPresent(const StringList& listed) {
    const std::string backup = BackupFolder();
    for (const KitFile& file : ActivationFiles()) {
        const std::string relative = file.relative();
        if (!file.required && !Listed(listed, relative))
            continue;
        const std::string path = backup + relative;
        if (!Listed(listed, relative) || !PlainSubfolder(backup, file.folder) ||
            !platform::IsPlainFile(path)) {
            Report(Format("Backup file \"%s\" is missing! Closing Tarvik!", path));
            return false;
        }
    }
    return true;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A hexadecimal number of at most 32 bits read as a signed 32-bit value, as
// the patch tables were written for; "FFFFFFFF" (-1) counts as no number.
bool ReadHex(std::string_view text, std::int64_t& value) {
    if (text.empty())
        return false;
    std::uint64_t number = 0;
    for (const char c : text) {
        if (!IsHexDigit(c))
            return false;
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        number = number * 16 + static_cast<std::uint64_t>(digit);
        if (number > 0xFFFFFFFFu)
            return false;
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    return value != -1;
}

bool ReadByteValue(std::string_view text, std::int64_t& value) {
    return ReadHex(text, value) && value >= 0 && value <= 255;
}

// Reads one patch line (trimmed, not a comment) into an offset and the new
// byte; false when the line is bad for a file of Size bytes.
bool ReadPatchLine(std::string_view line, std::int64_t size, std::int64_t& offset,
                   std::int64_t& newByte) {
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos)
        return false;
    if (!ReadHex(line.substr(0, first), offset) || offset < 0 || offset >= size)
        return false;
    const std::string_view rest = line.substr(first + 1);
    const std::size_t second = rest.find(' ');
    if (second == std::string_view::npos)
        return false;
    std::int64_t oldByte = 0;
    return ReadByteValue(rest.substr(0, second), oldByte) &&
           ReadByteValue(rest.substr(second + 1), newByte);
}

struct Patch {
    std::size_t offset;
    char value;
};

// Reads a whole patch table for a program of Size bytes before any of it is
// applied: 0 when every line is good (its patches in Patches), else the
// number (from 1) of the first bad line.
int ReadPatchTable(const std::string& text, std::int64_t size, std::vector<Patch>& patches) {
    patches.clear();
    int number = 0;
    for (const std::string& raw : SplitLines(text)) {
        number += 1;
        const std::string line = Trim(raw);
        if (line == "0")
            break;
        if (line.empty() ||
            std::string_view("0123456789ABCDEF").find(line[0]) == std::string_view::npos)
            continue;
        std::int64_t offset = 0;
        std::int64_t newByte = 0;
        if (!ReadPatchLine(line, size, offset, newByte))
            return number;
        patches.push_back({static_cast<std::size_t>(offset), static_cast<char>(newByte)});
    }
    return 0;
}

bool ReportPatchResult(int result, const std::string& tableName) {
    if (result == -1)
        Report("Error while patching CKIT.EXE! Closing Tarvik!");
    else if (result > 0)
        Report(Format("Error while patching CKIT.EXE (line %d in file \"%s\")! Closing Tarvik!",
                      result, tableName));
    return result == 0;
}

// Applies the patch table in File, reporting a failure under TableName.
bool ApplyPatchFile(const std::string& file, const std::string& tableName) {
    std::string text;
    if (!platform::IsPlainFile(file) || !platform::ReadWholeFile(file, text))
        return ReportPatchResult(-1, tableName);
    return ReportPatchResult(PatchConstructionKit(text), tableName);
}

// Checks the patch table in File against a program of Size bytes, reporting
// a failure under TableName; nothing is written.
bool CheckPatchFile(const std::string& file, const std::string& tableName, std::int64_t size) {
    std::string text;
    if (size < 0 || !platform::IsPlainFile(file) || !platform::ReadWholeFile(file, text))
        return ReportPatchResult(-1, tableName);
    return ReportPatchResult(CheckPatchTable(text, size), tableName);
}

bool CopyIntoKit(const std::string& source, const std::string& target) {
    if (CopyPlainFile(source, target))
        return true;
    Report(Format("Error while copying file \"%s\" to \"%s\"! Closing Tarvik!", source, target));
    return false;
}

// The module folder of the active module, or "" (reported) when there is none.
std::string ActiveModuleFolder() {
    const std::string& module = Settings.names[0];
    const std::string folder = ModuleFolder(module);
    if (!IsPlainPathComponent(module) || !platform::IsPlainFolder(folder)) {
        Report(Format("Module folder \"%s\" does not exists! Closing Tarvik!", folder));
        return {};
    }
    return folder;
}

// The module's regular files by their upper-case names (links left out).
std::map<std::string, std::string> ModuleFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : SplitLines(ListFolderSorted(folder + "*.*")))
        if (platform::IsPlainFile(folder + name))
            files.emplace(UpperCase(name), name);
    return files;
}

// The program's own patch tables, sorted; empty when there is no folder.
StringList PatchFolderTables() {
    const std::string folder = DataFolder + "Patches/";
    if (!platform::IsPlainFolder(folder))
        return {};
    return SplitLines(ListFolderSorted(folder + "*.tbl"));
}

} // namespace

std::string KitFolder() {
    const std::string& folder = Settings.game_folders[GameUnlimitedAdventures];
    return folder.empty() ? std::string() : IncludeTrailingSlash(folder);
}

std::string BackupFolder() {
    return KitFolder() + "MM_BACKUP/";
}

bool BackupOriginalFiles() {
    const std::string kit = KitFolder();
    const std::string backup = BackupFolder();
    StringList listed;
    if (ReadBackupMarker(listed)) {
        if (!WholeBackupPresent(listed))
            return false;
        WriteLog("Backups of original files already exist.", true);
        return true;
    }
    WriteLog("Making backups of original FRUA files.", true);
    listed.clear();
    for (const KitFile& file : ActivationFiles()) {
        const std::string relative = file.relative();
        const std::string original = kit + relative;
        const bool present = PlainSubfolder(kit, file.folder) && platform::IsPlainFile(original);
        if (!present && !file.required && !platform::PathEntryExists(original))
            continue;
        if (!present) {
            WriteLog(Format("Original FRUA file \"%s\" does not exist! Can not make a backup! "
                            "Closing Tarvik!",
                            relative),
                     true);
            return false;
        }
        const std::string folder = backup + file.folder;
        platform::MakeFolders(folder);
        if (!platform::IsPlainFolder(backup) || !PlainSubfolder(backup, file.folder)) {
            WriteLog(Format("Can not create backup folder \"%s\"! Closing Tarvik!", folder), true);
            return false;
        }
        if (!CopyPlainFile(original, backup + relative)) {
            WriteLog(Format("Error while copying backup file to \"%s\"! Closing Tarvik!",
                            backup + relative),
                     true);
            return false;
        }
        listed.push_back(relative);
    }
    // Only now is the backup whole: from here on no backup is written again.
    const std::string marker = backup + BackupMarkerName;
    if (platform::PathEntryExists(marker) || !WriteFileAtomic(marker, JoinLines(listed))) {
        WriteLog(Format("Can not write file \"%s\"! Closing Tarvik!", marker), true);
        return false;
    }
    return true;
}

namespace {

// Whether the kit can be brought back to its originals: every backup there,
// no kit file behind a link, in a linked folder or standing as a folder.
// Reports the first fault; nothing is changed.
bool KitRestorable(StringList& listed) {
    const std::string kit = KitFolder();
    const std::string backup = BackupFolder();
    if (!ReadBackupMarker(listed)) {
        Report(Format("Backup file \"%s\" is missing! Closing Tarvik!", backup + BackupMarkerName));
        return false;
    }
    if (!WholeBackupPresent(listed))
        return false;
    for (const KitFile& file : ActivationFiles()) {
        const std::string target = kit + file.relative();
        if (!PlainSubfolder(kit, file.folder) ||
            (platform::PathEntryExists(target) && !platform::IsPlainFile(target))) {
            Report(Format("Error while copying backup file to \"%s\"! Closing Tarvik!", target));
            return false;
        }
    }
    return true;
}

// Puts the backed-up originals over the kit's files and removes the music
// copies an activation added; "START.DAT" is left alone.
bool RestoreKitFiles() {
    const std::string kit = KitFolder();
    const std::string backup = BackupFolder();
    StringList listed;
    if (!KitRestorable(listed))
        return false;
    for (const KitFile& file : ActivationFiles()) {
        const std::string relative = file.relative();
        const std::string target = kit + relative;
        if (!Listed(listed, relative)) {
            // A music copy the kit did not have: an activation made it.
            if (platform::PathEntryExists(target) && !platform::RemoveFile(target)) {
                Report(Format("Can not delete file \"%s\"! Closing Tarvik!", target));
                return false;
            }
            continue;
        }
        if (!CopyPlainFile(backup + relative, target)) {
            Report(Format("Error while copying backup file to \"%s\"! Closing Tarvik!", target));
            return false;
        }
    }
    return true;
}

// Copies the module's replacement files and music into the kit and applies
// its "DIFF.TBL"; "START.DAT" is left alone.
bool ApplyModuleFiles() {
    WriteLog("Applying hacks from module.", true);
    const std::string folder = ActiveModuleFolder();
    if (folder.empty())
        return false;
    const std::map<std::string, std::string> files = ModuleFiles(folder);
    const std::string kit = KitFolder();
    for (const auto& [upper, name] : files) {
        // clang 14 lets no lambda capture a structured binding.
        const std::string& wanted = upper;
        const auto entry = std::find_if(FruaFiles.begin(), FruaFiles.end(),
                                        [&](const FruaFile& f) { return wanted == f.name; });
        if (entry == FruaFiles.end())
            continue;
        const std::string target = kit + Relative(*entry);
        if (!PlainSubfolder(kit, entry->folder) || !CopyIntoKit(folder + name, target))
            return false;
        if (DebugMode)
            WriteLog(Format("\"%s\" -> \"%s\"", upper, target), false);
    }
    // Music: a module's own ADDQn or RODQn serves both drivers when it lacks
    // the other; DQKn serves whichever the module does not have.
    for (int n = 1; n <= MusicCount; ++n) {
        auto source = [&](const std::string& name) {
            const auto found = files.find(name);
            return found == files.end() ? std::string() : folder + found->second;
        };
        const std::string dqk = source(Format("DQK%d.XMI", n));
        const std::string addq = source(Format("ADDQ%d.XMI", n));
        const std::string rodq = source(Format("RODQ%d.XMI", n));
        const std::string forAddq = !addq.empty() ? addq : !rodq.empty() ? rodq : dqk;
        const std::string forRodq = !rodq.empty() ? rodq : !addq.empty() ? addq : dqk;
        if (forAddq.empty())
            continue;
        if (!PlainSubfolder(kit, MusicFolder) ||
            !CopyIntoKit(forAddq, kit + MusicFolder + Format("ADDQ%d.XMI", n)) ||
            !CopyIntoKit(forRodq, kit + MusicFolder + Format("RODQ%d.XMI", n)))
            return false;
    }
    const auto diff = files.find("DIFF.TBL");
    return diff == files.end() || ApplyPatchFile(folder + diff->second, "DIFF.TBL");
}

// Everything an activation needs, checked before anything is written: the
// module folder, the whole backup, and every line of every patch table
// against the original program's size.
bool ActivationPossible() {
    StringList listed;
    const std::string folder = ActiveModuleFolder();
    if (folder.empty() || !KitRestorable(listed))
        return false;
    const std::int64_t size = platform::FileSizeOf(BackupFolder() + "CKIT.EXE");
    const std::map<std::string, std::string> files = ModuleFiles(folder);
    const auto diff = files.find("DIFF.TBL");
    if (diff != files.end() && !CheckPatchFile(folder + diff->second, "DIFF.TBL", size))
        return false;
    for (const std::string& name : PatchFolderTables())
        if (!CheckPatchFile(DataFolder + "Patches/" + name, name, size))
            return false;
    return true;
}

} // namespace

bool RestoreOriginalFiles() {
    WriteLog("Restoring original FRUA files.", true);
    return RestoreKitFiles() && WriteModuleName("");
}

bool ApplyModuleHacks() {
    return ApplyModuleFiles() && WriteModuleName(Settings.names[0]);
}

bool ApplyPatchFolder() {
    const std::string folder = DataFolder + "Patches/";
    if (!platform::IsPlainFolder(folder))
        return true;
    WriteLog(Format("Applying patches from folder \"%s\".", folder), true);
    for (const std::string& name : PatchFolderTables())
        if (!ApplyPatchFile(folder + name, name))
            return false;
    return true;
}

bool ActivateModule(std::string& failure) {
    LastFailure.clear();
    failure.clear();
    if (!ActivationPossible()) {
        failure = LastFailure;
        return false;
    }
    WriteLog("Restoring original FRUA files.", true);
    if (RestoreKitFiles() && ApplyModuleFiles() && ApplyPatchFolder()) {
        if (WriteModuleName(Settings.names[0]))
            return true;
        LastFailure =
            Format("Can not write file \"%s\"! Closing Tarvik!", DesignsFolder + "START.DAT");
    }
    // Half a module is never left behind: the originals go back, and
    // "START.DAT" still names what it named before.
    failure = LastFailure;
    WriteLog("Restoring original FRUA files.", true);
    RestoreKitFiles();
    return false;
}

int CheckPatchTable(const std::string& patchText, std::int64_t size) {
    std::vector<Patch> patches;
    return ReadPatchTable(patchText, size, patches);
}

int PatchConstructionKit(const std::string& patchText) {
    const std::string path = KitFolder() + "CKIT.EXE";
    std::string program;
    if (!platform::IsPlainFile(path) || !platform::ReadWholeFile(path, program))
        return -1;
    // A table with a bad line changes nothing: every line is read first.
    std::vector<Patch> patches;
    const int result =
        ReadPatchTable(patchText, static_cast<std::int64_t>(program.size()), patches);
    if (result != 0)
        return result;
    int changed = 0;
    for (const Patch& patch : patches) {
        if (program[patch.offset] != patch.value) {
            program[patch.offset] = patch.value;
            changed += 1;
        }
    }
    // The file is replaced through a temporary file, so it is never left
    // half written.
    if (changed > 0 && !WriteFileAtomic(path, program))
        return -1;
    return 0;
}

} // namespace tarvik
