// The editor's icon panel on Qt's offscreen platform: the offered tiles, the
// palette's squares and red frames at their computed places, picking a
// colour by a click, "Reset colors", the preview, and the icon fields queued
// at apply (only what the player changed).
#include "character/Tarvik_Editor_Icon.h"
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "tests/support/LevelParty.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <map>
#include <memory>

namespace tarvik {
namespace {

using namespace test;

// Process address of member 1's record; the second member in the short-record test is placed 0x100
// past it.
constexpr ProcessAddress RecordAddress = 0x10000;
// Grey expected on the outer edge of every unframed palette square and across an empty preview.
const QRgb Background = qRgb(0xAA, 0xAA, 0xAA);
const QRgb Red = qRgb(0xFF, 0x00, 0x00);

// The palettes as the icon panel's description lists them (0 and 1 alike).
const std::vector<QRgb> PaletteOne = {0x555555, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x000000, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// For palette 2 the first and ninth entries trade places, so square 0 shows 0x000000 and square 8
// shows 0x555555. Any other number returns the list unchanged.
std::vector<QRgb> PaletteOf(int iconPalette) {
    std::vector<QRgb> p = PaletteOne;
    if (iconPalette == 2) {
        std::swap(p[0], p[8]);
    }
    return p;
}

class IconPanel : public ::testing::Test {
  protected:
    // A member with the given icon fields in a game with head and body tiles
    // (or, without tiles, single icons only), shown in the panel.
    void Show(const std::map<int, std::int64_t>& fields, bool tiles = true, int iconPalette = 0) {
        // The builder's hook sets the palette number. Without tiles it zeroes the size of fields
        // 155 through 169, which leaves only the single-icon field 170 in use.
        GameDatBuilder b = PartyGameDat();
        b.set([tiles, iconPalette](TGameData& g) {
            g.icon_palette = iconPalette;
            if (!tiles) {
                for (int id = 155; id < 170; ++id) {
                    g.field_table[id].size = 0;
                }
            }
        });
        UseLevelUpGame(b);
        IconImageLists[0].assign(16, Tile(qRgb(0, 0, 0xAA)));      // 4 bodies
        IconImageLists[1].assign(6, Tile(qRgb(0xAA, 0xAA, 0xAA))); // 3 heads in the weapon's colour
        IconImageLists[2].assign(10, Tile(qRgb(0xAA, 0, 0)));      // 5 icons
        // The record starts from the game's defaults and gets a name and FieldEnabled = 1. Each
        // requested field then overrides its value, so a test names only the icon fields it cares
        // about.
        CharacterRecord r(GameData);
        r.name("ALIAS").set(FieldEnabled, 1);
        for (const auto& [id, value] : fields) {
            r.set(id, value);
        }
        // Slot 1 is also made the selected character, so the panel reads this record when it shows
        // the icon.
        PlaceMember(1, r.bytes(), RecordAddress);
        SelectedCharacter = 1;
        // The window owns the preview and the panel as children, and the panel is handed the
        // preview so it can rebuild it. A later Show replaces window_, which destroys the previous
        // widgets.
        window_ = std::make_unique<QWidget>();
        preview_ = new TEditorIconPreview(window_.get());
        panel_ = new TEditorIconPanel(window_.get(), preview_);
        // PrepareForGame runs first. ShowCharacterIcon then loads the selected member into
        // EditorIconState and the controls.
        panel_->PrepareForGame();
        panel_->ShowCharacterIcon();
    }
    void SetUp() override { ResetSharedState(); }
    // The widgets are destroyed before the shared state is reset, so none outlive the state they
    // were built from.
    void TearDown() override {
        window_.reset();
        ResetSharedState();
    }
    // A 24x24 tile in IconTransparentColor with an 8x16 block in the given colour at x 8..15, y
    // 4..19.
    static QImage Tile(QRgb colour) {
        QImage tile(24, 24, QImage::Format_RGB32);
        tile.fill(IconTransparentColor);
        for (int y = 4; y < 20; ++y) {
            for (int x = 8; x < 16; ++x) {
                tile.setPixel(x, y, colour);
            }
        }
        return tile;
    }
    // Paints onto a black image the size of Colors_PaintBox: 8 columns by 2 rows of 20-pixel
    // squares.
    QImage Palette() const {
        QImage image(160, 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        panel_->PaintColors(p);
        return image;
    }
    QImage PreviewPicture() const {
        return preview_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Only a press is sent, straight to the paint box, so the coordinates are in the paint box's
    // own pixels.
    void Click(int x, int y) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel_->Colors_PaintBox, &press);
    }
    std::map<int, std::int32_t> QueueNow(bool* changed = nullptr) {
        // Pending writes are cleared first, so the returned map holds only what this call queued.
        ResetPendingWrites();
        const bool any = panel_->QueueIconChanges();
        if (changed != nullptr) {
            *changed = any;
        }
        return QueuedFieldWrites();
    }
    std::unique_ptr<QWidget> window_;
    TEditorIconPreview* preview_ = nullptr;
    TEditorIconPanel* panel_ = nullptr;
};

TEST_F(IconPanel, TheControlsOfATileGame) {
    Show({{155, 1}, {156, 2}});
    EXPECT_EQ(panel_->title().toStdString(), " Icon ");
    EXPECT_EQ(panel_->size(), QSize(321, 113));
    EXPECT_EQ(preview_->size(), QSize(120, 120));
    EXPECT_EQ(panel_->Colors_PaintBox->size(), QSize(160, 40));
    ASSERT_EQ(panel_->Head_ComboBox->count(), 3);
    EXPECT_EQ(panel_->Head_ComboBox->itemText(0).toStdString(), "head 00");
    EXPECT_EQ(panel_->Head_ComboBox->itemText(2).toStdString(), "head 02");
    ASSERT_EQ(panel_->Body_ComboBox->count(), 4);
    EXPECT_EQ(panel_->Body_ComboBox->itemText(3).toStdString(), "body 03");
    // Twelve parts: six colour-1 parts, then six colour-2 parts. Index 8 is colour-2 face, so
    // index 6 is colour-2 weapon.
    ASSERT_EQ(panel_->Color_ComboBox->count(), 12);
    EXPECT_EQ(panel_->Color_ComboBox->itemText(0).toStdString(), "color1: weapon");
    EXPECT_EQ(panel_->Color_ComboBox->itemText(8).toStdString(), "color2: face");
    EXPECT_EQ(panel_->Color_ComboBox->currentIndex(), 0);
    // Fields 155 = 1 and 156 = 2 select head 1 and body 2. The colour list starts on part 0.
    EXPECT_EQ(panel_->Head_ComboBox->currentIndex(), 1);
    EXPECT_EQ(panel_->Body_ComboBox->currentIndex(), 2);
    EXPECT_TRUE(panel_->Large_CheckBox->isEnabled());
    EXPECT_FALSE(panel_->Colors_PaintBox->isHidden());
    EXPECT_EQ(panel_->ResetColors_Button->text().toStdString(), "Reset colors");
}

TEST_F(IconPanel, TheControlsOfASingleIconGame) {
    // With fields 155 through 169 sized 0, field 170 = 4 selects the fifth of the five icons.
    Show({{170, 4}}, false);
    ASSERT_EQ(panel_->Body_ComboBox->count(), 5);
    EXPECT_EQ(panel_->Body_ComboBox->itemText(4).toStdString(), "icon 04");
    EXPECT_EQ(panel_->Body_ComboBox->currentIndex(), 4);
    EXPECT_TRUE(panel_->Body_ComboBox->isEnabled());
    EXPECT_FALSE(panel_->Head_ComboBox->isEnabled());
    EXPECT_FALSE(panel_->Color_ComboBox->isEnabled());
    EXPECT_FALSE(panel_->Large_CheckBox->isEnabled());
    EXPECT_TRUE(panel_->Colors_PaintBox->isHidden());
    // "Reset colors" does nothing; a chosen icon is queued into field 170.
    panel_->ResetColors_ButtonClick();
    // With no colour fields in use, the reset queues nothing.
    EXPECT_TRUE(QueueNow().empty());
    panel_->Body_ComboBox->setCurrentIndex(1);
    bool changed = false;
    // Choosing icon 1 queues only field 170, and QueueIconChanges reports a change.
    EXPECT_EQ(QueueNow(&changed), (std::map<int, std::int32_t>{{170, 1}}));
    EXPECT_TRUE(changed);
}

TEST_F(IconPanel, ThePaletteSquaresAtTheirPlaces) {
    for (int iconPalette : {0, 1, 2}) {
        // Colour part 0 (colour-1 weapon) is 3: square 3 is framed.
        Show({{158, 0x53}}, true, iconPalette);
        const QImage image = Palette();
        const std::vector<QRgb> colours = PaletteOf(iconPalette);
        for (int n = 0; n < 16; ++n) {
            // Square n sits at column n % 8 and row n / 8, 20 pixels each. For example, n = 11
            // starts at x = 60, y = 20.
            const int x = 20 * (n % 8), y = 20 * (n / 8);
            // The list entries carry no alpha, and qRgb adds an opaque one so they compare equal
            // to the painted pixels.
            const QRgb fill = qRgb(qRed(colours[n]), qGreen(colours[n]), qBlue(colours[n]));
            const QRgb edge = n == 3 ? Red : Background;
            EXPECT_EQ(image.pixel(x + 10, y + 10), fill) << iconPalette << " square " << n;
            EXPECT_EQ(image.pixel(x + 2, y + 17), fill) << iconPalette << " square " << n;
            // The outermost ring (offsets 0 and 19) is grey for every square and red on the framed
            // one. The ring at offsets 1 and 18 is red only when framed and otherwise shows the
            // fill.
            EXPECT_EQ(image.pixel(x, y + 10), edge) << iconPalette << " square " << n;
            EXPECT_EQ(image.pixel(x + 19, y + 19), edge) << iconPalette << " square " << n;
            EXPECT_EQ(image.pixel(x + 1, y + 1), n == 3 ? Red : fill) << iconPalette << " " << n;
            EXPECT_EQ(image.pixel(x + 18, y + 5), n == 3 ? Red : fill) << iconPalette << " " << n;
            EXPECT_EQ(image.pixel(x + 5, y + 18), n == 3 ? Red : fill) << iconPalette << " " << n;
        }
    }
}

TEST_F(IconPanel, AClickPicksTheColourOfItsSquare) {
    // Field 158 holds colour-1 weapon 3 in its low nibble; field 164's low nibble is 0.
    Show({{158, 0x53}, {164, 0x50}});
    const QImage before = PreviewPicture();
    // 45 / 20 = column 2 and 25 / 20 = row 1, so square 8 + 2 = 10.
    Click(45, 25); // column 2, row 1
    EXPECT_EQ(EditorIconState.colours[0], 10);
    const QImage image = Palette();
    // Square 10 spans x 40..59, y 20..39. Offsets 0, 1 and 19 and the row at y 21 are red, while x
    // 42 shows palette entry 10.
    EXPECT_EQ(image.pixel(40, 30), Red);
    EXPECT_EQ(image.pixel(41, 30), Red);
    EXPECT_EQ(image.pixel(59, 30), Red);
    EXPECT_EQ(image.pixel(50, 21), Red);
    EXPECT_EQ(image.pixel(42, 30), qRgb(0x55, 0xFF, 0x55));
    // Square 3 spans x 60..79. Its edge is grey again and its inside still shows entry 3.
    EXPECT_EQ(image.pixel(60, 10), Background); // square 3 no longer framed
    EXPECT_EQ(image.pixel(61, 10), qRgb(0x00, 0xAA, 0xAA));
    // The preview was rebuilt: the tile's weapon colour changed somewhere.
    EXPECT_NE(PreviewPicture(), before);
    // Another part chosen frames its own colour.
    panel_->Color_ComboBox->setCurrentIndex(6);
    // Index 6 reads the high nibble of 0x53, which is 5. Square 5 starts at x 100, so that pixel
    // is its red left edge.
    EXPECT_EQ(Palette().pixel(100, 10), Red); // colour-2 weapon 5: square 5
}

TEST_F(IconPanel, ResetColorsQueuesTheResetBytes) {
    Show({{158, 0x00},
          {159, 0x11},
          {160, 0x22},
          {161, 0x33},
          {162, 0x44},
          {163, 0x55},
          {164, 0x00},
          {165, 0x11},
          {166, 0x22},
          {167, 0x33},
          {168, 0x44},
          {169, 0x55}});
    panel_->ResetColors_Button->click();
    // The values the reset gives to parts 0 through 11, in order.
    const std::vector<int> reset = {7, 1, 4, 6, 2, 3, 15, 9, 12, 14, 10, 11};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(EditorIconState.colours[i], reset[i]) << i;
    }
    bool changed = false;
    std::map<int, std::int32_t> expected;
    for (int i = 0; i < 6; ++i) {
        // Part i goes in the low nibble of field 158 + i and part i + 6 in its high nibble. For
        // example, 7 + 16 * 15 = 0xF7 for field 158.
        expected[158 + i] = reset[i] + 16 * reset[i + 6];
    }
    EXPECT_EQ(QueueNow(&changed), expected);
    EXPECT_TRUE(changed);
}

TEST_F(IconPanel, AColourByteHoldsBothParts) {
    Show({{158, 0x21}, {164, 0x21}});
    // (85, 5) lands in column 4, row 0, so square 4.
    Click(85, 5); // colour-1 weapon := 4
    panel_->Color_ComboBox->setCurrentIndex(6);
    // (85, 25) lands in square 12, which gives 0xC4 for field 158. Field 164 stays untouched and
    // is not queued.
    Click(85, 25); // colour-2 weapon := 12
    EXPECT_EQ(QueueNow(), (std::map<int, std::int32_t>{{158, 0xC4}}));
    // Only the changed half is replaced.
    Show({{158, 0x21}, {164, 0x21}});
    panel_->Color_ComboBox->setCurrentIndex(6);
    // (25, 25) lands in square 9. Only the high nibble of 0x21 changes, which gives 0x91.
    Click(25, 25); // colour-2 weapon := 9
    EXPECT_EQ(QueueNow(), (std::map<int, std::int32_t>{{158, 0x91}}));
}

TEST_F(IconPanel, LargeIsWrittenOnlyWhenToggled) {
    // Stored values 0, 1 and 3 all show unchecked with large = 1. Only 2 shows checked.
    for (int stored : {0, 1, 3}) {
        Show({{155, 1}, {156, 1}, {157, stored}});
        EXPECT_FALSE(panel_->Large_CheckBox->isChecked()) << stored;
        EXPECT_EQ(EditorIconState.large, 1);
        // An untouched box queues nothing, even where the stored value (0 or 3) differs from the
        // state's 1.
        EXPECT_TRUE(QueueNow().empty()) << stored;
        panel_->Large_CheckBox->click();
        EXPECT_EQ(EditorIconState.large, 2);
        bool changed = false;
        EXPECT_EQ(QueueNow(&changed), (std::map<int, std::int32_t>{{157, 2}})) << stored;
        EXPECT_TRUE(changed);
    }
    Show({{157, 2}});
    EXPECT_TRUE(panel_->Large_CheckBox->isChecked());
    panel_->Large_CheckBox->click();
    EXPECT_EQ(QueueNow(), (std::map<int, std::int32_t>{{157, 1}}));
}

TEST_F(IconPanel, HeadAndBodyChosenAreQueued) {
    Show({{155, 1}, {156, 2}});
    // A combo change updates EditorIconState right away, before anything is queued.
    panel_->Head_ComboBox->setCurrentIndex(2);
    EXPECT_EQ(EditorIconState.head, 2);
    panel_->Body_ComboBox->setCurrentIndex(0);
    EXPECT_EQ(EditorIconState.body, 0);
    EXPECT_EQ(QueueNow(), (std::map<int, std::int32_t>{{155, 2}, {156, 0}}));
}

TEST_F(IconPanel, AStoredTileBeyondTheListWritesNothing) {
    // Head 9 and body 40 lie past the 3 heads and 4 bodies offered, so both combos and both state
    // fields end up at -1.
    Show({{155, 9}, {156, 40}});
    EXPECT_EQ(panel_->Head_ComboBox->currentIndex(), -1);
    EXPECT_EQ(panel_->Body_ComboBox->currentIndex(), -1);
    EXPECT_EQ(EditorIconState.head, -1);
    EXPECT_EQ(EditorIconState.body, -1);
    // Starts true so the test shows that QueueNow writes false.
    bool changed = true;
    EXPECT_TRUE(QueueNow(&changed).empty());
    EXPECT_FALSE(changed);
}

TEST_F(IconPanel, ThePreviewOfAMonsterStaysEmpty) {
    Show({{155, 1}, {156, 1}});
    const QImage member = PreviewPicture();
    EXPECT_NE(member.pixel(40, 40), Background); // the body tile, doubled
    // A fresh grab repaints the preview, which now draws nothing for this slot.
    PartyCount = 0;                              // the slot is no party member any more
    const QImage none = PreviewPicture();
    for (const QPoint at : {QPoint(0, 0), QPoint(40, 40), QPoint(119, 119)}) {
        EXPECT_EQ(none.pixel(at), Background);
    }
}

TEST_F(IconPanel, NoPictureOfTheCharacterBeforeStays) {
    Show({{155, 1}, {156, 1}, {158, 3}});
    EXPECT_NE(PreviewPicture().pixel(40, 40), IconTransparentColor);
    // A second member whose record cannot be composed (too short).
    CharacterRecord r(GameData);
    // Member 2's record sits 0x100 past member 1's and is then cut to 16 bytes.
    PlaceMember(2, r.bytes(), RecordAddress + 0x100);
    CharacterBytes[2].resize(16);
    SelectedCharacter = 2;
    panel_->ShowCharacterIcon();
    // The preview is cleared to the transparent colour rather than keeping member 1's picture.
    EXPECT_EQ(PreviewPicture().pixel(40, 40), IconTransparentColor);
}

TEST_F(IconPanel, FillingTheControlsIsNoEdit) {
    Show({{155, 1}, {156, 2}, {157, 2}, {158, 0x12}});
    // Loading the controls from the record counts as no edit, so nothing is queued.
    EXPECT_TRUE(QueueNow().empty());
    // Showing again after a change forgets the change.
    panel_->Head_ComboBox->setCurrentIndex(0);
    // Showing again reloads the state from the record, so head returns to 1 and the pending choice
    // is dropped.
    panel_->ShowCharacterIcon();
    EXPECT_EQ(EditorIconState.head, 1);
    EXPECT_TRUE(QueueNow().empty());
}

} // namespace
} // namespace tarvik
