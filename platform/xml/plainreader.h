// SPDX-License-Identifier: MIT
// A forward-only reader of plain XML, the form machine-written files nearly always take: a
// declaration, at most a document type that names an external file, then elements with quoted
// attributes, character data and character or predefined entity references. It reads such a
// document several times faster than StreamReader, to the very same steps, attribute values and
// element texts.
//
// Whatever it is not sure StreamReader would read the same way it leaves to StreamReader: a
// document type with declarations of its own, comments, processing instructions, CDATA, other
// entity references, prefixed names or namespace declarations, names outside ASCII, deep
// nesting, very long names, values or texts, many attributes on one element, bytes that are not
// decoded UTF-8, and anything ill-formed. Then next() answers GiveWay, and the caller reads the
// document again from the start with StreamReader, which gives the verdict. Steps handed out
// before GiveWay were read correctly, but the caller must drop what it made of them.
//
//   plat::xml::PlainReader plain(bytes);
//   for (auto t = plain.next(); t != plat::xml::PlainToken::Done; t = plain.next())
//       if (t == plat::xml::PlainToken::GiveWay)
//           return readWithStreamReader(bytes);
//       ...
//
// It also reads a document in pieces from a PlainSource, keeping only a window of it: the
// steps are the same as over the whole, and whatever it gives way on, the caller reads whole.
//
// Over a source it can read a part of a document on its own (PlainPart): one that begins just
// before a tag inside open elements, or ends inside them after character data. Parts read this
// way one after another give the steps the whole gives, for each part begins in the state the
// part before it ended in; the caller checks that the parts meet so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/document.h"
#include "platform/xml/streamreader.h"

namespace plat::xml {

enum class PlainToken {
    Start,   // an element begins: name(), depth(), attributes()
    End,     // the element begun last at depth() ends (also reported for an empty element)
    Done,    // the end of a well-formed document
    GiveWay, // read the document with StreamReader instead
};

// The bytes of a document read in pieces: decoded UTF-8, as DocumentBytes would hold them.
class PlainSource {
public:
    virtual ~PlainSource() = default;
    // Writes the next of the bytes to `to`, at most `room` (at least 1): how many were written,
    // at least 1 while there are more. 0 at the end, and for good once the source has answered
    // 0 (also when it failed: the caller asks the source whether it did).
    virtual std::size_t read(char* to, std::size_t room) = 0;
};

// Where a part of a document read over a source begins and ends. By default the whole document.
struct PlainPart {
    // The names of the elements open where the part begins, outermost first: the part begins
    // just before a tag (no prolog). Empty: the part is the document's start.
    std::vector<std::string> openAtStart;
    // Whether the part ends inside elements, before the document's end: next() answers Done when
    // the source ends with just the elements `openAtEnd` names open (outermost first, at least
    // one), and only character data after the last tag, which is read as the whole reads it
    // before a tag.
    bool endsInside = false;
    std::vector<std::string> openAtEnd;
};

class PlainReader {
public:
    // Reads `bytes`, which must stay alive and unchanged while the reader lives.
    explicit PlainReader(const DocumentBytes& bytes);
    // Reads the bytes `source` gives, asking for `piece` bytes at a time and holding only what
    // the step being read needs. A step longer than a few megabytes gives way.
    explicit PlainReader(PlainSource& source, std::size_t piece = std::size_t{256} << 10);
    // Reads the part `part` of a document, whose bytes `source` gives.
    PlainReader(PlainSource& source, std::size_t piece, const PlainPart& part);
    PlainReader(const PlainReader&) = delete;
    PlainReader& operator=(const PlainReader&) = delete;

    // The next step. After Done or GiveWay it keeps answering the same.
    PlainToken next();

    // As StreamReader's: valid until the next call of next() (or, over a source, of
    // elementText()).
    std::string_view name() const { return m_name; }
    int depth() const { return m_depth; }
    std::span<const Attribute> attributes() const { return m_attributes; }

    // The current element's (Start) character data with the white space at both ends removed,
    // what StreamReader::copyElement().root().text() gives. False, and GiveWay next, when the
    // element holds elements or anything else this reader leaves to StreamReader. The pass
    // goes on inside the element. Over a source, it may move the window: name() and
    // attributes() are no longer to be used after it.
    bool elementText(std::string* text);

private:
    // More attributes than this on one element are left to StreamReader, which bounds them.
    static constexpr std::size_t kMaxAttributes = 64;

    // A start tag laid out byte for byte as one read before, but for its values: its element's
    // name, the names of its attributes, the blanks, '=' signs and quotes between them. Only
    // values taken as their bytes (no reference, tab or line end) leave a shape.
    struct Shape {
        // An attribute's bytes but its value: from just after the value before (the element's
        // name for the first) to its opening quote, in text.
        struct Part {
            std::uint32_t begin = 0;
            std::uint32_t end = 0;    // just after the opening quote
            std::uint32_t nameAt = 0; // from begin
            std::uint32_t nameSize = 0;
        };
        std::string text; // the tag from its name to the last opening quote, as it was read
        std::size_t nameSize = 0;
        std::vector<Part> parts;
    };
    // Machine-written files lay out every element of a kind alike: a few shapes serve them all.
    static constexpr std::size_t kShapes = 4;
    static constexpr std::size_t kMaxShapeText = 512;

    PlainToken step();
    bool refill();
    bool prolog();
    bool startTag();
    bool shapedStartTag(const char** after, bool* empty);
    bool readStartTag(const char** after, bool* empty);
    void keepShape();
    bool endTag();
    const char* content(const char* p, std::string* text);
    const char* attributeValue(const char* p, std::string_view* value, std::size_t* arenaAt);
    const char* reference(const char* p, std::string* out) const;
    bool partEnds();
    PlainToken giveWay();

    const char* m_p;
    const char* m_end;
    bool m_utf8;
    bool m_inProlog = true;
    bool m_rootDone = false;
    bool m_pendingEnd = false;
    PlainToken m_final = PlainToken::Start; // Start while neither Done nor GiveWay
    std::string_view m_name;
    int m_depth = 0;
    // The names of the open elements: views of the bytes, or over a source of m_openNames,
    // where they are copied before the window moves.
    std::vector<std::string_view> m_open;
    std::vector<char> m_openNames;
    std::vector<Attribute> m_attributes;
    // Per attribute: its value's offset in m_arena, or npos.
    std::array<std::size_t, kMaxAttributes> m_arenaAt{};
    std::string m_arena; // values that differ from their bytes
    std::array<Shape, kShapes> m_shapes;
    std::size_t m_shapeCount = 0;
    std::size_t m_nextShape = 0; // the shape the next one kept replaces, once all are taken
    // Over a source: the window m_p and m_end lie in, and the source, until it has ended.
    PlainSource* m_source = nullptr;
    bool m_sourceEnded = true;
    std::size_t m_piece = 0;
    std::vector<char> m_window;
    // A part that ends inside elements: their names, outermost first.
    bool m_endsInside = false;
    std::vector<std::string> m_openAtEnd;
};

} // namespace plat::xml
