// The journal-entry viewer on Qt's offscreen platform: where it stands over
// the game window, what its page shows (a JPEG of the data folder, centred,
// or the entry's text) and how it closes.
#include "core/Tarvik_Global.h"
#include "overlays/Tarvik_Viewer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Pictures.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <cstdlib>

namespace tarvik::test {
namespace {

const QRgb Page = qRgb(0xA2, 0x84, 0x3E);

// A JPEG of W x H filled with Color.
void WriteJpeg(const std::string& path, int w, int h, const QColor& color) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(color);
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG", 95));
}

// Whether a pixel is close to a colour (JPEG changes colours a little).
bool Near(QRgb pixel, const QColor& color) {
    return std::abs(qRed(pixel) - color.red()) < 24 &&
           std::abs(qGreen(pixel) - color.green()) < 24 &&
           std::abs(qBlue(pixel) - color.blue()) < 24;
}

int BlackPixels(const QImage& image, QRect area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
            count += image.pixel(x, y) == qRgb(0, 0, 0) ? 1 : 0;
    return count;
}

void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

void Click(QWidget* widget, QPoint at) {
    const QPointF local(at), global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

class Viewer : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ResetSharedState();
        DataFolder = tree.path();
        GameWindowRect = {100, 50, 740, 530};
        GameWindowWidth = 640;
        GameWindowHeight = 480;
        CaptionHeight = 20;
        ValueNames = {"<items>",     "</items>",   "<JOURNAL 3>", "You enter the crypt.",
                      "It is cold.", "</journal>", "after",       "<journal 9>",
                      "No end line."};
    }
    void TearDown() override {
        form.hide();
        test::ResetSharedState();
    }
    // Shows the entry's page as it stands once its picture, if any, is
    // decoded.
    void ShowEntry(int number) {
        form.hide();
        JournalNumber = number;
        form.show();
        ASSERT_TRUE(test::DeliverPostedEventsWhile([this] { return form.PictureDecoding(); }));
    }
    TempTree tree{"viewer"};
    TViewer_Form form;
};

// The fixture bears the routine's name, so the calls name its namespace.
class JournalEntryLines : public SharedStateTest {};

TEST_F(JournalEntryLines, TakeTheBlockOfTheEntry) {
    ValueNames = {"<Journal 3>", "one", "two", "</journal>", "x", "<journal 9>", "last"};
    EXPECT_EQ(tarvik::JournalEntryLines(3), (StringList{"JOURNAL ENTRY 3", "", "one", "two"}));
    EXPECT_EQ(tarvik::JournalEntryLines(9), (StringList{"JOURNAL ENTRY 9", "", "last"}))
        << "no end line: to the end of the list";
    EXPECT_EQ(tarvik::JournalEntryLines(4), (StringList{"JOURNAL ENTRY 4", ""}))
        << "a missing entry: its heading and an empty body";
}

TEST_F(Viewer, StandsOverTheGameWindowAndShowsTheEntrysText) {
    ShowEntry(3);
    EXPECT_EQ(form.geometry(), QRect(132, 102, 576, 396));
    EXPECT_EQ(form.Viewer_ScrollBox.geometry(), QRect(5, 5, 566, 386));
    ASSERT_FALSE(ViewerBitmap.isNull());
    EXPECT_EQ(ViewerBitmap.width(), form.Viewer_PaintBox->width());
    EXPECT_EQ(ViewerBitmap.height(), 386) << "a short text fills the page";
    EXPECT_EQ(ViewerBitmap.pixel(2, 2), Page);
    EXPECT_EQ(ViewerBitmap.pixel(ViewerBitmap.width() - 1, 300), Page);
    // Four lines in a font of 640 div 45 = 14 pixels, a line every 15.
    EXPECT_GT(BlackPixels(ViewerBitmap, {16, 16, 200, 14}), 20) << "JOURNAL ENTRY 3";
    EXPECT_EQ(BlackPixels(ViewerBitmap, {16, 31, 300, 14}), 0) << "the empty line";
    EXPECT_GT(BlackPixels(ViewerBitmap, {16, 46, 300, 14}), 20) << "You enter the crypt.";
    EXPECT_GT(BlackPixels(ViewerBitmap, {16, 61, 300, 14}), 20) << "It is cold.";
    EXPECT_EQ(BlackPixels(ViewerBitmap, {16, 76, 500, 300}), 0) << "nothing after the end line";
}

TEST_F(Viewer, ShowsTheEntrysPictureCentredEvenWhenTheEntryHasText) {
    WriteJpeg(tree.path() + "je_003.jpg", 120, 80, Qt::red); // DOS names in any case
    ShowEntry(3);
    const int w = ViewerBitmap.width(), h = ViewerBitmap.height();
    ASSERT_EQ(JournalPicture.size(), QSize(120, 80));
    const int left = (w - 120) / 2, top = (h - 80) / 2;
    EXPECT_TRUE(Near(ViewerBitmap.pixel(left + 2, top + 2), Qt::red));
    EXPECT_TRUE(Near(ViewerBitmap.pixel(left + 117, top + 77), Qt::red));
    EXPECT_EQ(ViewerBitmap.pixel(left - 2, top + 40), Page);
    EXPECT_EQ(ViewerBitmap.pixel(left + 60, top - 2), Page);
    EXPECT_EQ(ViewerBitmap.pixel(left + 60, top + 82), Page);
    EXPECT_EQ(BlackPixels(ViewerBitmap, {16, 16, 200, 60}), 0) << "no text under a picture";
}

// A journal picture wider than the page in a format that can not be decoded
// smaller (a bitmap in the entry's file) is cut to the page's width less 64
// at once; a JPEG page of 2000 x 1000 is decoded at that width. Both keep
// their quadrants in place.
TEST_F(Viewer, WidePicturesOfEveryFormatAreDecodedAtThePagesWidth) {
    for (const char* format : {"BMP", "JPG"}) {
        SCOPED_TRACE(format);
        const QImage picture =
            Quadrants(64).scaled(2000, 1000).convertToFormat(QImage::Format_RGB888);
        ASSERT_TRUE(picture.save(QString::fromStdString(tree.path() + "JE_003.jpg"), format));
        ShowEntry(3);
        const int page = form.Viewer_PaintBox->width();
        ASSERT_EQ(JournalPicture.width(), page - 64);
        EXPECT_EQ(JournalPicture.height(),
                  static_cast<int>(1000 * (static_cast<float>(page - 64) / 2000)));
        if (const char* folder = std::getenv("TARVIK_TEST_SCREENS"))
            ViewerBitmap.save(
                QString::fromStdString(std::string(folder) + "/journal-" + format + ".png"));
        const int w = JournalPicture.width(), h = JournalPicture.height();
        EXPECT_TRUE(Near(JournalPicture.pixel(w / 4, h / 4), Qt::red));
        EXPECT_TRUE(Near(JournalPicture.pixel(3 * w / 4, h / 4), Qt::green));
        EXPECT_TRUE(Near(JournalPicture.pixel(w / 4, 3 * h / 4), Qt::blue));
        EXPECT_TRUE(Near(JournalPicture.pixel(3 * w / 4, 3 * h / 4), Qt::yellow));
    }
}

TEST_F(Viewer, UndecodablePictureShowsTheTextNotThePreviousPicture) {
    WriteJpeg(tree.path() + "JE_009.jpg", 120, 80, Qt::blue);
    ShowEntry(9);
    ASSERT_EQ(JournalPicture.size(), QSize(120, 80));
    tree.file("JE_003.jpg", "\xFF\xD8 this is no picture");
    ShowEntry(3);
    for (int y = 0; y < ViewerBitmap.height(); y += 7)
        for (int x = 0; x < ViewerBitmap.width(); x += 7)
            ASSERT_FALSE(Near(ViewerBitmap.pixel(x, y), Qt::blue)) << x << "," << y;
    EXPECT_GT(BlackPixels(ViewerBitmap, {16, 46, 300, 14}), 20) << "the entry's text";
}

TEST_F(Viewer, WidePictureIsScaledToThePageLess64AndTallOneStartsAtTheTop) {
    WriteJpeg(tree.path() + "JE_003.jpg", 1000, 500, Qt::green);
    ShowEntry(3);
    const int page = form.Viewer_PaintBox->width();
    ASSERT_EQ(JournalPicture.width(), page - 64);
    EXPECT_EQ(JournalPicture.height(),
              static_cast<int>(500 * (static_cast<float>(page - 64) / 1000)));

    WriteJpeg(tree.path() + "JE_009.jpg", 200, 900, Qt::green);
    ShowEntry(9);
    EXPECT_EQ(ViewerBitmap.height(), 900 + 32) << "the page grows to scroll";
    EXPECT_EQ(form.Viewer_PaintBox->height(), 932);
    const int left = (ViewerBitmap.width() - 16 - 200) / 2;
    EXPECT_EQ(ViewerBitmap.pixel(left + 100, 14), Page);
    EXPECT_TRUE(Near(ViewerBitmap.pixel(left + 100, 18), Qt::green));
    EXPECT_TRUE(Near(ViewerBitmap.pixel(left + 2, 500), Qt::green));
}

// JPEG bytes of a W x H picture whose header then declares DeclaredHeight
// rows: a small file that says it is a huge picture.
std::string JpegDeclaring(int w, int h, int declaredHeight) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 50);
    // The frame header (SOF0, FF C0): length, precision, then height and width.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof >= 0 && declaredHeight != h) {
        bytes[sof + 5] = static_cast<char>(declaredHeight >> 8);
        bytes[sof + 6] = static_cast<char>(declaredHeight & 0xFF);
    }
    return bytes.toStdString();
}

// A small picture that declares a huge size (the 17 KB JPEG of 8 x 65,500
// pixels, a 200-byte one claiming 120 x 65,294) is refused before it is
// decoded: the entry's text page shows, at the window's size, and the log
// names the file.
TEST_F(Viewer, PictureDeclaringAHugeSizeShowsTheTextPage) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"tall", JpegDeclaring(8, 65500, 65500)},
        {"claims to be tall", JpegDeclaring(120, 8, 65294)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tree.file("JE_003.jpg", c.bytes);
        LogLines.clear();
        ShowEntry(3);
        EXPECT_EQ(ViewerBitmap.height(), form.Viewer_ScrollBox.height()) << "the text page";
        EXPECT_GT(BlackPixels(ViewerBitmap, QRect(16, 16, 200, 30)), 20) << "the entry's text";
        bool named = false;
        for (const std::string& line : LogLines)
            named = named || line.find("\"" + path + "\"") != std::string::npos;
        EXPECT_TRUE(named);
    }
}

TEST_F(Viewer, TinyGameWindowGivesNoNegativeSizes) {
    GameWindowWidth = 40;
    GameWindowHeight = 30;
    CaptionHeight = 25;
    ShowEntry(3);
    EXPECT_GE(form.width(), 1);
    EXPECT_GE(form.height(), 1);
    EXPECT_FALSE(ViewerBitmap.isNull());
}

TEST_F(Viewer, ClosesOnEnterEscSpaceAndAClickAndScrollsByKeysAndWheel) {
    for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
        ShowEntry(3);
        ASSERT_TRUE(form.isVisible());
        PressKey(&form, key);
        EXPECT_FALSE(form.isVisible()) << key;
    }
    ShowEntry(3);
    Click(form.Viewer_PaintBox, QPoint(50, 50));
    EXPECT_FALSE(form.isVisible());

    WriteJpeg(tree.path() + "JE_009.jpg", 200, 2000, Qt::green);
    ShowEntry(9);
    QScrollBar* bar = form.Viewer_ScrollBox.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    PressKey(&form, Qt::Key_Down);
    EXPECT_EQ(bar->value(), bar->singleStep());
    PressKey(&form, Qt::Key_2, Qt::KeypadModifier);
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    PressKey(&form, Qt::Key_Up);
    EXPECT_EQ(bar->value(), bar->singleStep());
    QWheelEvent towards(QPointF(10, 10), QPointF(10, 10), {}, QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&form, &towards);
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    EXPECT_TRUE(towards.isAccepted());
}

} // namespace
} // namespace tarvik::test
