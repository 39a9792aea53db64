#pragma once
// When a window's pixels were drawn, as the X server tells it (its DAMAGE
// extension): each drawing with the server's time and the rectangle drawn.
// A test that times what a program shows measures from these times, which do
// not lag behind when the test itself is slow to look.
#include "platform/X11Windows.h"

#include <vector>

struct _XDisplay;

namespace tarvik::test {

class DamageWatch {
  public:
    struct Drawn {
        unsigned long time;      // the X server's time, in milliseconds
        int x, y, width, height; // in the window
    };
    // Watches Window from now on (through a connection of its own to DISPLAY).
    explicit DamageWatch(platform::WindowHandle window);
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;
    bool Watching() const { return damage_ != 0; }
    // The drawing told since the last call, oldest first: everything the
    // server did before this call is in it.
    std::vector<Drawn> Take();

  private:
    _XDisplay* display_ = nullptr;
    unsigned long damage_ = 0;
    int eventBase_ = 0;
};

} // namespace tarvik::test
