// SPDX-License-Identifier: MIT
#include "platform/shell/systemerrors.h"

#include <cerrno>

#include "platform/fs/systemerror.h"

namespace plat::shell {

std::optional<QString> systemErrorText(std::uint32_t code)
{
    // The reverse of plat::fs::systemErrorCode: each number's first errno. 31 stands for every
    // other failure, so it gets the general input/output error's text.
    int err = 0;
    switch (code) {
    case 2:
        err = ENOENT;
        break;
    case 3:
        err = ENOTDIR;
        break;
    case 4:
        err = EMFILE;
        break;
    case 5:
        err = EACCES;
        break;
    case 19:
        err = EROFS;
        break;
    case 31:
        err = EIO;
        break;
    case 80:
        err = EEXIST;
        break;
    case 112:
        err = ENOSPC;
        break;
    default:
        return std::nullopt;
    }
    return QString::fromStdString(plat::fs::systemErrorText(err));
}

} // namespace plat::shell
