// SPDX-License-Identifier: MIT
// The node data's own tree file: a small XML document in the ANSI code page with one element per
// node, its attributes, and one locator per link. ArDataStandard::WriteFile composes it and
// ReadFile rebuilds the graph from it; this header holds the parts that need no graph: the text
// and colour forms the file uses, and the parsed model of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/types.h"
#include "platform/gdi/gdi.h"

namespace arbrix::internal {

// A text as the file holds it: Windows-1252 bytes, with the XML markup characters, tab, CR and LF
// written as references so that they read back as they were, and every character the code page
// lacks written as a character reference. Control characters that XML cannot carry at all
// (U+0001-U+001F but tab, CR, LF; U+FFFE, U+FFFF) are written as '?'.
std::string dataFileText(std::u16string_view text);

// "rrggbb" in lower-case hexadecimal, from a COLORREF (0x00BBGGRR).
std::string dataFileColour(COLORREF rgb);

// Memory for the large blocks of a read (the file's bytes, the parsed model): a block of some
// megabytes is mapped on its own in huge pages where the system offers them, so that a file of
// hundreds of megabytes is not first touched 4 KiB at a time; a smaller one comes from the heap.
// Throws std::bad_alloc when there is no memory.
void* allocateLarge(std::size_t bytes);
void releaseLarge(void* block, std::size_t bytes);

template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { releaseLarge(p, n * sizeof(T)); }
    // An element a resize adds is left unwritten (its bytes are what the memory holds), for the
    // one who resizes to write: the join of a file's parts writes each on several threads at
    // once. Every other element is made as asked.
    template <class U>
    void construct(U* p) noexcept
    {
        static_assert(std::is_trivially_copyable_v<U>);
        // Begins the element's life without writing it.
        std::memmove(static_cast<void*>(p), static_cast<const void*>(p), sizeof(U));
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

// A text of a parsed file: a range of DataFileModel::texts (UTF-8), or none at all.
struct DataFileText {
    static constexpr std::uint32_t kAbsent = ~std::uint32_t{0};
    std::uint32_t at = 0;
    std::uint32_t size = kAbsent;
    bool present() const { return size != kAbsent; }
};

// The texts few elements have, kept beside the records so that those stay small: a file of 10^6
// nodes holds millions of records.
struct DataFileExtra {
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    DataFileText toolTip; // a node's TOOLTIPTEXT
    DataFileText data;    // the element's data block
    DataFileText href;    // a locator's HREF: a further file to read, absent or empty when none
};

// One locator of a node element: the link between the element's node and another node.
struct DataFileLocator {
    std::uint32_t node = 0;  // the element's node: its index in DataFileModel::nodes
    bool parentRole = false; // the element's node is the link's parent (ROLE="parent")
    LONG other = 0;          // IDREF: the other node's id in the file
    COLORREF colour = 0;     // LINKCOLOR, black when absent
    LONG style = 0;          // LINKSTYLE: solid 0, dotted 1, or a number
    LONG thickness = 1;      // LINKTHICKNESS
    std::uint32_t extra = DataFileExtra::kNone; // its data block and HREF, in DataFileModel::extras
};

// One node element.
struct DataFileNode {
    LONG id = 0; // ID: the node's id in the file, at least 1
    bool hasFill = false;
    bool hasTextColour = false;
    COLORREF fill = 0;
    COLORREF textColour = 0;
    LONG image = -1;
    LONG thumbnail = -1;
    DataFileText text;
    std::uint32_t extra = DataFileExtra::kNone; // its tool tip and data block
    // Its locators: a run of DataFileModel::locators, in file order.
    std::uint32_t firstLocator = 0;
    std::uint32_t locatorCount = 0;
};

// A parsed file held flat: a file of 10^6 nodes is a few vectors and one block of text, not
// millions of small strings and vectors. The element bound keeps the counts within 32 bits; a
// file whose texts would not is refused as too large for memory.
struct DataFileModel {
    std::vector<DataFileNode, LargeAllocator<DataFileNode>> nodes; // in file order
    // By node, in file order within each node.
    std::vector<DataFileLocator, LargeAllocator<DataFileLocator>> locators;
    std::vector<char, LargeAllocator<char>> texts;
    std::vector<DataFileExtra> extras;

    void clear();
    // The extra texts at `at`, all absent for kNone.
    const DataFileExtra& extra(std::uint32_t at) const
    {
        static const DataFileExtra kAbsent;
        return at == DataFileExtra::kNone ? kAbsent : extras[at];
    }
    // The extra texts of the record whose index is `at`, made when it has none yet.
    DataFileExtra& extraFor(std::uint32_t* at)
    {
        if (*at == DataFileExtra::kNone) {
            *at = static_cast<std::uint32_t>(extras.size());
            extras.emplace_back();
        }
        return extras[*at];
    }
    std::string_view text(const DataFileText& t) const
    {
        return t.present() ? std::string_view(texts.data() + t.at, t.size) : std::string_view();
    }
    std::span<const DataFileLocator> locatorsOf(const DataFileNode& node) const
    {
        return std::span<const DataFileLocator>(locators).subspan(node.firstLocator,
                                                                  node.locatorCount);
    }
};

enum class DataFileStatus {
    Ok,
    Utf16,       // the bytes are UTF-16 text, which the file never is
    BadFormat,   // not a data tree file: no XML declaration first, ill-formed, or a bad value
    OutOfMemory, // the parser ran out of memory
};

// The threads a large file is read on at most: one per hardware thread, up to four.
unsigned dataFileThreads();

// What ReadFile takes, the first file and each linked one alike; a file beyond either bound fails
// the read as a malformed one does (8204 "XML file format error"). The format holds a few
// hundred bytes per node and about three elements per node (the node and its locators): the
// defaults take trees of more than 2 * 10^6 nodes, while a hostile file of tiny elements is
// stopped before it is held node by node.
struct DataFileLimits {
    std::uintmax_t bytes = std::uintmax_t{1} << 30; // 1 GiB
    std::uintmax_t elements = std::uintmax_t{1} << 23;
    // No bound: the bytes a read takes from a file at a time, a few hundred kilobytes, so that
    // what is being read stays in the processor's cache and a large file is never held whole.
    std::size_t piece = std::size_t{256} << 10;
    // No bound either: a file of at least two parts this large (after its declaration) is read
    // in such parts on `threads` threads at once, the reading one among them, to the very model
    // one pass makes. One thread reads every file in one pass.
    std::uintmax_t partBytes = std::uintmax_t{2} << 20;
    unsigned threads = dataFileThreads();
};
// The bounds the reads use; tests lower them to show what lies past them.
DataFileLimits& dataFileLimits();

// A file's bytes as read, with room before them: the parser writes the declaration it gives the
// XML parser there, in place of the file's own, rather than copy a file of hundreds of megabytes.
// The bytes are not zeroed when made: a read overwrites them.
class DataFileBytes {
public:
    static constexpr std::size_t kRoom = 64;
    // Room for `capacity` bytes; size() is 0.
    explicit DataFileBytes(std::size_t capacity = 0) { reserve(capacity); }
    ~DataFileBytes();
    DataFileBytes(const DataFileBytes&) = delete;
    DataFileBytes& operator=(const DataFileBytes&) = delete;
    // Keeps the first size() bytes.
    void reserve(std::size_t capacity);
    std::size_t capacity() const { return m_capacity; }
    // The first of the bytes; writable up to capacity().
    char* data() { return m_block + kRoom; }
    std::size_t size() const { return m_size; }
    void setSize(std::size_t size) { m_size = size; }
    std::string_view view() const { return std::string_view(m_block + kRoom, m_size); }

private:
    char* m_block = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
};

// Parses the bytes of a data tree file into `model`, in one pass without a tree. The bytes are
// changed (the declaration); they are not needed after the parse.
DataFileStatus parseDataFile(DataFileBytes& bytes, DataFileModel* model,
                             const DataFileLimits& limits = dataFileLimits());

// Parses the regular file open at `fd` (`size` bytes when opened) into `model` a piece at a
// time, never holding it whole: the way every file its writers make reads. True when it read
// the file to its end. False, with `model` empty, when the file is to be read whole and given
// to parseDataFile(), which gives the verdict: a file in another form, one the quick reader
// leaves to the XML parser, a refused value, a read error, a file that grew past the bound.
// The pieces are read at their offsets: the file's position is left where it was.
bool parseDataFileInPieces(int fd, std::uintmax_t size, DataFileModel* model,
                           const DataFileLimits& limits = dataFileLimits());

// The first try of parseDataFileInPieces(): a file of at least two parts (DataFileLimits) read
// in parts, several at once. True, with the model one pass makes, when the
// parts read cleanly and meet as one pass would read on; false, with `model` empty, for the pass
// to read the file instead (also when it is too small to part).
bool parseDataFileInParts(int fd, std::uintmax_t size, DataFileModel* model,
                          const DataFileLimits& limits = dataFileLimits());

} // namespace arbrix::internal
