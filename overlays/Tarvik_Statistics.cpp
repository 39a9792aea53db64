/*
 * Shows the hovered combatant's statistics in a window beside it. BuildCombatantStatistics finds
 * an anchor on the screen and hands it, with the slot, to TStatistics_Form::BuildFor. BuildFor
 * lays out the lines with LayOutStatistics, redraws StatisticsBitmap only when what it was drawn
 * from changed, and moves the window beside the anchor. The paint box only copies StatisticsBitmap
 * onto itself. Statistics_PaintBoxPaint has it repaint after a redraw and keeps the on-top flag
 * following the editor. Layout and drawing share the line height L, measured once from the font.
 */
#include "overlays/Tarvik_Statistics.h"

#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Widgets.h"
#include "core/map/Tarvik_Canvas.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Map_Form.h"
#include "overlays/Tarvik_Overlays.h"

#include <QCursor>
#include <QPainter>

#include <algorithm>

namespace tarvik {

// Entry i names bit i of the field; FlagNames falls back to it when the game definition's name for
// a set bit is empty.
const std::array<std::string, 8> Flags1Names = {
    "affected by dispel evil",
    "mammal",
    "penalty to hit dwarf",
    "extra damage from ranger",
    "snake",
    "penalty to hit gnome",
    "animal",
    "dwarf has bonus to hit",
};
const std::array<std::string, 8> Flags2Names = {
    "true giant",
    "may be held or charmed",
    "reptile",
    "immune to death magic",
    "immune to poison",
    "immune to decapitation",
    "immune to confusion",
    "dragon",
};

TStatistics_Form* Statistics_Form = nullptr;

namespace {

const QColor FormColor(0x69, 0x5A, 0x3D);  // #695A3D
const QColor FrameColor(0x59, 0x4A, 0x2D); // #594A2D
const QColor BarTextColor(0xEE, 0xEE, 0xEE);
const QColor GainColor(0x22, 0xFF, 0x22);
const QColor LossColor(0xFF, 0x22, 0x22);
// The width of both the window and the bitmap; the hit-point bar is L narrower on each side.
constexpr int WindowWidth = 300;
constexpr int BarHeight = 22;
constexpr int FontPoints = 9;
// The gap between the anchor and the window's near edge.
constexpr int MouseGap = 16;

// The first field of each attack's current_rolls, _dice, _modifier.
constexpr int DiceFields[2] = {FieldCurrentRolls, FieldCurrentRolls2};

// The values of the fields the game has, as "%d" joined by " / "; Strength
// also shows its exceptional part.
std::string JoinedValues(int slot, int first, int last, bool withStrength) {
    std::string text;
    // Missing fields are skipped, so " / " stands only between values that are shown.
    for (int id = first; id <= last; ++id) {
        if (!HasField(id))
            continue;
        if (!text.empty())
            text += " / ";
        text += Format("%d", GetFieldValue(slot, id));
        // Only the first value, Strength, gets the exceptional part, and only when it is above
        // zero. For example 18 with 75 gives "18 (75)", with 5 gives "18 (05)", and with 100 gives
        // "18 (00)".
        if (withStrength && id == first && HasField(FieldStrExcCurrent)) {
            const std::int32_t extra = GetFieldValue(slot, FieldStrExcCurrent);
            if (extra > 0)
                text += Format(" (%2.2d)", extra == 100 ? 0 : extra);
        }
    }
    return text;
}

// "1", "1.5", "2": half the attacks value, with a point whatever the locale.
std::string AttacksText(std::int32_t value) {
    // The field counts half attacks: 3 gives "1.5", 4 gives "2". Callers pass only values above
    // zero.
    return Format("%d", value / 2) + (value % 2 != 0 ? ".5" : "");
}

// The attack line of attacks field Field with its dice fields; empty when
// there are no attacks or the game lacks a dice field.
std::string AttackLine(int slot, int field, int firstDice) {
    const std::int32_t attacks = GetFieldValue(slot, field);
    if (attacks <= 0)
        return {};
    // The three dice fields follow one another: rolls, dice, modifier. With attacks 2 and fields
    // 2, 8, 1 the line reads "1 attacks per round (2d8+1)".
    for (int id = firstDice; id < firstDice + 3; ++id)
        if (!HasField(id))
            return {};
    return Format("%s attacks per round (%dd%d+%d)", AttacksText(attacks),
                  GetFieldValue(slot, firstDice), GetFieldValue(slot, firstDice + 1),
                  GetFieldValue(slot, firstDice + 2));
}

// The names of the set bits of a flag field: the game definition's name of
// the bit, the built-in one when it has none; "?" is left out.
StringList FlagNames(int field, const std::array<std::string, 8>& builtIn, int slot) {
    StringList names;
    if (!HasField(field))
        return names;
    const std::int32_t value = GetFieldValue(slot, field);
    // Bits at or beyond name_count get an empty name, which falls back to the built-in one.
    const std::int32_t named = GameData.field_table[static_cast<std::size_t>(field)].name_count;
    for (int bit = 0; bit < 8; ++bit) {
        if ((value & (1 << bit)) == 0)
            continue;
        // A bit beyond the field's value names has no name of its own.
        std::string name = bit < named ? GetFieldText(0, field, bit) : std::string();
        // A bit named "?" is dropped altogether rather than given the built-in name.
        if (name == "?")
            continue;
        names.push_back(name.empty() ? builtIn[static_cast<std::size_t>(bit)] : name);
    }
    return names;
}

class StatisticsPaintBox : public QWidget {
  public:
    // Paint counts go into the form's PaintEvents through the reference; the box is the form's
    // child, so the form outlives it.
    explicit StatisticsPaintBox(int& paintEvents) : paintEvents_(paintEvents) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        paintEvents_ += 1;
        QPainter painter(this);
        painter.drawImage(0, 0, StatisticsBitmap);
    }

  private:
    int& paintEvents_;
};

// The line height L: the height of "M" in "Verdana" 9 points, plus one
// (measured once).
int StatisticsLineHeight() {
    // The font and size never change, so the height is measured once on a 1x1 probe and kept for
    // the program's life.
    static const int l = [] {
        QPainter measure;
        QImage probe(1, 1, QImage::Format_RGB32);
        BeginCanvas(measure, probe);
        SetCanvasFont(measure, "Verdana", PointsToPixels(FontPoints));
        const int height = TextHeight(measure) + 1;
        measure.end();
        return height;
    }();
    return l;
}

} // namespace

std::vector<StatisticsLine> LayOutStatistics(int slot, int l, int& barTop, int& height) {
    std::vector<StatisticsLine> lines;
    const tcharacter& c = Party[static_cast<std::size_t>(slot)];
    int y = l;
    // Each line is placed at the current y, and y then moves on by Step; a step of 0 leaves the
    // next line's place unchanged.
    const auto add = [&](const std::string& text, const QColor& color, int step) {
        lines.push_back({y, text, color});
        y += step;
    };
    add(Format("%d. %s (%d,%d)", slot, c.name, c.combat_x, c.combat_y), Qt::white, 2 * l);
    // The bar's row is reserved here: it gets L above the scores plus BarHeight.
    barTop = y;
    y += l + BarHeight;
    const std::string scores = JoinedValues(slot, FieldStrCurrent, FieldTchCurrent, true);
    if (!scores.empty())
        add(Format("Scores: %s", scores), BarTextColor, l);
    const std::string saves = JoinedValues(slot, FieldSave1, FieldSave8, false);
    if (!saves.empty())
        add(Format("Saves: %s", saves), BarTextColor, l);
    // Magic resistance takes no step of its own. The 2L that follows holds its place, so AC stands
    // at the same height whether or not this line is shown.
    if (HasField(FieldMagicResistance))
        add(Format("Magic resistance: %d", GetFieldValue(slot, FieldMagicResistance)), BarTextColor,
            0);
    y += 2 * l;
    if (HasField(FieldAcCurrent))
        add(Format("AC: %d", 60 - GetFieldValue(slot, FieldAcCurrent)), BarTextColor, l);
    if (HasField(FieldThac0Current))
        add(Format("THAC0: %d", 60 - GetFieldValue(slot, FieldThac0Current)), BarTextColor, l);
    y += l;
    for (int i = 0; i < 2; ++i) {
        const std::string attack = AttackLine(slot, FieldAttacks + i, DiceFields[i]);
        if (!attack.empty())
            add(attack, BarTextColor, l);
    }
    y += l;
    bool flagLines = false;
    for (const auto& [field, names] :
         {std::pair{FieldFlags1, &Flags1Names}, std::pair{FieldFlags2, &Flags2Names}}) {
        for (const std::string& name : FlagNames(field, *names, slot)) {
            add(name, BarTextColor, l);
            flagLines = true;
        }
    }
    // The blank line after the flags is kept only when at least one flag line was added.
    if (flagLines)
        y += l;
    for (const std::string& line : EffectLists[static_cast<std::size_t>(slot)]) {
        // A leading "+" or "-" picks green or red, and the first two characters are dropped; min
        // keeps a line shorter than two characters from going past its end.
        if (line.starts_with("+"))
            add(line.substr(std::min<std::size_t>(2, line.size())), GainColor, l);
        else if (line.starts_with("-"))
            add(line.substr(std::min<std::size_t>(2, line.size())), LossColor, l);
        else
            add(line, Qt::white, l);
    }
    // One line of margin below the last line.
    height = y + l;
    return lines;
}

TStatistics_Form::TStatistics_Form() : Statistics_PaintBox(new StatisticsPaintBox(PaintEvents)) {
    // A tool window without frame that stays on top and never takes the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle("Statistics");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, FormColor);
    setPalette(palette);
    Statistics_PaintBox->setParent(this);
    Statistics_PaintBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The height is a placeholder; each BuildFor sets the real geometry.
    resize(WindowWidth, 100);
}

void TStatistics_Form::SetOnTop(bool onTop) {
    if (onTop == onTop_)
        return;
    onTop_ = onTop;
    const bool shown = isVisible();
    // Qt hides a shown window when its flags change, so it is shown again here.
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        show();
}

void TStatistics_Form::BuildFor(int slot, QPoint anchor, bool mapRightOfGame) {
    const int l = StatisticsLineHeight();
    DrawnFrom now;
    now.slot = slot;
    now.lines = LayOutStatistics(slot, l, now.barTop, now.height);
    const tcharacter& c = Party[static_cast<std::size_t>(slot)];
    now.hitPoints = c.hit_points_current;
    now.maximum = c.hit_points_maximum;
    const int width = WindowWidth;
    const int height = now.height;
    // A new cacheKey means StatisticsBitmap was replaced elsewhere since the last draw, so it is
    // drawn again even when nothing else changed.
    if (!(now == drawn_) || StatisticsBitmap.cacheKey() != drawnKey_) {
        StatisticsBitmap = QImage(width, height, QImage::Format_RGB32);
        StatisticsBitmap.fill(FormColor);
        QPainter painter;
        BeginCanvas(painter, StatisticsBitmap);
        SetCanvasFont(painter, "Verdana", PointsToPixels(FontPoints));
        // The bar writes its own "value / maximum" (an empty caption).
        DrawHUDBar(painter, l, now.barTop, width - 2 * l, BarHeight, c.hit_points_current,
                   c.hit_points_maximum, HPBarColors, false, "");
        for (const StatisticsLine& line : now.lines)
            TextOut(painter, l, line.y, line.text, line.color);
        DoubleFrame(painter, 0, 0, width, height, FrameColor);
        painter.end();
        drawn_ = std::move(now);
        drawnKey_ = StatisticsBitmap.cacheKey();
        // Tells Statistics_PaintBoxPaint that the box has to repaint.
        changed_ = true;
    }

    // For example, with anchor x 800 the left edge is 800 - 300 - 16 = 484 when the map lies right
    // of the game, else 816. With height 200 and anchor y 400 the top is 300.
    const int left = mapRightOfGame ? anchor.x() - width - MouseGap : anchor.x() + MouseGap;
    const QRect target(left, anchor.y() - height / 2, width, height);
    // Geometry is set only when the target changed, so an unchanged place is not requested again
    // on each call.
    if (target != requested_) {
        requested_ = target;
        setGeometry(target);
        Statistics_PaintBox->setGeometry(0, 0, width, height);
    }
    Statistics_PaintBoxPaint();
}

void TStatistics_Form::Statistics_PaintBoxPaint() {
    // Runs on each build, but SetOnTop changes nothing unless the editor's visibility changed.
    SetOnTop(!EditorVisible);
    if (changed_)
        Statistics_PaintBox->update();
    changed_ = false;
}

void BuildCombatantStatistics() {
    if (Statistics_Form == nullptr || Map_Form == nullptr || !Map_Form->isVisible() ||
        HoveredCombatant < 1 || HoveredCombatant > CombatantCount)
        return;
    // The map's client area where the window server has it: its frame's
    // place measured there, the frame's margins from Qt.
    const QRect frame = Map_Form->frameGeometry();
    // The window server's outer corner plus Qt's offset from the frame to the client area.
    const QPoint map = OuterRectOnScreen(Map_Form->internalWinId(), frame).topLeft() +
                       (Map_Form->geometry().topLeft() - frame.topLeft());
    QPoint anchor;
    // The window server's mouse position is used when it can be read, else Qt's cursor position.
    if (!MousePosition(anchor.rx(), anchor.ry()))
        anchor = QCursor::pos();
    // With CursorCombatant set, the anchor is the hovered combatant's screen_box corner, taken
    // from the map's client corner.
    if (CursorCombatant > 0) {
        const auto& box = Party[static_cast<std::size_t>(HoveredCombatant)].screen_box;
        anchor = QPoint(map.x() + box[0], map.y() + box[1]);
    }
    // The map counts as right of the game when its client area's left edge lies past the game
    // window's left edge.
    Statistics_Form->BuildFor(HoveredCombatant, anchor, map.x() > GameWindowRect.left);
}

} // namespace tarvik
