// SPDX-License-Identifier: MIT
// Blocking URL streams: a local file or a URL read whole into a seekable stream.
//
//   ComPtr<IStream> in;
//   HRESULT hr = plat::net::openUrlStream("https://example.org/tree.arv", in.put());
//   if (FAILED(hr))
//       return report(hr); // one of the INET_E_ codes of ineterrors.h
//   in->Read(buffer, sizeof buffer, &got);
//   in->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr); // and read again
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/stream.h"
#include "platform/net/ineterrors.h"

namespace plat::net {

// The largest body a URL stream holds; a larger one answers INET_E_CANNOT_LOAD_DATA.
inline constexpr std::uint64_t kMaxUrlBytes = std::uint64_t{512} << 20;

// Reads all of `url` and hands back a read-only stream over its bytes, at their start (it seeks,
// clones, and Stat tells the size; Write answers STG_E_ACCESSDENIED). `url` is one of
//   - a bare local path (UTF-8): anything that does not start with a scheme of two or more
//     characters and ':';
//   - file:///path or file://localhost/path, percent-escapes decoded, query and fragment dropped;
//   - an http, https or ftp URL (ftp anonymous unless the URL names a user); redirects are
//     followed, at most 10 and only to these three schemes.
// Locally only regular files are read: a folder, FIFO or device answers INET_E_OBJECT_NOT_FOUND
// without being opened for reading. https trusts the system's certificates and those of the PEM
// file named by $QUILLMAP_CA_FILE, and never a server it cannot verify.
// Failure leaves *stream null and answers one of the INET_E_ codes: INET_E_UNKNOWN_PROTOCOL for
// any other scheme, INET_E_INVALID_URL for an empty or unparsable URL,
// INET_E_RESOURCE_NOT_FOUND for a file URL naming another host, else the code the failure maps
// to (ineterrors.h); E_POINTER for a null `stream`. The stream's reference is the caller's.
HRESULT openUrlStream(const std::string& url, IStream** stream);

} // namespace plat::net
