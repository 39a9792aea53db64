#pragma once
// Level-up fixtures without a game: records put straight into party slots
// (as if RefreshParty had just read them, classes evaluated), "Levels.txt"
// given as text, and a German locale for tests of number texts.
//
//   using namespace tarvik::test;
//   UseLevelUpGame(LevelUpGameDat());                 // GameData, names, XP table
//   CharacterRecord r(GameData);
//   r.set(FieldClass, ClassFighter).set(70, 4).set(63, 1000000);
//   PlaceMember(1, r.bytes());                        // PartyCount grows to 1
//   UseLevelRules("@ fighter 05\nhp_add=1d10\n");
#include "core/Tarvik_Types.h"
#include "tests/support/GameDatBuilder.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tarvik::test {

// Starts from the shared state of a new process (ResetSharedState) and makes
// the game current: GameData, ValueNames, the built-in experience table.
void UseLevelUpGame(const GameDatBuilder& game);
// Puts a raw record into a party slot at a made-up record address (0 keeps
// the slot without one), sizes it with an empty extra block, evaluates its
// classes and spells; PartyCount grows to cover the slot.
void PlaceMember(int slot, const Bytes& record, ProcessAddress address = 0);
// The lines of "Levels.txt" and the maximum levels they give.
void UseLevelRules(std::string_view text);
// The pending field writes as field id -> value.
std::map<int, std::int32_t> QueuedFieldWrites();

// The worked fighter example by field id: a single-class fighter of level
// 4 (field 26 ClassFighter) with 30 of 30 hit points, the rolled field at 30,
// constitution 16, save 1 at 14, "able to train" set and experience for any
// level; with the rules "@ fighter 05" / "hp_add=1d10, save_1=12" its
// level-up to 5 changes exactly the fields of LevelledFighterFields: hit
// points 42 (the maximum roll 10 and +2 for constitution 16) on maximum,
// current and rolled, save 1 12, the fighter level and the highest level 5,
// "able to train" 0.
const std::map<int, std::int64_t>& ReadyFighterFields();
const std::map<int, std::int64_t>& LevelledFighterFields();

// Switches the C library, the C++ global and Qt's default locale to German
// (decimal comma), building the C library's locale into Folder with
// localedef. False when that locale cannot be made; the other two switch
// anyway. RestoreClassicLocale switches all three back.
bool UseGermanLocale(const std::string& folder);
void RestoreClassicLocale();

} // namespace tarvik::test
