// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/appfw/exceptions.h"
#include "studio/data/delimitedfilereader.h"
#include "tests/platform/scratch.h"

using qm::studio::DelimitedFileReader;

namespace {

// One line as read: its fields, and "!" appended as a last element when a quote was not closed.
using Line = std::vector<std::string>;

// Runs a reader over files of exact bytes and compares every line it returns, as UTF-8 fields,
// with a table. One helper writes the file, opens it with a separator mode and reads to the end;
// most tests go through it, so each also checks that the end is stable. The others call the reader
// directly to look at its encoding, its errors, a reopen and a close. A reader must be opened
// first, and its fields belong to the line read last.
class DelimitedReader : public testing::Test {
protected:
    // Calls with the same name overwrite one file; a test that needs two files at once has to pass
    // a second name.
    std::string file(const std::string& bytes, const char* name = "data.txt")
    {
        const auto path = m_scratch.path() / name;
        qmtest::ScratchDir::write(path, bytes);
        return path.string();
    }
    std::vector<Line> read(const std::string& bytes, int mode,
                           DelimitedFileReader::Text text = DelimitedFileReader::DetectMark)
    {
        // A fresh reader for each call, so no state passes from one table row to the next.
        DelimitedFileReader reader;
        reader.Open(file(bytes), mode, text);
        std::vector<Line> lines;
        while (reader.ReadLine()) {
            Line line;
            // Each field is copied into its own string, so the collected lines do not depend on
            // the reader once it moves on.
            for (int i = 0; i < reader.FieldCount(); ++i)
                line.emplace_back(reader.Field(i));
            if (reader.QuoteUnclosed())
                line.emplace_back("!");
            lines.push_back(line);
        }
        EXPECT_FALSE(reader.ReadLine()) << "the end stays the end";
        return lines;
    }
    qmtest::ScratchDir m_scratch;
};

constexpr int C = DelimitedFileReader::Comma;
constexpr int T = DelimitedFileReader::Tab;

TEST_F(DelimitedReader, BytesToFields)
{
    struct Row {
        const char* name;
        int mode;
        std::string bytes;
        std::vector<Line> lines;
    };
    // U+FFFD in UTF-8, which stands in the output for input that cannot be decoded.
    const std::string replacement = "\xEF\xBF\xBD";
    // In comma mode blanks before a field go and those after it stay: "a, b ,c" gives "b ". An
    // empty rest after the last comma is no field, so "a," has one and "a,," two. Quotes do not
    // reach over a line end. Tab mode keeps blanks and quotes, and an empty line has one empty
    // field there but none in comma mode. Strings with NUL bytes pass their length, since they
    // would otherwise end at the first NUL, and literals are split where a hex escape would
    // swallow the next letter.
    const Row rows[] = {
        {"quoted comma", C, "a,\"b,c\",d", {{"a", "b,c", "d"}}},
        {"doubled quote", C, "\"x\"\"y\",z", {{"x\"y", "z"}}},
        {"blanks after commas", C, "a, b ,c", {{"a", "b ", "c"}}},
        {"text after the closing quote", C, "\"ab\"cd,e", {{"abcd", "e"}}},
        {"a quote after a blank is text", C, "a, \"b\"", {{"a", "\"b\""}}},
        {"trailing comma", C, "a,", {{"a"}}},
        {"two trailing commas", C, "a,,", {{"a", ""}}},
        {"trailing blank", C, "a, ", {{"a"}}},
        {"inner blanks stay", C, "  a b  ,c", {{"a b  ", "c"}}},
        {"quoted field ends the line", C, "\"a\"", {{"a"}}},
        {"unclosed quote", C, "\"abc", {{"abc", "!"}}},
        {"CR LF inside quotes", C, "\"a\r\nb\",c\r\n", {{"a", "!"}, {"b\"", "c"}}},
        {"empty lines in comma mode", C, "a\n\nb\n", {{"a"}, {}, {"b"}}},
        {"empty lines in tab mode", T, "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"two tabs", T, "a\t\tb", {{"a", "", "b"}}},
        {"tab fields keep blanks and quotes", T, " a \t\"b\" ", {{" a ", "\"b\" "}}},
        {"tab mode has no quotes", T, "\"a\tb\"", {{"\"a", "b\""}}},
        {"ragged rows", C, "a,b,c\nd\ne,f\n", {{"a", "b", "c"}, {"d"}, {"e", "f"}}},
        {"CR LF, LF, lone CR, no last end", C, "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"CR then CR LF", T, "\r\r\n", {{""}, {""}}},
        {"LF CR is two ends", T, "a\n\rb", {{"a"}, {""}, {"b"}}},
        {"a NUL ends the line's text", C, std::string("a\0b,c\nd", 7), {{"a"}, {"d"}}},
        {"empty file", C, "", {}},
        {"Windows-1252 without a mark", C, "\xE9,\x80", {{"\xC3\xA9", "\xE2\x82\xAC"}}},
        {"UTF-8 mark", C, "\xEF\xBB\xBF\xC3\xA9,b\n", {{"\xC3\xA9", "b"}}},
        {"UTF-8 mark alone", C, "\xEF\xBB\xBF", {}},
        {"bad UTF-8",
         C,
         "\xEF\xBB\xBF"
         "a\xFF\xC3,\xED\xA0\x80",
         {{"a" + replacement + replacement, replacement + replacement + replacement}}},
        {"UTF-16LE",
         C,
         std::string("\xFF\xFE\xE9\0,\0b\0\r\0\n\0c\0", 14),
         {{"\xC3\xA9", "b"}, {"c"}}},
        {"UTF-16LE surrogate pair and a lone one",
         T,
         std::string("\xFF\xFE\x3D\xD8\x00\xDE\t\0\x00\xDC", 10),
         {{"\xF0\x9F\x98\x80", replacement}}},
        {"UTF-16LE odd last byte",
         C,
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         {{"a" + replacement}}},
        {"UTF-16LE lone CR and NUL",
         T,
         std::string("\xFF\xFE"
                     "a\0\r\0b\0\0\0c\0",
                     12),
         {{"a"}, {"b"}}},
    };
    for (const Row& row : rows) {
        // Names the row in a failure, since all rows share the one comparison below.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read(row.bytes, row.mode), row.lines);
    }
}

TEST_F(DelimitedReader, AnsiTextKeepsAMarkInTheFirstField)
{
    // With Ansi the three bytes EF BB BF are read as three Windows-1252 characters, each two bytes
    // long in UTF-8, and stay in front of the a.
    const std::vector<Line> expected = {{"\xC3\xAF\xC2\xBB\xC2\xBF"
                                         "a",
                                         "b"}};
    EXPECT_EQ(read("\xEF\xBB\xBF"
                   "a,b",
                   C, DelimitedFileReader::Ansi),
              expected);
    DelimitedFileReader reader;
    reader.Open(file("\xFF\xFEx"), T);
    // The encoding is known right after Open, before a line is read. The odd byte after the mark
    // does not disturb this.
    EXPECT_EQ(reader.encoding(), DelimitedFileReader::Encoding::Utf16le);
}

// Lines longer than the reader's buffer, and line ends split across two reads.
TEST_F(DelimitedReader, LongFieldsAndLineEndsAcrossReads)
{
    const std::string big(100000, 'x');
    // One long field is plain and one quoted, so both ways of collecting text have to grow past a
    // block.
    EXPECT_EQ(read(big + ",\"" + big + "\"\n" + big, C), (std::vector<Line>{{big, big}, {big}}));
    // Sizes around multiples of 65536. With 65535 letters the CR is byte 65535, the last of the
    // first 64 KiB, and its LF starts the next; 131071 does the same one block later.
    for (std::size_t length : {65535u, 65536u, 65534u, 131071u}) {
        SCOPED_TRACE(length);
        const std::string first(length, 'a');
        EXPECT_EQ(read(first + "\r\nb", T), (std::vector<Line>{{first}, {"b"}}));
        // A CR at the end of a block has to wait for the next byte. Here that byte is b, which
        // must not be lost as if it were an LF.
        EXPECT_EQ(read(first + "\rb", T), (std::vector<Line>{{first}, {"b"}}));
        // With no next byte at all the CR still ends the line, and no empty line may follow.
        EXPECT_EQ(read(first + "\r", T), (std::vector<Line>{{first}}));
        std::string wide("\xFF\xFE", 2);
        // The mark takes 2 bytes and each letter 2, so length 65535 gives 2 + 32767 * 2 = 65536
        // and the CR begins exactly at the block boundary.
        for (std::size_t i = 0; i < length / 2; ++i)
            wide.append("a\0", 2);
        wide.append("\r\0\n\0b\0", 6);
        EXPECT_EQ(read(wide, T), (std::vector<Line>{{std::string(length / 2, 'a')}, {"b"}}));
    }
}

TEST_F(DelimitedReader, AFileThatCannotBeReadThrowsWithItsPath)
{
    // One path does not exist, and the other is a folder, which exists but has no lines to read.
    std::vector<std::string> paths = {(m_scratch.path() / "missing.csv").string(),
                                      m_scratch.path().string()};
    if (::geteuid() != 0) { // root reads any file
        paths.push_back(file("a,b", "locked.csv"));
        ::chmod(paths.back().c_str(), 0);
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        DelimitedFileReader reader;
        try {
            // The folder and the locked file must fail here in Open, not at the first ReadLine.
            reader.Open(path, C);
            ADD_FAILURE() << "no exception";
        } catch (const plat::appfw::FileException& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_NE(e.errnoValue(), 0);
        }
        // A failed Open leaves the reader at its end, so a caller that catches the exception can
        // still call ReadLine.
        EXPECT_FALSE(reader.ReadLine());
    }
}

// A line over 8 MiB, which no real file has, stops the read with "File too large" after the
// lines before it, rather than fill memory; the longest line allowed reads.
TEST_F(DelimitedReader, ALineTooLongForAnyFileThrowsFileTooLarge)
{
    const std::string longest(std::size_t(8) << 20, 'x');
    // Exactly 8 << 20 = 8388608 bytes pass. The line end does not count towards the limit.
    EXPECT_EQ(read("a\n" + longest + "\nb", T), (std::vector<Line>{{"a"}, {longest}, {"b"}}));

    // Two bytes over the limit, with a short line before it that must still arrive.
    const std::string path = file("a\n" + longest + "yy\nb");
    DelimitedFileReader reader;
    // Open succeeds, because the length only shows once the line is read.
    reader.Open(path, T);
    ASSERT_TRUE(reader.ReadLine());
    EXPECT_EQ(reader.Field(0), "a");
    try {
        reader.ReadLine();
        ADD_FAILURE() << "no exception";
    } catch (const plat::appfw::FileException& e) {
        EXPECT_EQ(e.path(), path);
        EXPECT_EQ(e.errnoValue(), EFBIG);
    }
}

TEST_F(DelimitedReader, FieldsOutsideTheLineAreEmptyAndAReopenStartsOver)
{
    DelimitedFileReader reader;
    reader.Open(file("a,b\nc\n"), C);
    ASSERT_TRUE(reader.ReadLine());
    // The line has fields 0 and 1, so -1 and 2 are the nearest indices outside on either side.
    EXPECT_EQ(reader.Field(-1), "");
    EXPECT_EQ(reader.Field(2), "");
    // Opened again without Close and with line c still unread. The next line must come from the
    // new file and be split at tabs. The second name keeps the first file unchanged while it is
    // open.
    reader.Open(file("x\ty\n", "other.txt"), T);
    ASSERT_TRUE(reader.ReadLine());
    EXPECT_EQ(reader.FieldCount(), 2);
    EXPECT_EQ(reader.Field(1), "y");
    reader.Close();
    EXPECT_FALSE(reader.ReadLine());
    // Close also drops the fields of the last line, not just the file.
    EXPECT_EQ(reader.FieldCount(), 0);
}

} // namespace
