// SPDX-License-Identifier: MIT
#include "platform/appfw/exceptions.h"

#include "platform/com/errorinfo.h"

namespace plat::appfw {

void checkHr(HRESULT hr)
{
    if (SUCCEEDED(hr))
        return;
    // Taking the record also clears it, so a stale description never labels a later failure.
    com::ErrorRecord record;
    std::string description;
    if (com::takeErrorInfo(record))
        description = record.description.toUtf8();
    throw ComError(hr, std::move(description));
}

} // namespace plat::appfw
