// SPDX-License-Identifier: MIT
// qm-container's command line and the typing of --set values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/qm-container/options.h"

using qm::container::parseOptions;
using qm::container::valueFromText;

// Checks how qm-container turns its arguments into options and how the text of a --set value picks
// a VARIANT type. The two are tested apart: parseOptions keeps --set values as plain text pairs,
// and valueFromText gives a text its type. A parse reports trouble through its error text, which
// is empty for a good line, so the tests check it before they look at the options.
TEST(ContainerOptions, GoodLines)
{
    auto r = parseOptions({});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.nodes, 200);
    EXPECT_EQ(r.options.branching, 4);
    EXPECT_EQ(r.options.width, 800);
    EXPECT_EQ(r.options.height, 600);
    EXPECT_FALSE(r.options.file);
    EXPECT_FALSE(r.options.screenshot);
    EXPECT_FALSE(r.options.print);

    // A --set argument is split at its first '=' only: "Caption=a=b" gives the name Caption and
    // the value "a=b", and "PathSeparator=" gives an empty value, which is allowed.
    r = parseOptions({"--nodes", "60", "--branching", "3", "--size", "320x240", "--set",
                      "LayoutStyle=1", "--set", "Caption=a=b", "--set",
                      "PathSeparator=", "--screenshot", "out.png", "--print", "page.pdf"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.nodes, 60);
    EXPECT_EQ(r.options.branching, 3);
    EXPECT_EQ(r.options.width, 320);
    EXPECT_EQ(r.options.height, 240);
    using Set = std::pair<std::string, std::string>;
    EXPECT_EQ(r.options.sets,
              (std::vector<Set>{{"LayoutStyle", "1"}, {"Caption", "a=b"}, {"PathSeparator", ""}}));
    EXPECT_EQ(r.options.screenshot, "out.png");
    EXPECT_EQ(r.options.print, "page.pdf");

    // A repeated --click adds to the list in command line order, and 0,0 is a valid point.
    r = parseOptions({"--click", "10,20", "--template", "t.stream", "--click", "0,0"});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.options.clicks, (std::vector<std::pair<int, int>>{{10, 20}, {0, 0}}));
    EXPECT_EQ(r.options.templateFile, "t.stream");
    r = parseOptions({"--file", "data/sample-tree.xml"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.file, "data/sample-tree.xml");
}

TEST(ContainerOptions, BadLinesSayWhatIsWrong)
{
    struct Row {
        std::vector<std::string> args;
        const char* error;
    };
    // The messages are compared whole, so a change of wording or of a limit has to be made here
    // too. The last row is made of options that are good one by one and refused only together.
    const Row rows[] = {
        {{"--colour", "red"}, "unknown option '--colour'"},
        {{"--nodes"}, "option --nodes needs a value"},
        {{"--nodes", "0"}, "--nodes wants a whole number from 1 to 5000000, not '0'"},
        {{"--nodes", "-5"}, "--nodes wants a whole number from 1 to 5000000, not '-5'"},
        {{"--branching", "x"}, "--branching wants a whole number of at least 1, not 'x'"},
        {{"--size", "0x0"}, "--size wants WIDTHxHEIGHT in pixels, each from 1 to 16384, not '0x0'"},
        {{"--size", "800"}, "--size wants WIDTHxHEIGHT in pixels, each from 1 to 16384, not '800'"},
        {{"--set", "NoValue"}, "--set wants Name=Value, not 'NoValue'"},
        {{"--set", "=3"}, "--set wants Name=Value, not '=3'"},
        {{"--file", ""}, "--file wants a file name"},
        {{"--screenshot", ""}, "--screenshot wants a file name"},
        {{"--print", ""}, "--print wants a file name"},
        {{"--print"}, "option --print needs a value"},
        {{"--template", ""}, "--template wants a file name"},
        {{"--click", "10"}, "--click wants X,Y in pixels, not '10'"},
        {{"--click", "10,-1"}, "--click wants X,Y in pixels, not '10,-1'"},
        {{"--file", "a.xml", "--nodes", "10"},
         "--file shows the file's tree: it does not go with --nodes or --branching"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.front());
        EXPECT_EQ(parseOptions(row.args).error, row.error);
    }
}

TEST(ContainerOptions, SetValuesAreTypedByTheirText)
{
    struct Row {
        const char* text;
        VARTYPE vt;
        double number; // the value of a VT_I4, VT_R8 or VT_BOOL
    };
    // Decimal text that fits 32 bits becomes VT_I4; 2147483648 is one too many and becomes a
    // double. Hex text is taken as a 32-bit pattern, so 0x80000005 wraps to -2147483643, while the
    // nine digits of 0x123456789 do not fit and stay text. A leading blank, a trailing unit or a
    // doubled sign also leaves the value a string.
    const Row rows[] = {
        {"12", VT_I4, 12},
        {"-7", VT_I4, -7},
        {"+7", VT_I4, 7},
        {"2147483647", VT_I4, 2147483647},
        {"2147483648", VT_R8, 2147483648.0}, // beyond a LONG: the property decides
        {"0x02FF8000", VT_I4, 0x02FF8000},
        {"0x80000005", VT_I4, double(LONG(0x80000005u))},
        {"1.5", VT_R8, 1.5},
        {"-0.25", VT_R8, -0.25},
        {"1e3", VT_R8, 1000},
        {"True", VT_BOOL, -1},
        {"false", VT_BOOL, 0},
        {"0x", VT_BSTR, 0},
        {"0x123456789", VT_BSTR, 0},
        {"+-5", VT_BSTR, 0},
        {" 12", VT_BSTR, 0},
        {"12px", VT_BSTR, 0},
        {"inf", VT_BSTR, 0},
        {"Hello world", VT_BSTR, 0},
        {"", VT_BSTR, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        plat::com::Variant v = valueFromText(row.text);
        // The type is asserted first because the value members share storage: reading the one that
        // does not match the type would give nonsense. In the last branch the string must equal
        // the input unchanged, blanks included.
        ASSERT_EQ(v.vt, row.vt);
        if (v.vt == VT_I4)
            EXPECT_EQ(v.lVal, LONG(row.number));
        else if (v.vt == VT_R8)
            EXPECT_EQ(v.dblVal, row.number);
        else if (v.vt == VT_BOOL)
            EXPECT_EQ(v.boolVal, VARIANT_BOOL(row.number));
        else
            EXPECT_EQ(v.bstrVal.toUtf8(), row.text);
    }
}
