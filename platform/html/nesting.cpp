// SPDX-License-Identifier: MIT
// A quick scan of HTML that estimates how deep its elements will nest, so that a document the
// tree builder would need minutes for is refused before it is built. The scan follows the
// tokenizer (comments, raw text, quoted attribute values) and a small part of the tree builder
// (void and self-closing elements, implicitly closed ones, end tags within their scope). Where
// it cannot tell, it counts high: it may refuse an odd but harmless document, never let a deep
// one through.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/html/document.h"

namespace plat::html::internal {

namespace {

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

template <std::size_t N>
bool oneOf(const std::string& name, const std::array<const char*, N>& names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Elements that never have content.
constexpr std::array<const char*, 20> kVoid = {
    "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr",  "image",
    "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr", "menuitem"};
// Elements that a sibling of their kind, or their parent's end, closes; they never pile up.
constexpr std::array<const char*, 20> kSelfClosing = {
    "html", "head", "body",  "p",     "li",    "dt",       "dd", "option", "optgroup", "tr",
    "td",   "th",   "tbody", "thead", "tfoot", "colgroup", "rb", "rt",     "rp",       "rtc"};
// Elements whose text is not markup (outside SVG, MathML and select lists).
constexpr std::array<const char*, 8> kRawText = {"script",  "style",    "xmp",      "iframe",
                                                 "noembed", "noframes", "textarea", "title"};
// Formatting elements: the tree builder keeps them in a list of their own and opens them again
// until their own end tag comes.
constexpr std::array<const char*, 13> kFormatting = {
    "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"};
// Elements an end tag does not look past for its own start tag.
constexpr std::array<const char*, 9> kScope = {"applet", "caption", "html",   "table",   "td",
                                               "th",     "marquee", "object", "template"};

class Scanner {
public:
    Scanner(std::string_view text, int limit)
        : m_text(text)
        , m_limit(limit)
    {}

    std::optional<std::size_t> run()
    {
        std::size_t i = 0;
        const std::size_t n = m_text.size();
        while (i < n) {
            const std::size_t lt = m_text.find('<', i);
            if (lt == std::string_view::npos || lt + 1 >= n)
                return std::nullopt;
            const char next = m_text[lt + 1];
            if (isAsciiAlpha(next)) {
                const std::size_t start = lt;
                std::string name;
                bool selfClosed = false;
                i = readTag(lt + 1, name, selfClosed);
                if (startTag(name, selfClosed))
                    return start;
                if (i >= n)
                    return std::nullopt;
                if (!inForeign() && !inSelect() && oneOf(name, kRawText))
                    i = skipRawText(i, name);
                else if (!inForeign() && !inSelect() && name == "plaintext")
                    return std::nullopt;
            } else if (next == '/' && lt + 2 < n && isAsciiAlpha(m_text[lt + 2])) {
                std::string name;
                bool selfClosed = false;
                i = readTag(lt + 2, name, selfClosed);
                endTag(name);
            } else if (m_text.compare(lt, 4, "<!--") == 0) {
                i = skipComment(lt + 4);
            } else if (next == '!' || next == '?' || next == '/') {
                // Declarations, processing instructions, CDATA sections read as bogus comments
                // and stray end tags all end at the first ">"; taking the first keeps the scan
                // from skipping markup the parser reads.
                const std::size_t gt = m_text.find('>', lt + 1);
                i = gt == std::string_view::npos ? n : gt + 1;
            } else {
                i = lt + 1;
            }
        }
        return std::nullopt;
    }

private:
    struct Open {
        std::string name;
        bool foreign = false;
    };

    bool inForeign() const { return m_foreignRoots > 0; }
    bool inSelect() const { return m_selects > 0; }

    // Reads a tag's name and attributes from `i` (just past "<" or "</"); answers the offset
    // after its ">" (the end of the text when it has none).
    std::size_t readTag(std::size_t i, std::string& name, bool& selfClosed)
    {
        const std::size_t n = m_text.size();
        while (i < n && !isSpace(m_text[i]) && m_text[i] != '/' && m_text[i] != '>')
            name += lower(m_text[i++]);
        while (i < n) {
            const char c = m_text[i];
            if (c == '>')
                return i + 1;
            if (c == '/') {
                selfClosed = i + 1 < n && m_text[i + 1] == '>';
                ++i;
                continue;
            }
            selfClosed = false;
            if (isSpace(c)) {
                ++i;
                continue;
            }
            // An attribute: its name, then "=" and a value.
            ++i;
            while (i < n && !isSpace(m_text[i]) && m_text[i] != '/' && m_text[i] != '>' &&
                   m_text[i] != '=')
                ++i;
            while (i < n && isSpace(m_text[i]))
                ++i;
            if (i >= n || m_text[i] != '=')
                continue;
            ++i;
            while (i < n && isSpace(m_text[i]))
                ++i;
            if (i < n && (m_text[i] == '"' || m_text[i] == '\'')) {
                const std::size_t close = m_text.find(m_text[i], i + 1);
                i = close == std::string_view::npos ? n : close + 1;
            } else {
                while (i < n && !isSpace(m_text[i]) && m_text[i] != '>')
                    ++i;
            }
        }
        return n;
    }

    // Counts a start tag in; true when the estimate went past the limit.
    bool startTag(const std::string& name, bool selfClosed)
    {
        if (inForeign()) {
            if (selfClosed)
                return false;
        } else {
            if (oneOf(name, kVoid) || oneOf(name, kSelfClosing) || oneOf(name, kRawText) ||
                name == "plaintext")
                return false;
            if (oneOf(name, kFormatting))
                ++m_formatting[name];
        }
        const bool foreignRoot = name == "svg" || name == "math";
        m_open.push_back({name, foreignRoot || inForeign()});
        if (foreignRoot)
            ++m_foreignRoots;
        if (name == "select" && !inForeign())
            ++m_selects;
        return int(m_open.size()) + formattingTotal() > m_limit;
    }

    void endTag(const std::string& name)
    {
        const auto formatting = m_formatting.find(name);
        if (formatting != m_formatting.end() && formatting->second > 0)
            --formatting->second;
        for (std::size_t k = m_open.size(); k-- > 0;) {
            if (m_open[k].name == name) {
                while (m_open.size() > k)
                    pop();
                return;
            }
            if (!m_open[k].foreign && oneOf(m_open[k].name, kScope))
                return;
        }
    }

    void pop()
    {
        const Open& top = m_open.back();
        if (top.name == "svg" || top.name == "math")
            m_foreignRoots = std::max(0, m_foreignRoots - 1);
        if (top.name == "select" && !top.foreign)
            m_selects = std::max(0, m_selects - 1);
        m_open.pop_back();
    }

    int formattingTotal() const
    {
        int total = 0;
        for (const auto& [name, count] : m_formatting)
            total += count;
        return total;
    }

    // Skips the text of a raw-text element to just after its end tag's name.
    std::size_t skipRawText(std::size_t i, const std::string& name)
    {
        const std::size_t n = m_text.size();
        for (;;) {
            const std::size_t lt = m_text.find("</", i);
            if (lt == std::string_view::npos)
                return n;
            std::size_t k = lt + 2;
            std::size_t matched = 0;
            while (matched < name.size() && k < n && lower(m_text[k]) == name[matched]) {
                ++k;
                ++matched;
            }
            if (matched == name.size() &&
                (k >= n || isSpace(m_text[k]) || m_text[k] == '/' || m_text[k] == '>'))
                return lt; // the end tag itself is read as markup next
            i = lt + 2;
        }
    }

    // Skips a comment whose "<!--" ends just before `i`.
    std::size_t skipComment(std::size_t i)
    {
        const std::size_t n = m_text.size();
        if (m_text.compare(i, 1, ">") == 0)
            return i + 1;
        if (m_text.compare(i, 2, "->") == 0)
            return i + 2;
        const std::size_t dashes = m_text.find("--", i);
        if (dashes == std::string_view::npos)
            return n;
        for (std::size_t k = dashes; k + 1 < n;) {
            k = m_text.find("--", k);
            if (k == std::string_view::npos)
                return n;
            std::size_t after = k + 2;
            while (after < n && m_text[after] == '-')
                ++after;
            if (after < n && m_text[after] == '>')
                return after + 1;
            if (after + 1 < n && m_text[after] == '!' && m_text[after + 1] == '>')
                return after + 2;
            k = after;
        }
        return n;
    }

    std::string_view m_text;
    int m_limit;
    std::vector<Open> m_open;
    std::map<std::string, int> m_formatting;
    int m_foreignRoots = 0;
    int m_selects = 0;
};

} // namespace

std::optional<std::size_t> findExcessNesting(std::string_view text, int limit)
{
    return Scanner(text, limit).run();
}

} // namespace plat::html::internal
