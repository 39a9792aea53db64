#include "tests/support/HUDScreen.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/XScreen.h"

namespace tarvik::test {

QPoint HUDButtonCorner(const platform::ScreenRect& strip, int slot) {
    const int w = strip.right - strip.left;
    const int h = strip.bottom - strip.top;
    const int b = (w - 54) / 8;
    const int m = (w - 8 * b - 54) / 2;
    const int k = (slot - 1) % 8;
    const int row = (slot - 1) / 8;
    return {strip.left + m + 6 + k * (b + 6), strip.top + h - 32 - 26 * row};
}

bool ClickHUDButton(platform::WindowHandle hud, int slot) {
    const QPoint centre = HUDButtonCorner(OuterRect(hud), slot) + QPoint(20, 10);
    if (!MouseTo(centre.x(), centre.y()))
        return false;
    if (!WaitUntil([&] {
            const QPoint corner = HUDButtonCorner(OuterRect(hud), slot);
            const QRgb frame = ScreenPixel(corner.x(), corner.y());
            return frame == HUDButtonFrame || frame == HUDHoveredButtonFrame;
        }))
        return false;
    return XDoTool({"click", "1"});
}

} // namespace tarvik::test
