// SPDX-License-Identifier: MIT
// A read-only XML document: the small DOM subset the file readers need.
//
//   plat::xml::Document doc;
//   plat::xml::LoadResult r = doc.loadFile(path);
//   if (!r)
//       return report(r.status, r.line, r.column, r.message);
//   for (plat::xml::Element node : doc.root().descendants("node"))
//       use(node.attribute("ID"), node.child("data").text());
//
// Loading never reaches outside the bytes it is given: external entities and external DTDs are
// not loaded, network access is off, and entity expansion is bounded. A document that declares
// "iso-8859-1" (or "latin1", "windows-1252", "cp1252") is read as Windows-1252, the code page the
// system's ANSI files are written in; so is one that declares no encoding or "utf-8" but is not
// valid UTF-8 (older writers put ANSI bytes there). A byte-order mark selects UTF-8 or UTF-16;
// other declared encodings are the parser's. Ill-formed input is refused, never recovered.
//
// All texts are UTF-8. Elements are views into their document: they stay valid while the
// Document lives and has not been loaded again.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::xml {

class StreamReader;

enum class Status {
    Ok,            // loaded
    FileNotFound,  // the file could not be opened or read
    NotWellFormed, // the bytes are not a well-formed document (see line, column, message)
    OutOfMemory,   // the parser ran out of memory
};

// The outcome of a load. On failure, `message` is the parser's reason ("Opening and ending tag
// mismatch: a line 1 and b", say) without a trailing line break, and line/column give where the
// parser stopped (1-based; 0 when it does not know).
// A document's bytes as the parser reads them: decoded to UTF-8 by the rules above where they
// apply (utf8() true: the declared encoding is then ignored), else as given.
class DocumentBytes {
public:
    DocumentBytes() = default;
    DocumentBytes(DocumentBytes&&) noexcept = default;
    DocumentBytes& operator=(DocumentBytes&&) noexcept = default;
    DocumentBytes(const DocumentBytes&) = delete;
    DocumentBytes& operator=(const DocumentBytes&) = delete;

    std::string_view bytes() const { return m_borrowed ? m_view : std::string_view(m_owned); }
    bool utf8() const { return m_utf8; }

private:
    friend DocumentBytes decodeDocument(std::string bytes);
    friend DocumentBytes borrowDocument(std::string_view bytes);
    // Bytes already in UTF-8 (an earlier result, changed by the caller): read as they are, whatever
    // encoding their declaration names.
    DocumentBytes utf8Document(std::string bytes);
    friend DocumentBytes utf8Document(std::string bytes);
    std::string m_owned;
    std::string_view m_view; // the caller's bytes, while m_borrowed
    bool m_borrowed = false;
    bool m_utf8 = false;
};
// Decodes `bytes` once, so that several parses can share the result. Bytes that need no
// decoding are kept without a copy.
DocumentBytes decodeDocument(std::string bytes);
// The same over bytes the caller keeps alive and unchanged while the result lives (a mapped file,
// say): they are copied only when they need decoding.
DocumentBytes borrowDocument(std::string_view bytes);
// Bytes already in UTF-8 (an earlier result, changed by the caller): read as they are, whatever
// encoding their declaration names.
DocumentBytes utf8Document(std::string bytes);

struct LoadResult {
    Status status = Status::Ok;
    std::string message;
    int line = 0;
    int column = 0;
    explicit operator bool() const { return status == Status::Ok; }
};

// An element of a loaded document, or the null element (isNull()), which answers empty results.
class Element {
public:
    Element() = default;

    bool isNull() const { return m_node == nullptr; }
    // The tag name (without a namespace prefix); empty for the null element.
    std::string name() const;
    // The attribute's value with references resolved, or nullopt when the element has none of
    // that name (names match exactly).
    std::optional<std::string> attribute(std::string_view name) const;
    // Every attribute as (name as written, value with references resolved), in document order.
    std::vector<std::pair<std::string, std::string>> attributes() const;
    // The element this one stands in, or the null element for the document element.
    Element parent() const;
    // All character data inside the element, its descendants' included, with the white space
    // (blank, tab, CR, LF) at both ends removed.
    std::string text() const;
    // The child elements, in document order.
    std::vector<Element> children() const;
    // The first child element named `name`, or the null element.
    Element child(std::string_view name) const;
    // Every element below this one (not itself) named `name`, in document order.
    std::vector<Element> descendants(std::string_view name) const;
    // The line the element starts on (1-based; 0 for the null element).
    int line() const;

private:
    friend class Document;
    friend class StreamReader;
    explicit Element(void* node)
        : m_node(node)
    {}
    void* m_node = nullptr; // the parser's node; owned by the document
};

class Document {
public:
    Document();
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Each load replaces what the document held (on failure it holds nothing). `path` is UTF-8.
    LoadResult loadFile(const std::string& path);
    LoadResult loadBytes(std::string_view bytes);
    // Reads `in` to its end, then loads the bytes; a stream that fails before its end answers
    // FileNotFound.
    LoadResult loadStream(std::istream& in);

    // The document element, or the null element when nothing is loaded.
    Element root() const;

private:
    friend class StreamReader;
    // A document that owns `doc` (the parser's document; null for the null document).
    static Document adopt(void* doc);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace plat::xml
