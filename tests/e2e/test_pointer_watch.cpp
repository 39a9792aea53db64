// The pointer as the main loop watches it (WatchPointerPosition) on the
// test's own X server: asked of the server, then kept while nothing says the
// pointer moved; seen on the next call after a move the server tells of (a
// mouse's raw motion) or after a pointer event on one of our own windows, and
// within 25 calls after a warp that none of our windows saw.
#include "platform/X11Notices.h"
#include "platform/X11Windows.h"
#include "tests/support/XScreen.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace tarvik::test {
namespace {

constexpr int KeptCalls = 24; // calls answered from the kept answer between two questions

struct PointerMove {
    std::string name;
    std::function<bool(int, int)> move;
    bool ownWindowEvent; // one of our windows had a pointer event of the move
    int callsUntilSeen;  // at most
};

// Test names and failure messages show the case by its name.
void PrintTo(const PointerMove& move, std::ostream* out) {
    *out << move.name;
}

class WatchedPointer : public ::testing::TestWithParam<PointerMove> {
  protected:
    void SetUp() override { ASSERT_TRUE(x_.Start()); }
    void TearDown() override { platform::CloseDisplay(); }

    // Calls until the watch answers (X, Y); 0 when it does not within Limit.
    static int CallsUntilAt(int x, int y, int limit) {
        for (int call = 1; call <= limit; ++call) {
            int seenX = -1, seenY = -1;
            if (platform::WatchPointerPosition(seenX, seenY) && seenX == x && seenY == y)
                return call;
        }
        return 0;
    }

    Xvfb x_;
};

TEST_P(WatchedPointer, AMoveIsSeenWithinItsCallsAndAStillPointerIsNotAsked) {
    ASSERT_TRUE(MouseTo(100, 100));
    ASSERT_EQ(CallsUntilAt(100, 100, 1), 1) << "the first call asks";
    // Right after a question: the kept answer, no round trip.
    const std::uint64_t before = platform::XRoundTrips();
    EXPECT_EQ(CallsUntilAt(100, 100, 1), 1);
    EXPECT_EQ(platform::XRoundTrips(), before) << "a still pointer is not asked for";

    const PointerMove& move = GetParam();
    ASSERT_TRUE(move.move(300, 200));
    if (move.ownWindowEvent)
        platform::NotePointerEvent();
    const int calls = CallsUntilAt(300, 200, 4 * KeptCalls);
    EXPECT_GT(calls, 0) << "the move is never seen";
    EXPECT_LE(calls, move.callsUntilSeen);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, WatchedPointer,
    ::testing::Values(PointerMove{"AsAMouse", MouseTo, false, 1},
                      PointerMove{"WarpedOntoOurWindow", WarpPointerTo, true, 1},
                      PointerMove{"WarpedElsewhere", WarpPointerTo, false, KeptCalls + 1}),
    [](const ::testing::TestParamInfo<PointerMove>& info) { return info.param.name; });

} // namespace
} // namespace tarvik::test
