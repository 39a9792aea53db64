#pragma once
// SharedStateTest: a fixture whose test starts with the shared state as a new
// process has it (ResetSharedState) and a temporary tree of its own (a
// TempTree) as program, game and save folder; the state is reset again at
// the end, so no test sees another test's globals or files.
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::test {

// The shared state of the whole program as a new process has it: no folders,
// an empty log and empty lists, default settings (auto-ID and auto-ammo off,
// the item recharge value and ammunition bonus limits of start-up), no game
// definition, experience table or game font; not attached to an emulator; no
// party and nothing read from one (records, effects, items, pending writes,
// level rules, a level-up); no position or map, blank explored maps, no
// notes; no window, nothing shown or requested of the next tick, no pictures;
// no module catalogue. Every fixture starts from it; one that needs another
// setting sets it after this call, with a comment saying why.
void ResetSharedState();

class SharedStateTest : public ::testing::Test {
  protected:
    // ResetSharedState; then ExeFolder, GameFolder and SaveFolder are the tree.
    void SetUp() override;
    void TearDown() override;

    // Whether a line of the in-memory log (LogLines) ends with Message.
    static bool Logged(const std::string& message);

    TempTree tree{"state"};
};

} // namespace tarvik::test
