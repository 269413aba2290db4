// SPDX-License-Identifier: MIT
// Message formatting and the resource tables' string lookup.
#include <gtest/gtest.h>

#include "platform/appfw/format.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/resources.h"

using namespace plat::appfw;

namespace {

// Decodes as UTF-8, so patterns and expected texts are compared as QString on both sides.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(Format, FormatMessageInserts)
{
    struct Row {
        const char* pattern;
        std::vector<FormatArg> args;
        const char* expected;
    };
    // Inserts are numbered from 1. The x, X and u conversions read 32 bits, so -1 gives ffffffff;
    // d also keeps the low 32 bits of 1 << 32, which are 0, while I64d keeps the full value. An
    // insert number has at most two digits: "%123" is insert 12 followed by the character 3.
    const Row rows[] = {
        {"Node %1!d! of %2", {3, q("Root")}, "Node 3 of Root"},
        {"%2 before %1", {q("a"), q("b")}, "b before a"},
        {"%1", {-7}, "-7"}, // a number with the default "s"
        {"[%1!5d!] [%1!-5d!] [%1!05d!]", {42}, "[   42] [42   ] [00042]"},
        {"%1!x! %1!X! %1!#x! %1!u!", {-1}, "ffffffff FFFFFFFF 0xffffffff 4294967295"},
        {"%1!I64d! %1!d!", {std::int64_t(1) << 32}, "4294967296 0"},
        {"%1!.2s!|%1!6s!", {q("abc")}, "ab|   abc"},
        {"%1!c!", {65}, "A"},
        {"100%% %. %! %  x", {}, "100% . !   x"},
        {"one%ntwo%ttab%rcr", {}, "one\ntwo\ttab\rcr"},
        {"cut%0 here", {}, "cut"},
        {"%12 and %123", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "12 and 123"},
        {"missing %3 and %1!d", {5}, "missing %3 and %1!d"}, // kept as written
        {"%1!zz! stays", {5}, "%1!zz! stays"},
        {"trailing %", {}, "trailing %"},
    };
    for (const Row& row : rows) {
        // Names the pattern in a failure, since the rows share one check.
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(formatMessage(q(row.pattern), row.args), q(row.expected));
    }
}

TEST(Format, FormatStringAndPrintf)
{
    EXPECT_EQ(formatString1(q("Save changes to %1?"), q("a.qmk")), q("Save changes to a.qmk?"));
    // One pass: an insert holding "%2" is not replaced again; "%%" and "%3" stay.
    EXPECT_EQ(formatString2(q("%1/%2 %% %3"), q("%2"), q("x")), q("%2/x %% %3"));

    struct Row {
        const char* format;
        std::vector<FormatArg> args;
        const char* expected;
    };
    // Arguments are taken in order here, not by number. For "%5.3d" the precision first turns 5
    // into 005, then the width pads it to five characters.
    const Row rows[] = {
        {"Unknown error (%d).", {31}, "Unknown error (31)."},
        {"%s has %ld nodes", {q("Tree"), -12}, "Tree has -12 nodes"},
        {"%04x|%-3d|%+d|%5.3d|%%", {255, 7, 7, 5}, "00ff|7  |+7|  005|%"},
        {"%u %lu", {-1, 3}, "4294967295 3"},
        {"%d %d", {1}, "1 %d"}, // a conversion without an argument is copied
        {"%q", {1}, "%q"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(formatPrintf(q(row.format), row.args), q(row.expected));
    }
}

TEST(Resources, ProgramStringsComeBeforeTheFrameworksAndKindsStayApart)
{
    EXPECT_EQ(loadString(IDS_FW_READY), q("Ready"));
    EXPECT_EQ(loadString(IDS_FW_ASK_TO_SAVE), q("Save changes to %1?"));
    EXPECT_EQ(loadString(IDS_FW_PARSE_INT), q("Please enter an integer."));
    // An unknown id gives an empty string, so hasString is what tells it from an entry. This has
    // to run before 61 is added below.
    EXPECT_FALSE(hasString(61));
    EXPECT_TRUE(loadString(61).isEmpty());

    ResourceTable& res = programResources();
    // The literal is split because a hex escape takes every hex digit that follows it, and "e" is
    // one; joined, \x9f would swallow it.
    res.addString(61, "Gr\xc3\xbc\xc3\x9f"
                      "e");
    res.addString(IDS_FW_SAVE_COPY_AS, "Copy");
    // The menu shares the number 61 with the string above; neither replaces the other.
    res.addMenu(61, {popup("&File", {item(57600, "&New\tCtrl+N")})});
    EXPECT_EQ(loadString(61), QString::fromUtf8("Grüße"));
    EXPECT_EQ(loadString(IDS_FW_SAVE_COPY_AS), q("Copy"));
    // The program's string hides the framework's in loadString but leaves the framework's own
    // table unchanged.
    EXPECT_EQ(*frameworkResources().string(IDS_FW_SAVE_COPY_AS), q("Save Copy As"));
    ASSERT_NE(res.menu(61), nullptr);
    EXPECT_EQ(res.accelerators(61), nullptr);
    EXPECT_EQ(res.menu(61)->front().entries.front().text, "&New\tCtrl+N");
}

// A drawn bitmap costs nothing until it is looked up, is drawn once however often it is looked
// up, and shows what its drawing made, in the same place every time.
TEST(Resources, ADrawnBitmapIsDrawnAtItsFirstLookupOnly)
{
    ResourceTable res;
    int draws = 0;
    // The drawing captures the counter by reference, so the counter must outlive any lookup that
    // may run it.
    res.addDrawnBitmap(7, [&draws] {
        ++draws;
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(qRgb(10, 20, 30));
        return image;
    });
    // Looking up another bitmap, an absent id, or an icon with the number 7 must not start the
    // drawing.
    res.addBitmap(8, QImage(1, 1, QImage::Format_RGB32));
    EXPECT_EQ(res.bitmap(8)->size(), QSize(1, 1));
    EXPECT_EQ(res.bitmap(9), nullptr);
    EXPECT_EQ(res.icon(7), nullptr);
    EXPECT_EQ(draws, 0);

    const QImage* first = res.bitmap(7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSize(3, 2));
    EXPECT_EQ(first->pixel(2, 1), qRgb(10, 20, 30));
    // The same pointer comes back, so the image is stored in the table and not made again for each
    // caller.
    EXPECT_EQ(res.bitmap(7), first);
    EXPECT_EQ(draws, 1);

    // A picture given again replaces the drawing that was never made.
    res.addDrawnBitmap(9, [&draws] { return ++draws, QImage(); });
    // Had the replaced drawing run, draws would be 2 and the size would be that of a null image.
    res.addBitmap(9, QImage(4, 4, QImage::Format_RGB32));
    EXPECT_EQ(res.bitmap(9)->size(), QSize(4, 4));
    EXPECT_EQ(draws, 1);
}
