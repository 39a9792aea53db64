/*
 * Computes where a button lies on the HUD strip from the strip's outer rectangle. ClickStripButton
 * waits until the pointer is over that button and the screen shows its hovered frame, then clicks.
 */
#include "tests/support/HUDScreen.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/XScreen.h"

#include <cstdio>

namespace tarvik::test {

QRect StripButtonRect(const QRect& strip, int slot, int perRow) {
    // Total spacing of 6-pixel gaps around and between buttons: 9 gaps (54) for 8 a row, 26 gaps
    // (156) for 25.
    const int gaps = perRow == 25 ? 156 : 54;
    // On a 600-pixel strip with 8 a row, b = (600 − 54) / 8 = 68 and m = (600 − 544 − 54) / 2 = 1,
    // so slot 1 starts 7 pixels in.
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
            // Alternating a pixel makes each try a real pointer move, which the strip needs before
            // it finds the button under the mouse.
            nudge ^= 1;
            return MouseTo(button.center().x() + nudge, button.center().y()) &&
                   ScreenPixel(button.left(), button.top()) == HUDHoveredButtonFrame;
        })) {
        // Where things stood, for the test's output.
        const platform::ScreenRect r = OuterRect(hud);
        const QRect button =
            StripButtonRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), slot, perRow);
        int x = 0, y = 0;
        platform::GetPointerPosition(x, y);
        std::fprintf(stderr,
                     "strip button %d never showed hovered: strip (%d,%d)-(%d,%d), button at "
                     "(%d,%d), pointer (%d,%d), pixel there #%08X\n",
                     slot, r.left, r.top, r.right, r.bottom, button.left(), button.top(), x, y,
                     static_cast<unsigned>(ScreenPixel(button.left(), button.top())));
        return false;
    }
    // Clicks wherever the pointer now is, which the wait left over the button.
    return XDoTool({"click", "1"});
}

} // namespace tarvik::test
