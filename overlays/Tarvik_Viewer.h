#pragma once
// The journal-entry viewer: shows one numbered entry of the games' printed
// adventurer's journal over the emulator window, as a picture from the data
// folder ("JE_%3.3d.jpg") when there is one that can be decoded, otherwise as
// the entry's text from the game definition. A click, Enter, Esc or Space
// closes it and gives the focus back to the game.
#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Types.h"

#include <QScrollArea>
#include <QWidget>

#include <cstdint>

namespace tarvik {

// The journal entry the viewer shows; set before the viewer is shown.
extern std::int32_t JournalNumber;

// The lines of journal entry Number from the game definition's value names:
// the heading "JOURNAL ENTRY <n>", an empty line, then the lines of the
// entry's block (none when the game definition has no such entry).
StringList JournalEntryLines(std::int32_t number);

// The page: ViewerBitmap, the scroll box and the paint box.
class TViewer_Form : public QWidget {
    Q_OBJECT
  public:
    TViewer_Form();

    QScrollArea Viewer_ScrollBox;
    QWidget* Viewer_PaintBox; // owned by the scroll box

    // Builds the page for JournalNumber and places the window over the game.
    // An entry's picture is decoded away from the main thread: the page
    // shows its ground until the picture (or, when it cannot be read, the
    // entry's text) is drawn.
    void FormShow();
    // Whether the entry's picture is still being decoded.
    bool PictureDecoding() const;
    void Viewer_PaintBoxPaint();
    // Hides the window and gives the focus back to the game.
    void Viewer_PaintBoxClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void ScrollBy(int steps);
    void TakePicture();
    void PlaceOverGame(int& width, int& height);
    void DrawPicture(int height);
    void DrawGround(int height);
    void DrawEntryText();
    void DrawText(const StringList& lines, int lineStep, int fontHeight);
    int wheelAngle_ = 0;
    TPictureDecode decode_; // last: given up before the window goes
};

// The single instance, created by the main block (null until then).
extern TViewer_Form* Viewer_Form;

} // namespace tarvik
