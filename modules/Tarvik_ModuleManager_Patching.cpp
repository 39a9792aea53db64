#include "modules/Tarvik_ModuleManager_Patching.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "modules/Tarvik_ModuleManager_Library.h"
#include "overlays/Tarvik_HUD.h"
#include "platform/Files.h"
#include "session/Tarvik_Main.h"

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
            WriteLog(Format("Backup file \"%s\" is missing! Closing Tarvik!", path), true);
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

bool ReportPatchResult(int result, const std::string& tableName) {
    if (result == -1)
        WriteLog("Error while patching CKIT.EXE! Closing Tarvik!", true);
    else if (result > 0)
        WriteLog(Format("Error while patching CKIT.EXE (line %d in file \"%s\")! Closing Tarvik!",
                        result, tableName),
                 true);
    return result == 0;
}

// Applies the patch table in File, reporting a failure under TableName.
bool ApplyPatchFile(const std::string& file, const std::string& tableName) {
    std::string text;
    if (!platform::IsPlainFile(file) || !platform::ReadWholeFile(file, text))
        return ReportPatchResult(-1, tableName);
    return ReportPatchResult(PatchConstructionKit(text), tableName);
}

bool CopyIntoKit(const std::string& source, const std::string& target) {
    if (CopyPlainFile(source, target))
        return true;
    WriteLog(Format("Error while copying file \"%s\" to \"%s\"! Closing Tarvik!", source, target),
             true);
    return false;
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

bool RestoreOriginalFiles() {
    WriteLog("Restoring original FRUA files.", true);
    const std::string kit = KitFolder();
    const std::string backup = BackupFolder();
    StringList listed;
    if (!ReadBackupMarker(listed)) {
        WriteLog(
            Format("Backup file \"%s\" is missing! Closing Tarvik!", backup + BackupMarkerName),
            true);
        return false;
    }
    // Every backup is there before the first kit file is touched.
    if (!WholeBackupPresent(listed))
        return false;
    // And no kit file stands behind a link, in a linked folder or as a folder.
    for (const KitFile& file : ActivationFiles()) {
        const std::string target = kit + file.relative();
        if (!PlainSubfolder(kit, file.folder) ||
            (platform::PathEntryExists(target) && !platform::IsPlainFile(target))) {
            WriteLog(Format("Error while copying backup file to \"%s\"! Closing Tarvik!", target),
                     true);
            return false;
        }
    }
    for (const KitFile& file : ActivationFiles()) {
        const std::string relative = file.relative();
        const std::string target = kit + relative;
        if (!Listed(listed, relative)) {
            // A music copy the kit did not have: an activation made it.
            if (platform::PathEntryExists(target) && !platform::RemoveFile(target)) {
                WriteLog(Format("Can not delete file \"%s\"! Closing Tarvik!", target), true);
                return false;
            }
            continue;
        }
        if (!CopyPlainFile(backup + relative, target)) {
            WriteLog(Format("Error while copying backup file to \"%s\"! Closing Tarvik!", target),
                     true);
            return false;
        }
    }
    return WriteModuleName("");
}

bool ApplyModuleHacks() {
    WriteLog("Applying hacks from module.", true);
    const std::string& module = Settings.names[0];
    const std::string folder = ModuleFolder(module);
    if (!IsPlainPathComponent(module) || !platform::IsPlainFolder(folder)) {
        WriteLog(Format("Module folder \"%s\" does not exists! Closing Tarvik!", folder), true);
        return false;
    }
    // The module's regular files by their upper-case names (links left out).
    std::map<std::string, std::string> files;
    for (const std::string& name : SplitLines(ListFolderSorted(folder + "*.*")))
        if (platform::IsPlainFile(folder + name))
            files.emplace(UpperCase(name), name);
    const std::string kit = KitFolder();
    for (const auto& [upper, name] : files) {
        const auto entry = std::find_if(FruaFiles.begin(), FruaFiles.end(),
                                        [&](const FruaFile& f) { return upper == f.name; });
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
    if (diff != files.end() && !ApplyPatchFile(folder + diff->second, "DIFF.TBL"))
        return false;
    return WriteModuleName(module);
}

bool ApplyPatchFolder() {
    const std::string folder = DataFolder + "Patches/";
    if (!platform::IsPlainFolder(folder))
        return true;
    WriteLog(Format("Applying patches from folder \"%s\".", folder), true);
    for (const std::string& name : SplitLines(ListFolderSorted(folder + "*.tbl")))
        if (!ApplyPatchFile(folder + name, name))
            return false;
    return true;
}

int PatchConstructionKit(const std::string& patchText) {
    const std::string path = KitFolder() + "CKIT.EXE";
    std::string program;
    if (!platform::IsPlainFile(path) || !platform::ReadWholeFile(path, program))
        return -1;
    const auto size = static_cast<std::int64_t>(program.size());
    int result = 0;
    int changed = 0;
    int number = 0;
    for (const std::string& raw : SplitLines(patchText)) {
        number += 1;
        const std::string line = Trim(raw);
        if (line == "0")
            break;
        if (line.empty() ||
            std::string_view("0123456789ABCDEF").find(line[0]) == std::string_view::npos)
            continue;
        std::int64_t offset = 0;
        std::int64_t newByte = 0;
        if (!ReadPatchLine(line, size, offset, newByte)) {
            result = number;
            break;
        }
        const char byte = static_cast<char>(newByte);
        if (program[static_cast<std::size_t>(offset)] != byte) {
            program[static_cast<std::size_t>(offset)] = byte;
            changed += 1;
        }
    }
    // The lines before a bad one are written too; the file is replaced
    // through a temporary file, so it is never left half written.
    if (changed > 0 && !WriteFileAtomic(path, program))
        return -1;
    return result;
}

} // namespace tarvik
