// SPDX-License-Identifier: MIT
// qm-render's command line: defaults, every option, and the lines it must refuse with a message.
#include <gtest/gtest.h>

#include "tools/qm-render/options.h"

using qm::render::parseOptions;

// A result counts as good when its error text is empty, so both full parses assert that first and
// read the options only after it. The argument list starts with the first option: no program name
// stands in front.
TEST(RenderOptions, DefaultsAndEveryOption)
{
    auto d = parseOptions({});
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.options.nodes, 200);
    EXPECT_EQ(d.options.branching, 4);
    // With no option given no node is centred: the value tests false here, while the line below
    // that names node 17 makes it equal 17.
    EXPECT_FALSE(d.options.centre);
    EXPECT_EQ(d.options.width, 800);
    EXPECT_EQ(d.options.height, 600);
    EXPECT_EQ(d.options.out, "render.png");

    // Every value differs from its default, so an option that was read but not stored would show.
    // The space in the file name proves that a value is taken whole.
    auto r = parseOptions({"--nodes", "1000000", "--branching", "5", "--centre", "17", "--size",
                           "1024x768", "--out", "/tmp/a b.png"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.nodes, 1000000);
    EXPECT_EQ(r.options.branching, 5);
    EXPECT_EQ(r.options.centre, 17);
    EXPECT_EQ(r.options.width, 1024);
    EXPECT_EQ(r.options.height, 768);
    EXPECT_EQ(r.options.out, "/tmp/a b.png");
    EXPECT_TRUE(parseOptions({"--help"}).options.help);
}

TEST(RenderOptions, RefusesBadLinesWithAMessage)
{
    // One refused command line and the exact message it must give.
    struct Row {
        std::vector<std::string> args;
        const char* error;
    };
    // The number rows cover a missing value, zero, a negative, trailing letters and a figure too
    // large for 64 bits, which must be refused and not wrapped into range. 0x600 is split at the x
    // into width 0 and height 600, not read as hexadecimal.
    const Row rows[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"render.png"}, "unknown option 'render.png'"},
        {{"--nodes"}, "option --nodes needs a value"},
        {{"--nodes", "0"}, "--nodes wants a whole number from 1 to 5000000, not '0'"},
        {{"--nodes", "-5"}, "--nodes wants a whole number from 1 to 5000000, not '-5'"},
        {{"--nodes", "12abc"}, "--nodes wants a whole number from 1 to 5000000, not '12abc'"},
        {{"--nodes", "99999999999999999999"},
         "--nodes wants a whole number from 1 to 5000000, not '99999999999999999999'"},
        {{"--branching", "0"}, "--branching wants a whole number of at least 1, not '0'"},
        {{"--centre", "root"}, "--centre wants a node id (a positive whole number), not 'root'"},
        {{"--size", "800"}, "--size wants WIDTHxHEIGHT in pixels, each from 1 to 16384, not '800'"},
        {{"--size", "0x600"},
         "--size wants WIDTHxHEIGHT in pixels, each from 1 to 16384, not '0x600'"},
        {{"--size", "800x"},
         "--size wants WIDTHxHEIGHT in pixels, each from 1 to 16384, not '800x'"},
        {{"--size", "100000x10"},
         "--size wants WIDTHxHEIGHT in pixels, each from 1 to 16384, not '100000x10'"},
        {{"--out", ""}, "--out wants a file name"},
    };
    for (const Row& r : rows) {
        // Each row needs at least one argument, or front() has nothing to return.
        SCOPED_TRACE(r.args.front());
        EXPECT_EQ(parseOptions(r.args).error, r.error);
    }
}
