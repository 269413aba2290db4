// SPDX-License-Identifier: MIT
#include "platform/net/ftpsession.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "platform/net/transfer.h"

namespace plat::net {

namespace {

// A path goes into a command line of its own: a line end inside it would start another command.
bool isSafePath(const std::string& path)
{
    return !path.empty() && path.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// The local file an upload reads, and the progress it reports.
struct Upload {
    int fd = -1;
    int error = 0; // errno of a failed read
    const FtpSession::Progress* progress = nullptr;
    bool stopped = false;
};

std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    for (;;) {
        const ssize_t n = ::read(upload->fd, buffer, size * count);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            upload->error = errno;
            return CURL_READFUNC_ABORT;
        }
    }
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
{
    auto* upload = static_cast<Upload*>(user);
    if (*upload->progress && !(*upload->progress)(static_cast<std::uint64_t>(sent))) {
        upload->stopped = true;
        return 1;
    }
    return 0;
}

} // namespace

// What one transfer of the session does besides logging in.
struct FtpSession::Call {
    std::string url;
    curl_slist* commands = nullptr; // sent first, each "*"-marked so a refusal does not end it
    Upload* upload = nullptr;
    curl_off_t size = 0;
    internal::FtpReplies replies;

    ~Call() { curl_slist_free_all(commands); }
};

FtpSession::FtpSession() = default;

FtpSession::~FtpSession()
{
    disconnect();
}

HRESULT FtpSession::connect(const FtpSite& site)
{
    disconnect();
    m_reply = {};
    m_errorText.clear();
    m_curlCode = 0;
    m_localError = 0;
    try {
        m_base = internal::ftpSiteUrl(site);
        if (m_base.empty()) {
            m_curlCode = CURLE_URL_MALFORMAT;
            m_errorText = curl_easy_strerror(CURLE_URL_MALFORMAT);
            return INET_E_INVALID_URL;
        }
        m_transfer = std::make_unique<internal::Transfer>();
        CURL* h = m_transfer->handle();
        // No changes of folder: every command names its path as given, so a path is always read
        // from the login folder, whatever ran before on the connection.
        bool ok =
            h &&
            curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD)) ==
                CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &internal::onFtpReplyLine) == CURLE_OK;
        if (ok && !site.user.empty())
            ok = curl_easy_setopt(h, CURLOPT_USERNAME, site.user.c_str()) == CURLE_OK &&
                 curl_easy_setopt(h, CURLOPT_PASSWORD, site.password.c_str()) == CURLE_OK;
        if (!ok) {
            m_transfer.reset();
            return INET_E_NO_SESSION;
        }
        Call call;
        call.url = m_base;
        const HRESULT hr = perform(call);
        if (FAILED(hr)) {
            m_transfer.reset();
            return hr;
        }
        m_connected = true;
        return S_OK;
    } catch (const std::bad_alloc&) {
        m_transfer.reset();
        return INET_E_CANNOT_LOAD_DATA;
    }
}

void FtpSession::disconnect()
{
    // Cleaning up the handle says QUIT on the open connection and closes it.
    m_transfer.reset();
    m_connected = false;
}

HRESULT FtpSession::perform(Call& call)
{
    CURL* h = m_transfer->handle();
    Upload* upload = call.upload;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool ok = curl_easy_setopt(h, CURLOPT_URL, call.url.c_str()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HEADERDATA, &call.replies) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_QUOTE, call.commands) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_NOBODY, upload ? 0L : 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_UPLOAD, upload ? 1L : 0L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_NOPROGRESS, upload ? 0L : 1L) == CURLE_OK;
    if (ok && upload)
        ok = curl_easy_setopt(h, CURLOPT_READFUNCTION, &onRead) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_READDATA, upload) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, call.size) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_XFERINFODATA, upload) == CURLE_OK;
    if (!ok)
        return INET_E_NO_SESSION;
    const CURLcode rc = curl_easy_perform(h);
    // Nothing of this call may stay with the handle: the buffers go with the call.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
    // Every control connection opens with the server's greeting; data connections have none.
    for (const FtpReply& reply : call.replies.all)
        if (reply.code == 220)
            ++m_connections;

    if (!call.replies.all.empty())
        m_reply = call.replies.all.back();
    m_curlCode = rc;
    m_errorText = rc == CURLE_OK ? std::string() : std::string(errorBuffer);
    if (rc != CURLE_OK && m_errorText.empty())
        m_errorText = curl_easy_strerror(rc);
    if (upload && upload->error) {
        m_localError = upload->error;
        return INET_E_CANNOT_LOAD_DATA;
    }
    if (upload && upload->stopped)
        return E_ABORT;
    if (rc != CURLE_OK)
        return inetErrorFromCurl(rc);

    // A refused command does not stop the transfer (it is "*"-marked): its reply tells. The
    // commands' replies are the last ones, one each, as nothing follows them without a body.
    std::size_t sent = 0;
    for (const curl_slist* c = call.commands; c; c = c->next)
        ++sent;
    const std::vector<FtpReply>& all = call.replies.all;
    if (sent > all.size())
        return INET_E_DOWNLOAD_FAILURE;
    for (std::size_t i = all.size() - sent; i < all.size(); ++i) {
        if (all[i].code >= 400) {
            m_reply = all[i];
            return INET_E_INVALID_REQUEST;
        }
    }
    return S_OK;
}

HRESULT FtpSession::commands(std::initializer_list<std::string> lines)
{
    m_reply = {};
    m_errorText.clear();
    m_curlCode = 0;
    m_localError = 0;
    if (!m_transfer)
        return INET_E_NO_SESSION;
    try {
        Call call;
        call.url = m_base;
        for (const std::string& line : lines) {
            curl_slist* next = curl_slist_append(call.commands, ("*" + line).c_str());
            if (!next)
                return INET_E_CANNOT_LOAD_DATA;
            call.commands = next;
        }
        return perform(call);
    } catch (const std::bad_alloc&) {
        return INET_E_CANNOT_LOAD_DATA;
    }
}

HRESULT FtpSession::refusePath()
{
    m_reply = {};
    m_localError = 0;
    m_curlCode = CURLE_URL_MALFORMAT;
    m_errorText = curl_easy_strerror(CURLE_URL_MALFORMAT);
    return E_INVALIDARG;
}

HRESULT FtpSession::makeDirectory(const std::string& path)
{
    if (!isSafePath(path))
        return refusePath();
    return commands({"MKD " + path});
}

HRESULT FtpSession::rename(const std::string& from, const std::string& to)
{
    if (!isSafePath(from) || !isSafePath(to))
        return refusePath();
    return commands({"RNFR " + from, "RNTO " + to});
}

HRESULT FtpSession::deleteFile(const std::string& path)
{
    if (!isSafePath(path))
        return refusePath();
    return commands({"DELE " + path});
}

HRESULT FtpSession::storeFile(const std::string& localPath, const std::string& remotePath,
                              const Progress& progress)
{
    if (!isSafePath(remotePath) || remotePath.back() == '/')
        return refusePath();
    m_reply = {};
    m_errorText.clear();
    m_curlCode = 0;
    m_localError = 0;
    if (!m_transfer)
        return INET_E_NO_SESSION;
    Upload upload;
    upload.progress = &progress;
    upload.fd = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (upload.fd < 0 || ::fstat(upload.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        m_localError = upload.fd < 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : errno);
        if (upload.fd >= 0)
            ::close(upload.fd);
        return INET_E_CANNOT_LOAD_DATA;
    }
    HRESULT hr = S_OK;
    try {
        Call call;
        // The path after the host is sent as it stands ("%2F" keeps a leading "/").
        call.url = m_base;
        std::size_t start = 0;
        if (remotePath.front() == '/') {
            call.url += "%2F";
            start = 1;
        }
        while (start <= remotePath.size()) {
            std::size_t slash = remotePath.find('/', start);
            if (slash == std::string::npos)
                slash = remotePath.size();
            call.url += internal::escapeSegment(remotePath.substr(start, slash - start));
            if (slash < remotePath.size())
                call.url += '/';
            start = slash + 1;
        }
        call.upload = &upload;
        call.size = static_cast<curl_off_t>(st.st_size);
        hr = perform(call);
    } catch (const std::bad_alloc&) {
        hr = INET_E_CANNOT_LOAD_DATA;
    }
    ::close(upload.fd);
    return hr;
}

} // namespace plat::net
