// SPDX-License-Identifier: MIT
#include "platform/shell/systemerrors.h"

#include <cerrno>

#include "platform/fs/systemerror.h"

namespace plat::shell {

std::optional<QString> systemErrorText(std::uint32_t code)
{
    // 31 stands for every other failure: it gets the general input/output error's text.
    const int err = code == 31 ? EIO : plat::fs::errnoForSystemCode(code);
    if (err == 0)
        return std::nullopt;
    return QString::fromStdString(plat::fs::systemErrorText(err));
}

} // namespace plat::shell
