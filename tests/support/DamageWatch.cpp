/*
 * DamageWatch opens its own X connection from DISPLAY. When the server offers DAMAGE, it attaches
 * a raw-rectangle damage object to the window. Take syncs, drains the queued events and keeps
 * DamageNotify events for that object as Drawn entries. Without DISPLAY, a connection or the
 * extension, damage_ stays 0 and Take returns nothing.
 */
#include "tests/support/DamageWatch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdlib>

namespace tarvik::test {

DamageWatch::DamageWatch(platform::WindowHandle window) {
    const char* name = std::getenv("DISPLAY");
    display_ = name != nullptr ? XOpenDisplay(name) : nullptr;
    int errorBase = 0;
    if (display_ == nullptr || !XDamageQueryExtension(display_, &eventBase_, &errorBase))
        return;
    // Every drawing is told with its own rectangle, none merged away.
    damage_ = XDamageCreate(display_, static_cast<Window>(window), XDamageReportRawRectangles);
    // The sync makes sure the damage object exists on the server before the constructor returns,
    // so drawing after that is reported.
    XSync(display_, False);
}

DamageWatch::~DamageWatch() {
    if (display_ == nullptr)
        return;
    if (damage_ != 0)
        XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
}

std::vector<DamageWatch::Drawn> DamageWatch::Take() {
    std::vector<Drawn> drawn;
    if (damage_ == 0)
        return drawn;
    // A round trip: what the server did before now has been told.
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        // DAMAGE event numbers start at the eventBase_ returned by the query.
        if (event.type != eventBase_ + XDamageNotify)
            continue;
        const auto& notice = reinterpret_cast<const XDamageNotifyEvent&>(event);
        if (notice.damage == damage_)
            drawn.push_back({notice.timestamp, notice.area.x, notice.area.y, notice.area.width,
                             notice.area.height});
    }
    return drawn;
}

} // namespace tarvik::test
