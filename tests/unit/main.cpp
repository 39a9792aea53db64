// The unit tests' main. Unit tests need no X server: the display is cleared
// before any test runs, so none reaches the user's desktop (tests that need X
// are end-to-end tests, which start an X server of their own).
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    unsetenv("DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
