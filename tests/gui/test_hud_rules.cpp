// Which main-page buttons the player may click in which state of the game,
// and which document each document button opens: the buttons are clicked
// through the window's mouse handler on Qt's offscreen platform, and an
// opener of the test's own, first on PATH, notes the file the shell was
// asked to open.
#include "core/map/Tarvik_Map.h"
#include "tests/gui/hud_fixture.h"
#include "tests/support/ChildProcess.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace tarvik::test {
namespace {

constexpr int H = 124;
// Pages 2 and 5 on 800 pixels: b = (800 - 54) div 8 = 93, m = 1.
int ButtonLeft(int slot) {
    return 1 + 6 + ((slot - 1) % 8) * 99;
}
int ButtonTop(int slot) {
    return H - 32 - 26 * ((slot - 1) / 8);
}

class MainPageRules : public HUDFixture {
  protected:
    void SetUp() override {
        HUDFixture::SetUp();
        PartyCount = 1;
        MapVisible = true;
        CurrentMapIndex = 1;
    }
};

struct RuleCase {
    const char* name;
    int slot;
    std::function<void()> state;
    bool disabled;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

void InCombatNow() {
    InCombat = true;
}
void SpaceRules() {
    GameData.space_rules = 1;
}
void Ready() {
    LevelUpReady = true;
}
void Nothing() {}

class ButtonEnabling : public MainPageRules, public ::testing::WithParamInterface<RuleCase> {};

// The button is drawn dark (#444444) and never hit when disabled, and in
// its grey frame (#888888) and hit when not.
TEST_P(ButtonEnabling, FollowsTheGamesState) {
    const RuleCase& c = GetParam();
    c.state();
    HUDPage = 2;
    DrawHUDPage();
    EXPECT_EQ(HUDButtons[c.slot].disabled, c.disabled ? 1 : 0);
    EXPECT_EQ(Pixel(ButtonLeft(c.slot), ButtonTop(c.slot)), c.disabled ? 0xFF444444u : 0xFF888888u);
    FindHUDButton(ButtonLeft(c.slot) + 10, ButtonTop(c.slot) + 10);
    EXPECT_EQ(HoveredHUDButton, c.disabled ? 0 : c.slot);
}

// Slots: 5 ENCAMP - FIX, 6 STORE SPELLS, 7 RESTORE SPELLS, 8 LEVEL UP,
// 12 EXPLORE MAP, 13 EDITOR.
const RuleCase RuleCases[] = {
    {"EncampFixOutOfCombat", 5, Nothing, false},
    {"EncampFixInCombat", 5, InCombatNow, true},
    {"StoreSpellsOutOfCombat", 6, Nothing, false},
    {"StoreSpellsInCombat", 6, InCombatNow, true},
    {"StoreSpellsUnderSpaceRules", 6, SpaceRules, true},
    {"RestoreSpellsOutOfCombat", 7, Nothing, false},
    {"RestoreSpellsInCombat", 7, InCombatNow, true},
    {"RestoreSpellsUnderSpaceRules", 7, SpaceRules, true},
    {"LevelUpWithoutAReadyMember", 8, Nothing, true},
    {"LevelUpWithAReadyMember", 8, Ready, false},
    {"LevelUpReadyInCombat", 8,
     [] {
         Ready();
         InCombatNow();
     },
     true},
    {"LevelUpReadyUnderSpaceRules", 8,
     [] {
         Ready();
         SpaceRules();
     },
     true},
    {"ExploreMapWithTheMapShown", 12, Nothing, false},
    {"ExploreMapWhileTheMapIsHidden", 12, [] { MapVisible = false; }, true},
    {"ExploreMapWithoutACurrentMap", 12, [] { CurrentMapIndex = 0; }, true},
    {"EditorOutOfCombat", 13, Nothing, false},
    {"EditorInCombat", 13, InCombatNow, true},
};

INSTANTIATE_TEST_SUITE_P(MainPage, ButtonEnabling, ::testing::ValuesIn(RuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Document buttons --------------------------------------------------------------

class DocumentButtons : public MainPageRules {
  protected:
    void SetUp() override {
        MainPageRules::SetUp();
        record_ = tree_.path() + "opened.txt";
        const std::string opener =
            tree_.file("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record_ + "'\n");
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        path_ = path != nullptr ? path : "";
        setenv("PATH", (tree_.path() + "bin:" + path_).c_str(), 1);
        GameFolder = tree_.path();
        ManualPath = tree_.file("Documentation/Manual.pdf", "manual");
        JournalPdfPath = tree_.file("Documentation/Adventurers Journal.pdf", "journal");
        CluebookPath = tree_.file("Documentation/Cluebook.pdf", "cluebook");
        form_ = std::make_unique<THUD_Form>();
        HUD_Form = form_.get();
    }
    void TearDown() override {
        setenv("PATH", path_.c_str(), 1);
        MainPageRules::TearDown();
    }
    // The files the opener was asked to open so far.
    StringList Opened() const {
        StringList lines;
        LoadLines(record_, lines);
        return lines;
    }

    std::string record_;
    std::string path_;
    std::unique_ptr<THUD_Form> form_;
};

TEST_F(DocumentButtons, EachOpensItsOwnDocumentOnTheMainAndTheStartPage) {
    const struct {
        int slot;
        const std::string& document;
    } buttons[] = {{2, ManualPath}, {3, JournalPdfPath}, {4, CluebookPath}};
    std::size_t opened = 0;
    for (int page : {2, 5}) {
        for (const auto& b : buttons) {
            HUDPage = page;
            DrawHUDPage();
            form_->HUD_PaintBoxMouseDown(Qt::LeftButton, {}, ButtonLeft(b.slot) + 10,
                                         ButtonTop(b.slot) + 10);
            ++opened;
            StringList lines;
            ASSERT_TRUE(WaitUntil([&] { return (lines = Opened()).size() >= opened; }))
                << "page " << page << ", slot " << b.slot << ": nothing opened";
            EXPECT_EQ(lines.size(), opened) << "page " << page << ", slot " << b.slot;
            EXPECT_EQ(lines.back(), b.document) << "page " << page << ", slot " << b.slot;
        }
    }
}

} // namespace
} // namespace tarvik::test
