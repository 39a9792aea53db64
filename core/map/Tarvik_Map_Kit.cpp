/*
 * Loads a construction-kit level and places it in the emulated memory. It reads the level's file
 * from the module folder and checks its size fields. Then it finds the file's cell block and event
 * block in game memory by searching for their exact bytes, and copies both out. ModuleMapFile and
 * ModuleMapGeo2 keep the file between ticks, so only a changed GEO2 or an earlier failure rereads
 * it. Every failure leaves CurrentMapIndex 0 and sets MapRereadPending for a retry;
 * DecodeModuleMapCells turns the wall bytes that LoadModuleMap read into cells.
 */
#include "core/map/Tarvik_Map_Kit.h"

#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Map.h"

#include <algorithm>

namespace tarvik {

Bytes ModuleMapFile;
std::int32_t ModuleMapGeo2 = -1;
Bytes ModuleWallData;
Bytes ModuleEventData;

// Indexed by event type number; "-" stands at the numbers without a name (0, 28, 30 and 31).
const std::array<std::string, 39> ModuleEventNames = {
    "-",
    "Combat",
    "Text Statement",
    "Give Treasure",
    "Damage",
    "Stairs",
    "Training Hall",
    "Tavern",
    "Shop",
    "Temple",
    "Question - Button",
    "Transfer Module",
    "Guided Tour",
    "Add NPC",
    "NPC Says",
    "Encounter",
    "Utilities",
    "Sounds",
    "Who Tries",
    "Who Pays",
    "Enter Password",
    "Question - List",
    "Small Town",
    "Chain",
    "Vault",
    "Combat Treasure",
    "Gain Experience",
    "Pass Time",
    "-",
    "Camp",
    "-",
    "-",
    "Remove NPC",
    "Pick One Combat",
    "Teleporter",
    "Quest Stage",
    "Question - Yes/No",
    "Tavern Tales",
    "Special Items",
};

namespace {

// Copied into ExploreHoldCounter on every successful load.
constexpr std::int32_t KitExploreHold = 20;

// A 10 x 8 map gives 6 x 10 x 8 = 480 bytes.
std::size_t CellBlockSize(std::int32_t width, std::int32_t height) {
    return LevelCellSize * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The level is not usable now: no current map, tried again on the next tick.
bool LevelUnavailable() {
    // Returns false so that callers can return its result directly.
    CurrentMapIndex = 0;
    MapRereadPending = true;
    return false;
}

// A missing or broken file: nothing of it is kept, so the next try reads it
// anew.
bool LevelFileUnusable(const std::string& message) {
    // With ModuleMapGeo2 at -1, the next LoadModuleMap sees a different GEO2 and reads the file
    // again.
    ModuleMapFile.clear();
    ModuleMapGeo2 = -1;
    LastReadError = message;
    return LevelUnavailable();
}

// Reads the level file of Geo2 into ModuleMapFile; false (with the map
// window's message) when it is missing or cannot be read.
bool ReadLevelFile() {
    // Emptied first so that a failure below never leaves another level's contents behind.
    ModuleMapFile.clear();
    ModuleMapGeo2 = -1;
    // Geo2 7 gives "geo007.dat".
    const std::string name = Format("geo%3.3d.dat", Geo2);
    const std::string module = Settings.names[0];
    // A module name that is not a plain path component gives an empty path, which reports the file
    // as missing.
    const std::string path = IsPlainPathComponent(module)
                                 ? FindPathIgnoringCase(DesignsFolder + module + "/" + name)
                                 : std::string();
    if (path.empty() || !FileExists(path))
        return LevelFileUnusable(Format("FILE \"%s\" MISSING!", name));
    const platform::OutsideFile file(path);
    std::string used;
    // Only the first LevelFileUsed bytes are requested; a failed open or read sets an empty
    // message.
    if (!OutsideFileOpen(file, path) || !file.ReadAt(0, LevelFileUsed, used))
        return LevelFileUnusable({});
    ModuleMapFile.assign(used.begin(), used.end());
    ModuleMapGeo2 = Geo2;
    MapTitle = BytesToText(ModuleMapFile, static_cast<int>(LevelNameOffset),
                           static_cast<int>(LevelNameLength), false);
    return true;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t size) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + size));
}

// Reads Size bytes at Address into Target; false unless all arrived.
bool ReadBlock(const GameProcess& process, ProcessAddress address, std::size_t size,
               Bytes& target) {
    // Target is resized and zeroed even when the read fails.
    target.assign(size, 0);
    const std::int32_t n = ReadGameMemoryWith(process, address, static_cast<std::int32_t>(size));
    // A short read counts as a failure, so a partial block is never copied.
    if (n != static_cast<std::int32_t>(size))
        return false;
    std::copy_n(ReadBuffer.begin(), size, target.begin());
    return true;
}

} // namespace

bool CheckLevelFile(const Bytes& contents, std::int32_t& width, std::int32_t& height) {
    // The height at 26 and the width at 27 both need more than 27 bytes.
    if (contents.size() <= LevelWidthOffset)
        return false;
    width = contents[LevelWidthOffset];
    height = contents[LevelHeightOffset];
    if (width < 1 || width > MaxMapSide || height < 1 || height > MaxMapSide)
        return false;
    // For 10 x 10, 322 + 600 = 922 is below 5786, so 5786 is needed; for 50 x 50, 322 + 15000 =
    // 15322 wins.
    const std::size_t needed =
        std::max(LevelFileMinimum, LevelCellsOffset + CellBlockSize(width, height));
    return contents.size() >= needed;
}

ProcessAddress FindLevelBlock(const GameProcess& process, const Bytes& pattern) {
    const std::int64_t length = static_cast<std::int64_t>(pattern.size());
    // A pattern longer than one chunk could never be found within a single read.
    if (pattern.empty() || length > LevelSearchChunk || MemoryBase == 0)
        return 0;
    const ProcessAddress end = MemoryBase + static_cast<ProcessAddress>(LevelSearchSpan);
    for (ProcessAddress a = MemoryBase; a <= end;) {
        const std::int32_t n = ReadGameMemoryWith(process, a, LevelSearchChunk);
        if (n > 0) {
            const std::int64_t found = SearchBytes(ReadBuffer.data(), static_cast<std::size_t>(n),
                                                   pattern.data(), pattern.size(), 0);
            if (found >= 0)
                return a + static_cast<ProcessAddress>(found);
        }
        // The next chunk starts far enough back to find a block across the
        // edge, and always after this one's start.
        std::int64_t step = 1024;
        // With n = 30720 and a 480-byte pattern, step = 30241, so the next chunk repeats the last
        // 479 bytes. A read that returns no more than the pattern's length moves on by 1024
        // instead.
        if (n > length)
            step = n - length + 1;
        a += static_cast<ProcessAddress>(step);
    }
    return 0;
}

bool LoadModuleMap() {
    // Cached contents are used while GEO2 is unchanged.
    if (Geo2 != ModuleMapGeo2 && !ReadLevelFile())
        return false;
    std::int32_t width = 0, height = 0;
    // Checked on every call, so cached contents are checked again too.
    if (!CheckLevelFile(ModuleMapFile, width, height))
        return LevelFileUnusable(Format("FILE \"%s\" ERROR!", Format("geo%3.3d.dat", Geo2)));
    MapWidth = width;
    MapHeight = height;
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process.IsOpen())
        return LevelUnavailable();
    // The event block is searched only after the cell block was found.
    const Bytes cells = Slice(ModuleMapFile, LevelCellsOffset, CellBlockSize(width, height));
    const ProcessAddress cellAddress = FindLevelBlock(process, cells);
    const ProcessAddress eventAddress =
        cellAddress == 0
            ? 0
            : FindLevelBlock(process, Slice(ModuleMapFile, LevelEventsOffset, LevelEventsSize));
    if (cellAddress == 0 || eventAddress == 0)
        return LevelUnavailable();
    PlaneAddresses[1] = cellAddress;
    PlaneAddresses[3] = eventAddress;
    // Both blocks are read back from memory rather than taken from the file.
    if (!ReadBlock(process, cellAddress, cells.size(), ModuleWallData) ||
        !ReadBlock(process, eventAddress, LevelEventsSize, ModuleEventData))
        return LevelUnavailable();
    // Success clears the retry flag and the miss count, and restarts the explore hold.
    MapRereadPending = false;
    MapMissCount = 0;
    ExploreHoldCounter = KitExploreHold;
    ExploreHoldUsed = false;
    CurrentMapIndex = FindExploredSlot(Geo2, MapTitle, true);
    DecodeMapPlanes();
    ParseNotes();
    MapTitleCountdown = MapTitlePaints;
    return true;
}

void DecodeModuleMapCells() {
    // Returns with no change when the size is out of range or too few wall bytes were read.
    if (MapWidth < 1 || MapWidth > MaxMapSide || MapHeight < 1 || MapHeight > MaxMapSide ||
        ModuleWallData.size() < CellBlockSize(MapWidth, MapHeight))
        return;
    TMapGrid& cells = ChangeMapCells();
    std::size_t at = 0;
    for (std::int32_t y = 0; y < MapHeight; ++y) {
        // Each cell takes 6 bytes, row after row: 4 wall bytes, then the event number, which is
        // kept as the north side's area.
        for (std::int32_t x = 0; x < MapWidth; ++x, at += LevelCellSize) {
            TMapCell& cell = cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
            for (int side = SideN; side <= SideW; ++side) {
                const std::uint8_t wall = ModuleWallData[at + static_cast<std::size_t>(side)];
                TMapSide& s = cell.sides[static_cast<std::size_t>(side)];
                s.wall_type = wall;
                // A nonzero low nibble marks a wall: 0xE1 is plain, 0x21 is a door, and 0xE0
                // leaves wall_class unchanged.
                if ((wall & 0x0F) != 0)
                    s.wall_class = (wall & 0xE0) == 0xE0 ? WallPlain : WallDoor;
            }
            cell.sides[SideN].area = ModuleWallData[at + 4];
        }
    }
    // Runs after every cell is decoded, so each neighbour's sides are already filled.
    for (std::int32_t y = 0; y < MapHeight; ++y)
        for (std::int32_t x = 0; x < MapWidth; ++x)
            MirrorPlainWalls(x, y);
}

void ForgetModuleMap() {
    // Empties the file together with both blocks; a GEO2 of -1 makes the next load read the file
    // anew.
    ModuleMapFile.clear();
    ModuleMapGeo2 = -1;
    ModuleWallData.clear();
    ModuleEventData.clear();
}

} // namespace tarvik
