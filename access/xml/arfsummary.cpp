// SPDX-License-Identifier: MIT
// The parts of ArfArx that look at a file without reading its tree: the root element's tag, the
// counts of the summary block, and the dirty test the writer and reader share.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "access/frame/localfile.h"
#include "access/module/errors.h"
#include "access/xml/arfstate.h"
#include "platform/com/errorinfo.h"
#include "platform/com/stream.h"
#include "platform/net/urlstream.h"
#include "platform/text/numbers.h"
#include "platform/text/utf.h"
#include "platform/text/utf16le.h"
#include "platform/text/windows1252.h"

namespace araccess {

using plat::com::Bstr;

namespace {

// The bytes of a local file or a URL's body, read front to back.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `n` bytes into `buffer`; fewer only at the end (0 there). A read error counts as
    // the end.
    virtual std::size_t read(char* buffer, std::size_t n) = 0;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(int fd)
        : m_fd(fd)
    {}
    ~FileSource() override { ::close(m_fd); }
    std::size_t read(char* buffer, std::size_t n) override
    {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(m_fd, buffer + got, n - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        return got;
    }

private:
    int m_fd;
};

class StreamSource final : public ByteSource {
public:
    explicit StreamSource(plat::com::ComPtr<IStream> stream)
        : m_stream(std::move(stream))
    {}
    std::size_t read(char* buffer, std::size_t n) override
    {
        std::size_t got = 0;
        while (got < n) {
            ULONG r = 0;
            const HRESULT h = m_stream->Read(buffer + got, static_cast<ULONG>(n - got), &r);
            if (FAILED(h) || r == 0)
                break;
            got += r;
        }
        return got;
    }

private:
    plat::com::ComPtr<IStream> m_stream;
};

// How opening a source failed: an errno of a local file, or a URL service error.
struct OpenFailure {
    int err = 0;
    HRESULT inet = S_OK;
};

// A local file when a regular file of that name exists, else the URL (the readers' rule).
std::unique_ptr<ByteSource> openSource(const std::string& path, OpenFailure& failure)
{
    if (isLocalFile(path)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            failure.err = errno;
            return nullptr;
        }
        return std::make_unique<FileSource>(fd);
    }
    plat::com::ComPtr<IStream> body;
    if (HRESULT h = plat::net::openUrlStream(path, body.put()); FAILED(h)) {
        failure.inet = h;
        return nullptr;
    }
    return std::make_unique<StreamSource>(std::move(body));
}

// Reads a UTF-16LE source (after its byte-order mark) as 8-bit text for the scans: ASCII units
// stay, every other unit becomes one '?', so no tag or digit can appear that the file lacks.
// `prefix` holds bytes already taken from the source, read before it.
class NarrowingSource final : public ByteSource {
public:
    NarrowingSource(ByteSource& wide, std::string prefix)
        : m_wide(wide)
        , m_prefix(std::move(prefix))
    {}
    std::size_t read(char* buffer, std::size_t n) override
    {
        std::string bytes(2 * n, '\0');
        const std::size_t fromPrefix = std::min(bytes.size(), m_prefix.size());
        bytes.replace(0, fromPrefix, m_prefix, 0, fromPrefix);
        m_prefix.erase(0, fromPrefix);
        const std::size_t got =
            fromPrefix + m_wide.read(bytes.data() + fromPrefix, bytes.size() - fromPrefix);
        for (std::size_t i = 0; i + 1 < got; i += 2) {
            const unsigned unit = static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1]))
                                      << 8;
            buffer[i / 2] = unit < 0x80 ? static_cast<char>(unit) : '?';
        }
        return got / 2;
    }

private:
    ByteSource& m_wide;
    std::string m_prefix;
};

// The text of the first piece of `head` after the XML declaration that is an element's tag:
// split at every '<' from the declaration's own on, empty pieces and those that begin with '?'
// or '!' skipped; the tag is the piece up to its '>'.
std::optional<std::u16string_view> rootTag(std::u16string_view head)
{
    const std::size_t declaration = head.find(u"<?xml version=\"1.0\"");
    if (declaration == std::u16string_view::npos)
        return std::nullopt;
    std::u16string_view rest = head.substr(declaration);
    while (!rest.empty()) {
        const std::size_t next = rest.find(u'<', 1);
        // `rest` always begins with a '<'.
        std::u16string_view piece =
            rest.substr(1, next == std::u16string_view::npos ? next : next - 1);
        rest = next == std::u16string_view::npos ? std::u16string_view{} : rest.substr(next);
        if (piece.empty() || piece[0] == u'?' || piece[0] == u'!')
            continue;
        const std::size_t close = piece.find(u'>');
        if (close == std::u16string_view::npos)
            return std::nullopt;
        return piece.substr(0, close);
    }
    return std::nullopt;
}

// sscanf of `format` over `text` for a format of literal text, blanks and "%ld" only: a blank
// matches any run of white space (none included), "%ld" skips white space and reads a 32-bit
// number (clamped), any other character must match. Stops at the first mismatch; the values
// read until then are stored in order into `out`. Answers how many were stored.
std::size_t scanLongs(std::string_view text, std::string_view format, std::span<LONG* const> out)
{
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::size_t stored = 0;
    std::size_t t = 0;
    for (std::size_t f = 0; f < format.size();) {
        if (isSpace(format[f])) {
            while (f < format.size() && isSpace(format[f]))
                ++f;
            while (t < text.size() && isSpace(text[t]))
                ++t;
            continue;
        }
        if (format.compare(f, 3, "%ld") == 0) {
            const plat::text::Parsed<std::int32_t> n = plat::text::parseLong(text.substr(t));
            if (n.end == 0 || stored >= out.size())
                return stored;
            *out[stored++] = n.value;
            t += n.end;
            f += 3;
            continue;
        }
        if (t >= text.size() || text[t] != format[f])
            return stored;
        ++t;
        ++f;
    }
    return stored;
}

} // namespace

bool isDirtyClientData(std::u16string_view clientData)
{
    for (char16_t c : clientData)
        if (c >= 0x80)
            return false;
    const std::string text = plat::text::utf16ToUtf8(clientData);
    const plat::text::Parsed<std::int32_t> n = plat::text::parseLong(text, 0);
    if (n.end == 0)
        return false;
    for (std::size_t i = n.end; i < text.size(); ++i)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\v' &&
            text[i] != '\f' && text[i] != '\r')
            return false;
    return (static_cast<std::uint32_t>(n.value) & 0xF) != 0;
}

HRESULT checkArfFormatTag(ArfState& s, const Bstr& url, Bstr* tag)
{
    if (!tag)
        return E_INVALIDARG;
    *tag = Bstr();
    plat::com::clearErrorInfo();
    if (url.empty())
        return E_INVALIDARG;
    OpenFailure failure;
    std::unique_ptr<ByteSource> source = openSource(url.toUtf8(), failure);
    if (!source)
        return failure.err ? s.frame.reportSystemError(failure.err)
                           : s.frame.reportInetError(failure.inet);

    // The first 1024 characters: bytes of the code page, or units of a UTF-16 file.
    constexpr std::size_t kCharacters = 1024;
    std::string bytes(kCharacters, '\0');
    bytes.resize(source->read(bytes.data(), kCharacters));
    std::u16string head;
    if (plat::text::startsWithUtf16leBom(bytes)) {
        const std::size_t more = plat::text::kUtf16leBom.size() + 2 * kCharacters - bytes.size();
        std::string tail(more, '\0');
        tail.resize(source->read(tail.data(), more));
        bytes += tail;
        head = plat::text::decodeUtf16le(bytes).text;
    } else {
        head = plat::text::ansiToUtf16(bytes);
    }
    head.resize(std::min(head.size(), kCharacters));
    if (std::optional<std::u16string_view> found = rootTag(head))
        *tag = Bstr(*found);
    return S_OK;
}

HRESULT readArfUrlSummary(ArfState& s, const Bstr& url)
{
    plat::com::clearErrorInfo();
    if (url.empty())
        return E_INVALIDARG;
    OpenFailure failure;
    std::unique_ptr<ByteSource> file = openSource(url.toUtf8(), failure);
    if (!file)
        return E_INVALIDARG;
    s.imageNames.clear();

    constexpr std::size_t kBlock = 1024;
    constexpr std::string_view kOpen = "<summary>";
    constexpr std::string_view kClose = "</summary>";
    // The first block tells a UTF-16 file by its byte-order mark; such a file is read on as
    // 8-bit text, block by block as any other.
    std::string first(kBlock, '\0');
    first.resize(file->read(first.data(), kBlock));
    std::unique_ptr<ByteSource> narrowed;
    ByteSource* source = file.get();
    if (plat::text::startsWithUtf16leBom(first)) {
        narrowed = std::make_unique<NarrowingSource>(*file, first.substr(2));
        source = narrowed.get();
        first.resize(source->read(first.data(), kBlock));
    }

    // The window holds the bytes not yet searched through: before "<summary>" is found, the
    // last bytes of the previous block that could begin a tag split across blocks; after, the
    // whole text from "<summary>" on. A short last block is searched like any other.
    std::string window;
    std::string block = std::move(first);
    bool inside = false;
    bool complete = false;
    std::size_t searchFrom = 0;
    while (!block.empty()) {
        window += block;
        if (!inside) {
            const std::size_t open = window.find(kOpen);
            if (open == std::string::npos) {
                if (window.size() >= kOpen.size())
                    window.erase(0, window.size() - (kOpen.size() - 1));
            } else {
                inside = true;
                window.erase(0, open);
                searchFrom = kOpen.size();
            }
        }
        if (inside) {
            const std::size_t close = window.find(kClose, searchFrom);
            if (close != std::string::npos) {
                window.resize(close + kClose.size());
                complete = true;
                break;
            }
            if (window.size() >= kClose.size())
                searchFrom = std::max(searchFrom, window.size() - (kClose.size() - 1));
        }
        block.resize(kBlock);
        block.resize(source->read(block.data(), kBlock));
    }
    if (!complete)
        return reportArfFailure(moduleError(arfSummaryNotFound), arfSummaryNotFound,
                                s.frame.progId(), {}, IID_IArfSummary);

    const std::size_t info = window.find("structureinfo");
    if (info != std::string::npos) {
        std::string_view text = std::string_view(window).substr(info);
        text = text.substr(0, text.find("/>"));
        LONG* const values[] = {&s.numberOfNodes, &s.numberOfLinks, &s.numberOfDirtyElements};
        scanLongs(text, R"(structureinfo nodecount="%ld" linkcount="%ld" ndirtyelements="%ld" )",
                  values);
    }
    return S_OK;
}

} // namespace araccess
