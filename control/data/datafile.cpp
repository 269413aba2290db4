// SPDX-License-Identifier: MIT
// The data tree file: its text forms, its parser, and ArDataStandard's ReadFile and WriteFile.
#include "control/data/datafile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <unordered_map>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "control/data/datastandard.h"
#include "control/module/errors.h"
#include "platform/com/enumvariant.h"
#include "platform/fs/atomicfile.h"
#include "platform/fs/readat.h"
#include "platform/gdi/color.h"
#include "platform/text/numbers.h"
#include "platform/text/utf.h"
#include "platform/text/windows1252.h"
#include "platform/xml/document.h"
#include "platform/xml/plainreader.h"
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

// The declaration the parser is given in place of the file's own.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";

// Where the file's declaration closes (its "?>"): its first word ends in "<?xml". npos when the
// file does not begin with an XML declaration.
std::size_t declarationEnd(std::string_view bytes)
{
    std::size_t begin = 0;
    while (begin < bytes.size() && isDelimiter(bytes[begin]))
        ++begin;
    std::size_t end = begin;
    while (end < bytes.size() && !isDelimiter(bytes[end]))
        ++end;
    if (!endsWithIgnoringCase(bytes.substr(begin, end - begin), "<?xml"))
        return std::string_view::npos;
    return bytes.find("?>", end);
}

// The document an XML parser can take. Files of this kind begin with a declaration that is not
// XML ("rmd" is no pseudo-attribute) and name no encoding although they are in the ANSI code
// page, and older writers left '&' in texts unescaped: the declaration is replaced by one naming
// the code page, and a lone '&' becomes "&amp;". Anything before the declaration in its first
// word (a byte-order mark, say) is dropped. Answers false when the file does not begin with an
// XML declaration.
bool mendDocument(std::string_view bytes, std::string* out)
{
    const std::size_t close = declarationEnd(bytes);
    if (close == std::string_view::npos)
        return false;
    out->assign(kDeclaration);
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
    // Ids and sizes are nearly always a few plain digits, image positions -1: read those at
    // once.
    const bool negative = s.front() == '-';
    if (LONG v = 0; plat::text::parsePlainDecimal(s.substr(negative ? 1 : 0), &v)) {
        *value = negative ? -v : v;
        return true;
    }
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

// A byte's value as a hexadecimal digit; kNotHex for any other byte.
constexpr unsigned char kNotHex = 0x10;
constexpr std::array<unsigned char, 256> kHexValue = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] = c >= '0' && c <= '9'   ? c - '0'
                                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                : kNotHex;
    return t;
}();

// "#rrggbb" to a COLORREF. Every node and link of a file has one or two: the digits are looked
// up in a table, all six before any is judged.
bool parseColour(std::string_view s, COLORREF* rgb)
{
    if (s.size() != 7 || s[0] != '#')
        return false;
    unsigned char d[6];
    unsigned char any = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        d[i] = kHexValue[static_cast<unsigned char>(s[i + 1])];
        any |= d[i];
    }
    if (any & kNotHex)
        return false;
    const auto byte = [&](std::size_t at) { return COLORREF((d[at] << 4) | d[at + 1]); };
    *rgb = byte(0) | (byte(2) << 8) | (byte(4) << 16);
    return true;
}

// Whether `a` is the lower-case word `lower` in any case, the word as written tried first.
template <std::size_t N>
bool equalsIgnoringCase(std::string_view a, const char (&lower)[N])
{
    return a.size() == N - 1 && (std::memcmp(a.data(), lower, N - 1) == 0 ||
                                 endsWithIgnoringCase(a, std::string_view(lower, N - 1)));
}

// Whether an attribute's name is `name`, compared at a length known when compiled: millions of
// names are looked at in a large file.
template <std::size_t N>
bool named(std::string_view n, const char (&name)[N])
{
    return n.size() == N - 1 && std::memcmp(n.data(), name, N - 1) == 0;
}

// Keeps an attribute's value in the model's texts. Past 4 GiB of texts, which no file within the
// size bound comes near, there is no memory for the model.
DataFileText keep(DataFileModel& model, std::string_view value)
{
    if (model.texts.size() + value.size() >= DataFileText::kAbsent)
        throw std::bad_alloc();
    DataFileText t{static_cast<std::uint32_t>(model.texts.size()),
                   static_cast<std::uint32_t>(value.size())};
    model.texts.insert(model.texts.end(), value.begin(), value.end());
    return t;
}

LONG linkStyle(std::string_view s, bool* ok)
{
    if (equalsIgnoringCase(s, "solid"))
        return 0;
    if (equalsIgnoringCase(s, "dotted"))
        return 1;
    LONG v = 0;
    *ok = parseNumber(s, &v);
    return v;
}

// A locator element's attributes, each looked at once. False when ROLE or IDREF is missing or
// any value is malformed.
bool parseLocator(std::span<const plat::xml::Attribute> attributes, DataFileModel& model,
                  DataFileLocator* loc)
{
    bool ok = true;
    std::optional<std::string_view> role, idref;
    for (const plat::xml::Attribute& a : attributes) {
        const std::string_view n = a.name;
        if (named(n, "ROLE"))
            role = a.value;
        else if (named(n, "IDREF"))
            idref = a.value;
        else if (named(n, "LINKCOLOR"))
            ok = ok && parseColour(a.value, &loc->colour);
        else if (named(n, "LINKSTYLE"))
            loc->style = linkStyle(a.value, &ok);
        else if (named(n, "LINKTHICKNESS"))
            ok = ok && parseNumber(a.value, &loc->thickness);
        else if (named(n, "HREF") && !a.value.empty())
            model.extraFor(&loc->extra).href = keep(model, a.value);
        if (!ok)
            return false;
    }
    if (!role || !parseId(idref, &loc->other))
        return false;
    if (equalsIgnoringCase(*role, "parent"))
        loc->parentRole = true;
    else if (!equalsIgnoringCase(*role, "child"))
        return false;
    return true;
}

bool parseNode(std::span<const plat::xml::Attribute> attributes, DataFileModel& model,
               DataFileNode* node)
{
    bool ok = true;
    std::optional<std::string_view> id;
    for (const plat::xml::Attribute& a : attributes) {
        const std::string_view n = a.name;
        if (named(n, "ID")) {
            id = a.value;
        } else if (named(n, "NODECOLOR")) {
            ok = parseColour(a.value, &node->fill);
            node->hasFill = true;
        } else if (named(n, "TEXTCOLOR")) {
            ok = parseColour(a.value, &node->textColour);
            node->hasTextColour = true;
        } else if (named(n, "IMAGE")) {
            ok = parseNumber(a.value, &node->image);
        } else if (named(n, "THUMBNAIL")) {
            ok = parseNumber(a.value, &node->thumbnail);
        } else if (named(n, "TEXT")) {
            node->text = keep(model, a.value);
        } else if (named(n, "TOOLTIPTEXT")) {
            model.extraFor(&node->extra).toolTip = keep(model, a.value);
        }
        if (!ok)
            return false;
    }
    return parseId(id, &node->id);
}

// The document an XML parser can take, made in place: the file's declaration gives way to the
// one mendDocument() writes, in the room the bytes keep before them, so a large file is not
// copied. Answers false when the file needs more than that (a lone '&'); mendDocument() then
// makes the copy.
bool mendInPlace(DataFileBytes& file, std::string_view* document)
{
    const std::string_view bytes = file.view();
    const std::size_t close = declarationEnd(bytes);
    if (close == std::string_view::npos)
        return false;
    const std::string_view rest = bytes.substr(close + 2);
    for (std::size_t amp = rest.find('&'); amp != std::string_view::npos;
         amp = rest.find('&', amp + 1))
        if (!startsReference(rest, amp + 1))
            return false;
    static_assert(kDeclaration.size() <= DataFileBytes::kRoom);
    char* start = file.data() + close + 2 - kDeclaration.size();
    std::copy(kDeclaration.begin(), kDeclaration.end(), start);
    *document = std::string_view(start, kDeclaration.size() + rest.size());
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

unsigned dataFileThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

DataFileLimits& dataFileLimits()
{
    static DataFileLimits limits;
    return limits;
}

void DataFileModel::clear()
{
    nodes.clear();
    locators.clear();
    texts.clear();
    extras.clear();
}

namespace {

// A block this large is mapped on its own, in whole huge pages.
constexpr std::size_t kLargeBlock = std::size_t{4} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t mappedSize(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

void* allocateLarge(std::size_t bytes)
{
    if (bytes < kLargeBlock)
        return ::operator new(bytes);
    // Mapped one huge page larger, then trimmed to a huge-page boundary at both ends.
    const std::size_t size = mappedSize(bytes);
    void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* raw = static_cast<char*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    const std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
    if (head > 0)
        ::munmap(raw, head);
    if (kHugePage - head > 0)
        ::munmap(raw + head + size, kHugePage - head);
    char* block = raw + head;
    // Only advice: without huge pages the block works the same, 4 KiB at a time.
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void releaseLarge(void* block, std::size_t bytes)
{
    if (!block)
        return;
    if (bytes < kLargeBlock)
        ::operator delete(block);
    else
        ::munmap(block, mappedSize(bytes));
}

DataFileBytes::~DataFileBytes()
{
    releaseLarge(m_block, m_block ? kRoom + m_capacity : 0);
}

void DataFileBytes::reserve(std::size_t capacity)
{
    if (m_block && capacity <= m_capacity)
        return;
    // The bytes are left as they are: the read that fills them is their first touch.
    char* block = static_cast<char*>(allocateLarge(kRoom + capacity));
    if (m_size > 0)
        std::copy(data(), data() + m_size, block + kRoom);
    releaseLarge(m_block, m_block ? kRoom + m_capacity : 0);
    m_block = block;
    m_capacity = capacity;
}

namespace {

enum class Step { Start, End, Done, Error, OutOfMemory, GiveWay };

// The two readers' steps in one form.
Step step(plat::xml::StreamReader& reader)
{
    switch (reader.next()) {
    case plat::xml::Token::Start:
        return Step::Start;
    case plat::xml::Token::End:
        return Step::End;
    case plat::xml::Token::Done:
        return Step::Done;
    case plat::xml::Token::Error:
        break;
    }
    return reader.error().status == plat::xml::Status::OutOfMemory ? Step::OutOfMemory
                                                                   : Step::Error;
}

Step step(plat::xml::PlainReader& reader)
{
    switch (reader.next()) {
    case plat::xml::PlainToken::Start:
        return Step::Start;
    case plat::xml::PlainToken::End:
        return Step::End;
    case plat::xml::PlainToken::Done:
        return Step::Done;
    case plat::xml::PlainToken::GiveWay:
        break;
    }
    return Step::GiveWay;
}

// The text of the current element; false when it is not well-formed (or the plain reader
// leaves it to the parser), which the next step then says.
bool elementText(plat::xml::StreamReader& reader, std::string* text)
{
    const plat::xml::Document block = reader.copyElement();
    if (block.root().isNull())
        return false;
    *text = block.root().text();
    return true;
}

bool elementText(plat::xml::PlainReader& reader, std::string* text)
{
    return reader.elementText(text);
}

// One pass over the elements, no tree: a node element anywhere below the document element is a
// node, a locator directly inside one is its link, and the first data element directly inside
// either is its data block. When the plain reader leaves the document to the parser, `gaveWay`
// is set (and what was read so far is to be dropped). A part of a file read on its own begins
// `insideData`, inside the document element, and says in `elementsRead` how many it read.
template <class Reader>
DataFileStatus readModel(Reader& reader, DataFileModel* model, const DataFileLimits& limits,
                         bool* gaveWay, bool insideData = false,
                         std::uintmax_t* elementsRead = nullptr)
{
    struct Open {
        enum Kind { Other, Node, Locator } kind = Other;
        std::uint32_t node = 0;    // Node, Locator: the node's index in the model
        std::uint32_t locator = 0; // Locator: its index in the model's locators
        bool dataSeen = false;
    };
    std::vector<Open> open;
    if (insideData)
        open.push_back({});
    std::uintmax_t elements = 0;
    // A node element inside another's, between its locators, leaves them apart; they are put
    // together at the end.
    bool grouped = true;
    std::string text;
    for (;;) {
        const Step t = step(reader);
        if (t == Step::Done)
            break;
        if (t == Step::GiveWay)
            *gaveWay = true;
        if (t == Step::Error || t == Step::GiveWay)
            return DataFileStatus::BadFormat;
        if (t == Step::OutOfMemory)
            return DataFileStatus::OutOfMemory;
        if (t == Step::End) {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        if (++elements > limits.elements)
            return DataFileStatus::BadFormat;
        const std::string_view name = reader.name();
        if (open.empty()) {
            if (name != "data")
                return DataFileStatus::BadFormat;
            open.push_back({});
            continue;
        }
        Open& parent = open.back();
        Open here;
        if (name == "node") {
            DataFileNode node;
            if (!parseNode(reader.attributes(), *model, &node))
                return DataFileStatus::BadFormat;
            here.kind = Open::Node;
            here.node = static_cast<std::uint32_t>(model->nodes.size());
            model->nodes.push_back(node);
        } else if (name == "locator" && parent.kind == Open::Node) {
            DataFileLocator loc;
            loc.node = parent.node;
            if (!parseLocator(reader.attributes(), *model, &loc))
                return DataFileStatus::BadFormat;
            DataFileNode& owner = model->nodes[parent.node];
            if (!model->locators.empty() &&
                (model->locators.back().node > parent.node ||
                 (owner.locatorCount > 0 && model->locators.back().node != parent.node)))
                grouped = false;
            ++owner.locatorCount;
            here.kind = Open::Locator;
            here.node = parent.node;
            here.locator = static_cast<std::uint32_t>(model->locators.size());
            model->locators.push_back(loc);
        } else if (name == "data" && parent.kind != Open::Other && !parent.dataSeen) {
            parent.dataSeen = true;
            if (!elementText(reader, &text))
                continue; // the next step says why
            const DataFileText kept = keep(*model, text);
            std::uint32_t& extra = parent.kind == Open::Node
                                       ? model->nodes[parent.node].extra
                                       : model->locators[parent.locator].extra;
            model->extraFor(&extra).data = kept;
        }
        open.push_back(here);
    }
    if (elementsRead)
        *elementsRead = elements;
    if (!grouped)
        std::stable_sort(
            model->locators.begin(), model->locators.end(),
            [](const DataFileLocator& a, const DataFileLocator& b) { return a.node < b.node; });
    // Locators are in node order now, each node's in file order.
    std::uint32_t first = 0;
    for (DataFileNode& node : model->nodes) {
        node.firstLocator = first;
        first += node.locatorCount;
    }
    return DataFileStatus::Ok;
}

// The bytes of a data file after its declaration, read a piece at a time and decoded as the
// parser's document holds them (the code page's bytes as UTF-8), behind the declaration the
// parser is given in place of the file's own. It stops on a read error, past the size bound (a
// file that grew) and once the document passes the size the parser takes; failed() then says
// so.
class FileSource final : public plat::xml::PlainSource {
public:
    FileSource(int fd, std::uintmax_t from, std::uintmax_t maxBytes, std::size_t piece)
        : m_fd(fd)
        , m_offset(from)
        , m_maxBytes(maxBytes)
        , m_piece(std::max<std::size_t>(piece, 1))
        , m_out(kDeclaration)
    {}

    static constexpr std::uintmax_t kToTheEnd = ~std::uintmax_t{0};

    // A part of the document: the file's bytes from `from` up to `until` (to its end when
    // `until` is kToTheEnd), behind the declaration only when `first`. It also stops, failed, when
    // the file ends before `until` and once `stop` is set.
    FileSource(int fd, std::uintmax_t from, std::uintmax_t until, bool first,
               std::uintmax_t maxBytes, std::size_t piece, const std::atomic<bool>* stop)
        : FileSource(fd, from, maxBytes, piece)
    {
        m_until = until;
        m_stop = stop;
        if (!first)
            m_out.clear();
    }

    bool failed() const { return m_failed; }
    // The document's bytes given so far.
    std::uintmax_t given() const { return m_given; }
    // The offset in the file read up to.
    std::uintmax_t offset() const { return m_offset; }

    std::size_t read(char* to, std::size_t room) override
    {
        if (m_stop && m_stop->load(std::memory_order_relaxed)) {
            m_failed = true;
            m_ended = true;
            return 0;
        }
        std::size_t n = 0;
        if (m_outAt < m_out.size()) {
            n = std::min(room, m_out.size() - m_outAt);
            std::memcpy(to, m_out.data() + m_outAt, n);
            m_outAt += n;
        } else if (!m_ended) {
            n = fetch(to, std::min(room, m_piece));
        }
        m_given += n;
        if (m_given > static_cast<std::uintmax_t>(INT_MAX)) {
            m_failed = true;
            n = 0;
        }
        if (n == 0) {
            m_ended = true;
            m_out.clear();
            m_outAt = 0;
        }
        return n;
    }

private:
    // Reads straight into `to`; the bytes after the first one above ASCII are decoded into
    // m_out, and as many of them as fit follow the plain ones.
    std::size_t fetch(char* to, std::size_t room)
    {
        if (m_until != kToTheEnd)
            room = static_cast<std::size_t>(std::min<std::uintmax_t>(room, m_until - m_offset));
        if (room == 0)
            return 0;
        std::size_t n = 0;
        if (!plat::fs::readAt(m_fd, to, room, m_offset, n)) {
            m_failed = true;
            return 0;
        }
        if (n == 0) {
            m_failed = m_until != kToTheEnd;
            return 0;
        }
        if (m_offset + n > m_maxBytes) {
            m_failed = true;
            return 0;
        }
        m_offset += n;
        const std::size_t ascii = plat::text::asciiPrefix(std::string_view(to, n));
        if (ascii == n)
            return n;
        m_out = plat::text::ansiToUtf8(std::string_view(to + ascii, n - ascii));
        m_outAt = std::min(room - ascii, m_out.size());
        std::memcpy(to + ascii, m_out.data(), m_outAt);
        return ascii + m_outAt;
    }

    int m_fd;
    std::uintmax_t m_offset; // in the file
    std::uintmax_t m_until = kToTheEnd;
    const std::atomic<bool>* m_stop = nullptr;
    std::uintmax_t m_maxBytes;
    std::size_t m_piece;
    std::string m_out; // decoded bytes not yet given, from m_outAt
    std::size_t m_outAt = 0;
    std::uintmax_t m_given = 0; // the document's bytes given so far
    bool m_ended = false;
    bool m_failed = false;
};

// Room in the model for what a file as its writer makes it holds (about 300 bytes a node, two
// locators a node), so the vectors are not copied as they grow; any other file grows them.
void reserveFor(std::uintmax_t documentBytes, DataFileModel* model)
{
    model->nodes.reserve(static_cast<std::size_t>(documentBytes / 256));
    model->locators.reserve(static_cast<std::size_t>(documentBytes / 128));
    model->texts.reserve(static_cast<std::size_t>(documentBytes / 32));
}

// --- a large file read in parts ---
//
// A file its writers make lists its node elements one to a line directly inside the document
// element. Split at the starts of such lines, its parts are read several at once, each on its
// own, every part but the first from inside the document element and every part but the last to
// inside it, and their models are joined. The join is the model one pass makes: where every part
// reads cleanly, the first ending with the document element (named "data") open and each next
// one beginning where the one before ended, the pass is in the same state at each split as the
// part after it begins in, and reads the same steps. A part that cannot say so (it gives way, a
// value is refused, it ends at another depth, the bounds are crossed only in the sum, the file
// changed) has the parts thrown away, and the file is read in one pass, which gives the verdict.

// A part of the file: from its first byte to the next part's.
struct FilePart {
    std::uintmax_t from = 0;
    std::uintmax_t until = 0;
    bool first = false;
    bool last = false;
    DataFileModel own;              // the model of every part but the first
    DataFileModel* model = nullptr; // where it is read to
    std::uintmax_t elements = 0;
    std::uintmax_t given = 0; // the document's bytes it gave
    std::uintmax_t end = 0;   // the offset in the file it read to
    bool clean = false;
};

void readPart(int fd, FilePart& part, const DataFileLimits& limits, std::atomic<bool>& stop)
{
    try {
        // The first part's model has room for the whole file's.
        if (!part.first)
            reserveFor(part.until - part.from, part.model);
        FileSource source(fd, part.from, part.last ? FileSource::kToTheEnd : part.until, part.first,
                          limits.bytes, limits.piece, &stop);
        plat::xml::PlainPart where;
        if (!part.first)
            where.openAtStart = {"data"};
        if (!part.last) {
            where.endsInside = true;
            where.openAtEnd = {"data"};
        }
        bool gaveWay = false;
        DataFileStatus status = DataFileStatus::Ok;
        {
            plat::xml::PlainReader plain(source, limits.piece, where);
            status = readModel(plain, part.model, limits, &gaveWay, !part.first, &part.elements);
        }
        part.clean = status == DataFileStatus::Ok && !source.failed();
        part.given = source.given();
        part.end = source.offset();
    } catch (...) {
        // Whatever a part meets (no memory, say), the pass meets too and answers for.
        part.clean = false;
    }
    // The others need read no further.
    if (!part.clean)
        stop.store(true, std::memory_order_relaxed);
}

// A file is read in this many parts at most, however small they are asked to be.
constexpr std::uintmax_t kMostParts = 4096;
// How far from where it is looked for a part's start may be.
constexpr std::uintmax_t kReach = std::uintmax_t{1} << 20;

constexpr std::uintmax_t kNoStart = ~std::uintmax_t{0};

// Where a part may begin, looked for from `at` on and within kReach of it: the '<' of a line
// that begins a node element. kNoStart when there is none.
std::uintmax_t partStart(int fd, std::uintmax_t at)
{
    constexpr std::string_view kLine = "\n<node";
    // A node element takes a few hundred bytes: the first look nearly always finds one.
    constexpr std::size_t kLook = std::size_t{4} << 10;
    std::string look(kLook, '\0');
    // Each look begins at the byte before the one to try first, for the line end.
    for (std::uintmax_t from = at - 1; from < at + kReach; from += kLook - kLine.size()) {
        std::size_t got = 0;
        if (!plat::fs::readAt(fd, look.data(), look.size(), from, got))
            return kNoStart;
        const std::string_view bytes(look.data(), got);
        for (std::size_t i = bytes.find(kLine); i != std::string_view::npos;
             i = bytes.find(kLine, i + 1)) {
            const std::size_t after = i + kLine.size();
            if (after == bytes.size())
                break;
            const char c = bytes[after];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/')
                return from + i + 1;
        }
        if (got < look.size())
            return kNoStart;
    }
    return kNoStart;
}

// Runs job(k) for every k below `count`, each on a thread of its own but the first, which runs
// here, as does any no thread could be started for.
template <class Job>
void onThreads(std::size_t count, const Job& job)
{
    std::vector<std::thread> threads;
    std::size_t started = 1;
    try {
        threads.reserve(count - std::min(count, started));
        for (; started < count; ++started)
            threads.emplace_back([&job, started] { job(started); });
    } catch (const std::exception&) {
        // The jobs no thread took are run here.
    }
    std::exception_ptr failure;
    try {
        if (count > 0)
            job(0);
        for (std::size_t k = started; k < count; ++k)
            job(k);
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::thread& t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Where a part's model goes in the joined one: the sizes of the parts' before it.
struct PartBase {
    std::uint32_t node = 0;
    std::uint32_t locator = 0;
    std::uint32_t text = 0;
    std::uint32_t extra = 0;
};

// Copies the model of a part into `to` at `base`, which `to` holds already, its indices and
// text offsets moved along.
void placePart(DataFileModel& to, const DataFileModel& from, const PartBase& base)
{
    const auto text = [&](DataFileText t) {
        if (t.present())
            t.at += base.text;
        return t;
    };
    const auto extra = [&](std::uint32_t at) {
        return at == DataFileExtra::kNone ? at : at + base.extra;
    };
    std::copy(from.texts.begin(), from.texts.end(), to.texts.begin() + base.text);
    auto extras = to.extras.begin() + base.extra;
    for (const DataFileExtra& e : from.extras)
        *extras++ = {text(e.toolTip), text(e.data), text(e.href)};
    auto nodes = to.nodes.begin() + base.node;
    for (DataFileNode n : from.nodes) {
        n.text = text(n.text);
        n.extra = extra(n.extra);
        n.firstLocator += base.locator;
        *nodes++ = n;
    }
    auto locators = to.locators.begin() + base.locator;
    for (DataFileLocator l : from.locators) {
        l.node += base.node;
        l.extra = extra(l.extra);
        *locators++ = l;
    }
}

// Reads the document of the file open at `fd` (`size` bytes when opened), which begins at
// `start`, in parts into `model`. False, with `model` to be cleared, when the parts do not give
// the model one pass gives, or the file is too small to be worth parting.
bool readInParts(int fd, std::uintmax_t size, std::uintmax_t start, DataFileModel* model,
                 const DataFileLimits& limits)
{
    const std::uintmax_t document = size - start;
    if (limits.threads < 2 || limits.partBytes == 0)
        return false;
    const auto count =
        static_cast<std::size_t>(std::min<std::uintmax_t>(document / limits.partBytes, kMostParts));
    if (count < 2)
        return false;
    std::vector<std::uintmax_t> starts{start};
    for (std::size_t k = 1; k < count; ++k) {
        const std::uintmax_t at = std::max(start + document * k / count, starts.back() + 1);
        if (at >= size)
            break;
        const std::uintmax_t next = partStart(fd, at);
        if (next != kNoStart && next < size)
            starts.push_back(next);
        else if (at + kReach >= size)
            break; // none to the end
    }
    if (starts.size() < 2)
        return false;

    std::vector<FilePart> parts(starts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        FilePart& part = parts[k];
        part.from = starts[k];
        part.first = k == 0;
        part.last = k + 1 == parts.size();
        part.until = part.last ? size : starts[k + 1];
        part.model = part.first ? model : &part.own;
    }
    // The parts are many more than the threads, and each thread takes the next part not taken
    // as it finishes one: a thread that starts late or runs slowly (the machine is busy) holds
    // up the others by a part at most.
    const std::size_t threads = std::min<std::size_t>(limits.threads, parts.size());
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> next{0};
    onThreads(threads, [&](std::size_t) {
        for (std::size_t k; (k = next.fetch_add(1)) < parts.size();)
            readPart(fd, parts[k], limits, stop);
    });

    std::uintmax_t elements = 0;
    std::uintmax_t given = 0;
    std::vector<PartBase> bases(parts.size());
    std::uintmax_t nodes = 0, locators = 0, texts = 0, extras = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const FilePart& part = parts[k];
        if (!part.clean)
            return false;
        elements += part.elements;
        given += part.given;
        // Within 32 bits: the element bound keeps the counts so, and the texts are checked.
        bases[k] = {static_cast<std::uint32_t>(nodes), static_cast<std::uint32_t>(locators),
                    static_cast<std::uint32_t>(texts), static_cast<std::uint32_t>(extras)};
        nodes += part.model->nodes.size();
        locators += part.model->locators.size();
        texts += part.model->texts.size();
        extras += part.model->extras.size();
    }
    if (elements > limits.elements || given > static_cast<std::uintmax_t>(INT_MAX) ||
        texts >= DataFileText::kAbsent || parts.back().end != size)
        return false;
    // The first part's model is the joined one's start; the others are copied in after it, on
    // the threads again, into room made once.
    try {
        model->nodes.resize(static_cast<std::size_t>(nodes));
        model->locators.resize(static_cast<std::size_t>(locators));
        model->texts.resize(static_cast<std::size_t>(texts));
        model->extras.resize(static_cast<std::size_t>(extras));
    } catch (const std::bad_alloc&) {
        // One pass needs less memory.
        return false;
    }
    next = 1;
    onThreads(threads, [&](std::size_t) {
        for (std::size_t k; (k = next.fetch_add(1)) < parts.size();)
            placePart(*model, parts[k].own, bases[k]);
    });
    return true;
}

} // namespace

namespace {

constexpr std::uintmax_t kNoDocument = ~std::uintmax_t{0};

// Where the document of the file open at `fd` begins, just after its declaration, with room
// in `model` for a file of `size` bytes. kNoDocument when it is to be read whole.
std::uintmax_t documentStart(int fd, std::uintmax_t size, DataFileModel* model)
{
    model->clear();
    // The encoding check and the declaration look at the head of the file only, which holds
    // both in any file its writers make; a declaration that runs past it is read whole.
    constexpr std::size_t kHead = 4096;
    std::string head(kHead, '\0');
    std::size_t got = 0;
    if (!plat::fs::readAt(fd, head.data(), head.size(), 0, got))
        return kNoDocument;
    head.resize(got);
    // Found in the head, the declaration's end is where the whole file has it.
    const std::size_t close = declarationEnd(head);
    if (looksLikeUtf16(head) || close == std::string_view::npos)
        return kNoDocument;
    reserveFor(kDeclaration.size() + (size > close + 2 ? size - close - 2 : 0), model);
    return close + 2;
}

} // namespace

bool parseDataFileInParts(int fd, std::uintmax_t size, DataFileModel* model,
                          const DataFileLimits& limits)
{
    const std::uintmax_t start = documentStart(fd, size, model);
    if (start != kNoDocument && size > start && readInParts(fd, size, start, model, limits))
        return true;
    model->clear();
    return false;
}

bool parseDataFileInPieces(int fd, std::uintmax_t size, DataFileModel* model,
                           const DataFileLimits& limits)
{
    const std::uintmax_t start = documentStart(fd, size, model);
    if (start == kNoDocument)
        return false;
    if (size > start && readInParts(fd, size, start, model, limits))
        return true;
    model->clear();
    FileSource source(fd, start, limits.bytes, limits.piece);
    bool gaveWay = false;
    DataFileStatus status = DataFileStatus::Ok;
    {
        plat::xml::PlainReader plain(source, limits.piece);
        status = readModel(plain, model, limits, &gaveWay);
    }
    if (status == DataFileStatus::Ok && !source.failed())
        return true;
    model->clear();
    return false;
}

DataFileStatus parseDataFile(DataFileBytes& bytes, DataFileModel* model,
                             const DataFileLimits& limits)
{
    model->clear();
    if (looksLikeUtf16(bytes.view()))
        return DataFileStatus::Utf16;
    std::string_view mended;
    std::string copy;
    if (mendInPlace(bytes, &mended)) {
        // mended is in `bytes`.
    } else if (mendDocument(bytes.view(), &copy)) {
        mended = copy;
    } else {
        return DataFileStatus::BadFormat;
    }
    const plat::xml::DocumentBytes document = plat::xml::borrowDocument(mended);
    const auto reserve = [&] { reserveFor(mended.size(), model); };
    reserve();
    // The files a writer makes are plain XML, which the plain reader takes at several times the
    // parser's pace; anything it leaves to the parser is read again from the start by the
    // parser, which gives the verdict (and the same values: the two read alike).
    bool gaveWay = false;
    DataFileStatus status = DataFileStatus::Ok;
    {
        plat::xml::PlainReader plain(document);
        status = readModel(plain, model, limits, &gaveWay);
    }
    if (gaveWay) {
        model->clear();
        reserve();
        plat::xml::StreamReader reader(document);
        status = readModel(reader, model, limits, &gaveWay);
    }
    if (status != DataFileStatus::Ok)
        model->clear();
    return status;
}

} // namespace internal

using internal::DataFileBytes;
using internal::DataFileLocator;
using internal::DataFileModel;
using internal::DataFileNode;
using internal::DataFileStatus;
using internal::TextField;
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

// A file open for reading, closed with it.
class OpenFile {
public:
    OpenFile() = default;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd = -1;
    std::uintmax_t size = 0; // when opened
};

// Opens the regular file at `path` (symbolic links resolved). Anything else (a device such as
// /dev/zero, a FIFO, a socket, a folder) is never opened: it answers NotFound as a missing file
// does. A file beyond the size bound answers TooLarge.
LoadFailure openRegularFile(const std::string& path, OpenFile* file)
{
    namespace fs = std::filesystem;
    const std::uintmax_t maxBytes = internal::dataFileLimits().bytes;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status))
        return LoadFailure::NotFound;
    // O_NONBLOCK: should the name have been swapped for a FIFO since, the open does not wait
    // for a writer, and the type is checked again on what was opened.
    file->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file->fd < 0)
        return LoadFailure::NotFound;
    struct stat opened;
    if (::fstat(file->fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return LoadFailure::NotFound;
    if (opened.st_size < 0 || static_cast<std::uintmax_t>(opened.st_size) > maxBytes)
        return LoadFailure::TooLarge;
    file->size = static_cast<std::uintmax_t>(opened.st_size);
    return LoadFailure::None;
}

// Reads the whole of the open file, from its position, into `bytes`. A file beyond the size
// bound answers TooLarge, also when it grows past the limit while it is read.
LoadFailure readWholeFile(const OpenFile& file, DataFileBytes* bytes)
{
    const std::uintmax_t maxBytes = internal::dataFileLimits().bytes;
    const int fd = file.fd;
    // Read straight into the string, one byte more than the size found so that a file that
    // grew since is noticed; the string grows in steps while there is more.
    std::size_t size = 0;
    bytes->reserve(static_cast<std::size_t>(file.size) + 1);
    for (;;) {
        if (size == bytes->capacity()) {
            bytes->setSize(size);
            bytes->reserve(std::min<std::uintmax_t>(maxBytes + 1, bytes->capacity() * 2 + 65536));
        }
        const ssize_t n = ::read(fd, bytes->data() + size, bytes->capacity() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return LoadFailure::NotFound;
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
        if (size > maxBytes)
            return LoadFailure::TooLarge;
    }
    bytes->setSize(size);
    return LoadFailure::None;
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
    const LONG icon = m_records.imagePosition(*r, internal::NodeImage::Icon);
    const LONG thumb = m_records.imagePosition(*r, internal::NodeImage::Thumbnail);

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

namespace {

// File ids to graph ids: a table for the ids a writer hands out, which run from 1 without large
// gaps, and a map for any other, so a stray large id never makes a large table.
class FileIds {
public:
    // The graph id of file id `id`, 0 when it has none.
    NodeId find(LONG id) const
    {
        if (id > 0 && static_cast<std::size_t>(id) < m_table.size())
            return m_table[static_cast<std::size_t>(id)];
        const auto it = m_others.find(id);
        return it == m_others.end() ? 0 : it->second;
    }

    void set(LONG id, NodeId node)
    {
        if (id > 0 && static_cast<std::size_t>(id) >= m_table.size() &&
            static_cast<std::size_t>(id) <= 2 * m_table.size() + 65536)
            grow(std::max<std::size_t>(static_cast<std::size_t>(id) + 1, m_table.size() * 3 / 2));
        if (id > 0 && static_cast<std::size_t>(id) < m_table.size())
            m_table[static_cast<std::size_t>(id)] = node;
        else
            m_others[id] = node;
    }

    // Makes the table cover the ids of `nodes` when they are dense enough.
    template <class Nodes>
    void expect(const Nodes& nodes)
    {
        LONG top = 0;
        for (const DataFileNode& n : nodes)
            top = std::max(top, n.id);
        if (static_cast<std::size_t>(top) <= 2 * nodes.size() + 65536)
            grow(static_cast<std::size_t>(top) + 1);
    }

private:
    void grow(std::size_t size)
    {
        if (size <= m_table.size())
            return;
        m_table.resize(size, 0);
        // The ids the map took while the table was short move into it: an id the table covers
        // is looked up there alone.
        for (auto it = m_others.begin(); it != m_others.end();) {
            if (it->first > 0 && static_cast<std::size_t>(it->first) < m_table.size()) {
                m_table[static_cast<std::size_t>(it->first)] = it->second;
                it = m_others.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::vector<NodeId> m_table;
    std::unordered_map<LONG, NodeId> m_others;
};

} // namespace

// The reading state shared by the first file and the files its locators link to.
struct ArDataStandard::DataFileRead {
    std::vector<std::string> files; // to read, in order; the first is the one asked for
    std::string folder;             // where linked files are found: the first file's folder
    FileIds ids;                    // file id -> graph id
    bool rootPlaced = false;
};

HRESULT ArDataStandard::placeDataFileNodes(const DataFileModel& model, DataFileRead& read)
{
    const auto& nodes = model.nodes;
    NodeId root = 0;
    if (HRESULT h = m_graph->get_Root(&root); FAILED(h))
        return h;
    read.ids.expect(nodes);
    const auto mapped = [&](LONG fileId) -> NodeId { return read.ids.find(fileId); };
    const auto addChild = [&](NodeId parent, LONG fileId) -> HRESULT {
        NodeId child = 0;
        if (HRESULT h = m_graph->AddChild(parent, Variant::fromBool(VARIANT_FALSE), &child);
            FAILED(h))
            return h;
        if (child == 0)
            return raise(arObjectImproperlyInitialized);
        read.ids.set(fileId, child);
        return S_OK;
    };
    const auto addLink = [&](NodeId from, NodeId to) -> HRESULT {
        // A link is named from both its ends; the second naming of a node's first parent finds
        // it made, without the failing add (and its error report) that would also say so.
        NodeId first = 0;
        if (SUCCEEDED(m_graph->get_FirstParent(to, &first)) && first == from)
            return S_OK;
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
                read.ids.set(node.id, root);
                read.rootPlaced = true;
                progress = true;
            }
            for (const DataFileLocator& loc : model.locatorsOf(node)) {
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

HRESULT ArDataStandard::applyDataFileAttributes(const DataFileModel& model, DataFileRead& read)
{
    namespace fs = std::filesystem;
    for (const DataFileNode& node : model.nodes) {
        const NodeId id = read.ids.find(node.id);
        for (const DataFileLocator& loc : model.locatorsOf(node)) {
            const std::string_view hrefText = model.text(model.extra(loc.extra).href);
            if (hrefText.empty())
                continue;
            const fs::path href(hrefText);
            const std::string file = (href.is_absolute() ? href : fs::path(read.folder) / href)
                                         .lexically_normal()
                                         .string();
            if (std::find(read.files.begin(), read.files.end(), file) == read.files.end())
                read.files.push_back(file);
        }
        if (id == 0)
            continue;
        const internal::DataFileExtra& more = model.extra(node.extra);
        // Each value answers for itself, as its put would; a value the store refuses (an image
        // position the collection lacks, say) leaves that attribute as it was and the rest
        // still go in. The record is looked up once for all of them, and the texts go in as the
        // UTF-8 the file holds.
        if (internal::NodeDataRecord* r = nullptr; SUCCEEDED(nodeRecord(id, &r))) {
            if (node.hasFill)
                setColour(*r, Colour::Fill, paletteRelative(node.fill));
            if (node.text.present())
                setTextUtf8(*r, TextField::Text, model.text(node.text));
            if (more.toolTip.present())
                setTextUtf8(*r, TextField::ToolTip, model.text(more.toolTip));
            if (node.hasTextColour)
                setColour(*r, Colour::Text, paletteRelative(node.textColour));
        }
        if (more.data.present())
            put_ClientNodeData(id, Variant::fromUtf8(model.text(more.data)));
        if (node.image >= 0)
            put_Icon(id, Variant(node.image));
        if (node.thumbnail >= 0)
            put_Thumbnail(id, Variant(node.thumbnail));
        for (const DataFileLocator& loc : model.locatorsOf(node)) {
            const NodeId other = read.ids.find(loc.other);
            if (other == 0)
                continue;
            LinkId link = 0;
            const NodeId parent = loc.parentRole ? id : other;
            const NodeId child = loc.parentRole ? other : id;
            if (HRESULT h = m_graph->GetLinkBetween(parent, child, &link); FAILED(h))
                return h;
            internal::LinkDataRecord* l = nullptr;
            if (link == 0 || FAILED(linkRecord(link, &l)))
                continue;
            setLinkColour(*l, paletteRelative(loc.colour));
            l->style = static_cast<std::uint32_t>(loc.style);
            l->flags &= ~internal::kLinkGlobalStyle;
            if (loc.thickness < 1 || loc.thickness > 20) {
                raise(arInvalidArg);
            } else {
                l->thickness = static_cast<std::uint8_t>(loc.thickness);
                l->flags &= ~internal::kLinkGlobalThickness;
            }
            if (const internal::DataFileExtra& linkMore = model.extra(loc.extra);
                linkMore.data.present())
                put_ClientLinkData(link, Variant::fromUtf8(model.text(linkMore.data)));
        }
    }
    return S_OK;
}

HRESULT ArDataStandard::readDataFiles(DataFileRead& read, bool* graphChanged)
{
    DataFileModel model;
    for (std::size_t i = 0; i < read.files.size(); ++i) {
        // The first file and every linked one alike: only a regular file is read, and only up
        // to the size limit. Its bytes go once it is parsed.
        DataFileStatus parsed = DataFileStatus::Ok;
        {
            OpenFile file;
            LoadFailure failure = openRegularFile(read.files[i], &file);
            // A file as its writers make it reads in pieces; any other is read whole, as it
            // is where the pieces fail, which gives the verdict.
            if (failure == LoadFailure::None &&
                !internal::parseDataFileInPieces(file.fd, file.size, &model)) {
                auto bytes = std::make_unique<DataFileBytes>();
                failure = readWholeFile(file, bytes.get());
                if (failure == LoadFailure::None)
                    parsed = internal::parseDataFile(*bytes, &model);
            }
            switch (failure) {
            case LoadFailure::None:
                break;
            case LoadFailure::NotFound:
                return raise(arFileNotFound);
            case LoadFailure::TooLarge:
                return raise(arXmlBadFormat);
            }
        }
        switch (parsed) {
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
        if (HRESULT h = placeDataFileNodes(model, read); FAILED(h))
            return h;
        if (HRESULT h = applyDataFileAttributes(model, read); FAILED(h))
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
