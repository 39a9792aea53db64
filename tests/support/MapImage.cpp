/*
 * Builds dungeon maps for the map tests. MapPlanes keeps planes 1..4 as width x height bytes;
 * index 0 is unused so plane(p) can index directly. Its setters pack wall nibbles, door bit pairs
 * and area bytes. AddMap copies the planes into the game definition's map list. LayOutMap writes
 * the keys, a data block holding the planes and a far pointer to it into a MemoryImage.
 * LayOutPartyInMap adds the signatures, a one-member party and its position, so the image looks
 * like a game standing in the map.
 */
#include "tests/support/MapImage.h"

#include "tests/support/PartyImage.h"

#include <gtest/gtest.h>

namespace tarvik::test {

GameDatBuilder MapGameDat(GameDatBuilder game) {
    game.set([](TGameData& g) {
        g.geo1_pos = MapGeo1Pos;
        g.geo2_pos = MapGeo2Pos;
        g.ecl_pos = MapEclPos;
        g.map_data_ptr = MapDataPtrPos;
        g.indoor_pos = MapIndoorPos;
    });
    return game;
}

MapPlanes::MapPlanes(int width, int height) : width_(width), height_(height) {
    for (int p = 1; p <= 4; ++p)
        planes_[static_cast<std::size_t>(p)].assign(static_cast<std::size_t>(width * height), 0);
}

namespace {

// The plane and the bit position of a side's raw type / door bits.
struct SideBits {
    int plane;
    int shift;
};
// North and east share plane 1 (high and low nibble); south and west share plane 2.
constexpr SideBits WallBits[4] = {{1, 4}, {1, 0}, {2, 4}, {2, 0}};

} // namespace

MapPlanes& MapPlanes::wall(int x, int y, int side, int type) {
    const SideBits at = WallBits[side];
    std::uint8_t& b = plane(at.plane)[static_cast<std::size_t>(y * width_ + x)];
    // Clears the side's nibble and then ORs in the new type. North, type 7 on byte 0x03 gives
    // 0x73.
    b = static_cast<std::uint8_t>((b & ~(15 << at.shift)) | ((type & 15) << at.shift));
    return *this;
}

MapPlanes& MapPlanes::door(int x, int y, int side, int bits) {
    std::uint8_t& b = plane(4)[static_cast<std::size_t>(y * width_ + x)];
    // Two bits per side in plane 4: N bits 0-1, E 2-3, S 4-5, W 6-7. Door bits 1 on the south side
    // set 0x10.
    const int shift = 2 * side;
    b = static_cast<std::uint8_t>((b & ~(3 << shift)) | ((bits & 3) << shift));
    return *this;
}

MapPlanes& MapPlanes::area(int x, int y, int value) {
    // Replaces the whole byte, flag bit included.
    plane(3)[static_cast<std::size_t>(y * width_ + x)] = static_cast<std::uint8_t>(value);
    return *this;
}

// Corner cells get two sides, such as (0, 0) with both north and west.
MapPlanes& MapPlanes::border(int type) {
    for (int x = 0; x < width_; ++x) {
        wall(x, 0, 0, type);
        wall(x, height_ - 1, 2, type);
    }
    for (int y = 0; y < height_; ++y) {
        wall(0, y, 3, type);
        wall(width_ - 1, y, 1, type);
    }
    return *this;
}

void AddMap(GameDatBuilder& game, int index, const std::string& name, int geo1, int geo2,
            const MapPlanes& map, const std::array<std::int32_t, 16>* classes) {
    game.map(index, name, map.width(), map.height(), geo1, geo2);
    // Fetched after game.map has registered the map, since that call fills in the descriptor.
    TMapDescriptor& m = game.data().maps[static_cast<std::size_t>(index)];
    for (int p = 1; p <= 4; ++p)
        std::copy(map.plane(p).begin(), map.plane(p).end(),
                  m.planes[static_cast<std::size_t>(p)].begin());
    if (classes != nullptr) {
        m.wall_classes = *classes;
    } else {
        // Default: every type has class 1, except types 2, 3, 7, 8 and 9, which keep their own
        // number; type 5 is class 1.
        m.wall_classes.fill(1);
        for (int t : {2, 3, 7, 8, 9})
            m.wall_classes[static_cast<std::size_t>(t)] = t;
    }
    // A first door rule of type -1 makes the door-rule list empty.
    m.door_rules[1].type = -1;
}

MapPlacement LayOutMap(MemoryImage& image, const TGameData& game, int index, const MapPlanes& map) {
    const TMapDescriptor& m = game.maps[static_cast<std::size_t>(index)];
    // Each key is a single byte.
    image.value(game.geo1_pos, static_cast<std::uint32_t>(m.geo1), 1);
    image.value(game.geo2_pos, static_cast<std::uint32_t>(m.geo2), 1);
    MapPlacement at;
    at.data = image.allocate(20480);
    image.value(at.data, static_cast<std::uint32_t>(map.height()), 1);
    image.value(at.data + 1, static_cast<std::uint32_t>(map.width()), 1);
    std::int64_t offset = at.data + FirstPlaneOffset;
    for (int p = 1; p <= 4; ++p) {
        at.planes[static_cast<std::size_t>(p)] = offset;
        image.put(offset, map.plane(p));
        // A 16 x 16 map puts the planes at data + 0x40, 0x150, 0x260 and 0x370 (256 bytes plus a
        // 16-byte gap each).
        offset += static_cast<std::int64_t>(map.plane(p).size()) + 16;
    }
    // Written once the block is filled, pointing at byte 0 of the map data.
    image.farPointer(game.map_data_ptr, at.data);
    return at;
}

MapPlacement LayOutPartyInMap(MemoryImage& image, const TGameData& game, int index,
                              const MapPlanes& map, const Bytes& position) {
    image.signatures().value(game.indoors_flag_pos, 1, 1);
    CharacterRecord member(game);
    // Fields 49 and 50 hold the 12 hit points; field 54 is set to 1.
    member.set(49, 12).set(50, 12).set(54, 1).name("ALIAS");
    // Link position 0: the member's first four bytes are overwritten with its link, a null pointer
    // since it is alone.
    image.chain(game.first_ptr, {member.bytes()}, 0);
    image.value(game.party_size_pos, 1, 1);
    const MapPlacement placement = LayOutMap(image, game, index, map);
    image.put(game.indoor_pos, position);
    return placement;
}

} // namespace tarvik::test
