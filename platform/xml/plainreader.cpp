// SPDX-License-Identifier: MIT
// The plain reader walks the bytes once with no parser behind it. Every rule below is the
// parser's rule narrowed: where the two could part (a limit of the parser's, a construct that
// needs the document type, an error whose handling differs), the reader gives way rather than
// decide, so that a document it reads to Done is one the parser reads to the same steps.
#include "platform/xml/plainreader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

namespace plat::xml {

namespace {

// Well below the parser's own bounds (256 levels, 50,000-byte names, 10 MB values); the
// attribute bound (in the header) is below the count the stream reader checks before it parses.
constexpr std::size_t kMaxDepth = 100;
constexpr std::ptrdiff_t kMaxName = 1000;
constexpr std::ptrdiff_t kMaxRun = std::ptrdiff_t{1} << 20; // a value's or a text's bytes
// Over a source, a step that needs more of the document than this held at once gives way.
constexpr std::size_t kMaxWindow = std::size_t{4} << 20;

// What a byte may be, looked up once per byte in the loops below.
enum : unsigned char {
    kSpace = 1,     // blank, tab, CR, LF
    kNameStart = 2, // ASCII letters and '_'
    kName = 4,      // those, digits, '-' and '.'
    kValue = 8,     // stands for itself in a quoted value: ASCII from blank up but < & " '
    kSkip = 16,     // passed over in character data not kept: ASCII from blank up but < & ],
                    // and tab, CR, LF
};

constexpr std::array<unsigned char, 256> kClass = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        unsigned char k = 0;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            k |= kSpace;
        if (letter || c == '_')
            k |= kNameStart | kName;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            k |= kName;
        if (c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != '"' && c != '\'')
            k |= kValue;
        if ((c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != ']') || c == '\t' || c == '\r' ||
            c == '\n')
            k |= kSkip;
        t[static_cast<std::size_t>(c)] = k;
    }
    return t;
}();

bool is(char c, unsigned char kind)
{
    return (kClass[static_cast<unsigned char>(c)] & kind) != 0;
}

bool isSpace(char c)
{
    return is(c, kSpace);
}

bool isNameStart(char c)
{
    return is(c, kNameStart);
}

bool isNameChar(char c)
{
    return is(c, kName);
}

void appendUtf8(std::string* out, char32_t c)
{
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A character XML may hold (tab, CR and LF are checked by the callers).
bool isXmlChar(char32_t c)
{
    return (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF) || c == 0x9 || c == 0xA || c == 0xD;
}

// The well-formed UTF-8 sequence of an XML character at `p` (its first byte at least 0x80):
// the byte after it, or null.
const char* multiByte(const char* p, const char* end, std::string* out)
{
    const auto b = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
    const unsigned char lead = b(0);
    std::ptrdiff_t n = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        c = lead & 0x07;
    } else {
        return nullptr;
    }
    if (end - p < n)
        return nullptr;
    for (std::ptrdiff_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return nullptr;
        c = (c << 6) | (b(i) & 0x3F);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && c < 0x10000) || !isXmlChar(c))
        return nullptr;
    if (out)
        out->append(p, static_cast<std::size_t>(n));
    return p + n;
}

// Whether the `size` bytes at `a` and at `b` are the same. The parts of a tag compared are a
// few bytes to a few dozen: compared a word at a time here rather than in a call, the last word
// overlapping the one before it.
bool sameBytes(const char* a, const char* b, std::size_t size)
{
    const auto word = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    const auto half = [](const char* p) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (size >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8)
            if (word(a + i) != word(b + i))
                return false;
        return i == size || word(a + size - 8) == word(b + size - 8);
    }
    if (size >= 4)
        return half(a) == half(b) && half(a + size - 4) == half(b + size - 4);
    for (std::size_t i = 0; i < size; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

// `literal` at `p`: the byte after it, or null.
const char* eat(const char* p, const char* end, std::string_view literal)
{
    if (static_cast<std::size_t>(end - p) < literal.size() ||
        std::memcmp(p, literal.data(), literal.size()) != 0)
        return nullptr;
    return p + literal.size();
}

// The end of the name at `p`, or null when there is none or it is one this reader leaves to the
// parser (a prefix, a character outside ASCII, a long one).
const char* nameEnd(const char* p, const char* end)
{
    if (p == end || !isNameStart(*p))
        return nullptr;
    const char* q = p + 1;
    while (q < end && isNameChar(*q))
        ++q;
    if (q == end || *q == ':' || static_cast<unsigned char>(*q) >= 0x80 || q - p > kMaxName)
        return nullptr;
    return q;
}

} // namespace

PlainReader::PlainReader(const DocumentBytes& bytes)
    : m_p(bytes.bytes().data())
    , m_end(bytes.bytes().data() + bytes.bytes().size())
    , m_utf8(bytes.utf8())
{
    // Bytes the parser decodes itself are its alone, and so is a document beyond the size the
    // stream reader refuses.
    if (!m_utf8 || bytes.bytes().size() > static_cast<std::size_t>(INT_MAX))
        m_final = PlainToken::GiveWay;
}

PlainReader::PlainReader(PlainSource& source, std::size_t piece)
    : m_p(nullptr)
    , m_end(nullptr)
    , m_utf8(true)
    , m_source(&source)
    , m_sourceEnded(false)
    , m_piece(std::max<std::size_t>(piece, 1))
{}

PlainReader::PlainReader(PlainSource& source, std::size_t piece, const PlainPart& part)
    : PlainReader(source, piece)
{
    m_endsInside = part.endsInside;
    m_openAtEnd = part.openAtEnd;
    if (part.openAtStart.empty())
        return;
    m_inProlog = false;
    std::size_t total = 0;
    for (const std::string& name : part.openAtStart)
        total += name.size();
    m_openNames.resize(total);
    char* at = m_openNames.data();
    for (const std::string& name : part.openAtStart) {
        std::copy(name.begin(), name.end(), at);
        m_open.emplace_back(at, name.size());
        at += name.size();
    }
    // No document this reader reads is open this deep anywhere.
    if (m_open.size() > kMaxDepth)
        m_final = PlainToken::GiveWay;
}

PlainToken PlainReader::giveWay()
{
    m_final = PlainToken::GiveWay;
    m_attributes.clear();
    return m_final;
}

PlainToken PlainReader::next()
{
    if (m_final != PlainToken::Start)
        return m_final;
    for (;;) {
        const PlainToken t = step();
        if (t != PlainToken::GiveWay)
            return t;
        // Over a source the step may have failed only at the end of the window: it is read
        // again over more of the document, until the source has ended.
        if (!refill()) {
            if (partEnds()) {
                m_final = PlainToken::Done;
                return m_final;
            }
            return giveWay();
        }
    }
}

// One step from m_p; GiveWay when it cannot be read from the bytes up to m_end. A step that
// fails changes nothing the next try depends on: m_p moves only past what was read whole.
PlainToken PlainReader::step()
{
    m_attributes.clear();
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_depth = static_cast<int>(m_open.size()) - 1;
        m_name = m_open.back();
        m_open.pop_back();
        m_rootDone = m_open.empty();
        return PlainToken::End;
    }
    if (m_inProlog) {
        if (!prolog())
            return PlainToken::GiveWay;
        m_inProlog = false;
        return startTag() ? PlainToken::Start : PlainToken::GiveWay;
    }
    if (m_rootDone) {
        // Only white space may follow, to the very end; a part that ends inside elements has
        // none here.
        if (m_endsInside)
            return PlainToken::GiveWay;
        m_p = skipSpace(m_p, m_end);
        if (m_p != m_end || !m_sourceEnded)
            return PlainToken::GiveWay;
        m_final = PlainToken::Done;
        return m_final;
    }
    const char* p = content(m_p, nullptr);
    if (!p)
        return PlainToken::GiveWay;
    m_p = p;
    if (p + 1 < m_end && p[1] == '/')
        return endTag() ? PlainToken::End : PlainToken::GiveWay;
    return startTag() ? PlainToken::Start : PlainToken::GiveWay;
}

// Whether a part that ends inside elements ends here, the source having ended: just those
// elements open, and after the last tag only character data that the whole, where a tag follows
// it, reads as such. The data is read as it is before a tag, one put after it.
bool PlainReader::partEnds()
{
    if (!m_endsInside || !m_sourceEnded || m_inProlog || m_rootDone || m_pendingEnd ||
        m_openAtEnd.empty() || m_open.size() != m_openAtEnd.size() ||
        !std::equal(m_open.begin(), m_open.end(), m_openAtEnd.begin()))
        return false;
    std::string rest(m_p, m_end);
    rest.push_back('<');
    const char* const end = m_end;
    m_end = rest.data() + rest.size();
    const char* stop = content(rest.data(), nullptr);
    m_end = end;
    return stop == rest.data() + rest.size() - 1;
}

// Over a source: keeps the bytes from m_p on at the front of the window and adds a piece after
// them. False when there is no more to add (or the step already holds too much of it).
bool PlainReader::refill()
{
    if (m_sourceEnded)
        return false;
    const auto keep = static_cast<std::size_t>(m_end - m_p);
    if (keep > kMaxWindow)
        return false;
    // The open elements' names are copied out of the window first (to a new block: some may
    // be views of the old one).
    std::size_t total = 0;
    for (const std::string_view name : m_open)
        total += name.size();
    std::vector<char> names(total);
    char* at = names.data();
    for (std::string_view& name : m_open) {
        std::copy(name.begin(), name.end(), at);
        name = std::string_view(at, name.size());
        at += name.size();
    }
    m_openNames = std::move(names);
    if (keep > 0)
        std::memmove(m_window.data(), m_p, keep);
    if (m_window.size() < keep + m_piece)
        m_window.resize(keep + m_piece);
    const std::size_t n = m_source->read(m_window.data() + keep, m_window.size() - keep);
    if (n == 0)
        m_sourceEnded = true;
    m_p = m_window.data();
    m_end = m_p + keep + n;
    return true;
}

// The declaration (version 1.0, an encoding name, which the parser ignores for decoded bytes),
// white space, and at most a document type that names its external file and declares nothing;
// then the document element's '<'.
bool PlainReader::prolog()
{
    const char* p = eat(m_p, m_end, "<?xml version=\"1.0\"");
    if (!p)
        return false;
    if (const char* q = skipSpace(p, m_end); q > p && (q = eat(q, m_end, "encoding=\""))) {
        const char* name = q;
        if (q == m_end || !((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z')))
            return false;
        while (q < m_end && isNameChar(*q) && q - name < 64)
            ++q;
        if (!(p = eat(q, m_end, "\"")))
            return false;
    }
    if (!(p = eat(skipSpace(p, m_end), m_end, "?>")))
        return false;
    p = skipSpace(p, m_end);
    if (const char* q = eat(p, m_end, "<!DOCTYPE")) {
        const char* name = skipSpace(q, m_end);
        if (name == q || !(q = nameEnd(name, m_end)))
            return false;
        if (const char* s = skipSpace(q, m_end); s > q && (s = eat(s, m_end, "SYSTEM"))) {
            const char* literal = skipSpace(s, m_end);
            if (literal == s || literal == m_end || (*literal != '"' && *literal != '\''))
                return false;
            const char* close = literal + 1;
            while (close < m_end && *close != *literal && *close >= 0x20 && *close < 0x7F)
                ++close;
            if (close == m_end || *close != *literal)
                return false;
            q = close + 1;
        }
        if (!(q = eat(skipSpace(q, m_end), m_end, ">")))
            return false;
        p = skipSpace(q, m_end);
    }
    if (m_end - p < 2 || *p != '<' || !isNameStart(p[1]))
        return false;
    m_p = p;
    return true;
}

// The start tag at m_p.
bool PlainReader::startTag()
{
    if (m_open.size() >= kMaxDepth)
        return false;
    const char* after = nullptr;
    bool empty = false;
    if (!shapedStartTag(&after, &empty)) {
        if (!readStartTag(&after, &empty))
            return false;
        keepShape();
    }
    m_depth = static_cast<int>(m_open.size());
    m_open.push_back(m_name);
    m_pendingEnd = empty;
    m_p = after;
    return true;
}

// The start tag at m_p when it is laid out as a shape kept: the bytes between its values are
// compared with the shape's, and only the values are read. A tag that has the shape's bytes reads
// as readStartTag() reads it: they were read that way before, and so the same names, the same
// blanks before each, no name twice. Anything else (another layout, a value with a reference, the
// end of the bytes) is left to readStartTag().
bool PlainReader::shapedStartTag(const char** after, bool* empty)
{
    const char* const tag = m_p + 1;
    for (std::size_t k = 0; k < m_shapeCount; ++k) {
        const Shape& shape = m_shapes[k];
        const char* p = tag;
        m_attributes.clear();
        bool fits = true;
        for (const Shape::Part& a : shape.parts) {
            const std::size_t size = a.end - a.begin;
            if (static_cast<std::size_t>(m_end - p) < size ||
                !sameBytes(p, shape.text.data() + a.begin, size)) {
                fits = false;
                break;
            }
            const char quote = shape.text[a.end - 1];
            const std::string_view name(p + a.nameAt, a.nameSize);
            p += size;
            const char* start = p;
            while (p < m_end && is(*p, kValue))
                ++p;
            if (p == m_end || *p != quote || p - start > kMaxRun) {
                fits = false;
                break;
            }
            m_attributes.push_back(
                {name, std::string_view(start, static_cast<std::size_t>(p - start))});
            ++p;
        }
        if (!fits)
            continue;
        const char* s = skipSpace(p, m_end);
        if (s == m_end)
            continue;
        if (*s == '>') {
            *after = s + 1;
            *empty = false;
        } else if (*s == '/' && s + 1 < m_end && s[1] == '>') {
            *after = s + 2;
            *empty = true;
        } else {
            continue;
        }
        m_name = std::string_view(tag, shape.nameSize);
        return true;
    }
    m_attributes.clear();
    return false;
}

// Keeps the layout of the start tag just read by readStartTag(), when all its values are their
// bytes, in place of the shape kept longest ago once all are taken.
void PlainReader::keepShape()
{
    if (m_attributes.empty())
        return;
    for (std::size_t i = 0; i < m_attributes.size(); ++i)
        if (m_arenaAt[i] != std::string::npos)
            return;
    const char* const tag = m_name.data();
    const auto offset = [&](const char* q) { return static_cast<std::size_t>(q - tag); };
    const std::size_t size = offset(m_attributes.back().value.data());
    if (size > kMaxShapeText)
        return;
    Shape& shape = m_shapes[m_nextShape];
    m_nextShape = (m_nextShape + 1) % kShapes;
    m_shapeCount = std::max(m_shapeCount, m_nextShape == 0 ? kShapes : m_nextShape);
    shape.text.assign(tag, size);
    shape.nameSize = m_name.size();
    shape.parts.clear();
    std::size_t begin = 0;
    for (const Attribute& a : m_attributes) {
        shape.parts.push_back({static_cast<std::uint32_t>(begin),
                               static_cast<std::uint32_t>(offset(a.value.data())),
                               static_cast<std::uint32_t>(offset(a.name.data()) - begin),
                               static_cast<std::uint32_t>(a.name.size())});
        begin = offset(a.value.data() + a.value.size()) + 1;
    }
}

// The start tag at m_p, read a byte at a time: its name and attributes, and in *after the byte
// after it. Nothing else changes.
bool PlainReader::readStartTag(const char** after, bool* empty)
{
    const char* p = m_p + 1;
    const char* n = nameEnd(p, m_end);
    if (!n)
        return false;
    m_name = std::string_view(p, static_cast<std::size_t>(n - p));
    p = n;
    m_attributes.clear();
    m_arena.clear();
    *empty = false;
    for (;;) {
        const char* s = skipSpace(p, m_end);
        if (s == m_end)
            return false;
        if (*s == '>') {
            p = s + 1;
            break;
        }
        if (*s == '/') {
            if (s + 1 == m_end || s[1] != '>')
                return false;
            p = s + 2;
            *empty = true;
            break;
        }
        // An attribute needs white space before it.
        if (s == p || m_attributes.size() == kMaxAttributes)
            return false;
        const char* e = nameEnd(s, m_end);
        if (!e)
            return false;
        const std::string_view name(s, static_cast<std::size_t>(e - s));
        if (name.size() == 5 && std::memcmp(name.data(), "xmlns", 5) == 0)
            return false;
        p = skipSpace(e, m_end);
        if (p == m_end || *p != '=')
            return false;
        p = skipSpace(p + 1, m_end);
        std::string_view value;
        std::size_t at = std::string::npos;
        if (!(p = attributeValue(p, &value, &at)))
            return false;
        m_arenaAt[m_attributes.size()] = at;
        m_attributes.push_back({name, value});
    }
    for (std::size_t i = 0; i < m_attributes.size(); ++i) {
        Attribute& a = m_attributes[i];
        if (m_arenaAt[i] != std::string::npos)
            a.value = std::string_view(m_arena).substr(m_arenaAt[i], a.value.size());
        for (std::size_t j = 0; j < i; ++j) {
            // Names are short: compared here, not in a call.
            const std::string_view other = m_attributes[j].name;
            if (other.size() != a.name.size())
                continue;
            std::size_t k = 0;
            while (k < other.size() && other[k] == a.name[k])
                ++k;
            if (k == other.size())
                return false;
        }
    }
    *after = p;
    return true;
}

// The end tag at m_p, which must close the element open last.
bool PlainReader::endTag()
{
    const char* p = m_p + 2;
    const char* n = nameEnd(p, m_end);
    if (!n || std::string_view(p, static_cast<std::size_t>(n - p)) != m_open.back())
        return false;
    if (!(p = eat(skipSpace(n, m_end), m_end, ">")))
        return false;
    m_name = m_open.back();
    m_depth = static_cast<int>(m_open.size()) - 1;
    m_open.pop_back();
    m_rootDone = m_open.empty();
    m_p = p;
    return true;
}

// The quoted value at `p`, normalised as the parser normalises an attribute of no declared
// type: each tab, line end (CR LF as one) or LF a blank, references resolved. A value that
// needs none of that is a view of its bytes; any other is built in the arena at *arenaAt (the
// view is made once the tag is read, the arena no longer growing). The byte after the quote,
// or null.
const char* PlainReader::attributeValue(const char* p, std::string_view* value,
                                        std::size_t* arenaAt)
{
    if (p == m_end || (*p != '"' && *p != '\''))
        return nullptr;
    const char quote = *p++;
    const char* start = p;
    while (p < m_end && is(*p, kValue))
        ++p;
    if (p - start > kMaxRun || p == m_end)
        return nullptr;
    if (*p == quote) {
        *value = std::string_view(start, static_cast<std::size_t>(p - start));
        return p + 1;
    }
    const std::size_t at = m_arena.size();
    m_arena.append(start, p);
    while (p < m_end && *p != quote) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '<') {
            return nullptr;
        } else if (c == '&') {
            p = reference(p, &m_arena);
        } else if (c == '\t' || c == '\n') {
            m_arena.push_back(' ');
            ++p;
        } else if (c == '\r') {
            m_arena.push_back(' ');
            ++p;
            if (p < m_end && *p == '\n')
                ++p;
        } else if (c < 0x20) {
            return nullptr;
        } else if (c >= 0x80) {
            p = multiByte(p, m_end, &m_arena);
        } else {
            m_arena.push_back(static_cast<char>(c));
            ++p;
        }
        if (!p || p - start > kMaxRun)
            return nullptr;
    }
    if (p == m_end)
        return nullptr;
    *value = std::string_view(m_arena).substr(at);
    *arenaAt = at;
    return p + 1;
}

// A character reference or one of the five predefined entities at `p` (its '&'), appended to
// `out` when given: the byte after its ';', or null.
const char* PlainReader::reference(const char* p, std::string* out) const
{
    const char* q = p + 1;
    if (q < m_end && *q == '#') {
        ++q;
        const bool hex = q < m_end && *q == 'x';
        if (hex)
            ++q;
        const char* digits = q;
        char32_t c = 0;
        for (; q < m_end && q - digits < 7; ++q) {
            const char d = *q;
            if (d >= '0' && d <= '9')
                c = c * (hex ? 16 : 10) + static_cast<char32_t>(d - '0');
            else if (hex && ((d | 0x20) >= 'a' && (d | 0x20) <= 'f'))
                c = c * 16 + static_cast<char32_t>((d | 0x20) - 'a' + 10);
            else
                break;
        }
        if (q == digits || q == m_end || *q != ';' || !isXmlChar(c))
            return nullptr;
        if (out)
            appendUtf8(out, c);
        return q + 1;
    }
    static constexpr std::pair<std::string_view, char> kPredefined[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const auto& [name, c] : kPredefined) {
        if (const char* after = eat(q, m_end, name)) {
            if (out)
                out->push_back(c);
            return after;
        }
    }
    return nullptr;
}

// The character data at `p`, up to the next '<' (which is returned), appended to `text` when
// given with line ends made LF as the parser makes them. Null when there is no '<' or the data
// holds anything this reader leaves to the parser.
const char* PlainReader::content(const char* p, std::string* text)
{
    const char* start = p;
    if (!text)
        while (p < m_end && is(*p, kSkip))
            ++p;
    while (p < m_end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '<') {
            return p - start > kMaxRun ? nullptr : p;
        } else if ((c >= 0x20 && c < 0x80 && c != '&' && c != ']') || c == '\t' || c == '\n') {
            if (text)
                text->push_back(static_cast<char>(c));
            ++p;
        } else if (c == ']') {
            if (eat(p, m_end, "]]>"))
                return nullptr;
            if (text)
                text->push_back(']');
            ++p;
        } else if (c == '\r') {
            if (text)
                text->push_back('\n');
            ++p;
            if (p < m_end && *p == '\n')
                ++p;
        } else if (c == '&') {
            if (!(p = reference(p, text)))
                return nullptr;
        } else if (c >= 0x80) {
            if (!(p = multiByte(p, m_end, text)))
                return nullptr;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

bool PlainReader::elementText(std::string* text)
{
    text->clear();
    if (m_final != PlainToken::Start)
        return false;
    while (!m_pendingEnd) {
        const char* p = content(m_p, text);
        if (p && p + 1 < m_end && p[1] == '/')
            break;
        text->clear();
        // An element inside is the parser's; a text the window cut short is read again over
        // more of the document.
        if ((p && p + 1 < m_end) || !refill()) {
            m_final = PlainToken::GiveWay;
            return false;
        }
    }
    const auto blank = [](char c) { return isSpace(c); };
    const auto first = std::find_if_not(text->begin(), text->end(), blank);
    const auto last = std::find_if_not(text->rbegin(), text->rend(), blank).base();
    *text = first < last ? std::string(first, last) : std::string();
    return true;
}

} // namespace plat::xml
