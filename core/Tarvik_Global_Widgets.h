#pragma once
// What every window shares when it shows the game's texts: the games and
// their files hold 8-bit texts (one byte a character), and the Parts' fonts
// are given in pixels, not points.
#include <QFont>
#include <QString>

#include <string>

namespace tarvik {

// An 8-bit text (one byte a character) as a QString.
QString Latin1Text(const std::string& text);

// The font Family at a height of Pixels pixels.
QFont PixelFont(const char* family, int pixels);

} // namespace tarvik
