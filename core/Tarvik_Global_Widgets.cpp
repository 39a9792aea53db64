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

bool MouseInsideWindow(quintptr id, const QRect& frame, const QRect& client) {
    int x = 0;
    int y = 0;
    if (id != 0) {
        if (!platform::GetPointerPositionIn(static_cast<platform::WindowHandle>(id), x, y))
            return false;
        x += client.left() - frame.left();
        y += client.top() - frame.top();
    } else {
        if (!platform::GetPointerPosition(x, y))
            return false;
        x -= frame.left();
        y -= frame.top();
    }
    return x >= 0 && x <= frame.width() && y >= 0 && y <= frame.height();
}

} // namespace tarvik
