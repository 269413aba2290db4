// SPDX-License-Identifier: MIT
#include "platform/net/urlstream.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "platform/com/streambacking.h"
#include "platform/net/transfer.h"

namespace plat::net {

namespace {

using Bytes = std::vector<BYTE>;

// ASCII only and independent of the locale, as schemes, host names and hex digits need.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The scheme of `url` in lower case, or empty for a bare path. One letter before ':' is a drive
// letter, not a scheme.
std::string schemeOf(std::string_view url)
{
    if (url.empty() || !isAlpha(url[0]))
        return {};
    std::size_t i = 1;
    while (i < url.size() && (isAlpha(url[i]) || (url[i] >= '0' && url[i] <= '9') ||
                              url[i] == '+' || url[i] == '-' || url[i] == '.'))
        ++i;
    if (i < 2 || i >= url.size() || url[i] != ':')
        return {};
    std::string scheme(url.substr(0, i));
    for (char& c : scheme)
        c = lower(c);
    return scheme;
}

// The digit's value from 0 to 15, or -1 for any other character, which pathOfFileUrl takes as a
// malformed escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The local path a file URL names.
HRESULT pathOfFileUrl(std::string_view url, std::string& path)
{
    // The caller has already found the scheme to be "file" in some letter case, so five characters
    // are there to skip.
    std::string_view rest = url.substr(5); // after "file:"
    // Cut before decoding, so an escaped %3F or %23 stays part of the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        const std::size_t end = rest.find('/', 2);
        // In "//localhost/a" the slash is found at 11, so the host is the 9 characters from 2 on.
        // Without a slash the host takes everything, and the empty rest is refused below.
        std::string host(rest.substr(2, end == std::string_view::npos ? end : end - 2));
        for (char& c : host)
            c = lower(c);
        if (!host.empty() && host != "localhost")
            return INET_E_RESOURCE_NOT_FOUND;
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    if (rest.empty() || rest[0] != '/')
        return INET_E_INVALID_URL;
    path.clear();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // An escape cut off by the end gives -1 without reading past it, and low is then not read
        // either. "%20" gives 2 * 16 + 0 = 32, a space. %00 is refused because the path goes to
        // system calls that end at the first null byte.
        const int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0))
            return INET_E_INVALID_URL;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return S_OK;
}

// Reads an open regular file to its end.
CURLcode readOpenFile(int fd, Bytes& out)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return CURLE_FILE_COULDNT_READ_FILE;
    // Refuses a file known to be too large before any memory is reserved for it.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxUrlBytes)
        return CURLE_FILESIZE_EXCEEDED;
    out.clear();
    out.reserve(static_cast<std::size_t>(st.st_size));
    BYTE buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return CURLE_READ_ERROR;
        if (n == 0)
            return CURLE_OK;
        // Checked again while reading, as the file can grow after fstat or hold more than the size
        // it reported.
        if (out.size() + static_cast<std::size_t>(n) > kMaxUrlBytes)
            return CURLE_FILESIZE_EXCEEDED;
        out.insert(out.end(), buffer, buffer + n);
    }
}

// Reads the regular file at `path`, failing as the transfer library does for a file, so one
// table maps local and remote failures alike.
CURLcode readLocalFile(const std::string& path, Bytes& out)
{
    // Missing permission becomes INET_E_DATA_NOT_AVAILABLE in the end, and every other reason
    // INET_E_OBJECT_NOT_FOUND.
    const auto failure = [](int err) {
        return err == EACCES || err == EPERM ? CURLE_REMOTE_ACCESS_DENIED
                                             : CURLE_FILE_COULDNT_READ_FILE;
    };
    // Checked before the open, which could wait for a FIFO's writer or act on a device, and
    // again on what was opened in case the name changed meanwhile.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return failure(errno);
    if (!S_ISREG(st.st_mode))
        return CURLE_FILE_COULDNT_READ_FILE;
    // O_NONBLOCK keeps the open from waiting if the name has become a FIFO since the check, and
    // O_NOCTTY keeps a terminal from becoming the process's controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failure(errno);
    const CURLcode rc = readOpenFile(fd, out);
    ::close(fd);
    return rc;
}

// What collect needs during one transfer. The body is borrowed from fetch's caller; tooLarge
// records why collect stopped, which the library's result code cannot tell.
struct Sink {
    Bytes* body;
    bool tooLarge = false;
};

// The library's write callback, called for each piece of the body. Returning anything but the
// number of bytes given makes the library abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // Counts the bytes that really arrive, so the limit holds even when the server announces no
    // size.
    if (sink->body->size() + n > kMaxUrlBytes) {
        sink->tooLarge = true;
        return 0;
    }
    // An exception must not travel through the C library's frames, so running out of memory is
    // turned into a short count.
    try {
        sink->body->insert(sink->body->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        return 0; // the transfer ends with a write error
    }
    return n;
}

HRESULT fetch(const std::string& url, Bytes& body)
{
    internal::Transfer transfer;
    CURL* h = transfer.handle();
    if (!h)
        return INET_E_NO_SESSION;
    Sink sink{&body};
    // FAILONERROR makes a status of 400 or more fail the transfer, so an error page is not handed
    // out as the body.
    const bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                                     static_cast<curl_off_t>(kMaxUrlBytes)) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect) == CURLE_OK &&
                    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (!ok)
        return INET_E_NO_SESSION;
    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (rc == CURLE_HTTP_RETURNED_ERROR)
        return inetErrorFromHttpStatus(status);
    // Looked at before rc, which would only say that writing failed.
    if (sink.tooLarge)
        return inetErrorFromCurl(CURLE_FILESIZE_EXCEEDED);
    if (rc != CURLE_OK)
        return inetErrorFromCurl(rc);
    // A redirect without a place to go ends the transfer "successfully" with its 3xx.
    const char* scheme = nullptr;
    // The scheme of the last request, after any redirects. The colon is added because schemeOf
    // wants one; it also lowers the case, as the library may answer "HTTPS". FTP reply codes are a
    // different set and must not go through the HTTP table.
    curl_easy_getinfo(h, CURLINFO_SCHEME, &scheme);
    const std::string last = scheme ? schemeOf(std::string(scheme) + ":") : std::string();
    if (last == "http" || last == "https")
        return inetErrorFromHttpStatus(status);
    return S_OK;
}

} // namespace

HRESULT openUrlStream(const std::string& url, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    try {
        // The body is read straight into the memory the stream will use, so up to 512 MB need not
        // be copied. The reference must not be used once backing is moved away.
        auto backing = std::make_shared<com::internal::MemoryBacking>();
        Bytes& body = backing->bytes();
        const std::string scheme = schemeOf(url);
        // A null byte inside the string would silently cut the name short where c_str() is passed
        // on.
        if (url.empty() || url.find('\0') != std::string::npos)
            return INET_E_INVALID_URL;
        if (scheme.empty() || scheme == "file") {
            // A bare path is used as it stands, without decoding, so a '%' or '#' in a file name
            // keeps its meaning.
            std::string path = url;
            if (!scheme.empty())
                if (HRESULT h = pathOfFileUrl(url, path); FAILED(h))
                    return h;
            if (const CURLcode rc = readLocalFile(path, body); rc != CURLE_OK)
                return inetErrorFromCurl(rc);
        } else if (scheme == "http" || scheme == "https" || scheme == "ftp") {
            if (HRESULT h = fetch(url, body); FAILED(h))
                return h;
        } else {
            return INET_E_UNKNOWN_PROTOCOL;
        }
        *stream = com::internal::streamOver(std::move(backing), STGM_READ).detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return INET_E_CANNOT_LOAD_DATA;
    }
}

} // namespace plat::net
