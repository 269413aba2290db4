// SPDX-License-Identifier: MIT
#include "platform/fs/systemerror.h"

#include <cerrno>
#include <cstring>

namespace plat::fs {

// Two switches turn errno values into system error numbers and back, and a third function words an
// errno; none of them keeps state. The way back is lossy: EPERM becomes 5 and returns as EACCES,
// so the two switches have to be changed together.
std::uint32_t systemErrorCode(int err)
{
    switch (err) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EMFILE:
        return 4;
    case EACCES:
    case EPERM:
        return 5;
    case EROFS:
        return 19;
    case EEXIST:
        return 80;
    case ENOSPC:
    case EDQUOT:
        return 112;
    default:
        return 31;
    }
}

int errnoForSystemCode(std::uint32_t code)
{
    switch (code) {
    case 2:
        return ENOENT;
    case 3:
        return ENOTDIR;
    case 4:
        return EMFILE;
    case 5:
        return EACCES;
    case 19:
        return EROFS;
    case 80:
        return EEXIST;
    case 112:
        return ENOSPC;
    default:
        return 0;
    }
}

std::string systemErrorText(int err)
{
    // strerror's text, untranslated: the process locale must not change what a module reports.
    const char* text = ::strerrordesc_np(err);
    // A number the C library does not know gives null here, so 9999 reads "Unknown error 9999".
    if (!text || !*text)
        return "Unknown error " + std::to_string(err);
    return text;
}

} // namespace plat::fs
