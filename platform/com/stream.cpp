// SPDX-License-Identifier: MIT
#include "platform/com/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/com/object.h"
#include "platform/com/streambacking.h"
#include "platform/fs/atomicfile.h"
#include "platform/fs/readat.h"
#include "platform/text/utf.h"

namespace plat::com {

namespace internal {

namespace {

// Implements streams as two layers: a Stream holds a position and an access mode, and a shared
// Backing holds the bytes. Clones share the backing but move separately. A file opened for reading
// is read in place through its descriptor, while one opened for writing is edited in memory and
// reaches the disk when Commit passes the bytes to saveFile. Memory streams use the same in-memory
// bytes with nothing to commit. System error numbers from saving are turned into STG_E_ codes
// here, both when the target is checked at opening and when it is written.
HRESULT writeFault(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    case ENOENT:
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    case EINVAL: // a FIFO or device, which a save never replaces
        return STG_E_ACCESSDENIED;
    default:
        return STG_E_WRITEFAULT;
    }
}

// The folder part of a path: "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x". The
// root needs its own case because cutting at slash 0 would leave an empty string.
std::string parentDir(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file of a read stream, closed when the last stream over it goes.
class FileBacking : public Backing {
public:
    // Takes over `fd`; the destructor closes it, so the caller must not.
    FileBacking(int fd, std::string path)
        : m_fd(fd)
        , m_path(std::move(path))
    {}
    ~FileBacking() override { ::close(m_fd); }

    // Asks the system on each call, so a file that grows or shrinks while open is seen at its
    // present size.
    HRESULT size(ULONGLONG& out) override
    {
        struct stat st;
        if (fstat(m_fd, &st) != 0)
            return STG_E_READFAULT;
        out = static_cast<ULONGLONG>(st.st_size);
        return S_OK;
    }
    // The position comes with each call and none is kept here, which lets clones read the same
    // descriptor at different places. `got` is set on failure too, with what was read before it.
    HRESULT read(ULONGLONG pos, void* pv, ULONG cb, ULONG& got) override
    {
        std::size_t done = 0;
        const bool ok = plat::fs::readAt(m_fd, pv, cb, pos, done);
        got = static_cast<ULONG>(done);
        return ok ? S_OK : STG_E_READFAULT;
    }
    HRESULT write(ULONGLONG, const void*, ULONG) override { return STG_E_ACCESSDENIED; }
    HRESULT resize(ULONGLONG) override { return STG_E_ACCESSDENIED; }
    std::string name() const override { return m_path; }

private:
    int m_fd;
    std::string m_path;
};

// The new contents of a file, held until Commit writes them.
class PendingFileBacking : public MemoryBacking {
public:
    // `bytes` is copied into m_committed before the body moves it into m_bytes. m_bytes belongs to
    // the base class, so it cannot be set in the initializer list.
    PendingFileBacking(std::string path, std::vector<BYTE> bytes)
        : m_path(std::move(path))
        , m_committed(bytes)
    {
        m_bytes = std::move(bytes);
    }

    // The snapshot is renewed only after the save succeeds. After a failed save the edits stay in
    // m_bytes for another try, and revert still goes back to the last bytes known to be saved or
    // loaded.
    HRESULT commit() override
    {
        const std::string_view bytes(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size());
        if (const plat::fs::SaveResult r = plat::fs::saveFile(m_path, bytes); !r.ok())
            return writeFault(r.error);
        m_committed = m_bytes;
        return S_OK;
    }
    // Positions of the streams are untouched. One that now lies past the end reads 0 bytes until
    // it is moved.
    HRESULT revert() override
    {
        m_bytes = m_committed;
        return S_OK;
    }
    std::string name() const override { return m_path; }
    // Turns off the base class's true, so memoryStreamBytes refuses a file's uncommitted bytes.
    bool isMemory() const override { return false; }

private:
    std::string m_path;
    std::vector<BYTE> m_committed;
};

// The private face through which memoryStreamBytes reaches a memory stream's bytes.
struct IMemoryStreamBytes : IUnknown {
    QM_INTERFACE(IUnknown, "6E0B93D2-3F0B-4C52-9B57-8A9F1E4C2D01");
    virtual HRESULT CopyBytes(std::vector<BYTE>* out) = 0;
};

// The backing is shared between clones, so a write, SetSize, Commit or Revert through one of them
// acts on the bytes of all; m_mode and m_pos belong to this object.
class Stream : public Object<Stream, IStream, IMemoryStreamBytes> {
public:
    Stream(std::shared_ptr<Backing> backing, DWORD mode, ULONGLONG pos)
        : m_backing(std::move(backing))
        , m_mode(mode & 3)
        , m_pos(pos)
    {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead)
            *pcbRead = 0;
        if (!pv)
            return STG_E_INVALIDPOINTER;
        ULONG got = 0;
        HRESULT h = m_backing->read(m_pos, pv, cb, got);
        // Advances before the result is looked at: after a read that fails part way, the position
        // stands behind the bytes that did arrive.
        m_pos += got;
        if (pcbRead)
            *pcbRead = got;
        return h;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv)
            return STG_E_INVALIDPOINTER;
        if (m_mode == STGM_READ)
            return STG_E_ACCESSDENIED;
        // Writing is all or nothing here: on failure the position stays and the count remains 0.
        if (HRESULT h = m_backing->write(m_pos, pv, cb); FAILED(h))
            return h;
        m_pos += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        LONGLONG base = 0;
        if (origin == STREAM_SEEK_CUR)
            base = static_cast<LONGLONG>(m_pos);
        else if (origin == STREAM_SEEK_END) {
            ULONGLONG size = 0;
            if (HRESULT h = m_backing->size(size); FAILED(h))
                return h;
            base = static_cast<LONGLONG>(size);
        } else if (origin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        LONGLONG target = 0;
        // The sum is checked for overflow before use, and m_pos is set only after both tests, so a
        // refused seek changes nothing. From the end of a 10-byte stream, a move of -3 gives 7 and
        // a move of -11 is refused.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
            return STG_E_INVALIDFUNCTION;
        m_pos = static_cast<ULONGLONG>(target);
        if (newPosition)
            newPosition->QuadPart = m_pos;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER newSize) override
    {
        if (m_mode == STGM_READ)
            return STG_E_ACCESSDENIED;
        return m_backing->resize(newSize.QuadPart);
    }
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                   ULARGE_INTEGER* written) override
    {
        if (read)
            read->QuadPart = 0;
        if (written)
            written->QuadPart = 0;
        if (!target)
            return STG_E_INVALIDPOINTER;
        // Through a buffer, chunk by chunk, so a copy onto this same stream also works.
        std::vector<BYTE> chunk(std::min<ULONGLONG>(cb.QuadPart, 64 * 1024));
        ULONGLONG left = cb.QuadPart;
        while (left > 0) {
            ULONG got = 0;
            auto n = static_cast<ULONG>(std::min<ULONGLONG>(left, chunk.size()));
            if (HRESULT h = Read(chunk.data(), n, &got); FAILED(h))
                return h;
            if (read)
                read->QuadPart += got;
            // Nothing more to read: a stream shorter than `cb` ends the copy with S_OK, and the
            // counts show the shortfall.
            if (got == 0)
                break;
            ULONG put = 0;
            HRESULT h = target->Write(chunk.data(), got, &put);
            // Counted before the result is tested, so a partial write that the target reports with
            // a failure still shows in `written`.
            if (written)
                written->QuadPart += put;
            if (FAILED(h))
                return h;
            left -= got;
        }
        return S_OK;
    }
    HRESULT Commit(DWORD) override { return m_backing->commit(); }
    HRESULT Revert() override { return m_backing->revert(); }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT Stat(STATSTG* stat, DWORD flag) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        if (flag != STATFLAG_DEFAULT && flag != STATFLAG_NONAME)
            return STG_E_INVALIDFLAG;
        ULONGLONG size = 0;
        // Fetched before `*stat` is cleared, so a failure here leaves the caller's structure as it
        // was.
        if (HRESULT h = m_backing->size(size); FAILED(h))
            return h;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = size;
        stat->grfMode = m_mode;
        if (flag == STATFLAG_DEFAULT && !m_backing->name().empty())
            stat->pwcsName = Bstr::fromUtf8(m_backing->name());
        return S_OK;
    }
    // Passes on the present position and mode. Running out of memory becomes a result code with
    // `*ppstm` null.
    HRESULT Clone(IStream** ppstm) override
    {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        try {
            *ppstm = makeObject<Stream>(m_backing, m_mode, m_pos).detach();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT CopyBytes(std::vector<BYTE>* out) override
    {
        // This test guards the cast below: a FileBacking is not a MemoryBacking, and a
        // PendingFileBacking is one but answers false.
        if (!m_backing->isMemory())
            return E_INVALIDARG;
        *out = static_cast<MemoryBacking&>(*m_backing).bytes();
        return S_OK;
    }

private:
    std::shared_ptr<Backing> m_backing;
    DWORD m_mode;
    ULONGLONG m_pos;
};

} // namespace

HRESULT MemoryBacking::size(ULONGLONG& out)
{
    out = m_bytes.size();
    return S_OK;
}

// With 10 bytes held, a read of 5 at position 8 gives 2. The test against the size also keeps the
// subtraction from wrapping when `pos` is past the end.
HRESULT MemoryBacking::read(ULONGLONG pos, void* pv, ULONG cb, ULONG& got)
{
    got = pos < m_bytes.size() ? static_cast<ULONG>(std::min<ULONGLONG>(cb, m_bytes.size() - pos))
                               : 0;
    if (got)
        std::memcpy(pv, m_bytes.data() + pos, got);
    return S_OK;
}

// With 4 bytes held, a write of 3 at position 10 resizes to 13, which zeroes bytes 4 to 9, and
// then copies to 10 to 12. If the resize fails, the old bytes are kept.
HRESULT MemoryBacking::write(ULONGLONG pos, const void* pv, ULONG cb)
{
    ULONGLONG end = pos + cb;
    if (end > m_bytes.size())
        if (HRESULT h = resize(end); FAILED(h))
            return h;
    if (cb)
        std::memcpy(m_bytes.data() + pos, pv, cb);
    return S_OK;
}

HRESULT MemoryBacking::resize(ULONGLONG size)
{
    // vector::resize throws length_error above max_size, which the handler below would not catch,
    // so such sizes are refused first.
    if (size > m_bytes.max_size())
        return STG_E_MEDIUMFULL;
    try {
        m_bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    return S_OK;
}

ComPtr<IStream> streamOver(std::shared_ptr<Backing> backing, DWORD mode)
{
    return makeObject<Stream>(std::move(backing), mode, 0);
}

} // namespace internal

// The bytes go straight into the backing, not through Write, so the new stream still stands at 0.
ComPtr<IStream> makeMemoryStream(std::string_view initial)
{
    auto backing = std::make_shared<internal::MemoryBacking>();
    backing->bytes().assign(initial.begin(), initial.end());
    return internal::streamOver(std::move(backing), STGM_READWRITE);
}

// Hands out a copy, whatever the stream's position. An IStream of another implementation lacks the
// private interface and fails at QueryInterface; a file stream has it and is refused by CopyBytes.
HRESULT memoryStreamBytes(IStream* stream, std::vector<BYTE>* bytes)
{
    if (!stream || !bytes)
        return E_POINTER;
    ComPtr<internal::IMemoryStreamBytes> access;
    if (FAILED(stream->QueryInterface(internal::IMemoryStreamBytes::iid, access.putVoid())))
        return E_INVALIDARG;
    return access->CopyBytes(bytes);
}

HRESULT openFileStream(const std::string& path, DWORD mode, IStream** stream)
{
    if (!stream)
        return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    const DWORD access = mode & 3;
    // Access 3 is no mode, and a bit outside access, sharing and STGM_CREATE is refused. For
    // example, 0x1011 passes with access 1; the sharing bits are accepted but not used further.
    if (access == 3 || (mode & ~(3u | 0x70u | STGM_CREATE)) != 0)
        return STG_E_INVALIDFLAG;
    // Only regular files: a FIFO would block the open and a device has no end to read to.
    struct stat st;
    // A failing stat is no error yet: the file may be about to be created, and a missing one is
    // reported by the open below when it is needed.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return STG_E_ACCESSDENIED;
    const std::string dir = internal::parentDir(path);
    struct stat dst;
    if (::stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode))
        return STG_E_PATHNOTFOUND;

    std::vector<BYTE> initial;
    // Reading needs the present file, and so does writing without STGM_CREATE. STGM_CREATE
    // together with STGM_READ has no effect.
    if (access == STGM_READ || !(mode & STGM_CREATE)) {
        // O_NONBLOCK: should the name have become a FIFO since, the open does not wait for a
        // writer, and what was opened is checked again.
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT                       ? STG_E_FILENOTFOUND
                   : (errno == EACCES || errno == EPERM) ? STG_E_ACCESSDENIED
                                                         : STG_E_READFAULT;
        // From here the backing owns the descriptor, so the returns below close it. For a writing
        // stream it is closed at the end of this block, once the bytes are loaded.
        auto file = std::make_shared<internal::FileBacking>(fd, path);
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return STG_E_ACCESSDENIED;
        if (access == STGM_READ) {
            *stream = internal::streamOver(std::move(file), STGM_READ).detach();
            return S_OK;
        }
        ULONGLONG size = 0;
        if (FAILED(file->size(size)))
            return STG_E_READFAULT;
        initial.resize(static_cast<std::size_t>(size));
        ULONG got = 0;
        // A short read counts as failure, so a file that shrank meanwhile is not taken for
        // complete. A size beyond ULONG is cut by the cast, so `got` cannot equal it and the open
        // fails.
        if (size &&
            (FAILED(file->read(0, initial.data(), static_cast<ULONG>(size), got)) || got != size))
            return STG_E_READFAULT;
    }
    // Reports an unsuitable target now, before the caller has written a whole document that Commit
    // could not save.
    if (int err = plat::fs::checkSaveTarget(path))
        return internal::writeFault(err);
    *stream = internal::streamOver(
                  std::make_shared<internal::PendingFileBacking>(path, std::move(initial)), access)
                  .detach();
    return S_OK;
}

} // namespace plat::com
