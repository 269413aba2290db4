// SPDX-License-Identifier: MIT
// The URL service's error codes, and the one place where transfer failures become them.
//
//   HRESULT hr = plat::net::openUrlStream(url, stream.put());
//   if (plat::net::isInetError(hr))
//       messageId = 150 + (hr - INET_E_INVALID_URL); // messages in the codes' order
//
// Every failure of platform/net is answered with one of these 21 consecutive codes. The ones
// marked "never answered" complete the numbering so callers can name every code of the range.
#pragma once

#include "platform/com/types.h"

// The URL service's codes, in their fixed order.
inline constexpr HRESULT INET_E_INVALID_URL = hr(0x800C0002);        // the URL could not be parsed
inline constexpr HRESULT INET_E_NO_SESSION = hr(0x800C0003);         // the transfer library failed
inline constexpr HRESULT INET_E_CANNOT_CONNECT = hr(0x800C0004);     // connection refused
inline constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = hr(0x800C0005); // server or proxy not found
inline constexpr HRESULT INET_E_OBJECT_NOT_FOUND = hr(0x800C0006);   // no such file (HTTP 404)
inline constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = hr(0x800C0007); // refused or server failed
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = hr(0x800C0008);   // connection broke off
inline constexpr HRESULT INET_E_AUTHENTICATION_REQUIRED = hr(0x800C0009); // login needed/denied
inline constexpr HRESULT INET_E_NO_VALID_MEDIA = hr(0x800C000A);     // content type or encoding
inline constexpr HRESULT INET_E_CONNECTION_TIMEOUT = hr(0x800C000B); // timed out
inline constexpr HRESULT INET_E_INVALID_REQUEST = hr(0x800C000C);  // the server refused the request
inline constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = hr(0x800C000D); // a scheme not offered
inline constexpr HRESULT INET_E_SECURITY_PROBLEM = hr(0x800C000E); // TLS or certificate failure
inline constexpr HRESULT INET_E_CANNOT_LOAD_DATA = hr(0x800C000F); // too large or unreadable
inline constexpr HRESULT INET_E_CANNOT_INSTANTIATE_OBJECT = hr(0x800C0010);   // never answered
inline constexpr HRESULT INET_E_USE_DEFAULT_PROTOCOLHANDLER = hr(0x800C0011); // never answered
inline constexpr HRESULT INET_E_USE_DEFAULT_SETTING = hr(0x800C0012);         // never answered
inline constexpr HRESULT INET_E_QUERYOPTION_UNKNOWN = hr(0x800C0013); // an option was refused
inline constexpr HRESULT INET_E_REDIRECT_FAILED = hr(0x800C0014);     // too many or no redirects
inline constexpr HRESULT INET_E_REDIRECT_TO_DIR = hr(0x800C0015);     // never answered
inline constexpr HRESULT INET_E_CANNOT_LOCK_REQUEST = hr(0x800C0016); // never answered

namespace plat::net {

// True for the codes above.
constexpr bool isInetError(HRESULT h)
{
    return h >= INET_E_INVALID_URL && h <= INET_E_CANNOT_LOCK_REQUEST;
}

// The code for a failed transfer of the transfer library (a CURLcode other than 0; a local file
// that could not be read is reported as that library reports one). Codes the table does not
// know answer INET_E_DOWNLOAD_FAILURE. The table, by what went wrong:
//   unsupported or disabled scheme, also behind a redirect  INET_E_UNKNOWN_PROTOCOL
//   malformed URL                                           INET_E_INVALID_URL
//   host or proxy name not resolved                         INET_E_RESOURCE_NOT_FOUND
//   connection refused or failed, no data connection        INET_E_CANNOT_CONNECT
//   file missing on the server or on disk                   INET_E_OBJECT_NOT_FOUND
//   access denied, odd or empty reply, server error         INET_E_DATA_NOT_AVAILABLE
//   connection broke off, partial transfer, send/receive    INET_E_DOWNLOAD_FAILURE
//   login or authentication refused                         INET_E_AUTHENTICATION_REQUIRED
//   bad content encoding                                    INET_E_NO_VALID_MEDIA
//   timed out                                               INET_E_CONNECTION_TIMEOUT
//   request refused (quote, range, upload, resume)          INET_E_INVALID_REQUEST
//   TLS handshake, certificate, trust store                 INET_E_SECURITY_PROBLEM
//   too large, out of memory, local read or write failure   INET_E_CANNOT_LOAD_DATA
//   library could not start, bad or recursive call          INET_E_NO_SESSION
//   unknown option or option syntax                         INET_E_QUERYOPTION_UNKNOWN
//   too many redirects                                      INET_E_REDIRECT_FAILED
HRESULT inetErrorFromCurl(int curlCode);

// The code for an HTTP response with status `status` that is not a success: 404 and 410
// INET_E_OBJECT_NOT_FOUND; 401 and 407 INET_E_AUTHENTICATION_REQUIRED; 403
// INET_E_DATA_NOT_AVAILABLE; 406 and 415 INET_E_NO_VALID_MEDIA; 408 and 504
// INET_E_CONNECTION_TIMEOUT; other 4xx INET_E_INVALID_REQUEST; other 5xx
// INET_E_DATA_NOT_AVAILABLE; 3xx (a redirect that could not be followed)
// INET_E_REDIRECT_FAILED; anything else INET_E_DATA_NOT_AVAILABLE. S_OK for 2xx.
HRESULT inetErrorFromHttpStatus(long status);

} // namespace plat::net
