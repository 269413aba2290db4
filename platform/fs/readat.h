// SPDX-License-Identifier: MIT
// readAt: reads up to `size` bytes at `offset` of an open file without moving its position,
// going on after short reads and interrupted calls until the bytes are in, the file ends or
// the system reports a failure. `got` holds the bytes read either way.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace plat::fs {

inline bool readAt(int fd, void* to, std::size_t size, std::uint64_t offset, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(fd, static_cast<char*>(to) + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace plat::fs
