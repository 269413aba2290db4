// SPDX-License-Identifier: MIT
#include "studio/data/textstream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/object.h"
#include "platform/ole/globalstream.h"
#include "platform/text/utf16le.h"
#include "platform/text/windows1252.h"
#include "tests/platform/scratch.h"

namespace {

using plat::com::ComPtr;
using qm::studio::FileTextStream;
using qm::studio::MemoryTextStream;
using qm::studio::TextStream;

// What one ReadLine gave: the line and whether it reported the end of the text.
using Read = std::pair<std::u16string, bool>;

// Reads at least once, so an empty text gives one entry: an empty line that reports the end.
std::vector<Read> readLines(TextStream& in)
{
    std::vector<Read> out;
    for (bool end = false; !end;) {
        // Starts as a failure, so the check for S_OK passes only if ReadLine sets it.
        HRESULT error = E_UNEXPECTED;
        std::u16string line = in.ReadLine(end, error);
        EXPECT_EQ(error, S_OK);
        EXPECT_EQ(in.IsEndOfInput(), end);
        out.emplace_back(std::move(line), end);
        // Ends the loop should the end of the text not be reported. The longest text read here has
        // 301 entries, well below the limit.
        if (out.size() > 1000)
            break;
    }
    return out;
}

// Puts the byte order mark FF FE in front, which OpenRead needs to recognise UTF-16.
std::string utf16(std::u16string_view text)
{
    return plat::text::encodeUtf16le(text, true);
}

// Returns a std::string built from the range, so zero bytes count when it is compared.
std::string bytesOf(IStream* s)
{
    std::vector<BYTE> bytes;
    EXPECT_EQ(plat::com::memoryStreamBytes(s, &bytes), S_OK);
    return std::string(bytes.begin(), bytes.end());
}

TEST(MemoryTextStreamTest, ReadsLinesInEitherEncodingUpToTheEndOrAZero)
{
    // What follows the last CR LF is a line of its own, even when empty: "l1\r\n\r\n" gives "l1",
    // "" and a last "" with the end. Only the pair is cut, so "c\r\r\n" keeps its first CR. In the
    // row on whole characters the bytes are 00 0D 0A 00: 0D and 0A are neighbours but belong to
    // two characters. Texts with zero padding carry their size, or the literal would end at the
    // first zero.
    struct Case {
        const char* name;
        std::string bytes;
        bool utf16;
        std::vector<Read> lines;
    } cases[] = {
        {"last line without its end", "l1\r\nl2", false, {{u"l1", false}, {u"l2", true}}},
        {"every line ended", "l1\r\n\r\n", false, {{u"l1", false}, {u"", false}, {u"", true}}},
        {"empty", "", false, {{u"", true}}},
        {"lone CR and LF stay in the line",
         "a\rb\nc\r\r\n",
         false,
         {{u"a\rb\nc\r", false}, {u"", true}}},
        {"Windows-1252", "caf\xE9 \x80\r\n", false, {{u"caf\u00E9 \u20AC", false}, {u"", true}}},
        {"one byte of a mark is ANSI", "\xFFx", false, {{u"\u00FFx", true}}},
        {"big-endian mark is ANSI", "\xFE\xFF", false, {{u"\u00FE\u00FF", true}}},
        {"UTF-16",
         utf16(u"a\r\n\u03A9\U0001F333\r\nb"),
         true,
         {{u"a", false}, {u"\u03A9\U0001F333", false}, {u"b", true}}},
        {"UTF-16 mark alone", "\xFF\xFE", true, {{u"", true}}},
        {"UTF-16 odd last byte", utf16(u"a\r\nb") + "x", true, {{u"a", false}, {u"b", true}}},
        // A CR LF pair is two characters: "\r" and "\n" bytes astride a character are not one.
        {"UTF-16 needs whole characters", utf16(u"\u0D00\u000A"), true, {{u"\u0D00\n", true}}},
        {"zero padding after the last line",
         std::string("x\r\ny\r\n\0\0\0", 9),
         false,
         {{u"x", false}, {u"y", false}, {u"", true}}},
        {"zero padding after an unended line",
         std::string("x\r\nyz\0\0", 7),
         false,
         {{u"x", false}, {u"yz", true}}},
        {"UTF-16 zero padding",
         utf16(u"x\r\n") + std::string(4, '\0'),
         true,
         {{u"x", false}, {u"", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IStream> s = plat::com::makeMemoryStream(c.bytes);
        MemoryTextStream in(s.get());
        // The encoding is settled here from the first bytes, so isUtf16 is asked only afterwards.
        ASSERT_EQ(in.OpenRead(), S_OK);
        EXPECT_EQ(in.isUtf16(), c.utf16);
        EXPECT_EQ(readLines(in), c.lines);
    }
}

// Lines of any length come whole, also when a CR LF falls across two reads of the stream, and
// the stream is left right after each CR LF.
TEST(MemoryTextStreamTest, LongLinesComeWholeAndTheStreamStopsAfterTheLineEnd)
{
    // The runs 250 to 261 and 764 to 771 move the CR LF one character at a time across 256 and
    // 768, and 100000 is far beyond both. A change in how much is read at a time may call for
    // other lengths here.
    std::vector<std::size_t> lengths = {100000};
    for (std::size_t n = 250; n < 262; ++n)
        lengths.push_back(n);
    for (std::size_t n = 764; n < 772; ++n)
        lengths.push_back(n);
    for (bool wide : {false, true}) {
        for (std::size_t n : lengths) {
            SCOPED_TRACE(testing::Message() << (wide ? "UTF-16 " : "ANSI ") << n);
            std::u16string first(n, u'a');
            // An é takes one byte in Windows-1252 and two in UTF-16, so the decoding is checked
            // all along the line and not only on plain ASCII.
            for (std::size_t i = 0; i < n; i += 7)
                first[i] = u'\u00E9';
            const std::u16string text = first + u"\r\nnext\r\nrest";
            std::string bytes;
            if (wide) {
                bytes = utf16(text);
            } else {
                // utf16ToAnsi needs somewhere to report characters it cannot convert. This text
                // has only ASCII and é, so there are none.
                std::size_t lost = 0;
                bytes = plat::text::utf16ToAnsi(text, lost);
            }
            ComPtr<IStream> s = plat::com::makeMemoryStream(bytes);
            MemoryTextStream in(s.get());
            ASSERT_EQ(in.OpenRead(), S_OK);
            // Both start with values the first read must overwrite.
            bool end = true;
            HRESULT error = E_UNEXPECTED;
            EXPECT_EQ(in.ReadLine(end, error), first);
            EXPECT_FALSE(end);
            ULARGE_INTEGER pos;
            // A move of 0 from the current position changes nothing and only reports where the
            // stream is.
            ASSERT_EQ(s->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &pos), S_OK);
            // For n = 250 that is 252 in ANSI. UTF-16 adds the 2 bytes of the mark and doubles the
            // rest: 2 + 2 * 252 = 506.
            EXPECT_EQ(pos.QuadPart, (wide ? 2 + 2 * (n + 2) : n + 2));
            EXPECT_EQ(in.ReadLine(end, error), u"next");
            // Blocks are counted in characters and go on where the last line ended, so "rest"
            // comes as "re" and "st". The end is not reported while "st" is left. The huge count
            // below, doubled to bytes without a check, would wrap to 0 and read nothing.
            EXPECT_EQ(in.ReadBlock(2), u"re");
            EXPECT_FALSE(in.IsEndOfInput());
            EXPECT_EQ(in.ReadBlock(SIZE_MAX / 2 + 1), u"st"); // twice that overflows
            EXPECT_TRUE(in.IsEndOfInput());
        }
    }
}

// A stream over `bytes` whose reads fail after the first `goodReads`.
class FailingStream : public plat::com::Object<FailingStream, IStream> {
public:
    FailingStream(std::string bytes, int goodReads)
        : m_inner(plat::com::makeMemoryStream(bytes))
        , m_goodReads(goodReads)
    {}
    HRESULT Read(void* pv, ULONG cb, ULONG* read) override
    {
        // Counts each call, also the failing ones, so once the good reads are used up the stream
        // does not recover.
        if (m_goodReads-- <= 0) {
            // IStream lets the caller pass null for the count. Otherwise it is set to 0, so no
            // bytes seem to have arrived.
            if (read)
                *read = 0;
            return STG_E_READFAULT;
        }
        return m_inner->Read(pv, cb, read);
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* written) override
    {
        return m_inner->Write(pv, cb, written);
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override
    {
        // Goes to the inner stream like the good reads, so both share one position; a failed read
        // does not move it.
        return m_inner->Seek(move, origin, pos);
    }
    // The interface requires this method and the others below. Those a text stream has no use for
    // here say so with E_NOTIMPL, while Commit and Revert have nothing to do and succeed.
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    ComPtr<IStream> m_inner;
    // Reads that may still succeed. With 2 the third call fails, with 0 the very first.
    int m_goodReads;
};

// A failed read ends the text with its failure, so a reading loop stops instead of spinning;
// without a stream nothing opens, reads or writes.
TEST(MemoryTextStreamTest, FailedReadsEndTheTextAndNoStreamFails)
{
    // OpenRead and the first ReadLine have to manage with the two good reads, and the second
    // ReadLine has to need another. The number therefore depends on how often the stream is read,
    // and a change there can move the failure to another line.
    ComPtr<IStream> failing = plat::com::makeObject<FailingStream>("ab\r\ncd\r\nef\r\n", 2);
    MemoryTextStream in(failing.get());
    ASSERT_EQ(in.OpenRead(), S_OK);
    bool end = true;
    HRESULT error = E_UNEXPECTED;
    EXPECT_EQ(in.ReadLine(end, error), u"ab");
    EXPECT_EQ(error, S_OK);
    EXPECT_FALSE(end);
    // The returned text is left unchecked; what counts is that the stream's own error code comes
    // through together with the end.
    in.ReadLine(end, error);
    EXPECT_EQ(error, STG_E_READFAULT);
    EXPECT_TRUE(end);
    EXPECT_EQ(in.ReadLine(end, error), u"");
    EXPECT_TRUE(end);

    ComPtr<IStream> unreadable = plat::com::makeObject<FailingStream>("ab", 0);
    // With no good read OpenRead itself fails, since it must look at the first bytes, and it
    // passes the stream's code on.
    EXPECT_EQ(MemoryTextStream(unreadable.get()).OpenRead(), STG_E_READFAULT);

    // Without a stream the code is E_FAIL, and ReadLine also reports the end so that a loop over
    // it stops.
    MemoryTextStream none(nullptr);
    EXPECT_EQ(none.OpenRead(), E_FAIL);
    EXPECT_EQ(none.OpenWrite(), E_FAIL);
    EXPECT_EQ(none.Write("x", 1, 1), E_FAIL);
    EXPECT_EQ(none.ReadLine(end, error), u"");
    EXPECT_EQ(error, E_FAIL);
    EXPECT_TRUE(end);
}

TEST(MemoryTextStreamTest, WritesBytesAsTheyAreAndTextInEitherEncoding)
{
    ComPtr<IStream> s = plat::com::makeMemoryStream();
    MemoryTextStream out(s.get());
    ASSERT_EQ(out.OpenWrite(), S_OK);
    // On a little-endian machine the words lie in memory as 41 42, 43 0D, 0A 00, that is "ABC",
    // CR, LF and a zero. Write takes an element size and a count, here 2 * 3 = 6 bytes, and copies
    // them unchanged.
    const std::uint16_t words[3] = {0x4241, 0x0D43, 0x000A};
    EXPECT_EQ(out.Write(words, sizeof words[0], 3), S_OK);
    EXPECT_EQ(out.writeText(u"caf\u00E9\r\n", false), S_OK);
    // Adds just A9 03: writeText puts no byte order mark in front.
    EXPECT_EQ(out.writeText(u"\u03A9", true), S_OK);
    // Windows-1252 has no omega: nothing is written rather than a '?'.
    EXPECT_EQ(out.writeText(u"x\u03A9", false), E_INVALIDARG);
    // 6 bytes from the words, 6 from "café" with its CR LF and 2 for the omega make 14. The
    // refused text leaves no trace, not even its "x".
    EXPECT_EQ(bytesOf(s.get()), std::string("ABC\r\n\0caf\xE9\r\n\xA9\x03", 14));
}

// The way snapshots travel: written into a stream over a new global block, which grows and ends
// in zero padding, then read back from the block by a second stream.
TEST(MemoryTextStreamTest, TextWrittenToAGlobalBlockReadsBackFromIt)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-16" : "ANSI");
        ComPtr<IStream> s;
        // FALSE keeps the block alive when this stream is released, so that the second stream can
        // take it over.
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, FALSE, s.put()), S_OK);
        MemoryTextStream out(s.get());
        ASSERT_EQ(out.OpenWrite(), S_OK);
        if (wide) {
            // writeText adds no mark, so the writer has to put it first; otherwise OpenRead would
            // take the text for ANSI.
            ASSERT_EQ(out.Write(plat::text::kUtf16leBom.data(), 1, 2), S_OK);
        }
        std::vector<Read> expected;
        // The lines grow from 5 to 304 characters, so the block has to be enlarged several times
        // while it is written.
        for (int i = 0; i < 300; ++i) {
            const std::u16string line =
                u"caf\u00E9 " + std::u16string(static_cast<std::size_t>(i), u'x');
            ASSERT_EQ(out.writeText(line + u"\r\n", wide), S_OK);
            expected.emplace_back(line, false);
        }
        // The text ends in CR LF, so an empty last line follows, and the zeros after it must not
        // show up as characters.
        expected.emplace_back(u"", true);
        HGLOBAL block = nullptr;
        // The handle has to be fetched while the stream still exists; the next line releases it.
        ASSERT_EQ(GetHGlobalFromStream(s.get(), &block), S_OK);
        s = nullptr;

        ComPtr<IStream> back;
        // TRUE hands the block to this stream, which frees it on its last release. The test must
        // not free it itself.
        ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, back.put()), S_OK);
        MemoryTextStream in(back.get());
        ASSERT_EQ(in.OpenRead(), S_OK);
        EXPECT_EQ(in.isUtf16(), wide);
        EXPECT_EQ(readLines(in), expected);
    }
}

class FileTextStreamTest : public testing::Test {
protected:
    // Each call uses the same file name, so it replaces the text of the call before. A stream over
    // the earlier text has to be finished by then.
    std::string write(const std::string& bytes)
    {
        const std::filesystem::path p = m_scratch.path() / "text.arv";
        qmtest::ScratchDir::write(p, bytes);
        return p.string();
    }
    qmtest::ScratchDir m_scratch;
};

TEST_F(FileTextStreamTest, ReadsLinesCuttingOnlyCrLf)
{
    // One é is the single byte E9 in Windows-1252 and two bytes in UTF-16, so the same line stands
    // for 100000 bytes in one row and 200000 in the other.
    const std::u16string longLine(100000, u'\u00E9');
    struct Case {
        const char* name;
        std::string bytes;
        bool utf16;
        std::vector<Read> lines;
    } cases[] = {
        {"a lone LF stays, CR LF goes",
         "a\nb\r\nc\rd",
         false,
         {{u"a\n", false}, {u"b", false}, {u"c\rd", true}}},
        {"every line ended", "x\r\n", false, {{u"x", false}, {u"", true}}},
        {"empty", "", false, {{u"", true}}},
        {"Windows-1252", "\xE9\x80", false, {{u"\u00E9\u20AC", true}}},
        {"UTF-16",
         utf16(u"a\nb\r\n\u03A9"),
         true,
         {{u"a\n", false}, {u"b", false}, {u"\u03A9", true}}},
        {"UTF-16 odd last byte", utf16(u"a") + "x", true, {{u"a", true}}},
        {"long ANSI line",
         std::string(100000, '\xE9') + "\r\nz",
         false,
         {{longLine, false}, {u"z", true}}},
        {"long UTF-16 line", utf16(longLine + u"\r\nz"), true, {{longLine, false}, {u"z", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written before the stream is built, and OpenRead then picks the encoding
        // from its first bytes, as the memory stream does.
        FileTextStream in(write(c.bytes));
        ASSERT_EQ(in.OpenRead(), S_OK);
        EXPECT_EQ(in.isUtf16(), c.utf16);
        EXPECT_EQ(readLines(in), c.lines);
    }
}

TEST_F(FileTextStreamTest, ReadsBlocksInEitherEncoding)
{
    FileTextStream ansi(write("ab\xE9"));
    ASSERT_EQ(ansi.OpenRead(), S_OK);
    // The end is not reported while the é is left. The next call asks for 5 characters, gets the
    // one that remains and then reports it.
    EXPECT_EQ(ansi.ReadBlock(2), u"ab");
    EXPECT_FALSE(ansi.IsEndOfInput());
    EXPECT_EQ(ansi.ReadBlock(5), u"\u00E9");
    EXPECT_TRUE(ansi.IsEndOfInput());

    FileTextStream wide(write(utf16(u"\u03A9bc")));
    ASSERT_EQ(wide.OpenRead(), S_OK);
    // The count is in characters: two of them are four bytes here, after the mark. A count taken
    // as bytes would return the omega alone.
    EXPECT_EQ(wide.ReadBlock(2), u"\u03A9b");
    EXPECT_EQ(wide.ReadBlock(2), u"c");
    EXPECT_TRUE(wide.IsEndOfInput());
}

TEST_F(FileTextStreamTest, WritesTruncateAndUnopenableFilesFail)
{
    // Longer than the 7 bytes written below, so anything left of it would show behind them.
    const std::string path = write("old contents that must go");
    {
        // The block closes this stream before the same path is used again further down.
        FileTextStream out(path);
        EXPECT_EQ(out.Write("x", 1, 1), E_FAIL); // not opened
        ASSERT_EQ(out.OpenWrite(), S_OK);
        EXPECT_EQ(out.Write("ARV", 1, 3), S_OK);
        EXPECT_EQ(out.writeText(u"=\u00E9\r\n", false), S_OK);
        // Written through already, before the stream goes.
        EXPECT_EQ(qmtest::ScratchDir::read(path), "ARV=\xE9\r\n");
    }
    // Reading does not create a missing file, and writing does not create missing folders.
    EXPECT_EQ(FileTextStream((m_scratch.path() / "missing").string()).OpenRead(), E_FAIL);
    // Some systems let a folder be opened for reading and fail only at the first read, but
    // OpenRead has to report it already.
    EXPECT_EQ(FileTextStream(m_scratch.path().string()).OpenRead(), E_FAIL); // a folder
    EXPECT_EQ(FileTextStream((m_scratch.path() / "no" / "such").string()).OpenWrite(), E_FAIL);

    FileTextStream unopened(path);
    // Both start as the opposite of what is expected, so ReadLine on an unopened stream has to set
    // them itself.
    bool end = false;
    HRESULT error = S_OK;
    EXPECT_EQ(unopened.ReadLine(end, error), u"");
    EXPECT_EQ(error, E_FAIL);
    EXPECT_TRUE(end);
}

} // namespace
