// SPDX-License-Identifier: MIT
#include "access/qmk/qmkarx.h"

#include "access/arv/arvreader.h"
#include "access/arv/arvwriter.h"
#include "access/arv/linestream.h"
#include "access/frame/atomicfile.h"
#include "access/module/errors.h"
#include "access/qmk/bytestreams.h"
#include "access/qmk/containerreader.h"
#include "access/qmk/containerwriter.h"
#include "access/qmk/payload.h"
#include "platform/com/classfactory.h"
#include "platform/com/errorinfo.h"
#include "platform/text/utf.h"
#include "platform/text/utf16le.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

namespace araccess {

using plat::com::Bstr;
using plat::com::Variant;

namespace {

// Hands the container's payload to the ARV line stream; the container stays the caller's.
class ContainerBytes final : public ByteReader {
public:
    explicit ContainerBytes(qmk::ContainerReader& container)
        : m_container(container)
    {}
    std::ptrdiff_t read(char* data, std::size_t size) override
    {
        return m_container.read(data, size);
    }
    long errorCode() const override { return m_container.errorNumber(); }
    long tooLongCode() const override
    {
        return static_cast<long>(qmk::ContainerStatus::MemoryError);
    }

private:
    qmk::ContainerReader& m_container;
};

// Writes the container into a save's temporary file.
class SaveSink final : public qmk::ByteSink {
public:
    explicit SaveSink(AtomicFile& file)
        : m_file(file)
    {}
    bool write(const unsigned char* data, std::size_t size) override
    {
        return m_file.write(std::string_view(reinterpret_cast<const char*>(data), size)) == 0;
    }
    int systemError() const override { return m_file.error(); }

private:
    AtomicFile& m_file;
};

// zlib's level 5: on tree text, which repeats itself line after line, it compresses as well as
// the default level 6 at less than half the time (level 6 follows much longer match chains).
constexpr int kCompressionLevel = 5;

// The size of the text pieces handed to the container while a tree is written: small enough
// for the heap to serve the buffer again and again.
constexpr std::size_t kTextPiece = 48 * 1024;

// Text of the tree as the UTF-16LE of a UTF-16 payload (its mark is written once, before the
// records).
std::string encodeUnicodeText(std::string_view utf8)
{
    return plat::text::encodeUtf16le(plat::text::utf8ToUtf16(utf8), false);
}

bool isAscii(std::string_view text)
{
    unsigned char any = 0;
    for (const char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// A file the container layer would not open: the system's error, or what its first bytes claim
// to be (another program's file, an older or a later container).
HRESULT refuseContainer(const AccessFrame& frame, const std::string& path,
                        const qmk::ContainerReader::OpenResult& opened)
{
    if (opened.failure == qmk::ContainerReader::OpenFailure::System)
        return frame.reportSystemError(opened.systemError);
    int err = 0;
    std::unique_ptr<qmk::FileSource> source = qmk::FileSource::open(path, err);
    if (!source)
        return frame.reportSystemError(err);
    const int version = qmk::probeContainerVersion(*source);
    if (version == 1)
        return frame.reportError(msgFormatNoLongerSupported);
    if (version > 2)
        return frame.reportError(msgUpgradeNeeded);
    return frame.reportError(msgInvalidArvFile);
}

HRESULT reportPayloadError(const AccessFrame& frame, const qmk::PayloadError& e)
{
    switch (e.status) {
    case qmk::PayloadStatus::Ok:
        return S_OK;
    case qmk::PayloadStatus::Malformed:
        return frame.reportError(msgInvalidArvFile);
    case qmk::PayloadStatus::ReadError:
        return frame.reportError(msgFileReadingError, std::to_string(e.containerError));
    case qmk::PayloadStatus::UnknownType:
        return frame.reportError(msgUpgradeNeeded);
    case qmk::PayloadStatus::TooLarge:
        return frame.reportTooLarge(e.containerError);
    }
    return E_UNEXPECTED;
}

// The images the written nodes use one way (as icons, say): by key, and by position in the
// collection.
struct ImageUse {
    std::unordered_set<std::u16string> keys;
    std::unordered_set<LONG> positions;

    // Notes the image a node's property names (VT_EMPTY asked, so the answer keeps its form).
    void add(const Variant& value)
    {
        if (value.vt == VT_I4 || value.vt == VT_I2) {
            const LONG position = value.vt == VT_I4 ? value.lVal : value.iVal;
            if (position >= 0)
                positions.insert(position);
            return;
        }
        if (value.vt == VT_EMPTY || value.vt == VT_NULL)
            return;
        Variant text;
        if (SUCCEEDED(plat::com::VariantChangeType(&text, value, 0, VT_BSTR)) &&
            !text.bstrVal.empty())
            keys.insert(std::u16string(text.bstrVal.view()));
    }

    // The names under which entry `index`, keyed `key`, is stored: "<prefix><key>" when a node
    // names it by key, and "<prefix><index>" when one names it by position. The text names the
    // node's image by that number, so a reader whose host adds each record's image under its
    // name finds it again, and the picture is not lost.
    void names(std::u16string_view prefix, LONG index, std::u16string_view key,
               std::vector<std::u16string>& out) const
    {
        const std::size_t start = out.size();
        if (!key.empty() && keys.count(std::u16string(key)))
            out.push_back(std::u16string(prefix) + std::u16string(key));
        if (positions.count(index)) {
            const std::string digits = std::to_string(index);
            std::u16string byPosition =
                std::u16string(prefix) + std::u16string(digits.begin(), digits.end());
            // An entry keyed with its own position is stored once.
            if (out.size() == start || out.back() != byPosition)
                out.push_back(std::move(byPosition));
        }
    }
};

// Compresses the pieces of the tree text on a thread of its own while the next pieces are made:
// deflating is the larger part of a save and needs nothing of the control, whose calls stay on
// the caller's thread. The pieces go through a queue in order, into one deflate stream, so the
// file is byte for byte what compressing them one after another makes. Where no thread can be
// started the pieces are compressed as they come.
//
// The text is made faster than it is compressed, so the maker runs ahead, and is held back only
// when the queue holds kMaxQueued bytes. The compressing thread thus wakes the maker seldom, and
// starts with a piece waiting: a thread woken by another tends to be put on the waker's processor
// on a busy machine, where the two would then take turns instead of working side by side.
class PieceCompressor {
public:
    explicit PieceCompressor(qmk::PayloadWriter& payload)
        : m_payload(payload)
    {}
    ~PieceCompressor() { finish(); }
    PieceCompressor(const PieceCompressor&) = delete;
    PieceCompressor& operator=(const PieceCompressor&) = delete;

    // Takes the bytes of `piece` (which comes back empty, with room for the next piece).
    // Pieces after a failed write are dropped.
    void put(std::string& piece)
    {
        const std::size_t room = piece.capacity();
        // The checksum is worked out here, where there is time to spare, rather than on the
        // compressing thread, which sets the pace.
        const std::uint32_t crc = qmk::ContainerWriter::checksum(piece.data(), piece.size());
        std::string next;
        {
            std::unique_lock lock(m_mutex);
            if (m_queuedBytes >= kMaxQueued) {
                m_waitingForRoom = true;
                m_room.wait(lock, [this] { return m_queuedBytes <= kMaxQueued / 2; });
                m_waitingForRoom = false;
            }
            if (!m_spare.empty()) {
                next = std::move(m_spare.back());
                m_spare.pop_back();
            }
            if (!m_failed) {
                m_queuedBytes += piece.size();
                m_queue.push_back({std::move(piece), crc});
            }
        }
        if (!m_started)
            start();
        else if (m_thread.joinable())
            m_ready.notify_one();
        else
            run(false);
        next.clear();
        // A fresh buffer as large as the last: the pieces are of one size.
        next.reserve(room);
        piece = std::move(next);
    }

    // Waits until every piece is written; answers whether all of them were.
    bool finish()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_closing = true;
            }
            m_ready.notify_one();
            m_thread.join();
        }
        return !m_failed;
    }

private:
    // At most this much text waits for the compressor: a large tree's text is not held whole.
    static constexpr std::size_t kMaxQueued = std::size_t(16) << 20;

    void start()
    {
        m_started = true;
        try {
            m_thread = std::thread([this] { run(true); });
        } catch (const std::system_error&) {
            run(false);
        }
    }

    // Writes the queued pieces: on the compressing thread until the queue is closed, else
    // (`waits` false) until the queue is empty.
    void run(bool waits)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (waits)
                m_ready.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty())
                return;
            Piece piece = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= piece.text.size();
            const bool failed = m_failed;
            const bool wake = m_waitingForRoom && m_queuedBytes <= kMaxQueued / 2;
            lock.unlock();
            if (wake)
                m_room.notify_one();
            const bool written = failed || m_payload.writeBytes(piece.text, piece.crc);
            lock.lock();
            m_failed = m_failed || !written;
            piece.text.clear();
            m_spare.push_back(std::move(piece.text));
        }
    }

    qmk::PayloadWriter& m_payload;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    struct Piece {
        std::string text;
        std::uint32_t crc = 0;
    };
    std::deque<Piece> m_queue;
    std::size_t m_queuedBytes = 0;
    std::vector<std::string> m_spare;
    bool m_started = false;
    bool m_closing = false;
    bool m_failed = false;
    bool m_waitingForRoom = false;
    std::thread m_thread;
};

// Writes one container of the prepared subtree into `file` and puts it in place: in UTF-16 when
// `unicode`, else in the code page, which it gives up at the first character the code page
// lacks (`outgrown` then, the file not put in place).
HRESULT writeContainer(AccessFrame& frame, const qmk::SeedSource& seeds, AtomicFile& file,
                       ArvWriter& writer, const ImageUse& icons, const ImageUse& thumbnails,
                       bool unicode, bool& outgrown)
{
    outgrown = false;
    const ControlBinding& c = frame.binding();
    SaveSink sink(file);
    qmk::ContainerWriter::Options options;
    options.level = kCompressionLevel;
    std::unique_ptr<qmk::ContainerWriter> container =
        qmk::ContainerWriter::open(sink, seeds, options);
    if (!container)
        return E_OUTOFMEMORY;
    qmk::PayloadWriter payload(*container);
    const auto writeFailed = [&frame, &file] { return frame.reportWriteError(file.error()); };

    // A UTF-16 payload says so before its first record.
    if (unicode && !payload.writeBytes(qmk::kUnicodeMark))
        return writeFailed();

    // Every image of the collection is asked for, in order; those the subtree uses are stored,
    // once per way they are used, thumbnails first.
    std::vector<std::u16string> names;
    LONG count = 0;
    if (HRESULT h = c.images->get_Count(&count); FAILED(h))
        return h;
    for (LONG i = 0; i < count; ++i) {
        Variant index(i);
        if (HRESULT h = c.images->FindKey(&index); FAILED(h))
            return h;
        Variant text;
        if (HRESULT h = plat::com::VariantChangeType(&text, index, 0, VT_BSTR); FAILED(h))
            return h;
        const Bstr bits = frame.fireGetArImageBits(text.bstrVal);
        if (bits.isNull()) {
            plat::com::clearErrorInfo();
            return E_FAIL;
        }
        names.clear();
        thumbnails.names(u"thumbnails\\", i, text.bstrVal.view(), names);
        icons.names(u"icons\\", i, text.bstrVal.view(), names);
        for (const std::u16string& name : names)
            if (!payload.writeImage(name, bits.bytes()))
                return writeFailed();
    }

    if (!payload.writeTreeStart())
        return writeFailed();
    // The text goes into the container in pieces of whole lines as it is made, so a large tree
    // is never held in memory as text. A failing call of the control is answered before a
    // failed write, as when the text was made first.
    std::string text;
    // A piece ends with the line that takes it past kTextPiece: room for a few more lines
    // beyond, so that nearly every buffer is allocated once.
    text.reserve(kTextPiece + kTextPiece / 8);
    bool written = true;
    {
        PieceCompressor compressor(payload);
        const ArvWriter::TextSink flush = [&](std::string& piece) {
            if (outgrown)
                return;
            if (unicode) {
                std::string bytes = encodeUnicodeText(piece);
                compressor.put(bytes);
            } else if (isAscii(piece)) {
                compressor.put(piece);
            } else {
                std::size_t lost = 0;
                std::string bytes = encodeAnsi(piece, lost);
                outgrown = lost > 0;
                if (!outgrown)
                    compressor.put(bytes);
            }
        };
        if (HRESULT h = writer.writeText(text, flush, kTextPiece); FAILED(h))
            return h;
        flush(text);
        written = compressor.finish();
    }
    text = {};
    // The caller writes the tree again, in UTF-16.
    if (outgrown)
        return S_OK;
    if (!written || container->close() != qmk::ContainerStatus::Ok)
        return writeFailed();
    if (int err = file.commit())
        return frame.reportWriteError(err);
    return S_OK;
}

} // namespace

QmkArx::QmkArx()
    : AccessObject(u"ArAccessArx.QmkArx.1")
    , m_seeds(qmk::defaultSeedSource())
{}

HRESULT QmkArx::ReadURL(const Bstr& URL, LONG ExternalRoot, LONG Flags)
{
    if (HRESULT h = frame().checkCall(URL, ExternalRoot, Flags); FAILED(h))
        return h;
    // The container is opened and its header checked before anything in the control changes.
    const std::string path = URL.toUtf8();
    qmk::ContainerReader::OpenResult opened = qmk::ContainerReader::openFile(path);
    if (!opened.reader)
        return refuseContainer(frame(), path, opened);
    qmk::ContainerReader& container = *opened.reader;

    ArvReader reader(frame());
    ArvResult r = reader.start(ExternalRoot, Flags);
    if (!r)
        return reportArvResult(r, frame());

    qmk::PayloadReader records(container);
    const qmk::PayloadError e =
        records.readImages([this](std::u16string_view name, std::string_view data) {
            // Both are the event's only: the host copies what it keeps.
            Bstr bits = Bstr::fromBytes(data);
            frame().fireSetArImageBits(Bstr(name), bits);
        });
    if (e) {
        reader.abandon();
        return reportPayloadError(frame(), e);
    }

    LineStream lines(std::make_unique<ContainerBytes>(container), false);
    if (records.isUnicode())
        lines.assumeUnicode();
    // Unscrambling, inflating, checking and splitting the text need nothing of the control:
    // they run on a thread of their own, ahead of the records being applied. The container is
    // that thread's until the lines go, before it.
    lines.readAhead();
    r = reader.readHeader(lines);
    if (!r) {
        reader.abandon();
        return reportArvResult(r, frame());
    }
    return reportArvResult(reader.readBody(lines), frame());
}

HRESULT QmkArx::WriteFile(const Bstr& FilePath, LONG ExternalRoot, LONG Flags)
{
    if (HRESULT h = frame().checkCall(FilePath, ExternalRoot, Flags); FAILED(h))
        return h;
    const std::string path = FilePath.toUtf8();
    AtomicFile file;
    if (int err = file.open(path))
        return frame().reportSystemError(err);
    if (frame().text(AccessText::CharEncoding).empty())
        frame().setText(AccessText::CharEncoding, Bstr(u"iso-8859-1"));

    ArvWriter writer(frame());
    if (HRESULT h = writer.prepare(ExternalRoot, Flags); FAILED(h))
        return h;
    const ControlBinding& c = frame().binding();

    // The images the subtree's nodes use, each way. With no image in the collection there is
    // nothing to store, and nothing to ask of every node.
    ImageUse icons;
    ImageUse thumbnails;
    LONG images = 0;
    if (HRESULT h = c.images->get_Count(&images); FAILED(h))
        return h;
    for (std::size_t i = 0; images > 0 && i < writer.nodes().size(); ++i) {
        const NodeId node = writer.nodes()[i];
        Variant icon;
        if (HRESULT h = c.data->get_Icon(node, &icon); FAILED(h))
            return h;
        icons.add(icon);
        Variant thumbnail;
        if (HRESULT h = c.data->get_Thumbnail(node, &thumbnail); FAILED(h))
            return h;
        thumbnails.add(thumbnail);
    }

    // A tree whose texts fit the code page is written in it, as every reader of the format
    // takes it. One that holds any other character is written once more, whole, as UTF-16, rather
    // than lose a character: the code page is only known not to do once the text is being made.
    bool unicode = isUnicodeEncoding(frame().text(AccessText::CharEncoding));
    for (;;) {
        bool outgrown = false;
        const HRESULT h =
            writeContainer(frame(), m_seeds, file, writer, icons, thumbnails, unicode, outgrown);
        if (!outgrown) {
            if (FAILED(h))
                return h;
            break;
        }
        // Opening the save again drops what was written.
        unicode = true;
        if (int err = file.open(path))
            return frame().reportSystemError(err);
    }

    // Only a file in place lets the written subtree go.
    return writer.removeSubtree();
}

HRESULT QmkArx::CheckFormatTag(const Bstr&, Bstr* Tag)
{
    if (Tag)
        Tag->clear();
    plat::com::clearErrorInfo();
    return E_NOTIMPL;
}

HRESULT createQmkArx(REFIID iid, void** ppv)
{
    return plat::com::createInstance<QmkArx>(iid, ppv);
}

} // namespace araccess
