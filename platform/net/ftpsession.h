// SPDX-License-Identifier: MIT
// One login on an FTP server kept for a series of commands and uploads over one connection, with
// each command's reply for the caller's messages.
//
//   plat::net::FtpSession ftp;
//   HRESULT hr = ftp.connect({"ftp.example.org", 21, "user", password});
//   if (SUCCEEDED(hr))
//       hr = ftp.makeDirectory("www"); // fails with the reply "550 ..." when it exists
//   if (SUCCEEDED(hr))
//       hr = ftp.storeFile("/tmp/page.html", "www/page.html.part", progress);
//   if (SUCCEEDED(hr))
//       hr = ftp.rename("www/page.html.part", "www/page.html");
//   if (FAILED(hr))
//       show(ftp.lastReply().code >= 400 ? ftp.lastReply().text : ftp.errorText());
//
// Remote paths are '/'-separated: from the login folder, or from the server's root when they
// start with '/'. A path that is empty or holds a line break is refused with E_INVALIDARG before
// anything is sent (errorText() then holds the library's text for a malformed URL). Transfers
// are binary and passive.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/com/types.h"
#include "platform/net/ftpupload.h"

namespace plat::net {

namespace internal {
class Transfer;
}

class FtpSession {
public:
    // Told the bytes of the file sent so far while an upload runs; answering false stops it.
    using Progress = std::function<bool(std::uint64_t sent)>;

    FtpSession();
    // Logs out and closes the connection.
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Connects to `site` and logs in (an empty user logs in as "anonymous"). Answers S_OK, or
    // an INET_E_ code (ineterrors.h): INET_E_INVALID_URL for an empty or malformed host,
    // INET_E_AUTHENTICATION_REQUIRED when the login is refused, INET_E_CANNOT_CONNECT, ...
    // A session already connected is disconnected first.
    HRESULT connect(const FtpSite& site);
    // Logs out and closes the connection; does nothing when none is open.
    void disconnect();
    bool isConnected() const { return m_connected; }

    // MKD `path`. A refusal answers INET_E_INVALID_REQUEST with the reply in lastReply() (an
    // existing folder is refused as well, typically with 550 or 521).
    HRESULT makeDirectory(const std::string& path);
    // Stores the local file `localPath` as `remotePath` in binary (STOR), replacing a file of
    // that name; `progress` (may be empty) follows it. A local file that cannot be read answers
    // INET_E_CANNOT_LOAD_DATA with its errno in localError(); a stop asked by `progress`
    // answers E_ABORT.
    HRESULT storeFile(const std::string& localPath, const std::string& remotePath,
                      const Progress& progress = {});
    // RNFR `from`, RNTO `to`.
    HRESULT rename(const std::string& from, const std::string& to);
    // DELE `path`.
    HRESULT deleteFile(const std::string& path);

    // The server's last reply to the last call (code 0 when none came).
    const FtpReply& lastReply() const { return m_reply; }
    // The transfer library's code of the last failed call (0 when it succeeded or never ran) and
    // its text of it ("Failed to connect to 127.0.0.1 port 1: Connection refused"; empty when
    // there is none). A host connect() refuses before any transfer gets the library's code and
    // text for a malformed URL.
    int curlCode() const { return m_curlCode; }
    const std::string& errorText() const { return m_errorText; }
    // The errno of a local file that storeFile could not read; 0 otherwise.
    int localError() const { return m_localError; }
    // How many connections the session opened so far (tests check that a run needs one).
    long connectionCount() const { return m_connections; }

private:
    struct Call;
    HRESULT perform(Call& call);
    HRESULT commands(std::initializer_list<std::string> lines);
    // Answers E_INVALIDARG for a path no command line can carry (empty, or with a line break).
    HRESULT refusePath();

    std::unique_ptr<internal::Transfer> m_transfer;
    std::string m_base; // "ftp://host:port/"
    FtpReply m_reply;
    std::string m_errorText;
    int m_curlCode = 0;
    int m_localError = 0;
    long m_connections = 0;
    bool m_connected = false;
};

} // namespace plat::net
