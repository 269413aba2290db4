// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/gdi/color.h"

using namespace plat::gdi;

// Checks colour translation and scaled integer division by value. OleTranslateColor runs through a
// table of inputs with the expected result code and output, rgbOf gets two literals, and MulDiv is
// tried for rounding, signs and its -1 results. The tests share no state, so their order does not
// matter.
TEST(OleColor, TranslatesEachKindOfColour)
{
    struct Row {
        const char* name;
        OLE_COLOR in;
        HRESULT hr;
        COLORREF out;
    };
    const Row rows[] = {
        {"rgb", 0x00123456, S_OK, 0x00123456},
        {"palette-relative rgb keeps its top byte", 0x02FFFFFF, S_OK, 0x02FFFFFF},
        {"system window colour", 0x80000005, S_OK, RGB(255, 255, 255)},
        {"system button face", 0x8000000F, S_OK, RGB(212, 208, 200)},
        {"system highlight, not grey", 0x8000000D, S_OK, RGB(10, 36, 106)},
        {"last system colour", 0x8000001E, S_OK, RGB(212, 208, 200)},
        {"system index past the table", 0x8000001F, E_INVALIDARG, 0xCCCCCCCC},
        {"default palette entry", 0x01000001, S_OK, RGB(128, 0, 0)},
        {"palette index past the palette", 0x01000014, E_INVALIDARG, 0xCCCCCCCC},
        {"unknown top byte", 0x04000000, E_INVALIDARG, 0xCCCCCCCC},
    };
    for (const Row& r : rows) {
        // Refilled for each row: the E_INVALIDARG rows expect 0xCCCCCCCC back, which shows that a
        // failed call leaves the output unwritten.
        COLORREF out = 0xCCCCCCCC;
        EXPECT_EQ(OleTranslateColor(r.in, 0, &out), r.hr) << r.name;
        EXPECT_EQ(out, r.out) << r.name;
    }
    EXPECT_EQ(OleTranslateColor(0x80000005, 0, nullptr), S_OK);
}

TEST(OleColor, PaintedColourIgnoresThePaletteRelativeByte)
{
    EXPECT_EQ(rgbOf(0x020000FF), RGB(255, 0, 0));
    EXPECT_EQ(rgbOf(0x01000002), RGB(0, 128, 0));
}

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero)
{
    EXPECT_EQ(MulDiv(1000, 96, 2540), 38); // truncation would give 37
    EXPECT_EQ(MulDiv(-1000, 96, 2540), -38);
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(5, -1, 2), -3);
    EXPECT_EQ(MulDiv(7, 1, 5), 1);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    // 0x7FFFFFFF * 4 / 2 is 4294967294, too large for a signed 32-bit int, so the result is -1,
    // the same as for a zero divisor.
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 2), -1);
}
