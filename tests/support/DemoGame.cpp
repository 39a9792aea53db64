#include "tests/support/DemoGame.h"

#include "core/Tarvik_Global_Explored.h"
#include "core/Tarvik_Global_Text.h"
#include "tests/support/IconSheets.h"

#include <QPainter>

#include <filesystem>
#include <memory>

namespace tarvik::test {

namespace {

// The level-up's fields, in the record's free room after the icon fields.
constexpr int DemoConstitution = 44, DemoRolled = 51, DemoSave1 = 55, DemoAbleToTrain = 67;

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
    std::vector<int> unidentified;            // per item: its unidentified byte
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
         {1, 0}},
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
         {1}},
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

// With the hit points in the extra block, the record leaves them out.
Bytes MemberRecord(const TGameData& g, const DemoMember& m, int items) {
    CharacterRecord r(g);
    r.name(m.name).set(54, m.enabled).set(53, m.status);
    if (g.extra_size == 0)
        r.set(49, m.maxHp).set(50, m.hp);
    // Fighters of level 3; constitution 16, save 1 at 14 and "able to
    // train" for the level-up.
    r.set(26, ClassFighter).set(70, 3).set(86, 3).set(63, m.experience);
    r.set(DemoConstitution, 16).set(DemoRolled, m.maxHp).set(DemoSave1, 14).set(DemoAbleToTrain, 1);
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

Bytes ItemRecord(const TGameData& g, int unidentified) {
    Bytes r(static_cast<std::size_t>(g.item_record_size), 0);
    r[static_cast<std::size_t>(g.item_data_start + g.item_type_pos)] = 1;
    r[static_cast<std::size_t>(g.item_data_start + g.item_amount_pos)] = 1;
    r[static_cast<std::size_t>(g.item_data_start + g.item_unidentified_pos)] =
        static_cast<std::uint8_t>(unidentified);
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
    demo->game.field(DemoConstitution, 0xC0, 1).field(DemoRolled, 0xC2, 2);
    demo->game.field(DemoSave1, 0xC4, 1).field(DemoAbleToTrain, 0xC5, 1);
    demo->game.addLines({"<journal 1>", "The cellar door stands open. Behind it, stairs lead down",
                         "into the dark.", "</journal>", "<journal 2>",
                         "A note scratched into the wall: the eastern room is not", "empty.",
                         "</journal>"});
    demo->levelRules = {"@ fighter 04", "hp_add=1d10, save_1=13"};
    if (options.hitPointsInExtraBlock) {
        demo->game.set([](TGameData& g) { g.extra_size = DemoExtraSize; });
        demo->game.field(49, PartyCharacterSize + DemoExtraMaxHp, 2)
            .field(50, PartyCharacterSize + DemoExtraHp, 2);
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
    for (const DemoMember& m : Members()) {
        members.emplace_back(MemberRecord(g, m, static_cast<int>(m.unidentified.size())),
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
        for (int unidentified : m.unidentified)
            items.push_back(ItemRecord(g, unidentified));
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
