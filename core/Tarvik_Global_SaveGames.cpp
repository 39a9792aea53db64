#include "core/Tarvik_Global_SaveGames.h"

#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Kit.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <chrono>
#include <set>

namespace tarvik {

const std::array<std::string, 16> SaveExtensions = {
    "",    "DAT", "DAT", "DAT", "PTY", "DAT", "PTY", "QCH",
    "DAT", "PTY", "CSV", "DAT", "DAT", "",    "",    "",
};

std::array<std::int64_t, SaveSlotCount + 1> SaveAges = {};
std::int32_t NewestSaveSlot = 0;
std::int64_t NewestSaveAge = 0;
std::int64_t SaveListTick = 0;

namespace {

constexpr std::size_t ModuleNameLength = 35;
constexpr std::size_t ModuleTitleLength = 32;
// The level's title in its file is read as the automap reads it: at most
// 16 characters from offset 142. A file of 157 bytes is long enough to be
// listed by its title (then of at most 15 characters).
constexpr std::int64_t LevelFileTitleSize = 157;

char SlotLetter(int slot) {
    return static_cast<char>('A' + slot - 1);
}

// At most MaxBytes bytes from the start of a file (fewer when it is shorter);
// false when it is missing or refused.
bool ReadFileStart(const std::string& path, std::size_t maxBytes, Bytes& bytes) {
    bytes.clear();
    const platform::OutsideFile file(path);
    std::string start;
    if (!OutsideFileOpen(file, path) || !file.ReadAt(0, maxBytes, start))
        return false;
    bytes.assign(start.begin(), start.end());
    return true;
}

// The bytes up to the first zero byte, at most MaxLength.
std::string TextUpToZero(const Bytes& bytes, std::size_t from, std::size_t maxLength) {
    std::string text;
    for (std::size_t i = from; i < bytes.size() && text.size() < maxLength && bytes[i] != 0; ++i)
        text += static_cast<char>(bytes[i]);
    return text;
}

// The byte at a position of a save file, or Default when the position is
// negative or past the end of the file. Only that byte is read: a save file
// may be of any size.
std::int32_t SaveByte(const platform::OutsideFile& file, std::int32_t position,
                      std::int32_t defaultValue) {
    std::string byte;
    if (position < 0 || !file.ReadAt(position, 1, byte) || byte.empty())
        return defaultValue;
    return static_cast<std::uint8_t>(byte[0]);
}

std::string DateText(std::int64_t age) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(age / 1000000);
    return time.toString(QStringLiteral("yyyy-MM-dd  hh:mm")).toStdString();
}

// The refused save-name patterns are logged once each.
void LogRefusedPattern(const std::string& pattern) {
    static std::set<std::string> logged;
    if (logged.insert(pattern).second)
        WriteLog(Format("Save name format \"%s\" of \"Game.dat\" is not usable.", pattern), false);
}

// One entry of the save-game list.
struct tsave_game {
    std::string letter;
    std::string path;
    std::string area_name;
    std::int64_t date = 0;
    std::int32_t geo1 = 0;
    std::int32_t geo2 = 0;
    std::int32_t ecl = 0;
};

// The title of a construction-kit level for the save list: the name inside
// the active module's level file, when the file is long enough.
void TakeLevelTitle(tsave_game& save) {
    if (DesignsFolder.empty())
        DesignsFolder = GameFolder;
    if (!IsPlainPathComponent(Settings.names[0]))
        return;
    const std::string path = FindPathIgnoringCase(DesignsFolder + Settings.names[0] + "/" +
                                                  Format("geo%3.3d.dat", save.geo2));
    if (FileSize(path) < LevelFileTitleSize)
        return;
    Bytes bytes;
    if (ReadFileStart(path, LevelNameOffset + LevelNameLength, bytes) &&
        bytes.size() >= static_cast<std::size_t>(LevelFileTitleSize))
        save.area_name = TitleCase(TextUpToZero(bytes, LevelNameOffset, LevelNameLength));
}

// Reads one slot's save file into an entry; false when the slot has none.
bool ReadSaveGame(int slot, const std::string& fileName, tsave_game& save) {
    const std::string path = FindPathIgnoringCase(SaveFolder + fileName);
    const std::int64_t age = FileAge(path);
    if (age < 0 || !FileExists(path))
        return false;
    const platform::OutsideFile file(path);
    if (!OutsideFileOpen(file, path))
        return false;
    save.letter = std::string(1, SlotLetter(slot));
    save.path = path;
    save.date = age;
    save.geo1 = SaveByte(file, GameData.save_geo1_pos, 1);
    save.geo2 = SaveByte(file, GameData.save_geo2_pos, 0);
    save.ecl = SaveByte(file, GameData.save_ecl_pos, 0);
    Ecl = save.ecl;
    WorldMapShown = SaveByte(file, GameData.save_area_pos, -1) == 0;
    save.area_name = GetMapTitle(save.geo1, save.geo2);
    if (GameData.frua_module != 0)
        TakeLevelTitle(save);
    return true;
}

} // namespace

std::string ReadModuleName() {
    std::string path;
    const int slot = Settings.game_slot;
    if (slot >= 0 && slot < static_cast<int>(Settings.cloud_saves.size()) &&
        Settings.cloud_saves[static_cast<std::size_t>(slot)] != 0) {
        const std::string kit = IncludeTrailingSlash(Settings.game_folders[FruaSlot]);
        path = FindPathIgnoringCase(kit + "cloud_saves/START.DAT");
        if (!FileExists(path))
            path = FindPathIgnoringCase(kit + "START.DAT");
    } else {
        if (DesignsFolder.empty())
            DesignsFolder = GameFolder;
        path = FindPathIgnoringCase(DesignsFolder + "START.DAT");
    }
    Bytes bytes;
    if (!FileExists(path) || !ReadFileStart(path, ModuleNameLength, bytes))
        return {};
    return TextUpToZero(bytes, 0, ModuleNameLength);
}

std::string ReadModuleTitle(const std::string& moduleFolder) {
    if (DesignsFolder.empty())
        DesignsFolder = GameFolder;
    std::string folder = moduleFolder;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    if (!IsPlainPathComponent(folder))
        return {};
    const std::string path = FindPathIgnoringCase(DesignsFolder + folder + "/GAME001.DAT");
    Bytes bytes;
    if (!FileExists(path) || !ReadFileStart(path, ModuleTitleLength, bytes))
        return {};
    return TitleCase(TextUpToZero(bytes, 0, ModuleTitleLength));
}

bool CopyFileIfExists(const std::string& source, const std::string& dest) {
    if (!FileExists(source))
        return false;
    return CopyFile(source, dest, SaveFileLimit);
}

std::string SaveFileName(const std::string& pattern, char letter) {
    std::string name;
    int placeholders = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
            continue;
        }
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (next == '%') {
            name += '%';
        } else if (next == 's') {
            name += letter;
            placeholders += 1;
        } else {
            return {};
        }
        ++i;
    }
    if (placeholders != 1 || !IsPlainPathComponent(name))
        return {};
    return name;
}

namespace {

// The path of Name in the save folder whose entries are Listed: the name as
// written when it is there, else the first entry equal to it ignoring case.
// One listing serves every slot of a check that runs every few seconds.
std::string ListedSavePath(const StringList& listed, const std::string& name) {
    if (std::find(listed.begin(), listed.end(), name) != listed.end())
        return SaveFolder + name;
    for (const std::string& entry : listed)
        if (SameText(entry, name))
            return SaveFolder + entry;
    return SaveFolder + name;
}

} // namespace

bool CheckNewestSave() {
    NewestSaveSlot = 0;
    if (!DirectoryExists(SaveFolder))
        return false;
    const int game = GameData.game_number;
    const std::string extension =
        game >= 0 && game < static_cast<int>(SaveExtensions.size()) ? SaveExtensions[game] : "";
    const StringList listed = extension.empty()
                                  ? StringList()
                                  : SplitLines(ListFiles(SaveFolder + "SAVGAM?." + extension));
    for (int slot = 1; slot <= SaveSlotCount; ++slot) {
        const std::string path =
            ListedSavePath(listed, "SAVGAM" + std::string(1, SlotLetter(slot)) + "." + extension);
        SaveAges[slot] = !extension.empty() && FileExists(path) ? FileAge(path) : -1;
        if (SaveAges[slot] < 0)
            continue;
        if (NewestSaveSlot == 0 || SaveAges[slot] > SaveAges[NewestSaveSlot])
            NewestSaveSlot = slot;
    }
    if (NewestSaveSlot == 0 || SaveAges[NewestSaveSlot] <= NewestSaveAge)
        return false;
    NewestSaveAge = SaveAges[NewestSaveSlot];
    return true;
}

std::string ListSaveGames() {
    using namespace std::chrono;
    SaveListTick = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    std::vector<tsave_game> saves;
    for (int slot = 1; slot <= SaveSlotCount; ++slot) {
        const std::string fileName = SaveFileName(GameData.save_name_format, SlotLetter(slot));
        if (fileName.empty()) {
            LogRefusedPattern(GameData.save_name_format);
            return {};
        }
        tsave_game save;
        if (ReadSaveGame(slot, fileName, save))
            saves.push_back(save);
    }
    std::stable_sort(saves.begin(), saves.end(),
                     [](const tsave_game& a, const tsave_game& b) { return a.date > b.date; });
    std::string text;
    for (const tsave_game& save : saves)
        text += Format("%s  %s  %s", save.letter, DateText(save.date), save.area_name) + "\r\n";
    return text;
}

// ---- The backup of the newest save slot -------------------------------------

namespace {

// The slot letter of the newest "SAVGAM*" file whose seventh character is a
// slot letter A..J; 0 when there is none.
char NewestSaveLetter() {
    StringList names = SplitLines(ListFiles(SaveFolder + "SAVGAM*.*"));
    std::sort(names.begin(), names.end());
    char letter = 0;
    std::int64_t newest = -1;
    for (const std::string& name : names) {
        if (name.size() < 7)
            continue;
        const char slot = UpperCase(name.substr(6, 1))[0];
        const std::string path = SaveFolder + name;
        if (slot < 'A' || slot > 'J' || !FileExists(path))
            continue;
        const std::int64_t age = FileAge(path);
        if (age > newest) {
            newest = age;
            letter = slot;
        }
    }
    return letter;
}

// The files of one save slot: "SAVGAM", "CHRDAT" and "VAULT" plus the letter,
// and the games' shared vault files. Sorted; plain file names only.
StringList SaveSlotFiles(char letter) {
    StringList names;
    for (const char* prefix : {"SAVGAM", "CHRDAT", "VAULT"}) {
        for (const std::string& name :
             SplitLines(ListFiles(SaveFolder + prefix + std::string(1, letter) + "*.*")))
            names.push_back(name);
    }
    const auto addExisting = [&names](const std::string& name) {
        const std::string path = FindPathIgnoringCase(SaveFolder + name);
        if (FileExists(path))
            names.push_back(ExtractFileName(path));
    };
    if (GameData.game_number == GameSecretOfTheSilverBlades)
        addExisting("VAULT.DAT");
    if (GameData.game_number == GameGatewayToTheSavageFrontier)
        addExisting(std::string("VAULT.") + letter);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::erase_if(names, [](const std::string& n) {
        return !IsPlainPathComponent(n) || !FileExists(SaveFolder + n);
    });
    return names;
}

void Show(const SaveBackupDialogs& dialogs, const std::string& message) {
    if (dialogs.showMessage)
        dialogs.showMessage(message);
}

} // namespace

void BackupLatestSave(const SaveBackupDialogs& dialogs) {
    const char letter = NewestSaveLetter();
    if (letter == 0)
        return;
    const StringList files = SaveSlotFiles(letter);
    if (files.empty())
        return;
    const std::string storage = GameFolder + "SAVE STORAGE/";
    if (!ForceFolder(storage)) {
        Show(dialogs, Format("Can not create folder \"%s\"!", storage));
        return;
    }
    std::string description = MapTitle;
    if (!dialogs.inputQuery ||
        !dialogs.inputQuery(Format("Backup save slot %s", std::string(1, letter)),
                            "Enter description for save backup", description))
        return;
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm")).toStdString();
    const std::string folderName = CleanFileName(Format("%s - %s", stamp, description));
    const std::string target = storage + folderName + "/";
    if (!IsPlainPathComponent(folderName) || !ForceFolder(target)) {
        Show(dialogs, Format("Can not create folder \"%s\"!", target));
        return;
    }
    std::string failed;
    for (const std::string& name : files) {
        if (!CopyFileIfExists(SaveFolder + name, target + name))
            failed += name + "\r\n";
    }
    if (!failed.empty()) {
        Show(dialogs, Format("Files of save slot %s not copied to folder \"%s\":\r\n%s",
                             std::string(1, letter), target, failed));
        return;
    }
    Show(dialogs,
         Format("Latest save slot %s backupped to folder:\r\n%s", std::string(1, letter), target));
}

} // namespace tarvik
