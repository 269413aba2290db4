// SPDX-License-Identifier: MIT
// Sending files to an FTP server: uploads that make the folders they need, and the server's last
// reply for the caller's messages.
//
//   const plat::net::FtpSite site{"ftp.example.org", 21, "user", password};
//   plat::net::FtpReply reply;
//   if (FAILED(plat::net::ftpUpload(site, "maps/tree.qmk", bytes, &reply)))
//       showMessage(reply.text); // "553 Could not create file.", say
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/net/ineterrors.h"

namespace plat::net {

// Where to log in.
struct FtpSite {
    std::string host; // name or address
    unsigned short port = 21;
    std::string user; // empty: anonymous
    std::string password;
};

// The server's last reply.
struct FtpReply {
    long code = 0;    // its number; 0 when no reply came (no connection)
    std::string text; // its lines joined by "\n", without line ends; empty when none came
};

// Stores `bytes` as the file `remotePath` on `site`, in binary, replacing a file of that name.
// The path is '/'-separated, from the login folder, or from the server's root when it starts
// with '/'; the folders on the way that are missing are created. Answers S_OK, or an INET_E_
// code (ineterrors.h): INET_E_AUTHENTICATION_REQUIRED when the login is refused,
// INET_E_CANNOT_CONNECT, INET_E_INVALID_REQUEST when the server refuses the file, and
// INET_E_INVALID_URL for an empty or malformed host or a path without a file name. `reply` (may
// be null) receives the server's last reply either way.
HRESULT ftpUpload(const FtpSite& site, const std::string& remotePath, std::string_view bytes,
                  FtpReply* reply);

// Creates the folder `remotePath` (same form) with the missing folders above it; S_OK also when
// it exists already. Failures and `reply` as for ftpUpload.
HRESULT ftpCreateDirectory(const FtpSite& site, const std::string& remotePath, FtpReply* reply);

namespace internal {

// "ftp://host:port/" for `site` (an address with colons in brackets); empty when the host is
// empty or holds a character that no host name or address has.
std::string ftpSiteUrl(const FtpSite& site);

// The server's replies of one transfer, collected by onFtpReplyLine.
struct FtpReplies {
    std::vector<std::string> current; // the lines of the reply being read
    std::vector<FtpReply> all;        // the complete replies, in order
};

// The library's header callback for FTP (`user` is an FtpReplies): every reply line comes as a
// "header"; lines outside a reply (the library's own made-up headers) are left out.
std::size_t onFtpReplyLine(char* data, std::size_t size, std::size_t count, void* user);

} // namespace internal

} // namespace plat::net
