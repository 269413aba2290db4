// SPDX-License-Identifier: MIT
#include "platform/ole/globalstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using plat::com::ComPtr;

std::string blockText(HGLOBAL block)
{
    return std::string(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
}

ULONGLONG streamSize(IStream* s)
{
    STATSTG st;
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    return st.cbSize.QuadPart;
}

std::string readAll(IStream* s)
{
    EXPECT_EQ(s->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    std::string out(static_cast<std::size_t>(streamSize(s)), '?');
    ULONG got = 0;
    EXPECT_EQ(s->Read(out.data(), static_cast<ULONG>(out.size()), &got), S_OK);
    out.resize(got);
    return out;
}

// A stream that grows by many small writes ends in one block that holds them all, zero beyond
// what was written; the caller takes that block and frees it (the sanitizer sees any leak or
// double free of the blocks left behind on the way).
TEST(GlobalStreamTest, GrowingStreamMovesToBiggerBlocksAndHandsTheLastOneOut)
{
    ComPtr<IStream> s;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, FALSE, s.put()), S_OK);
    EXPECT_EQ(streamSize(s.get()), 0u);
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        const std::string piece = "line " + std::to_string(i) + "\r\n";
        ASSERT_EQ(s->Write(piece.data(), static_cast<ULONG>(piece.size()), nullptr), S_OK);
        expected += piece;
    }
    EXPECT_EQ(streamSize(s.get()), expected.size());
    EXPECT_EQ(readAll(s.get()), expected);

    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(s.get(), &block), S_OK);
    const std::string bytes = blockText(block);
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
    EXPECT_EQ(bytes.substr(expected.size()), std::string(bytes.size() - expected.size(), '\0'));
    s = nullptr;
    GlobalFree(block);
}

// A stream over the caller's block reads the whole block; when it outgrows it, the caller's block
// stays the caller's, untouched, and the new one holds the old bytes, a zero gap and the write.
TEST(GlobalStreamTest, CallersBlockIsReadWholeAndKeptWhenTheStreamMovesOn)
{
    HGLOBAL mine = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 6);
    std::memcpy(mine, "abc\0\0\0", 6);
    ComPtr<IStream> s;
    ASSERT_EQ(CreateStreamOnHGlobal(mine, FALSE, s.put()), S_OK);
    EXPECT_EQ(readAll(s.get()), std::string("abc\0\0\0", 6));

    ASSERT_EQ(s->Seek(LARGE_INTEGER{8}, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Write("xy", 2, nullptr), S_OK);
    HGLOBAL now = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(s.get(), &now), S_OK);
    EXPECT_NE(now, mine);
    EXPECT_EQ(blockText(mine), std::string("abc\0\0\0", 6));
    EXPECT_EQ(readAll(s.get()), std::string("abc\0\0\0\0\0xy", 10));
    s = nullptr;
    GlobalFree(now);
    GlobalFree(mine);
}

// With delete-on-release the stream frees whatever block it holds, the caller's first block
// included once it has moved on.
TEST(GlobalStreamTest, DeleteOnReleaseFreesTheBlocksItHeld)
{
    HGLOBAL given = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 2);
    ComPtr<IStream> s;
    ASSERT_EQ(CreateStreamOnHGlobal(given, TRUE, s.put()), S_OK);
    const std::string big(10000, 'q');
    ASSERT_EQ(s->Write(big.data(), static_cast<ULONG>(big.size()), nullptr), S_OK);
    ComPtr<IStream> clone;
    ASSERT_EQ(s->Clone(clone.put()), S_OK);
    s = nullptr; // the clone still holds the block
    EXPECT_EQ(readAll(clone.get()), big);
}

// SetSize makes a block of exactly that size, zero beyond what it keeps, so a writer can trim
// the block it hands out; clones follow the move.
TEST(GlobalStreamTest, SetSizeTrimsTheBlockAndClonesSeeTheSameBlock)
{
    ComPtr<IStream> s;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.put()), S_OK);
    ComPtr<IStream> clone;
    ASSERT_EQ(s->Clone(clone.put()), S_OK);
    ASSERT_EQ(s->Write("abcdef", 6, nullptr), S_OK);
    ASSERT_EQ(s->SetSize(ULARGE_INTEGER{3}), S_OK);
    ASSERT_EQ(s->SetSize(ULARGE_INTEGER{5}), S_OK);
    HGLOBAL a = nullptr;
    HGLOBAL b = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(s.get(), &a), S_OK);
    ASSERT_EQ(GetHGlobalFromStream(clone.get(), &b), S_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(blockText(a), std::string("abc\0\0", 5));
}

TEST(GlobalStreamTest, RejectsNullArgumentsAndOtherStreams)
{
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
    ComPtr<IStream> other = plat::com::makeMemoryStream("abc");
    HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(GetHGlobalFromStream(other.get(), &block), E_INVALIDARG);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(GetHGlobalFromStream(nullptr, &block), E_INVALIDARG);
    EXPECT_EQ(GetHGlobalFromStream(other.get(), nullptr), E_INVALIDARG);
}

} // namespace
