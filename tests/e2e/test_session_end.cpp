// The orderly end of a session started in this process.
#include "tests/e2e/test_main_loop_session.h"

#include <gtest/gtest.h>

namespace tarvik::test {
namespace {

// Counts exact end lines, so a second EndSession that logged again would give 2.
int CountEnded(const StringList& messages) {
    int count = 0;
    for (const std::string& m : messages)
        count += m == "Tarvik session ended." ? 1 : 0;
    return count;
}

TEST(SessionEnd, StopsTheTimersSavesExploredMapsAndEndsOnce) {
    Session session;
    ASSERT_TRUE(session.Create(1, GameInImage(GameDatBuilder(), 1)));
    ASSERT_TRUE(session.form().SearchGame_Timer.isActive());
    // Two cells marked since the last save: too few for the readers to save.
    ExploredMaps[2].explored[3][4] = 1;
    ExploredMaps[2].explored[5][6] = 1;
    ExploredChanges = 2;

    // The second call must change nothing: the timers stay stopped and no second end line appears.
    EndSession();
    EndSession();

    EXPECT_FALSE(session.form().SearchGame_Timer.isActive());
    EXPECT_FALSE(session.form().Verify_Timer.isActive());
    EXPECT_FALSE(session.form().FontSearch_Timer.isActive());
    EXPECT_EQ(CountEnded(session.Messages()), 1);
    // EndSession writes the maps anyway. Map 2's marks sit at 2636 + 32 + x * 51 + y, so (3, 4)
    // lands at 2636 + 32 + 153 + 4 = 2825.
    Bytes explored;
    ASSERT_TRUE(ReadFileBytes(session.saveFolder() + "Explored.dat", explored));
    ASSERT_EQ(explored.size(), 131800u);
    const std::size_t record2 = 2636;
    EXPECT_EQ(explored[record2 + 32 + 3 * 51 + 4], 1);
    EXPECT_EQ(explored[record2 + 32 + 5 * 51 + 6], 1);
    // The settings file written at the end is 4860 bytes.
    EXPECT_EQ(FileSize(session.programFolder() + "Tarvik.dat"), 4860);
}

TEST(SessionEnd, UnchangedExploredMapsAreNotWritten) {
    Session session;
    ASSERT_TRUE(session.Create(1, GameInImage(GameDatBuilder(), 1)));
    // With no changes recorded, ending writes no Explored.dat but still logs the end once.
    EndSession();
    EXPECT_FALSE(FileExists(session.saveFolder() + "Explored.dat"));
    EXPECT_EQ(CountEnded(session.Messages()), 1);
}

} // namespace
} // namespace tarvik::test
