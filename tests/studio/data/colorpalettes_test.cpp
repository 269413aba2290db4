// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/appfw/exceptions.h"
#include "platform/appfw/profile.h"
#include "studio/data/colorpalettes.h"
#include "tests/platform/scratch.h"

using namespace Qt::Literals::StringLiterals;
using qm::studio::ColorPalettes;
using qm::studio::ColorValue;

namespace {

// Checks a colour set that is filled from a palette file, by direct calls or from profile
// settings, and that is reached by position, by colour or by name. The file tests write bytes to a
// scratch folder, load them and flatten the set into entries, so that order, colours and first
// names are compared in one step. The counting tests take and release uses and watch entries and
// names vanish together, and a seeded random run compares the set with a plain map and list. The
// last group drives the list of recent colours and its round trip through the profile.
struct Entry {
    ColorValue color;
    QString name;
    bool operator==(const Entry&) const = default;
};

// The test library finds this overload through the namespace of Entry and uses it in failure
// messages. Colours print in hex to match the literals in the tables, and std::dec puts the shared
// stream back for whatever is printed next.
void PrintTo(const Entry& e, std::ostream* os)
{
    *os << std::hex << e.color << std::dec << " \"" << e.name.toStdString() << '"';
}

// Reads by position, so a comparison also checks the order. Each entry shows one name; further
// names of the same colour can only be seen through Lookup.
std::vector<Entry> entries(const ColorPalettes& set)
{
    std::vector<Entry> out;
    for (int i = 0; i < set.count(); ++i)
        out.push_back({set.at(i).color, set.at(i).name});
    return out;
}

// For the tests that add colours without names, where only the values and their order matter.
std::vector<ColorValue> colors(const ColorPalettes& set)
{
    std::vector<ColorValue> out;
    for (int i = 0; i < set.count(); ++i)
        out.push_back(set.at(i).color);
    return out;
}

class PaletteFile : public testing::Test {
protected:
    // Every call in a test writes the same p.qmp, so a file must be loaded before the next call
    // replaces its bytes.
    std::string file(const std::string& bytes)
    {
        const auto path = m_scratch.path() / "p.qmp";
        qmtest::ScratchDir::write(path, bytes);
        return path.string();
    }
    qmtest::ScratchDir m_scratch;
};

TEST_F(PaletteFile, LinesGiveColoursAndNames)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<Entry> expected;
    };
    // The digits are read as RRGGBB but stored with red in the low byte and 02 on top: 123456
    // gives 0x02563412. Short numbers fill from the right, so 1 is blue 01 and gives 0x02010000,
    // and 0xF00 is green 0F and gives 0x02000F00. A first field that is not a number still makes a
    // black entry, while an empty one drops the line.
    const Row rows[] = {
        {"red first", "FF0000,Red\n", {{0x020000FF, u"Red"_s}}},
        {"0x and fewer digits", "0xF00,x\n", {{0x02000F00, u"x"_s}}},
        {"no number is black, kept", "zz,Bad\n", {{0x02000000, u"Bad"_s}}},
        {"empty first field skipped", ",skip\nFF,b\n", {{0x02FF0000, u"b"_s}}},
        {"no name", "FF0000\n", {{0x020000FF, {}}}},
        {"quoted name", "1,\"a,\"\"b\"\"\"\n", {{0x02010000, uR"(a,"b")"_s}}},
        {"quote after a blank stays", "2, \"q\"\n", {{0x02020000, uR"("q")"_s}}},
        {"blanks around", " 3 ,\tT\t\n", {{0x02030000, u"T"_s}}},
        {"CR LF and no last line end",
         "00FF00,Green\r\n0000FF,Blue",
         {{0x0200FF00, u"Green"_s}, {0x02FF0000, u"Blue"_s}}},
        {"a UTF-8 mark is ANSI text",
         "\xEF\xBB\xBF"
         "FF0000,Red\n",
         {{0x02000000, u"Red"_s}}},
        {"Windows-1252 name",
         "F5F5DC,\xC9"
         "cru\n",
         {{0x02DCF5F5, u"\u00C9cru"_s}}},
        {"same colour twice keeps the first name", "123456,A\n123456,B\n", {{0x02563412, u"A"_s}}},
        {"empty file", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ColorPalettes set;
        // An entry from before the load shows that loading replaces the set: neither the colour
        // nor its name may remain.
        set.Add(0x01020304, u"old"_s);
        set.LoadPaletteFile(file(row.bytes));
        EXPECT_EQ(entries(set), row.expected);
        EXPECT_FALSE(set.Lookup(u"old"_s));
    }
}

TEST_F(PaletteFile, NamesFindTheirColourWhateverTheCase)
{
    ColorPalettes set;
    // Seven lines give six entries because 123456 comes twice. Bytes above 7F are Windows-1252, so
    // E9 is a small e acute and 8A C0 DE are capitals, which the lookups below ask for in the
    // other case.
    set.LoadPaletteFile(file("FF0000,Red\n123456,A\n123456,B\n010101,Same\n020202,same\n"
                             "F5F5DC,\xE9"
                             "cru\n000001,\x8A\xC0\xDE\n"));
    for (const char16_t* name : {u"RED", u"red", u"Red"})
        EXPECT_EQ(set.Lookup(QString::fromUtf16(name)), 0x020000FFu);
    EXPECT_EQ(set.Lookup(u"a"_s), 0x02563412u);
    // B is a second name of an entry that shows A. It is not listed, but it still finds the
    // colour.
    EXPECT_EQ(set.Lookup(u"B"_s), 0x02563412u);
    EXPECT_EQ(set.Lookup(u"SAME"_s), 0x02020202u) << "the later colour wins the name";
    // 010101 keeps its entry although its only name now leads to 020202.
    EXPECT_EQ(set.count(), 6);
    EXPECT_EQ(set.Lookup(u"\u00C9CRU"_s), 0x02DCF5F5u);
    EXPECT_EQ(set.Lookup(u"\u0161\u00E0\u00FE"_s), 0x02010000u);
    EXPECT_FALSE(set.Lookup(u"Rot"_s));
    // A null string is an ordinary miss, not a match for an entry without a name.
    EXPECT_FALSE(set.Lookup(QString()));
}

TEST_F(PaletteFile, AFileThatCannotBeOpenedEmptiesTheSetAndThrows)
{
    const std::string folder = m_scratch.path().string();
    // The folder exists but cannot be read as a file, so both a missing path and an unreadable one
    // are covered.
    for (const std::string& path : {folder + "/missing.qmp", folder}) {
        SCOPED_TRACE(path);
        ColorPalettes set;
        // Without an entry beforehand, the count of 0 below would hold even if a failed load left
        // the set alone.
        set.Add(0x020000FF, u"Red"_s);
        try {
            set.LoadPaletteFile(path);
            ADD_FAILURE() << "no exception";
        } catch (const plat::appfw::FileException& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_NE(e.systemCode(), 0u);
        }
        EXPECT_EQ(set.count(), 0);
        EXPECT_FALSE(set.Lookup(u"red"_s));
    }
}

TEST(ColorPalettes, TheInstalledPalettesLoad)
{
    const std::string folder = std::string(QM_SOURCE_DIR) + "/data/color-palettes/";
    struct Row {
        const char* file;
        int count;
        const char16_t* name;
        ColorValue color;
    };
    // 148 names for 139 colours: aqua and cyan, grey and gray, ... share their entries.
    for (const Row& row : {Row{"Web Named.qmp", 139, u"AliceBlue", 0x02FFF8F0},
                           Row{"Web Named.qmp", 139, u"GRAY", 0x02808080},
                           Row{"Web Safe.qmp", 216, nullptr, 0x02CC9933},
                           Row{"Greys.qmp", 21, u"Grey 50%", 0x02808080}}) {
        SCOPED_TRACE(row.file);
        ColorPalettes set;
        set.LoadPaletteFile(folder + row.file);
        EXPECT_EQ(set.count(), row.count);
        // The Web Safe row gives no name, so only its count and one colour are checked.
        if (row.name) {
            EXPECT_EQ(set.Lookup(QString::fromUtf16(row.name)), row.color);
        }
        EXPECT_NE(set.Find(row.color), nullptr);
    }
}

TEST(ColorPalettes, UsesCountAndTheLastReleaseRemovesTheEntryWithAllItsNames)
{
    ColorPalettes set;
    // Add gives the entry a name but no use, which is why the first AddColorUse below returns 1
    // and not 2.
    set.Add(0x02000001, u"One"_s);
    set.Add(0x02000001, u"Uno"_s);
    set.Add(0x02000002, u"Two"_s);
    EXPECT_EQ(set.AddColorUse(0x02000001), 1);
    EXPECT_EQ(set.AddColorUse(0x02000001), 2);
    // The remove flag acts only when the count reaches 0; with one use left the entry keeps its
    // place.
    EXPECT_EQ(set.ReleaseColorUse(0x02000001, true), 1);
    EXPECT_EQ(set.IndexOf(0x02000001), 0);
    EXPECT_EQ(set.ReleaseColorUse(0x02000001, true), 0);
    EXPECT_EQ(set.IndexOf(0x02000001), -1);
    EXPECT_FALSE(set.Lookup(u"one"_s));
    EXPECT_FALSE(set.Lookup(u"uno"_s));
    // Removal closes the gap, so the second colour moves from index 1 to 0. An index held across a
    // release can point at another colour.
    EXPECT_EQ(set.IndexOf(0x02000002), 0);

    // A colour not in the set: nothing changes.
    EXPECT_EQ(set.ReleaseColorUse(0x00000002, true), 0);
    EXPECT_EQ(entries(set), (std::vector<Entry>{{0x02000002, u"Two"_s}}));

    // Without the remove flag the entry stays at 0.
    set.AddColorUse(0x02000003);
    EXPECT_EQ(set.ReleaseColorUse(0x02000003, false), 0);
    EXPECT_EQ(set.IndexOf(0x02000003), 1);
}

// A name taken over by another colour must not be removed with its first colour, nor be left
// pointing at a removed entry.
TEST(ColorPalettes, ANameMovedToAnotherColourFollowsIt)
{
    ColorPalettes set;
    set.AddColorUse(0x01);
    set.AddColorUse(0x02);
    set.Add(0x01, u"x"_s);
    // Names are matched without case, so X takes over x and the name now leads to 0x02.
    set.Add(0x02, u"X"_s);
    set.ReleaseColorUse(0x01, true);
    EXPECT_EQ(set.Lookup(u"x"_s), 0x02u);
    set.ReleaseColorUse(0x02, true);
    EXPECT_FALSE(set.Lookup(u"x"_s));
    EXPECT_EQ(set.count(), 0);
}

// Values that differ only in the high byte are different colours; 0 and 0xFFFFFFFF are colours
// like any other. A small set churns through a few slots; a large one fills its table up to the
// point of growing, so that full runs of slots form and removals move colours back.
TEST(ColorPalettes, TheIndexFollowsAModelThroughAddsAndRemovals)
{
    struct Row {
        const char* name;
        // The top low value stands for 0xFFFFFFFF and the others occur with two high bytes, so 301
        // gives 300 * 2 + 1 = 601 possible colours and 6000 gives 11999.
        ColorValue values; // distinct low bits
        unsigned seed;
        int steps;
    };
    const Row rows[] = {{"few colours", 301, 7, 20000}, {"a fuller table", 6000, 3, 60000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ColorPalettes set;
        // The model maps a colour to its uses and holds no zero counts; order lists the same
        // colours as they were first added. Both must change together.
        std::map<ColorValue, int> model;
        std::vector<ColorValue> order;
        // A fixed seed repeats the same sequence, so a failing step can be reached again. Adding
        // or moving a call to random() changes all that follows it.
        std::mt19937 random(row.seed);
        for (int step = 0; step < row.steps; ++step) {
            // Few low bits and both high bytes, so probes collide and chains wrap.
            const ColorValue low = random() % row.values;
            const ColorValue c =
                low == row.values - 1 ? 0xFFFFFFFFu : low | ((random() % 2) ? 0x02000000u : 0u);
            // About two adds for each release, so the set grows over the run while removals still
            // happen throughout.
            if (random() % 3) {
                // This must come before ++model[c], which creates the key. A colour that was
                // removed and comes back goes to the end, not to its old place.
                if (!model.count(c))
                    order.push_back(c);
                EXPECT_EQ(set.AddColorUse(c), ++model[c]);
            } else {
                const auto it = model.find(c);
                // Releasing an unknown colour must return 0 and change nothing. A known one has at
                // least 1 use here, so the count cannot go below 0.
                const int expected = it == model.end() ? 0 : --it->second;
                EXPECT_EQ(set.ReleaseColorUse(c, true), expected);
                if (it != model.end() && expected == 0) {
                    model.erase(it);
                    // Erasing keeps the others in sequence, which is what the set must do as well.
                    order.erase(std::find(order.begin(), order.end(), c));
                }
            }
            // Comparing the whole list at every step would be slow, so it is done at step 0, 997,
            // 1994 and so on. The return values are checked at each step in between.
            if (step % 997 == 0) {
                ASSERT_EQ(colors(set), order) << "step " << step;
            }
        }
        for (const auto& [c, n] : model) {
            // A fatal check, because the next line reads through the pointer.
            ASSERT_NE(set.Find(c), nullptr);
            EXPECT_EQ(set.Find(c)->useCount, n);
        }
        EXPECT_EQ(colors(set), order);
        // Every use released: the set empties, and every colour is gone from the index.
        for (const auto& [c, n] : model)
            for (int i = 0; i < n; ++i)
                set.ReleaseColorUse(c, true);
        EXPECT_EQ(set.count(), 0);
        for (const auto& [c, n] : model)
            EXPECT_EQ(set.Find(c), nullptr);
    }
}

class RecentColors : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running with a profile that has no key.
    void SetUp() override { ASSERT_TRUE(m_profile.setRegistryKey(u"Corvane"_s, u"Test"_s)); }
    static QString section() { return u"Recent Colors"_s; }
    // Values are numbered from 1, so the colour at index 0 is stored as Color1.
    static QString value(int n) { return u"Color%1"_s.arg(n); }

    qmtest::ScratchDir m_scratch;
    plat::appfw::Profile m_profile;
};

TEST_F(RecentColors, ANewColourLeadsAndThe21stDropsTheOldest)
{
    ColorPalettes recent;
    // Each new colour goes to the front, so after 1 to 20 the list runs from 0x14 down to 1.
    for (ColorValue c = 1; c <= 20; ++c)
        recent.AddRecentColor(0x02000000 | c);
    EXPECT_EQ(recent.count(), 20);
    EXPECT_EQ(recent.at(0).color, 0x02000014u);

    recent.AddRecentColor(0x02000005); // a re-choice moves first without growing
    EXPECT_EQ(recent.count(), 20);
    EXPECT_EQ(recent.IndexOf(0x02000005), 0);
    EXPECT_EQ(recent.IndexOf(0x02000014), 1);
    // Moving 5 to the front shifts only the colours that stood before it; 1 was behind it and
    // stays last.
    EXPECT_EQ(recent.IndexOf(0x02000001), 19);

    recent.AddRecentColor(0x02000099); // the 21st
    EXPECT_EQ(recent.count(), 20);
    EXPECT_EQ(recent.IndexOf(0x02000099), 0);
    EXPECT_EQ(recent.IndexOf(0x02000001), -1);
    EXPECT_EQ(recent.Find(0x02000001), nullptr);
    // The list is now 99, 5, 14 and so on in hex, ending at 2: the last place was dropped, not the
    // lowest index.
    EXPECT_EQ(recent.IndexOf(0x02000002), 19);
}

TEST_F(RecentColors, LoadStopsAtTheFirstGapAndSaveDeletesValuesPastTheList)
{
    // Color2 is left out on purpose, so the load must end after Color1 and ignore Color3.
    ASSERT_TRUE(m_profile.writeProfileInt(section(), value(1), 0x02000011));
    ASSERT_TRUE(m_profile.writeProfileInt(section(), value(3), 0x02000033));
    ColorPalettes recent;
    recent.LoadRecentColors(m_profile);
    EXPECT_EQ(colors(recent), std::vector<ColorValue>{0x02000011});

    // Fills five values, so that saving a list of two has old ones both to overwrite and to
    // delete. A leftover Color3 would join the list at the next load.
    for (int n = 1; n <= 5; ++n)
        ASSERT_TRUE(m_profile.writeProfileInt(section(), value(n), n));
    recent.AddRecentColor(0x02000022);
    recent.SaveRecentColors(m_profile);
    EXPECT_EQ(m_profile.profileIntValue(section(), value(1)), 0x02000022);
    EXPECT_EQ(m_profile.profileIntValue(section(), value(2)), 0x02000011);
    for (int n = 3; n <= 5; ++n) {
        EXPECT_FALSE(m_profile.profileIntValue(section(), value(n))) << n;
    }

    ColorPalettes again;
    again.LoadRecentColors(m_profile);
    EXPECT_EQ(colors(again), (std::vector<ColorValue>{0x02000022, 0x02000011}));
}

} // namespace
