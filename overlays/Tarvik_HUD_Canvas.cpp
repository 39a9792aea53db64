// The HUD's drawing helpers. A page drawn by DrawHUDPage is first written
// down as a list of drawing steps (no pixel is touched, text is measured with
// fonts and metrics made once per family and height); only when the list
// differs from the one last drawn into HUDBitmap, or the bitmap was replaced
// or changed since, are the steps painted, and the rectangle whose pixels
// changed is remembered for the next paint of the window. Called outside
// DrawHUDPage (a single part of a page), the helpers paint at once. Either
// way the pixels come from the canvas's operations (core/map/Tarvik_Canvas),
// the same the map pictures are drawn with.
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Widgets.h"
#include "core/map/Tarvik_Canvas.h"
#include "overlays/Tarvik_HUD.h"

#include <QFontMetrics>
#include <QPainter>

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik::hud {

namespace {

// ---- Fonts and metrics, made once -----------------------------------------------

struct FontEntry {
    std::string family; // as the page names it
    QFont font;
    QFontMetrics metrics;
    int ascent = 0; // the metrics' answers asked on every page, kept
    int height = 0;
    std::unordered_map<std::string, int> widths;
};

// The fonts of the pages, by family and pixel height, measured for an image
// (the metrics of a painter on HUDBitmap).
FontEntry& FontOf(const std::string& family, int height) {
    static std::map<std::pair<std::string, int>, FontEntry> fonts;
    const auto key = std::make_pair(family, height);
    auto found = fonts.find(key);
    if (found != fonts.end())
        return found->second;
    const QFont font = CanvasFont(family, height);
    static QImage device(1, 1, QImage::Format_RGB32);
    const QFontMetrics metrics(font, &device);
    return fonts
        .emplace(key, FontEntry{family, font, metrics, metrics.ascent(), metrics.height(), {}})
        .first->second;
}

// ---- The steps of a page ------------------------------------------------------------

enum class Step : std::uint8_t { Font, Fill, Frame, Text, Line, Image, Bar };

struct Op {
    explicit Op(Step step, int x1 = 0, int y1 = 0, int x2 = 0, int y2 = 0, QRgb color = 0)
        : step(step), x1(x1), y1(y1), x2(x2), y2(y2), color(color) {}
    Step step = Step::Fill;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // rectangle, line, or place and size
    QRgb color = 0;
    std::string text;         // text, font family, bar caption
    std::int32_t value = 0;   // font height; bar value
    std::int32_t maximum = 0; // bar maximum
    bool noCaption = false;   // bar
    std::vector<QRgb> colors; // bar
    QImage image;             // shared, never copied
    bool operator==(const Op& o) const {
        return step == o.step && x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 &&
               color == o.color && text == o.text && value == o.value && maximum == o.maximum &&
               noCaption == o.noCaption && colors == o.colors &&
               image.cacheKey() == o.image.cacheKey();
    }
};

QPainter CanvasPainter;
QPainter* ActiveCanvas = nullptr;

bool Recording = false;
std::vector<Op> Ops;      // the page being written down
std::vector<Op> DrawnOps; // the page last painted into HUDBitmap
qint64 DrawnKey = 0;      // HUDBitmap's cache key right after that
QRect Changed;            // pixels changed since the window's last paint

// The current font of the steps: set by a Font step; none (the painter's
// own font, which draws no text) at the start of a page.
const FontEntry* Current = nullptr;

// Paints one step with the canvas's own operations.
void PaintOp(QPainter& p, const Op& op) {
    const QColor color = QColor::fromRgb(op.color);
    switch (op.step) {
    case Step::Font:
        p.setFont(FontOf(op.text, op.value).font);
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
        DrawHUDBar(p, op.x1, op.y1, op.x2, op.y2, op.value, op.maximum, op.colors, op.noCaption,
                   op.text);
        break;
    }
}

void Emit(Op op) {
    if (Recording) {
        Ops.push_back(std::move(op));
        return;
    }
    if (ActiveCanvas != nullptr)
        PaintOp(*ActiveCanvas, op);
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
    Ops.clear();
    Recording = true;
    Current = nullptr;
}

PageRecording::~PageRecording() {
    Recording = false;
    Current = nullptr;
    if (Ops == DrawnOps && HUDBitmap.cacheKey() == DrawnKey)
        return;
    // The old pixels stay in Before: painting detaches HUDBitmap from them.
    const QImage before = HUDBitmap;
    BeginPainter();
    for (const Op& op : Ops)
        PaintOp(CanvasPainter, op);
    EndPainter();
    Changed |= ChangedRect(before, HUDBitmap);
    DrawnOps.swap(Ops);
    DrawnKey = HUDBitmap.cacheKey();
}

QRect TakeChangedRect() {
    return std::exchange(Changed, QRect());
}

bool SetFont(const char* family, int height) {
    if (height <= 0)
        return false;
    Current = &FontOf(family, height);
    Op op(Step::Font);
    op.text = family;
    op.value = height;
    Emit(std::move(op));
    return true;
}

bool SetFontHeight(int height) {
    if (height <= 0)
        return false;
    if (Current == nullptr)
        return false;
    const std::string family = Current->family;
    return SetFont(family.c_str(), height);
}

void TextOut(int x, int y, const std::string& text, QRgb color) {
    if (Current == nullptr)
        return;
    Op op(Step::Text, x, y, 0, 0, color);
    op.text = text;
    op.value = Current->ascent;
    Emit(std::move(op));
}

int TextWidth(const std::string& text) {
    if (Current == nullptr)
        return QFontMetrics(QFont()).horizontalAdvance(Latin1Text(text));
    auto& widths = const_cast<FontEntry*>(Current)->widths;
    auto found = widths.find(text);
    if (found != widths.end())
        return found->second;
    if (widths.size() > 4000)
        widths.clear();
    const int width = Current->metrics.horizontalAdvance(Latin1Text(text));
    widths.emplace(text, width);
    return width;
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
    Emit(Op(Step::Fill, x1, y1, x2, y2, color));
}

void FrameRect(int x1, int y1, int x2, int y2, QRgb color) {
    if (x2 <= x1 || y2 <= y1)
        return;
    Emit(Op(Step::Frame, x1, y1, x2, y2, color));
}

void Line(int x1, int y1, int x2, int y2, QRgb color) {
    if (x1 == x2 && y1 == y2)
        return;
    Emit(Op(Step::Line, x1, y1, x2, y2, color));
}

void DrawImage(int x, int y, const QImage& image) {
    Op op(Step::Image, x, y);
    op.image = image;
    Emit(std::move(op));
}

void Bar(int x, int y, int width, int height, std::int32_t value, std::int32_t maximum,
         std::span<const QRgb> colors, bool noCaption, const std::string& caption) {
    Op op(Step::Bar, x, y, width, height);
    op.text = caption;
    op.value = value;
    op.maximum = maximum;
    op.noCaption = noCaption;
    op.colors.assign(colors.begin(), colors.end());
    Emit(std::move(op));
}

} // namespace tarvik::hud
