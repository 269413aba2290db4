// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "studio/data/imagerecords.h"

using qm::studio::CImageBitsPacker;
using qm::studio::CImageBitsReader;

namespace {

// Passes the size along, because the records contain zero bytes and a plain C string would end at
// the first one.
QByteArray raw(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Low byte first, whatever the machine's own order: 6 becomes 06 00 00 00. The braces build the
// string from four characters, so zero bytes count.
std::string le32(std::uint32_t v)
{
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char((v >> 24) & 0xFF)};
}

TEST(ImageRecords, PacksTheRecordLayoutAndEachNameOnce)
{
    CImageBitsPacker packer;
    packer.AddImage(QStringLiteral("a.jpg"), QByteArray("xyz"));
    packer.AddImage(QStringLiteral("a.jpg"), QByteArray("other bytes"));
    // One record is the name's length, the name with its closing NUL, the byte count and the
    // bytes. "a.jpg" has 5 characters and the NUL makes 6. The second AddImage uses a name already
    // packed, so the first bytes stay and the others are dropped.
    EXPECT_EQ(packer.bytes(), raw(le32(6) + std::string("a.jpg\0", 6) + le32(3) + "xyz"));

    // Names travel in UTF-8, so no file name loses a character: é is C3 A9.
    packer.Reset();
    packer.AddImage(QStringLiteral("caf\u00E9"), QByteArray());
    packer.AddImage(QStringLiteral("\u03A9.png"), QByteArray());
    // Lengths count UTF-8 bytes, not characters: "café" takes 5 and its NUL makes 6, while the
    // omega takes 2, ".png" 4 and the NUL 1, which makes 7. An image without bytes still gets a
    // record, with count 0.
    EXPECT_EQ(packer.bytes(), raw(le32(6) + std::string("caf\xC3\xA9\0", 6) + le32(0) + le32(7) +
                                  std::string("\xCE\xA9.png\0", 7) + le32(0)));
}

TEST(ImageRecords, RoundTripThroughAGlobalBlock)
{
    CImageBitsPacker packer;
    // More than 65535, so a byte count that kept only 16 bits would read back wrong.
    const QByteArray big(70000, '\x7F');
    packer.AddImage(QStringLiteral("icons\\one.jpg"), QByteArray("1"));
    packer.AddImage(QStringLiteral("caf\u00E9.png"), big);
    packer.AddImage(QStringLiteral("empty"), QByteArray());
    packer.AddImage(QStringLiteral("icons\\one.jpg"), QByteArray("ignored"));
    // The caller owns the block. Attaching a reader does not change that, so the test frees it
    // once reading is over; GlobalFree returns null on success.
    HGLOBAL block = packer.GetHGlobal();
    ASSERT_NE(block, nullptr);

    CImageBitsReader reader;
    reader.Attach(block);
    QString name;
    QByteArray bytes;
    ASSERT_TRUE(reader.ReadImage(name, bytes));
    EXPECT_EQ(name, QStringLiteral("icons\\one.jpg"));
    EXPECT_EQ(bytes, QByteArray("1"));
    ASSERT_TRUE(reader.ReadImage(name, bytes));
    EXPECT_EQ(name, QStringLiteral("caf\u00E9.png"));
    EXPECT_EQ(bytes, big);
    ASSERT_TRUE(reader.ReadImage(name, bytes));
    EXPECT_EQ(name, QStringLiteral("empty"));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(GlobalFree(block), nullptr);

    CImageBitsReader none;
    // A null block reads as one without records.
    none.Attach(nullptr);
    EXPECT_TRUE(none.AtEnd());
}

// Blocks come from the clipboard, that is from other programs: a bad one must end reading
// without a crash and without allocating what its lengths claim.
TEST(ImageRecords, BadBlocksAreRefused)
{
    // A whole record, put before a bad one in the last row to show that the reader gives out what
    // comes before the damage.
    const std::string good = le32(2) + std::string("a\0", 2) + le32(1) + "z";
    struct Row {
        const char* name;
        std::string block;
        int goodRecords; // read before the bad one
    };
    // Texts with zero bytes are built with their size, or the literal would end at the first zero.
    // The name rows share one rule: a length of at least 1 that fits in the block, and no NUL
    // before the last byte. With 0xFFFFFFFF and one byte left, the length has to be checked
    // against what remains before anything is allocated.
    const Row rows[] = {
        {"short name length", std::string("\x02\x00\x00", 3), 0},
        {"name length 0", le32(0) + le32(1) + "z", 0},
        {"name length past the block", le32(0xFFFFFFFF) + "a", 0},
        {"name cut short", le32(5) + "ab", 0},
        {"NUL inside the name", le32(4) + std::string("a\0b\0", 4) + le32(0), 0},
        {"empty name", le32(1) + std::string("\0", 1) + le32(0), 0},
        {"no byte count", le32(2) + std::string("a\0", 2), 0},
        {"byte count cut short", le32(2) + std::string("a\0", 2) + "\x01\x00", 0},
        {"byte count past the block", le32(2) + std::string("a\0", 2) + le32(0xFFFFFFFF) + "z", 0},
        {"bytes cut short", le32(2) + std::string("a\0", 2) + le32(4) + "zz", 0},
        {"bad record after a good one", good + le32(0), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CImageBitsReader reader;
        reader.attachBytes(row.block.data(), row.block.size());
        QString name;
        QByteArray bytes;
        for (int i = 0; i < row.goodRecords; ++i)
            ASSERT_TRUE(reader.ReadImage(name, bytes));
        // Set after the good records, so that any change comes from the refused one. A failed
        // ReadImage leaves both outputs alone and moves the reader to the end, which stops a loop
        // that tests AtEnd.
        name = QStringLiteral("before");
        bytes = QByteArray("before");
        EXPECT_FALSE(reader.ReadImage(name, bytes));
        EXPECT_EQ(name, QStringLiteral("before"));
        EXPECT_EQ(bytes, QByteArray("before"));
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(ImageRecords, NameWithoutClosingNulIsItsCountedBytes)
{
    // The length 3 covers just "abc". A closing NUL is cut off when it is there but not required,
    // so counts of 3 with "abc" and 4 with "abc" and a NUL name the same image.
    const std::string block = le32(3) + "abc" + le32(1) + "z";
    CImageBitsReader reader;
    reader.attachBytes(block.data(), block.size());
    QString name;
    QByteArray bytes;
    ASSERT_TRUE(reader.ReadImage(name, bytes));
    EXPECT_EQ(name, QStringLiteral("abc"));
    EXPECT_EQ(bytes, QByteArray("z"));
    EXPECT_TRUE(reader.AtEnd());
}

// Every cut of a good block reads the whole records before the cut and then stops.
TEST(ImageRecords, ProgressiveTruncation)
{
    CImageBitsPacker packer;
    packer.AddImage(QStringLiteral("first.jpg"), QByteArray("12345"));
    packer.AddImage(QStringLiteral("second.jpg"), QByteArray("678"));
    const QByteArray full = packer.bytes();
    // The name length, "first.jpg" with its NUL, the byte count and the five bytes: 23. The second
    // record takes 4 + 11 + 4 + 3 = 22, so the whole block is 45 and the longest cut, 44, still
    // lacks its last byte.
    const qsizetype firstEnds = 4 + 10 + 4 + 5;
    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        const QByteArray part = full.left(cut);
        CImageBitsReader reader;
        reader.attachBytes(part.constData(), static_cast<std::size_t>(part.size()));
        QString name;
        QByteArray bytes;
        int read = 0;
        // Both conditions are needed: AtEnd stops a cut that falls between records, at 0 or 23,
        // and a false ReadImage stops one inside a record.
        while (!reader.AtEnd() && reader.ReadImage(name, bytes))
            ++read;
        EXPECT_EQ(read, cut >= firstEnds ? 1 : 0);
        EXPECT_TRUE(reader.AtEnd());
    }
}

} // namespace
