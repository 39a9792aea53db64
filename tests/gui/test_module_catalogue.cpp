// The module catalogue window against a real web server on 127.0.0.1 and
// real curl and 7z: the list it shows, its filter and sorting, installing
// and uninstalling modules, and catalogues and archives that try to reach
// outside the designs and work folders.
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_GameData.h"
#include "modules/Tarvik_ModuleManager.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpServer.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <map>
#include <memory>

namespace tarvik::test {
namespace {

using Files = std::map<std::string, std::string>;

std::string Text(const QString& s) {
    return s.toLatin1().toStdString();
}

// Runs the event loop until Condition holds.
bool Pump(const std::function<bool()>& condition,
          std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        timeout, std::chrono::milliseconds(5));
}

class ModuleCatalogue : public SharedStateTest {
  protected:
    void SetUp() override {
        SharedStateTest::SetUp();
        kit = tree.folder("UA/KIT/");
        Settings.game_slot = GameUnlimitedAdventures;
        Settings.game_folders[GameUnlimitedAdventures] = kit;
        Settings.dosbox_titles[GameUnlimitedAdventures] = "no window has this title 7d1c";
        ASSERT_TRUE(ForceFolder(kit + "MM_TEMPORARY/"));
        DesignsFolder = tree.folder("UA/DESIGNS/UA/");
        www = tree.folder("www/");
        ASSERT_TRUE(server.Start(www));
        CatalogueBaseAddress = server.Address();
        ModuleListLoaded = false;
        CatalogueModules.clear();
        InstalledModules.clear();
        ModuleToolLimits = TModuleToolLimits{};
        ModuleToolLimits.connect_seconds = 10;
        ModuleToolLimits.download_seconds = 30;
        ModuleToolLimits.extract_seconds = 30;
    }
    void TearDown() override {
        form.reset();
        server.Stop();
        CatalogueBaseAddress.clear();
        CatalogueModules.clear();
        InstalledModules.clear();
        ModuleListLoaded = false;
        SharedStateTest::TearDown();
    }

    // The catalogue page with Lines between its <pre> marks.
    void Page(const std::string& lines) {
        tree.file("www/modulelist/export.php",
                  "<html><body><h1>Modules</h1><pre>\n" + lines + "\n</pre></body></html>\n");
    }

    // Builds an archive of Files with 7z (Type "zip" or "7z") at Path below
    // the server's folder; more 7z switches in Extra.
    void Archive(const std::string& path, const Files& files, const std::string& type = "zip",
                 const std::vector<std::string>& extra = {}) {
        const std::string stage = tree.folder("stage/" + std::to_string(++stages) + "/");
        for (const auto& [name, contents] : files)
            tree.file(stage.substr(tree.path().size()) + name, contents);
        std::vector<std::string> arguments = {"7z", "a", "-bd", "-t" + type};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(www + path);
        for (const auto& [name, contents] : files)
            arguments.push_back(name.substr(0, name.find('/')));
        ForceFolder(www + path.substr(0, path.rfind('/') + 1));
        ChildProcess sevenZip;
        ChildProcess::Options options;
        options.arguments = arguments;
        options.workingFolder = stage;
        ASSERT_TRUE(sevenZip.Start(options));
        ASSERT_TRUE(WaitUntil([&] { return !sevenZip.Running(); }, std::chrono::seconds(60)));
        ASSERT_EQ(sevenZip.ExitCode(), 0) << path;
    }

    // Opens the window and waits until the catalogue was downloaded (or the
    // download failed and the buttons came back).
    void Open() {
        form = std::make_unique<TModuleManager_Form>();
        ModuleManager_Form = form.get();
        form->show();
        ASSERT_TRUE(Pump([&] { return !form->Busy() && form->Exit_Button->isEnabled(); }));
    }

    std::string State() const { return Text(form->State_Panel->text()); }

    // The table's rows: the texts of one column, top to bottom.
    StringList Column(int column) const {
        StringList texts;
        for (int i = 0; i < form->Modules_ListView->topLevelItemCount(); ++i)
            texts.push_back(Text(form->Modules_ListView->topLevelItem(i)->text(column)));
        return texts;
    }

    void Filter(const std::string& text) {
        form->Filter_Edit->setText(QString::fromLatin1(text.c_str()));
        ASSERT_TRUE(Pump([&] { return !form->Filter_Timer.isActive(); }));
    }

    void ClickColumn(int column) { form->Modules_ListViewColumnClick(column); }

    std::string kit, www;
    HttpServer server;
    std::unique_ptr<TModuleManager_Form> form;
    int stages = 0;
};

// A catalogue line: the ten columns and a description.
std::string Line(const std::string& path, const std::string& file, const std::string& title,
                 const std::string& author, const std::string& dungeons, const std::string& date,
                 const std::string& description) {
    return path + "|" + file + "|" + title + "|c4|" + author + "|1-4|Low|Not Hacked|" + dungeons +
           "|" + date + "|" + description;
}

TEST_F(ModuleCatalogue, ListsExactlyTheValidModulesSortedByTitle) {
    Page(Line("pc/modules/red.zip", "red.zip", "The Red Dragon", "Alice", "3", "2001-05-06",
              "A dragon | in red") +
         "\n" +
         Line("pc/modules/keep1.7z", "keep1.7z", "blue Keep", "Bob", "12", "1999-01-01",
              "Keep &amp;amp; castle & more") +
         "\n" +
         // Nine "|" only: not a module.
         "pc/modules/nine.zip|nine.zip|Nine|c4|a|b|c|d|e|2000\n" +
         // Not at the first character, or another address pattern.
         " " + Line("pc/modules/sp.zip", "sp.zip", "Space", "S", "1", "2000", "d") + "\n" +
         Line("http://elsewhere/pc/modules/x.zip", "x.zip", "Elsewhere", "E", "1", "2000", "d") +
         "\n" +
         // Paths that leave the catalogue's pattern.
         Line("pc/modules/../../secret.zip", "secret.zip", "Up", "U", "1", "2000", "d") + "\n" +
         Line("pc/modules/a b.zip", "a b.zip", "Blank", "B", "1", "2000", "d") + "\n" +
         Line("pc/modules/q.zip?x=1", "q.zip", "Query", "Q", "1", "2000", "d") + "\n" +
         // Valid, whatever the texts hold.
         Line("pc/modules/$(reboot);x.zip", "$(reboot);x.zip", "Shell `Name`", "<b>Eve</b>", "x",
              "????", "$HOME") +
         "\n" + Line("pc/modules/keep2.zip", "keep2.zip", "Blue Keep", "Carl", "7", "2004", "d2"));
    Open();
    EXPECT_EQ(Column(0), (StringList{"blue Keep", "Blue Keep", "Shell `Name`", "The Red Dragon"}));
    EXPECT_EQ(Column(1), (StringList{"keep1.7z", "keep2.zip", "$(reboot);x.zip", "red.zip"}));
    EXPECT_EQ(Column(2), (StringList{"Bob", "Carl", "<b>Eve</b>", "Alice"}));
    EXPECT_EQ(Column(3), (StringList{"1-4", "1-4", "1-4", "1-4"}));
    EXPECT_EQ(Column(6), (StringList{"12", "7", "x", "3"}));
    EXPECT_EQ(Column(7), (StringList{"1999", "2004", "????", "2001"}));
    EXPECT_EQ(State(), "4 modules");
    EXPECT_TRUE(Logged("Module list downloaded (4 modules)."));
    ASSERT_EQ(CatalogueModules.size(), 5u);
    EXPECT_EQ(CatalogueModules[4].description, "A dragon | in red");
    EXPECT_EQ(CatalogueModules[4].url, server.Address() + "pc/modules/red.zip");
    EXPECT_EQ(CatalogueModules[4].date, "2001-05-06");
    EXPECT_EQ(CatalogueModules[1].description, "Keep & castle & more");
    EXPECT_TRUE(form->DownloadModule_Button->isEnabled());

    // Selecting a row shows its description.
    form->Modules_ListView->setCurrentItem(form->Modules_ListView->topLevelItem(3));
    EXPECT_EQ(Text(form->Description_Memo->toPlainText()), "A dragon | in red");
    EXPECT_EQ(State(), "Double click to install this module.");
}

TEST_F(ModuleCatalogue, FilterAndSortDirections) {
    Page(Line("pc/modules/a.zip", "a.zip", "Alpha", "Red Author", "3", "2001", "a dragon") + "\n" +
         Line("pc/modules/b.zip", "b.zip", "Beta", "Blue", "12", "1995", "red dragon here") + "\n" +
         Line("pc/modules/c.zip", "c.zip", "Gamma", "Green", "n/a", "2010", "no beast") + "\n" +
         Line("pc/modules/d.zip", "d.zip", "delta", "Grey", "5", "????", "dragonred"));
    Open();
    EXPECT_EQ(State(), "4 modules");

    // Every word, in any order and place, even across two fields.
    Filter("dragon RED");
    EXPECT_EQ(Column(0), (StringList{"Alpha", "Beta", "delta"}));
    EXPECT_EQ(State(), "3 modules match filter");
    Filter("redblue");
    EXPECT_EQ(Column(0), StringList{});
    EXPECT_EQ(State(), "0 modules match filter");
    // Blanks only: cleared, every module.
    Filter("   ");
    EXPECT_EQ(Text(form->Filter_Edit->text()), "");
    EXPECT_EQ(State(), "4 modules");

    // Numbers: largest first on the first click, texts that are no number last.
    ClickColumn(7);
    EXPECT_EQ(Column(7), (StringList{"2010", "2001", "1995", "????"}));
    ClickColumn(7);
    EXPECT_EQ(Column(7), (StringList{"????", "1995", "2001", "2010"}));
    ClickColumn(6);
    EXPECT_EQ(Column(6), (StringList{"12", "5", "3", "n/a"}));
    // Texts A to Z on the first click, ignoring case.
    ClickColumn(2);
    EXPECT_EQ(Column(2), (StringList{"Blue", "Green", "Grey", "Red Author"}));
    // Title starts sorted ascending after every refill: the first click is Z to A.
    ClickColumn(0);
    EXPECT_EQ(Column(0), (StringList{"Gamma", "delta", "Beta", "Alpha"}));
    ClickColumn(0);
    EXPECT_EQ(Column(0), (StringList{"Alpha", "Beta", "delta", "Gamma"}));
}

TEST_F(ModuleCatalogue, APageWithoutPreGivesAnEmptyCatalogue) {
    tree.file("www/modulelist/export.php",
              Line("pc/modules/a.zip", "a.zip", "A", "B", "1", "2000", "no pre marks around it"));
    Open();
    EXPECT_EQ(State(), "0 modules");
    EXPECT_TRUE(Logged("Module list downloaded (0 modules)."));
    EXPECT_TRUE(ModuleListLoaded);
}

TEST_F(ModuleCatalogue, AFailedListDownloadIsReportedAndRetriedOnTheNextOpening) {
    // No page on the server: HTTP 404.
    Open();
    EXPECT_NE(State().find("Downloading the module list failed"), std::string::npos) << State();
    EXPECT_FALSE(ModuleListLoaded);
    EXPECT_TRUE(form->Exit_Button->isEnabled());
    form->Exit_ButtonClick();
    EXPECT_TRUE(Logged("FRUA Module Manager closed."));
    Page(Line("pc/modules/a.zip", "a.zip", "A", "B", "1", "2000", "d"));
    form->show();
    ASSERT_TRUE(Pump([&] { return ModuleListLoaded && form->Exit_Button->isEnabled(); }));
    EXPECT_EQ(State(), "1 modules");
}

} // namespace
} // namespace tarvik::test
