// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/text/lines.h"
#include "platform/text/utf.h"
#include "platform/text/utf16le.h"
#include "platform/text/windows1252.h"

using namespace plat::text;

TEST(Windows1252, AllBytesRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::size_t lost = 99;
    EXPECT_EQ(utf16ToAnsi(ansiToUtf16(all), lost), all);
    EXPECT_EQ(lost, 0u);
    lost = 99;
    EXPECT_EQ(utf8ToAnsi(ansiToUtf8(all), lost), all);
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(utf16ToUtf8(ansiToUtf16(all)), ansiToUtf8(all));

    EXPECT_EQ(ansiByteToUtf16(0x80), u'\u20AC');
    EXPECT_EQ(ansiByteToUtf16(0x9F), u'\u0178');
    EXPECT_EQ(ansiByteToUtf16(0xE9), u'\u00E9');
    for (unsigned char undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(ansiByteToUtf16(undefined), char16_t(undefined));
    // Other C1 controls have no byte: 0x80 belongs to the euro sign.
    EXPECT_EQ(utf16ToAnsiByte(u'\u0080'), -1);
    EXPECT_EQ(utf16ToAnsiByte(u'\u20AC'), 0x80);
}

TEST(Windows1252, UnrepresentableCharactersAreCountedNotDropped) {
    std::size_t lost = 0;
    // euro, e-acute, a literal '?', a surrogate pair, A-macron, an unpaired surrogate
    std::u16string text = u"\u20AC\u00E9?\U0001F333\u0100";
    text += char16_t(0xD800);
    text += u"x";
    EXPECT_EQ(utf16ToAnsi(text, lost), "\x80\xE9????x");
    EXPECT_EQ(lost, 3u);
    EXPECT_EQ(utf8ToAnsi("a\xFF"
                         "b\xC3\xA9",
                         lost),
              "a?b\xE9"); // one malformed byte
    EXPECT_EQ(lost, 1u);
}

TEST(Utf16le, BomSurrogatePairsAndOddBytes) {
    std::u16string text = u"A\U0001F333\u00E9";
    ASSERT_EQ(text.size(), 4u);
    std::string bytes = encodeUtf16le(text, true);
    EXPECT_EQ(bytes, std::string("\xFF\xFE"
                                 "A\0"
                                 "\x3C\xD8"
                                 "\x33\xDF"
                                 "\xE9\0",
                                 10));
    Utf16leText d = decodeUtf16le(bytes);
    EXPECT_TRUE(d.hadBom);
    EXPECT_FALSE(d.oddTrailingByte);
    EXPECT_EQ(d.text, text);
    EXPECT_EQ(utf16ToUtf8(d.text), "A\xF0\x9F\x8C\xB3\xC3\xA9");
    EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(d.text)), text);

    Utf16leText plain = decodeUtf16le(encodeUtf16le(text, false) + 'Z');
    EXPECT_FALSE(plain.hadBom);
    EXPECT_TRUE(plain.oddTrailingByte);
    EXPECT_EQ(plain.text, text);
    EXPECT_FALSE(startsWithUtf16leBom("\xFF"));
    EXPECT_TRUE(decodeUtf16le("\xFF\xFE").text.empty());
}

TEST(Lines, SplitAcceptsEveryBreakAndJoinWritesCrLf) {
    struct Case {
        const char* text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitLines(c.text), c.lines) << '"' << c.text << '"';
    EXPECT_EQ(joinLines(std::vector<std::string>{"a", "", "b"}), "a\r\n\r\nb");
    EXPECT_EQ(joinLines(splitLines("x\ny\rz")), "x\r\ny\r\nz");
    EXPECT_EQ(joinLines(splitLines(std::u16string_view(u"\u00E9\nb"))), u"\u00E9\r\nb");
}

// findUnit against std::u16string_view::find: the unit at every place of a text of up to five
// 8-unit words, after units that differ from it in one byte only, searched from every start.
TEST(Utf16Find, FindsAUnitWhereFindDoes)
{
    const char16_t unit = u'\r';
    for (std::size_t size = 0; size <= 40; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {
            // Near misses: the unit's byte in the other half, or with another beside it.
            std::u16string text(size, char16_t(0x0D00));
            for (std::size_t i = 1; i < size; i += 2)
                text[i] = char16_t(0x010D);
            if (at < size)
                text[at] = unit;
            // A second one later: the first must be found.
            if (at + 3 < size)
                text[at + 3] = unit;
            const std::u16string_view view(text);
            for (std::size_t from = 0; from <= size + 1; ++from)
                ASSERT_EQ(findUnit(view, unit, from), view.find(unit, from))
                    << "size " << size << ", at " << at << ", from " << from;
        }
    }
    // A view into a longer text never reads past its end.
    const std::u16string longer = u"abcdefgh\r";
    EXPECT_EQ(findUnit(std::u16string_view(longer).substr(0, 8), unit), std::u16string_view::npos);
    EXPECT_EQ(findUnit(longer, unit), 8u);
}
