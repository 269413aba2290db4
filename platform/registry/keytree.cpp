// SPDX-License-Identifier: MIT
#include "platform/registry/keytree.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace plat::registry::internal {

namespace {

// These three type numbers have words of their own in the text form ("sz", "binary", "dword"). Any
// other number is written as "type N" followed by hex bytes, so no type is lost when a tree is
// saved and read back.
constexpr DWORD kSz = 1;
constexpr DWORD kBinary = 3;
constexpr DWORD kDword = 4;
// Must match the first line exactly; a trailing space or carriage return there makes parse refuse
// the text.
constexpr std::string_view kHeader = "quillmap-registry 1";

// Folds to upper case, which also decides sort order: "a" becomes 0x41 and sorts before "_"
// (0x5F), where folding to lower case would put it after.
unsigned char fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Length of the well-formed UTF-8 sequence starting at s[i], or 0.
std::size_t utf8Sequence(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t n;
    // These limits apply to the second byte only. The lead-byte cases below narrow them: E0 and F0
    // raise the lower limit to refuse overlong forms, ED lowers the upper one to refuse
    // surrogates, and F4 lowers it to refuse code points above U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    // Must come before any continuation byte is read, since a sequence cut off by the end of the
    // text would otherwise be read past its end.
    if (i + n > s.size())
        return 0;
    if (b(i + 1) < lo || b(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return n;
}

const char kHex[] = "0123456789abcdef";

// The inverse of LineReader::quoted. No raw line feed ever reaches the output, which is what lets
// parse split the text at line feeds before it looks at quotes.
void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // A sequence that is not well formed falls through to the switch, which escapes just
            // its first byte; the scan resumes at the next one. The bytes C3 28 come out as \xc3
            // followed by a plain "(".
            if (std::size_t n = utf8Sequence(s, i)) {
                out.append(s.substr(i, n));
                i += n;
                continue;
            }
        }
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else
                out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
}

void appendHex(std::string& out, std::string_view bytes) {
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
}

// Writes a key before its subkeys, with `path` holding the nodes from just below the root down to
// `key`. The root's own path is empty, so its line is the bare word "key". Each recursive call
// leaves `path` as it found it.
void serializeKey(std::string& out, const Node& key, std::vector<const Node*>& path) {
    out += "key";
    for (const Node* n : path) {
        out += ' ';
        appendQuoted(out, n->name());
    }
    out += '\n';
    // Values must follow their own key line directly, because parse gives a value to the latest
    // key line it has read.
    for (const Value& v : key.values()) {
        out += "val ";
        appendQuoted(out, v.name);
        // A dword whose data is not exactly 4 bytes takes the last branch and so keeps its bytes:
        // type 4 with bytes 01 02 is written as "type 4 0102".
        if (v.type == kSz) {
            out += " sz ";
            appendQuoted(out, v.data);
        } else if (v.type == kDword && v.data.size() == 4) {
            DWORD d;
            // The bytes are held in the machine's own order, but the file gets a decimal number,
            // so the text does not depend on byte order.
            std::memcpy(&d, v.data.data(), 4);
            out += " dword ";
            out += std::to_string(d);
        } else if (v.type == kBinary) {
            out += " binary ";
            appendHex(out, v.data);
        } else {
            out += " type ";
            out += std::to_string(v.type);
            out += ' ';
            appendHex(out, v.data);
        }
        out += '\n';
    }
    for (const auto& child : key.children()) {
        path.push_back(child.get());
        serializeKey(out, *child, path);
        path.pop_back();
    }
}

// Reads one line's words: quoted strings, or bare words up to the next space.
class LineReader {
public:
    // Keeps only a view, so the line's text must outlive the reader.
    explicit LineReader(std::string_view line)
        : m_s(line) {}

    bool atEnd() {
        skipSpaces();
        return m_i >= m_s.size();
    }
    // Answers a view into the line, or an empty one at its end. Only a space ends a word, so a
    // quote directly after it would become part of it.
    bool word(std::string_view& out) {
        skipSpaces();
        std::size_t start = m_i;
        while (m_i < m_s.size() && m_s[m_i] != ' ')
            ++m_i;
        out = m_s.substr(start, m_i - start);
        return !out.empty();
    }
    // Undoes appendQuoted and stops just past the closing quote. On failure `error` is set and
    // `out` may hold part of the text.
    bool quoted(std::string& out, std::string& error) {
        skipSpaces();
        out.clear();
        if (m_i >= m_s.size() || m_s[m_i] != '"')
            return error = "expected a quoted name", false;
        ++m_i;
        while (m_i < m_s.size()) {
            char c = m_s[m_i++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the line's last character has nothing to escape, so it is reported as
            // unterminated text.
            if (m_i >= m_s.size())
                break;
            char e = m_s[m_i++];
            switch (e) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                int hi = m_i < m_s.size() ? com::internal::hexDigit(m_s[m_i]) : -1;
                int lo = m_i + 1 < m_s.size() ? com::internal::hexDigit(m_s[m_i + 1]) : -1;
                if (hi < 0 || lo < 0)
                    return error = "bad \\x escape", false;
                // For \x1b the digits give 1 * 16 + 11 = 27.
                out += static_cast<char>(hi * 16 + lo);
                m_i += 2;
                break;
            }
            default:
                return error = "unknown escape", false;
            }
        }
        return error = "unterminated quoted text", false;
    }

private:
    void skipSpaces() {
        while (m_i < m_s.size() && m_s[m_i] == ' ')
            ++m_i;
    }
    std::string_view m_s;
    std::size_t m_i = 0;
};

// Empty input is valid and gives no bytes; an odd number of digits is refused. After a bad digit
// `out` keeps the bytes decoded before it.
bool parseHex(std::string_view s, std::string& out) {
    if (s.size() % 2)
        return false;
    out.clear();
    for (std::size_t i = 0; i < s.size(); i += 2) {
        int hi = com::internal::hexDigit(s[i]), lo = com::internal::hexDigit(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// The whole of `s` must be the number: empty text, trailing characters or a value too large for T
// all fail.
template <class T>
bool parseNumber(std::string_view s, T& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

int compareNoCase(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = fold(static_cast<unsigned char>(a[i]));
        unsigned char y = fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one name is a prefix of the other the shorter sorts first, so "ab" comes before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::vector<std::unique_ptr<Node>>::const_iterator Node::lowerBound(std::string_view name) const {
    // The binary search relies on m_children being sorted by compareNoCase; ensureChild keeps it
    // so by inserting at the position found here.
    return std::lower_bound(m_children.begin(), m_children.end(), name,
                            [](const std::unique_ptr<Node>& n, std::string_view k) {
                                return compareNoCase(n->name(), k) < 0;
                            });
}

Node* Node::child(std::string_view name) const {
    auto it = lowerBound(name);
    // The search gives the first name not less than `name`, which may be a different one, hence
    // the equality check.
    return it != m_children.end() && equalNoCase((*it)->name(), name) ? it->get() : nullptr;
}

// An existing subkey keeps the spelling it was made with. Nodes are held by pointer, so an
// insertion does not move the others and references to them stay good.
Node& Node::ensureChild(std::string_view name, bool* created) {
    auto it = lowerBound(name);
    bool found = it != m_children.end() && equalNoCase((*it)->name(), name);
    if (created)
        *created = !found;
    if (found)
        return **it;
    auto pos = m_children.begin() + (it - m_children.begin());
    return **m_children.insert(pos, std::make_unique<Node>(std::string(name)));
}

std::unique_ptr<Node> Node::takeChild(std::string_view name) {
    auto it = lowerBound(name);
    if (it == m_children.end() || !equalNoCase((*it)->name(), name))
        return nullptr;
    auto pos = m_children.begin() + (it - m_children.begin());
    // Ownership moves out before the erase, which then removes only an empty slot; the node and
    // its subtree stay at the same address.
    std::unique_ptr<Node> n = std::move(*pos);
    m_children.erase(pos);
    return n;
}

// A linear search, since values are kept in the order they were set. The pointer is into the
// vector, so appending or removing a value can invalidate it.
const Value* Node::value(std::string_view name) const {
    for (const Value& v : m_values)
        if (equalNoCase(v.name, name))
            return &v;
    return nullptr;
}

void Node::setValue(std::string_view name, DWORD type, std::string data) {
    for (Value& v : m_values)
        if (equalNoCase(v.name, name)) {
            v.type = type;
            v.data = std::move(data);
            return;
        }
    m_values.push_back({std::string(name), type, std::move(data)});
}

bool Node::removeValue(std::string_view name) {
    auto it = std::find_if(m_values.begin(), m_values.end(),
                           [&](const Value& v) { return equalNoCase(v.name, name); });
    if (it == m_values.end())
        return false;
    m_values.erase(it);
    return true;
}

// Values and subkeys found only in this key stay as they are. Data is copied, so `from` is
// unchanged, and its empty subkeys are created here too.
void Node::merge(const Node& from) {
    for (const Value& v : from.values())
        setValue(v.name, v.type, v.data);
    for (const auto& c : from.children())
        ensureChild(c->name()).merge(*c);
}

std::size_t Node::height() const {
    // A key holding A, which in turn holds B, has height 2: B gives 0, A gives 1.
    std::size_t h = 0;
    for (const auto& c : m_children)
        h = std::max(h, c->height() + 1);
    return h;
}

std::string serialize(const Node& root) {
    std::string out(kHeader);
    out += '\n';
    std::vector<const Node*> path;
    serializeKey(out, root, path);
    return out;
}

// Reads line by line, with `current` as the key that value lines go to. Keys and values are stored
// as they are read, which is why a failure leaves the earlier ones in `root`.
ParseError parse(std::string_view text, Node& root) {
    Node* current = nullptr;
    std::size_t lineNo = 0;
    bool sawHeader = false;
    // Takes lineNo by reference, so an error carries the number of the line being read when it
    // occurs.
    auto fail = [&](std::string message) { return ParseError{lineNo, std::move(message)}; };
    if (text.empty())
        return {}; // a file of no bytes holds no keys
    while (!text.empty()) {
        ++lineNo;
        std::size_t eol = text.find('\n');
        // The last line needs its line feed as well, so a file cut off in mid-line is refused.
        if (eol == std::string_view::npos)
            return fail("missing line end");
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol + 1);
        if (!sawHeader) {
            if (line != kHeader)
                return fail("not a registry file");
            sawHeader = true;
            continue;
        }
        // Only a '#' in the first column marks a comment; after leading spaces it is read as a
        // word and fails as an unknown line.
        if (line.empty() || line.front() == '#')
            continue;
        LineReader r(line);
        std::string_view word;
        std::string error;
        r.word(word);
        if (word == "key") {
            // Every key line starts again from the root, so lines may come in any order and
            // missing parents are made on the way. Naming a key twice returns to the same node.
            current = &root;
            std::size_t depth = 0;
            std::string name;
            while (!r.atEnd()) {
                if (!r.quoted(name, error))
                    return fail(error);
                if (name.empty() || name.find('\\') != std::string::npos)
                    return fail("bad key name");
                // Counted before the key is made: level 512 is accepted, and level 513 fails
                // without being created.
                if (++depth > kMaxDepth)
                    return fail("keys nested too deeply");
                current = &current->ensureChild(name);
            }
        } else if (word == "val") {
            // Even the root's values need a bare "key" line before them.
            if (!current)
                return fail("value outside a key");
            std::string name, data;
            std::string_view kind, arg;
            if (!r.quoted(name, error))
                return fail(error);
            r.word(kind);
            DWORD type = 0;
            if (kind == "sz") {
                type = kSz;
                if (!r.quoted(data, error))
                    return fail(error);
            } else if (kind == "dword") {
                DWORD d = 0;
                if (!r.word(arg) || !parseNumber(arg, d))
                    return fail("bad dword");
                type = kDword;
                data.assign(reinterpret_cast<const char*>(&d), 4);
            } else if (kind == "binary") {
                type = kBinary;
                // The result is ignored on purpose: a missing argument leaves `arg` empty, which
                // parses as a value of no bytes.
                r.word(arg);
                if (!parseHex(arg, data))
                    return fail("bad hex bytes");
            } else if (kind == "type") {
                if (!r.word(arg) || !parseNumber(arg, type))
                    return fail("bad value type");
                r.word(arg);
                if (!parseHex(arg, data))
                    return fail("bad hex bytes");
            } else
                return fail("unknown value kind");
            if (!r.atEnd())
                return fail("text after the value");
            // A name repeated under one key replaces the earlier value, so the last line wins.
            current->setValue(name, type, std::move(data));
        } else
            return fail("unknown line");
    }
    if (!sawHeader)
        return ParseError{1, "not a registry file"};
    return {};
}

} // namespace plat::registry::internal
