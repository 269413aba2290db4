// SPDX-License-Identifier: MIT
// Web addresses: joining a node's URL to a base, making a name safe as a URL, and opening a file or
// an address on the desktop.
//
//   QString url = qm::JoinUrl(baseUrl, tag);   // an absolute tag comes back unchanged
//   if (!url.isEmpty() && !qm::ShellOpen(url))
//       ...;
#pragma once

#include <QString>

namespace qm {

// The longest URL the system's canonicalisation first made room for.
inline constexpr int kMaxUrlLength = 2084;

// `relative` joined to `base`: empty when `relative` is empty; `relative` itself when it begins,
// ignoring case, with one of the schemes "http:", "https:", "ftp:", "afs:", "news:", "nntp:",
// "mid:", "cid:", "mailto:", "wais:", "telnet:", "gopher:", "file:"; otherwise `base` trimmed of
// blanks (TrimBlanks), a "/" unless that is empty or ends with "/" or "\", then `relative`.
QString JoinUrl(const QString& base, const QString& relative);

// `url` in its canonical form in `result`: read tolerantly (a space or a lone "%" is taken as
// meant), every unsafe character percent-encoded, "." and ".." segments removed. A result longer
// than kMaxUrlLength is still given whole. False (and `result` unchanged) for an empty or
// invalid URL.
bool CanonicalizeUrl(const QString& url, QString& result);

// Opens `target` on the desktop: a text that begins with a URL scheme ("http:", "mailto:",
// "file:", ...) as an address, anything else as a local file. True when it was opened.
bool ShellOpen(const QString& target);

namespace internal {

// `path` without its "." and ".." segments, as RFC 3986 (5.2.4) removes them.
QString removeDotSegments(const QString& path);

} // namespace internal

} // namespace qm
