#pragma once
// GameDatBuilder: makes a "Game.dat" for tests.
//
// A "Game.dat" is the 549,828-byte record of TGameData (little-endian,
// strings length-prefixed in fields of fixed capacity) followed by the
// value-name lines. The builder holds a TGameData (the struct the program
// loads into) with sensible defaults plus the value-name lines, offers
// fluent setters for the common things and serialises both with explicit
// offsets (the inverse of LoadGameData; the program itself never writes it).
//
//   using namespace tarvik::test;
//   GameDatBuilder b;                                // game 1, see defaults below
//   b.field("hit_points_current", 0x30, 1)           // id by name, offset, size
//    .field(24, 0x20, 1, {"human", "elf", "dwarf"})  // race with its value names
//    .itemWords({"Sword", "Long", "Shield"})         // "<items>" block of words 1..
//    .map(1, "Cellar", 16, 16, 1, 2)                 // map 1: name, size, geo keys
//    .set([](TGameData& g) { g.first_ptr = 0x4000; });
//   std::string path = b.write(folder);              // folder + "Game.dat"
//   Bytes raw = b.bytes();                           // the same bytes, not written
//
// Defaults: game_number 1, game_name "Test Game", save_name_format
// "SAVGAM%s.DAT", character_size 0x100, extra_size 0, item_record_size 63
// with the item data block at 46 (17 bytes: type 0, name words 1..3, bonus 4,
// save 5, extra 6, unidentified 7, cursed 8, weight 9, amount 10, value 11,
// properties 12..14), effect_size 10, signatures "54 41 52 56 49 4B 31" at
// 0x1000 and "54 41 52 56 49 4B 32" at 0x1100 (DefaultIdentifier1/2 as raw
// bytes), every field absent (size 0, first_name -1), no maps, no value names.
// Offsets into game memory (first_ptr, geo1_pos, ...) stay 0 (= none) unless
// set.
#include "core/Tarvik_Global_GameData.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace tarvik::test {

// The default signatures as the bytes that must stand in game memory.
extern const Bytes DefaultIdentifier1; // "TARVIK1"
extern const Bytes DefaultIdentifier2; // "TARVIK2"

// The record and the value names as "Game.dat" holds them.
Bytes SerializeGameData(const TGameData& data, const StringList& valueNames);

class GameDatBuilder {
  public:
    GameDatBuilder();
    GameDatBuilder(const GameDatBuilder& other);
    GameDatBuilder& operator=(const GameDatBuilder& other);

    // Direct access to everything (the builder's own copy).
    TGameData& data() { return *data_; }
    const TGameData& data() const { return *data_; }
    StringList& lines() { return valueNames_; }
    const StringList& lines() const { return valueNames_; }

    // Any change to the record.
    GameDatBuilder& set(const std::function<void(TGameData&)>& change);

    // A field by name (as in FieldNames) or id: offset and size, optionally
    // with its range of value names (firstName -1 = none).
    GameDatBuilder& field(std::string_view name, int offset, int size);
    GameDatBuilder& field(int id, int offset, int size, int firstName = -1, int nameCount = 0);
    // A field whose value names are appended to the value-name lines now.
    GameDatBuilder& field(int id, int offset, int size, std::initializer_list<std::string> names);
    // Spell fields 200..499: the field's spell class, level and slot too.
    GameDatBuilder& spellField(int id, int offset, int size, int spellClass, int spellLevel,
                               int spellSlot);

    // Replaces the value-name lines / appends lines.
    GameDatBuilder& valueNames(StringList lines);
    GameDatBuilder& addLines(std::initializer_list<std::string> lines);
    // Appends "<items>", a line for word 0, the words 1.. and "</items>".
    GameDatBuilder& itemWords(std::initializer_list<std::string> words);

    // Map index 1..50 (map_count grows to cover it).
    GameDatBuilder& map(int index, std::string name, int width, int height, int geo1, int geo2);

    // The file's bytes; write() puts them in folder + "Game.dat" and returns
    // that path (folder ends in "/"). Misuse (an unknown field name, an id or
    // map index out of range, an unwritable folder) is reported as a failure
    // of the running test (write() then returns an empty path).
    Bytes bytes() const;
    std::string write(const std::string& folder) const;

  private:
    std::unique_ptr<TGameData> data_; // large: kept off the stack
    StringList valueNames_;
};

} // namespace tarvik::test
