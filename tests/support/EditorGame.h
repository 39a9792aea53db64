#pragma once
// A game definition with every field the character editor shows, for the
// editor's tests: the standard party layout (PartyImage.h) in a record of
// 0x180 bytes whose second part holds the editor's fields.
//
//   using namespace tarvik::test;
//   UseLevelUpGame(EditorGameDat(EditorRules::Krynn));
//   CharacterRecord r(GameData);
//   r.name("ALIAS").set(41, 15).set(33, 15);
//   PlaceMember(1, r.bytes(), 0x100000);
#include "tests/support/GameDatBuilder.h"

namespace tarvik::test {

// The rule variants the editor tells apart.
enum class EditorRules { Normal, Krynn, Space };

// PartyGameDat() with character_size 0x180 and, from 0x100 on (one byte
// each unless stated):
//   25 gender 0x100 ("male", "female")    28 alignment 0x101 (nine names)
//   29 age 0x102, 2                         30 flags_1 0x104, 31 flags_2 0x105 (no names)
//   32..39 original abilities 0x108..0x10F  40..47 current abilities 0x110..0x117
//   55..62 save_1..8 0x118..0x11F (each named, "save one" .. "save eight")
//   103..110 thief_1..8 0x120..0x127 (each named, "thief one" .. "thief eight")
//   111 jewelry 0x128, 2   112 gems 0x12A, 2   113 coins_platinum 0x12C, 2
//   115 coins_steel 0x12E, 2                120 coins_credit 0x152, 2
//   121 ac_base 0x130  122 ac_current 0x131  124 thac0_base 0x132  125 thac0_current 0x133
//   126 attacks 0x134  127 attacks_2 0x135  128..133 unarmed damage 0x136..0x13B
//   136..138 current rolls, dice, modifier 0x13C..0x13E  144 movement_base 0x13F
//   146 item_limits 0x140  173 magic_resistance 0x141
//   176..180 cleric_spells_3..7 0x142..0x146  182..189 mage_spells_2..9 0x147..0x14E
//   190..192 druid_spells_1..3 0x14F..0x151
// Krynn sets krynn_rules, Space space_rules.
GameDatBuilder EditorGameDat(EditorRules rules = EditorRules::Normal);

} // namespace tarvik::test
