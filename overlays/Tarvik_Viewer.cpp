#include "overlays/Tarvik_Viewer.h"

#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Canvas.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace tarvik {

std::int32_t JournalNumber = 0;
TViewer_Form* Viewer_Form = nullptr;

namespace {

const QColor FormColor(0x69, 0x5A, 0x3D); // #695A3D
const QColor PageColor(0xA2, 0x84, 0x3E); // #A2843E
constexpr int BorderWidth = 5;            // the form's border around the scroll box
constexpr int Margin = 32;                // around the window over the game, and the page
constexpr int TextLeft = 16;              // where the text and a tall picture start

// The paint box: draws ViewerBitmap and closes the viewer on a click.
class ViewerPaintBox : public QWidget {
  public:
    explicit ViewerPaintBox(TViewer_Form& form) : form_(form) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, ViewerBitmap);
    }
    void mouseReleaseEvent(QMouseEvent*) override { form_.Viewer_PaintBoxClick(); }

  private:
    TViewer_Form& form_;
};

// The index of the entry's "<journal N>" line (letter case ignored); -1 when
// the game definition has none.
int FindEntryLine(std::int32_t number) {
    const std::string heading = Format("<journal %d>", number);
    for (std::size_t i = 0; i < ValueNames.size(); ++i)
        if (SameText(ValueNames[i], heading))
            return static_cast<int>(i);
    return -1;
}

} // namespace

StringList JournalEntryLines(std::int32_t number) {
    StringList lines{Format("JOURNAL ENTRY %d", number), ""};
    const int found = FindEntryLine(number);
    if (found < 0)
        return lines;
    for (std::size_t i = static_cast<std::size_t>(found) + 1; i < ValueNames.size(); ++i) {
        if (ValueNames[i] == "</journal>")
            break;
        lines.push_back(ValueNames[i]);
    }
    return lines;
}

TViewer_Form::TViewer_Form() : Viewer_PaintBox(new ViewerPaintBox(*this)) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle("Journal");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, FormColor);
    setPalette(palette);
    Viewer_ScrollBox.setParent(this);
    Viewer_ScrollBox.setFrameShape(QFrame::NoFrame);
    Viewer_ScrollBox.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Viewer_ScrollBox.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Viewer_ScrollBox.setFocusPolicy(Qt::NoFocus);
    Viewer_ScrollBox.verticalScrollBar()->setStyleSheet("QScrollBar { background: #695A3D; }");
    QPalette page = Viewer_ScrollBox.palette();
    page.setColor(QPalette::Window, PageColor);
    Viewer_ScrollBox.setPalette(page);
    Viewer_ScrollBox.setBackgroundRole(QPalette::Window);
    Viewer_ScrollBox.setWidget(Viewer_PaintBox);
    Viewer_ScrollBox.setWidgetResizable(false);
}

void TViewer_Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page closes by a key: it takes the focus while it shows and gives
    // it back to the game when it closes.
    activateWindow();
    try {
        FormShow();
    } catch (const std::exception& error) {
        WriteLog(Format("Journal viewer error: %s", error.what()), false);
    }
}

// Places the window over the game window, 32 pixels inside it (no size below
// one pixel, however small the game window), and sizes the scroll box and
// the paint box's width; gives the scroll box's client size.
void TViewer_Form::PlaceOverGame(int& width, int& height) {
    const int w = std::max(1, GameWindowWidth - 2 * Margin);
    const int h = std::max(1, GameWindowHeight - CaptionHeight - 2 * Margin);
    const QRect target(GameWindowRect.left + Margin, GameWindowRect.top + CaptionHeight + Margin, w,
                       h);
    if (geometry() != target)
        setGeometry(target);
    Viewer_ScrollBox.setGeometry(BorderWidth, BorderWidth, std::max(1, w - 2 * BorderWidth),
                                 std::max(1, h - 2 * BorderWidth));
    const int barWidth = Viewer_ScrollBox.verticalScrollBar()->sizeHint().width();
    width = std::max(1, Viewer_ScrollBox.width() - barWidth);
    height = Viewer_ScrollBox.height();
}

void TViewer_Form::DrawPicture(int clientHeight) {
    const int width = Viewer_PaintBox->width();
    if (JournalPicture.width() > width - 2 * Margin && width - 2 * Margin > 0) {
        const int scaledWidth = width - 2 * Margin;
        const float factor = static_cast<float>(scaledWidth) / JournalPicture.width();
        const int scaledHeight = std::max(1, static_cast<int>(JournalPicture.height() * factor));
        JournalPictureScaled = JournalPicture.scaled(scaledWidth, scaledHeight,
                                                     Qt::IgnoreAspectRatio, Qt::FastTransformation);
        JournalPicture = JournalPictureScaled;
    }
    const int height = std::max(JournalPicture.height() + Margin, clientHeight);
    Viewer_PaintBox->resize(width, height);
    ViewerBitmap = QImage(width, height, QImage::Format_RGB32);
    ViewerBitmap.fill(PageColor);
    QPainter painter;
    BeginCanvas(painter, ViewerBitmap);
    if (JournalPicture.height() <= this->height() - Margin)
        painter.drawImage((width - JournalPicture.width()) / 2,
                          (height - JournalPicture.height()) / 2, JournalPicture);
    else
        painter.drawImage((width - TextLeft - JournalPicture.width()) / 2, TextLeft,
                          JournalPicture);
}

// The page's ground alone, while the picture is being decoded.
void TViewer_Form::DrawGround(int clientHeight) {
    Viewer_PaintBox->resize(Viewer_PaintBox->width(), clientHeight);
    ViewerBitmap = QImage(Viewer_PaintBox->width(), clientHeight, QImage::Format_RGB32);
    ViewerBitmap.fill(PageColor);
}

void TViewer_Form::DrawEntryText() {
    const int fontHeight = GameWindowWidth / 45;
    DrawText(JournalEntryLines(JournalNumber), fontHeight + 1, fontHeight);
}

void TViewer_Form::DrawText(const StringList& lines, int lineStep, int fontHeight) {
    const int width = Viewer_PaintBox->width();
    const int needed = static_cast<int>(lines.size()) * lineStep + Margin;
    const int height = std::max(needed, Viewer_ScrollBox.height());
    Viewer_PaintBox->resize(width, height);
    ViewerBitmap = QImage(width, height, QImage::Format_RGB32);
    ViewerBitmap.fill(PageColor);
    QPainter painter;
    BeginCanvas(painter, ViewerBitmap);
    SetCanvasFont(painter, "Consolas", fontHeight);
    int y = TextLeft;
    for (const std::string& line : lines) {
        TextOut(painter, TextLeft, y, line, Qt::black);
        y += lineStep;
    }
}

void TViewer_Form::FormShow() {
    int width = 0;
    int clientHeight = 0;
    PlaceOverGame(width, clientHeight);
    Viewer_PaintBox->resize(width, Viewer_PaintBox->height());
    // A picture of an entry shown before is never drawn over this one.
    decode_.Forget();
    const std::string path =
        DataFolder.empty()
            ? std::string()
            : FindPathIgnoringCase(DataFolder + Format("JE_%3.3d.jpg", JournalNumber));
    if (!path.empty() && FileExists(path)) {
        // A picture wider than the page is scaled down while it is decoded,
        // so a small file that declares a huge picture never becomes one.
        decode_.Start(path, ShownPictureLimit, QSize(width - 2 * Margin, ShownPictureLimit.side),
                      [this] { TakePicture(); });
        DrawGround(clientHeight);
    } else {
        DrawEntryText();
    }
    Viewer_ScrollBox.verticalScrollBar()->setValue(0);
    Viewer_PaintBox->update();
}

bool TViewer_Form::PictureDecoding() const {
    return decode_.Pending();
}

// Draws the entry's picture once it is decoded; when the file declares a
// size beyond the limits of ReadOutsidePicture or cannot be decoded, the
// entry's text instead.
void TViewer_Form::TakePicture() {
    QImage picture;
    if (!decode_.Take(picture))
        return;
    if (picture.isNull()) {
        WriteLog(Format("Journal picture \"%s\" could not be read.", decode_.Path()), false);
        DrawEntryText();
    } else {
        JournalPicture = picture.convertToFormat(QImage::Format_RGB32);
        DrawPicture(Viewer_ScrollBox.height());
    }
    Viewer_ScrollBox.verticalScrollBar()->setValue(0);
    Viewer_PaintBox->update();
}

void TViewer_Form::Viewer_PaintBoxPaint() {
    Viewer_PaintBox->update();
}

void TViewer_Form::Viewer_PaintBoxClick() {
    hide();
    ActivateGameWindow();
}

void TViewer_Form::ScrollBy(int steps) {
    QScrollBar* bar = Viewer_ScrollBox.verticalScrollBar();
    bar->setValue(bar->value() + steps * bar->singleStep());
}

void TViewer_Form::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        Viewer_PaintBoxClick();
        break;
    case Qt::Key_Up:
    case Qt::Key_8: // numeric pad 8 without Num Lock arrives as Up
        if (event->key() == Qt::Key_Up || event->modifiers() & Qt::KeypadModifier)
            ScrollBy(-1);
        break;
    case Qt::Key_Down:
    case Qt::Key_2:
        if (event->key() == Qt::Key_Down || event->modifiers() & Qt::KeypadModifier)
            ScrollBy(1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TViewer_Form::wheelEvent(QWheelEvent* event) {
    // One step per 120 units of the accumulated angle (smooth-scrolling
    // devices send many small deltas); away from the user scrolls up.
    wheelAngle_ += event->angleDelta().y();
    while (wheelAngle_ >= 120) {
        wheelAngle_ -= 120;
        ScrollBy(-1);
    }
    while (wheelAngle_ <= -120) {
        wheelAngle_ += 120;
        ScrollBy(1);
    }
    event->accept();
}

} // namespace tarvik
