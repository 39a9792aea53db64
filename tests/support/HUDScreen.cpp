#include "tests/support/HUDScreen.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/XScreen.h"

namespace tarvik::test {

QRect StripButtonRect(const QRect& strip, int slot, int perRow) {
    const int gaps = perRow == 25 ? 156 : 54;
    const int b = (strip.width() - gaps) / perRow;
    const int m = (strip.width() - perRow * b - gaps) / 2;
    const int k = (slot - 1) % perRow;
    const int r = (slot - 1) / perRow;
    return QRect(strip.left() + m + 6 + k * (b + 6), strip.top() + strip.height() - 32 - 26 * r, b,
                 20);
}

bool ClickStripButton(platform::WindowHandle hud, int slot, int perRow) {
    // The strip may still be appearing or docking: the button's place is
    // taken from where the strip is on each try.
    int nudge = 0;
    if (!WaitUntil([&] {
            const platform::ScreenRect r = OuterRect(hud);
            if (r.right <= r.left || r.bottom <= r.top)
                return false;
            const QRect button = StripButtonRect(
                QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), slot, perRow);
            nudge ^= 1;
            return MouseTo(button.center().x() + nudge, button.center().y()) &&
                   ScreenPixel(button.left(), button.top()) == HUDHoveredButtonFrame;
        }))
        return false;
    return XDoTool({"click", "1"});
}

} // namespace tarvik::test
