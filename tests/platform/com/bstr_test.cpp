// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/com/bstr.h"

using plat::com::Bstr;

// Pins down that Bstr tells null from empty, counts its length in bytes, and converts to and from
// UTF-8 without loss for well-formed text.
TEST(Bstr, NullAndEmptyStayDistinct)
{
    Bstr null;
    Bstr empty(u"");
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(null.empty());
    EXPECT_TRUE(empty.empty());
    EXPECT_NE(null, empty);
    EXPECT_EQ(null.data(), nullptr);
    ASSERT_NE(empty.data(), nullptr);
    EXPECT_EQ(empty.data()[0], u'\0');
    Bstr copy = empty;
    EXPECT_FALSE(copy.isNull());
    Bstr nullCopy = null;
    EXPECT_TRUE(nullCopy.isNull());
    EXPECT_TRUE(Bstr(static_cast<const char16_t*>(nullptr)).isNull());
}

TEST(Bstr, CarriesOddByteStrings)
{
    const char raw[] = {'\x89', 'P', 'N', 'G', '\0', '\x01', '\xff'};
    Bstr b = Bstr::fromBytes(raw, sizeof raw);
    EXPECT_EQ(b.byteLength(), 7u);
    // Seven bytes make three whole 16-bit units; the odd byte shows only in byteLength() and
    // bytes().
    EXPECT_EQ(b.length(), 3u);
    EXPECT_EQ(b.bytes(), std::string_view(raw, sizeof raw));
    Bstr c = b;
    EXPECT_EQ(c, b);
}

TEST(Bstr, Utf8RoundTripWithSurrogatePairs)
{
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\xB3";   // A é € 🌳
    Bstr b = Bstr::fromUtf8(text);
    EXPECT_EQ(b.length(), 5u);   // the tree takes a surrogate pair
    // U+1F333 less 0x10000 is 0xF333: the upper ten bits, 0x3C, give 0xD83C and the lower ten,
    // 0x333, give 0xDF33.
    EXPECT_EQ(b.view()[3], 0xD83C);
    EXPECT_EQ(b.view()[4], 0xDF33);
    EXPECT_EQ(b.toUtf8(), text);
    // An unpaired surrogate comes out as U+FFFD rather than as ill-formed UTF-8.
    Bstr lone(std::u16string_view(u"x\xD800y", 3));
    EXPECT_EQ(lone.toUtf8(), "x\xEF\xBF\xBDy");
}
