// The editor's writes that do not land, against real DOSBox: the editor
// window runs in-process on a member laid out in DOSBox's memory. When DOSBox
// has gone (the player closed it) an Apply tells the player that nothing
// could be written and keeps the typed values; a flush of the pending writes
// (the editor's, the level-up's, FIX STATS') whose writes do not land is
// logged once and changes nothing in the emulated memory.
#include "character/Tarvik_Editor.h"
#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "session/Tarvik_Main_PartyLoading.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/EditorGame.h"
#include "tests/support/PartyDosBox.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>
#include <memory>

namespace tarvik::test {
namespace {

constexpr int IntCurrent = 0x111;

class EditorWritesInDosBox : public ::testing::Test, protected PartyDosBox {
  protected:
    void SetUp() override {
        EnsureApplication();
        ResetSharedState();
        GameDatBuilder b = EditorGameDat();
        CharacterRecord r(b.data());
        r.name("ALIAS").set(FieldEnabled, 1).set(41, 15).set(33, 15);
        ASSERT_TRUE(Launch(b, {PartyMember{r.bytes()}}));
        PartyCount = 1;
        LoadParty();
        ASSERT_EQ(PartyCount, 1);
    }
    void TearDown() override {
        Editor_Form = nullptr;
        form_.reset();
        ResetSharedState();
    }
    // The editor shown on the member, as the HUD's EDITOR opens it.
    void OpenEditor() {
        form_ = std::make_unique<TEditor_Form>();
        Editor_Form = form_.get();
        SelectedCharacter = 1;
        form_->FormShow();
    }
    static long FailedWritesLogged() {
        const StringList messages = LogMessagesOf(LogLines);
        return std::count(messages.begin(), messages.end(), "Could not write game memory.");
    }

    std::unique_ptr<TEditor_Form> form_;
};

// DOSBox closed while the editor is open: Apply says that the changes could
// not be written, the log has it, and the typed value stays for a retry.
TEST_F(EditorWritesInDosBox, AnApplyIntoAGameThatIsGoneSaysSo) {
    OpenEditor();
    ASSERT_EQ(form_->Ability_Edits[2]->text(), "15");
    form_->Ability_Edits[2]->setText("17");
    dosbox->Kill();
    ASSERT_TRUE(WaitUntil([&] { return !dosbox->Running(); }));
    form_->Apply_ButtonClick();
    const auto* box = form_->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr) << "the player was not told";
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text().toStdString(), "The changes could not be written into the game.");
    EXPECT_EQ(FailedWritesLogged(), 1);
    EXPECT_EQ(form_->Ability_Edits[2]->text(), "17") << "the typed value was lost";
}

// The queued fields lie beyond the end of the emulated memory as Tarvik
// knows it: the flush answers false, logs the failed write once (two
// flushes), and the whole emulated memory stays as it was.
TEST_F(EditorWritesInDosBox, AFlushWhoseWritesDoNotLandIsLoggedOnce) {
    SelectedCharacter = 1;
    ResetPendingWrites();
    ASSERT_TRUE(QueueFieldWrite(41, 17));
    ASSERT_TRUE(QueueFieldWrite(33, 17));
    const Bytes before = dosbox->EmulatedMemory(base);
    ASSERT_FALSE(before.empty());
    LogLines.clear();
    const std::int64_t region = GameRegionSize;
    GameRegionSize = layout.records[0];
    EXPECT_FALSE(WritePendingFields());
    EXPECT_FALSE(WritePendingFields());
    GameRegionSize = region;
    EXPECT_EQ(FailedWritesLogged(), 1) << ::testing::PrintToString(LogMessagesOf(LogLines));
    EXPECT_EQ(MemoryChanges(before, dosbox->EmulatedMemory(base)),
              (std::map<std::int64_t, std::uint8_t>{}));
    // The same queue, now inside the memory, lands.
    EXPECT_TRUE(WritePendingFields());
    EXPECT_EQ(Record(1).at(IntCurrent), 17);
}

} // namespace
} // namespace tarvik::test
