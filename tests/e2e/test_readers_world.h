#pragma once
// What the reader tests share: a fake emulator attached as the game, the
// records the readers walk (effects, items, characters) built by code;
// every case starts from the shared reset (ResetSharedState).
#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Map.h"
#include "tests/support/DosBox.h"
#include "tests/support/FakeEmulator.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/MemoryImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::test {

// The program name the emulator's title shows for a game (1..10).
inline std::string ProgramOf(int game) {
    switch (game) {
    case 4:
    case 8:
    case 9:
        return "GAME";
    case 7:
        return "DQK";
    case 10:
        return "CKIT";
    default:
        return "START";
    }
}

inline std::string TitleOf(int game) {
    return "DOSBox 0.74-3, Cpu speed:     3000 cycles, Frameskip  0, Program:    " +
           ProgramOf(game);
}

// A game definition with the standard character layout and game number N.
inline GameDatBuilder ReaderGame(int game) {
    GameDatBuilder b = PartyGameDat();
    b.set([game](TGameData& g) { g.game_number = static_cast<std::uint8_t>(game); });
    return b;
}

// One effect record: type, duration (bytes 1-2, or 2-3 in the kit), link
// bytes at the end left for the chain.
inline Bytes EffectRecord(int size, int type, int duration, bool kit = false) {
    Bytes r(static_cast<std::size_t>(size), 0);
    r[0] = static_cast<std::uint8_t>(type);
    const std::size_t at = kit ? 2 : 1;
    r[at] = static_cast<std::uint8_t>(duration & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>((duration >> 8) & 0xFF);
    return r;
}

// Where the item fields lie in a record of this game (data block plus the
// position inside it).
struct ItemFields {
    int type, thirdName, bonus, unidentified, amount;
};
inline ItemFields ItemFieldsOf(const TGameData& g) {
    const int s = g.item_data_start;
    return {s + g.item_type_pos, s + g.item_name_pos + 2, s + g.item_bonus_pos,
            s + g.item_unidentified_pos, s + g.item_amount_pos};
}
inline int ItemRecordSizeOf(const TGameData& g) {
    return (g.game_number == 7 || g.game_number == 10) ? 63 : g.item_record_size;
}
inline int ItemLinkOf(const TGameData& g) {
    return (g.game_number == 7 || g.game_number == 10) ? 0 : 42;
}

struct Item {
    int type = 1;
    int thirdName = 0;
    int bonus = 0;
    int unidentified = 0;
    int amount = 1;
};
inline Bytes ItemRecord(const TGameData& g, const Item& item) {
    Bytes r(static_cast<std::size_t>(ItemRecordSizeOf(g)), 0);
    const ItemFields f = ItemFieldsOf(g);
    r[f.type] = static_cast<std::uint8_t>(item.type);
    r[f.thirdName] = static_cast<std::uint8_t>(item.thirdName);
    r[f.bonus] = static_cast<std::uint8_t>(item.bonus);
    r[f.unidentified] = static_cast<std::uint8_t>(item.unidentified);
    r[f.amount] = static_cast<std::uint8_t>(item.amount);
    return r;
}

// Stores a far pointer to a game offset in a 4-byte field of a record.
inline void PointField(CharacterRecord& r, const TGameData& g, int fieldId, std::int64_t target) {
    const Bytes link = FarPointerBytes(target);
    std::copy(link.begin(), link.end(), r.bytes().begin() + g.field_table[fieldId].offset);
}

// A fake emulator under an Xvfb of its own, attached as the game's memory.
class ReaderWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.Start());
        ASSERT_TRUE(fake.Start(TitleOf(1)));
        StartCase();
    }
    void TearDown() override { ResetSharedState(); }

    // The shared reset, then the emulator's title of game slot 1 known again
    // and the fake emulator attached as the game's memory (the reset forgets
    // both); also between the cases of a table.
    void StartCase() {
        ResetSharedState();
        UseEmulatorTitle();
        ScanProcessId = fake.Pid();
        ASSERT_TRUE(AttachGameMemory(fake.Base()));
    }
    // Puts a game definition in force (and the title its window shows) and
    // loads the image into the emulator.
    void Install(const TGameData& game, const MemoryImage& image) {
        GameData = game;
        ASSERT_TRUE(fake.SetTitle(TitleOf(game.game_number)));
        ASSERT_TRUE(fake.Load(image));
    }
    // A party member read by party loading: its raw record and address.
    void PutMember(int slot, const CharacterRecord& r, std::int64_t offset = 0) {
        CharacterBytes[slot] = r.bytes();
        Party[slot].address = offset != 0 ? MemoryBase + static_cast<ProcessAddress>(offset) : 0;
    }
    ProcessAddress At(std::int64_t offset) const {
        return MemoryBase + static_cast<ProcessAddress>(offset);
    }
    std::uint8_t Peek(std::int64_t offset) {
        const Bytes b = fake.Read(static_cast<std::uint64_t>(offset), 1);
        return b.empty() ? 0 : b[0];
    }

    Xvfb xvfb;
    FakeEmulator fake;
};

} // namespace tarvik::test
