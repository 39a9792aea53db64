// The debug dump of a test party in a fake emulator: the addresses of the
// game definition, the character table and every member's items with their
// data bytes, written to "Debug_Dump.txt" and handed to the desktop's opener
// (a stand-in script here) as one argument.
#include "core/Tarvik_Global_DebugDump.h"
#include "tests/e2e/test_readers_world.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tarvik::test {
namespace {

// "$" and at least seven upper-case hexadecimal digits.
std::string Hex7(ProcessAddress address) {
    // "%07llX" pads with zeros to seven digits but never cuts a longer value: 0x1000 gives
    // "$0001000" and 0x12345678AB gives "$12345678AB".
    char text[40];
    std::snprintf(text, sizeof text, "$%07llX", static_cast<unsigned long long>(address));
    return text;
}

// Blanks fill the text up to Width, and a longer text stays whole: "ALIAS" at 16 gains 11 blanks,
// while a 20-letter name keeps all 20.
std::string Padded(std::string text, std::size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

// Each test builds a party image, installs it in the fake emulator, and compares the report
// against lines rebuilt from the same image with Hex7, Padded, Row and ItemLine.
class DebugDump : public ReaderWorld {
  protected:
    void SetUp() override {
        ReaderWorld::SetUp();
        // The trailing slash matters because the tests append "Debug_Dump.txt" straight to
        // ExeFolder; the blank in "Tarvik dir" checks that the path still reaches the opener as
        // one argument.
        ExeFolder = tree_.folder("Tarvik dir") + "/";
        // The desktop's opener: records how many arguments it got and the first.
        const std::string opener = tree_.file(
            "bin/xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + opened_ + "'\n");
        // Without execute permission the script found on PATH could not be run as a program.
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        // The tree's "bin" comes first on PATH, so its xdg-open is found before any other.
        // tree_.path() already ends in a slash.
        setenv("PATH", (tree_.path() + "bin:" + std::getenv("PATH")).c_str(), 1);

        // These small offsets reappear through At() in the expected report lines. extra_size 0
        // keeps the header without its Spells column.
        game_.set([](TGameData& g) {
            g.first_ptr = 0x1000;
            g.active_ptr = 0x1004;
            g.geo1_pos = 0x1010;
            g.geo2_pos = 0x1011;
            g.ecl_pos = 0x1012;
            g.map_data_ptr = 0x1020;
            g.indoor_pos = 0x1030;
            g.world_pos = 0x1040;
            g.combat_pos = 0x1050;
            g.extra_size = 0;
        });
        // This address is wider than seven hex digits, so the report line "$12345678AB" shows that
        // nothing is cut.
        MapDataAddress = 0x12345678ABull;
    }

    // Member Slot named Name carrying Items (a chain in the image).
    void Member(MemoryImage& image, int slot, const std::string& name,
                const std::vector<Item>& items) {
        CharacterRecord r(game_.data());
        r.name(name);
        // A member without items keeps field 3 unset and gets no entry in itemOffsets_.
        if (!items.empty()) {
            std::vector<Bytes> records;
            for (const Item& item : items)
                records.push_back(ItemRecord(game_.data(), item));
            // The item records are linked through the game's item link offset. Field 3 gets the
            // chain's first offset, which is the Items column that Row prints.
            const auto offsets = image.chain(0, records, ItemLinkOf(game_.data()));
            PointField(r, game_.data(), 3, offsets.front());
            itemOffsets_[slot] = offsets;
        }
        const std::int64_t record = image.allocate(game_.data().character_size);
        PutMember(slot, r, record);
        Party[slot].name = name;
    }

    // The item line the report gives for item J (1-based) of Slot.
    std::string ItemLine(int slot, int j) {
        const TGameData& g = game_.data();
        // J counts from 1, so item 1 is the chain's first offset.
        const std::int64_t offset = itemOffsets_[slot][static_cast<std::size_t>(j - 1)];
        const Bytes record = fake.Read(static_cast<std::uint64_t>(offset), ItemRecordSizeOf(g));
        // Only the item's data block is decoded and printed: item_data_size bytes starting at
        // item_data_start within the record.
        const Bytes block(record.begin() + g.item_data_start,
                          record.begin() + g.item_data_start + g.item_data_size);
        titem_data item;
        DecodeItem(block, item);
        std::string bytes;
        for (const std::uint8_t b : block) {
            char hex[8];
            // Each byte is printed as two hex digits and a blank, so the line ends in a blank, for
            // example "05 02 03 ".
            std::snprintf(hex, sizeof hex, "%02X ", b);
            bytes += hex;
        }
        char number[16];
        std::snprintf(number, sizeof number, "%2d", j);
        // The number is right-aligned in two places (" 1") and the name is cut and padded to 30
        // characters, which keeps every column aligned.
        return "      " + std::string(number) + "   " + Padded(item.name.substr(0, 30), 30) +
               "   " + Hex7(At(offset)) + "   " + bytes;
    }

    std::string Row(int slot) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d", slot);
        // The columns are slot, name padded to 16, record address, field 3 (items) and field 2
        // (effects).
        std::string row = "   " + std::string(number) + "   " + Padded(Party[slot].name, 16) +
                          "   " + Hex7(Party[slot].address) + "   " +
                          Hex7(FieldPointerAddress(slot, 3)) + "   " +
                          Hex7(FieldPointerAddress(slot, 2));
        // Field 4 is printed only when the game has extra data, matching the header's extra
        // "Spells" column.
        if (GameData.extra_size > 0)
            row += "   " + Hex7(FieldPointerAddress(slot, 4));
        return row;
    }

    StringList OpenerCalls() {
        // Each line holds the argument count and the first argument, separated by "|", as the
        // script wrote them.
        StringList lines;
        LoadLines(opened_, lines);
        return lines;
    }

    // tree_ is declared before opened_, and members are built in declaration order, so
    // tree_.path() exists when opened_ is formed.
    TempTree tree_{"dump"};
    std::string opened_ = tree_.path() + "opened.txt";
    GameDatBuilder game_ = ReaderGame(1);
    std::map<int, std::vector<std::int64_t>> itemOffsets_;
};

TEST_F(DebugDump, ReportOfAPartyIsWrittenAndOpened) {
    MemoryImage image(game_.data());
    Member(image, 1, "ALIAS", {{.type = 5, .bonus = 2, .amount = 3}, {.type = 6}});
    Member(image, 2, "bruno the Bold", {});
    PartyCount = 2;
    Install(game_.data(), image);

    WriteDebugDump();

    const std::string path = ExeFolder + "Debug_Dump.txt";
    std::string text;
    ASSERT_TRUE(ReadFileBytes(path, text));
    const StringList expected = {
        "",
        " Base address                 " + Hex7(MemoryBase),
        " First character pointer at   " + Hex7(At(0x1000)),
        " Active character pointer at  " + Hex7(At(0x1004)),
        " GEO 1                        " + Hex7(At(0x1010)),
        " GEO 2                        " + Hex7(At(0x1011)),
        " ECL                          " + Hex7(At(0x1012)),
        " Map pointer at               " + Hex7(At(0x1020)),
        " Map                          $12345678AB",
        " Indoors coordinates          " + Hex7(At(0x1030)),
        " Outdoors coordinates         " + Hex7(At(0x1040)),
        " Combat coordinates           " + Hex7(At(0x1050)),
        "",
        "",
        "   ##   Character          Address    Items      Effects",
        "",
        Row(1),
        Row(2),
        "",
        "",
        "   Alias's items",
        "",
        ItemLine(1, 1),
        ItemLine(1, 2),
        "",
        "   Bruno the bold's items",
        "",
        "",
    };
    // Names are shown with only their first letter upper case: "ALIAS" becomes "Alias" and "bruno
    // the Bold" becomes "Bruno the bold". A member without items gets a heading followed by two
    // empty lines.
    EXPECT_EQ(text, JoinLines(expected)); // every line ends in CR LF
    // Rows and item lines carry the whole addresses of the records.
    EXPECT_NE(Row(1).find(Hex7(Party[1].address)), std::string::npos);
    // The record lies above 0xFFFFFFF, so it needs more than seven digits, and a truncated address
    // would show here.
    EXPECT_GT(Party[1].address, 0xFFFFFFFull);

    // The opener runs as a separate process and writes its line later, so the test waits for it.
    ASSERT_TRUE(WaitUntil([&] { return !OpenerCalls().empty(); }));
    // Exactly one call is expected, with exactly one argument: the full path, blank included.
    EXPECT_EQ(OpenerCalls(), StringList({"1|" + path}));
}

TEST_F(DebugDump, SectionsFollowTheGameAndTheCombat) {
    struct Case {
        const char* name;
        bool withOptionalOffsets;
        int extraSize;
        bool combat;
        int combatants;
        int items; // of member 1
        int rows, headings;
    };
    // Combat with ten combatants gives ten rows, while two combatants still leave three rows, one
    // for each party member. Every case has three headings because item sections belong to party
    // members only.
    const Case cases[] = {
        {"NoGeo1EclOrWorld", false, 0, false, 0, 1, 3, 3},
        {"SpellsColumn", true, 64, false, 0, 1, 3, 3},
        {"CombatOfTen", true, 0, true, 10, 1, 10, 3},
        {"CombatWithFewerCombatants", true, 0, true, 2, 1, 3, 3},
        {"MoreThanSixteenItems", true, 0, false, 0, 17, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        // Offsets left over from the previous case would point into an image that is no longer
        // installed.
        itemOffsets_.clear();
        game_.set([&](TGameData& g) {
            g.geo1_pos = c.withOptionalOffsets ? 0x1010 : 0;
            g.ecl_pos = c.withOptionalOffsets ? 0x1012 : 0;
            g.world_pos = c.withOptionalOffsets ? 0x1040 : 0;
            g.extra_size = c.extraSize;
        });
        MemoryImage image(game_.data());
        Member(image, 1, "ALIAS", std::vector<Item>(static_cast<std::size_t>(c.items), Item{}));
        Member(image, 2, "BRUNO", {});
        Member(image, 3, "CASSIA", {});
        // Slots 4 to 10 get names so that combat rows beyond the party have something to show.
        for (int i = 4; i <= 10; ++i)
            Party[i].name = "MONSTER";
        PartyCount = 3;
        InCombat = c.combat;
        CombatantCount = c.combatants;
        Install(game_.data(), image);
        ReadItems();
        const StringList lines = DebugDumpLines();

        const auto has = [&](const std::string& start) {
            // rfind(start, 0) == 0 is a prefix test: it matches lines that begin with Start.
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.rfind(start, 0) == 0; });
        };
        // A zero offset drops the GEO 1, ECL and outdoors lines, while GEO 2 is expected in every
        // case.
        EXPECT_EQ(has(" GEO 1 "), c.withOptionalOffsets);
        EXPECT_EQ(has(" ECL "), c.withOptionalOffsets);
        EXPECT_EQ(has(" Outdoors coordinates "), c.withOptionalOffsets);
        EXPECT_TRUE(has(" GEO 2 "));
        const std::string header = "   ##   Character          Address    Items      Effects";
        const auto at =
            std::find(lines.begin(), lines.end(), c.extraSize > 0 ? header + "    Spells" : header);
        ASSERT_NE(at, lines.end());
        // The header, an empty line, one row per slot, then two empty lines.
        const auto first = static_cast<std::size_t>(at - lines.begin()) + 2;
        for (int i = 1; i <= c.rows; ++i)
            EXPECT_EQ(lines[first + i - 1], Row(i));
        EXPECT_EQ(lines[first + c.rows], "");
        EXPECT_EQ(lines[first + c.rows + 1], "");
        // One section per party member: a member with more than 16 items
        // gets its heading and one empty line only.
        StringList items(lines.begin() + static_cast<std::ptrdiff_t>(first + c.rows + 2),
                         lines.end());
        StringList expected = {"   Alias's items", ""};
        // With 17 items Alias's section holds only the heading and one empty line, with no item
        // lines and no closing empty line.
        if (c.items <= 16) {
            for (int j = 1; j <= c.items; ++j)
                expected.push_back(ItemLine(1, j));
            expected.push_back("");
        }
        for (const char* other : {"   Bruno's items", "   Cassia's items"})
            expected.insert(expected.end(), {other, "", ""});
        EXPECT_EQ(items, expected);
        EXPECT_EQ(std::count_if(items.begin(), items.end(),
                                [](const std::string& l) { return l.ends_with("'s items"); }),
                  c.headings);
    }
}

TEST_F(DebugDump, ItemDataNeverReadPastTheItemsCell) {
    game_.set([](TGameData& g) {
        g.item_data_start = 90;
        // The cell holds 101 bytes and the data starts at 90, so only 101 - 90 = 11 bytes can be
        // shown.
        g.item_data_size = 40; // would end 29 bytes past the 101-byte cell
    });
    MemoryImage image(game_.data());
    Member(image, 1, "ALIAS", {});
    PartyCount = 1;
    Install(game_.data(), image);
    // The item tables are filled directly rather than through a chain in the image: one item at
    // 0x5000 whose bytes are all 0xEE.
    ItemCounts[1] = 1;
    ItemAddresses[1][0] = At(0x5000);
    ItemBytes[1][0].fill(0xEE);
    const StringList lines = DebugDumpLines();
    const auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        // An item line starts with six blanks, the number " 1" and three blanks.
        return l.rfind("       1   ", 0) == 0;
    });
    ASSERT_NE(line, lines.end());
    std::string bytes;
    for (int i = 0; i < 11; ++i)
        bytes += "EE ";
    EXPECT_TRUE(line->ends_with("   " + bytes)) << *line;
}

TEST_F(DebugDump, AFailedWriteIsLoggedAndNothingIsOpened) {
    MemoryImage image(game_.data());
    Member(image, 1, "ALIAS", {});
    PartyCount = 1;
    Install(game_.data(), image);
    const std::string path = ExeFolder + "Debug_Dump.txt";
    // A directory standing at the file's path makes the write fail.
    std::filesystem::create_directories(path); // the file cannot take its place
    WriteDebugDump();
    const StringList messages = LogMessagesOf(LogLines);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Could not write the debug dump \"" + path + "\".");

    // The next dump that is written (from another program folder) is the
    // only one opened: the openers start in the order of the calls.
    ExeFolder = tree_.folder("Tarvik dir 2") + "/";
    WriteDebugDump();
    const std::string written = ExeFolder + "Debug_Dump.txt";
    ASSERT_TRUE(WaitUntil([&] {
        const StringList calls = OpenerCalls();
        return std::find(calls.begin(), calls.end(), "1|" + written) != calls.end();
    }));
    // Only the written dump appears. Since openers start in the order of the calls, an opener from
    // the failed dump would have shown up first.
    EXPECT_EQ(OpenerCalls(), StringList({"1|" + written}));
}

} // namespace
} // namespace tarvik::test
