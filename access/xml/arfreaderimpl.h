// SPDX-License-Identifier: MIT
// The XML tree file reader's insides, shared by its three source files: arfreader.cpp (the
// entry point, the passes and the error reports), arfsections.cpp (header, summary, global
// properties, colour scheme) and arfnodes.cpp (the root, nodes, links and external nodes).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "access/module/errors.h"
#include "access/xml/arfstate.h"
#include "platform/text/ascii.h"
#include "platform/xml/streamreader.h"

namespace araccess::internal {

using plat::xml::Element;

inline constexpr LONG kNodeColourGlobals =
    arbrix::arUseGlobalFillColor | arbrix::arUseGlobalTextColor | arbrix::arUseGlobalQuantityColor;
inline constexpr LONG kLinkGlobals =
    arbrix::arUseGlobalLinkColor | arbrix::arUseGlobalLinkStyle | arbrix::arUseGlobalLinkThickness;

// The text of the reader's message `id` (the satellite's when one is installed).
std::u16string arfText(LONG id, std::initializer_list<std::string_view> args);
// Names and vocabulary values compare with letter case ignored.
using plat::text::equalsIgnoringAsciiCase;
// A text of the file as the control keeps it: line breaks written as "&crlf" come back.
plat::com::Bstr textOf(std::string_view value);
// The index of `value` in `words` (letter case ignored), or -1.
LONG vocabulary(std::string_view value, std::initializer_list<std::string_view> words);
// A colour as written (red, green, blue in hexadecimal) turned into the control's value; false
// when the text does not begin with a number.
bool parseColour(std::string_view text, OLE_COLOR& colour);
// A whole number (decimal, octal with a leading 0, hexadecimal with "0x"); false likewise.
bool parseWhole(std::string_view text, LONG& value);
// A bit word, written "0x%lx": the same spellings, its 32 bits kept, so "0xffffffee" reads as -18
// where parseWhole would clamp it.
bool parseWord(std::string_view text, LONG& value);
bool parseReal(std::string_view text, double& value);
// "true" and "false" (any case); nullopt for any other text.
std::optional<bool> parseFlag(std::string_view text);
// Whether a handler exists for an element below a parent (letter case ignored).
bool dispatchable(std::string_view parent, std::string_view element);

// The values of the attributes named in `names`, by position; views into `attributes`.
template <std::size_t N>
std::array<std::optional<std::string_view>, N>
pick(std::span<const plat::xml::Attribute> attributes, const std::array<std::string_view, N>& names)
{
    std::array<std::optional<std::string_view>, N> out;
    for (const plat::xml::Attribute& a : attributes)
        for (std::size_t i = 0; i < N; ++i)
            if (!out[i] && a.name == names[i]) {
                out[i] = a.value;
                break;
            }
    return out;
}

// The attributes of an element of a copied section, as views for the handlers.
struct OwnedAttributes {
    explicit OwnedAttributes(const plat::xml::Element& e)
        : owned(e.attributes())
    {
        for (const auto& [name, value] : owned)
            views.push_back({name, value});
    }
    std::vector<std::pair<std::string, std::string>> owned;
    std::vector<plat::xml::Attribute> views;
};

// Node ids as the file writes them ("_12") map through a table of numbers; any other id text
// through a table of texts.
class IdMap {
public:
    static std::optional<std::int32_t> number(std::string_view id)
    {
        if (id.size() < 2 || id.size() > 11 || id[0] != '_' || (id[1] == '0' && id.size() > 2))
            return std::nullopt;
        std::int64_t v = 0;
        for (char c : id.substr(1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            v = v * 10 + (c - '0');
        }
        if (v > INT32_MAX)
            return std::nullopt;
        return static_cast<std::int32_t>(v);
    }

    // `count` ids are expected, the numbered ones up to `largest`.
    void prepare(std::size_t count, std::int32_t largest)
    {
        clear();
        if (largest >= 0 && static_cast<std::size_t>(largest) <= 2 * count + 1024)
            m_dense.assign(static_cast<std::size_t>(largest) + 1, 0);
        else
            m_sparse.reserve(count);
    }

    NodeId find(std::string_view id) const
    {
        if (const auto n = number(id)) {
            const auto i = static_cast<std::size_t>(*n);
            if (i < m_dense.size())
                return m_dense[i];
            const auto it = m_sparse.find(*n);
            return it == m_sparse.end() ? 0 : it->second;
        }
        const auto it = m_texts.find(std::string(id));
        return it == m_texts.end() ? 0 : it->second;
    }

    void insert(std::string_view id, NodeId node)
    {
        if (const auto n = number(id)) {
            const auto i = static_cast<std::size_t>(*n);
            if (i < m_dense.size())
                m_dense[i] = node;
            else
                m_sparse.emplace(*n, node);
            return;
        }
        m_texts.emplace(std::string(id), node);
    }

    void clear()
    {
        m_dense = {};
        m_sparse = {};
        m_texts = {};
    }

private:
    std::vector<NodeId> m_dense;
    std::unordered_map<std::int32_t, NodeId> m_sparse;
    std::unordered_map<std::string, NodeId> m_texts;
};

// What the first pass found of an element looked up by name below the document element.
struct Section {
    int count = 0;
    std::string parent;       // the tag of the element the first one stands in
    plat::xml::Document copy; // the first one
};

enum class SectionName { Header, GlobalProps, Root, ColorScheme, Count };
inline constexpr std::array<std::string_view, 4> kSectionNames{"header", "globalprops", "root",
                                                               "colorscheme"};

enum class Role { Root, Plain, External };

class ArfReader {
public:
    // `bytes` must outlive the reader; `s` is bound.
    ArfReader(ArfState& s, const plat::xml::DocumentBytes& bytes)
        : m_s(s)
        , m_frame(s.frame)
        , m_c(s.frame.binding())
        , m_stream(bytes)
    {}

    HRESULT scan();
    const std::string& rootName() const { return m_rootName; }
    HRESULT readTree(NodeId externalRoot, LONG flags);
    HRESULT readTemplate();

private:
    // Error reporting
    HRESULT raise(LONG code, const std::u16string& text) const
    {
        return reportAccessFailure(moduleError(static_cast<std::uint32_t>(code)), text,
                                   m_frame.progId());
    }
    HRESULT report(LONG code, std::string_view element, const std::u16string& text);
    HRESULT invalid(std::string_view attribute, std::string_view label, std::string_view element)
    {
        return report(arfAttrInvalid, element, arfText(arfAttrInvalid, {attribute, label, ""}));
    }
    HRESULT controlFailed(HRESULT h)
    {
        if (SUCCEEDED(m_failure))
            m_failure = h;
        return h;
    }
    HRESULT parseError() const;

    // Lookups
    HRESULT findSection(SectionName section, bool required, Element& found);
    HRESULT find(const Element& scope, std::string_view name, bool required, Element& found);
    HRESULT dispatch(std::string_view parent, std::string_view element, bool& handled);

    // Handlers
    HRESULT prelude();
    HRESULT body();
    HRESULT epilogue(bool succeeded);
    HRESULT readHeader(const Element& e);
    HRESULT readSummary(const Element& e);
    HRESULT readStructureInfo(const Element& e);
    HRESULT readGlobalProps(const Element& e);
    HRESULT readLayout(const Element& e);
    HRESULT readPaint(const Element& e);
    HRESULT readFontContainer(const Element& e, bool caption);
    HRESULT readFont(const Element& e, IFont* font);
    HRESULT readDefaults(const Element& e);
    HRESULT readColourScheme(const Element& e);
    HRESULT readRoot(const Element& e);
    HRESULT readNode(std::span<const plat::xml::Attribute> attributes, Role role, NodeId& node);
    HRESULT readLink(std::span<const plat::xml::Attribute> attributes);
    HRESULT readExternalNode(const Element& e);
    void applyImage(NodeId node, std::string_view key, bool thumbnail);
    HRESULT streamPass(std::string_view name, bool alsoLinks);

    ArfState& m_s;
    AccessFrame& m_frame;
    const ControlBinding& m_c;
    plat::xml::StreamReader m_stream;

    // The first pass
    std::string m_rootName;
    bool m_hasChildElements = false;
    std::array<Section, 4> m_sections;
    std::size_t m_nodeElements = 0;
    std::size_t m_linkElements = 0;
    std::size_t m_externalElements = 0;
    std::int32_t m_largestId = -1;
    std::size_t m_lastNodeAt = 0;
    std::size_t m_firstLinkAt = 0;

    // The read
    NodeId m_readRoot = 0;
    LONG m_flags = 0;
    NodeId m_holder = 0;
    std::string m_rootId;
    IdMap m_ids;
    std::vector<NodeId> m_created; // the nodes made below the holder
    HRESULT m_failure = S_OK;      // the first failing call of the control
};

} // namespace araccess::internal
