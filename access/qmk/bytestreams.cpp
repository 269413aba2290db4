// SPDX-License-Identifier: MIT
#include "access/qmk/bytestreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace araccess::qmk {

// Moves bytes between callers and files, memory blocks or strings. The file reads and writes loop
// until the whole request is met, so a short count from a read means the end of the file or an
// error, and a system call interrupted by a signal is simply repeated. An opened FileSource owns
// its descriptor and closes it on destruction, while FdSink leaves its descriptor open. File
// failures are kept as an errno for the caller to ask for.
std::unique_ptr<FileSource> FileSource::open(const std::string& path, int& systemError)
{
    systemError = 0;
    struct stat named;
    // Checked by name first because merely opening a device can have effects of its own.
    if (::stat(path.c_str(), &named) != 0) {
        systemError = errno;
        return nullptr;
    }
    if (!S_ISREG(named.st_mode)) {
        systemError = ENOENT;
        return nullptr;
    }
    // O_NONBLOCK: should the name have become a FIFO since, the open does not wait for a
    // writer; the type is checked again on what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        systemError = errno;
        return nullptr;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        systemError = ENOENT;
        return nullptr;
    }
    return std::unique_ptr<FileSource>(new FileSource(fd));
}

FileSource::~FileSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::ptrdiff_t FileSource::read(unsigned char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(m_fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = errno;
            // Bytes already read are handed over first; a caller sees -1 only if a later call
            // fails before reading any.
            return done > 0 ? static_cast<std::ptrdiff_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(done);
}

std::ptrdiff_t MemorySource::read(unsigned char* data, std::size_t size)
{
    const std::size_t n = size < m_bytes.size() ? size : m_bytes.size();
    if (n > 0)
        std::memcpy(data, m_bytes.data(), n);
    m_bytes.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
}

bool FdSink::write(const unsigned char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that answers 0 sets no errno and could repeat forever, so it counts as EIO.
            m_error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool StringSink::write(const unsigned char* data, std::size_t size)
{
    m_bytes.append(reinterpret_cast<const char*>(data), size);
    return true;
}

} // namespace araccess::qmk
