#include "tests/support/DemoGame.h"

#include "core/Tarvik_Global_Explored.h"
#include "core/Tarvik_Global_Text.h"
#include "tests/support/IconSheets.h"

#include <QPainter>

#include <filesystem>
#include <memory>

namespace tarvik::test {

namespace {

// The demo's character record: the standard party layout in its first 0x100
// bytes, the rest of what the editor shows from 0x100 on.
constexpr int DemoCharacterSize = 0x180;
// The level-up's fields: rolled hit points and "able to train" in the
// standard layout's free room after the icon fields.
constexpr int DemoRolled = 51, DemoAbleToTrain = 67;

// Abilities in the order of fields 40..45 (STR, INT, WIS, DEX, CON, CHA),
// then the exceptional strength (field 47).
using Abilities = std::array<int, 7>;

// A carried item: its name words (the item words of BuildDemoGame; the first
// byte's word is named last: words 1 and 2 make "Long Sword"), weight, value
// and unidentified byte.
struct DemoItem {
    int word1, word2;
    int weight, value;
    int unidentified;
};

struct DemoMember {
    const char* name;
    int hp;
    int maxHp;
    int enabled;
    int status; // 0 okay, 3 dead
    int experience;
    int head;
    int body;
    std::array<int, 12> colours; // fields 158..169 (only 158..163 are read: two nibbles)
    std::vector<std::pair<int, int>> effects; // type, duration
    std::vector<DemoItem> items;
};

const std::vector<DemoMember>& Members() {
    static const std::vector<DemoMember> members = {
        {"ALIAS",
         17,
         30,
         1,
         0,
         4200,
         0,
         0,
         {0xF7, 0x94, 0x66, 0xE6, 0x4C, 0x81},
         {{DemoPoisoned, 0}, {DemoBless, 12}, {DemoHeld, 0}},
         {{1, 2, 60, 15, 1}, {3, 0, 50, 10, 0}}}, // Long Sword, unidentified; Shield
        // BORIS has the experience for level 4 (8001 for a fighter).
        {"BORIS",
         30,
         30,
         1,
         0,
         9000,
         1,
         1,
         {0x7F, 0x1E, 0x00, 0x6E, 0x1E, 0x88},
         {{DemoBless, 5}},
         {{4, 5, 250, 75, 1}}}, // Chain Mail, unidentified
        {"CIRRA",
         6,
         22,
         1,
         0,
         4200,
         2,
         2,
         {0xF7, 0x5D, 0x6E, 0x4C, 0x5D, 0x85},
         {{DemoCursed, 0}},
         {}},
        {"DORN", 0, 18, 0, 3, 4200, 3, 3, {0x87, 0x2A, 0x0E, 0x6E, 0x2A, 0x88}, {}, {}},
    };
    return members;
}

// What the editor shows of a member besides: race (0 human, 1 elf, 2 dwarf),
// gender (0 male, 1 female), alignment (0..8), age, abilities, armour class
// and THAC0 as the player knows them, the weapon's damage (rolls, dice,
// modifier), movement and platinum; in the order of Members().
struct DemoSheet {
    int race, gender, alignment, age;
    Abilities abilities;
    int armourClass, thac0;
    std::array<int, 3> damage;
    int movement, platinum;
};

const DemoSheet Sheets[] = {
    {0, 1, 0, 24, {17, 12, 10, 16, 16, 13, 0}, 4, 17, {1, 8, 1}, 12, 25},
    {2, 0, 3, 61, {18, 9, 11, 12, 16, 8, 63}, 2, 16, {1, 8, 3}, 6, 40},
    {1, 1, 2, 130, {15, 16, 13, 18, 16, 15, 0}, 5, 18, {1, 6, 0}, 12, 12},
    {0, 0, 4, 31, {16, 10, 9, 13, 16, 11, 0}, 6, 18, {1, 6, 0}, 12, 3},
};

// Offsets of the editor's fields in the record's second part.
constexpr int GenderAt = 0x100, AlignmentAt = 0x101, AgeAt = 0x102, Flags1At = 0x104;
constexpr int OriginalAbilitiesAt = 0x108, AbilitiesAt = 0x110, SavesAt = 0x118, ThiefAt = 0x120;
constexpr int JewelryAt = 0x128, GemsAt = 0x12A, PlatinumAt = 0x12C;
constexpr int ArmourAt = 0x130, AttacksAt = 0x134, UnarmedAt = 0x136, DamageAt = 0x13C;
constexpr int MovementAt = 0x13F, ItemLimitsAt = 0x140, MagicResistanceAt = 0x141;
constexpr int SpellsPerDayAt = 0x142;

// Level 3 fighters' saving throws, and (as every character has them) thief
// skills, which a fighter does not use.
const char* const SaveNames[] = {"paralysation, poison or death", "petrification or polymorph",
                                 "rod, staff or wand", "breath weapon", "spell"};
constexpr std::array<int, 5> FighterSaves = {14, 15, 16, 17, 17};
const char* const ThiefSkillNames[] = {"pick pockets",  "open locks",      "find traps",
                                       "move silently", "hide in shadows", "hear noise",
                                       "climb walls",   "read languages"};

// Every field the character editor shows that the standard layout lacks.
void EditorFields(GameDatBuilder& game) {
    game.set([](TGameData& g) { g.character_size = DemoCharacterSize; });
    game.field(25, GenderAt, 1, {"male", "female"});
    game.field(28, AlignmentAt, 1,
               {"lawful good", "neutral good", "chaotic good", "lawful neutral", "true neutral",
                "chaotic neutral", "lawful evil", "neutral evil", "chaotic evil"});
    game.field(29, AgeAt, 2).field(30, Flags1At, 1).field(31, Flags1At + 1, 1);
    for (int k = 0; k < 8; ++k)
        game.field(32 + k, OriginalAbilitiesAt + k, 1).field(40 + k, AbilitiesAt + k, 1);
    for (int k = 0; k < 5; ++k)
        game.field(55 + k, SavesAt + k, 1, {SaveNames[k]});
    for (int k = 0; k < 8; ++k)
        game.field(103 + k, ThiefAt + k, 1, {ThiefSkillNames[k]});
    game.field(111, JewelryAt, 2).field(112, GemsAt, 2).field(113, PlatinumAt, 2);
    game.field(121, ArmourAt, 1).field(122, ArmourAt + 1, 1);
    game.field(124, ArmourAt + 2, 1).field(125, ArmourAt + 3, 1);
    game.field(126, AttacksAt, 1).field(127, AttacksAt + 1, 1);
    for (int k = 0; k < 6; ++k)
        game.field(128 + k, UnarmedAt + k, 1);
    for (int k = 0; k < 3; ++k)
        game.field(136 + k, DamageAt + k, 1);
    game.field(144, MovementAt, 1).field(146, ItemLimitsAt, 1).field(173, MagicResistanceAt, 1);
    // The spells per day the standard layout lacks: cleric 3..7, mage 2..9,
    // druid 1..3.
    int at = SpellsPerDayAt;
    for (int id = 176; id <= 192; ++id)
        if (id != 181)
            game.field(id, at++, 1);
}

// The editor's values of a member: the game keeps armour class and THAC0 as
// 60 minus the number the player knows.
void EditorValues(CharacterRecord& r, const DemoSheet& m) {
    r.set(24, m.race).set(25, m.gender).set(28, m.alignment).set(29, m.age);
    for (int k = 0; k < 6; ++k) {
        const int value = m.abilities[static_cast<std::size_t>(k)];
        r.set(32 + k, value).set(40 + k, value);
    }
    r.set(39, m.abilities[6]).set(47, m.abilities[6]);
    for (int k = 0; k < 5; ++k)
        r.set(55 + k, FighterSaves[static_cast<std::size_t>(k)]);
    r.set(121, 60 - m.armourClass).set(122, 60 - m.armourClass);
    r.set(124, 60 - 18).set(125, 60 - m.thac0);
    // A fighter of level 3 attacks once a round: 2 attacks per 2 rounds;
    // unarmed 1d2.
    r.set(126, 2).set(127, 0).set(128, 1).set(129, 2).set(130, 0);
    r.set(131, 1).set(132, 2).set(133, 0);
    r.set(136, m.damage[0]).set(137, m.damage[1]).set(138, m.damage[2]);
    r.set(144, m.movement).set(113, m.platinum).set(111, 1).set(112, 2);
    r.set(146, 0x08); // fighter's items
}

// With the hit points in the extra block, the record leaves them out.
Bytes MemberRecord(const TGameData& g, const DemoMember& m, const DemoSheet& sheet, int items) {
    CharacterRecord r(g);
    r.name(m.name).set(54, m.enabled).set(53, m.status);
    if (g.extra_size == 0)
        r.set(49, m.maxHp).set(50, m.hp);
    // Fighters of level 3, "able to train" for the level-up.
    r.set(26, ClassFighter).set(70, 3).set(86, 3).set(63, m.experience);
    r.set(DemoRolled, m.maxHp).set(DemoAbleToTrain, 1);
    EditorValues(r, sheet);
    r.set(147, items);
    r.set(155, m.head).set(156, m.body).set(157, 0);
    // Fields 164..169 give the second colours by their high nibble: the
    // demo repeats 158..163 there.
    for (int i = 0; i < 12; ++i)
        r.set(158 + i, m.colours[static_cast<std::size_t>(i % 6)]);
    return r.bytes();
}

Bytes EffectRecord(const TGameData& g, int type, int duration) {
    Bytes r(static_cast<std::size_t>(g.effect_size), 0);
    r[0] = static_cast<std::uint8_t>(type);
    r[1] = static_cast<std::uint8_t>(duration & 0xFF);
    r[2] = static_cast<std::uint8_t>(duration >> 8);
    return r;
}

// One item of the demo's layout, in which weight and value are one byte
// each (the amount follows the weight, the properties the value).
Bytes ItemRecord(const TGameData& g, const DemoItem& item) {
    Bytes r(static_cast<std::size_t>(g.item_record_size), 0);
    const auto put = [&](std::int32_t position, int value) {
        r[static_cast<std::size_t>(g.item_data_start + position)] =
            static_cast<std::uint8_t>(value);
    };
    put(g.item_type_pos, 1);
    put(g.item_name_pos, item.word1);
    put(g.item_name_pos + 1, item.word2);
    put(g.item_amount_pos, 1);
    put(g.item_weight_pos, item.weight);
    put(g.item_value_pos, item.value);
    put(g.item_unidentified_pos, item.unidentified);
    return r;
}

// A small dungeon: an outer wall, two rooms and a door between them.
MapPlanes DemoMap() {
    MapPlanes map(DemoMapSide, DemoMapSide);
    map.border(7);
    for (int y = 1; y < DemoMapSide - 1; ++y)
        if (y != 6)
            map.wall(6, y, 3, 8).wall(5, y, 1, 8);
    map.wall(6, 6, 3, 9).door(6, 6, 3, 1).wall(5, 6, 1, 9).door(5, 6, 1, 1);
    for (int x = 7; x < DemoMapSide - 1; ++x)
        map.wall(x, 3, 2, 8).wall(x, 4, 0, 8);
    return map;
}

QImage DeathPicture(QRgb ground) {
    QImage picture(24, 24, QImage::Format_RGB32);
    picture.fill(ground);
    QPainter p(&picture);
    p.fillRect(9, 3, 6, 18, QColor(0xAA, 0xAA, 0xAA));
    p.fillRect(4, 8, 16, 5, QColor(0xAA, 0xAA, 0xAA));
    return picture;
}

// Maximum and current hit points, two bytes each, little-endian.
Bytes HitPointsBlock(const DemoMember& m) {
    Bytes block(DemoExtraSize, 0);
    for (const auto& [at, value] :
         {std::pair{DemoExtraMaxHp, m.maxHp}, std::pair{DemoExtraHp, m.hp}}) {
        block[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value & 0xFF);
        block[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(value >> 8);
    }
    return block;
}

// Journal entry 1 as a picture: a frame, a sketch of the cellar's two rooms
// and the entry's words on parchment.
QImage JournalPicture() {
    QImage picture(DemoJournalPictureWidth, DemoJournalPictureHeight, QImage::Format_RGB32);
    picture.fill(QColor(0x5A, 0x3A, 0x1A));
    QPainter p(&picture);
    const QRect page = picture.rect().adjusted(12, 12, -12, -12);
    p.fillRect(page, QColor(DemoJournalGround));
    p.setPen(QPen(QColor(0x5A, 0x3A, 0x1A), 3));
    p.drawRect(40, 60, 90, 150);
    p.drawRect(130, 110, 70, 50);
    p.drawLine(130, 130, 130, 140);
    QFont font("DejaVu Serif");
    font.setPixelSize(20);
    p.setFont(font);
    p.drawText(QRect(230, 50, 220, 180), Qt::AlignLeft | Qt::TextWordWrap,
               "Journal entry 1\n\nThe cellar door stands open. Behind it, stairs lead down "
               "into the dark.");
    return picture;
}

} // namespace

StringList DemoBanner() {
    return {"Tarvik demo: the demo game runs in this DOSBox window.",
            "Tarvik reads it from DOSBox's memory: its HUD strip stands above",
            "this window and its map beside it. Move the mouse onto the strip",
            "for its buttons; click the strip and press Ctrl+Q to end the demo."};
}

std::unique_ptr<DemoGame> BuildDemoGame(DemoOptions options) {
    auto demo = std::make_unique<DemoGame>();
    demo->game = MapGameDat(PartyGameDat());
    demo->game.set([](TGameData& g) {
        g.game_name = "Tarvik Demo";
        g.icon_palette = 2;
        g.journal_count = DemoJournalEntries;
    });
    EditorFields(demo->game);
    demo->game.field(DemoRolled, 0xC2, 2).field(DemoAbleToTrain, 0xC5, 1);
    demo->game.itemWords({"Sword", "Long", "Shield", "Mail", "Chain"}); // words 1..5
    demo->game.addLines({"<journal 1>", "The cellar door stands open. Behind it, stairs lead down",
                         "into the dark.", "</journal>", "<journal 2>",
                         "A note scratched into the wall: the eastern room is not", "empty.",
                         "</journal>"});
    demo->levelRules = {"@ fighter 04", "hp_add=1d10, save_1=13"};
    if (options.hitPointsInExtraBlock) {
        demo->game.set([](TGameData& g) { g.extra_size = DemoExtraSize; });
        demo->game.field(49, DemoCharacterSize + DemoExtraMaxHp, 2)
            .field(50, DemoCharacterSize + DemoExtraHp, 2);
    }
    AddMap(demo->game, 1, "Demo Cellar", 1, 2, DemoMap());
    demo->effectNames = {"+ shield",  "- poisoned",  "- cursed", "+ prayer",
                         "+ bless",   "+ strength",  "- slowed", "+ haste",
                         "- blinded", "+ invisible", "- held",   "- charmed"};
    const TGameData& g = demo->game.data();
    demo->image = std::make_unique<MemoryImage>(g);
    MemoryImage& image = *demo->image;
    image.signatures().value(g.indoors_flag_pos, 1, 1);
    std::vector<PartyMember> members;
    for (std::size_t i = 0; i < Members().size(); ++i) {
        const DemoMember& m = Members()[i];
        members.emplace_back(MemberRecord(g, m, Sheets[i], static_cast<int>(m.items.size())),
                             options.hitPointsInExtraBlock);
        if (options.hitPointsInExtraBlock)
            members.back().extra = HitPointsBlock(m);
    }
    demo->party = LayOutParty(image, g, members);
    const int effectLink = g.effect_size - 4;
    const int itemLink = 42;
    for (std::size_t i = 0; i < Members().size(); ++i) {
        const DemoMember& m = Members()[i];
        std::vector<Bytes> effects;
        for (const auto& [type, duration] : m.effects)
            effects.push_back(EffectRecord(g, type, duration));
        std::vector<Bytes> items;
        for (const DemoItem& item : m.items)
            items.push_back(ItemRecord(g, item));
        const std::int64_t record = demo->party.records[i];
        demo->effects.push_back(effects.empty() ? std::vector<std::int64_t>{}
                                                : image.chain(record + 4, effects, effectLink));
        demo->items.push_back(items.empty() ? std::vector<std::int64_t>{}
                                            : image.chain(record + 8, items, itemLink));
    }
    LayOutMap(image, g, 1, DemoMap());
    image.put(g.indoor_pos, {DemoPartyX, DemoPartyY, 2});
    return demo;
}

bool WriteDemoFolders(const DemoGame& demo, const std::string& programFolder,
                      const std::string& gameFolder) {
    const std::string data = programFolder + "Games/01. Pool of Radiance/";
    std::error_code error;
    std::filesystem::create_directories(data, error);
    std::filesystem::create_directories(gameFolder + "SAVE", error);
    if (demo.game.write(data).empty())
        return false;
    if (!WritePicture(FigureBodySheet(), data + "Body.bmp") ||
        !WritePicture(FigureHeadSheet(), data + "Head.bmp") ||
        !WritePicture(DeathPicture(qRgb(0x44, 0, 0)), data + "Death_1.bmp") ||
        !WritePicture(DeathPicture(qRgb(0x22, 0, 0)), data + "Death_2.bmp"))
        return false;
    if (!SaveLines(data + "Effects.txt", demo.effectNames) ||
        !SaveLines(data + "Levels.txt", demo.levelRules) ||
        !JournalPicture().save(QString::fromStdString(data + "JE_001.jpg"), "JPG", 95))
        return false;
    // The party has seen the western room and the corridor. The program's
    // own writer makes the file from its shared table, which is given back
    // as it was.
    const auto kept = std::make_unique<decltype(ExploredMaps)>(ExploredMaps);
    ExploredMaps = ExploredBlank;
    for (int x = 1; x <= 6; ++x)
        for (int y = 1; y < DemoMapSide - 1; ++y)
            ExploredMaps[1].explored[x][y] = 1;
    for (int x = 7; x <= 9; ++x)
        ExploredMaps[1].explored[x][6] = 1;
    const Bytes explored = ExploredToBytes();
    ExploredMaps = *kept;
    return WriteFileAtomic(gameFolder + "SAVE/Explored.dat", explored);
}

} // namespace tarvik::test
