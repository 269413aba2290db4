// SPDX-License-Identifier: MIT
#include "platform/net/ftpupload.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/net/transfer.h"

namespace plat::net {

namespace {

bool isHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':';
}

} // namespace

namespace internal {

std::string ftpSiteUrl(const FtpSite& site)
{
    if (site.host.empty() || !std::all_of(site.host.begin(), site.host.end(), isHostChar))
        return {};
    std::string url = "ftp://";
    // An address with colons is an IPv6 one, which a URL writes in brackets.
    url += site.host.find(':') != std::string::npos ? "[" + site.host + "]" : site.host;
    return url + ":" + std::to_string(site.port) + "/";
}

std::size_t onFtpReplyLine(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* replies = static_cast<FtpReplies*>(user);
    const std::size_t n = size * count;
    if (!replies)
        return n; // a reply while the handle closes, after its caller left
    try {
        std::string line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // "123-" opens a reply of several lines and "123 " (or a bare "123") ends one. Lines
        // outside a reply are the library's own made-up headers, not the server's words.
        const bool numbered =
            line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3,
                                            [](char c) { return c >= '0' && c <= '9'; });
        if (!numbered && replies->current.empty())
            return n;
        replies->current.push_back(line);
        if (numbered && (line.size() == 3 || line[3] == ' ')) {
            FtpReply reply;
            reply.code = std::stol(line.substr(0, 3));
            for (std::size_t i = 0; i < replies->current.size(); ++i)
                reply.text += (i ? "\n" : "") + replies->current[i];
            replies->all.push_back(std::move(reply));
            replies->current.clear();
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

} // namespace internal

namespace {

// "ftp://host:port/" and the escaped path, or empty when the host or path cannot be used.
std::string urlOf(const FtpSite& site, const std::string& remotePath, bool folder)
{
    std::string url = internal::ftpSiteUrl(site);
    if (url.empty())
        return {};
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= remotePath.size()) {
        const std::size_t slash = std::min(remotePath.find('/', start), remotePath.size());
        if (slash > start)
            parts.push_back(remotePath.substr(start, slash - start));
        start = slash + 1;
    }
    if (parts.empty() && !folder)
        return {};
    if (!folder && remotePath.back() == '/')
        return {};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A leading "%2F" makes the first change of folder start at the server's root.
        if (i == 0 && !remotePath.empty() && remotePath.front() == '/')
            url += "%2F";
        url += internal::escapeSegment(parts[i]);
        if (i + 1 < parts.size() || folder)
            url += '/';
    }
    return url;
}

struct Source {
    std::string_view bytes;
    std::size_t done = 0;
};

std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* source = static_cast<Source*>(user);
    const std::size_t n = std::min(size * count, source->bytes.size() - source->done);
    std::memcpy(buffer, source->bytes.data() + source->done, n);
    source->done += n;
    return n;
}

// Runs one transfer to `url`: an upload of `source`, or with none a visit that makes the folders.
HRESULT run(const FtpSite& site, const std::string& url, Source* source, FtpReply* reply)
{
    if (reply)
        *reply = FtpReply{};
    if (url.empty())
        return INET_E_INVALID_URL;
    // Declared before the transfer: the library may still report a reply while it closes.
    internal::FtpReplies replies;
    internal::Transfer transfer;
    CURL* h = transfer.handle();
    if (!h)
        return INET_E_NO_SESSION;
    bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS,
                               static_cast<long>(CURLFTP_CREATE_DIR_RETRY)) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &internal::onFtpReplyLine) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HEADERDATA, &replies) == CURLE_OK;
    if (ok && !site.user.empty())
        ok = curl_easy_setopt(h, CURLOPT_USERNAME, site.user.c_str()) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_PASSWORD, site.password.c_str()) == CURLE_OK;
    if (ok && source)
        ok = curl_easy_setopt(h, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_READFUNCTION, &onRead) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_READDATA, source) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE,
                              static_cast<curl_off_t>(source->bytes.size())) == CURLE_OK;
    else if (ok)
        ok = curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK;
    if (!ok)
        return INET_E_NO_SESSION;
    const CURLcode rc = curl_easy_perform(h);
    if (reply) {
        try {
            if (!replies.all.empty())
                *reply = replies.all.back();
        } catch (const std::bad_alloc&) {
        }
    }
    return rc == CURLE_OK ? S_OK : inetErrorFromCurl(rc);
}

} // namespace

HRESULT ftpUpload(const FtpSite& site, const std::string& remotePath, std::string_view bytes,
                  FtpReply* reply)
{
    try {
        Source source{bytes};
        return run(site, urlOf(site, remotePath, false), &source, reply);
    } catch (const std::bad_alloc&) {
        return INET_E_CANNOT_LOAD_DATA;
    }
}

HRESULT ftpCreateDirectory(const FtpSite& site, const std::string& remotePath, FtpReply* reply)
{
    try {
        return run(site, urlOf(site, remotePath, true), nullptr, reply);
    } catch (const std::bad_alloc&) {
        return INET_E_CANNOT_LOAD_DATA;
    }
}

} // namespace plat::net
