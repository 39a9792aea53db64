#include "core/Tarvik_Global_Widgets.h"

#include "platform/X11Windows.h"

namespace tarvik {

QString Latin1Text(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QFont PixelFont(const char* family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

QRect OuterRectOnScreen(quintptr id, const QRect& cached) {
    platform::ScreenRect r;
    if (id == 0 || !platform::GetWindowRect(static_cast<platform::WindowHandle>(id), r))
        return cached;
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace tarvik
