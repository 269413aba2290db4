// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/com/storage.h"
#include "platform/com/stream.h"
#include "tests/control/graph/hangguard.h"
#include "tests/platform/scratch.h"

namespace {

using namespace plat::com;
using qmtest::ScratchDir;

// Tests streams held in memory, streams over files, and storages that nest named streams. Small
// helpers wrap offsets and sizes for the interface calls and read back a stream's bytes or
// position. The file tests work in a ScratchDir and compare what is on disk with what the stream
// was given, because writes reach the file only at Commit. Error results are often gathered in
// tables, whose calls run while the table is built and are checked afterwards.
LARGE_INTEGER at(LONGLONG n)
{
    return LARGE_INTEGER{n};
}
ULARGE_INTEGER count(ULONGLONG n)
{
    return ULARGE_INTEGER{n};
}

// Returns the whole content wherever the position stands, and does not move it. It serves memory
// streams only: memoryStreamBytes answers E_INVALIDARG for a file stream.
std::string bytesOf(IStream* s)
{
    std::vector<BYTE> b;
    EXPECT_EQ(memoryStreamBytes(s, &b), S_OK);
    return {b.begin(), b.end()};
}

// A seek by zero from the current place moves nothing but still reports the position.
ULONGLONG position(IStream* s)
{
    ULARGE_INTEGER pos;
    s->Seek(at(0), STREAM_SEEK_CUR, &pos);
    return pos.QuadPart;
}

// Reads from the current position and leaves it at the end, so a caller who wants everything must
// seek to 0 first. With a 7-byte buffer, "file bytes" arrives as 7 bytes, then 3, and a successful
// read of 0 ends the loop.
std::string readAll(IStream* s)
{
    std::string out;
    char buf[7];
    ULONG got = 0;
    while (SUCCEEDED(s->Read(buf, sizeof buf, &got)) && got)
        out.append(buf, got);
    return out;
}

TEST(MemoryStream, SeekingWritingAndSizing)
{
    ComPtr<IStream> s = makeMemoryStream("hello");
    ULARGE_INTEGER pos;
    // "hello" has 5 bytes, so two before the end is offset 3.
    ASSERT_EQ(s->Seek(at(-2), STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 3u);
    EXPECT_EQ(readAll(s.get()), "lo");

    // Reading at the end gives nothing and succeeds; writing past it fills the gap with zeros.
    char c = 0;
    ULONG got = 99;
    EXPECT_EQ(s->Read(&c, 1, &got), S_OK);
    EXPECT_EQ(got, 0u);
    // The position was 5, the end, and becomes 8. The write then puts "!" at offset 8, leaving
    // zeros at 5, 6 and 7.
    ASSERT_EQ(s->Seek(at(3), STREAM_SEEK_CUR, nullptr), S_OK);
    ULONG put = 0;
    ASSERT_EQ(s->Write("!", 1, &put), S_OK);
    EXPECT_EQ(put, 1u);
    // The length 9 is given because the embedded zeros would otherwise cut the expected string
    // short.
    EXPECT_EQ(bytesOf(s.get()), std::string("hello\0\0\0!", 9));

    // The calls run in row order while the table is initialised, so they act on the stream as left
    // above. Its position is 9, which makes a seek by -10 land at -1.
    struct Case {
        const char* what;
        HRESULT result;
        HRESULT expected;
    } cases[] = {
        {"before the start", s->Seek(at(-10), STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION},
        {"unknown origin", s->Seek(at(0), 3, &pos), STG_E_INVALIDFUNCTION},
        {"null read buffer", s->Read(nullptr, 1, nullptr), STG_E_INVALIDPOINTER},
        {"region lock", s->LockRegion(count(0), count(1), 1), STG_E_INVALIDFUNCTION},
        {"null stat", s->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.result, k.expected) << k.what;
    EXPECT_EQ(position(s.get()), 9u); // failed seeks moved nothing

    // SetSize truncates or extends and leaves the position alone.
    ASSERT_EQ(s->SetSize(count(2)), S_OK);
    // The position may stay beyond the end: the size is now 2 and the position still 9.
    EXPECT_EQ(position(s.get()), 9u);
    ASSERT_EQ(s->SetSize(count(4)), S_OK);
    // Growing from 2 to 4 bytes yields zeros; the "ll" cut off earlier must not come back.
    EXPECT_EQ(bytesOf(s.get()), std::string("he\0\0", 4));
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.type, STGTY_STREAM);
    EXPECT_EQ(st.cbSize.QuadPart, 4u);
    // STATFLAG_DEFAULT asks for the name too, but a memory stream has none.
    EXPECT_TRUE(st.pwcsName.isNull());
    EXPECT_EQ(s->Stat(&st, 7), STG_E_INVALIDFLAG);
}

TEST(MemoryStream, CopyToAndClone)
{
    ComPtr<IStream> src = makeMemoryStream("0123456789");
    ComPtr<IStream> dst = makeMemoryStream("ab");
    src->Seek(at(2), STREAM_SEEK_SET, nullptr);
    dst->Seek(at(1), STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER read, written;
    // Copies "234" from offset 2 over the "b" at offset 1 and on past the old end. Both positions
    // advance, the source's to 5 and the destination's to 4, which is where the next copy
    // continues.
    ASSERT_EQ(src->CopyTo(dst.get(), count(3), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 3u);
    EXPECT_EQ(written.QuadPart, 3u);
    EXPECT_EQ(bytesOf(dst.get()), "a234");
    EXPECT_EQ(position(src.get()), 5u);
    // Asking for more than is left copies what there is.
    ASSERT_EQ(src->CopyTo(dst.get(), count(1000), &read, &written), S_OK);
    // Ten bytes less the 5 already passed leaves 5.
    EXPECT_EQ(read.QuadPart, 5u);
    EXPECT_EQ(bytesOf(dst.get()), "a23456789");
    EXPECT_EQ(src->CopyTo(nullptr, count(1), &read, &written), STG_E_INVALIDPOINTER);

    // A clone shares the bytes but has its own position, starting at the original's.
    src->Seek(at(8), STREAM_SEEK_SET, nullptr);
    ComPtr<IStream> clone;
    ASSERT_EQ(src->Clone(clone.put()), S_OK);
    EXPECT_EQ(readAll(clone.get()), "89");
    clone->Seek(at(0), STREAM_SEEK_SET, nullptr);
    clone->Write("X", 1, nullptr);
    // The clone's write at offset 0 changes the shared bytes but not the position of src, which
    // cloning and reading the clone also left at 8.
    EXPECT_EQ(position(src.get()), 8u);
    EXPECT_EQ(bytesOf(src.get()), "X123456789");

    // Copying a stream onto itself goes through a buffer.
    src->Seek(at(0), STREAM_SEEK_SET, nullptr);
    clone->Seek(at(5), STREAM_SEEK_SET, nullptr);
    // Source and destination are the same ten bytes: "X1234" at 0 to 4 is written over 5 to 9.
    // Both count pointers may be null.
    ASSERT_EQ(src->CopyTo(clone.get(), count(5), nullptr, nullptr), S_OK);
    EXPECT_EQ(bytesOf(src.get()), "X1234X1234");
}

TEST(FileStream, ReadsAFile)
{
    ScratchDir dir;
    const std::string path = (dir.path() / "in.bin").string();
    ScratchDir::write(path, "file bytes");
    ComPtr<IStream> s;
    ASSERT_EQ(openFileStream(path, STGM_READ, s.put()), S_OK);
    EXPECT_EQ(readAll(s.get()), "file bytes");
    // A stream opened with STGM_READ refuses changes at the call itself, not later at Commit.
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    EXPECT_EQ(s->SetSize(count(1)), STG_E_ACCESSDENIED);
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.pwcsName.toUtf8(), path);
    EXPECT_EQ(st.cbSize.QuadPart, 10u);
    std::vector<BYTE> b;
    EXPECT_EQ(memoryStreamBytes(s.get(), &b), E_INVALIDARG);

    // A missing file and a missing folder give different errors, even with STGM_CREATE, which
    // makes the file but not its folders. STGM_WRITE alone does not create a file. Access modes
    // are 0, 1 and 2, so 3 is no valid mode.
    struct Case {
        std::string path;
        DWORD mode;
        HRESULT expected;
    } cases[] = {
        {(dir.path() / "missing.bin").string(), STGM_READ, STG_E_FILENOTFOUND},
        {(dir.path() / "missing.bin").string(), STGM_WRITE, STG_E_FILENOTFOUND},
        {(dir.path() / "no/such/folder.bin").string(), STGM_READ, STG_E_PATHNOTFOUND},
        {(dir.path() / "no/such/folder.bin").string(), STGM_CREATE | STGM_WRITE,
         STG_E_PATHNOTFOUND},
        {dir.path().string(), STGM_READ, STG_E_ACCESSDENIED},
        {path, 3, STG_E_INVALIDFLAG},
    };
    for (const Case& c : cases) {
        ComPtr<IStream> f;
        EXPECT_EQ(openFileStream(c.path, c.mode, f.put()), c.expected) << c.path;
        EXPECT_EQ(f, nullptr);
    }
}

// A commit is all or nothing: until it succeeds the old file stays readable in full, a failure
// leaves no extra file in the folder, and success keeps the permission bits.
TEST(FileStream, SavesOnlyOnCommitAndNeverHalfWay)
{
    ScratchDir dir;
    const std::filesystem::path path = dir.path() / "tree.arv";
    const std::string old = "the previous file";
    ScratchDir::write(path, old);
    ::chmod(path.c_str(), 0640);
    // Taken before a stream is opened, so that any temporary file left behind shows up as a
    // difference.
    const std::set<std::string> before = ScratchDir::entries(dir.path());

    {
        ComPtr<IStream> s;
        ASSERT_EQ(openFileStream(path, STGM_CREATE | STGM_WRITE, s.put()), S_OK);
        s->Write("abandoned", 9, nullptr);
    } // released without Commit
    EXPECT_EQ(ScratchDir::read(path), old);

    ComPtr<IStream> s;
    ASSERT_EQ(openFileStream(path, STGM_CREATE | STGM_READWRITE, s.put()), S_OK);
    const std::string big(8192, 'n');
    s->Write(big.data(), static_cast<ULONG>(big.size()), nullptr);
    {
        // The 8192 bytes cannot fit under a limit of 1024. The limit must end with this block, or
        // the retry below would fail as well.
        qmtest::FileSizeLimit limit(1024);
        EXPECT_EQ(s->Commit(STGC_DEFAULT), STG_E_MEDIUMFULL);
    }
    EXPECT_EQ(ScratchDir::read(path), old);
    EXPECT_EQ(ScratchDir::entries(dir.path()), before);

    // The failed commit kept the pending bytes, so the same stream can commit again without
    // rewriting them.
    ASSERT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(ScratchDir::read(path), big);
    EXPECT_EQ(ScratchDir::entries(dir.path()), before);
    // The keyword struct is required here because stat is also the name of a function.
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. The mode set by chmod must survive even though the
    // content was replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Revert drops what was written since the last Commit.
    s->Write("more", 4, nullptr);
    ASSERT_EQ(s->Revert(), S_OK);
    STATSTG stat;
    s->Stat(&stat, STATFLAG_NONAME);
    // Back to the 8192 committed bytes; with "more" kept it would be 8196.
    EXPECT_EQ(stat.cbSize.QuadPart, big.size());
}

TEST(FileStream, WritingWithoutCreateStartsFromTheFile)
{
    ScratchDir dir;
    const std::filesystem::path path = dir.path() / "edit.bin";
    ScratchDir::write(path, "0123456789");
    ComPtr<IStream> s;
    ASSERT_EQ(openFileStream(path, STGM_READWRITE, s.put()), S_OK);
    s->Seek(at(4), STREAM_SEEK_SET, nullptr);
    // Overwrites "45" in place. Without STGM_CREATE the stream begins with the file's bytes, so
    // the rest survives the commit.
    s->Write("ab", 2, nullptr);
    EXPECT_EQ(ScratchDir::read(path), "0123456789");
    ASSERT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(ScratchDir::read(path), "0123ab6789");
}

// Opening a FIFO for reading used to wait for a writer for ever, and a commit replaced a FIFO, a
// device or a symbolic link with a regular file.
TEST(FileStream, OnlyRegularFilesAndLinksWrittenThrough)
{
    // Must exist before the first open: a blocked open never returns, so no expectation after it
    // could report the failure.
    qmtest::HangGuard guard("FileStream.OnlyRegularFilesAndLinksWrittenThrough",
                            std::chrono::seconds(30));
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    // The name is a link and only its target is a device, so the type check has to follow links.
    std::filesystem::create_symlink("/dev/zero", dir.path() / "device");
    for (const char* name : {"fifo", "device"})
        for (DWORD mode : {STGM_READ, STGM_READWRITE, STGM_CREATE | STGM_WRITE}) {
            ComPtr<IStream> s;
            EXPECT_EQ(openFileStream(dir.path() / name, mode, s.put()), STG_E_ACCESSDENIED)
                << name << " " << mode;
            EXPECT_EQ(s, nullptr);
        }
    // The STGM_CREATE round must not have put a regular file in place of the FIFO.
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "fifo"));

    ScratchDir::write(dir.path() / "real.bin", "old");
    // The target is relative, so it resolves against the link's own folder and not the working
    // directory.
    std::filesystem::create_symlink("real.bin", dir.path() / "link.bin");
    ComPtr<IStream> s;
    ASSERT_EQ(openFileStream(dir.path() / "link.bin", STGM_READWRITE, s.put()), S_OK);
    s->Seek(at(0), STREAM_SEEK_END, nullptr);
    s->Write("+new", 4, nullptr);
    ASSERT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    // The commit has to replace the target's content; replacing the name it was given would turn
    // the link into a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.bin"));
    EXPECT_EQ(ScratchDir::read(dir.path() / "real.bin"), "old+new");
}

TEST(Storage, NamedStreamsAndSubStorages)
{
    ComPtr<IStorage> root = makeMemoryStorage();
    const DWORD rw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    ComPtr<IStream> contents;
    ASSERT_EQ(root->CreateStream(u"Contents", rw | STGM_CREATE, contents.put()), S_OK);
    contents->Write("props", 5, nullptr);
    ComPtr<IStream> reopened;
    // Names match without regard to case. The reopened stream starts at 0 although contents stands
    // at 5, and it sees the bytes without a Commit.
    ASSERT_EQ(root->OpenStream(u"CONTENTS", STGM_READ | STGM_SHARE_EXCLUSIVE, reopened.put()),
              S_OK);
    EXPECT_EQ(readAll(reopened.get()), "props");
    EXPECT_EQ(reopened->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    EXPECT_EQ(bytesOf(reopened.get()), "props");

    ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(u"Sub", rw, sub.put()), S_OK);
    ComPtr<IStream> inner;
    ASSERT_EQ(sub->CreateStream(u"Inner", rw, inner.put()), S_OK);
    ComPtr<IStorage> readOnly;
    // A second, read-only view of the storage that sub has open for writing.
    ASSERT_EQ(root->OpenStorage(u"sub", STGM_READ, readOnly.put()), S_OK);
    ComPtr<IStream> unused;
    ComPtr<IStorage> unusedStorage;
    // Lookups go by kind as well as name, so opening "Sub" as a stream finds nothing. The long
    // name has 26 letters and 6 digits, one over the 31 characters a COM storage name may have. A
    // read-only storage passes its limit on: "Inner" exists but cannot be opened for writing
    // through it.
    struct Case {
        const char* what;
        HRESULT result;
        HRESULT expected;
    } cases[] = {
        {"exists", root->CreateStream(u"contents", rw, unused.put()), STG_E_FILEALREADYEXISTS},
        {"missing", root->OpenStream(u"Other", rw, unused.put()), STG_E_FILENOTFOUND},
        {"storage opened as a stream", root->OpenStream(u"Sub", rw, unused.put()),
         STG_E_FILENOTFOUND},
        {"stream opened as a storage", root->OpenStorage(u"Contents", rw, unusedStorage.put()),
         STG_E_FILENOTFOUND},
        {"empty name", root->CreateStream(u"", rw, unused.put()), STG_E_INVALIDNAME},
        {"32 characters", root->CreateStream(u"abcdefghijklmnopqrstuvwxyz012345", rw, unused.put()),
         STG_E_INVALIDNAME},
        {"separator", root->CreateStream(u"a/b", rw, unused.put()), STG_E_INVALIDNAME},
        {"null name", root->OpenStream(nullptr, rw, unused.put()), STG_E_INVALIDPOINTER},
        {"read-only storage", readOnly->CreateStream(u"New", rw, unused.put()), STG_E_ACCESSDENIED},
        {"write through a read-only storage", readOnly->OpenStream(u"Inner", rw, unused.put()),
         STG_E_ACCESSDENIED},
        {"destroy missing", root->DestroyElement(u"Other"), STG_E_FILENOTFOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;

    // Creating over an element with STGM_CREATE replaces it.
    ASSERT_EQ(root->CreateStream(u"Contents", rw | STGM_CREATE, contents.put()), S_OK);
    // The replacement starts empty, without the old "props".
    EXPECT_EQ(bytesOf(contents.get()), "");
    // Removal ignores case too and succeeds while sub, inner and readOnly still hold pointers.
    ASSERT_EQ(root->DestroyElement(u"SUB"), S_OK);
    EXPECT_EQ(root->OpenStorage(u"Sub", rw, unusedStorage.put()), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

} // namespace
