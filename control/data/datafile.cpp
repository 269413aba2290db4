// SPDX-License-Identifier: MIT
// The data tree file: its text forms, its parser, and ArDataStandard's ReadFile and WriteFile.
#include "control/data/datafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <new>
#include <system_error>

#include "control/data/datastandard.h"
#include "control/module/errors.h"
#include "platform/com/enumvariant.h"
#include "platform/fs/atomicfile.h"
#include "platform/gdi/color.h"
#include "platform/text/numbers.h"
#include "platform/text/windows1252.h"
#include "platform/xml/document.h"
#include "platform/xml/streamreader.h"

namespace arbrix {

namespace internal {

namespace {

constexpr std::string_view kHeader = "<?xml version=\"1.0\" rmd=\"none\"?>\r\n"
                                     "<!DOCTYPE data SYSTEM \"ar.dtd\">\r\n"
                                     "<data>\r\n"
                                     "<header>\r\n"
                                     "\t<title>OrgChart1</title>\r\n"
                                     "\t<author>Corvane</author>\r\n"
                                     "\t<version>1.0</version>\r\n"
                                     "\t<date>11-18-97</date>\r\n"
                                     "</header>\r\n";
constexpr std::string_view kFooter = "</data>";

void appendReference(std::string& out, char32_t c)
{
    out += "&#";
    out += plat::text::formatLong(static_cast<std::int32_t>(c));
    out += ';';
}

bool isDelimiter(char c)
{
    return c == '{' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=' || c == '>' ||
           c == '}';
}

bool endsWithIgnoringCase(std::string_view s, std::string_view suffix)
{
    if (s.size() < suffix.size())
        return false;
    s = s.substr(s.size() - suffix.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when `s` at `at` (just after an '&') starts a reference: a name, "#digits" or "#xhex",
// then ';'.
bool startsReference(std::string_view s, std::size_t at)
{
    std::size_t i = at;
    if (i < s.size() && s[i] == '#') {
        ++i;
        const bool hex = i < s.size() && s[i] == 'x';
        if (hex)
            ++i;
        const std::size_t digits = i;
        while (i < s.size() && (hex ? isHexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9')))
            ++i;
        return i > digits && i < s.size() && s[i] == ';';
    }
    const std::size_t name = i;
    while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z') ||
                            (s[i] >= '0' && s[i] <= '9') || s[i] == '_' || s[i] == '-' ||
                            s[i] == '.' || s[i] == ':'))
        ++i;
    return i > name && i < s.size() && s[i] == ';';
}

// The document an XML parser can take. Files of this kind begin with a declaration that is not
// XML ("rmd" is no pseudo-attribute) and name no encoding although they are in the ANSI code
// page, and older writers left '&' in texts unescaped: the declaration is replaced by one naming
// the code page, and a lone '&' becomes "&amp;". Anything before the declaration in its first
// word (a byte-order mark, say) is dropped. Answers false when the file does not begin with an
// XML declaration.
bool mendDocument(std::string_view bytes, std::string* out)
{
    std::size_t begin = 0;
    while (begin < bytes.size() && isDelimiter(bytes[begin]))
        ++begin;
    std::size_t end = begin;
    while (end < bytes.size() && !isDelimiter(bytes[end]))
        ++end;
    if (!endsWithIgnoringCase(bytes.substr(begin, end - begin), "<?xml"))
        return false;
    const std::size_t close = bytes.find("?>", end);
    if (close == std::string_view::npos)
        return false;
    out->assign("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>");
    const std::string_view rest = bytes.substr(close + 2);
    out->reserve(out->size() + rest.size());
    for (std::size_t i = 0; i < rest.size();) {
        const std::size_t amp = std::min(rest.find('&', i), rest.size());
        out->append(rest.substr(i, amp - i));
        if (amp == rest.size())
            break;
        out->append(startsReference(rest, amp + 1) ? "&" : "&amp;");
        i = amp + 1;
    }
    return true;
}

bool looksLikeUtf16(std::string_view bytes)
{
    const std::string_view head = bytes.substr(0, 99);
    if (head.size() >= 2 &&
        ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF')))
        return true;
    for (std::size_t i = 0; i + 4 <= head.size(); i += 2)
        if (head.substr(i, 4) == std::string_view("\r\0\n\0", 4))
            return true;
    return false;
}

// A whole decimal number (optional sign) within the 32-bit range.
bool parseNumber(std::string_view s, LONG* value)
{
    if (s.empty() || s.front() == ' ' || s.front() == '\t')
        return false;
    const auto p = plat::text::parseLong(s, 10);
    if (p.end != s.size() || p.outOfRange)
        return false;
    *value = p.value;
    return true;
}

// "_n" with n at least 1: a node's id in the file.
bool parseId(const std::optional<std::string_view>& s, LONG* id)
{
    return s && s->size() > 1 && (*s)[0] == '_' && (*s)[1] >= '0' && (*s)[1] <= '9' &&
           parseNumber(s->substr(1), id) && *id >= 1;
}

// "#rrggbb" to a COLORREF.
bool parseColour(std::string_view s, COLORREF* rgb)
{
    if (s.size() != 7 || s[0] != '#')
        return false;
    for (char c : s.substr(1))
        if (!isHexDigit(c))
            return false;
    const auto byte = [&](std::size_t at) {
        return static_cast<COLORREF>(plat::text::parseLong(s.substr(at, 2), 16).value);
    };
    *rgb = byte(1) | (byte(3) << 8) | (byte(5) << 16);
    return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view lower)
{
    return a.size() == lower.size() && endsWithIgnoringCase(a, lower);
}

// Reads an optional attribute of the reader's element through `parse`; false when it is present
// but malformed.
template <class T, class Parse>
bool optionalValue(plat::xml::StreamReader& e, const char* name, T* value, Parse parse)
{
    const std::optional<std::string_view> s = e.attribute(name);
    if (!s)
        return true;
    T v{};
    if (!parse(*s, &v))
        return false;
    *value = v;
    return true;
}

std::optional<std::string> copied(const std::optional<std::string_view>& s)
{
    return s ? std::optional<std::string>(std::string(*s)) : std::nullopt;
}

bool parseLocator(plat::xml::StreamReader& e, DataFileLocator* loc)
{
    const std::optional<std::string_view> role = e.attribute("ROLE");
    if (!role || !parseId(e.attribute("IDREF"), &loc->other))
        return false;
    if (equalsIgnoringCase(*role, "parent"))
        loc->parentRole = true;
    else if (!equalsIgnoringCase(*role, "child"))
        return false;
    const auto style = [](std::string_view s, LONG* v) {
        if (equalsIgnoringCase(s, "solid"))
            return *v = 0, true;
        if (equalsIgnoringCase(s, "dotted"))
            return *v = 1, true;
        return parseNumber(s, v);
    };
    if (!optionalValue(e, "LINKCOLOR", &loc->colour, parseColour) ||
        !optionalValue(e, "LINKSTYLE", &loc->style, style) ||
        !optionalValue(e, "LINKTHICKNESS", &loc->thickness, parseNumber))
        return false;
    loc->href = std::string(e.attribute("HREF").value_or(std::string_view()));
    return true;
}

bool parseNode(plat::xml::StreamReader& e, DataFileNode* node)
{
    if (!parseId(e.attribute("ID"), &node->id))
        return false;
    COLORREF colour = 0;
    if (!optionalValue(e, "NODECOLOR", &colour, parseColour))
        return false;
    if (e.attribute("NODECOLOR"))
        node->fill = colour;
    if (!optionalValue(e, "TEXTCOLOR", &colour, parseColour))
        return false;
    if (e.attribute("TEXTCOLOR"))
        node->textColour = colour;
    if (!optionalValue(e, "IMAGE", &node->image, parseNumber) ||
        !optionalValue(e, "THUMBNAIL", &node->thumbnail, parseNumber))
        return false;
    node->text = copied(e.attribute("TEXT"));
    node->toolTip = copied(e.attribute("TOOLTIPTEXT"));
    return true;
}

} // namespace

std::string dataFileText(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        case '\t':
        case '\r':
        case '\n':
            // A parser turns these into blanks in an attribute, and the reader trims them at the
            // ends of a data block: as references they come back as they were.
            appendReference(out, c);
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += '?';
            continue;
        }
        const int byte = c < 0x10000 ? plat::text::utf16ToAnsiByte(static_cast<char16_t>(c)) : -1;
        if (byte >= 0)
            out += static_cast<char>(byte);
        else
            appendReference(out, c);
    }
    return out;
}

std::string dataFileColour(COLORREF rgb)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int shift : {0, 8, 16}) {
        const unsigned v = (rgb >> shift) & 0xFF;
        out += kHex[v >> 4];
        out += kHex[v & 0xF];
    }
    return out;
}

DataFileLimits& dataFileLimits()
{
    static DataFileLimits limits;
    return limits;
}

DataFileStatus parseDataFile(std::string_view bytes, std::vector<DataFileNode>* nodes,
                             const DataFileLimits& limits)
{
    nodes->clear();
    if (looksLikeUtf16(bytes))
        return DataFileStatus::Utf16;
    std::string mended;
    if (!mendDocument(bytes, &mended))
        return DataFileStatus::BadFormat;
    const plat::xml::DocumentBytes document = plat::xml::decodeDocument(std::move(mended));
    // One pass over the elements, no tree: a node element anywhere below the document element
    // is a node, a locator directly inside one is its link, and the first data element directly
    // inside either is its data block.
    struct Open {
        enum Kind { Other, Node, Locator } kind = Other;
        std::size_t node = 0;    // Node, Locator: the node's index in `nodes`
        std::size_t locator = 0; // Locator: its index in the node's locators
        bool dataSeen = false;
    };
    std::vector<Open> open;
    std::uintmax_t elements = 0;
    const auto refuse = [&](DataFileStatus status) {
        nodes->clear();
        return status;
    };
    plat::xml::StreamReader reader(document);
    for (plat::xml::Token t = reader.next();; t = reader.next()) {
        if (t == plat::xml::Token::Done)
            break;
        if (t == plat::xml::Token::Error)
            return refuse(reader.error().status == plat::xml::Status::OutOfMemory
                              ? DataFileStatus::OutOfMemory
                              : DataFileStatus::BadFormat);
        if (t == plat::xml::Token::End) {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        if (++elements > limits.elements)
            return refuse(DataFileStatus::BadFormat);
        const std::string_view name = reader.name();
        if (open.empty()) {
            if (name != "data")
                return refuse(DataFileStatus::BadFormat);
            open.push_back({});
            continue;
        }
        Open& parent = open.back();
        Open here;
        if (name == "node") {
            DataFileNode node;
            if (!parseNode(reader, &node))
                return refuse(DataFileStatus::BadFormat);
            here.kind = Open::Node;
            here.node = nodes->size();
            nodes->push_back(std::move(node));
        } else if (name == "locator" && parent.kind == Open::Node) {
            DataFileLocator loc;
            if (!parseLocator(reader, &loc))
                return refuse(DataFileStatus::BadFormat);
            std::vector<DataFileLocator>& locators = (*nodes)[parent.node].locators;
            here.kind = Open::Locator;
            here.node = parent.node;
            here.locator = locators.size();
            locators.push_back(std::move(loc));
        } else if (name == "data" && parent.kind != Open::Other && !parent.dataSeen) {
            parent.dataSeen = true;
            const plat::xml::Document block = reader.copyElement();
            if (block.root().isNull())
                continue; // the pass answers Error next
            DataFileNode& owner = (*nodes)[parent.node];
            (parent.kind == Open::Node ? owner.data : owner.locators[parent.locator].data) =
                block.root().text();
        }
        open.push_back(here);
    }
    return DataFileStatus::Ok;
}

} // namespace internal

using internal::DataFileLocator;
using internal::DataFileNode;
using internal::DataFileStatus;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// The colour a put of a colour read from the file stores: palette-relative RGB.
OLE_COLOR paletteRelative(COLORREF rgb)
{
    return 0x02000000u | (rgb & 0x00FFFFFFu);
}

std::string colourItem(OLE_COLOR colour)
{
    COLORREF rgb = 0;
    if (FAILED(plat::gdi::OleTranslateColor(colour, 0, &rgb)))
        rgb = colour & 0x00FFFFFFu;
    return "#" + internal::dataFileColour(rgb);
}

std::string idItem(LONG id)
{
    return "_" + plat::text::formatLong(id);
}

// The client data a file keeps: a non-empty string.
std::optional<std::string> clientString(const Variant& v)
{
    if (v.vt != VT_BSTR || v.bstrVal.empty())
        return std::nullopt;
    return internal::dataFileText(v.bstrVal.view());
}

bool isBlank(std::string_view s)
{
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

enum class LoadFailure { None, NotFound, TooLarge };

// Reads the whole of the regular file at `path` (symbolic links resolved) into `bytes`.
// Anything else (a device such as /dev/zero, a FIFO, a socket, a folder) is never opened: it
// answers NotFound as a missing file does. A file beyond the size bound answers TooLarge,
// also when it grows past the limit while it is read.
LoadFailure loadRegularFile(const std::string& path, std::string* bytes)
{
    namespace fs = std::filesystem;
    const std::uintmax_t maxBytes = internal::dataFileLimits().bytes;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status))
        return LoadFailure::NotFound;
    // O_NONBLOCK: should the name have been swapped for a FIFO since, the open does not wait
    // for a writer, and the type is checked again on what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return LoadFailure::NotFound;
    const auto result = [&](LoadFailure failure) {
        ::close(fd);
        return failure;
    };
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return result(LoadFailure::NotFound);
    if (opened.st_size < 0 || static_cast<std::uintmax_t>(opened.st_size) > maxBytes)
        return result(LoadFailure::TooLarge);
    // Read straight into the string, one byte more than the size found so that a file that
    // grew since is noticed; the string grows in steps while there is more.
    std::size_t size = 0;
    bytes->resize(static_cast<std::size_t>(opened.st_size) + 1);
    for (;;) {
        if (size == bytes->size())
            bytes->resize(std::min<std::uintmax_t>(maxBytes + 1, bytes->size() * 2 + 65536));
        const ssize_t n = ::read(fd, bytes->data() + size, bytes->size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return result(LoadFailure::NotFound);
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
        if (size > maxBytes)
            return result(LoadFailure::TooLarge);
    }
    bytes->resize(size);
    return result(LoadFailure::None);
}

} // namespace

// --- writing -------------------------------------------------------------------------------

HRESULT ArDataStandard::composeLocator(NodeId parent, NodeId child, bool parentRole,
                                       std::string& out)
{
    LinkId link = 0;
    if (HRESULT h = m_graph->GetLinkBetween(parent, child, &link); FAILED(h))
        return h;
    OLE_COLOR colour = 0;
    LONG style = 0, thickness = 0;
    Variant data;
    HRESULT h = get_LinkColor(link, &colour);
    if (SUCCEEDED(h))
        h = get_LinkStyle(link, &style);
    if (SUCCEEDED(h))
        h = get_LinkThickness(link, &thickness);
    if (SUCCEEDED(h))
        h = get_ClientLinkData(link, &data);
    if (FAILED(h))
        return h;
    out += parentRole ? "\t<locator ROLE=\"parent\" " : "\t<locator ROLE=\"child\" ";
    out += "IDREF=\"" + idItem(parentRole ? child : parent) + "\" ";
    out += "LINKCOLOR=\"" + colourItem(colour) + "\" ";
    // Styles beyond solid and dotted have no word: their number keeps them.
    out += "LINKSTYLE=\"";
    out += style == 0 ? "solid" : style == 1 ? "dotted" : plat::text::formatLong(style);
    out += "\" LINKTHICKNESS=\"" + plat::text::formatLong(thickness);
    if (const auto text = clientString(data)) {
        out += "\">\r\n\t\t<data>\r\n\t\t\t" + *text + "\r\n\t\t</data>\r\n\t</locator>\r\n";
    } else {
        out += "\"/>\r\n";
    }
    return S_OK;
}

HRESULT ArDataStandard::composeNode(NodeId node, std::string& out)
{
    OLE_COLOR fill = 0, text = 0;
    Bstr label, tip;
    Variant data;
    HRESULT h = get_FillColor(node, &fill);
    if (SUCCEEDED(h))
        h = get_TextColor(node, &text);
    if (SUCCEEDED(h))
        h = get_Text(node, &label);
    if (SUCCEEDED(h))
        h = get_ToolTipText(node, &tip);
    if (SUCCEEDED(h))
        h = get_ClientNodeData(node, &data);
    internal::NodeDataRecord* r = nullptr;
    if (SUCCEEDED(h))
        h = nodeRecord(node, &r);
    if (FAILED(h))
        return h;
    // Positions, also of an image given by key: the file keeps no keys.
    const LONG icon = r->images ? r->images->positions[internal::NodeImageBlock::Icon] : -1;
    const LONG thumb = r->images ? r->images->positions[internal::NodeImageBlock::Thumbnail] : -1;

    out += "<node\r\n";
    out += "\tID=\"" + idItem(node) + "\" ";
    out += "NODECOLOR=\"" + colourItem(fill) + "\" ";
    out += "TEXTCOLOR=\"" + colourItem(text) + "\" ";
    out += "IMAGE=\"" + plat::text::formatLong(icon) + "\" ";
    out += "THUMBNAIL=\"" + plat::text::formatLong(thumb) + "\" ";
    if (!label.isNull())
        out += "TEXT=\"" + internal::dataFileText(label.view()) + "\" ";
    if (!tip.isNull())
        out += "TOOLTIPTEXT=\"" + internal::dataFileText(tip.view()) + "\"";
    out += ">\r\n";
    if (const auto block = clientString(data))
        out += "\t<data>\r\n\t\t" + *block + "\r\n\t</data>\r\n";

    // A node's element holds the links to its children; a leaf's holds those to its parents, so
    // a link to a leaf is written in both elements.
    LONG children = 0;
    if (h = m_graph->get_ChildCount(node, &children); FAILED(h))
        return h;
    if (children > 0) {
        NodeId child = 0;
        for (h = m_graph->get_FirstChild(node, &child); SUCCEEDED(h) && child != 0;
             h = m_graph->get_NextChild(node, child, &child))
            if (h = composeLocator(node, child, true, out); FAILED(h))
                return h;
    } else {
        NodeId parent = 0;
        for (h = m_graph->get_FirstParent(node, &parent); SUCCEEDED(h) && parent != 0;
             h = m_graph->get_NextParent(node, parent, &parent))
            if (h = composeLocator(parent, node, false, out); FAILED(h))
                return h;
    }
    if (FAILED(h))
        return h;
    out += "</node>\r\n";
    return S_OK;
}

HRESULT ArDataStandard::composeDataFile(std::string* bytes)
{
    if (!m_graph)
        return raise(arObjectImproperlyInitialized);
    std::string out(internal::kHeader);
    if (HRESULT h = forEachNodeId([&](NodeId node) { return composeNode(node, out); }); FAILED(h))
        return h;
    out += internal::kFooter;
    *bytes = std::move(out);
    return S_OK;
}

HRESULT ArDataStandard::WriteFile(const Bstr& filename)
{
    try {
        std::string bytes;
        if (HRESULT h = composeDataFile(&bytes); FAILED(h))
            return h;
        // A file that cannot be made (missing folder, a folder or device in its place) reads as
        // not found; one that could not be written whole as a failure. The old file stays.
        switch (plat::fs::saveFile(filename.toUtf8(), bytes).stage) {
        case plat::fs::SaveStage::none:
            return S_OK;
        case plat::fs::SaveStage::create:
            return raise(arFileNotFound);
        case plat::fs::SaveStage::write:
            return raise(arFail);
        }
        return raise(arFail);
    } catch (const std::bad_alloc&) {
        return raise(kOutOfMemoryMessage);
    }
}

// --- reading -------------------------------------------------------------------------------

// The reading state shared by the first file and the files its locators link to.
struct ArDataStandard::DataFileRead {
    std::vector<std::string> files; // to read, in order; the first is the one asked for
    std::string folder;             // where linked files are found: the first file's folder
    std::map<LONG, NodeId> ids;     // file id -> graph id
    bool rootPlaced = false;
};

HRESULT ArDataStandard::placeDataFileNodes(const std::vector<DataFileNode>& nodes,
                                           DataFileRead& read)
{
    NodeId root = 0;
    if (HRESULT h = m_graph->get_Root(&root); FAILED(h))
        return h;
    const auto mapped = [&](LONG fileId) -> NodeId {
        const auto it = read.ids.find(fileId);
        return it == read.ids.end() ? 0 : it->second;
    };
    const auto addChild = [&](NodeId parent, LONG fileId) -> HRESULT {
        NodeId child = 0;
        if (HRESULT h = m_graph->AddChild(parent, Variant::fromBool(VARIANT_FALSE), &child);
            FAILED(h))
            return h;
        if (child == 0)
            return raise(arObjectImproperlyInitialized);
        read.ids[fileId] = child;
        return S_OK;
    };
    const auto addLink = [&](NodeId from, NodeId to) -> HRESULT {
        LinkId link = 0;
        HRESULT h = m_graph->AddLink(from, to, &link);
        return h == moduleErrorCode(arLinkAlreadyExists) ? S_OK : h;
    };

    // Pass over the elements until every link is placed. A pass places what hangs below nodes
    // placed so far, so a file listing children before their parents takes several; a pass
    // that places nothing new shows that the rest can never be placed.
    for (;;) {
        bool incomplete = false;
        bool progress = false;
        for (const DataFileNode& node : nodes) {
            if (!read.rootPlaced) {
                read.ids[node.id] = root;
                read.rootPlaced = true;
                progress = true;
            }
            for (const DataFileLocator& loc : node.locators) {
                const NodeId self = mapped(node.id);
                const NodeId other = mapped(loc.other);
                HRESULT h = S_OK;
                if (loc.parentRole) {
                    if (!self)
                        incomplete = true;
                    else if (!other)
                        h = addChild(self, loc.other), progress = true;
                    else
                        h = addLink(self, other);
                } else {
                    if (!other)
                        incomplete = true;
                    else if (!self)
                        h = addChild(other, node.id), progress = true;
                    else
                        h = addLink(other, self);
                }
                if (FAILED(h))
                    return raise(arObjectImproperlyInitialized);
            }
        }
        if (!incomplete)
            return S_OK;
        if (!progress)
            return raise(arObjectImproperlyInitialized);
    }
}

HRESULT ArDataStandard::applyDataFileAttributes(const std::vector<DataFileNode>& nodes,
                                                DataFileRead& read)
{
    namespace fs = std::filesystem;
    for (const DataFileNode& node : nodes) {
        const auto self = read.ids.find(node.id);
        for (const DataFileLocator& loc : node.locators) {
            if (loc.href.empty())
                continue;
            const fs::path href(loc.href);
            const std::string file = (href.is_absolute() ? href : fs::path(read.folder) / href)
                                         .lexically_normal()
                                         .string();
            if (std::find(read.files.begin(), read.files.end(), file) == read.files.end())
                read.files.push_back(file);
        }
        if (self == read.ids.end())
            continue;
        // Each put answers for itself; a value the store refuses (an image position the
        // collection lacks, say) leaves that attribute as it was and the rest still go in.
        const NodeId id = self->second;
        if (node.fill)
            put_FillColor(id, paletteRelative(*node.fill));
        if (node.text)
            put_Text(id, Bstr::fromUtf8(*node.text));
        if (node.toolTip)
            put_ToolTipText(id, Bstr::fromUtf8(*node.toolTip));
        if (node.textColour)
            put_TextColor(id, paletteRelative(*node.textColour));
        if (node.data)
            put_ClientNodeData(id, Variant::fromUtf8(*node.data));
        if (node.image >= 0)
            put_Icon(id, Variant(node.image));
        if (node.thumbnail >= 0)
            put_Thumbnail(id, Variant(node.thumbnail));
        for (const DataFileLocator& loc : node.locators) {
            const auto other = read.ids.find(loc.other);
            if (other == read.ids.end())
                continue;
            LinkId link = 0;
            const NodeId parent = loc.parentRole ? id : other->second;
            const NodeId child = loc.parentRole ? other->second : id;
            if (HRESULT h = m_graph->GetLinkBetween(parent, child, &link); FAILED(h))
                return h;
            if (link == 0)
                continue;
            put_LinkColor(link, paletteRelative(loc.colour));
            put_LinkStyle(link, loc.style);
            put_LinkThickness(link, loc.thickness);
            if (loc.data)
                put_ClientLinkData(link, Variant::fromUtf8(*loc.data));
        }
    }
    return S_OK;
}

HRESULT ArDataStandard::readDataFiles(DataFileRead& read, bool* graphChanged)
{
    std::vector<DataFileNode> nodes;
    for (std::size_t i = 0; i < read.files.size(); ++i) {
        // The first file and every linked one alike: only a regular file is read, and only up
        // to the size limit.
        std::string bytes;
        switch (loadRegularFile(read.files[i], &bytes)) {
        case LoadFailure::None:
            break;
        case LoadFailure::NotFound:
            return raise(arFileNotFound);
        case LoadFailure::TooLarge:
            return raise(arXmlBadFormat);
        }
        switch (internal::parseDataFile(bytes, &nodes)) {
        case DataFileStatus::Ok:
            break;
        case DataFileStatus::Utf16:
            return raise(arUnicodeVersionNotUsed);
        case DataFileStatus::BadFormat:
            return raise(arXmlBadFormat);
        case DataFileStatus::OutOfMemory:
            return raise(kOutOfMemoryMessage);
        }
        // Only a file that parsed clears the graph: a bad first file leaves it as it was.
        // Linked files add to what the first one built, sharing its ids.
        if (i == 0) {
            if (HRESULT h = m_graph->Clear(); FAILED(h))
                return h;
            *graphChanged = true;
        }
        if (HRESULT h = placeDataFileNodes(nodes, read); FAILED(h))
            return h;
        if (HRESULT h = applyDataFileAttributes(nodes, read); FAILED(h))
            return h;
    }
    return S_OK;
}

HRESULT ArDataStandard::ReadFile(const Bstr& filename)
{
    const std::string name = filename.toUtf8();
    if (isBlank(name))
        return S_OK;
    // A name without a folder reads nothing: linked files are found beside the first one.
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return S_FALSE;
    if (!m_graph)
        return raise(arObjectImproperlyInitialized);
    bool graphChanged = false;
    HRESULT result = S_OK;
    try {
        DataFileRead read;
        read.folder = name.substr(0, slash + 1);
        read.files.push_back(std::filesystem::path(name).lexically_normal().string());
        result = readDataFiles(read, &graphChanged);
    } catch (const std::bad_alloc&) {
        result = raise(kOutOfMemoryMessage);
    }
    // A read that failed after the graph was cleared leaves it empty rather than half built.
    if (FAILED(result) && graphChanged) {
        plat::com::ErrorRecord error;
        const bool hadError = plat::com::takeErrorInfo(error);
        m_graph->Clear();
        if (hadError)
            plat::com::setErrorInfo(error);
    }
    if (graphChanged)
        notifyInvalidateView();
    return result;
}

} // namespace arbrix
