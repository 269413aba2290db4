// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

#include "platform/gdi/canvas.h"
#include "studio/data/dib.h"
#include "tests/platform/scratch.h"

using qm::studio::Dib;
using qm::studio::DibQuad;

namespace {

using Bytes = std::string;

// Exercises a bitmap held as one block of header, colour table and bottom-up rows, addressed with
// row 0 at the top. Helpers build pictures whose table and bytes are all predictable, and the
// tests then draw, convert, blit and copy them or send them through memory blocks and BMP files.
// Results are compared as pixels, as digit pictures or byte for byte. Tests of refused input start
// from a filled picture where it matters, so that they also show the old content is dropped.
std::vector<std::uint8_t> greyRamp(int n)
{
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < n; ++i)
        rgb.insert(rgb.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)});
    return rgb;
}

// A picture of every depth with a pattern in its pixels and a full colour table.
Dib patterned(int width, int height, int bits)
{
    Dib dib;
    // A non-fatal check, since the fatal ones can only be used in functions that return void.
    EXPECT_TRUE(dib.Create(width, height, bits));
    dib.SetPaletteFromRgb(greyRamp(256));
    // Writes whole strides, padding included, so that later comparisons of complete blocks cover
    // known bytes. Values wrap at 256; row 1, byte 3 is 31 + 21 = 52.
    for (int r = 0; r < height; ++r)
        for (int i = 0; i < dib.stride(); ++i)
            dib.Row(r)[i] = std::uint8_t(r * 31 + i * 7);
    return dib;
}

class DibFiles : public testing::Test {
protected:
    std::string path(const char* name) const { return (m_scratch.path() / name).string(); }
    qmtest::ScratchDir m_scratch;
};

TEST(Dib, StridesColoursAndRowsRunFromTheTop)
{
    struct Row {
        int width, bits, stride, colors;
    };
    // A row is rounded up to 4 bytes: 9 pixels of 4 bits need 5 bytes and take 8, and 5 pixels of
    // 24 bits need 15 and take 16. The table has 4 bytes for each colour and the header 40, so the
    // first case is 8 + 1024 + 40 = 1072 bytes.
    for (const Row& row : {Row{3, 8, 4, 256}, Row{3, 24, 12, 0}, Row{5, 24, 16, 0}, Row{3, 1, 4, 2},
                           Row{9, 4, 8, 16}, Row{33, 1, 8, 2}}) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.bits);
        Dib dib;
        ASSERT_TRUE(dib.Create(row.width, 2, row.bits));
        EXPECT_EQ(dib.stride(), row.stride);
        EXPECT_EQ(dib.colorCount(), row.colors);
        EXPECT_EQ(dib.TotalSize(), std::size_t(row.stride * 2 + row.colors * 4 + 40));
        // Row 0 is the last stored row.
        EXPECT_EQ(dib.Row(1) - dib.Row(0), -row.stride);
        EXPECT_EQ(dib.Row(2), nullptr);
        EXPECT_EQ(dib.Row(-1), nullptr);
    }
    Dib none;
    // A width of 0 is refused and leaves no picture, so callers can test either the result or
    // isNull.
    EXPECT_FALSE(none.Create(0, 5, 8));
    EXPECT_TRUE(none.isNull());
}

TEST(Dib, PixelsOutsideThePictureAreLeftAlone)
{
    Dib dib;
    ASSERT_TRUE(dib.Create(3, 2, 8));
    dib.SetPixel8(2, 1, 9);
    // With width 3 and a stride of 4, x = 3 falls on the padding byte. It is inside the memory but
    // outside the picture, so the write must be dropped.
    dib.SetPixel8(3, 0, 1);
    dib.SetPixel8(0, -1, 1);
    // 77 is a marker: a read outside the picture must leave the caller's variable as it was, and
    // the reader has no other sign of failure here.
    std::uint8_t out = 77;
    dib.GetPixel8(2, 1, &out);
    EXPECT_EQ(out, 9);
    out = 77;
    dib.GetPixel8(3, 1, &out);
    EXPECT_EQ(out, 77);
    // The two are 9 and the 0 that a new picture is filled with. A stray 1 from the writes above
    // would make three.
    EXPECT_EQ(dib.CountUsedIndices(), 2);
    dib.ReplaceIndex(9, 0);
    EXPECT_EQ(dib.CountUsedIndices(), 1);

    Dib rgb;
    ASSERT_TRUE(rgb.Create(2, 2, 24));
    rgb.SetPixel24(1, 0, RGB(1, 2, 3));
    // Byte 3 begins the second pixel, and a 24-bit pixel is stored as blue, green, red.
    EXPECT_EQ(rgb.Row(0)[3], 3) << "blue first";
    EXPECT_EQ(rgb.GetPixel24(1, 0), RGB(1, 2, 3));
    // Outside the picture the result is 0, which is also black, so it cannot be told apart from a
    // black pixel.
    EXPECT_EQ(rgb.GetPixel24(2, 0), 0u);
    rgb.Fill(RGB(10, 20, 30));
    EXPECT_EQ(rgb.GetPixel24(0, 1), RGB(10, 20, 30));
}

TEST(Dib, GammaChangesThePaletteItWrites)
{
    Dib dib;
    ASSERT_TRUE(dib.Create(1, 1, 8));
    const std::vector<std::uint8_t> rgb = {1, 64, 128, 255, 0, 200};
    dib.SetGamma(1.0f, true);
    dib.SetPaletteFromRgb(rgb);
    EXPECT_EQ(dib.PaletteColor(0), RGB(1, 64, 128));
    dib.SetGamma(0.5f, true);
    EXPECT_EQ(dib.previousGamma(), 1.0f);
    dib.SetPaletteFromRgb(rgb);
    // Each channel becomes 255 * (v / 255) ^ 0.5, rounded: 64 gives 127.7 and so 128, and 128
    // gives 180.7 and so 181. 0 and 255 stay where they are.
    EXPECT_EQ(dib.PaletteColor(0), RGB(16, 128, 181));
    EXPECT_EQ(dib.PaletteColor(1), RGB(255, 0, 226));
    EXPECT_EQ(dib.colorTable()[0].reserved, 0);
    // With the switch off, the same gamma of 0.5 is kept out of the table and the colours go in
    // unchanged.
    dib.SetGamma(0.5f, false);
    dib.SetPaletteFromRgb(rgb);
    EXPECT_EQ(dib.PaletteColor(0), RGB(1, 64, 128));
}

TEST(Dib, DrawShowsRowZeroAtTheTop)
{
    Dib bar;
    ASSERT_TRUE(bar.Create(2, 3, 8));
    const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    bar.SetPaletteFromRgb(rgb);
    for (int r = 0; r < 3; ++r)
        std::memset(bar.Row(r), r, 2);
    QImage target(6, 5, QImage::Format_RGB32);
    // White is not in the palette, so any pixel that was not drawn can be recognised.
    target.fill(Qt::white);
    {
        // The inner block ends the canvas before the image's pixels are read.
        plat::gdi::Canvas dc(&target);
        ASSERT_TRUE(bar.Draw(dc.hdc(), 1, 1, 2, 3, 0, 0));
        ASSERT_TRUE(bar.Draw(dc.hdc(), 4, 1, 2, 2, 0, 1)); // from the second row
    }
    EXPECT_EQ(target.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(2, 2), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(1, 3), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(4, 1), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(5, 2), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(4, 3), qRgb(255, 255, 255));
    // Drawing without a picture reports failure, even with no device given.
    EXPECT_FALSE(Dib().Draw(0, 0, 0, 1, 1, 0, 0));
}

TEST(Dib, ImagesOfEveryDepthShowTheSamePixels)
{
    // The 16-bit picture is checked for its image and size only; the other depths also have one
    // pixel compared.
    for (int bits : {1, 4, 8, 16, 24}) {
        SCOPED_TRACE(bits);
        const Dib dib = patterned(5, 3, bits);
        const QImage image = dib.image();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(5, 3));
        // The image holds the stored rows: its last line is picture row 0.
        if (bits == 24) {
            const COLORREF c = dib.GetPixel24(1, 0);
            EXPECT_EQ(image.pixel(1, 2), qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
        if (bits == 8) {
            EXPECT_EQ(image.pixelIndex(3, 2), dib.Row(0)[3]);
        }
        if (bits == 4) {
            // Two pixels share a byte, the left one in the high half, so pixel 3 is the low half
            // of byte 1.
            EXPECT_EQ(image.pixelIndex(3, 2), dib.Row(0)[1] & 0x0F);
        }
        if (bits == 1) {
            // The leftmost pixel is the highest bit, so pixel 2 is bit 7 - 2 = 5.
            EXPECT_EQ(image.pixelIndex(2, 2), (dib.Row(0)[0] >> 5) & 1);
        }
    }
}

TEST(Dib, NearestColoursWeighGreenMostAndMapEachColourOnce)
{
    Dib target;
    ASSERT_TRUE(target.Create(2, 1, 8));
    // All entries but 5 and 6 are black, far from the grey used below, so only those two compete.
    std::vector<std::uint8_t> palette(256 * 3, 0);
    const std::array<std::uint8_t, 6> two = {118, 128, 128, 128, 128, 118};
    // Entry 5 is 10 short in red and entry 6 is 10 short in blue. Squared that is 100 for both,
    // and the weights 3 for red and 2 for blue give 300 and 200, so 6 wins. With equal weights the
    // two would tie.
    std::copy(two.begin(), two.end(), palette.begin() + 3 * 5);
    target.SetPaletteFromRgb(palette);

    Dib grey;
    ASSERT_TRUE(grey.Create(2, 1, 24));
    grey.Fill(RGB(128, 128, 128));
    ASSERT_TRUE(target.ConvertTo8Bit(grey));
    std::uint8_t index = 0;
    target.GetPixel8(0, 0, &index);
    EXPECT_EQ(index, 6) << "blue differs: distance 200 against 300";

    // A 1-bit source whose colours are in the palette gives only those two indices.
    Dib mono;
    ASSERT_TRUE(mono.Create(2, 1, 1));
    const std::vector<std::uint8_t> bw = {118, 128, 128, 128, 128, 118};
    mono.SetPaletteFromRgb(bw);
    mono.Row(0)[0] = 0x40; // pixel 0 index 0, pixel 1 index 1
    ASSERT_TRUE(target.ConvertTo8Bit(mono));
    // Receives a flag for each of the 256 indices, so the test can tell which ones occur and not
    // just how many.
    std::uint8_t used[256];
    EXPECT_EQ(target.CountUsedIndices(used), 2);
    EXPECT_TRUE(used[5] && used[6]);
    target.GetPixel8(1, 0, &index);
    EXPECT_EQ(index, 6);

    // Refused: a 16-bit source, another size, a destination that is not 8-bit.
    Dib wide;
    ASSERT_TRUE(wide.Create(2, 1, 16));
    EXPECT_FALSE(target.ConvertTo8Bit(wide));
    // A refused conversion must leave the pixels of the one before it.
    target.GetPixel8(1, 0, &index);
    EXPECT_EQ(index, 6);
    Dib small;
    ASSERT_TRUE(small.Create(1, 1, 24));
    EXPECT_FALSE(target.ConvertTo8Bit(small));
    EXPECT_FALSE(grey.ConvertTo8Bit(mono));
}

TEST(Dib, BlitsAreClippedMaskedAndMagnified)
{
    Dib source;
    ASSERT_TRUE(source.Create(3, 2, 8));
    source.SetPaletteFromRgb(greyRamp(256));
    const std::uint8_t pixels[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int r = 0; r < 2; ++r)
        std::memcpy(source.Row(r), pixels[r], 3);
    // Turns each row into digits from the top down. This only reads well for indices 0 to 9, so
    // the tests keep to those.
    const auto picture = [](const Dib& d) {
        std::vector<std::string> rows;
        for (int r = 0; r < d.height(); ++r) {
            std::string s;
            for (int x = 0; x < d.width(); ++x)
                s += char('0' + d.Row(r)[x]);
            rows.push_back(s);
        }
        return rows;
    };
    Dib dest;
    ASSERT_TRUE(dest.Create(4, 3, 8));
    // Columns 2 and 3 are all that is left of the width of 4, so the third source column, 3 and 6,
    // is cut off.
    dest.Blit(source, 2, 1, 3, 2, 0, 0); // clipped at the right
    EXPECT_EQ(picture(dest), (std::vector<std::string>{"0000", "0012", "0045"}));
    // The blit brings the source's colour table along, as the indices would otherwise show other
    // colours.
    EXPECT_EQ(dest.PaletteColor(9), source.PaletteColor(9));

    dest.Fill(0);
    std::uint8_t mask[256] = {};
    // Only indices with a flag are copied. At x = -1 the first source column is lost, leaving 2 3
    // and 5 6; of these 2 and 6 pass, and the others leave the 0 below them.
    mask[2] = mask[6] = 1;
    dest.Blit(source, -1, 0, 3, 2, 0, 0, mask); // clipped at the left, masked
    EXPECT_EQ(picture(dest), (std::vector<std::string>{"2000", "0600", "0000"}));

    Dib cut;
    ASSERT_TRUE(cut.Create(5, 3, 8));
    // Doubled, the source would be 6 by 4 but the room is 5 by 3. Two whole pixels fit across and
    // one down, so the fifth column shows 2 and not 3, and the third line shows row 0 and not row
    // 1.
    cut.Blit(source, 0, 0, 3, 2, 0, 0, 2, 2);
    EXPECT_EQ(picture(cut), (std::vector<std::string>{"11222", "11222", "11222"}))
        << "the cut pixel and row repeat the last whole ones";

    Dib room;
    ASSERT_TRUE(room.Create(6, 5, 8));
    room.Blit(source, 0, 0, 3, 2, 0, 0, 2, 2);
    EXPECT_EQ(picture(room),
              (std::vector<std::string>{"112233", "112233", "445566", "445566", "000000"}));
    room.Fill(0);
    // The 9 by 9 rectangle from (1, 1) shrinks to the pixels 5 and 6. They are drawn once across
    // and three times down.
    room.Blit(source, 1, 1, 9, 9, 1, 1, 1, 3); // the source rectangle clipped to the source
    EXPECT_EQ(picture(room),
              (std::vector<std::string>{"000000", "056000", "056000", "056000", "000000"}));
}

TEST(Dib, CopiesAndGlobalBlocksKeepEveryByte)
{
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        const Dib original = patterned(7, 5, bits);
        Dib copy;
        copy = original;
        ASSERT_EQ(copy.TotalSize(), original.TotalSize());
        // Header, table and rows lie in one piece from header() on, so one comparison covers them
        // all.
        EXPECT_EQ(std::memcmp(copy.header(), original.header(), original.TotalSize()), 0);

        HGLOBAL block = original.ToGlobal();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(GlobalSize(block), original.TotalSize());
        Dib back(block);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(std::memcmp(back.header(), original.header(), original.TotalSize()), 0);
        // Row pointers must lead into the new picture: row 0 is the last of five stored rows, four
        // strides above row 4.
        EXPECT_EQ(back.Row(0), back.Row(4) + 4 * back.stride());
        // The test still owns the block after a picture was built from it, and so frees it here.
        GlobalFree(block);
    }
}

TEST(Dib, GlobalBlocksThatDoNotHoldAPictureAreRefused)
{
    const Dib good = patterned(4, 4, 8);
    // 40 for the header, 1024 for the table and 4 rows of 4 bytes: 1080.
    const std::size_t size = good.TotalSize();
    // Each row starts from a copy of the good picture, has one thing changed and gives the block
    // its size, so a refusal has a single cause.
    struct Row {
        const char* name;
        std::function<void(std::uint8_t*)> change;
        std::size_t size;
    };
    const auto header = [](std::uint8_t* p) { return reinterpret_cast<qm::studio::DibHeader*>(p); };
    const Row rows[] = {
        {"short by one byte", [](std::uint8_t*) {}, size - 1},
        {"header only", [](std::uint8_t*) {}, 40},
        {"less than a header", [](std::uint8_t*) {}, 39},
        {"compressed", [&](std::uint8_t* p) { header(p)->compression = 1; }, size},
        {"16 bits", [&](std::uint8_t* p) { header(p)->bitCount = 16; }, size},
        {"32 bits", [&](std::uint8_t* p) { header(p)->bitCount = 32; }, size},
        {"no height", [&](std::uint8_t* p) { header(p)->height = 0; }, size},
        {"top-down", [&](std::uint8_t* p) { header(p)->height = -4; }, size},
        {"huge width", [&](std::uint8_t* p) { header(p)->width = 1 << 30; }, size},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HGLOBAL block = GlobalAlloc(0, row.size);
        auto* p = static_cast<std::uint8_t*>(GlobalLock(block));
        // Copies no more than the block holds, since three rows allocate less than the whole
        // picture. Those rows change nothing in the header, which may not be complete.
        std::memcpy(p, good.header(), std::min(row.size, size));
        row.change(p);
        // Starts with a picture, so isNull below shows that a refused block also clears what was
        // there.
        Dib dib = patterned(2, 2, 8);
        EXPECT_FALSE(dib.FromGlobal(block));
        EXPECT_TRUE(dib.isNull());
        GlobalFree(block);
    }
}

TEST_F(DibFiles, BmpFilesRoundTripByteForByte)
{
    Dib two;
    ASSERT_TRUE(two.Create(2, 2, 8));
    ASSERT_TRUE(two.WriteBmpFile(path("two.bmp")));
    const Bytes bytes = qmtest::ScratchDir::read(path("two.bmp"));
    // 14 bytes of file header, 40 of picture header, 1024 of table and 2 rows of 4 bytes make
    // 1086. The pixels begin after the table, at 1078.
    ASSERT_EQ(bytes.size(), 1086u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // Numbers in the file have their low byte first. The casts keep a byte above 7F from turning
    // negative where char is signed, and two bytes are enough for these sizes.
    EXPECT_EQ(std::uint8_t(bytes[2]) | std::uint8_t(bytes[3]) << 8, 1086);
    EXPECT_EQ(std::uint8_t(bytes[10]) | std::uint8_t(bytes[11]) << 8, 1078);

    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        const Dib original = patterned(5, 3, bits);
        ASSERT_TRUE(original.WriteBmpFile(path("a.bmp")));
        const Bytes written = qmtest::ScratchDir::read(path("a.bmp"));
        EXPECT_EQ(written.size(), original.TotalSize() + 14);
        // The table has 4 bytes for each colour, so the pixels start at 62 for 1 bit, 118 for 4
        // bits, 1078 for 8 bits and 54 for 24 bits, which has no table.
        EXPECT_EQ(std::uint8_t(written[10]) | std::uint8_t(written[11]) << 8,
                  bits == 24 ? 54 : 54 + 4 * original.colorCount());
        Dib read;
        ASSERT_TRUE(read.ReadBmpFile(path("a.bmp")));
        ASSERT_TRUE(read.WriteBmpFile(path("b.bmp")));
        // Writing what was read must give the same file, so nothing is lost or rewritten on the
        // way in.
        EXPECT_EQ(qmtest::ScratchDir::read(path("b.bmp")), written);
        // QImage reads the same picture.
        const QImage byQt(QString::fromStdString(path("a.bmp")));
        ASSERT_FALSE(byQt.isNull());
        // image() has picture row 0 as its last line, while the file loaded by Qt has it first, so
        // one of the two must be flipped before they are compared.
        EXPECT_EQ(byQt.convertToFormat(QImage::Format_RGB32),
                  original.image().mirrored().convertToFormat(QImage::Format_RGB32));
    }
}

TEST_F(DibFiles, TheRefusingFlagAndAFailedWriteLeaveTheFileAsItWas)
{
    qmtest::ScratchDir::write(path("keep.bmp"), "old");
    const Dib dib = patterned(2, 2, 8);
    // With the flag set to 1 an existing file is refused and its content stays.
    EXPECT_FALSE(dib.WriteBmpFile(path("keep.bmp"), 1));
    EXPECT_EQ(qmtest::ScratchDir::read(path("keep.bmp")), "old");
    EXPECT_FALSE(dib.WriteBmpFile(path("no-folder/x.bmp")));
    EXPECT_FALSE(Dib().WriteBmpFile(path("empty.bmp")));
    // An empty picture must fail before the file is created, or a useless file would remain.
    EXPECT_FALSE(std::filesystem::exists(path("empty.bmp")));
}

TEST_F(DibFiles, BadFilesAreRefusedAndHoldNothing)
{
    const Dib good = patterned(3, 2, 8);
    ASSERT_TRUE(good.WriteBmpFile(path("good.bmp")));
    const Bytes bytes = qmtest::ScratchDir::read(path("good.bmp"));
    // Returns a changed copy and leaves the good bytes alone. The offset is taken by value, so
    // stepping it for each new byte stays inside the call.
    const auto changed = [&](std::size_t at, std::initializer_list<std::uint8_t> with) {
        Bytes b = bytes;
        for (std::uint8_t v : with)
            b[at++] = char(v);
        return b;
    };
    struct Row {
        const char* name;
        Bytes bytes;
    };
    // Offsets count from the start of the file: 10 is the pixel offset, 14 the header size, 18 the
    // width, 22 the height, 28 the bit count and 30 the compression, each with its low byte first.
    // 01 80 is 32769, just over the limit, and FE FF FF FF is -2. The large picture is 32768 on
    // both sides, within the limit, so only the missing data can refuse it: it would need 2 ^ 30
    // bytes.
    std::vector<Row> rows = {
        {"no BM", changed(0, {'B', 'A'})},
        {"header of 108 bytes", changed(14, {108})},
        {"compressed", changed(30, {1})},
        {"16 bits", changed(28, {16})},
        {"32 bits", changed(28, {32})},
        {"height 0", changed(22, {0, 0, 0, 0})},
        {"top-down", changed(22, {0xFE, 0xFF, 0xFF, 0xFF})},
        {"width over 32768", changed(18, {0x01, 0x80, 0, 0})},
        {"height over 32768", changed(22, {0x01, 0x80, 0, 0})},
        {"pixel offset past the end", changed(10, {0xFF, 0xFF, 0, 0})},
        // Refused before a gigabyte is allocated for it.
        {"a large picture in a small file", changed(18, {0, 0x80, 0, 0, 0, 0x80, 0, 0})},
    };
    // Cuts the file at every length from 0 to one byte short, so each header, the table and the
    // pixels all end early at some point.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        rows.push_back({"truncated", bytes.substr(0, n)});
    for (const Row& row : rows) {
        // The truncated rows share one name, so the size tells them apart in a failure.
        SCOPED_TRACE(testing::Message() << row.name << " " << row.bytes.size());
        qmtest::ScratchDir::write(path("bad.bmp"), row.bytes);
        Dib dib = patterned(2, 2, 8);
        EXPECT_FALSE(dib.ReadBmpFile(path("bad.bmp")));
        EXPECT_TRUE(dib.isNull());
    }
    Dib dib;
    EXPECT_FALSE(dib.ReadBmpFile(path("missing.bmp")));
    // A folder is refused with false like a missing file; here no exception is expected.
    EXPECT_FALSE(dib.ReadBmpFile(m_scratch.path().string()));
}

} // namespace
