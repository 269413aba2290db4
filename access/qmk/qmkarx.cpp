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

#include <string>
#include <unordered_set>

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
    }
    return E_UNEXPECTED;
}

// The key of a node's icon or thumbnail as the image records name it: the key it was given, or
// the text of the position it was given (which only matches an entry keyed that way).
HRESULT imageKey(const Variant& value, std::u16string& key)
{
    key.clear();
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return S_OK;
    Variant text;
    if (FAILED(plat::com::VariantChangeType(&text, value, 0, VT_BSTR)))
        return S_OK;
    key = text.bstrVal.view();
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
    AtomicFile file;
    if (int err = file.open(FilePath.toUtf8()))
        return frame().reportSystemError(err);
    if (frame().text(AccessText::CharEncoding).empty())
        frame().setText(AccessText::CharEncoding, Bstr(u"iso-8859-1"));

    ArvWriter writer(frame());
    if (HRESULT h = writer.prepare(ExternalRoot, Flags); FAILED(h))
        return h;
    const ControlBinding& c = frame().binding();

    // The keys the subtree's nodes use, each way.
    std::unordered_set<std::u16string> icons;
    std::unordered_set<std::u16string> thumbnails;
    std::u16string key;
    for (const NodeId node : writer.nodes()) {
        Variant icon;
        if (HRESULT h = c.data->get_Icon(node, &icon); FAILED(h))
            return h;
        if (imageKey(icon, key), !key.empty())
            icons.insert(key);
        Variant thumbnail;
        if (HRESULT h = c.data->get_Thumbnail(node, &thumbnail); FAILED(h))
            return h;
        if (imageKey(thumbnail, key), !key.empty())
            thumbnails.insert(key);
    }

    SaveSink sink(file);
    std::unique_ptr<qmk::ContainerWriter> container = qmk::ContainerWriter::open(sink, m_seeds);
    if (!container)
        return E_OUTOFMEMORY;
    qmk::PayloadWriter payload(*container);
    const auto writeFailed = [this] { return frame().reportError(msgErrorWritingFile); };

    // Every image of the collection is asked for, in order; those the subtree uses are stored,
    // once per way they are used.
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
        const Bstr bits = frame().fireGetArImageBits(text.bstrVal);
        if (bits.isNull()) {
            plat::com::clearErrorInfo();
            return E_FAIL;
        }
        key = text.bstrVal.view();
        if (thumbnails.count(key) && !payload.writeImage(u"thumbnails\\" + key, bits.bytes()))
            return writeFailed();
        if (icons.count(key) && !payload.writeImage(u"icons\\" + key, bits.bytes()))
            return writeFailed();
    }

    if (!payload.writeTreeStart())
        return writeFailed();
    std::string text;
    if (HRESULT h = writer.writeText(text); FAILED(h))
        return h;
    // The container has no form for characters outside the code page: they become "?", and the
    // host is told how many.
    std::size_t lost = 0;
    const std::string bytes = encodeAnsi(text, lost);
    text = {};
    if (!payload.writeBytes(bytes) || container->close() != qmk::ContainerStatus::Ok)
        return writeFailed();
    if (file.commit() != 0)
        return writeFailed();

    // Only a file in place lets the written subtree go.
    if (HRESULT h = writer.removeSubtree(); FAILED(h))
        return h;
    if (lost > 0) {
        const std::string count = std::to_string(lost);
        return reportAccessFailure(
            S_FALSE,
            plat::text::utf8ToUtf16(count + (lost == 1 ? " character" : " characters") +
                                    " of the tree could not be written in the file's character "
                                    "set and became \"?\"."),
            frame().progId());
    }
    return S_OK;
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
