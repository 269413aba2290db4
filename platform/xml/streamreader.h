// SPDX-License-Identifier: MIT
// A forward-only reader of a document held in memory, element by element, for documents too
// large to hold as a tree. The same bytes can be read in several passes; each pass parses them
// again under the rules of Document (no external resources, bounded entity expansion, the same
// encodings), and a pass that meets ill-formed input stops with the parser's reason and position.
//
//   plat::xml::DocumentBytes bytes = plat::xml::decodeDocument(std::move(fileBytes));
//   plat::xml::StreamReader reader(bytes);            // `bytes` must outlive the reader
//   for (auto t = reader.next(); t != plat::xml::Token::Done; t = reader.next()) {
//       if (t == plat::xml::Token::Error)
//           return report(reader.error());
//       if (t == plat::xml::Token::Start && reader.name() == "node")
//           use(reader.attribute("id"));               // views valid until the next step
//   }
//   reader.restart();                                 // the next pass, from the start
//
// Character data, comments and processing instructions are passed over (copyElement() keeps the
// character data). Texts are UTF-8. Names and attribute values are views into the reader: they stay
// valid until the next call of next(), restart() or copyElement().
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/xml/document.h"

namespace plat::xml {

enum class Token {
    Start, // an element begins: name(), depth(), attributes()
    End,   // the element begun last at depth() ends (also reported for an empty element)
    Done,  // the pass reached the end of a well-formed document
    Error, // the bytes are not well-formed (or the parser ran out of memory): see error()
};

struct Attribute {
    std::string_view name;  // as written, a prefix included ("xml:link")
    std::string_view value; // references resolved
};

class StreamReader {
public:
    // Reads `bytes`, which must stay alive and unchanged while the reader lives.
    explicit StreamReader(const DocumentBytes& bytes);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Starts a new pass from the beginning of the document.
    void restart();
    // The next step of the pass. After Done or Error it keeps answering the same.
    Token next();

    // The current element's tag name without a namespace prefix (Start and End).
    std::string_view name() const;
    // The current element's nesting level: 0 for the document element.
    int depth() const;
    // The current element's attributes in document order (Start only; empty otherwise).
    std::span<const Attribute> attributes();
    // The value of the attribute named exactly `name`, or nullopt.
    std::optional<std::string_view> attribute(std::string_view name);

    // A copy of the current element (Start) and everything inside it, as the document element of
    // a document of its own; the null document when there is no current element or the element
    // is not well-formed (then the pass answers Error next). The pass itself goes on inside the
    // element.
    Document copyElement();

    // Why the pass stopped at Error (line and column of the parser, 0 when it does not know).
    const LoadResult& error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace plat::xml
