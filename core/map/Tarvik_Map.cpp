#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Kit.h"
#include "core/map/Tarvik_Map_World.h"

#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Map_Drawing.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tarvik {

std::int32_t CurrentMapIndex = 0;
std::int32_t MapWidth = 0;
std::int32_t MapHeight = 0;
ProcessAddress MapDataAddress = 0;
std::array<ProcessAddress, 5> PlaneAddresses{};
std::array<Bytes, 5> MapPlaneBytes;
namespace {
TMapGrid CellGrid{};
std::uint64_t CellGridChanges = 0;
} // namespace
const TMapGrid& MapCells = CellGrid;
const TMapGrid MapCellsBlank{};
std::int32_t MapDisplayMode = 0;
bool MapLevelChanged = false;

std::int32_t MapPaintBoxWidth = 0;
std::int32_t MapPaintBoxHeight = 0;
bool MapFormHasBorder = false;

TMapGrid& ChangeMapCells() {
    ++CellGridChanges;
    return CellGrid;
}

std::uint64_t MapCellsChanges() {
    return CellGridChanges;
}

const std::array<std::string, 16> WallClassNames = {
    "-",        "empty",      "rubble", "archway", "future_1",    "future_2",
    "future_3", "wall_solid", "wall",   "door",    "secret_door", "illusionary_wall",
    "",         "",           "",       ""};

namespace {

bool ValidMapSide(std::int32_t side) {
    return side >= 1 && side <= MaxMapSide;
}

bool CurrentMapValid() {
    return CurrentMapIndex >= 1 && CurrentMapIndex <= MaxMapCount && ValidMapSide(MapWidth) &&
           ValidMapSide(MapHeight);
}

std::size_t PlaneSize() {
    return static_cast<std::size_t>(MapWidth) * static_cast<std::size_t>(MapHeight);
}

const TMapDescriptor& CurrentMap() {
    return GameData.maps[static_cast<std::size_t>(CurrentMapIndex)];
}

// One byte of game memory at an offset of the game definition; false when
// nothing was read.
bool ReadKeyByte(std::int32_t offset, std::int32_t& value) {
    if (ReadGameMemory(EmulatorTitle(), MemoryBase + static_cast<ProcessAddress>(offset), 1) != 1)
        return false;
    value = ReadBuffer[0];
    return true;
}

std::int32_t LoseMap(const char* error) {
    CurrentMapIndex = 0;
    Geo1 = Geo2 = 0;
    LastReadError = error;
    return -1;
}

bool IsGame4WorldEcl(std::int32_t ecl) {
    return ecl == 17 || ecl == 25 || ecl == 51 || ecl == 80;
}

// The hold of the explored-cell marking after a map change: game 8's start
// (its first map before any cell was ever marked) waits longer.
void SetExploreHold() {
    const bool game8Start = GameData.game_number == GameGatewayToTheSavageFrontier && Geo2 == 1 &&
                            Ecl == 0 && CurrentMapIndex == 1 && LastMarkedMapIndex == 0 &&
                            LastMarkedX == 0 && LastMarkedY == 0;
    ExploreHoldCounter = game8Start ? ExploreHoldTicksGame8Start : ExploreHoldTicks;
    ExploreHoldUsed = false;
}

// Locates and reads the planes; on success decodes them, saves the explored
// maps and ends a pending location. False (and the location pending) when
// the planes were not found or not read in full.
bool TakeMapPlanes() {
    if (!LocateMapPlanes())
        return false;
    MapMissCount = 0;
    if (!ReadMapPlanes())
        return false;
    DecodeMapPlanes();
    return true;
}

// A construction-kit level changed: nothing of the previous level (its
// walls, the party's mark on it, its title) stays on the picture while the
// new level's file is read and looked for in memory.
void ForgetPreviousLevel() {
    ChangeMapCells() = MapCellsBlank;
    MapTitleCountdown = 0;
    ClearMapPicture();
}

std::int32_t RetryPendingLocation() {
    if (!MapRereadPending)
        return 0;
    if (!TakeMapPlanes())
        return 0;
    ParseNotes();
    SaveExplored();
    MapRereadPending = false;
    SetExploreHold();
    return 1;
}

std::int32_t UnknownMap() {
    if (MapMissCount < std::numeric_limits<std::int32_t>::max())
        MapMissCount += 1;
    if (MapMissCount >= 10)
        DrawDungeonMap(0, 0);
    Geo1 = Geo2 = 0;
    return -1;
}

// A map identified anew (other keys, a moved map pointer or a reload): the
// caller forgets the hovered cell of the previous one (MapLevelChanged).
std::int32_t ChangedMap(std::int32_t geo1, std::int32_t geo2) {
    MapLevelChanged = true;
    Geo1 = geo1;
    Geo2 = geo2;
    MapTitle = GetMapTitle(Geo1, Geo2);
    MapTitleCountdown = MapTitle.empty() ? 0 : MapTitlePaints;
    SetExploreHold();
    if (!GameData.spell_bitmask) {
        MapWidth = CurrentMap().width;
        MapHeight = CurrentMap().height;
    }
    // A new map never shows the previous map's walls, also while its planes
    // are still being looked for.
    ChangeMapCells() = MapCellsBlank;
    ParseNotes();
    if (TakeMapPlanes()) {
        SaveExplored();
        MapRereadPending = false;
    } else {
        MapRereadPending = true;
    }
    return 1;
}

// How many bytes of Pattern equal those from At on, eight at a time with a
// count per byte lane (a map change searches every place of the map data:
// a 50 x 50 plane over the whole block takes some milliseconds).
std::int32_t EqualBytesAt(const std::uint8_t* at, const Bytes& pattern) {
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t Pairs = 0x00FF00FF00FF00FFULL;
    const std::uint8_t* p = pattern.data();
    const std::size_t words = pattern.size() / 8;
    std::int32_t equal = 0;
    for (std::size_t w = 0; w < words;) {
        std::uint64_t lanes = 0; // equal bytes per lane, at most 255 before they are summed
        for (const std::size_t end = std::min(words, w + 255); w < end; ++w) {
            std::uint64_t a = 0, b = 0;
            std::memcpy(&a, at + 8 * w, 8);
            std::memcpy(&b, p + 8 * w, 8);
            const std::uint64_t x = a ^ b;
            // 1 in the lowest bit of each byte of x that is zero.
            lanes += ~(((x & Low7) + Low7) | x | Low7) >> 7;
        }
        lanes = (lanes & Pairs) + ((lanes >> 8) & Pairs);
        equal += static_cast<std::int32_t>((lanes * 0x0001000100010001ULL) >> 48);
    }
    for (std::size_t i = 8 * words; i < pattern.size(); ++i)
        equal += at[i] == p[i] ? 1 : 0;
    return equal;
}

// Where Pattern has the most bytes equal to Data (the earliest such place),
// with that count in Equal. A plane the game changed in a few bytes (the
// door bits it sets) still has almost every byte equal where it stands,
// while its longest unchanged run may start elsewhere: on a mostly-zero
// plane the run of zeros fits a row early as well.
std::int32_t MostEqualOffset(const Bytes& data, const Bytes& pattern, std::int32_t& equal) {
    std::int32_t best = 0;
    equal = 0;
    if (pattern.empty() || data.size() < pattern.size())
        return best;
    const std::size_t last = data.size() - pattern.size();
    for (std::size_t at = 0; at <= last; ++at) {
        const std::int32_t count = EqualBytesAt(data.data() + at, pattern);
        if (count > equal) {
            equal = count;
            best = static_cast<std::int32_t>(at);
        }
    }
    return best;
}

// Reads the far pointer to the current map data; 0 when it is null or could
// not be read.
ProcessAddress ReadMapDataAddress() {
    const ProcessAddress at = MemoryBase + static_cast<ProcessAddress>(GameData.map_data_ptr);
    if (ReadGameMemory(EmulatorTitle(), at, 4) != 4)
        return 0;
    return BufferPointerAddress(0);
}

} // namespace

std::int32_t DetectMapChange() {
    LastReadError.clear();
    MapLevelChanged = false;
    std::int32_t geo1 = 1;
    if (GameData.geo1_pos != 0 && !ReadKeyByte(GameData.geo1_pos, geo1))
        return LoseMap("GEO1 READ ERROR!");
    std::int32_t geo2 = 0;
    if (GameData.geo2_pos != 0 && !ReadKeyByte(GameData.geo2_pos, geo2))
        return LoseMap("GEO2 READ ERROR!");
    std::int32_t ecl = 0;
    Ecl = GameData.ecl_pos != 0 && ReadKeyByte(GameData.ecl_pos, ecl) ? ecl : 0;

    const int game = GameData.game_number;
    if (!WorldMapShown)
        WorldMapShown = IsWorldMap(geo1, geo2);
    if ((game == 4 && !IsGame4WorldEcl(Ecl)) || (game == 9 && geo2 < 51))
        WorldMapShown = false;
    if (WorldMapShown && game != 8 && game != 9)
        return 0;

    if (GameData.frua_module) {
        if (geo2 == Geo2 && !MapRereadPending)
            return 0;
        if (geo2 != Geo2) {
            ForgetPreviousLevel();
            MapLevelChanged = true;
        }
        Geo1 = geo1;
        Geo2 = geo2;
        return LoadModuleMap() ? 1 : -1;
    }

    const ProcessAddress previousAddress = MapDataAddress;
    MapDataAddress = ReadMapDataAddress();
    if (geo1 == Geo1 && geo2 == Geo2 && MapDataAddress == previousAddress && !MapReloadRequest)
        return RetryPendingLocation();

    CurrentMapIndex = FindMapIndex(geo1, geo2);
    if (CurrentMapIndex == 0)
        return UnknownMap();
    return ChangedMap(geo1, geo2);
}

std::int32_t FindMapIndex(std::int32_t geo1, std::int32_t geo2) {
    const std::int32_t count = std::clamp(GameData.map_count, 0, MaxMapCount);
    for (std::int32_t m = 1; m <= count; ++m) {
        const TMapDescriptor& map = GameData.maps[static_cast<std::size_t>(m)];
        if (map.geo1 == geo1 && map.geo2 == geo2)
            return m;
    }
    return 0;
}

std::string GetMapTitle(std::int32_t geo1, std::int32_t geo2) {
    if (WorldMapShown || IsWorldMap(geo1, geo2)) {
        if (GameData.game_number == GamePoolsOfDarkness) {
            switch (Ecl) {
            case 17:
                return "Realms (craters) - world map";
            case 25:
                return "Realms - world map";
            case 51:
                return "Moander dimension - world map";
            case 80:
                return "Web dimension - world map";
            default:
                return "World map / Menu-town";
            }
        }
        return GameData.space_rules ? "World map / Spaceport" : "World map / Menu-town";
    }
    const std::int32_t m = FindMapIndex(geo1, geo2);
    if (m == 0)
        return {};
    const std::string& name = GameData.maps[static_cast<std::size_t>(m)].name;
    return name.rfind("geo", 0) == 0 ? std::string() : name;
}

bool IsWorldMap(std::int32_t geo1, std::int32_t geo2) {
    if (GameData.space_rules)
        return FindMapIndex(geo1, geo2) == 0;
    if (GameData.game_number == GameTreasuresOfTheSavageFrontier)
        return geo2 >= 51;
    if (GameData.frua_module && geo2 >= 1 && geo2 <= 4)
        return true;
    if (GameData.game_number == GamePoolsOfDarkness && IsGame4WorldEcl(Ecl)) {
        // The next world-map drawing loads its picture again.
        WorldPicturePath.clear();
        return true;
    }
    return false;
}

bool LocateMapPlanes() {
    if (CurrentMapIndex < 1 || CurrentMapIndex > MaxMapCount || MapDataAddress == 0)
        return false;
    const std::int32_t read = ReadGameMemory(EmulatorTitle(), MapDataAddress, MapDataSearchSize);
    if (read <= 0)
        return false;
    Bytes data(ReadBuffer.begin(), ReadBuffer.begin() + read);
    if (GameData.spell_bitmask) {
        MapWidth = data.size() > 1 ? data[1] : 0;
        MapHeight = data[0];
    }
    if (!ValidMapSide(MapWidth) || !ValidMapSide(MapHeight)) {
        // A size the grid cannot hold: nothing is located, drawn or marked.
        MapWidth = MapHeight = 0;
        return false;
    }
    std::array<ProcessAddress, 5> found{};
    for (int p = 1; p <= 4; ++p) {
        const auto& reference = CurrentMap().planes[static_cast<std::size_t>(p)];
        const Bytes pattern(reference.begin(), reference.begin() + PlaneSize());
        std::int32_t offset = FindBestMatch(data, pattern);
        if (offset == -1) {
            if (p <= 2)
                return false;
            std::int32_t equal = 0;
            offset = MostEqualOffset(data, pattern, equal);
            if (equal < PartialPlaneMinimum)
                return false;
        }
        found[static_cast<std::size_t>(p)] = MapDataAddress + static_cast<ProcessAddress>(offset);
    }
    PlaneAddresses = found;
    return true;
}

bool ReadMapPlanes() {
    if (!CurrentMapValid())
        return false;
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process)
        return false;
    const std::int32_t size = static_cast<std::int32_t>(PlaneSize());
    std::array<Bytes, 5> planes;
    for (std::size_t p = 1; p <= 4; ++p) {
        if (ReadGameMemoryWith(process, PlaneAddresses[p], size) != size)
            return false;
        planes[p].assign(ReadBuffer.begin(), ReadBuffer.begin() + size);
    }
    MapPlaneBytes = std::move(planes);
    return true;
}

namespace {

// Pass 1 and 2: the raw wall types of two sides from the two nibbles of a
// plane byte, and their classes from the map's wall classes.
void DecodeWallPlane(const Bytes& plane, int highSide, int lowSide) {
    const TMapDescriptor& map = CurrentMap();
    TMapGrid& cells = ChangeMapCells();
    for (std::int32_t y = 0; y < MapHeight; ++y)
        for (std::int32_t x = 0; x < MapWidth; ++x) {
            const std::uint8_t b = plane[static_cast<std::size_t>(y * MapWidth + x)];
            auto& sides = cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)].sides;
            sides[highSide].wall_type = b >> 4;
            sides[lowSide].wall_type = b & 15;
            sides[highSide].wall_class = map.wall_classes[static_cast<std::size_t>(b >> 4)];
            sides[lowSide].wall_class = map.wall_classes[static_cast<std::size_t>(b & 15)];
        }
}

TMapSide& SideOf(std::int32_t x, std::int32_t y, int side) {
    return ChangeMapCells()[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)].sides[side];
}

} // namespace

void MirrorPlainWalls(std::int32_t x, std::int32_t y) {
    if (SideOf(x, y, SideN).wall_class == WallPlain && y >= 1)
        SideOf(x, y - 1, SideS).wall_class = WallPlain;
    if (SideOf(x, y, SideE).wall_class == WallPlain && x <= MapWidth - 2)
        SideOf(x + 1, y, SideW).wall_class = WallPlain;
    if (SideOf(x, y, SideS).wall_class == WallPlain && y <= MapHeight - 2)
        SideOf(x, y + 1, SideN).wall_class = WallPlain;
    if (SideOf(x, y, SideW).wall_class == WallPlain && x >= 1)
        SideOf(x - 1, y, SideE).wall_class = WallPlain;
}

namespace {

void DecodeAreaPlane(const Bytes& plane) {
    for (std::int32_t y = 0; y < MapHeight; ++y)
        for (std::int32_t x = 0; x < MapWidth; ++x) {
            const std::uint8_t b = plane[static_cast<std::size_t>(y * MapWidth + x)];
            SideOf(x, y, SideN).area = b;
            SideOf(x, y, SideN).flag = (b & 0x80) != 0;
            MirrorPlainWalls(x, y);
        }
}

// The door rules of the current map for one side: the last matching rule
// gives the class; without one a plain wall with either door bit is a door.
void ApplyDoorRules(TMapSide& side, std::int32_t doorBits, std::int32_t m) {
    bool matched = false;
    for (std::size_t r = 1; r <= 5; ++r) {
        const TDoorRule& rule = CurrentMap().door_rules[r];
        if (rule.type == -1)
            break;
        const std::int32_t mask = m * rule.mask;
        if (rule.type == side.wall_type && (doorBits & mask) == mask) {
            side.wall_class = rule.wall_class;
            matched = true;
        }
    }
    if (!matched && side.wall_class == WallPlain &&
        ((doorBits & m) != 0 || (doorBits & 2 * m) != 0))
        side.wall_class = WallDoor;
}

void DecodeDoorPlane(const Bytes& plane) {
    for (std::int32_t y = 0; y < MapHeight; ++y)
        for (std::int32_t x = 0; x < MapWidth; ++x) {
            const std::uint8_t b = plane[static_cast<std::size_t>(y * MapWidth + x)];
            SideOf(x, y, SideN).door_bits = b;
            std::int32_t m = 1;
            for (int side = SideN; side <= SideW; ++side, m *= 4)
                ApplyDoorRules(SideOf(x, y, side), b, m);
        }
}

} // namespace

void DecodeMapPlanes() {
    ChangeMapCells() = MapCellsBlank;
    if (CurrentMapIndex == 0)
        return;
    if (GameData.frua_module) {
        DecodeModuleMapCells();
        return;
    }
    if (!CurrentMapValid())
        return;
    for (std::size_t p = 1; p <= 4; ++p)
        if (MapPlaneBytes[p].size() < PlaneSize())
            return;
    DecodeWallPlane(MapPlaneBytes[1], SideN, SideE);
    DecodeWallPlane(MapPlaneBytes[2], SideS, SideW);
    DecodeAreaPlane(MapPlaneBytes[3]);
    DecodeDoorPlane(MapPlaneBytes[4]);
}

std::int32_t FindExploredSlot(std::int32_t key, const std::string& name, bool allocate) {
    std::int32_t free = 0;
    for (std::int32_t m = 1; m <= ExploredMapCount; ++m) {
        TExploredMap& record = ExploredMaps[static_cast<std::size_t>(m)];
        if (record.key == key)
            return m;
        if (record.key == 0 && free == 0)
            free = m;
    }
    if (!allocate || free == 0)
        return 0;
    TExploredMap& record = ExploredMaps[static_cast<std::size_t>(free)];
    record.used = 1;
    record.key = key;
    record.name = name.substr(0, ExploredNameLength);
    return free;
}

void ResizeMapBitmaps() {
    const int width = std::max(MapPaintBoxWidth, 1);
    const int height = std::max(MapPaintBoxHeight, 1);
    if (MapRenderBitmap.width() != width || MapRenderBitmap.height() != height) {
        MapRenderBitmap = MapRenderBitmap.copy(0, 0, width, height);
    }
    MapDisplayBitmap = MapDisplayBitmap.copy(0, 0, width, height);
}

} // namespace tarvik
