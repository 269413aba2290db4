// SPDX-License-Identifier: MIT
// Snapshot text: the line format in which the studio moves subtrees of the control between the
// document, the clipboard and the undo history, shared by its writer and its reader.
//
//   ARV=1.0                                  header (the rest of the line is ignored)
//   colormap=50331647,33554432               global key=value lines
//   [nodes]                                  id,Text,ToolTip,Tag,fill,quantity,thumb,icon,...
//   [links]                                  parent,child,colour,thickness (0: dotted),data
//   [externalnodes]                          id,URL,flags
//
// Every line ends with CR LF. Fields are separated by commas; in text fields a comma stands as
// "&comma" and a CR (with the LF after it) as "&crlf". The text is Windows-1252, or UTF-16LE after
// the byte-order mark FF FE when one of its characters needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/appfw/exceptions.h"

namespace qm::studio {

namespace arv {

inline constexpr std::u16string_view kHeader = u"ARV=1.0";
inline constexpr std::u16string_view kColorMapKey = u"colormap";
inline constexpr std::u16string_view kNodesSection = u"[nodes]";
inline constexpr std::u16string_view kLinksSection = u"[links]";
inline constexpr std::u16string_view kExternalNodesSection = u"[externalnodes]";
inline constexpr std::u16string_view kLineEnd = u"\r\n";
inline constexpr char16_t kFieldSeparator = u',';
inline constexpr char16_t kKeyValueSeparator = u'=';
inline constexpr std::u16string_view kCommaEscape = u"&comma";
inline constexpr std::u16string_view kCrLfEscape = u"&crlf";

// Encoding names a writer takes; any other name (or none) is the default, Windows-1252.
inline constexpr std::string_view kDefaultEncoding = "iso-8859-1";
inline constexpr std::string_view kUtf16Encoding = "UTF-16";

// Fields of a node record, counted from 0.
enum NodeField : std::size_t {
    kNodeId,
    kNodeText,
    kNodeToolTip,
    kNodeTag,
    kNodeFillColor,
    kNodeQuantity,
    kNodeThumbnail,
    kNodeIcon,
    kNodeTextColor,
    kNodeQuantityColor,
    kNodeText2,
    kNodeClientData,
    kNodeFieldCount
};

// Fields of a link record.
enum LinkField : std::size_t {
    kLinkParent,
    kLinkChild,
    kLinkColor,
    kLinkThickness,
    kLinkClientData,
    kLinkFieldCount
};

// Fields of an external-node record.
enum ExternalField : std::size_t { kExternalId, kExternalUrl, kExternalFlags, kExternalFieldCount };

// A text field as written: commas become "&comma", a CR becomes "&crlf" together with the LF
// that follows it. A CR without an LF after it stays as it is, so that no character is lost.
inline std::u16string escapeField(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u',') {
            out += kCommaEscape;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += kCrLfEscape;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

namespace detail {
inline void replaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start, std::u16string::npos);
    text = std::move(out);
}
} // namespace detail

// A text field as read: first every "&comma" becomes a comma, then every "&crlf" becomes CR LF.
inline std::u16string unescapeField(std::u16string_view field)
{
    std::u16string text(field);
    detail::replaceAll(text, kCommaEscape, u",");
    detail::replaceAll(text, kCrLfEscape, u"\r\n");
    return text;
}

} // namespace arv

// Why a snapshot could not be written or read, other than a failed control call. The values are
// the codes the exception carries, which callers and stored reports know.
enum class SnapshotFault : std::uint32_t {
    MissingLine = 1,        // an empty line, or the end of the text, where more is expected
    NoSource = 2,           // no stream or document, or a stream that cannot be used
    BadHeader = 3,          // no header line, or a global line without a key
    ExtraSeparator = 4,     // a global line with a second '='
    UnknownExternal = 5,    // fresh ids: an external node that no node record defines
    UnknownLinkEnd = 6,     // fresh ids: a link naming an id that no node record defines
    UnknownKeptLinkEnd = 7, // kept ids: a link naming an id in neither the text nor the graph
};

// A failure while writing or reading snapshot text, with its code: a SnapshotFault, or the low 16
// bits of a failed control call's HRESULT. Thrown by value.
class CQMMemException : public plat::appfw::Exception {
public:
    explicit CQMMemException(std::uint32_t code)
        : m_code(code)
    {}
    explicit CQMMemException(SnapshotFault fault)
        : m_code(static_cast<std::uint32_t>(fault))
    {}
    std::uint32_t code() const { return m_code; }
    const char* what() const noexcept override { return "snapshot exception"; }

private:
    std::uint32_t m_code;
};

} // namespace qm::studio
