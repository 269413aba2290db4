// SPDX-License-Identifier: MIT
// Web addresses: joining a node's URL to a base, making a name safe as a URL, and opening a file or
// an address on the desktop.
//
//   QString url = qm::JoinUrl(baseUrl, tag);   // an absolute tag comes back unchanged
//   if (!url.isEmpty() && !qm::ShellOpen(url))
//       ...;
#pragma once

#include <functional>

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

// What a node's link may open. Links come with trees from elsewhere, so only addresses that show
// a page or start a mail are handed on, and a file of this computer only after the user agreed;
// a program is never started from a link.
struct LinkTarget {
    enum class Kind {
        Address,    // "http:", "https:", "ftp:" or "mailto:": `target` is the address as written
        LocalFile,  // an existing file or folder: `target` is its absolute path, links resolved
        Refused,    // any other scheme, or a relative link with nothing to join it to
        Executable, // a program, script or launcher file (never opened): `target` is its absolute
                    // path
        Missing,    // a local file that does not exist: `target` is the path looked for
    };
    Kind kind = Kind::Refused;
    QString target;
};

// Decides what `url` (a node's link, already joined to the tree's base URL with JoinUrl) may
// open. A link still relative (no base) is taken inside the folder of `treePath`, the tree's
// file; without one it is refused. A text beginning with "-" is never passed on as it stands.
LinkTarget CheckLinkTarget(const QString& url, const QString& treePath);

// The messages OpenNodeLink shows, as ids of the program's string table: each has "%1" for the
// link or the path.
struct LinkMessages {
    unsigned refused;    // a link of a kind that is not opened
    unsigned askLocal;   // the question before a local file opens (Yes/No)
    unsigned executable; // a link that names a program
    unsigned missing;    // a local file that does not exist
};

// Opens a node's link as CheckLinkTarget decides: a web or FTP address through `openAddress` (the
// program's browser road), a mail address through the desktop, a local file through the desktop
// after the user answered Yes; otherwise one message says why nothing opens. True when the link
// was handed on.
bool OpenNodeLink(const QString& url, const QString& treePath, const LinkMessages& messages,
                  const std::function<bool(const QString&)>& openAddress);

namespace internal {

// `path` without its "." and ".." segments, as RFC 3986 (5.2.4) removes them.
QString removeDotSegments(const QString& path);

} // namespace internal

} // namespace qm
