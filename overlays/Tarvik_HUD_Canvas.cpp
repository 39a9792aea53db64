// The HUD's drawing helpers. A page drawn by DrawHUDPage is first written
// down as a list of drawing steps (no pixel is touched, text is measured with
// fonts and metrics made once per family and height); each step is compared
// with the step at its place in the page last drawn into HUDBitmap as it is
// asked for, so a page that repeats the last one copies and keeps nothing.
// When steps differ, only the area they cover (where they were and where they
// are now) is painted again: every step that reaches into that area is
// painted in the page's order, clipped to it, so the pixels are those of the
// whole page painted anew, and a changed hit-point bar costs the bar. When
// the bitmap was replaced or changed since, the whole page is painted. The
// rectangle whose pixels changed is remembered for the next paint of the
// window. Called outside DrawHUDPage (a single part of a page), the helpers
// paint at once. Either way the pixels come from the canvas's operations
// (core/map/Tarvik_Canvas), the same the map pictures are drawn with.
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Widgets.h"
#include "core/map/Tarvik_Canvas.h"
#include "overlays/Tarvik_HUD.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <map>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik::hud {

namespace {

// ---- Fonts and metrics, made once -----------------------------------------------

struct FontEntry {
    std::string family;  // as the page names it
    int pixelHeight = 0; // the height asked for
    int stretch = 100;   // width of the letters, percent of their own
    int squeeze = 0;     // quarter pixels taken from the room after each letter
    QFont font;
    QFontMetrics metrics;
    int ascent = 0; // the metrics' answers asked on every page, kept
    int height = 0;
    std::unordered_map<std::string, int> widths;
    std::unordered_map<char, std::pair<int, int>> letterRows; // LetterRows, kept
};

// The fonts of the pages, by family and pixel height, measured for an image
// (the metrics of a painter on HUDBitmap).
FontEntry& FontOf(std::string_view family, int height, int stretch = 100, int squeeze = 0) {
    // A page sets the same few fonts over and over: the last one is at hand.
    static FontEntry* last = nullptr;
    if (last != nullptr && last->family == family && last->pixelHeight == height &&
        last->stretch == stretch && last->squeeze == squeeze)
        return *last;
    static std::map<std::tuple<std::string, int, int, int>, FontEntry> fonts;
    const auto key = std::make_tuple(std::string(family), height, stretch, squeeze);
    auto found = fonts.find(key);
    if (found == fonts.end()) {
        QFont font = CanvasFont(std::get<0>(key), height);
        if (stretch != 100)
            font.setStretch(stretch);
        if (squeeze != 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, -squeeze / 4.0);
        static QImage device(1, 1, QImage::Format_RGB32);
        const QFontMetrics metrics(font, &device);
        found = fonts
                    .emplace(key, FontEntry{std::get<0>(key),
                                            height,
                                            stretch,
                                            squeeze,
                                            font,
                                            metrics,
                                            metrics.ascent(),
                                            metrics.height(),
                                            {},
                                            {}})
                    .first;
    }
    last = &found->second;
    return *last;
}

// The top and bottom rows of a letter's ink drawn alone in the entry's font
// ({-1, -1} when it has none).
std::pair<int, int> LetterRows(FontEntry& entry, char letter) {
    const auto kept = entry.letterRows.find(letter);
    if (kept != entry.letterRows.end())
        return kept->second;
    const int side = 4 * std::max(entry.pixelHeight, 1);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter;
    BeginCanvas(painter, image);
    painter.setFont(entry.font);
    painter.setPen(Qt::white);
    painter.drawText(side / 4, side / 2, QString(QChar::fromLatin1(letter)));
    painter.end();
    std::pair<int, int> rows{-1, -1};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (image.pixel(x, y) != 0xFF000000u) {
                rows.first = rows.first < 0 ? y : rows.first;
                rows.second = y;
                break;
            }
    entry.letterRows.emplace(letter, rows);
    return rows;
}

// ---- The steps of a page ------------------------------------------------------------

enum class Step : std::uint8_t { Font, Fill, Frame, Text, Line, Image, Bar };

struct Op {
    explicit Op(Step step, int x1 = 0, int y1 = 0, int x2 = 0, int y2 = 0, QRgb color = 0)
        : step(step), x1(x1), y1(y1), x2(x2), y2(y2), color(color) {}
    Step step = Step::Fill;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // rectangle, line, or place and size
    QRgb color = 0;
    std::string text;                // text, font family, bar caption
    std::int32_t value = 0;          // font height; bar value
    std::int32_t maximum = 0;        // bar maximum
    bool noCaption = false;          // bar
    std::vector<QRgb> colors;        // bar
    QImage image;                    // shared, never copied
    const FontEntry* font = nullptr; // the font a text or bar caption is drawn in
    QRect bounds;                    // every pixel the step may paint
};

// A step as a page asks for it, before anything of it is copied: a steady
// page compares it with the step drawn last time and keeps nothing.
struct StepView {
    explicit StepView(Step step, int x1 = 0, int y1 = 0, int x2 = 0, int y2 = 0, QRgb color = 0)
        : step(step), x1(x1), y1(y1), x2(x2), y2(y2), color(color) {}
    Step step = Step::Fill;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    QRgb color = 0;
    std::string_view text;
    std::int32_t value = 0;
    std::int32_t maximum = 0;
    bool noCaption = false;
    std::span<const QRgb> colors;
    const QImage* image = nullptr;
    const FontEntry* font = nullptr;
};

bool Same(const Op& o, const StepView& v) {
    return o.step == v.step && o.x1 == v.x1 && o.y1 == v.y1 && o.x2 == v.x2 && o.y2 == v.y2 &&
           o.color == v.color && o.text == v.text && o.value == v.value && o.maximum == v.maximum &&
           o.noCaption == v.noCaption && o.font == v.font &&
           std::equal(o.colors.begin(), o.colors.end(), v.colors.begin(), v.colors.end()) &&
           o.image.cacheKey() == (v.image != nullptr ? v.image->cacheKey() : 0);
}

int WidthIn(const FontEntry& font, const std::string& text) {
    auto& widths = const_cast<FontEntry&>(font).widths;
    auto found = widths.find(text);
    if (found != widths.end())
        return found->second;
    if (widths.size() > 4000)
        widths.clear();
    const int width = font.metrics.horizontalAdvance(Latin1Text(text));
    widths.emplace(text, width);
    return width;
}

// A text's box with room around it for glyphs that reach out of it.
QRect TextBounds(int x, int top, int width, const FontEntry& font) {
    const int h = font.height;
    return QRect(x - h, top - h / 2, width + 2 * h, 2 * h);
}

// Every pixel a step may paint (empty for a font step, which paints none).
QRect BoundsOf(const Op& op) {
    switch (op.step) {
    case Step::Font:
        return {};
    case Step::Fill:
    case Step::Frame:
        return QRect(QPoint(op.x1, op.y1), QPoint(op.x2 - 1, op.y2 - 1));
    case Step::Text:
        return op.font == nullptr ? QRect()
                                  : TextBounds(op.x1, op.y1, WidthIn(*op.font, op.text), *op.font);
    case Step::Line:
        return QRect(QPoint(op.x1, op.y1), QPoint(op.x2, op.y2))
            .normalized()
            .adjusted(-2, -2, 2, 2);
    case Step::Image:
        return QRect(op.x1, op.y1, op.image.width(), op.image.height());
    case Step::Bar: {
        const QRect bar(op.x1, op.y1, op.x2, op.y2);
        if (op.font == nullptr)
            return bar;
        const std::string caption = HUDBarCaption(op.value, op.maximum, op.noCaption, op.text);
        const int width = WidthIn(*op.font, caption);
        return bar | TextBounds(op.x1 + (op.x2 - width) / 2, op.y1 + (op.y2 - op.font->height) / 2,
                                width, *op.font);
    }
    }
    return {};
}

Op Materialized(const StepView& v) {
    Op op(v.step, v.x1, v.y1, v.x2, v.y2, v.color);
    op.text = v.text;
    op.value = v.value;
    op.maximum = v.maximum;
    op.noCaption = v.noCaption;
    op.colors.assign(v.colors.begin(), v.colors.end());
    if (v.image != nullptr)
        op.image = *v.image;
    op.font = v.font;
    op.bounds = BoundsOf(op);
    return op;
}

QPainter CanvasPainter;
QPainter* ActiveCanvas = nullptr;

bool Recording = false;
// The page being written down: while its steps are those of the page last
// drawn, only their count (Matched) is kept; from the first step that
// differs on, Plan holds for every step of the page either Unchanged (the
// step at its place in DrawnOps) or its index in Fresh, the steps copied.
constexpr std::int32_t Unchanged = -1;
std::size_t Matched = 0;
bool Diverged = false;
std::vector<std::int32_t> Plan;
std::vector<Op> Fresh;
std::vector<Op> DrawnOps; // the page last painted into HUDBitmap
qint64 DrawnKey = 0;      // HUDBitmap's cache key right after that
QRegion Changed;          // pixels changed since the window's last paint

// The current font of the steps: set by a Font step; none (the painter's
// own font, which draws no text) at the start of a page.
const FontEntry* Current = nullptr;

// A bar, its caption measured with the widths kept for its font (the
// painter's font: the page's font steps are always painted).
void PaintBar(QPainter& p, const Op& op) {
    if (op.font == nullptr) {
        DrawHUDBar(p, op.x1, op.y1, op.x2, op.y2, op.value, op.maximum, op.colors, op.noCaption,
                   op.text);
        return;
    }
    THUDBarCaption caption;
    caption.text = HUDBarCaption(op.value, op.maximum, op.noCaption, op.text);
    caption.width = WidthIn(*op.font, caption.text);
    caption.height = op.font->height;
    caption.ascent = op.font->ascent;
    DrawMeasuredHUDBar(p, op.x1, op.y1, op.x2, op.y2, op.value, op.maximum, op.colors, caption);
}

// Paints one step with the canvas's own operations.
void PaintOp(QPainter& p, const Op& op) {
    const QColor color = QColor::fromRgb(op.color);
    switch (op.step) {
    case Step::Font:
        p.setFont(FontOf(op.text, op.value, op.maximum, op.x1).font);
        break;
    case Step::Fill:
        tarvik::FillRect(p, op.x1, op.y1, op.x2, op.y2, color);
        break;
    case Step::Frame:
        tarvik::FrameRect(p, op.x1, op.y1, op.x2, op.y2, color);
        break;
    case Step::Text:
        TextOnBaseline(p, op.x1, op.y1 + op.value, op.text, color);
        break;
    case Step::Line:
        DrawLine(p, op.x1, op.y1, op.x2, op.y2, color);
        break;
    case Step::Image:
        p.drawImage(op.x1, op.y1, op.image);
        break;
    case Step::Bar:
        PaintBar(p, op);
        break;
    }
}

void Emit(const StepView& step) {
    if (!Recording) {
        if (ActiveCanvas != nullptr)
            PaintOp(*ActiveCanvas, Materialized(step));
        return;
    }
    const std::size_t at = Diverged ? Plan.size() : Matched;
    const bool same = at < DrawnOps.size() && Same(DrawnOps[at], step);
    if (!Diverged) {
        if (same) {
            ++Matched;
            return;
        }
        Diverged = true;
        Plan.assign(Matched, Unchanged);
    }
    if (same) {
        Plan.push_back(Unchanged);
        return;
    }
    Plan.push_back(static_cast<std::int32_t>(Fresh.size()));
    Fresh.push_back(Materialized(step));
}

void BeginPainter() {
    BeginCanvas(CanvasPainter, HUDBitmap);
    ActiveCanvas = &CanvasPainter;
}

void EndPainter() {
    CanvasPainter.end();
    ActiveCanvas = nullptr;
}

} // namespace

CanvasScope::CanvasScope() {
    if (Recording || ActiveCanvas != nullptr || HUDBitmap.isNull())
        return;
    BeginPainter();
    Current = nullptr;
    owner_ = true;
}

CanvasScope::~CanvasScope() {
    if (owner_)
        EndPainter();
}

PageRecording::PageRecording() {
    Plan.clear();
    Fresh.clear();
    Matched = 0;
    Diverged = false;
    Recording = true;
    Current = nullptr;
}

namespace {

// The page just written down, its unchanged steps taken over from the page
// drawn last, and the area of HUDBitmap whose pixels may differ: where the
// changed steps were and where they are now (all of it when HUDBitmap was
// replaced or changed since).
std::vector<Op> NewPage(QRegion& area) {
    // A page that changed in many places (another button page) is painted
    // whole: gathering its many areas would cost more than the painting.
    constexpr std::size_t ManyChanges = 48;
    const bool whole = HUDBitmap.cacheKey() != DrawnKey || Fresh.size() > ManyChanges;
    if (whole)
        area = HUDBitmap.rect();
    if (!Diverged)
        Plan.assign(Matched, Unchanged);
    std::vector<Op> page;
    page.reserve(Plan.size());
    for (std::size_t i = 0; i < Plan.size(); ++i) {
        if (Plan[i] == Unchanged) {
            page.push_back(std::move(DrawnOps[i]));
            continue;
        }
        Op& fresh = Fresh[static_cast<std::size_t>(Plan[i])];
        if (!whole) {
            area += fresh.bounds;
            if (i < DrawnOps.size())
                area += DrawnOps[i].bounds;
        }
        page.push_back(std::move(fresh));
    }
    for (std::size_t i = Plan.size(); !whole && i < DrawnOps.size(); ++i)
        area += DrawnOps[i].bounds;
    return page;
}

// Paints every step of Page that reaches into Area, clipped to it.
void PaintArea(const std::vector<Op>& page, const QRegion& area) {
    BeginPainter();
    CanvasPainter.setClipRegion(area);
    for (const Op& op : page)
        if (op.step == Step::Font || area.intersects(op.bounds))
            PaintOp(CanvasPainter, op);
    EndPainter();
}

} // namespace

PageRecording::~PageRecording() {
    Recording = false;
    Current = nullptr;
    if (!Diverged && Matched == DrawnOps.size() && HUDBitmap.cacheKey() == DrawnKey)
        return;
    QRegion area;
    std::vector<Op> page = NewPage(area);
    area &= HUDBitmap.rect();
    std::vector<std::pair<QRect, QImage>> before;
    for (const QRect& part : area)
        before.emplace_back(part, HUDBitmap.copy(part));
    PaintArea(page, area);
    for (const auto& [part, pixels] : before)
        Changed += ChangedRect(pixels, HUDBitmap.copy(part)).translated(part.topLeft());
    DrawnOps.swap(page);
    DrawnKey = HUDBitmap.cacheKey();
}

QRegion TakeChangedRegion() {
    return std::exchange(Changed, QRegion());
}

namespace {

void SetFontOf(std::string_view family, int height, int stretch = 100, int squeeze = 0) {
    Current = &FontOf(family, height, stretch, squeeze);
    StepView step(Step::Font, squeeze);
    step.text = family;
    step.value = height;
    step.maximum = stretch;
    Emit(step);
}

} // namespace

bool SetFont(const char* family, int height) {
    return SetNarrowedFont(family, height, 100, 0);
}

bool SetNarrowedFont(const char* family, int height, int stretch, int squeeze) {
    if (height <= 0)
        return false;
    SetFontOf(family, height, stretch, squeeze);
    return true;
}

bool SetFontHeight(int height) {
    if (height <= 0)
        return false;
    if (Current == nullptr)
        return false;
    // The entry stays where it is: its family can be named while it is used.
    SetFontOf(Current->family, height);
    return true;
}

void TextOut(int x, int y, const std::string& text, QRgb color) {
    if (Current == nullptr)
        return;
    StepView step(Step::Text, x, y, 0, 0, color);
    step.text = text;
    step.value = Current->ascent;
    step.font = Current;
    Emit(step);
}

int TextWidth(const std::string& text) {
    if (Current == nullptr)
        return QFontMetrics(QFont()).horizontalAdvance(Latin1Text(text));
    return WidthIn(*Current, text);
}

bool NarrowedLettersKeepTheirRows(const char* family, int height, int stretch,
                                  const std::string& text) {
    if (height <= 0 || stretch == 100)
        return true;
    FontEntry& narrowed = FontOf(family, height, stretch);
    FontEntry& own = FontOf(family, height);
    for (const char letter : text) {
        const bool letterOrDigit = (letter >= 'A' && letter <= 'Z') ||
                                   (letter >= 'a' && letter <= 'z') ||
                                   (letter >= '0' && letter <= '9');
        if (letterOrDigit && LetterRows(narrowed, letter) != LetterRows(own, letter))
            return false;
    }
    return true;
}

int TextWidthOf(const char* family, int height, const std::string& text, int stretch, int squeeze) {
    return height > 0 ? WidthIn(FontOf(family, height, stretch, squeeze), text) : 0;
}

int TextHeight() {
    return Current != nullptr ? Current->height : QFontMetrics(QFont()).height();
}

int LineHeightOf(const char* family, int height) {
    return height > 0 ? FontOf(family, height).height : 0;
}

void FillRect(int x1, int y1, int x2, int y2, QRgb color) {
    if (x2 <= x1 || y2 <= y1)
        return;
    Emit(StepView(Step::Fill, x1, y1, x2, y2, color));
}

void FrameRect(int x1, int y1, int x2, int y2, QRgb color) {
    if (x2 <= x1 || y2 <= y1)
        return;
    Emit(StepView(Step::Frame, x1, y1, x2, y2, color));
}

void Line(int x1, int y1, int x2, int y2, QRgb color) {
    if (x1 == x2 && y1 == y2)
        return;
    Emit(StepView(Step::Line, x1, y1, x2, y2, color));
}

void DrawImage(int x, int y, const QImage& image) {
    StepView step(Step::Image, x, y);
    step.image = &image;
    Emit(step);
}

void Bar(int x, int y, int width, int height, std::int32_t value, std::int32_t maximum,
         std::span<const QRgb> colors, bool noCaption, const std::string& caption) {
    StepView step(Step::Bar, x, y, width, height);
    step.text = caption;
    step.value = value;
    step.maximum = maximum;
    step.noCaption = noCaption;
    step.colors = colors;
    step.font = Current;
    Emit(step);
}

} // namespace tarvik::hud
