// The module list of a session started in this process (Qt offscreen): the
// rows' texts and folders, the download button the mode hides, and the
// handlers acting on the folder a row keeps, whatever its text shows.
#include "core/Tarvik_Global.h"
#include "modules/Tarvik_ModuleManager_Library.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/KitFolder.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include <filesystem>

namespace tarvik::test {
namespace {

namespace fs = std::filesystem;

// Runs the main form in module-list mode inside this process against a temporary kit tree holding
// a kit folder, its data folder, an empty "START.DAT" and three design folders. SetUp resets the
// shared state and then switches the mode on, and each test calls Create, which builds the form
// and runs FormCreate with the game number and the kit's folder. TearDown stops the search timer
// and ends the session only when a form was made. Rows reads the list's texts back, so tests can
// compare what a row shows with the folder its handlers act on.
class ModuleListSession : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        TakeQuitRequest();
        ResetSharedState();
        kit.write();
        KitGameDat().write(tree.folder("Tarvik/Games/10. Unlimited Adventures"));
        tree.file("DESIGNS/UA/START.DAT", std::string(35, '\0'));
        // The last two folders differ only after their twelfth character, so both rows show
        // "TWELVECHARS." and only the folder the row keeps tells them apart.
        for (const char* folder : {"HEIRS.DSN", "TWELVECHARS.DSN1", "TWELVECHARS.DSN2"})
            tree.folder(std::string("DESIGNS/UA/") + folder);
        // The third line is the module's title; the markup in it checks that the row shows it as
        // plain text.
        tree.file("DESIGNS/UA/TWELVECHARS.DSN2/MM_INFO.TXT", "u\r\nf\r\n<b>Bold?</b>\r\n");
        // Set after the reset and before Create, so the form opens as the list.
        ModuleListMode = true;
    }
    void TearDown() override {
        // The form is null when a test failed before Create, and then there is no session to end.
        if (form != nullptr) {
            form->SearchGame_Timer.stop();
            EndSession();
        }
        ResetSharedState();
    }
    bool Create() {
        form = std::make_unique<TMain_Form>();
        Main_Form = form.get();
        return form->FormCreate({"10", tree.path() + "GAME/UA"}, tree.path() + "Tarvik/");
    }
    StringList Rows() const {
        StringList rows;
        for (int i = 0; i < form->Modules_ListBox->count(); ++i)
            rows.push_back(form->Modules_ListBox->item(i)->text().toStdString());
        return rows;
    }

    TempTree tree{"modsession"};
    KitFolder kit{tree.folder("GAME/UA"), 0x100};
    std::unique_ptr<TMain_Form> form;
};

TEST_F(ModuleListSession, ShowsTheRowsAndHidesTheDownloadUnlessAllowed) {
    ASSERT_TRUE(Create());
    EXPECT_EQ(form->windowTitle().toStdString(), "Select which FRUA module to play");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Download_Button->isHidden());
    EXPECT_FALSE(form->Play_Button->isHidden());
    EXPECT_FALSE(form->SearchGame_Timer.isActive()) << "the list stands in for the game search";
    // The title from outside stays the text it is.
    EXPECT_EQ(Rows(), (StringList{"HEIRS.DSN      Heirs to Skull Crag             ",
                                  "TWELVECHARS.                                   ",
                                  "TWELVECHARS.   <b>Bold?</b>                    "}));
    // The display text equals the row text, so nothing in the title was turned into rich text.
    EXPECT_EQ(form->Modules_ListBox->item(2)->data(Qt::DisplayRole).toString().toStdString(),
              Rows()[2]);
    // No module is active (START.DAT is empty, HEIRS.DSN stands in): its row.
    EXPECT_EQ(form->SelectedModuleFolder(), "HEIRS.DSN");
}

TEST_F(ModuleListSession, DeleteTakesTheFolderTheRowKeeps) {
    // With downloads allowed, the Download button stays visible, unlike in the first test.
    ModuleDownloadAllowed = true;
    ASSERT_TRUE(Create());
    EXPECT_FALSE(form->Download_Button->isHidden());
    std::vector<std::string> asked;
    // Stands in for the question box: it records the question and answers Yes without a window.
    form->AskYesNo = [&](const std::string& question) {
        asked.push_back(question);
        return true;
    };
    // Row 2 shows "TWELVECHARS." yet names the folder ending in "2".
    form->Modules_ListBox->setCurrentRow(2);
    ASSERT_EQ(form->SelectedModuleFolder(), "TWELVECHARS.DSN2");
    form->Delete_ButtonClick();
    EXPECT_EQ(asked, (std::vector<std::string>{"Really delete module \"TWELVECHARS.DSN2\"?"}));
    EXPECT_FALSE(fs::exists(tree.path() + "DESIGNS/UA/TWELVECHARS.DSN2"));
    EXPECT_TRUE(fs::is_directory(tree.path() + "DESIGNS/UA/TWELVECHARS.DSN1"));
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(ModuleListSession, TheKitsOwnDesignIsNotDeleted) {
    ASSERT_TRUE(Create());
    std::vector<std::string> shown;
    // HEIRS.DSN is the kit's own design; the refusal is captured here, and any question would fail
    // the test.
    form->ShowMessage = [&](const std::string& message) { shown.push_back(message); };
    form->AskYesNo = [](const std::string&) {
        ADD_FAILURE() << "no question for the kit's own design";
        return true;
    };
    form->Modules_ListBox->setCurrentRow(0);
    form->Delete_ButtonClick();
    EXPECT_EQ(shown, (std::vector<std::string>{"Can not delete this module!"}));
    EXPECT_TRUE(fs::is_directory(tree.path() + "DESIGNS/UA/HEIRS.DSN"));
}

} // namespace
} // namespace tarvik::test
