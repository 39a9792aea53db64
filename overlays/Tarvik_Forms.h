#pragma once
// What the forms (the editor, the level-up dialog, the module windows) build
// alike.
#include <QPushButton>
#include <QRect>

namespace tarvik {

// A push button of Parent with the 8-bit Caption ("&" marks its key) at
// Rect, in the parent's coordinates.
QPushButton* Button(QWidget* parent, const char* caption, const QRect& rect);

} // namespace tarvik
