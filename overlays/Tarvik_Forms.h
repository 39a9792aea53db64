#pragma once
// What the forms (the editor, the level-up dialog, the map window, the HUD,
// the module windows) build alike: buttons and message boxes.
#include <QMessageBox>
#include <QPushButton>
#include <QRect>

#include <string>

namespace tarvik {

// A push button of Parent with the 8-bit Caption ("&" marks its key) at
// Rect, in the parent's coordinates.
QPushButton* Button(QWidget* parent, const char* caption, const QRect& rect);

// A modal box titled "Tarvik" with an OK button. Text is 8-bit and often
// outside text (game, map, character and module names), so it is shown as
// plain text, never as markup; its CR LF line ends break the line.
void ShowMessage(QWidget* parent, const std::string& text,
                 QMessageBox::Icon icon = QMessageBox::Information);
// The same box with Yes and No; No is the default, and Esc or closing the
// box mean No. True only when the player answers Yes.
bool AskYesNo(QWidget* parent, const std::string& text,
              QMessageBox::Icon icon = QMessageBox::Warning);

} // namespace tarvik
