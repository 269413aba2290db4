// SPDX-License-Identifier: MIT
// Where the container layer reads its bytes from and writes them to: small abstract sources and
// sinks, with a regular file, a memory block and a string behind them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace araccess::qmk {

// Bytes read in order.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes into `data`. Answers the count read, 0 at the end, or -1 when the
    // source failed (systemError() then tells why).
    virtual std::ptrdiff_t read(unsigned char* data, std::size_t size) = 0;
    // The errno of the last failure, 0 when there was none.
    virtual int systemError() const { return 0; }
};

// Bytes written in order.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all `size` bytes of `data`. Answers false when they could not all be written
    // (systemError() then tells why); what was written before stays written.
    virtual bool write(const unsigned char* data, std::size_t size) = 0;
    // The errno of the last failure, 0 when there was none.
    virtual int systemError() const { return 0; }
};

// A regular file opened for reading. Only regular files open: a folder, FIFO, socket or device
// answers ENOENT as a missing file does, so nothing waits on a pipe or reads a device forever.
class FileSource final : public ByteSource {
public:
    // Opens `path` (UTF-8 bytes). Answers null with `systemError` set to the errno on failure.
    static std::unique_ptr<FileSource> open(const std::string& path, int& systemError);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::ptrdiff_t read(unsigned char* data, std::size_t size) override;
    int systemError() const override { return m_error; }

private:
    explicit FileSource(int fd)
        : m_fd(fd)
    {}
    int m_fd = -1;
    int m_error = 0;
};

// A block of memory read from the start; the bytes are not copied and must outlive the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes)
        : m_bytes(bytes)
    {}
    std::ptrdiff_t read(unsigned char* data, std::size_t size) override;

private:
    std::string_view m_bytes;
};

// A sink that writes to a file descriptor it does not own (a save helper's temporary file).
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd)
        : m_fd(fd)
    {}
    bool write(const unsigned char* data, std::size_t size) override;
    int systemError() const override { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// A sink that appends to a string it holds.
class StringSink final : public ByteSink {
public:
    bool write(const unsigned char* data, std::size_t size) override;
    const std::string& bytes() const { return m_bytes; }
    std::string take() { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

} // namespace araccess::qmk
