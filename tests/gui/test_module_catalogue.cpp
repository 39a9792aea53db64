// The module catalogue window against a real web server on 127.0.0.1 and
// real curl and 7z: the list it shows, its filter and sorting, installing
// and uninstalling modules, and catalogues and archives that try to reach
// outside the designs and work folders.
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_GameData.h"
#include "modules/Tarvik_ModuleManager.h"
#include "modules/Tarvik_ModuleManager_Patching.h"
#include "platform/Files.h"
#include "tests/support/Bounded.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpServer.h"
#include "tests/support/KitFolder.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace tarvik::test {
namespace {

using Files = std::map<std::string, std::string>;

// Converts a Qt string to Latin-1 bytes, so table cells, labels and edits can be compared with the
// plain std::string literals used throughout these tests.
std::string Text(const QString& s) {
    return s.toLatin1().toStdString();
}

// Runs the event loop until Condition holds.
bool Pump(const std::function<bool()>& condition,
          std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    // Each poll first lets the event loop run for up to 20 ms and then checks the condition;
    // WaitUntil repeats this every 5 ms until the condition holds or the timeout passes (60 s
    // unless given). The event processing is what lets the form's downloads, tools and timers
    // progress while a test waits, so a bare loop on the condition would never see it change.
    return WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        timeout, std::chrono::milliseconds(5));
}

// Each test gets a kit folder, a designs folder and a web root inside the shared temp tree, with a
// local HttpServer serving the web root. Tests write the catalogue page and the archives into the
// web root first, then call Open, then act on the window through its handlers.
class ModuleCatalogue : public SharedStateTest {
  protected:
    void SetUp() override {
        SharedStateTest::SetUp();
        // The kit's work folder MM_TEMPORARY must exist before the window runs; the tests expect
        // it to be empty again after every install, successful or not.
        kit = tree.folder("UA/KIT/");
        Settings.game_slot = GameUnlimitedAdventures;
        Settings.game_folders[GameUnlimitedAdventures] = kit;
        // A title that, as its text says, no window carries.
        Settings.dosbox_titles[GameUnlimitedAdventures] = "no window has this title 7d1c";
        ASSERT_TRUE(ForceFolder(kit + "MM_TEMPORARY/"));
        DesignsFolder = tree.folder("UA/DESIGNS/UA/");
        www = tree.folder("www/");
        ASSERT_TRUE(server.Start(www));
        // Every catalogue address is resolved against this base: a module path
        // "pc/modules/red.zip" becomes server.Address() + "pc/modules/red.zip", as the listing
        // test checks on the parsed module.
        CatalogueBaseAddress = server.Address();
        // Short limits: the server is near and its files small.
        ModuleToolLimits.connect_seconds = 10;
        ModuleToolLimits.download_seconds = 30;
        ModuleToolLimits.extract_seconds = 30;
    }
    // The window is destroyed first, then the server is stopped, then the shared state is reset.
    void TearDown() override {
        form.reset();
        server.Stop();
        SharedStateTest::TearDown();
    }

    // The catalogue page with Lines between its <pre> marks.
    void Page(const std::string& lines) {
        // The window downloads modulelist/export.php from the base address; only the lines between
        // the <pre> marks hold modules, as the test of a page without them shows.
        tree.file("www/modulelist/export.php",
                  "<html><body><h1>Modules</h1><pre>\n" + lines + "\n</pre></body></html>\n");
    }

    // Builds an archive of Files with 7z (Type "zip" or "7z") at Path below
    // the server's folder; more 7z switches in Extra.
    void Archive(const std::string& path, const Files& files, const std::string& type = "zip",
                 const std::vector<std::string>& extra = {}) {
        // Each archive gets a fresh numbered staging folder, stage/1/, stage/2/ and so on, so
        // files of an earlier archive are never packed again. tree.file takes a path relative to
        // the tree, hence the tree's own prefix is cut off the stage path.
        const std::string stage = tree.folder("stage/" + std::to_string(++stages) + "/");
        for (const auto& [name, contents] : files)
            tree.file(stage.substr(tree.path().size()) + name, contents);
        std::vector<std::string> arguments = {"7z", "a", "-bd", "-t" + type};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(www + path);
        // 7z is given only the top-level names, run inside the stage folder, so it recurses into
        // them and stores relative paths: "art/deep/PIC.BMP" and "save/SAVGAMA.DAT" yield the
        // arguments "art" and "save". The set removes duplicates.
        std::set<std::string> tops;
        for (const auto& [name, contents] : files)
            tops.insert(name.substr(0, name.find('/')));
        arguments.insert(arguments.end(), tops.begin(), tops.end());
        // Creates the archive's folder in the web root: for "pc/modules/sub/abc.7z", rfind('/') +
        // 1 gives the length of "pc/modules/sub/". With no slash rfind returns npos, npos + 1
        // wraps to 0, and the folder is the web root itself.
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
        // The global pointer is set because the form's handlers are reached through it; showing
        // the window starts the catalogue download. Open returns once the window is idle and its
        // Exit button enabled, whether the download succeeded or not.
        form = std::make_unique<TModuleManager_Form>();
        ModuleManager_Form = form.get();
        form->show();
        ASSERT_TRUE(Pump([&] { return !form->Busy() && form->Exit_Button->isEnabled(); }));
    }

    std::string State() const { return Text(form->State_Panel->text()); }

    // The table's rows: the texts of one column, top to bottom.
    StringList Column(int column) const {
        // Reads rows in the order the view shows them, so the result reflects the current filter
        // and sort.
        StringList texts;
        for (int i = 0; i < form->Modules_ListView->topLevelItemCount(); ++i)
            texts.push_back(Text(form->Modules_ListView->topLevelItem(i)->text(column)));
        return texts;
    }

    void Filter(const std::string& text) {
        form->Filter_Edit->setText(QString::fromLatin1(text.c_str()));
        // Changing the text starts Filter_Timer; the table is refilled when it fires, so waiting
        // for the timer to stop means the filtered rows are in place.
        ASSERT_TRUE(Pump([&] { return !form->Filter_Timer.isActive(); }));
    }

    // Calls the header's handler directly, as a click on the column's header would.
    void ClickColumn(int column) { form->Modules_ListViewColumnClick(column); }

    // Builds a zip archive by hand (Python's zipfile), for entries 7z would
    // not write: names with "../" or "/" in front, links. Entries are
    // (kind "file" or "link", name, contents or link target).
    void CraftedZip(const std::string& path,
                    const std::vector<std::array<std::string, 3>>& entries) {
        // The script takes the archive path, then the entries as triples. create_system 3 marks
        // each entry as Unix, whose mode zipfile keeps in the top 16 bits of external_attr;
        // S_IFLNK makes the entry a symbolic link whose data is its target. Names are stored as
        // given, so "../", a leading "/", backslashes and line breaks reach the archive unchanged.
        std::vector<std::string> arguments = {"python3", "-c", R"(
import stat, sys, zipfile
z = zipfile.ZipFile(sys.argv[1], "w")
a = sys.argv[2:]
for i in range(0, len(a), 3):
    info = zipfile.ZipInfo(a[i + 1])
    info.create_system = 3
    mode = stat.S_IFLNK | 0o777 if a[i] == "link" else stat.S_IFREG | 0o644
    info.external_attr = mode << 16
    z.writestr(info, a[i + 2])
z.close()
)",
                                              www + path};
        for (const auto& entry : entries)
            arguments.insert(arguments.end(), entry.begin(), entry.end());
        ForceFolder(www + path.substr(0, path.rfind('/') + 1));
        ChildProcess python;
        ChildProcess::Options options;
        options.arguments = arguments;
        ASSERT_TRUE(python.Start(options));
        ASSERT_TRUE(WaitUntil([&] { return !python.Running(); }, std::chrono::seconds(60)));
        ASSERT_EQ(python.ExitCode(), 0) << path;
    }

    // Selects the row of archive File and presses the install button; waits
    // until the install has ended.
    void Install(const std::string& file) {
        // The button's handler is called directly; after waiting for the install to end, both
        // buttons must be enabled again whatever the outcome, so every failure path must give them
        // back.
        ASSERT_TRUE(Select(file)) << file;
        form->DownloadModule_ButtonClick();
        ASSERT_TRUE(Pump([&] { return !form->Busy(); }));
        EXPECT_TRUE(form->DownloadModule_Button->isEnabled());
        EXPECT_TRUE(form->Exit_Button->isEnabled());
    }

    // Matches the file column (column 1) and takes the first row with that text. setCurrentItem
    // alone does not run the click handler, so it is called by hand. An empty file selects a row
    // whose file column is empty.
    bool Select(const std::string& file) {
        for (int i = 0; i < form->Modules_ListView->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = form->Modules_ListView->topLevelItem(i);
            if (Text(row->text(1)) == file) {
                form->Modules_ListView->setCurrentItem(row);
                form->Modules_ListViewClick(); // as a click on the row does
                return true;
            }
        }
        return false;
    }

    // Every entry below the tree (links not followed) with its kind and
    // contents, but the session's log, the server's files, the archives'
    // staging folders, the designs folder and the work folder.
    std::map<std::string, std::string> Outside() const {
        namespace fs = std::filesystem;
        // A snapshot of every entry outside the places an install may touch, each path mapped to
        // its bytes, "link <target>" or "folder"; comparing the snapshot before and after an
        // install shows any file an archive or catalogue wrote, changed or removed elsewhere.
        std::map<std::string, std::string> entries;
        const std::string designs = DesignsFolder, work = kit + "MM_TEMPORARY/";
        for (auto it = fs::recursive_directory_iterator(tree.path());
             it != fs::recursive_directory_iterator(); ++it) {
            const std::string path = it->path().string();
            const std::string slashed = path + "/";
            // The session appends to its log during every install, so the log would always differ.
            if (path == tree.path() + "Log.txt")
                continue; // the session's log
            // The folder strings end in "/", hence the comparison with path + "/". The designs and
            // work folders are not descended into, but are still recorded, so their removal or
            // replacement would show; the web root and the staging area are skipped whole, since
            // the tests themselves write there.
            const bool kept = slashed == designs || slashed == work;
            if (kept || slashed == www || slashed == tree.path() + "stage/") {
                it.disable_recursion_pending();
                if (!kept)
                    continue;
            }
            std::string contents;
            // The link check comes first because is_symlink does not follow the link: a link to a
            // file would otherwise be read through, and the snapshot would show the target's bytes
            // instead of the link.
            if (it->is_symlink())
                contents = "link " + fs::read_symlink(it->path()).string();
            else if (it->is_regular_file())
                ReadFileBytes(path, contents);
            else
                contents = "folder";
            entries[path] = contents;
        }
        return entries;
    }

    // Every entry of the designs folder (links not followed), relative.
    StringList Designs() const {
        namespace fs = std::filesystem;
        StringList entries;
        // Names are made relative by cutting the designs folder's prefix; links are marked and not
        // followed, and the list is sorted so the comparisons never depend on the order the
        // directory returns.
        for (const auto& entry : fs::recursive_directory_iterator(DesignsFolder))
            entries.push_back(entry.path().string().substr(DesignsFolder.size()) +
                              (entry.is_symlink() ? " (link)" : ""));
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    StringList WorkFolder() const {
        StringList names;
        // The tests expect this list to be empty after every install, so an install must leave
        // nothing behind in the work folder.
        platform::ListFolder(kit + "MM_TEMPORARY/", names);
        return names;
    }

    std::string Read(const std::string& path) const {
        std::string contents;
        ReadFileBytes(path, contents);
        return contents;
    }

    std::string kit, www;
    HttpServer server;
    std::unique_ptr<TModuleManager_Form> form;
    int stages = 0;
};

// A catalogue line: the ten columns and a description.
std::string Line(const std::string& path, const std::string& file, const std::string& title,
                 const std::string& author, const std::string& dungeons, const std::string& date,
                 const std::string& description) {
    // Eleven fields joined by ten "|": path, file, title, "c4", author, "1-4", "Low", "Not
    // Hacked", dungeons, date, description. The description stands after the tenth "|" and may
    // hold more "|", as "A dragon | in red" shows.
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
    // Titles compare without regard to case, so "blue Keep" and "Blue Keep" sit together ahead of
    // "Shell `Name`". Of the catalogue's eleven lines only four are modules: a line with nine "|",
    // one starting with a blank, a full address, a path with "..", a blank or a query is dropped.
    EXPECT_EQ(Column(0), (StringList{"blue Keep", "Blue Keep", "Shell `Name`", "The Red Dragon"}));
    EXPECT_EQ(Column(1), (StringList{"keep1.7z", "keep2.zip", "$(reboot);x.zip", "red.zip"}));
    EXPECT_EQ(Column(2), (StringList{"Bob", "Carl", "<b>Eve</b>", "Alice"}));
    EXPECT_EQ(Column(3), (StringList{"1-4", "1-4", "1-4", "1-4"}));
    EXPECT_EQ(Column(6), (StringList{"12", "7", "x", "3"}));
    // The date column shows only the first four characters of the date ("2001-05-06" gives
    // "2001"), while the parsed module keeps the whole date.
    EXPECT_EQ(Column(7), (StringList{"1999", "2004", "????", "2001"}));
    EXPECT_EQ(State(), "4 modules");
    EXPECT_TRUE(Logged("Module list downloaded (4 modules)."));
    // The parsed list holds one entry more than there are modules; entries 1 to 4 follow the
    // table's title order here, keep1.7z at index 1 and red.zip at index 4.
    ASSERT_EQ(CatalogueModules.size(), 5u);
    EXPECT_EQ(CatalogueModules[4].description, "A dragon | in red");
    EXPECT_EQ(CatalogueModules[4].url, server.Address() + "pc/modules/red.zip");
    EXPECT_EQ(CatalogueModules[4].date, "2001-05-06");
    // "&amp;amp;" is unescaped twice to a plain "&", while the bare "& more" stays as it was.
    EXPECT_EQ(CatalogueModules[1].description, "Keep & castle & more");
    EXPECT_TRUE(form->DownloadModule_Button->isEnabled());

    // Selecting a row shows its description.
    form->Modules_ListView->setCurrentItem(form->Modules_ListView->topLevelItem(3));
    // Making the row current is enough for its description to show and the status line to change,
    // without the click handler.
    EXPECT_EQ(Text(form->Description_Memo->toPlainText()), "A dragon | in red");
    EXPECT_EQ(State(), "Double click to install this module.");
}

// The window's own sort and filter, driven through the filter edit and the column handler.
TEST_F(ModuleCatalogue, FilterAndSortDirections) {
    Page(Line("pc/modules/a.zip", "a.zip", "Alpha", "Red Author", "3", "2001", "a dragon") + "\n" +
         Line("pc/modules/b.zip", "b.zip", "Beta", "Blue", "12", "1995", "red dragon here") + "\n" +
         Line("pc/modules/c.zip", "c.zip", "Gamma", "Green", "n/a", "2010", "no beast") + "\n" +
         Line("pc/modules/d.zip", "d.zip", "delta", "Grey", "5", "????", "dragonred"));
    Open();
    EXPECT_EQ(State(), "4 modules");

    // Every word, in any order and place, even across two fields.
    Filter("dragon RED");
    // Every word must appear, ignoring case: Alpha has "Red" in its author and "dragon" in its
    // description, Beta both in its description, delta both inside "dragonred"; Gamma has neither.
    EXPECT_EQ(Column(0), (StringList{"Alpha", "Beta", "delta"}));
    EXPECT_EQ(State(), "3 modules match filter");
    // One word must be found as a whole piece; no row holds "redblue", so nothing matches and the
    // count says so.
    Filter("redblue");
    EXPECT_EQ(Column(0), StringList{});
    EXPECT_EQ(State(), "0 modules match filter");
    // Blanks only: cleared, every module.
    Filter("   ");
    // A filter of blanks only is trimmed away, the edit emptied and every module shown again.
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

// Without <pre> marks no line is read, yet the list counts as loaded, so the window does not try
// again on its next opening.
TEST_F(ModuleCatalogue, APageWithoutPreGivesAnEmptyCatalogue) {
    tree.file("www/modulelist/export.php",
              Line("pc/modules/a.zip", "a.zip", "A", "B", "1", "2000", "no pre marks around it"));
    Open();
    EXPECT_EQ(State(), "0 modules");
    EXPECT_TRUE(Logged("Module list downloaded (0 modules)."));
    EXPECT_TRUE(ModuleListLoaded);
}

// The server has no page and answers 404; the list is then not marked loaded, and showing the
// window again starts a new download once the page exists.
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

// The installer's twelve info lines, in the order "MM_INFO.TXT" keeps them.
std::string InfoOf(const std::string& url, const std::string& file, const std::string& title,
                   const std::string& author, const std::string& dungeons, const std::string& date,
                   const std::string& description) {
    // The twelve CRLF-ended lines: address, file, title, "c4", author, "1-4", "Low", "Not Hacked",
    // dungeons, full date, the date's first four characters, description. For "2002-02-02" the
    // tenth and eleventh lines are "2002-02-02" and "2002".
    return url + "\r\n" + file + "\r\n" + title + "\r\nc4\r\n" + author +
           "\r\n1-4\r\nLow\r\nNot Hacked\r\n" + dungeons + "\r\n" + date + "\r\n" +
           date.substr(0, 4) + "\r\n" + description + "\r\n";
}

TEST_F(ModuleCatalogue, InstallCreatesTheModuleFolderThenUninstallRemovesIt) {
    Page(Line("pc/modules/mymodule.zip", "mymodule.zip", "My Module", "Ann", "4", "2002-02-02",
              "Walk | talk") +
         "\n" + Line("pc/modules/o.zip", "o.zip", "Other", "O", "1", "2000", "d"));
    // No module folder in the archive, so the folder is named from the archive: mymodule.zip gives
    // MYMODULE.DSN.
    Archive("pc/modules/mymodule.zip", {{"GAME001.DAT", "game"},
                                        {"DUNGEON.DAT", "dungeon"},
                                        {"art/deep/PIC.BMP", "picture"},
                                        {"save/SAVGAMA.DAT", "saved"}});
    Open();
    const auto outside = Outside();
    Install("mymodule.zip");
    EXPECT_EQ(State(), "Module installed to folder \"MYMODULE.DSN\"!");
    const std::string folder = DesignsFolder + "MYMODULE.DSN/";
    // "art/deep/PIC.BMP" lands at the module folder's top as PIC.BMP, while "save/SAVGAMA.DAT"
    // keeps its folder, named SAVE; MM_INFO.TXT is added beside the files.
    EXPECT_EQ(Designs(),
              (StringList{"MYMODULE.DSN", "MYMODULE.DSN/DUNGEON.DAT", "MYMODULE.DSN/GAME001.DAT",
                          "MYMODULE.DSN/MM_INFO.TXT", "MYMODULE.DSN/PIC.BMP", "MYMODULE.DSN/SAVE",
                          "MYMODULE.DSN/SAVE/SAVGAMA.DAT"}));
    EXPECT_EQ(Read(folder + "GAME001.DAT"), "game");
    EXPECT_EQ(Read(folder + "PIC.BMP"), "picture");
    EXPECT_EQ(Read(folder + "SAVE/SAVGAMA.DAT"), "saved");
    EXPECT_EQ(Read(folder + "MM_INFO.TXT"),
              InfoOf(server.Address() + "pc/modules/mymodule.zip", "mymodule.zip", "My Module",
                     "Ann", "4", "2002-02-02", "Walk | talk"));
    // The work folder is empty and nothing outside the designs and work folders changed.
    EXPECT_EQ(WorkFolder(), StringList{});
    EXPECT_EQ(Outside(), outside);
    for (const char* line : {"Downloading file \"mymodule.zip\" (My Module).",
                             "File \"mymodule.zip\" downloaded. Extracting files.",
                             "File \"mymodule.zip\" extracted. Copying files.",
                             "Module installed to folder \"MYMODULE.DSN\"."})
        EXPECT_TRUE(Logged(line)) << line;

    // Installed now: the row says so and is not installed again.
    ASSERT_EQ(FindInstalledModule("mymodule.zip"), 1);
    ASSERT_TRUE(Select("mymodule.zip"));
    EXPECT_EQ(State(), "This module is already installed.");
    // Rows alternate their grey: the second row (index 1) is the lighter one.
    QTreeWidgetItem* second = form->Modules_ListView->topLevelItem(1);
    // x = 790 lies in a part of the row with no text; the pixel at the centre of row 1 and the
    // pixel half a row below its bottom, inside row 2, show the two greys.
    const QImage rows = form->Modules_ListView->viewport()->grab().toImage();
    const QRect cell = form->Modules_ListView->visualItemRect(second);
    EXPECT_EQ(rows.pixelColor(790, cell.center().y()), QColor(0xB8, 0xB8, 0xB8));
    EXPECT_EQ(rows.pixelColor(790, cell.bottom() + cell.height() / 2), QColor(0xAA, 0xAA, 0xAA));
    // An installed row starts no install: the window stays idle.
    form->DownloadModule_ButtonClick();
    EXPECT_FALSE(form->Busy());

    // No, then Yes.
    std::vector<std::string> asked;
    bool answer = false;
    // The question dialog is replaced by a function that records each question and gives the
    // current answer: first No, which keeps the folder, then Yes.
    form->AskYesNo = [&](const std::string& question) {
        asked.push_back(question);
        return answer;
    };
    form->UninstallModule_ButtonClick();
    EXPECT_TRUE(platform::IsPlainFolder(folder));
    answer = true;
    ASSERT_TRUE(Select("mymodule.zip"));
    form->UninstallModule_ButtonClick();
    EXPECT_EQ(asked, StringList(2, "Really uninstall module \"MYMODULE.DSN\"?"));
    EXPECT_EQ(Designs(), StringList{});
    EXPECT_TRUE(Logged("User deleted module folder \"MYMODULE.DSN\"."));
    EXPECT_EQ(FindInstalledModule("mymodule.zip"), 0);
    EXPECT_EQ(Outside(), outside);
}

// Two archives for the rules on where the module folder comes from.
TEST_F(ModuleCatalogue, ModuleFolderInsideTheArchiveAndShortNames) {
    Page(Line("pc/modules/sub/abc.7z", "abc.7z", "Abc", "A", "1", "2000", "d") + "\n" +
         Line("pc/modules/ab.zip", "ab.zip", "Ab", "A", "1", "2000", "d"));
    // A module folder below another folder; its own info file is replaced,
    // and a file outside it goes with it.
    Archive("pc/modules/sub/abc.7z",
            {{"README.TXT", "loose"},
             {"x/ABC.DSN/GAME001.DAT", "abc"},
             {"x/ABC.DSN/MM_INFO.TXT", "http://elsewhere/\r\nother.zip\r\nOther\r\n"},
             {"x/ABC.DSN/SAVE/SAVGAMB.DAT", "save b"}},
            "7z");
    // A lone file and no module folder: the folder is named from the archive, AB.DSN.
    Archive("pc/modules/ab.zip", {{"AB.TXT", "ab"}});
    Open();
    Install("abc.7z");
    EXPECT_EQ(State(), "Module installed to folder \"ABC.DSN\"!");
    // A double click on a row installs it too.
    ASSERT_TRUE(Select("ab.zip"));
    // The double click starts the install at once: the window is busy before any event is
    // processed.
    emit form->Modules_ListView->itemDoubleClicked(form->Modules_ListView->currentItem(), 0);
    EXPECT_TRUE(form->Busy());
    ASSERT_TRUE(Pump([&] { return !form->Busy(); }));
    EXPECT_EQ(State(), "Module installed to folder \"AB.DSN\"!");
    EXPECT_EQ(Designs(),
              (StringList{"AB.DSN", "AB.DSN/AB.TXT", "AB.DSN/MM_INFO.TXT", "AB.DSN/SAVE", "ABC.DSN",
                          "ABC.DSN/GAME001.DAT", "ABC.DSN/MM_INFO.TXT", "ABC.DSN/README.TXT",
                          "ABC.DSN/SAVE", "ABC.DSN/SAVE/SAVGAMB.DAT"}));
    EXPECT_EQ(
        Read(DesignsFolder + "ABC.DSN/MM_INFO.TXT"),
        InfoOf(server.Address() + "pc/modules/sub/abc.7z", "abc.7z", "Abc", "A", "1", "2000", "d"));
}

TEST_F(ModuleCatalogue, ArchivesInsideTheArchiveAreUnpackedOneLevelDeep) {
    Page(Line("pc/modules/nest.zip", "nest.zip", "Nest", "N", "1", "2000", "d"));
    // Two inner zips are built first and then packed, with a readme, into the catalogue's archive.
    // The install unpacks inner archives one level only, so deeper.zip inside inner2.zip is copied
    // as a plain file.
    Archive("stage-inner/inner1.zip", {{"A.DAT", "a"}});
    Archive("stage-inner/inner2.zip", {{"B.DAT", "b"}, {"deeper.zip", "not unpacked"}});
    const std::string stage = tree.folder("stage/nest/");
    ASSERT_TRUE(CopyFile(www + "stage-inner/inner1.zip", stage + "inner1.zip", AnyFileLimit));
    ASSERT_TRUE(CopyFile(www + "stage-inner/inner2.zip", stage + "inner2.zip", AnyFileLimit));
    tree.file("stage/nest/README.TXT", "read me");
    ChildProcess sevenZip;
    ChildProcess::Options options;
    // 7z is run by hand because the files to pack are ready-made archives in a staging folder of
    // their own.
    options.arguments = {
        "7z",         "a",          "-bd",       "-tzip", www + "pc/modules/nest.zip",
        "inner1.zip", "inner2.zip", "README.TXT"};
    options.workingFolder = stage;
    ASSERT_TRUE(sevenZip.Start(options));
    ASSERT_TRUE(WaitUntil([&] { return !sevenZip.Running(); }, std::chrono::seconds(60)));
    Open();
    Install("nest.zip");
    EXPECT_EQ(State(), "Module installed to folder \"NEST.DSN\"!");
    EXPECT_EQ(Designs(),
              (StringList{"NEST.DSN", "NEST.DSN/A.DAT", "NEST.DSN/B.DAT", "NEST.DSN/MM_INFO.TXT",
                          "NEST.DSN/README.TXT", "NEST.DSN/SAVE", "NEST.DSN/deeper.zip"}));
    EXPECT_EQ(Read(DesignsFolder + "NEST.DSN/deeper.zip"), "not unpacked");
    EXPECT_TRUE(Logged("Extracting subarchives from file \"nest.zip\"."));
    EXPECT_TRUE(Logged("Subarchives from \"nest.zip\" extracted. Copying files."));
}

// Counts the log lines that announce an install, so each case can check that exactly one more, or
// none, was logged.
int InstalledMessages() {
    return static_cast<int>(std::count_if(LogLines.begin(), LogLines.end(), [](const auto& line) {
        return line.find("Module installed to folder") != std::string::npos;
    }));
}

// Catalogues and archives that try to reach outside: each is reported in the
// window, the buttons come back, and nothing changes outside the designs
// folder and the work folder.
TEST_F(ModuleCatalogue, HostileCataloguesAndArchivesLeaveNoTraceOutside) {
    // A file outside the designs folder for links to point at, and a design of the kit that
    // heirs.zip must not overwrite.
    const std::string outsideFolder = tree.folder("outside/");
    tree.file("outside/target.txt", "secret");
    tree.file("UA/DESIGNS/UA/HEIRS.DSN/GAME001.DAT", "the kit's own");
    struct Case {
        std::string path, file;
        std::string state;  // the status line after the install
        StringList designs; // new entries of the designs folder
        bool installs;      // an "installed" message is logged
    };
    // A file column made of shell syntax; the expected folder "_TOUCH__.DSN" shows the characters
    // that cannot stand in a DOS name turned into "_" and the name cut to eight characters.
    const std::string shellName = "`touch${IFS}PWNED`;x.zip";
    // An empty expected status, as for links.zip, accepts any non-empty one, because that archive
    // may be unpacked without its links or refused whole.
    const std::vector<Case> cases = {
        {"pc/modules/a;b&c$(id)'q'.zip",
         shellName,
         "Module installed to folder \"_TOUCH__.DSN\"!",
         {"_TOUCH__.DSN", "_TOUCH__.DSN/MM_INFO.TXT", "_TOUCH__.DSN/S.DAT", "_TOUCH__.DSN/SAVE"},
         true},
        {"pc/modules/links.zip", "links.zip", "", {}, false},
        {"pc/modules/links7.7z",
         "links7.7z",
         "Module installed to folder \"LINKS7.DSN\"!",
         {"LINKS7.DSN", "LINKS7.DSN/MM_INFO.TXT", "LINKS7.DSN/REAL.DAT", "LINKS7.DSN/SAVE"},
         true},
        {"pc/modules/junk.zip",
         "junk.zip",
         "Extracting file \"junk.zip\" failed: the archive is broken or encrypted (7z exit code "
         "2).",
         {},
         false},
        {"pc/modules/enc.zip",
         "enc.zip",
         "Extracting file \"enc.zip\" failed: the archive is broken or encrypted (7z exit code "
         "2).",
         {},
         false},
        {"pc/modules/enc.7z",
         "enc.7z",
         "Extracting file \"enc.7z\" failed: the archive is broken or encrypted (7z exit code 2).",
         {},
         false},
        {"pc/modules/x.rar",
         "x.rar",
         "Archive \"x.rar\" is not supported: only .zip and .7z archives can be installed.",
         {},
         false},
        {"pc/modules/missing.zip",
         "missing.zip",
         "Downloading file \"missing.zip\" failed: the server answered with an error (curl exit "
         "code 22).",
         {},
         false},
        {"pc/modules/heirs.zip",
         "heirs.zip",
         "Nothing was installed: module folder \"HEIRS.DSN\" already exists.",
         {},
         false},
    };
    std::string page;
    for (const Case& c : cases)
        page += Line(c.path, c.file, "Title of " + c.file, "A", "1", "2000", "d") + "\n";
    Page(page);
    // The first case's archive is served under its shell-like path; the file column names it
    // differently.
    Archive(cases[0].path, {{"S.DAT", "s"}});
    // Links to a file and to a folder outside, a file placed through the linked folder, a name
    // climbing with "../" and an absolute name.
    CraftedZip("pc/modules/links.zip", {{{"file", "REAL.DAT", "real"},
                                         {"link", "LINKED.DAT", outsideFolder + "target.txt"},
                                         {"link", "dir", outsideFolder},
                                         {"file", "dir/evil.txt", "evil"},
                                         {"file", "../../../../TRAV.TXT", "up"},
                                         {"file", outsideFolder + "ABS.TXT", "absolute"}}});
    // The -snl switch stores the link itself instead of the file it points to; only REAL.DAT is
    // expected in LINKS7.DSN.
    std::filesystem::create_symlink(outsideFolder + "target.txt",
                                    tree.folder("stage/links7/") + "LINK.DAT");
    tree.file("stage/links7/REAL.DAT", "real");
    {
        ChildProcess sevenZip;
        ChildProcess::Options options;
        options.arguments = {
            "7z", "a", "-bd", "-snl", "-t7z", www + "pc/modules/links7.7z", "LINK.DAT", "REAL.DAT"};
        options.workingFolder = tree.path() + "stage/links7/";
        ASSERT_TRUE(sevenZip.Start(options));
        ASSERT_TRUE(WaitUntil([&] { return !sevenZip.Running(); }, std::chrono::seconds(60)));
        ASSERT_EQ(sevenZip.ExitCode(), 0);
    }
    // Not an archive, password-protected archives (-mhe=on also encrypts the 7z's file names), an
    // unsupported extension, and an archive whose module folder already exists in the kit.
    tree.file("www/pc/modules/junk.zip", "this is not an archive\n");
    Archive("pc/modules/enc.zip", {{"E.DAT", "e"}}, "zip", {"-psecret"});
    Archive("pc/modules/enc.7z", {{"E.DAT", "e"}}, "7z", {"-psecret", "-mhe=on"});
    tree.file("www/pc/modules/x.rar", "rar");
    Archive("pc/modules/heirs.zip", {{"HEIRS.DSN/GAME001.DAT", "replaced"}});
    Open();
    ASSERT_EQ(form->Modules_ListView->topLevelItemCount(), static_cast<int>(cases.size()));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case is compared against the state just before it, so earlier installs do not count
        // against it.
        const auto outside = Outside();
        StringList designs = Designs();
        const int installed = InstalledMessages();
        Install(c.file);
        if (!c.state.empty())
            EXPECT_EQ(State(), c.state);
        else
            EXPECT_FALSE(State().empty());
        EXPECT_EQ(Outside(), outside);
        // Any new entry must lie under LINKS.DSN, and neither the linked file nor the file written
        // through the linked folder may appear in it.
        if (c.file == "links.zip") {
            // Unpacked or refused: no link and nothing through one reaches
            // the module folder.
            for (const std::string& entry : Designs())
                EXPECT_TRUE(std::find(designs.begin(), designs.end(), entry) != designs.end() ||
                            entry.rfind("LINKS.DSN", 0) == 0)
                    << entry;
            EXPECT_FALSE(platform::PathEntryExists(DesignsFolder + "LINKS.DSN/LINKED.DAT"));
            EXPECT_FALSE(platform::PathEntryExists(DesignsFolder + "LINKS.DSN/evil.txt"));
        } else {
            designs.insert(designs.end(), c.designs.begin(), c.designs.end());
            std::sort(designs.begin(), designs.end());
            EXPECT_EQ(Designs(), designs);
            EXPECT_EQ(InstalledMessages(), installed + (c.installs ? 1 : 0));
        }
        EXPECT_EQ(WorkFolder(), StringList{});
    }
    // After every case the kit's own design and the outside target keep their bytes, and no file
    // reached the outside folder.
    EXPECT_EQ(Read(DesignsFolder + "HEIRS.DSN/GAME001.DAT"), "the kit's own");
    EXPECT_EQ(Read(outsideFolder + "target.txt"), "secret");
    EXPECT_FALSE(platform::PathEntryExists(outsideFolder + "evil.txt"));
    EXPECT_FALSE(platform::PathEntryExists(outsideFolder + "ABS.TXT"));
}

TEST_F(ModuleCatalogue, UninstallRestoresTheKitBeforeTheActiveModuleGoesAndKeepsBuiltIns) {
    // Writes the kit's original files and backs them up; the first of them is then overwritten as
    // a module would, ACTIVE.DSN is made the active design, and the installed list is rebuilt from
    // the MM_INFO.TXT files.
    KitFolder kitFiles(kit);
    kitFiles.write();
    ASSERT_TRUE(BackupOriginalFiles());
    const KitFileName& changed = OriginalKitFiles().front();
    ASSERT_TRUE(WriteFileAtomic(kitFiles.path(changed.folder, changed.name), "the module's"));
    tree.file("UA/DESIGNS/UA/ACTIVE.DSN/MM_INFO.TXT", "u\r\nactive.zip\r\nActive\r\n");
    tree.file("UA/DESIGNS/UA/ACTIVE.DSN/GAME001.DAT", "active");
    tree.file("UA/DESIGNS/UA/HEIRS.DSN/MM_INFO.TXT", "u\r\nheirs.zip\r\nHeirs\r\n");
    Settings.names[0] = "ACTIVE.DSN";
    BuildInstalledModules();
    Page(Line("pc/modules/active.zip", "active.zip", "Active", "A", "1", "2000", "d") + "\n" +
         Line("pc/modules/heirs.zip", "heirs.zip", "Heirs", "A", "1", "2000", "d"));
    Open();
    StringList asked;
    form->AskYesNo = [&](const std::string& question) {
        asked.push_back(question);
        return true;
    };

    // The kit's own designs are never uninstalled.
    ASSERT_TRUE(Select("heirs.zip"));
    // HEIRS.DSN is refused before any question is asked.
    form->UninstallModule_ButtonClick();
    EXPECT_EQ(State(), "Can not uninstall this module!");
    EXPECT_EQ(asked, StringList{});
    EXPECT_TRUE(platform::IsPlainFile(DesignsFolder + "HEIRS.DSN/MM_INFO.TXT"));

    // Without every backup the kit cannot be restored: the module stays.
    const std::string backup = BackupFolder() + changed.folder + changed.name;
    const std::string saved = Read(backup);
    ASSERT_TRUE(DeleteFile(backup));
    ASSERT_TRUE(Select("active.zip"));
    form->UninstallModule_ButtonClick();
    EXPECT_EQ(State(), "Can not restore the original files of the construction kit!");
    EXPECT_TRUE(platform::IsPlainFile(DesignsFolder + "ACTIVE.DSN/GAME001.DAT"));
    EXPECT_EQ(Settings.names[0], "ACTIVE.DSN");

    // With the backup back, uninstalling restores the kit file, makes HEIRS.DSN active and writes
    // START.DAT as that name followed by 26 zero bytes.
    ASSERT_TRUE(WriteFileAtomic(backup, saved));
    ASSERT_TRUE(Select("active.zip"));
    form->UninstallModule_ButtonClick();
    EXPECT_FALSE(platform::PathEntryExists(DesignsFolder + "ACTIVE.DSN"));
    EXPECT_EQ(Read(kitFiles.path(changed.folder, changed.name)),
              kitFiles.original(changed.folder, changed.name));
    EXPECT_EQ(Settings.names[0], "HEIRS.DSN");
    EXPECT_EQ(Read(DesignsFolder + "START.DAT"), std::string("HEIRS.DSN") + std::string(26, '\0'));
    EXPECT_EQ(FindInstalledModule("active.zip"), 0);
}

// A catalogue row with an empty column names no module: a folder the player
// made (no "MM_INFO.TXT", so no file and no title) is never taken for it.
TEST_F(ModuleCatalogue, AnEmptyFileColumnNeverMatchesAFolderThePlayerMade) {
    // A folder without MM_INFO.TXT: its entry in the installed list has an empty file name.
    tree.file("UA/DESIGNS/UA/AAMINE.DSN/GAME001.DAT", "the player's own");
    BuildInstalledModules();
    ASSERT_EQ(InstalledModules.size(), 2u);
    ASSERT_EQ(InstalledModules[1].file, "");
    Page(Line("pc/modules/x.zip", "", "", "A", "1", "2000", "no file column"));
    Open();
    ASSERT_EQ(form->Modules_ListView->topLevelItemCount(), 1);
    StringList asked;
    form->AskYesNo = [&](const std::string& question) {
        asked.push_back(question);
        return true;
    };
    // The row with an empty file column is not taken for the player's folder: it offers an
    // install, and Uninstall asks nothing and deletes nothing.
    ASSERT_TRUE(Select(""));
    EXPECT_EQ(State(), "Double click to install this module.");
    form->UninstallModule_ButtonClick();
    EXPECT_EQ(asked, StringList{});
    EXPECT_EQ(Read(DesignsFolder + "AAMINE.DSN/GAME001.DAT"), "the player's own");

    // Installing it says why nothing happens.
    ASSERT_TRUE(Select(""));
    // An empty file name has no .zip or .7z extension, so the install is refused before anything
    // starts.
    form->DownloadModule_ButtonClick();
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(State(),
              "Archive \"\" is not supported: only .zip and .7z archives can be installed.");
    EXPECT_EQ(Designs(), (StringList{"AAMINE.DSN", "AAMINE.DSN/GAME001.DAT"}));
}

// Names inside archives: "\" separates folders as "/" does; an archive with
// more than one module folder, or a module folder the kit could not open,
// installs nothing; a file whose name can not be a DOS name is left out and
// said so.
TEST_F(ModuleCatalogue, NamesInsideArchivesAreDosNamesOfOneModule) {
    struct Case {
        std::string file;
        std::string state;
        StringList designs; // new entries of the designs folder
    };
    // several.zip reports the first name that cannot be a DOS name, LONGMODULENAME.DSN being
    // longer than eight characters; two.zip lists both module folders in upper case; odd.zip
    // installs but leaves out its two bad names; slashes.zip reads "\" as a folder separator.
    const std::vector<Case> cases = {
        {"several.zip",
         "Nothing was installed: folder \"LONGMODULENAME.DSN\" in archive \"several.zip\" can not "
         "be a DOS name.",
         {}},
        {"spaced.zip",
         "Nothing was installed: folder \"MY MOD.DSN\" in archive \"spaced.zip\" can not be a DOS "
         "name.",
         {}},
        {"two.zip",
         "Nothing was installed: archive \"two.zip\" holds more than one module folder (ABC.DSN, "
         "XYZ.DSN).",
         {}},
        {"odd.zip",
         "Module installed to folder \"ODD.DSN\"! 2 files were left out: their names can not be "
         "DOS names.",
         {"ODD.DSN", "ODD.DSN/GAME001.DAT", "ODD.DSN/MM_INFO.TXT", "ODD.DSN/SAVE"}},
        {"slashes.zip",
         "Module installed to folder \"BSMOD.DSN\"!",
         {"BSMOD.DSN", "BSMOD.DSN/GAME001.DAT", "BSMOD.DSN/MM_INFO.TXT", "BSMOD.DSN/README.TXT",
          "BSMOD.DSN/SAVE", "BSMOD.DSN/SAVE/SAVGAMA.DAT"}},
    };
    std::string page;
    for (const Case& c : cases)
        page += Line("pc/modules/" + c.file, c.file, "Title of " + c.file, "A", "1", "2000", "d") +
                "\n";
    Page(page);
    CraftedZip("pc/modules/several.zip", {{{"file", "LONGMODULENAME.DSN/A.DAT", "a"},
                                           {"file", "MY MOD.DSN/B.DAT", "b"},
                                           {"file", "abc.dsn/C.DAT", "c"},
                                           {"file", "LOOSE.DAT", "loose"}}});
    CraftedZip("pc/modules/spaced.zip", {{{"file", "MY MOD.DSN/B.DAT", "b"}}});
    CraftedZip("pc/modules/two.zip", {{{"file", "abc.dsn/GAME001.DAT", "abc"},
                                       {"file", "x/XYZ.DSN/GAME001.DAT", "xyz"},
                                       {"file", "LOOSE.DAT", "loose"}}});
    CraftedZip("pc/modules/odd.zip", {{{"file", "GAME001.DAT", "game"},
                                       {"file", "BAD\nNAME.DAT", "line break"},
                                       {"file", "Long File Name.txt", "long"}}});
    CraftedZip("pc/modules/slashes.zip", {{{"file", "BSMOD.DSN\\GAME001.DAT", "game"},
                                           {"file", "BSMOD.DSN\\save\\SAVGAMA.DAT", "saved"},
                                           {"file", "README.TXT", "read me"}}});
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        StringList designs = Designs();
        const int installed = InstalledMessages();
        Install(c.file);
        EXPECT_EQ(State(), c.state);
        designs.insert(designs.end(), c.designs.begin(), c.designs.end());
        std::sort(designs.begin(), designs.end());
        EXPECT_EQ(Designs(), designs);
        // A case logs an install exactly when it adds entries to the designs folder.
        EXPECT_EQ(InstalledMessages(), installed + (c.designs.empty() ? 0 : 1));
        EXPECT_EQ(WorkFolder(), StringList{});
    }
    // The line break in the left-out name is logged as "?".
    EXPECT_TRUE(Logged("File \"BAD?NAME.DAT\" of archive \"odd.zip\" was left out: its name can "
                       "not be a DOS name."));
    EXPECT_TRUE(Logged("File \"Long File Name.txt\" of archive \"odd.zip\" was left out: its name "
                       "can not be a DOS name."));
    EXPECT_EQ(Read(DesignsFolder + "BSMOD.DSN/SAVE/SAVGAMA.DAT"), "saved");
}

// A small archive that unpacks to more than one module may take stops at
// that limit with a message; nothing is installed and the work folder is
// emptied.
TEST_F(ModuleCatalogue, AnArchiveThatUnpacksPastTheLimitInstallsNothing) {
    Page(Line("pc/modules/zeros.7z", "zeros.7z", "Zeros", "Z", "1", "2000", "d") + "\n" +
         Line("pc/modules/fits.zip", "fits.zip", "Fits", "F", "1", "2000", "d"));
    // 48 MiB of zero bytes packs into a small 7z; with the limit at 4 MiB (4 << 20) extraction
    // stops, while the 3 MiB fits.zip stays below it.
    Archive("pc/modules/zeros.7z",
            {{"GAME001.DAT", "game"}, {"ZEROS.DAT", std::string(48 << 20, '\0')}}, "7z");
    Archive("pc/modules/fits.zip", {{"GAME001.DAT", std::string(3 << 20, 'f')}});
    ModuleToolLimits.max_unpacked_bytes = 4 << 20;
    Open();
    Install("zeros.7z");
    EXPECT_EQ(State(), "Nothing was installed: archive \"zeros.7z\" unpacks to more than 4 MB, the "
                       "most one module may take.");
    EXPECT_TRUE(Logged("Nothing was installed: archive \"zeros.7z\" unpacks to more than 4 MB, "
                       "the most one module may take."));
    EXPECT_EQ(Designs(), StringList{});
    EXPECT_EQ(WorkFolder(), StringList{});
    // Below the limit, as before.
    Install("fits.zip");
    EXPECT_EQ(State(), "Module installed to folder \"FITS.DSN\"!");
    EXPECT_EQ(Read(DesignsFolder + "FITS.DSN/GAME001.DAT"), std::string(3 << 20, 'f'));
}

// Whatever a handler throws stops the work with a message; it never leaves
// the slot for Qt's event loop.
TEST_F(ModuleCatalogue, AnExceptionInAHandlerIsReportedNotThrownThroughQt) {
    tree.file("UA/DESIGNS/UA/MYMOD.DSN/MM_INFO.TXT", "u\r\nmymod.zip\r\nMy Mod\r\n");
    BuildInstalledModules();
    Page(Line("pc/modules/mymod.zip", "mymod.zip", "My Mod", "A", "1", "2000", "d"));
    Open();
    // The question function throws; the click goes through Qt's signal, and the exception must end
    // as a status line and a log line, with the button enabled and the folder kept.
    form->AskYesNo = [](const std::string&) -> bool { throw std::bad_alloc(); };
    ASSERT_TRUE(Select("mymod.zip"));
    EXPECT_NO_THROW(form->UninstallModule_Button->click());
    EXPECT_EQ(State(), "The work was stopped: not enough memory.");
    EXPECT_TRUE(Logged("The work was stopped: not enough memory."));
    EXPECT_TRUE(form->UninstallModule_Button->isEnabled());
    EXPECT_TRUE(platform::IsPlainFolder(DesignsFolder + "MYMOD.DSN"));
}

TEST_F(ModuleCatalogue, DownloadLimitsAreReportedInTheWindow) {
    // A server that takes the connection and never answers.
    ChildProcess silent;
    ChildProcess::Options options;
    // Binding port 0 lets the system pick a free port; -u makes the printed port arrive at once,
    // and talk lets the test read that line.
    options.arguments = {"python3", "-u", "-c",
                         "import socket, time\n"
                         "s = socket.socket()\n"
                         "s.bind(('127.0.0.1', 0))\n"
                         "s.listen(8)\n"
                         "print(s.getsockname()[1])\n"
                         "time.sleep(600)\n"};
    options.talk = true;
    ASSERT_TRUE(silent.Start(options));
    std::string port;
    ASSERT_TRUE(silent.ReadLine(port, std::chrono::seconds(20)));
    CatalogueBaseAddress = "http://127.0.0.1:" + port + "/";
    // curl stops after 2 s with exit code 28.
    ModuleToolLimits.download_seconds = 2;
    Open();
    EXPECT_EQ(
        State(),
        "Downloading the module list failed: the download took too long (curl exit code 28).");
    EXPECT_FALSE(ModuleListLoaded);
    form.reset();

    // A page larger than the limit.
    CatalogueBaseAddress = server.Address();
    Page(std::string(4096, 'x'));
    // Resetting the limits drops the short times set in SetUp; only the 1000-byte size limit
    // applies, and curl ends with exit code 63 on the 4096-byte page.
    ModuleToolLimits = TModuleToolLimits{};
    ModuleToolLimits.max_download_bytes = 1000;
    Open();
    EXPECT_EQ(State(),
              "Downloading the module list failed: the file is too large (curl exit code 63).");
    EXPECT_FALSE(ModuleListLoaded);
}

// A server that sends no length: curl's own limit never sees the size, and
// the download is stopped where it passes the limit while it runs.
TEST_F(ModuleCatalogue, ADownloadWithoutALengthStopsAtTheLimit) {
    HttpServer unsized;
    // Without a length in the answer, the size limit is checked while the bytes arrive: the sparse
    // 256 MiB big.zip stops past 1 MiB, shown as "1,048,576", and nothing is installed.
    ASSERT_TRUE(unsized.Start(www, {.sendLength = false}));
    CatalogueBaseAddress = unsized.Address();
    const std::int64_t limit = std::int64_t{1} << 20;
    ModuleToolLimits.max_download_bytes = limit;
    Page(Line("pc/modules/big.zip", "big.zip", "Big", "A", "1", "2000", "d") + "\n" +
         Line("pc/modules/small.zip", "small.zip", "Small", "A", "1", "2000", "d"));
    ASSERT_TRUE(ForceFolder(www + "pc/modules/"));
    ASSERT_TRUE(MakeSparseFile(www + "pc/modules/big.zip", std::int64_t{256} << 20, "PK"));
    Archive("pc/modules/small.zip", {{"SMALL.DAT", "small"}});
    Open();
    ASSERT_TRUE(ModuleListLoaded) << State();

    Install("big.zip");
    EXPECT_EQ(State(),
              "Downloading file \"big.zip\" failed: the file is too large (more than 1,048,576 "
              "bytes).");
    EXPECT_EQ(Designs(), StringList{});
    EXPECT_EQ(WorkFolder(), StringList{});

    // A file within the limit still arrives whole without a length.
    Install("small.zip");
    EXPECT_EQ(State(), "Module installed to folder \"SMALL.DSN\"!");

    // The catalogue page itself, past the limit.
    form.reset();
    // The list must be marked not loaded for the new window to download it again.
    ModuleListLoaded = false;
    ModuleToolLimits.max_download_bytes = 1000;
    Page(std::string(4096, 'x'));
    Open();
    EXPECT_EQ(State(), "Downloading the module list failed: the file is too large (more than "
                       "1,000 bytes).");
    EXPECT_FALSE(ModuleListLoaded);
    unsized.Stop();
}

// The kit reads DOS names in any case: an archive named like the player's own
// module folder in other letters installs nothing beside it.
TEST_F(ModuleCatalogue, AFolderOfTheSameNameInOtherLettersIsThePlayersModule) {
    // A lowercase folder: aamine.zip would give AAMINE.DSN, the same DOS name in other letters, so
    // nothing is installed and the message names the folder as it is spelt.
    tree.file("UA/DESIGNS/UA/aamine.dsn/GAME001.DAT", "the player's own");
    BuildInstalledModules();
    Page(Line("pc/modules/aamine.zip", "aamine.zip", "Aamine", "A", "1", "2000", "d"));
    Archive("pc/modules/aamine.zip", {{"GAME001.DAT", "the catalogue's"}});
    Open();
    Install("aamine.zip");
    EXPECT_EQ(State(), "Nothing was installed: module folder \"aamine.dsn\" already exists.");
    EXPECT_EQ(Designs(), (StringList{"aamine.dsn", "aamine.dsn/GAME001.DAT"}));
    EXPECT_EQ(Read(DesignsFolder + "aamine.dsn/GAME001.DAT"), "the player's own");
}

// A catalogue page of 8 MiB whose every column is full of escaped
// ampersands (each itself escaped once more) is read in one pass: every
// module is there with its "&amp;amp;" turned into "&".
TEST_F(ModuleCatalogue, AHugePageOfEscapesIsReadInOnePass) {
    // The page is written straight to the work folder as Modules.txt and parsed without the
    // window. Lines are added until it reaches 8 MiB; each column holds twenty "R&amp;amp;D ".
    std::string page = "<pre>\n";
    const std::string escapes = [] {
        std::string text;
        for (int i = 0; i < 20; ++i)
            text += "R&amp;amp;D ";
        return text;
    }();
    int count = 0;
    while (page.size() < (std::size_t{8} << 20)) {
        const std::string name = Format("m%d.zip", ++count);
        page +=
            Line("pc/modules/" + name, name, "T " + escapes, escapes, "1", "2000-01-01", escapes) +
            "\n";
    }
    page += "</pre>\n";
    tree.file("UA/KIT/MM_TEMPORARY/Modules.txt", page);
    const BoundedRun run = RunBounded(
        [] {
            ParseModuleList();
            const tmodule& m = CatalogueModules.back();
            // One less than the list's size is the module count, as the listing test's five
            // entries for four modules show; the first 12 characters of the last module's author
            // and description must read "R&D R&D R&D ".
            return Format("%d %s|%s", static_cast<int>(CatalogueModules.size()) - 1,
                          m.author.substr(0, 12), m.description.substr(0, 12));
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(run.finished) << "still reading after 60 s";
    EXPECT_EQ(run.output, Format("%d R&D R&D R&D |R&D R&D R&D ", count));
}

TEST_F(ModuleCatalogue, CtrlFGoesToTheFilterWhichWaitsWhileBusy) {
    Page(Line("pc/modules/a.zip", "a.zip", "Alpha", "A", "1", "2000", "d") + "\n" +
         Line("pc/modules/b.zip", "b.zip", "Beta", "B", "1", "2000", "d"));
    Open();
    // Ctrl+F sent to the window moves the focus to the filter edit.
    QKeyEvent ctrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, "f");
    QApplication::sendEvent(form.get(), &ctrlF);
    EXPECT_EQ(form->focusWidget(), form->Filter_Edit);

    // While an install runs, typing does not refill the table.
    form->Download_Tag = 2;
    form->Filter_Edit->setText("beta");
    EXPECT_FALSE(form->Filter_Timer.isActive());
    EXPECT_EQ(Column(0), (StringList{"Alpha", "Beta"}));
    form->Download_Tag = 0;
    // The trailing blank makes the text differ from "beta", so the edit reports a change; with
    // nothing running the timer starts and, once it fires, only Beta is left.
    form->Filter_Edit->setText("beta ");
    ASSERT_TRUE(Pump([&] { return !form->Filter_Timer.isActive(); }));
    EXPECT_EQ(Column(0), StringList{"Beta"});
}

TEST_F(ModuleCatalogue, AMissingToolIsReportedByName) {
    Page(Line("pc/modules/a.zip", "a.zip", "A", "B", "1", "2000", "d"));
    Archive("pc/modules/a.zip", {{"A.DAT", "a"}});
    Open();
    const QByteArray path = qgetenv("PATH");
    // PATH points at an empty folder, so curl cannot be found; it is put back right after the
    // install.
    qputenv("PATH", QByteArray::fromStdString(tree.folder("no-tools/")));
    Install("a.zip");
    qputenv("PATH", path);
    EXPECT_EQ(State(), "Program \"curl\" is missing or can not be started!");
    EXPECT_EQ(Designs(), StringList{});
}

TEST_F(ModuleCatalogue, AToolPastItsTimeIsKilled) {
    TModuleTool tool;
    bool done = false;
    TToolResult result;
    // Start takes the program, its arguments, the working folder, a time limit of 1 s and the
    // function called when the program ends; sleep 60 outlives it.
    ASSERT_TRUE(tool.Start("sleep", {"60"}, tree.path(), 1, [&](const TToolResult& r) {
        result = r;
        done = true;
    }));
    ASSERT_TRUE(Pump([&] { return done; }));
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timed_out);
    // A tool killed for its time reports started and timed out, with exit code -1.
    EXPECT_EQ(result.exit_code, -1);
    EXPECT_FALSE(tool.Running());
}

TEST_F(ModuleCatalogue, TheSessionsEndStopsARunningTool) {
    // The window is never shown, so no catalogue download runs; Download_Tag 3 with the download
    // timer started stand for an install in progress.
    form = std::make_unique<TModuleManager_Form>();
    ModuleManager_Form = form.get();
    bool done = false;
    ASSERT_TRUE(form->Tool.Start("sleep", {"60"}, tree.path(), 120,
                                 [&](const TToolResult&) { done = true; }));
    form->Download_Tag = 3;
    form->Download_Timer.start();
    ASSERT_TRUE(form->Tool.Running());
    StopModuleTools();
    EXPECT_FALSE(form->Tool.Running());
    EXPECT_FALSE(form->Busy());
    // Pump with a condition that never holds simply runs events for 200 ms, showing that a stopped
    // tool never calls its callback.
    Pump([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(done);
}

} // namespace
} // namespace tarvik::test
