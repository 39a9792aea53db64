// Pending field writes, FIX STATS and FIX DRAIN against real DOSBox: after
// each operation the member's record in DOSBox's memory must differ from
// what it was in exactly the fields the operation changes.
#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "core/character/Tarvik_Level.h"
#include "overlays/Tarvik_HUD.h"
#include "session/Tarvik_Main_PartyLoading.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/LevelParty.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/PartyDosBox.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <map>

namespace tarvik::test {
namespace {

constexpr int BlockField = FieldMageSpells1 + 8; // mage_spells_9, in the extra block
constexpr int ExtraSize = 0x20;

// The bytes of a record with some fields set (each with its own size).
Bytes WithFields(const Bytes& record, const std::map<int, std::int64_t>& fields) {
    CharacterRecord r(GameData);
    r.bytes() = record;
    for (const auto& [id, value] : fields) {
        r.set(id, value);
    }
    return r.bytes();
}

// The bytes that differ between two memories: index -> new value.
std::map<std::size_t, int> Changed(const Bytes& before, const Bytes& after) {
    std::map<std::size_t, int> changed;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] != after[i]) {
            changed[i] = after[i];
        }
    }
    if (before.size() != after.size()) {
        changed[std::max(before.size(), after.size())] = -1; // a memory that could not be read
    }
    return changed;
}

class LevelUpInDosBox : public ::testing::Test {
  protected:
    void SetUp() override { ResetSharedState(); }
    void TearDown() override { ResetSharedState(); }
    // A level-up game (known spells as bits when bitMask) with an extra
    // block holding mage_spells_9, and one member built from Fields.
    void Launch(const std::map<int, std::int64_t>& fields, bool bitMask = false) {
        GameDatBuilder b = LevelUpGameDat(bitMask);
        b.set([](TGameData& g) { g.extra_size = ExtraSize; });
        b.field(BlockField, 0x100 + 8, 1);
        CharacterRecord r(b.data());
        r.name("ALIAS").set(FieldClass, ClassFighter).set(FieldEnabled, 1);
        for (const auto& [id, value] : fields) {
            r.set(id, value);
        }
        PartyMember m{r.bytes(), true};
        m.extra.assign(ExtraSize, 0);
        ASSERT_TRUE(game.Launch(b, {m}));
    }

    void Load() {
        PartyCount = 1;
        LoadParty();
        ASSERT_EQ(PartyCount, 1);
        ASSERT_NE(Party[1].address, 0u);
    }

    PartyDosBox game;
};

// Each queued value with its field's size; a value its field cannot hold
// is refused, or held at the field's limit, never wrapped.
TEST_F(LevelUpInDosBox, AFlushWritesExactlyTheQueuedFieldsWithTheirSize) {
    Launch({{FieldHitPointsMaximum, 20}, {FieldLevelFighter, 3}});
    Load();
    const Bytes before = game.Record(1);
    SelectedCharacter = 1;
    ResetPendingWrites();
    ASSERT_TRUE(QueueFieldWrite(FieldHitPointsMaximum, 300));                 // 2 bytes: 44, 1
    ASSERT_FALSE(QueueFieldWrite(FieldSave1, 300));                           // 1 byte: refused
    ASSERT_TRUE(QueueFieldWrite(FieldSave1, 300, TBeyondRange::HoldAtLimit)); // 255
    ASSERT_TRUE(QueueFieldWrite(BlockField, 7));                              // in the extra block
    ASSERT_TRUE(QueueFieldWrite(FieldLevelFighter, 4));
    ASSERT_TRUE(QueueFieldWrite(FieldLevelFighter, 5)); // replaces the 4
    EXPECT_TRUE(WritePendingFields());
    Bytes expected = before;
    expected[0x2C] = 44;
    expected[0x2D] = 1;
    expected[0xB8] = 255;
    expected[0x42] = 5;
    EXPECT_EQ(game.Record(1), expected);
    Bytes block(ExtraSize, 0);
    block[8] = 7;
    EXPECT_EQ(game.Block(1), block);
}

TEST_F(LevelUpInDosBox, TheSpellMaskChangesOnlyTheQueuedBitsOfTheMaskAsTheGameHoldsIt) {
    Launch({{FieldLevelFighter, 3}, {FieldKnownSpells, 0x00010001}}, true); // bits 1 and 17
    Load();
    // The game learns bit 2 after Tarvik read the record.
    game.PokeMember(1, 0x70, {0x03});
    const Bytes before = game.Record(1);
    SelectedCharacter = 1;
    ResetPendingWrites();
    ASSERT_TRUE(QueueKnownSpell(2, 1, 1, true));  // bit 9 on
    ASSERT_TRUE(QueueKnownSpell(2, 2, 1, false)); // bit 17 off
    EXPECT_TRUE(WritePendingFields());
    Bytes expected = before;
    expected[0x71] = 0x01; // bit 9
    expected[0x72] = 0x00; // bit 17 cleared
    EXPECT_EQ(game.Record(1), expected);
    // Without queued spells the mask is not written at all.
    game.PokeMember(1, 0x70, {0xFF});
    ResetPendingWrites();
    ASSERT_TRUE(QueueFieldWrite(FieldSave1, 9));
    EXPECT_TRUE(WritePendingFields());
    const Bytes after = game.Record(1);
    ASSERT_GT(after.size(), 0x70u) << "the record could not be read from DOSBox";
    EXPECT_EQ(after[0x70], 0xFF);
}

TEST_F(LevelUpInDosBox, FixStatsAtAPartyLoadChangesExactlyTheRebuiltFields) {
    Launch({{FieldLevelFighter, 5},
            {FieldSave1, 13},
            {FieldAcBase, 50},
            {FieldAcCurrent, 48},
            {FieldThac0Base, 44},
            {FieldThac0Current, 44},
            {FieldHitPointsMaximum, 30},
            {FieldConCurrent, 18},
            {FieldRace, 1}});
    UseLevelRules("@ fighter 05\nhp_add=1d10, save_1=11, ac_base=51, thac0_base=45, "
                  "race=2, thief_2=60, attacks=3\n");
    const Bytes before = game.Record(1);
    Settings.fix_stats = 1;
    Load();
    Settings.fix_stats = 0;
    EXPECT_EQ(game.Record(1), WithFields(before, {{FieldSave1, 11},
                                                  {FieldAcBase, 51},
                                                  {FieldAcCurrent, 49},
                                                  {FieldThac0Base, 45},
                                                  {FieldThac0Current, 45},
                                                  {126, 3}}));
}

TEST_F(LevelUpInDosBox, FixDrainRestoresFromTheSnapshotOfTheRecord) {
    const std::map<int, std::int64_t> whole = {
        {FieldLevelFighter, 7},      {FieldLevelHighest1, 7}, {FieldExperience, 70000},
        {FieldHitPointsMaximum, 60}, {FieldSave1, 10},        {FieldThac0Base, 46}};
    Launch(whole);
    Load(); // the snapshot is taken while the member is not drained
    const Bytes undrained = game.Record(1);
    // The game drains two levels.
    const Bytes drained = WithFields(undrained, {{FieldLevelFighter, 5},
                                                 {FieldLevelHighest1, 5},
                                                 {FieldExperience, 30000},
                                                 {FieldHitPointsMaximum, 45},
                                                 {FieldSave1, 12},
                                                 {FieldThac0Base, 44},
                                                 {FieldDrainedLevels, 2},
                                                 {FieldDrainedHps, 15},
                                                 {FieldHighestLevelFighter, 7}});
    game.PokeMember(1, 0, drained);
    ASSERT_EQ(RefreshParty(), 0);
    ASSERT_EQ(Party[1].drained, 2);
    RestoreDrainedLevels();
    // The game's own mark of the highest level is not part of the restore.
    EXPECT_EQ(game.Record(1), WithFields(undrained, {{FieldDrainedLevels, 0},
                                                     {FieldDrainedHps, 0},
                                                     {FieldHighestLevelFighter, 7}}));
}

TEST_F(LevelUpInDosBox, FixDrainWithoutSnapshotUsesTheHighestLevels) {
    Launch({{FieldLevelFighter, 5},
            {FieldLevelHighest1, 5},
            {FieldHighestLevelFighter, 7},
            {FieldExperience, 30000},
            {64, 70000},
            {FieldHitPointsMaximum, 45},
            {52, 60},
            {89, 3}});              // a cleric mark of a class the fighter does not have
    Load();                         // drained from the start: no snapshot
    ASSERT_EQ(Party[1].drained, 5); // 2 fighter levels + the 3 of the cleric mark
    const Bytes before = game.Record(1);
    RestoreDrainedLevels();
    EXPECT_EQ(game.Record(1), WithFields(before, {{FieldLevelFighter, 7},
                                                  {FieldLevelHighest1, 7},
                                                  {FieldHighestLevelFighter, 0},
                                                  {FieldExperience, 70000},
                                                  {64, 0},
                                                  {FieldHitPointsMaximum, 60},
                                                  {52, 0}}));
}

class LevelerInDosBox : public LevelUpInDosBox {
  protected:
    void SetUp() override {
        LevelUpInDosBox::SetUp();
        EnsureApplication();
    }
    void TearDown() override {
        Leveler_Form = nullptr;
        form_.reset();
        LevelUpInDosBox::TearDown();
    }
    // The worked fighter example, ready for level 5, and the level-up dialog
    // of its session (made once the launch has reset the shared state).
    void ReadyFighter(std::string_view rules) {
        Launch(ReadyFighterFields());
        form_ = std::make_unique<TLeveler_Form>();
        Leveler_Form = form_.get();
        UseLevelRules(rules);
        Load();
    }
    // The whole DOS memory of the image as DOSBox holds it.
    Bytes Memory() { return game.Peek(FirstImageOffset, DosImageSize); }
    // The whole memory with the fighter's record changed in Fields.
    Bytes MemoryWith(const Bytes& memory, const std::map<int, std::int64_t>& fields) {
        const std::size_t at =
            static_cast<std::size_t>(game.layout.records.at(0) - FirstImageOffset);
        const std::size_t size = static_cast<std::size_t>(GameData.character_size);
        const Bytes record(memory.begin() + static_cast<std::ptrdiff_t>(at),
                           memory.begin() + static_cast<std::ptrdiff_t>(at + size));
        const Bytes changed = WithFields(record, fields);
        Bytes expected = memory;
        std::copy(changed.begin(), changed.end(),
                  expected.begin() + static_cast<std::ptrdiff_t>(at));
        return expected;
    }
    // The game trains the fighter itself (same record, same name): level 5,
    // hit points 50 of 50, save 1 at 11.
    void GameTrainsTheFighter() {
        game.PokeMember(1, 0,
                        WithFields(game.Record(1), {{FieldLevelFighter, 5},
                                                    {FieldLevelHighest1, 5},
                                                    {FieldHitPointsMaximum, 50},
                                                    {FieldHitPointsCurrent, 50},
                                                    {FieldSave1, 11}}));
    }
    std::unique_ptr<TLeveler_Form> form_;
};

TEST_F(LevelerInDosBox, LevelUpThroughTheDialogWritesTheComputedFieldsAndNothingElse) {
    ReadyFighter("@ fighter 05\nhp_add=1d10, save_1=12\n");
    const Bytes before = game.Record(1);
    ASSERT_TRUE(LevelUpReady);
    OpenLeveler();
    ASSERT_TRUE(form_->isVisible()) << LevelUpErrorText;
    EXPECT_EQ(form_->Level_Panel->text(), "IS READY TO ADVANCE AS FIGHTER TO LEVEL 5");
    // 1d10 at its maximum roll and +2 for constitution 16: 30 + 12.
    EXPECT_EQ(form_->Changes_Memo->toPlainText(),
              "+12 Hit Points\nSave 1 (paralyzation, poison or death magic) -> 12");
    form_->LevelUp_Button->click();
    EXPECT_EQ(game.Record(1), WithFields(before, LevelledFighterFields()));
    EXPECT_EQ(game.Block(1), Bytes(ExtraSize, 0));
}

TEST_F(LevelerInDosBox, AClassWithoutAnEntryShowsTheMessageAndChangesNothing) {
    ReadyFighter("@ fighter 06\nhp_add=1d10\n");
    const Bytes before = game.Record(1);
    std::string text;
    AnswerBox(&text, QMessageBox::Ok);
    OpenLeveler();
    const std::string line = "Can not find level-up info for id \"@ fighter 05\" in Levels.txt.";
    EXPECT_EQ(LevelUpErrorText, line + "\r\n");
    EXPECT_EQ(text.substr(0, line.size()), line);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(game.Record(1), before);
}

TEST_F(LevelerInDosBox, AnotherCharacterInTheRecordIsNeverGivenTheLevelUp) {
    ReadyFighter("@ fighter 05\nhp_add=1d10, save_1=12\n");
    OpenLeveler();
    ASSERT_TRUE(form_->isVisible()) << LevelUpErrorText;
    // The game loads another character into the same record, and no tick
    // has read it since.
    game.PokeMember(1, NameOffset - 1, {3, 'Z', 'E', 'D', 0, 0});
    const Bytes before = game.Record(1);
    std::string why;
    AnswerBox(&why, QMessageBox::Ok);
    form_->LevelUp_Button->click();
    EXPECT_EQ(game.Record(1), before);
    // The dialog prepared the level-up afresh, for the character there now,
    // and said why it wrote nothing.
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->Name_Panel->text(), "ZED");
    EXPECT_EQ(why.substr(0, 72),
              "Nothing was written: the party changed since this level-up was prepared.");
}

// The level-up was prepared from hit points 30 and save 1 at 14; by the
// commit the game holds other values. Nothing is written: the dialog shows
// the level-up prepared from the game's values, and that one is written.
TEST_F(LevelerInDosBox, ALevelUpPreparedBeforeTheGameTrainedTheCharacterIsPreparedAgain) {
    ReadyFighter("@ fighter 05\nhp_add=1d10, save_1=12\n@ fighter 06\nhp_add=1d10, save_1=10\n");
    OpenLeveler();
    ASSERT_TRUE(form_->isVisible()) << LevelUpErrorText;
    GameTrainsTheFighter();
    const Bytes trained = Memory();
    ASSERT_FALSE(trained.empty());
    std::string why;
    AnswerBox(&why, QMessageBox::Ok);
    form_->LevelUp_Button->click();
    EXPECT_EQ(Changed(trained, Memory()), (std::map<std::size_t, int>{}));
    EXPECT_EQ(why.substr(0, 77),
              "Nothing was written: the game changed ALIAS since this level-up was prepared:");
    ASSERT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->Level_Panel->text(), "IS READY TO ADVANCE AS FIGHTER TO LEVEL 6");
    EXPECT_EQ(form_->Changes_Memo->toPlainText(),
              "+12 Hit Points\nSave 1 (paralyzation, poison or death magic) -> 10");
    form_->LevelUp_Button->click();
    // 50 + 12 on maximum and current, the rolled 30 + 12.
    EXPECT_EQ(Changed(trained, Memory()),
              Changed(trained, MemoryWith(trained, {{FieldHitPointsMaximum, 62},
                                                    {FieldHitPointsCurrent, 62},
                                                    {51, 42},
                                                    {FieldSave1, 10},
                                                    {FieldLevelFighter, 6},
                                                    {FieldLevelHighest1, 6},
                                                    {67, 0}})));
    EXPECT_FALSE(form_->isVisible());
}

// Without a level-up from the game's new values the dialog closes and says
// why; nothing is written.
TEST_F(LevelerInDosBox, ALevelUpPreparedBeforeTheGameTrainedTheCharacterWritesNothing) {
    ReadyFighter("@ fighter 05\nhp_add=1d10, save_1=12\n");
    OpenLeveler();
    ASSERT_TRUE(form_->isVisible()) << LevelUpErrorText;
    GameTrainsTheFighter();
    const Bytes trained = Memory();
    ASSERT_FALSE(trained.empty());
    std::string text;
    AnswerBox(&text, QMessageBox::Ok);
    form_->LevelUp_Button->click();
    EXPECT_EQ(text.substr(0, 20), "Nothing was written:");
    EXPECT_NE(text.find("Can not find level-up info for id \"@ fighter 06\" in Levels.txt."),
              std::string::npos)
        << text;
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(Changed(trained, Memory()), (std::map<std::size_t, int>{}));
}

// ---- The commit reads the game again ------------------------------------------

using Fields = std::map<int, std::int64_t>;

// The message boxes a click shows, answered with Button and their texts kept,
// until Stop.
struct BoxAnswers {
    std::vector<std::string> texts;
    bool active = true;
};
void AnswerBoxesWhile(const std::shared_ptr<BoxAnswers>& answers,
                      QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [answers, button] {
        if (!answers->active) {
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            answers->texts.push_back(box->text().toStdString());
            box->done(button);
        }
        AnswerBoxesWhile(answers, button);
    });
}

// What the game does while the dialog is open, and what the first click on
// "Level up" must then leave: nothing written into the whole emulated
// memory, the dialog showing the level-up computed afresh (or gone) and the
// box saying why. A second click then writes Written into the record of the
// member shown (none: the dialog is gone and nothing more is clicked).
struct CommitCase {
    const char* name;
    Fields alias;        // member 1, a fighter of level 4 ready for level 5 (ReadyFighterFields)
    Fields boris;        // member 2, not ready unless the case says so
    Fields gameSets;     // member 1's fields the game changes while the dialog is open
    bool combat = false; // the game starts a combat
    bool partyShrinks = false;    // the game takes member 2 out of the party
    const char* level = "";       // the level panel after the first click ("": hidden)
    const char* changes = "";     // and the changes shown
    std::vector<std::string> why; // pieces of the box's text ({}: no box)
    Fields written;               // by the second click, into member 1's record
};

const std::string Save1Line = "Save 1 (paralyzation, poison or death magic) -> ";
const char* const Rules = "@ fighter 05\nhp_add=1d10, save_1=12\n"
                          "@ thief 05\nthief_1=30\n"
                          "@ fighter 06\nsave_1=12\n";

const CommitCase CommitCases[] = {
    {"ConstitutionRises",
     {},
     {},
     {{FieldConCurrent, 18}},
     false,
     false,
     "IS READY TO ADVANCE AS FIGHTER TO LEVEL 5",
     "+14 Hit Points\n",
     {"Nothing was written: the game changed ALIAS since this level-up was prepared:",
      "Con current 16 -> 18", "The level-up shown now is computed from what the game holds now."},
     {{FieldHitPointsMaximum, 44},
      {FieldHitPointsCurrent, 44},
      {FieldHitPointsRolled, 44},
      {FieldSave1, 12},
      {FieldLevelFighter, 5},
      {FieldLevelHighest1, 5},
      {FieldAbleToTrain, 0}}},
    {"DexterityFallsForAFighterThief",
     {{FieldClass, ClassFighterThief},
      {FieldLevelFighter, 5},
      {FieldLevelThief, 4},
      {FieldLevelHighest1, 5},
      {FieldDexCurrent, 17},
      {FieldThief1, 20}},
     {},
     {{FieldDexCurrent, 12}},
     false,
     false,
     "IS READY TO ADVANCE AS THIEF TO LEVEL 5",
     "Thief skill 1 (pick pockets) -> 30",
     {"Dex current 17 -> 12"},
     {{FieldThief1, 30}, {FieldLevelThief, 5}, {FieldAbleToTrain, 0}}},
    {"ExperienceGone",
     {},
     {},
     {{FieldExperience, 0}},
     false,
     false,
     "",
     "",
     {"Experience 5000000 -> 0", "No characters found to level-up!"},
     {}},
    {"ASaveNotQueuedChanges",
     {{FieldSave1, 11}},
     {},
     {{FieldSave1, 15}},
     false,
     false,
     "IS READY TO ADVANCE AS FIGHTER TO LEVEL 5",
     "+12 Hit Points\n",
     {"Save 1 11 -> 15"},
     {{FieldHitPointsMaximum, 42},
      {FieldHitPointsCurrent, 42},
      {FieldHitPointsRolled, 42},
      {FieldSave1, 12},
      {FieldLevelFighter, 5},
      {FieldLevelHighest1, 5},
      {FieldAbleToTrain, 0}}},
    // The dialog says "+12 Hit Points"; the level-up adds them to the
    // maximum and the rolled hit points as the game holds them at the commit,
    // never to the ones it held when the dialog was shown.
    {"TheGameRaisesTheMaximumHitPoints",
     {},
     {},
     {{FieldHitPointsMaximum, 40}},
     false,
     false,
     "IS READY TO ADVANCE AS FIGHTER TO LEVEL 5",
     "+12 Hit Points\n",
     {"Hit points maximum 30 -> 40"},
     {{FieldHitPointsMaximum, 52},
      {FieldHitPointsCurrent, 52},
      {FieldHitPointsRolled, 42},
      {FieldSave1, 12},
      {FieldLevelFighter, 5},
      {FieldLevelHighest1, 5},
      {FieldAbleToTrain, 0}}},
    {"TheGameLowersTheRolledHitPoints",
     {},
     {},
     {{FieldHitPointsRolled, 25}},
     false,
     false,
     "IS READY TO ADVANCE AS FIGHTER TO LEVEL 5",
     "+12 Hit Points\n",
     {"Hit points rolled 30 -> 25"},
     {{FieldHitPointsMaximum, 42},
      {FieldHitPointsCurrent, 42},
      {FieldHitPointsRolled, 37},
      {FieldSave1, 12},
      {FieldLevelFighter, 5},
      {FieldLevelHighest1, 5},
      {FieldAbleToTrain, 0}}},
    // Hit points at their cap and the next level's entry with the same
    // save: only the level tells the two level-ups apart.
    {"TheGameRaisesOnlyTheLevel",
     {{FieldHitPointsMaximum, 255}, {FieldHitPointsCurrent, 255}, {FieldHitPointsRolled, 255}},
     {},
     {{FieldLevelFighter, 5}},
     false,
     false,
     "IS READY TO ADVANCE AS FIGHTER TO LEVEL 6",
     "",
     {"Level fighter 4 -> 5"},
     {{FieldSave1, 12}, {FieldLevelFighter, 6}, {FieldLevelHighest1, 6}, {FieldAbleToTrain, 0}}},
    {"ACombatStarts", {}, {}, {}, true, false, "", "", {}, {}},
    {"ThePartyShrinks",
     {{FieldExperience, 0}},
     ReadyFighterFields(),
     {},
     false,
     true,
     "",
     "",
     {"Nothing was written: the party changed since this level-up was prepared."},
     {}},
};

class LevelerCommitInDosBox : public LevelerInDosBox {
  protected:
    // Two members, ALIAS and BORIS, each a fighter without experience; the
    // level-up dialog of their session.
    void LaunchParty() {
        GameDatBuilder b = LevelUpGameDat();
        std::vector<PartyMember> members;
        for (const char* name : {"ALIAS", "BORIS"}) {
            CharacterRecord r(b.data());
            r.name(name).set(FieldClass, ClassFighter).set(FieldEnabled, 1);
            members.push_back(PartyMember{r.bytes()});
        }
        ASSERT_TRUE(game.Launch(b, members));
        form_ = std::make_unique<TLeveler_Form>();
        Leveler_Form = form_.get();
        UseLevelRules(Rules);
        image_ = Memory();
        ASSERT_FALSE(image_.empty());
    }
    // The image as laid out, the members' records changed by the case, the
    // party loaded and LEVEL UP clicked on the strip.
    void Open(const Fields& aliasFields, const Fields& borisFields = {}) {
        game.Poke(FirstImageOffset, image_);
        Fields alias = ReadyFighterFields();
        for (const auto& [id, value] : aliasFields) {
            alias[id] = value;
        }
        game.PokeMember(1, 0, WithFields(game.Record(1), alias));
        game.PokeMember(2, 0, WithFields(game.Record(2), borisFields));
        form_->hide();
        PartyCount = 2;
        LoadParty();
        ASSERT_EQ(PartyCount, 2);
        OpenLeveler();
        ASSERT_TRUE(form_->isVisible()) << LevelUpErrorText;
    }
    // What the game does while the dialog is open.
    void GameActs(const CommitCase& c) {
        game.PokeMember(1, 0, WithFields(game.Record(1), c.gameSets));
        if (c.combat) {
            game.PokeMember(1, 0x14, {0x10, 0x00, 0x00, 0x30}); // a combat pointer
        }
        if (c.partyShrinks) {
            game.PokeMember(1, 0, {0, 0, 0, 0}); // the chain ends after ALIAS
            game.Poke(PartySizePos, {1});
        }
    }
    // Clicks "Level up"; the texts of the boxes it showed.
    std::vector<std::string> ClickLevelUp() {
        auto answers = std::make_shared<BoxAnswers>();
        AnswerBoxesWhile(answers, QMessageBox::Ok);
        form_->LevelUp_Button->click();
        answers->active = false;
        return answers->texts;
    }
    // The bytes of member 1's record that Fields change, at game offsets.
    std::map<std::int64_t, std::uint8_t> InRecord(const Fields& fields) {
        const Bytes record = game.Record(1);
        const Bytes changed = WithFields(record, fields);
        std::map<std::int64_t, std::uint8_t> bytes;
        for (std::size_t k = 0; k < record.size(); ++k) {
            if (record[k] != changed[k]) {
                bytes[game.layout.records.at(0) + static_cast<std::int64_t>(k)] = changed[k];
            }
        }
        return bytes;
    }
    Bytes Whole() { return game.dosbox->EmulatedMemory(game.base); }

    Bytes image_;
};

TEST_F(LevelerCommitInDosBox, ACommitWritesOnlyTheLevelUpTheGameStillGivesAndSaysWhyNot) {
    LaunchParty();
    for (const CommitCase& c : CommitCases) {
        SCOPED_TRACE(c.name);
        Open(c.alias, c.boris);
        GameActs(c);
        const Bytes before = Whole();
        ASSERT_FALSE(before.empty());
        const std::vector<std::string> boxes = ClickLevelUp();
        EXPECT_EQ(MemoryChanges(before, Whole()), (std::map<std::int64_t, std::uint8_t>{}));
        const bool shown = c.level[0] != '\0';
        EXPECT_EQ(form_->isVisible(), shown);
        if (shown) {
            EXPECT_EQ(form_->Level_Panel->text().toStdString(), c.level);
            EXPECT_NE(form_->Changes_Memo->toPlainText().toStdString().find(c.changes),
                      std::string::npos)
                << form_->Changes_Memo->toPlainText().toStdString();
        }
        EXPECT_EQ(boxes.size(), c.why.empty() ? 0u : 1u);
        for (const std::string& piece : c.why) {
            const std::string box = boxes.empty() ? "" : boxes[0];
            EXPECT_NE(box.find(piece), std::string::npos) << box;
        }
        if (c.written.empty()) {
            continue;
        }
        const auto expected = InRecord(c.written);
        const Bytes shownNow = Whole();
        EXPECT_EQ(ClickLevelUp(), std::vector<std::string>{});
        EXPECT_EQ(MemoryChanges(shownNow, Whole()), expected);
    }
}

// The dialog was hidden (the overlays went with the emulator window, say)
// while the player read the former paladin's warning: Yes writes nothing.
TEST_F(LevelerCommitInDosBox, ADialogHiddenWhileTheWarningWasOpenWritesNothing) {
    LaunchParty();
    const Fields paladin{{FieldClass, ClassCleric},    {FieldLevelFighter, 0},
                         {FieldLevelCleric, 7},        {FieldLevelHighest1, 7},
                         {FieldFormerLevelPaladin, 7}, {FieldLevelHighest2, 7}};
    UseLevelRules("@ cleric 08\nsave_1=10\n@ paladin 01\nitem_limits=2\n@ paladin 07\nsave_1=9\n");
    Open(paladin);
    const Bytes before = Whole();
    ASSERT_FALSE(before.empty());
    std::string warning;
    WhenBoxShows([&](QMessageBox& box) {
        warning = box.text().toStdString();
        form_->hide();
        box.done(QMessageBox::Yes);
    });
    form_->LevelUp_Button->click();
    EXPECT_NE(warning.find("protection from evil"), std::string::npos) << warning;
    EXPECT_EQ(MemoryChanges(before, Whole()), (std::map<std::int64_t, std::uint8_t>{}));
}

// A rule's result beyond a one-byte field is held at 255: the dialog says
// so and DOSBox gets 255 (not 260 wrapped to 4).
TEST_F(LevelerCommitInDosBox, AThiefSkillBeyondItsByteIsWrittenAs255) {
    LaunchParty();
    const Fields thief{
        {FieldClass, ClassFighterThief}, {FieldLevelFighter, 5}, {FieldLevelThief, 4},
        {FieldLevelHighest1, 5},         {FieldDexCurrent, 18},  {FieldThief1, 60}};
    UseLevelRules("@ thief 05\nthief_1=250\n");
    Open(thief);
    EXPECT_EQ(form_->Changes_Memo->toPlainText().toStdString(),
              "Thief skill 1 (pick pockets) -> 255");
    const auto expected =
        InRecord({{FieldThief1, 255}, {FieldLevelThief, 5}, {FieldAbleToTrain, 0}});
    const Bytes before = Whole();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(ClickLevelUp(), std::vector<std::string>{});
    EXPECT_EQ(MemoryChanges(before, Whole()), expected);
}

// DOSBox is gone when Level up is clicked: the player is told, the log has
// it.
TEST_F(LevelerInDosBox, ALevelUpIntoAGameThatIsGoneIsToldAndLogged) {
    ReadyFighter("@ fighter 05\nhp_add=1d10, save_1=12\n");
    OpenLeveler();
    ASSERT_TRUE(form_->isVisible()) << LevelUpErrorText;
    game.dosbox->Kill();
    ASSERT_TRUE(WaitUntil([&] { return !game.dosbox->Running(); }));
    LogLines.clear();
    std::string text;
    AnswerBox(&text, QMessageBox::Ok);
    form_->LevelUp_Button->click();
    EXPECT_EQ(text, "The level-up could not be written into the game.");
    const StringList messages = LogMessagesOf(LogLines);
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "The level-up of ALIAS could not be written: the game could not be read."),
              messages.end())
        << ::testing::PrintToString(messages);
}

// ---- An extra block the game moves ---------------------------------------------

// A game that keeps the hit points in the extra block (the maximum at +0,
// the current at +2, two bytes each). ALIAS, the worked fighter ready for
// level 5, has 99 of 99 hit points... in the block the party was loaded
// with; the game then copies the block elsewhere (30 of 30 there, or what
// the case says) and points field 4 of the record at the copy.
class MovedBlockInDosBox : public LevelerInDosBox {
  protected:
    static constexpr int MaximumAt = 0, CurrentAt = 2, BlockPointerAt = 0x0C;

    void LaunchWithBlock() {
        GameDatBuilder b = LevelUpGameDat();
        b.set([](TGameData& g) { g.extra_size = ExtraSize; });
        b.field(FieldHitPointsMaximum, 0x100 + MaximumAt, 2);
        b.field(FieldHitPointsCurrent, 0x100 + CurrentAt, 2);
        CharacterRecord r(b.data());
        r.name("ALIAS").set(FieldClass, ClassFighter).set(FieldEnabled, 1);
        for (const auto& [id, value] : ReadyFighterFields()) {
            if (id != FieldHitPointsMaximum && id != FieldHitPointsCurrent) {
                r.set(id, value);
            }
        }
        PartyMember m{r.bytes(), true};
        m.extra = Block(99, 50);
        ASSERT_TRUE(game.Launch(b, {m}, [this](MemoryImage& image, std::vector<PartyMember>&) {
            copy_ = image.allocate(ExtraSize);
        }));
        form_ = std::make_unique<TLeveler_Form>();
        Leveler_Form = form_.get();
        UseLevelRules("@ fighter 05\nhp_add=1d10, save_1=12\n");
    }
    // A block with the hit points Maximum and Current.
    static Bytes Block(int maximum, int current) {
        Bytes block(ExtraSize, 0);
        block[MaximumAt] = static_cast<std::uint8_t>(maximum);
        block[CurrentAt] = static_cast<std::uint8_t>(current);
        return block;
    }
    // The game moves ALIAS's block: a copy holding Copy, field 4 at it.
    void GameMovesTheBlock(const Bytes& copy) {
        game.Poke(copy_, copy);
        game.PokeMember(1, BlockPointerAt, FarPointerBytes(copy_));
    }
    Bytes Whole() { return game.dosbox->EmulatedMemory(game.base); }
    // Bytes of the copy that Copy changes, at game offsets.
    std::map<std::int64_t, std::uint8_t> InCopy(const Bytes& was, const Bytes& copy) {
        std::map<std::int64_t, std::uint8_t> bytes;
        for (std::size_t k = 0; k < copy.size(); ++k) {
            if (was[k] != copy[k]) {
                bytes[copy_ + static_cast<std::int64_t>(k)] = copy[k];
            }
        }
        return bytes;
    }
    bool Logged(const std::string& message) {
        const StringList messages = LogMessagesOf(LogLines);
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    std::int64_t copy_ = 0;
};

// Until the party is read again nothing is written, neither by LEVEL UP
// (prepared from the old block) nor by ENCAMP FIX; read again, the state
// holds the copy's values and both write into the copy only. The whole
// emulated memory is compared at each step.
TEST_F(MovedBlockInDosBox, NothingIsWrittenThroughABlockTheGameMovedAndTheCopyIsWrittenOnceRead) {
    LaunchWithBlock();
    Load();
    ASSERT_EQ(Party[1].hit_points_maximum, 99);
    OpenLeveler();
    ASSERT_TRUE(form_->isVisible()) << LevelUpErrorText;
    ASSERT_EQ(form_->Changes_Memo->toPlainText().toStdString(),
              "+12 Hit Points\n" + Save1Line + "12");
    GameMovesTheBlock(Block(30, 12));
    Bytes before = Whole();
    ASSERT_FALSE(before.empty());
    std::string why;
    AnswerBox(&why, QMessageBox::Ok);
    form_->LevelUp_Button->click();
    EXPECT_EQ(MemoryChanges(before, Whole()), (std::map<std::int64_t, std::uint8_t>{}))
        << "the level-up was written through the block's old place";
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(why.substr(0, 72),
              "Nothing was written: the party changed since this level-up was prepared.");

    LogLines.clear();
    HealParty(); // ENCAMP - FIX
    EXPECT_EQ(MemoryChanges(before, Whole()), (std::map<std::int64_t, std::uint8_t>{}))
        << "the encamp fix healed through the block's old place";
    EXPECT_TRUE(Logged("ENCAMP FIX: the game changed the party's records since they were "
                       "read; nothing was written."))
        << ::testing::PrintToString(LogMessagesOf(LogLines));

    // Nor does any other writer of a member's fields (the editor's queue):
    // a field of the moved block has no place to be written until then.
    ASSERT_EQ(RefreshParty(), 0);
    SelectedCharacter = 1;
    ResetPendingWrites();
    EXPECT_FALSE(QueueFieldWrite(FieldHitPointsCurrent, 40));
    WritePendingFields();
    EXPECT_EQ(MemoryChanges(before, Whole()), (std::map<std::int64_t, std::uint8_t>{}))
        << "a queued field was written through the block's old place";

    Load(); // the party read again, as the main loop does on its next tick
    EXPECT_EQ(Party[1].hit_points_maximum, 30);
    EXPECT_EQ(Party[1].hit_points_current, 12);
    HealParty();
    EXPECT_EQ(MemoryChanges(before, Whole()), InCopy(Block(30, 12), Block(30, 30)));

    before = Whole();
    const Bytes record = game.Record(1);
    OpenLeveler();
    ASSERT_TRUE(form_->isVisible()) << LevelUpErrorText;
    form_->LevelUp_Button->click();
    // 30 + 12 on the copy's maximum and current; in the record the rolled
    // 30 + 12, save 1, the levels and "able to train".
    auto expected = InCopy(Block(30, 30), Block(42, 42));
    const Bytes levelled = WithFields(record, {{FieldHitPointsRolled, 42},
                                               {FieldSave1, 12},
                                               {FieldLevelFighter, 5},
                                               {FieldLevelHighest1, 5},
                                               {FieldAbleToTrain, 0}});
    for (std::size_t k = 0; k < record.size(); ++k) {
        if (record[k] != levelled[k]) {
            expected[game.layout.records.at(0) + static_cast<std::int64_t>(k)] = levelled[k];
        }
    }
    EXPECT_EQ(MemoryChanges(before, Whole()), expected);
    EXPECT_EQ(game.Block(1), Block(99, 50)) << "the old block was written";
}

} // namespace
} // namespace tarvik::test
