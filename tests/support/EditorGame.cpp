/*
 * Extends PartyGameDat into the character editor's game definition. It sets a 0x180-byte record
 * and the rule flags, then registers the editor's fields in the record's upper part through
 * chained field calls (id, offset, size, optional value names). Loops map runs of consecutive ids
 * to consecutive one-byte offsets, and NamedRow adds rows of eight named fields.
 */
#include "tests/support/EditorGame.h"

#include "tests/support/PartyImage.h"

#include <string>

namespace tarvik::test {

namespace {

// NamedRow indexes this with k from 0 to 7, so it needs exactly these eight entries.
const char* const Numbers[] = {"one", "two", "three", "four", "five", "six", "seven", "eight"};

// Eight one-byte fields from Offset, each named Prefix + " " + its number.
void NamedRow(GameDatBuilder& b, int firstId, int offset, const std::string& prefix) {
    // For example, firstId 55, offset 0x118 and "save" end with field 62 at 0x11F, named "save
    // eight".
    for (int k = 0; k < 8; ++k) {
        b.field(firstId + k, offset + k, 1, {prefix + " " + Numbers[k]});
    }
}

} // namespace

GameDatBuilder EditorGameDat(EditorRules rules) {
    GameDatBuilder b = PartyGameDat();
    b.set([rules](TGameData& g) {
        g.character_size = 0x180;
        // Normal leaves both flags 0; Krynn and Space each set only their own flag.
        g.krynn_rules = rules == EditorRules::Krynn ? 1 : 0;
        g.space_rules = rules == EditorRules::Space ? 1 : 0;
    });
    b.field(25, 0x100, 1, {"male", "female"});
    b.field(28, 0x101, 1,
            {"lawful good", "neutral good", "chaotic good", "lawful neutral", "true neutral",
             "chaotic neutral", "lawful evil", "neutral evil", "chaotic evil"});
    b.field(29, 0x102, 2).field(30, 0x104, 1).field(31, 0x105, 1);
    for (int k = 0; k < 8; ++k) {
        b.field(32 + k, 0x108 + k, 1).field(40 + k, 0x110 + k, 1);
    }
    NamedRow(b, 55, 0x118, "save");
    NamedRow(b, 103, 0x120, "thief");
    b.field(111, 0x128, 2).field(112, 0x12A, 2).field(113, 0x12C, 2).field(115, 0x12E, 2);
    // Field 120 sits at 0x152, past the druid spells that end at 0x151, not in id order.
    b.field(120, 0x152, 2);
    b.field(121, 0x130, 1).field(122, 0x131, 1).field(124, 0x132, 1).field(125, 0x133, 1);
    // Ids 126..133 land at 0x134..0x13B, one byte each.
    for (int id = 126; id <= 133; ++id) {
        b.field(id, 0x134 + (id - 126), 1);
    }
    b.field(136, 0x13C, 1).field(137, 0x13D, 1).field(138, 0x13E, 1).field(144, 0x13F, 1);
    b.field(146, 0x140, 1).field(173, 0x141, 1);
    for (int k = 0; k < 5; ++k) {
        b.field(176 + k, 0x142 + k, 1);
    }
    for (int k = 0; k < 8; ++k) {
        b.field(182 + k, 0x147 + k, 1);
    }
    b.field(190, 0x14F, 1).field(191, 0x150, 1).field(192, 0x151, 1);
    return b;
}

} // namespace tarvik::test
