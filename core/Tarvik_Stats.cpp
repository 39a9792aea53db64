/*
 * Builds the table of 800 character field names once, during static initialisation, and maps a
 * name back to its id. BuildFieldNames appends the names group by group, so each name's position
 * is its field id. The order of those appends therefore fixes every numeric constant in the
 * header. FieldIdOf looks names up in a hash table built from FieldNames on first use, keyed by
 * views into those strings and compared ignoring ASCII case. The views stay valid because
 * FieldNames is a const global that nothing changes after it is built.
 */
#include "core/Tarvik_Stats.h"

#include <cstddef>
#include <string>
#include <unordered_map>

namespace tarvik {

namespace {

// Appends each literal as a new string, keeping the list's order, since that order is what gives
// each name its id.
void AddAll(StringList& names, std::initializer_list<const char*> list) {
    for (const char* name : list) {
        names.emplace_back(name);
    }
}

// The spell field names of ids 200..499 in order: class, level, two-digit slot.
StringList SpellFieldNames() {
    // Each class gives levels × 15 names, so the four ranges give 105 + 135 + 45 + 15 = 300 names,
    // and the mage names start at 200 + 105 = 305.
    struct SpellClassRange {
        const char* name;
        int levels;
    };
    static const SpellClassRange ranges[] = {
        {"cleric", 7}, {"mage", 9}, {"druid", 3}, {"special", 1}};
    StringList names;
    for (const SpellClassRange& range : ranges) {
        for (int level = 1; level <= range.levels; ++level) {
            // Slots are padded to two digits: slot 3 of mage level 2 gives "mage_2_03", slot 12
            // gives "mage_2_12".
            for (int slot = 1; slot <= 15; ++slot) {
                // Appended, not "0" + a temporary: GCC 12 at -O3 warns falsely
                // (-Wrestrict) on a literal put in front of a temporary string.
                std::string slotText(slot < 10 ? "0" : "");
                slotText += std::to_string(slot);
                names.push_back(std::string(range.name) + "_" + std::to_string(level) + "_" +
                                slotText);
            }
        }
    }
    return names;
}

// Appends the eight ability names with Suffix, in the fixed order the header's Field*Current
// constants follow: str first, str_exc last.
void AddAbilities(StringList& names, const char* suffix) {
    for (const char* a : {"str", "int", "wis", "dex", "con", "cha", "tch", "str_exc"}) {
        names.push_back(std::string(a) + suffix);
    }
}

// The class order here sets the offsets of the level_, former_level_ and highest_level_ groups;
// fighter is third, so level_fighter is 68 + 2 = 70.
void AddClassLevels(StringList& names, const char* prefix) {
    for (const char* c :
         {"cleric", "druid", "fighter", "paladin", "ranger", "mage", "thief", "monk", "knight"}) {
        names.push_back(std::string(prefix) + c);
    }
}

// Appends Prefix and each number from First to Last inclusive, unpadded: ("save_", 1, 8) gives
// save_1 .. save_8.
void AddNumbered(StringList& names, const char* prefix, int first, int last) {
    for (int i = first; i <= last; ++i) {
        names.push_back(prefix + std::to_string(i));
    }
}

StringList BuildFieldNames() {
    StringList n;
    // 800 is the exact final count, so the vector never reallocates while it is filled.
    n.reserve(800);
    // The empty name holds id 0, so real field ids start at 1.
    n.emplace_back(); // 0
    AddAll(n, {"next_character_address", "effects_address", "items_address", "spells_address",
               "combat_address"}); // 1-5
    for (const char* x : {"weapon", "shield", "armor", "gauntlets", "helm", "belt", "robe", "cloak",
                          "boots", "ring_1", "ring_2", "arrow", "bolt"}) {
        n.push_back(std::string("equipped_") + x + "_address"); // 6-18
    }
    AddAll(n, {"hands_equipped", "save_bonus", "name_length", "name", "string_terminator", "race",
               "gender", "class", "type", "alignment", "age", "flags_1", "flags_2"}); // 19-31
    AddAbilities(n, "_original");                                                     // 32-39
    AddAbilities(n, "_current");                                                      // 40-47
    AddAll(n, {"modified", "hit_points_maximum", "hit_points_current", "hit_points_rolled",
               "highest_hps", "status", "enabled"}); // 48-54
    AddNumbered(n, "save_", 1, 8);                   // 55-62
    AddAll(n, {"experience", "highest_experience", "xp_award", "xp_bonus_per_hp",
               "able_to_train"});                                          // 63-67
    AddClassLevels(n, "level_");                                           // 68-76
    AddClassLevels(n, "former_level_");                                    // 77-85
    AddAll(n, {"level_highest_1", "level_highest_2", "level_undead"});     // 86-88
    AddClassLevels(n, "highest_level_");                                   // 89-97
    AddAll(n, {"drained_levels", "drained_hps", "knight", "god", "robe"}); // 98-102
    AddNumbered(n, "thief_", 1, 8);                                        // 103-110
    AddAll(n, {"jewelry", "gems"});                                        // 111-112
    for (const char* m :
         {"platinum", "gold", "steel", "electrum", "silver", "bronze", "copper", "credit"}) {
        n.push_back(std::string("coins_") + m); // 113-120
    }
    AddAll(n, {"ac_base", "ac_current", "ac_behind", "thac0_base", "thac0_current"}); // 121-125
    AddAll(n, {"attacks", "attacks_2", "unarmed_rolls", "unarmed_dice", "unarmed_modifier",
               "unarmed_rolls_2", "unarmed_dice_2", "unarmed_modifier_2"}); // 126-133
    AddAll(n, {"current_attacks", "current_attacks_2", "current_rolls", "current_dice",
               "current_modifier", "current_rolls_2", "current_dice_2",
               "current_modifier_2"}); // 134-141
    AddAll(n, {"attack_level", "quickfight", "movement_base", "movement_current", "item_limits",
               "number_of_items", "encumbrance", "npc", "hostile", "monster_index",
               "cure_disease_count", "order_number", "icon_dimensions", "icon_head", "icon_body",
               "icon_size"}); // 142-157
    for (const char* p : {"weapon", "body", "hair", "shield", "arm", "leg"}) {
        n.push_back(std::string("icon_color1_") + p); // 158-163
    }
    for (const char* p : {"weapon", "body", "face", "shield", "arm", "leg"}) {
        n.push_back(std::string("icon_color2_") + p); // 164-169
    }
    AddAll(n, {"icon", "portrait_head", "portrait_body", "magic_resistance"}); // 170-173
    AddNumbered(n, "cleric_spells_", 1, 7);                                    // 174-180
    AddNumbered(n, "mage_spells_", 1, 9);                                      // 181-189
    AddNumbered(n, "druid_spells_", 1, 7);                                     // 190-196
    AddAll(n, {"special_spells_1", "known_spells", "memorized_spells"});       // 197-199
    // The 300 spell names take ids 200..499; the same names with "_bit" take 500..799, so each
    // spell field and its bit field are 300 ids apart.
    StringList spells = SpellFieldNames();                                     // 200-499
    n.insert(n.end(), spells.begin(), spells.end());
    for (const std::string& spell : spells) {
        n.push_back(spell + "_bit"); // 500-799
    }
    return n;
}

// Only A..Z change; every other byte, 8-bit characters included, passes through as it is.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Hash and equality that ignore ASCII letter case, so a name is looked up
// as it stands, without building a lower-cased copy.
struct CaseBlindHash {
    std::size_t operator()(std::string_view s) const {
        // FNV-1a over the folded bytes. Names that CaseBlindEqual calls equal must hash alike,
        // which folding before hashing ensures.
        std::size_t h = 14695981039346656037ull;
        for (char c : s) {
            h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
        }
        return h;
    }
};

struct CaseBlindEqual {
    // Folding never changes the length, so the lengths are compared first; then each pair of bytes
    // is compared after folding.
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (LowerAscii(a[i]) != LowerAscii(b[i])) {
                return false;
            }
        }
        return true;
    }
};

using FieldIdTable = std::unordered_map<std::string_view, int, CaseBlindHash, CaseBlindEqual>;

const FieldIdTable& FieldIds() {
    // This function-local static is built on the first call. The keys are views into FieldNames'
    // strings, valid because FieldNames is never changed.
    static const FieldIdTable table = [] {
        FieldIdTable t;
        for (std::size_t id = 0; id < FieldNames.size(); ++id) {
            t.emplace(FieldNames[id], static_cast<int>(id)); // first of equal names wins
        }
        return t;
    }();
    return table;
}

} // namespace

// Initialised during static initialisation of this unit; FieldIds reads it only when FieldIdOf is
// first called.
const StringList FieldNames = BuildFieldNames();

int FieldIdOf(std::string_view name) {
    const FieldIdTable& table = FieldIds();
    auto it = table.find(name);
    // A name not in the table gives -1; a found id is always in 0..799.
    return it == table.end() ? -1 : it->second;
}

} // namespace tarvik
