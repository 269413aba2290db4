// SPDX-License-Identifier: MIT
// The line stream and the pieces of the ARV format: how bytes become lines, and the escapes,
// fields and colours of the text.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "access/arv/arvformat.h"
#include "access/arv/arvwriter.h"
#include "access/module/errors.h"
#include "araccess/typelib.h"
#include "access/arv/linestream.h"
#include "platform/text/utf16le.h"

namespace araccess::test {
namespace {

// Hands out its bytes in pieces of `step`, then fails with code 77 instead of ending when
// `failAtEnd` is set.
class PieceReader final : public ByteReader {
public:
    PieceReader(std::string bytes, std::size_t step, bool failAtEnd = false)
        : m_bytes(std::move(bytes))
        , m_step(step)
        , m_failAtEnd(failAtEnd)
    {}
    std::ptrdiff_t read(char* data, std::size_t size) override
    {
        if (m_pos == m_bytes.size())
            return m_failAtEnd ? -1 : 0;
        std::size_t n = std::min({size, m_step, m_bytes.size() - m_pos});
        std::copy_n(m_bytes.data() + m_pos, n, data);
        m_pos += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    long errorCode() const override { return 77; }

private:
    std::string m_bytes;
    std::size_t m_step;
    bool m_failAtEnd;
    std::size_t m_pos = 0;
};

struct Lines {
    std::vector<std::string> lines;
    LineStream::Status last;
    long code;
    bool unicode;
};

// Where the lines are split: on the reader's thread, or on the stream's own thread ahead of it.
enum class Split { Here, Ahead };
constexpr Split kSplits[] = {Split::Here, Split::Ahead};

const char* nameOf(Split split)
{
    return split == Split::Here ? "split here" : "split ahead";
}

Lines readAll(std::string bytes, std::size_t step, bool detect = true, bool failAtEnd = false,
              Split split = Split::Here)
{
    LineStream s(std::make_unique<PieceReader>(std::move(bytes), step, failAtEnd), detect);
    if (split == Split::Ahead)
        s.readAhead();
    Lines out;
    std::string_view line;
    while ((out.last = s.readLine(line)) == LineStream::Status::Line)
        out.lines.emplace_back(line);
    out.code = s.errorCode();
    out.unicode = s.isUnicode();
    // Past the end every read answers the same, with no line.
    EXPECT_EQ(s.readLine(line), out.last);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(s.errorCode(), out.code);
    return out;
}

std::string utf16(std::u16string_view text)
{
    return plat::text::encodeUtf16le(text, true);
}

using V = std::vector<std::string>;

TEST(LineStream, CutsLinesAtLineFeedsWhateverTheEncodingAndPieceSize)
{
    const std::string longLine(5000, 'x');
    // Lines are handed out where they lie in the stream's buffer: some of these straddle the
    // point where its first fill ends, one of them with a byte above 127.
    std::string many;
    V manyLines;
    for (int i = 0; i < 6000; ++i) {
        manyLines.push_back("line " + std::to_string(i) + (i % 7 == 3 ? ",\xC3\xA9," : ",,"));
        many += "line " + std::to_string(i) + (i % 7 == 3 ? ",\xE9," : ",,") + "\r\n";
    }
    struct Case {
        const char* name;
        std::string bytes;
        bool detect;
        V lines;
    } cases[] = {
        {"crlf", "a\r\nb\r\n", true, {"a", "b"}},
        {"lf only", "a\nb\n", true, {"a", "b"}},
        {"last line without a line end", "a\r\nb", true, {"a", "b"}},
        {"a lone CR stays in its line", "a\rb\r\nc", true, {"a\rb", "c"}},
        {"empty lines keep their place", "a\r\n\r\nb\r\n", true, {"a", "", "b"}},
        {"no length limit", longLine + "\r\nz", true, {longLine, "z"}},
        {"ansi above 127", "caf\xE9 \x80\r\n", true, {"caf\xC3\xA9 \xE2\x82\xAC"}},
        {"ascii around ansi", "a\r\n\xE9\r\nb", true, {"a", "\xC3\xA9", "b"}},
        {"lines across the buffer's edges", many, true, manyLines},
        {"utf-16 with its mark",
         utf16(u"a\r\n\u03A9\U0001F600\r\nb"),
         true,
         {"a", "\xCE\xA9\xF0\x9F\x98\x80", "b"}},
        {"utf-16 lf only", utf16(u"a\nb\n"), true, {"a", "b"}},
        {"a mark is text when not looked for",
         "\xFF\xFE"
         "a\r\n",
         false,
         {"\xC3\xBF\xC3\xBE"
          "a"}},
        {"empty", "", true, {}},
        {"utf-16 odd last byte", utf16(u"ab") + "c", true, {"ab"}},
    };
    for (const Case& c : cases) {
        for (const Split split : kSplits) {
            for (std::size_t step : {std::size_t(1), std::size_t(3), std::size_t(1) << 20}) {
                Lines got = readAll(c.bytes, step, c.detect, false, split);
                EXPECT_EQ(got.lines, c.lines)
                    << c.name << ", pieces of " << step << ", " << nameOf(split);
                EXPECT_EQ(got.last, LineStream::Status::End) << c.name << ", " << nameOf(split);
                EXPECT_EQ(got.unicode, c.bytes.starts_with("\xFF\xFE") && c.detect)
                    << c.name << ", " << nameOf(split);
            }
        }
    }
}

// Split ahead, lines come in blocks: a stream of many lines, some long, some empty and some
// converted, cut at random points by the source, and ending in a failure, reads exactly as when
// split on the reader's thread.
TEST(LineStream, SplittingAheadHandsOutWhatSplittingHereDoes)
{
    std::mt19937 random(47);
    for (int round = 0; round < 12; ++round) {
        std::string bytes;
        const int lines = std::uniform_int_distribution<int>(0, 20000)(random);
        for (int i = 0; i < lines; ++i) {
            const int kind = std::uniform_int_distribution<int>(0, 400)(random);
            if (kind == 0)
                bytes += std::string(std::uniform_int_distribution<int>(0, 300000)(random), 'L');
            else if (kind == 1)
                bytes += "caf\xE9";
            else if (kind > 2)
                bytes += std::to_string(i) + ",,,";
            bytes += kind == 4 ? "\n" : "\r\n";
        }
        if (round % 3 == 1)
            bytes += "no line end";
        const std::size_t step = std::uniform_int_distribution<std::size_t>(1, 200000)(random);
        const bool failAtEnd = round % 2 == 1;
        const Lines here = readAll(bytes, step, true, failAtEnd, Split::Here);
        const Lines ahead = readAll(bytes, step, true, failAtEnd, Split::Ahead);
        EXPECT_TRUE(here.lines == ahead.lines) << "round " << round;
        EXPECT_EQ(here.last, ahead.last) << "round " << round;
        EXPECT_EQ(here.code, ahead.code) << "round " << round;
        EXPECT_EQ(here.last, failAtEnd ? LineStream::Status::Error : LineStream::Status::End);
    }
}

// A reader that stops early (a bad record) leaves the thread splitting ahead blocked on a full
// queue, or still reading: the stream's end stops it either way, and nothing is read after.
TEST(LineStream, AStreamLeftEarlyStopsSplittingAhead)
{
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    for (const int taken : {0, 1, 5000}) {
        LineStream s(std::make_unique<PieceReader>(bytes, 4096), false);
        s.readAhead();
        std::string_view line;
        for (int i = 0; i < taken; ++i) {
            ASSERT_EQ(s.readLine(line), LineStream::Status::Line);
            EXPECT_EQ(line, "line " + std::to_string(i));
        }
    }
}

// A source that fails hands out the complete lines before the failure, never the cut one, and
// the failure is reported rather than an end of data.
TEST(LineStream, AFailureBeatsTheEndOfData)
{
    for (const Split split : kSplits) {
        Lines got = readAll("a\r\nb\r\ncut", 2, true, true, split);
        EXPECT_EQ(got.lines, (V{"a", "b"})) << nameOf(split);
        EXPECT_EQ(got.last, LineStream::Status::Error) << nameOf(split);
        EXPECT_EQ(got.code, 77) << nameOf(split);

        got = readAll("", 1, true, true, split);
        EXPECT_EQ(got.lines, V{}) << nameOf(split);
        EXPECT_EQ(got.last, LineStream::Status::Error) << nameOf(split);
        EXPECT_EQ(got.code, 77) << nameOf(split);
    }
}

// A line no tree has (more than kMaxLineBytes of source) stops the stream with the source's
// code for running out of memory; the lines before it are handed out, and the longest line
// allowed still reads, in either encoding.
TEST(LineStream, ALineTooLongForATreeFailsTheStream)
{
    // The longest line, its carriage return included.
    const std::string longest(kMaxLineBytes - 1, 'x');
    for (const Split split : kSplits) {
        Lines got = readAll("a\r\n" + longest + "\r\nb", 1 << 20, true, false, split);
        ASSERT_EQ(got.lines.size(), 3u) << nameOf(split);
        EXPECT_TRUE(got.lines[1] == longest) << nameOf(split);
        EXPECT_EQ(got.lines[2], "b");
        EXPECT_EQ(got.last, LineStream::Status::End);
    }

    const std::string tooLong(kMaxLineBytes + 1, 'x');
    for (const std::string& bytes :
         {"a\r\n" + tooLong + "\r\nb", "a\r\n" + tooLong,
          utf16(u"a\r\n" + std::u16string(kMaxLineBytes / 2 + 1, u'x'))}) {
        for (const Split split : kSplits) {
            LineStream s(std::make_unique<PieceReader>(bytes, 1 << 16), true);
            if (split == Split::Ahead)
                s.readAhead();
            std::string_view line;
            EXPECT_EQ(s.readLine(line), LineStream::Status::Line);
            EXPECT_EQ(line, "a");
            EXPECT_FALSE(s.lineTooLong());
            EXPECT_EQ(s.readLine(line), LineStream::Status::Error) << nameOf(split);
            EXPECT_TRUE(s.lineTooLong()) << nameOf(split);
            // The base class's code: the system's "not enough memory".
            EXPECT_EQ(s.errorCode(), 8) << nameOf(split);
            EXPECT_EQ(s.readLine(line), LineStream::Status::Error);
        }
    }
}

TEST(LineStream, OpensOnlyWhatCanBeOpened)
{
    int err = 0;
    EXPECT_FALSE(openFileLines("/nonexistent/dir/file.arv", err));
    EXPECT_EQ(err, ENOENT);
    EXPECT_FALSE(isLocalFile("/"));
    EXPECT_FALSE(isLocalFile("/nonexistent"));
}

TEST(ArvFormat, EscapesKeepEveryValueOnItsLineAndInItsField)
{
    struct Case {
        const char* text;
        const char* escaped;
        const char* back;
    } cases[] = {
        {"a,b\r\nc", "a&commab&crlfc", "a,b\r\nc"},
        // A lone CR or LF would end the line for every reader; it comes back as CR LF.
        {"a\rb", "a&crlfb", "a\r\nb"},
        {"a\nb", "a&crlfb", "a\r\nb"},
        {"end\r", "end&crlf", "end\r\n"},
        {"\n\r", "&crlf&crlf", "\r\n\r\n"},
        {"x=y & z", "x=y & z", "x=y & z"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string out;
        arv::appendEscaped(out, c.text);
        EXPECT_EQ(out, c.escaped) << c.text;
        EXPECT_EQ(arv::unescape(out), c.back) << c.text;
    }
    EXPECT_EQ(arv::unescape("&comm&amp;&crl&comma"), "&comm&amp;&crl,");
}

TEST(ArvFormat, FieldsAreSplitByPosition)
{
    auto split = [](std::string_view text) {
        V out;
        arv::FieldReader f(text);
        std::string_view field;
        while (f.next(field))
            out.emplace_back(field);
        return out;
    };
    EXPECT_EQ(split("a,,c"), (V{"a", "", "c"}));
    EXPECT_EQ(split("0,3,,5,"), (V{"0", "3", "", "5", ""}));
    EXPECT_EQ(split(""), (V{""}));
    EXPECT_EQ(split(",,"), (V{"", "", ""}));
}

TEST(ArvFormat, NumbersAndColours)
{
    LONG v = 0;
    EXPECT_TRUE(arv::parseInt("0x1f", v));
    EXPECT_EQ(v, 31);
    EXPECT_TRUE(arv::parseInt("017", v));
    EXPECT_EQ(v, 15);
    // Beyond 32 bits a value is clamped, never wrapped to a small index.
    EXPECT_TRUE(arv::parseInt("4294967296", v));
    EXPECT_EQ(v, INT32_MAX);
    EXPECT_FALSE(arv::parseInt("", v));
    EXPECT_FALSE(arv::parseInt("x", v));
    EXPECT_TRUE(arv::parseHex("417", v));
    EXPECT_EQ(v, 0x417);

    EXPECT_EQ(arv::parseColour("ff8000"), 0x000080FFu);
    EXPECT_EQ(arv::parseColour(""), 0u);
    std::string out;
    arv::appendColour(out, 0x020080FF); // palette-relative RGB
    arv::appendColour(out, 0x80000005); // the window colour, white
    arv::appendColour(out, 0x000000FF);
    EXPECT_EQ(out, "ff8000ffffffff0000");
}

// The code page holds the Euro sign and accented letters; anything else becomes "?" and counts.
TEST(ArvFormat, AnsiEncodingCountsWhatItLoses)
{
    std::size_t lost = 9;
    EXPECT_EQ(encodeAnsi("a\xE2\x82\xAC"
                         "b\xF0\x9F\x98\x80\xC3\xA9\xCE\xA9",
                         lost),
              "a\x80"
              "b?\xE9?");
    EXPECT_EQ(lost, 2u);
    EXPECT_EQ(encodeAnsi("plain", lost), "plain");
    EXPECT_EQ(lost, 0u);
}

// Messages take texts from files of any length: they are cut at 1024 units, never inside a
// surrogate pair.
TEST(AccessMessages, ArgumentsOfAnyLengthAreCut)
{
    EXPECT_EQ(accessMessage(msgInvalidLink, "0,9,,1,"), u"Invalid Link - 0,9,,1, found.");
    EXPECT_EQ(accessMessage(msgFileReadingError, "-3"), u"File Reading Error. Error Code - -3. ");
    EXPECT_EQ(accessMessage(999), u"Unknown Error");
    const std::u16string long1 = accessMessage(msgInvalidLink, std::string(5000, 'x'));
    EXPECT_EQ(long1.size(), kMaxDescription);
    EXPECT_EQ(long1.substr(0, 16), u"Invalid Link - x");
    // "Invalid Link - " is 15 units; a pair of units starting at 1023 would be split.
    std::string record(1023 - 15, 'y');
    record += "\xF0\x9F\x98\x80";
    const std::u16string cut = accessMessage(msgInvalidLink, record);
    EXPECT_EQ(cut.size(), kMaxDescription - 1);
    EXPECT_EQ(cut.back(), u'y');
}

} // namespace
} // namespace araccess::test
