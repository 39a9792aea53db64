// The HUD's party panel (page 1: per member its effect lines, icon with the
// level-up and death animations, name, experience meter and hit-point bar)
// and its save-game text page (page 6), and the value bar both the panel and
// the statistics window draw.
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Widgets.h"
#include "core/map/Tarvik_Canvas.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Overlays.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tarvik {

// Hit-point bar colours, lowest fill first: DrawMeasuredHUDBar picks index 0 to 4 by the ratio of
// hit points to their maximum.
const std::array<QRgb, 5> HPBarColors = {0xFF880000, 0xFF882200, 0xFF777700, 0xFF226600,
                                         0xFF007700};

// A picture index into the member's IconPictures row for each animation step; DrawIcon reads steps
// 1 to 34 only, so entry 0 is never read.
const std::array<int, 35> IconAnimationFrames = {0, 1, 5, 1, 5, 1, 2, 1, 2, 3, 7, 3,
                                                 7, 3, 4, 3, 4, 3, 1, 5, 1, 5, 1, 2,
                                                 1, 2, 3, 7, 3, 7, 3, 4, 3, 4, 3};

// A given caption always wins, and noCaption with an empty caption gives an empty one; otherwise
// the numbers, negatives shown as zero, so -5 of 20 reads "0 / 20".
std::string HUDBarCaption(std::int32_t value, std::int32_t maximum, bool noCaption,
                          const std::string& caption) {
    if (!caption.empty() || noCaption)
        return caption;
    return Format("%d / %d", std::max(value, 0), std::max(maximum, 0));
}

void DrawHUDBar(QPainter& painter, int x, int y, int width, int height, std::int32_t value,
                std::int32_t maximum, std::span<const QRgb> colors, bool noCaption,
                const std::string& caption) {
    THUDBarCaption measured;
    // Without a pixel-sized font the caption is neither built nor measured, and its text stays as
    // constructed.
    if (painter.font().pixelSize() > 0) {
        measured.text = HUDBarCaption(value, maximum, noCaption, caption);
        const QFontMetrics metrics = painter.fontMetrics();
        measured.width = metrics.horizontalAdvance(Latin1Text(measured.text));
        measured.height = metrics.height();
        measured.ascent = metrics.ascent();
    }
    DrawMeasuredHUDBar(painter, x, y, width, height, value, maximum, colors, measured);
}

void DrawMeasuredHUDBar(QPainter& painter, int x, int y, int width, int height, std::int32_t value,
                        std::int32_t maximum, std::span<const QRgb> colors,
                        const THUDBarCaption& caption) {
    // Nothing at all is drawn for an empty size or palette, not even the dark background.
    if (width <= 0 || height <= 0 || colors.empty())
        return;
    FillRect(painter, x, y, x + width, y + height, QColor(0x19, 0x19, 0x19));
    value = std::max(value, 0);
    maximum = std::max(maximum, 0);
    // Colour index and fill width are computed in 64 bits, since width * value can pass 32 bits.
    // With 5 colours, width 100, value 75 and maximum 100: filled = 75 and k = 4 * 75 / 100 = 3. A
    // value above the maximum is capped at the full width and the last colour.
    const std::int64_t high = static_cast<std::int64_t>(colors.size()) - 1;
    std::int64_t filled = 0;
    std::int64_t k = 0;
    // A zero maximum leaves the bar unfilled, with a zero-width rectangle in the first colour.
    if (maximum > 0) {
        // Whole numbers, so that a value at an exact quarter takes its
        // quarter's colour.
        filled = std::min<std::int64_t>(width, std::int64_t{width} * value / maximum);
        k = std::min<std::int64_t>(high, high * value / maximum);
    }
    FillRect(painter, x, y, x + static_cast<int>(filled), y + height,
             QColor::fromRgb(colors[static_cast<std::size_t>(k)]));
    if (caption.text.empty())
        return;
    // A caption wider or taller than the bar gets a negative offset and is centred across the
    // bar's edges.
    const int tx = x + (width - caption.width) / 2;
    const int ty = y + (height - caption.height) / 2;
    TextOnBaseline(painter, tx, ty + caption.ascent, caption.text, QColor(0xEE, 0xEE, 0xEE));
}

namespace {

// slot is the 1-based party index; x and width are the column's left edge and width in the panel.
struct Column {
    int slot = 0;
    int x = 0;
    int width = 0;
    int top = 0; // the top of what is drawn so far (name, then icon)
};

void DrawBackground(const Column& c, const std::string& status, int h) {
    // Only a member whose status is "okay" gets a tint; charmed takes precedence over held,
    // helpless or asleep.
    if (status != "okay")
        return;
    const tcharacter& member = Party[c.slot];
    if (member.charmed)
        hud::FillRect(c.x - 3, 4, c.x + c.width + 4, h - 4, 0xFF3F0000);
    else if (member.held || member.helpless || member.asleep)
        hud::FillRect(c.x - 3, 4, c.x + c.width + 4, h - 4, 0xFF302700);
}

// The icon with its animations; the counters advance only when it is drawn.
void DrawIcon(Column& c) {
    tcharacter& member = Party[c.slot];
    const QImage& plain = IconPictures[c.slot][1];
    const int ix = c.x + (c.width - plain.width()) / 2;
    // The icon stands 56 pixels above the name, and c.top moves up to it so the effect lines go
    // above the icon.
    const int iy = c.top - 56;
    c.top = iy;
    const QImage* picture = nullptr;
    QRgb frame = 0xFF222222;
    if (member.icon_animation_step > 0) {
        // The clamp keeps the table index in range. With the delay counting 3 down to 0, each step
        // after the first is shown for four draws; past step 34 the step returns to 0 and the
        // animation ends.
        const int step = std::clamp(member.icon_animation_step, 1, 34);
        picture = &IconPictures[c.slot][static_cast<std::size_t>(IconAnimationFrames[step])];
        if (member.icon_animation_delay == 0) {
            member.icon_animation_step += 1;
            member.icon_animation_delay = 3;
        } else {
            member.icon_animation_delay -= 1;
        }
        if (member.icon_animation_step > 34)
            member.icon_animation_step = 0;
        frame = 0xFF999999;
    } else if (member.death_countdown > 0) {
        // The countdown's parity alternates the two death pictures, one per draw, until it reaches
        // 0.
        picture = &DeathBitmaps[member.death_countdown % 2 == 1 ? 1 : 2];
        member.death_countdown -= 1;
        frame = 0xFF550000;
    } else if (member.enabled > 0) {
        picture = &plain;
        frame = 0xFF999999;
    }
    // A disabled member with no animation gets only the frame, which is always sized to the plain
    // icon.
    if (picture != nullptr && !picture->isNull())
        hud::DrawImage(ix, iy, *picture);
    hud::FrameRect(ix - 1, iy - 1, ix + plain.width() + 1, iy + plain.height() + 1, frame);
}

void DrawName(const Column& c, int y) {
    const tcharacter& member = Party[c.slot];
    const std::string name = UpperCase(member.name);
    const int x = c.x + (c.width - hud::TextWidth(name)) / 2;
    // A member with enabled below 1 has the name in red.
    hud::TextOut(x, y, name, member.enabled >= 1 ? 0xFFAAAAAA : 0xFFFF2222);
}

void DrawExperienceMeter(const Column& c, int y) {
    const tcharacter& member = Party[c.slot];
    // The games count experience unsigned: 0x80000000 and more are large
    // totals, not negative ones. The differences need 64 bits.
    const std::int64_t experience = static_cast<std::uint32_t>(member.experience);
    std::int64_t value = experience - member.level_start_xp;
    std::int64_t maximum = std::int64_t{member.next_level_xp} - member.level_start_xp;
    // With the next level below the level's start, the bar shows value against itself: full,
    // unless value is 0.
    if (maximum < 0)
        maximum = value;
    // The bar shows only their ratio: halve both until they fit the bar's
    // 32-bit arguments.
    while (std::max(std::abs(value), std::abs(maximum)) > INT32_MAX) {
        value /= 2;
        maximum /= 2;
    }
    // Drained takes precedence over ready to level. With one colour and noCaption set, the bar has
    // no text and always uses that colour.
    const QRgb colour = member.drained > 0      ? 0xFFCC0000
                        : member.ready_to_level ? 0xFFCC9900
                                                : 0xFF666666;
    const std::array<QRgb, 1> colours = {colour};
    hud::Bar(c.x, y, c.width, 4, static_cast<std::int32_t>(value),
             static_cast<std::int32_t>(maximum), colours, true, "");
}

// The member's effect lines, the last one lowest, right above the icon (or
// the name); "+" lines green and "-" lines red without their marks.
void DrawEffectLines(const Column& c) {
    if (!hud::SetFont("Arial narrow", HUDPanelFontHeight))
        return;
    const StringList& lines = EffectLists[static_cast<std::size_t>(c.slot)];
    // Lines go upward from one line height plus 10 pixels above c.top, the last line of the list
    // first.
    int y = c.top - HUDLineHeight - 10;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line, y -= HUDLineHeight) {
        const char mark = line->empty() ? '\0' : (*line)[0];
        if (mark == '+' || mark == '-') {
            // The mark and the character after it are dropped, so "+ Bless" is drawn as "Bless"; a
            // line of just "+" draws empty.
            const std::string text = line->substr(std::min<std::size_t>(2, line->size()));
            hud::TextOut(c.x, y, text, mark == '+' ? 0xFF22FF22 : 0xFFFF2222);
        } else {
            hud::TextOut(c.x, y, *line, 0xFFAAAAAA);
        }
    }
}

void DrawDebugLine() {
    if (!hud::SetFontHeight(HUDHelpFontHeight))
        return;
    hud::TextOut(8, 8,
                 Format("GEO: %d,%d   |   ECL: %d   |   XY: %d,%d   |   WM: %d   |   WXY: %d,%d  "
                        " |   UO: %d   |   %s",
                        Geo1, Geo2, Ecl, IndoorX, IndoorY, WorldMapShown ? 1 : 0, WorldX, WorldY, 0,
                        std::string()),
                 0xFFAAAAAA);
}

} // namespace

void DrawPartyPanel() {
    if (PartyCount <= 0 || HUDBitmap.isNull())
        return;
    hud::CanvasScope canvas;
    const int n = std::min(PartyCount, MaxPartyMembers);
    const int w = HUDBitmap.width();
    const int h = HUDBitmap.height();
    // 16 pixels per column go to gaps, and m centres what integer division leaves: w = 803 and n =
    // 4 give cw = 184 and m = 1.
    const int cw = (w - 16 * n) / n;
    const int m = (w - n * cw - 16 * n) / 2;
    const bool fonts = hud::SetFont("Verdana", HUDHelpFontHeight);
    // If the font cannot be set, lineHeight is 0 and no names are drawn.
    const int lineHeight = fonts ? hud::TextHeight() : 0;
    for (int i = 1; i <= n; ++i) {
        Column c{i, (i - 1) * (cw + 16) + m + 8, cw, 0};
        // The font is set again for each column because the effect lines switch it to another
        // face.
        hud::SetFont("Verdana", HUDHelpFontHeight);
        const int base = Settings.show_xp_meter ? h - 38 : h - 34;
        const int nameY = base - 5 - lineHeight;
        c.top = nameY;
        const std::string status = GetFieldText(i, FieldStatus);
        DrawBackground(c, status, h);
        if (Settings.show_icons)
            DrawIcon(c);
        if (fonts)
            DrawName(c, nameY);
        if (Settings.show_xp_meter)
            DrawExperienceMeter(c, base);
        const tcharacter& member = Party[i];
        // An "okay" member's bar shows the hit-point numbers; any other status shows its text
        // instead.
        hud::Bar(c.x, h - 30, cw, 22, member.hit_points_current, member.hit_points_maximum,
                 HPBarColors, false, status == "okay" ? "" : status);
        if (Settings.show_effects && MostEffectLines > 0)
            DrawEffectLines(c);
        const int s = i * (cw + 16) + m;
        // Blanks everything right of this column's separator above its top, cutting off effect
        // text that ran past the column before the next column draws over it.
        hud::FillRect(s - 4, 0, w, c.top - 8, 0xFF000000);
        // Separators stand only between columns, never after the last.
        if (i < n)
            hud::Line(s, 4, s, h - 4, 0xFF666666);
    }
    if (DebugMode)
        DrawDebugLine();
}

namespace {

// The save-game lines: the text split at each CR LF.
StringList SaveGameLines() {
    StringList lines;
    std::size_t start = 0;
    const std::string& text = SaveGameListText;
    // A trailing CR LF adds no empty last line: "a\r\nb\r\n" gives "a" and "b", while empty lines
    // in the middle are kept.
    while (start <= text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            if (start < text.size())
                lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// A line too wide is cut back to a blank until it fits with " ...".
std::string FittedLine(std::string line, int widest) {
    if (line.empty() || hud::TextWidth(line) <= widest)
        return line;
    // Each pass drops at least one character, then cuts back to the last blank. "Save one two"
    // becomes "Save one " and returns "Save one ..." once that fits; a line with no blank that
    // fits returns just "...".
    do {
        line.pop_back();
        while (!line.empty() && line.back() != ' ')
            line.pop_back();
    } while (!line.empty() && hud::TextWidth(Trim(line) + " ...") > widest);
    return line + "...";
}

} // namespace

void DrawSaveGameText() {
    // The button count is reset even when nothing is drawn.
    HUDButtonCount = 0;
    if (SaveGameListText.empty() || HUDBitmap.isNull())
        return;
    hud::CanvasScope canvas;
    const int w = HUDBitmap.width();
    const int h = HUDBitmap.height();
    // The font height lets five lines fit the panel, and y centres a block of five.
    if (!hud::SetFont("Consolas", (h - 32) / 5))
        return;
    const int l = hud::TextHeight();
    int x = 16;
    int y = (h - 5 * l) / 2;
    const StringList lines = SaveGameLines();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        hud::TextOut(x, y, FittedLine(lines[k], w / 2 - 32), 0xFFAAAAAA);
        // After the fifth line a divider is drawn and the rest go to the right half from the top;
        // lines past the tenth keep going down it.
        if (k == 4) {
            hud::Line(w / 2, 6, w / 2, h - 6, 0xFF666666);
            x = w / 2 + 16;
            y = 16;
        } else {
            y += l;
        }
    }
}

} // namespace tarvik
