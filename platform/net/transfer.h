// SPDX-License-Identifier: MIT
// One transfer of the transfer library, set up the way every transfer of ours is.
#pragma once

#include <string>

#include "platform/com/types.h"

typedef void CURL;

namespace plat::net::internal {

// A transfer handle with the shared settings: only http, https and ftp, also behind redirects;
// no signals; a connection that does not come up in 30 s or stalls for 60 s gives up; the
// certificates of $QUILLMAP_CA_FILE trusted besides the system's. Not copyable.
class Transfer {
public:
    Transfer();
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Null when the library could not start or refused a setting: the caller answers
    // INET_E_NO_SESSION.
    CURL* handle() const { return m_handle; }

private:
    CURL* m_handle = nullptr;
};

// `text` with every byte but the unreserved ones written as %XX, for one part of a URL path.
std::string escapeSegment(const std::string& text);

} // namespace plat::net::internal
