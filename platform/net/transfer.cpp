// SPDX-License-Identifier: MIT
#include "platform/net/transfer.h"

#include <curl/curl.h>

#include <cstdlib>

namespace plat::net::internal {

namespace {

// The comma-separated form the library's protocol options take. The constructor gives it both for
// the first URL and for redirects, so a server cannot redirect a transfer to a file: URL.
constexpr const char* kProtocols = "http,https,ftp";

// The static keeps the first answer, so a failed start is not tried again and every later Transfer
// has a null handle.
bool libraryStarted()
{
    // Once per process, before the first transfer; never undone, as other code of the process
    // may still use the library at exit.
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return started;
}

} // namespace

Transfer::Transfer()
{
    if (!libraryStarted())
        return;
    CURL* h = curl_easy_init();
    if (!h)
        return;
    // The chain stops at the first setting refused. The two low-speed values work together: under
    // 1 byte per second for 60 seconds ends the transfer.
    bool ok = curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_USERAGENT, "Quillmap") == CURLE_OK;
    // Only CAINFO: the system's folder of certificates (CAPATH) stays trusted as well.
    if (const char* ca = std::getenv("QUILLMAP_CA_FILE"); ok && ca && *ca)
        ok = curl_easy_setopt(h, CURLOPT_CAINFO, ca) == CURLE_OK;
    // m_handle is still null here, so the destructor would not free h. Storing it only after all
    // settings took means handle() never gives out a partly configured one.
    if (!ok) {
        curl_easy_cleanup(h);
        return;
    }
    m_handle = h;
}

Transfer::~Transfer()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
}

// A '/' is escaped too, as %2F, so a path must be split at its slashes before its parts come here.
std::string escapeSegment(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that bytes from 0x80 up give valid indexes into hex: 0xC3 has 12 and 3 as its
    // halves and becomes %C3.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace plat::net::internal
