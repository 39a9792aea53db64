#pragma once
// The HUD's drawing state for the widget tests: a game definition with the
// party layout, a party of members with status texts, the strip's bitmap and
// the layout values, and counters of pixels by colour.
#include "core/Tarvik_Global.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Viewer.h"
#include "session/Tarvik_Main_Loop.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

namespace tarvik::test {

class HUDFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSharedState();
        game_ = PartyGameDat();
        game_.set([](TGameData& g) { g.journal_count = 3; });
        ASSERT_FALSE(game_.write(tree_.path()).empty());
        ASSERT_TRUE(LoadGameData(tree_.path())) << GameDataError;
        DataFolder = tree_.path();
        ExeFolder = tree_.path();
        Settings.game_slot = 1;
        // The members' pictures and the dead's as a session makes them.
        for (auto& pictures : IconPictures)
            for (auto& picture : pictures) {
                picture = QImage(48, 48, QImage::Format_RGB32);
                picture.fill(0xFF555555u);
            }
        for (auto& death : DeathBitmaps) {
            death = QImage(48, 48, QImage::Format_RGB32);
            death.fill(Qt::black);
        }
        Strip(800, 124);
    }
    void TearDown() override { ResetSharedState(); }

    // A strip W x H with the layout values LayoutHUD gives for that width.
    void Strip(int w, int h) {
        HUDBitmap = QImage(w, h, QImage::Format_RGB32);
        HUDBitmap.fill(Qt::black);
        HUDHelpFontHeight = std::min(18, static_cast<int>(std::nearbyint(w / 70.0)));
        HUDButtonFontHeight = std::min(18, static_cast<int>(std::nearbyint(w / 80.0)));
        HUDPanelFontHeight = std::min(17, static_cast<int>(std::nearbyint(w / 60.0)));
        HUDLineHeight = Metrics("Arial narrow", HUDPanelFontHeight).height();
    }

    static QFontMetrics Metrics(const char* family, int height) {
        QFont font(QString::fromLatin1(family));
        font.setPixelSize(height);
        font.setStyleStrategy(QFont::NoAntialias);
        return QFontMetrics(font);
    }

    // Member Slot with the status value Status (0 "okay", 1 "unconscious").
    void Member(int slot, const std::string& name, int hp, int maxHp, int enabled = 1,
                int status = 0) {
        CharacterRecord r(game_.data());
        r.name(name).set(49, maxHp).set(50, hp).set(54, enabled).set(53, status);
        CharacterBytes[slot] = r.bytes();
        tcharacter& c = Party[slot];
        c.name = name;
        c.address = 0x10000 + 0x100 * slot;
        c.hit_points_current = hp;
        c.hit_points_maximum = maxHp;
        c.enabled = enabled;
        PartyCount = std::max(PartyCount, slot);
    }

    // Pixels of Colour in (x1, y1)-(x2, y2), right and bottom excluded.
    static int Count(QRgb colour, int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = std::max(0, y1); y < std::min(y2, HUDBitmap.height()); ++y)
            for (int x = std::max(0, x1); x < std::min(x2, HUDBitmap.width()); ++x)
                n += HUDBitmap.pixel(x, y) == colour ? 1 : 0;
        return n;
    }
    static QRgb Pixel(int x, int y) { return HUDBitmap.pixel(x, y); }

    TempTree tree_{"hud"};
    GameDatBuilder game_;
};

} // namespace tarvik::test
