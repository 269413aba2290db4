// SPDX-License-Identifier: MIT
#include "access/arv/arvarx.h"

#include "access/arv/arvformat.h"
#include "access/arv/arvreader.h"
#include "access/arv/arvwriter.h"
#include "access/arv/linestream.h"
#include "access/frame/atomicfile.h"
#include "platform/com/classfactory.h"
#include "platform/net/urlstream.h"

namespace araccess {

using plat::com::Bstr;

// Reads ARV text into the control's tree and writes the tree back as ARV text. A read opens a
// local file or URL as a stream of lines, and one ArvReader checks the header, prepares the target
// node and builds the tree. A write has ArvWriter gather the nodes and produce the text, which is
// then encoded and committed through an AtomicFile.
ArvArx::ArvArx()
    : AccessObject(u"ArAccessArx.ArvArx.1")
{}

HRESULT ArvArx::openSource(const Bstr& url, std::unique_ptr<LineStream>& lines)
{
    const std::string path = url.toUtf8();
    if (isLocalFile(path)) {
        int err = 0;
        lines = openFileLines(path, err);
        return lines ? S_OK : frame().reportSystemError(err);
    }
    plat::com::ComPtr<IStream> body;
    if (HRESULT h = plat::net::openUrlStream(path, body.put()); FAILED(h))
        return frame().reportInetError(h);
    lines = streamLines(std::move(body));
    return S_OK;
}

HRESULT ArvArx::ReadURL(const Bstr& URL, LONG ExternalRoot, LONG Flags)
{
    if (HRESULT h = frame().checkCall(URL, ExternalRoot, Flags); FAILED(h))
        return h;
    // The source is opened and its header checked before anything in the control changes.
    std::unique_ptr<LineStream> lines;
    if (HRESULT h = openSource(URL, lines); FAILED(h))
        return h;
    // One reader serves all three stages, because its line count, its peeked line and the target
    // node chosen by start() carry over to the next stage. A stage runs while r is still Ok, so
    // the first failure reaches the report unchanged.
    ArvReader reader(frame());
    ArvResult r = reader.readHeader(*lines);
    if (r)
        r = reader.start(ExternalRoot, Flags);
    if (r)
        r = reader.readBody(*lines);
    return reportArvResult(r, frame());
}

HRESULT ArvArx::WriteFile(const Bstr& FilePath, LONG ExternalRoot, LONG Flags)
{
    if (HRESULT h = frame().checkCall(FilePath, ExternalRoot, Flags); FAILED(h))
        return h;
    AtomicFile file;
    if (int err = file.open(FilePath.toUtf8()))
        return frame().reportSystemError(err);
    // The default is stored in the frame itself, so the property still says iso-8859-1 after the
    // call, even when the text ends up encoded as UTF-16.
    if (frame().text(AccessText::CharEncoding).empty())
        frame().setText(AccessText::CharEncoding, Bstr(u"iso-8859-1"));
    ArvWriter writer(frame());
    std::string text;
    if (HRESULT h = writer.prepare(ExternalRoot, Flags); FAILED(h))
        return h;
    // Room for a typical record per node, so the text is not copied while it grows.
    text.reserve(writer.nodes().size() * 64 + 1024);
    if (HRESULT h = writer.writeText(text); FAILED(h))
        return h;
    // A text the code page cannot hold makes the whole file UTF-16 rather than lose it.
    bool unicode = isUnicodeEncoding(frame().text(AccessText::CharEncoding));
    std::string bytes;
    if (!unicode) {
        std::size_t lost = 0;
        bytes = encodeAnsi(text, lost);
        unicode = lost > 0;
    }
    if (unicode)
        bytes = encodeUnicode(text);
    text = {};
    file.write(bytes);
    if (int err = file.commit())
        return frame().reportSystemError(err);
    // Only a file in place lets the written subtree go.
    return writer.removeSubtree();
}

HRESULT ArvArx::CheckFormatTag(const Bstr& URL, Bstr* Tag)
{
    if (!Tag)
        return E_POINTER;
    plat::com::clearErrorInfo();
    if (URL.empty())
        return E_INVALIDARG;
    std::unique_ptr<LineStream> lines;
    if (HRESULT h = openSource(URL, lines); FAILED(h))
        return h;
    std::string_view line;
    // The test is for a prefix, so "ARV=1.05" counts as tagged too. An empty source or a failing
    // first read gives the empty tag with S_OK, not an error.
    const bool tagged =
        lines->readLine(line) == LineStream::Status::Line && line.starts_with(arv::kHeader);
    *Tag = tagged ? Bstr(u"ARV=1.0") : Bstr(u"");
    return S_OK;
}

HRESULT createArvArx(REFIID iid, void** ppv)
{
    return plat::com::createInstance<ArvArx>(iid, ppv);
}

} // namespace araccess
