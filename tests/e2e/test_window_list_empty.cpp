// The window list under a window manager that manages no window yet: openbox
// then publishes an empty stacking list. That list is the answer (no window),
// read without touching the property's absent data, and the manager still
// counts as running.
#include "platform/X11Windows.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

namespace tarvik::test {
namespace {

TEST(EmptyStackingList, AManagerWithNoWindowListsNone) {
    Xvfb x({.windowManager = true});
    ASSERT_TRUE(x.Start());
    EXPECT_TRUE(platform::WindowManagerRunning());
    const std::vector<platform::TopLevelWindow> windows = platform::ListTopLevelWindows();
    for (const platform::TopLevelWindow& w : windows)
        ADD_FAILURE() << "listed window 0x" << std::hex << w.window << " \"" << w.title << "\"";
    EXPECT_TRUE(windows.empty());
}

} // namespace
} // namespace tarvik::test
