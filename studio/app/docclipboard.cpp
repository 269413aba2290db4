// SPDX-License-Identifier: MIT
// The document's clipboard: copies of subtrees as the studio's private block (with their images)
// and in forms other programs read, and pastes of that block or of foreign data.
//
// The private block, integers 32-bit little-endian: total length, image block length, the image
// records, then per copied subtree its snapshot length and snapshot text. Every length read from
// a block is checked against its bytes before anything is taken from it.
#include "studio/app/doc.h"

#include <cstring>
#include <limits>
#include <set>

#include <QBuffer>
#include <QImage>
#include <QUrl>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "hostcommon/arx.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/ole/clipboard.h"
#include "platform/ole/dataobject.h"
#include "studio/app/docinternal.h"
#include "studio/app/editrecords.h"
#include "studio/app/pastedata.h"
#include "studio/res/ids.h"
#include "studio/data/imagecollection.h"
#include "studio/data/imagerecords.h"
#include "studio/app/undomanager.h"
#include "studio/app/view.h"

namespace qm::studio {

using arbrix::NodeId;
using internal::check;
using internal::need;
using internal::qstr;
using plat::com::Bstr;
using plat::com::Variant;

namespace {

// The clipboard formats the studio reads and writes, registered once.
struct Formats {
    UINT studio = RegisterClipboardFormat(u"Quillmap Studio 3.0");
    UINT html = RegisterClipboardFormat(u"HTML Format");
    UINT url = RegisterClipboardFormat(u"UniformResourceLocator");
};

const Formats& formats()
{
    static const Formats f;
    return f;
}

void appendLe32(QByteArray& out, std::uint32_t v)
{
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char((v >> 24) & 0xFF)};
    out.append(bytes, 4);
}

// The bytes of a global block.
QByteArray allBytes(HGLOBAL block)
{
    if (!block)
        return {};
    const std::size_t size = GlobalSize(block);
    const void* data = GlobalLock(block);
    QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
    GlobalUnlock(block);
    return bytes;
}

// A new fixed, zero-filled global block holding `bytes`; null when memory runs out.
HGLOBAL newBlock(const QByteArray& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<std::size_t>(bytes.size()));
    if (!block)
        return nullptr;
    if (!bytes.isEmpty()) {
        std::memcpy(GlobalLock(block), bytes.constData(), static_cast<std::size_t>(bytes.size()));
        GlobalUnlock(block);
    }
    return block;
}

// Text as CF_UNICODETEXT: UTF-16 with a closing NUL.
HGLOBAL unicodeBlock(const QString& text)
{
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    bytes.append(2, '\0');
    return newBlock(bytes);
}

// Frees the global blocks it holds unless they are handed on.
class BlockList {
public:
    ~BlockList()
    {
        for (HGLOBAL block : m_blocks)
            if (block)
                GlobalFree(block);
    }
    void add(HGLOBAL block) { m_blocks.push_back(block); }
    HGLOBAL take(std::size_t i) { return std::exchange(m_blocks[i], nullptr); }
    HGLOBAL at(std::size_t i) const { return m_blocks[i]; }
    std::size_t size() const { return m_blocks.size(); }

private:
    std::vector<HGLOBAL> m_blocks;
};

[[noreturn]] void refuseBlock()
{
    plat::appfw::messageBox(kIdsClipboardUnreadable, plat::appfw::MB_ICONEXCLAMATION);
    throw plat::appfw::UserException();
}

} // namespace

// ---- copy

namespace {

// What other programs get of a copy: the subtrees as indented lines, as nested lists of links,
// their absolute links, and a picture of the first node.
class ForeignForms {
public:
    ForeignForms(arbrix::IArGraph2* graph, arbrix::IArDataStandard* data, QString base)
        : m_graph(graph)
        , m_data(data)
        , m_base(std::move(base))
    {}

    void addSubtree(NodeId root)
    {
        std::set<NodeId> seen;
        m_html += QStringLiteral("<ul>\n");
        walk(root, 0, seen);
        m_html += QStringLiteral("</ul>\n");
    }

    QByteArray text() const { return m_text.toUtf8(); }
    QByteArray html() const
    {
        return (QStringLiteral("<html><body>\n") + m_html + QStringLiteral("</body></html>\n"))
            .toUtf8();
    }
    QByteArray uris() const { return m_uris.toUtf8(); }

private:
    void walk(NodeId node, int depth, std::set<NodeId>& seen)
    {
        if (!seen.insert(node).second)
            return;
        Bstr text;
        check(m_data->get_Text(node, &text));
        Bstr tag;
        check(m_data->get_Tag(node, &tag));
        const QString label = qstr(text);
        m_text += QString(depth, QLatin1Char('\t')) +
                  QString(label)
                      .replace(QLatin1Char('\r'), QLatin1Char(' '))
                      .replace(QLatin1Char('\n'), QLatin1Char(' ')) +
                  QLatin1Char('\n');
        QString link = qstr(tag);
        if (!link.isEmpty() && !m_base.isEmpty())
            link = QUrl(m_base).resolved(QUrl(link)).toString();
        m_html += QStringLiteral("<li>");
        if (!link.isEmpty())
            m_html += QStringLiteral("<a href=\"") + link.toHtmlEscaped() + QStringLiteral("\">") +
                      label.toHtmlEscaped() + QStringLiteral("</a>");
        else
            m_html += label.toHtmlEscaped();
        if (!link.isEmpty() && !QUrl(link).isRelative())
            m_uris += link + QStringLiteral("\r\n");
        std::vector<NodeId> children;
        NodeId child = 0;
        check(m_graph->get_FirstChild(node, &child));
        while (child) {
            children.push_back(child);
            check(m_graph->get_NextChild(node, child, &child));
        }
        if (!children.empty()) {
            m_html += QStringLiteral("\n<ul>\n");
            for (NodeId c : children)
                walk(c, depth + 1, seen);
            m_html += QStringLiteral("</ul>\n");
        }
        m_html += QStringLiteral("</li>\n");
    }

    arbrix::IArGraph2* m_graph;
    arbrix::IArDataStandard* m_data;
    QString m_base;
    QString m_text;
    QString m_html;
    QString m_uris;
};

} // namespace

bool CQuillmapDoc::CopyToClipboard(const std::vector<NodeId>& nodes, bool cut)
{
    arbrix::IArGraph2* graph = need(m_graph);
    // The packer collects the images the written nodes use while the snapshots are written.
    m_packer = std::make_unique<CImageBitsPacker>();
    struct DropPacker {
        CQuillmapDoc* doc;
        ~DropPacker() { doc->m_packer.reset(); }
    } dropPacker{this};

    BlockList snapshots;
    for (NodeId node : nodes)
        snapshots.add(WriteArvSnapshot(node, cut));
    const QByteArray images = m_packer->bytes();

    // Sizes are added up in 64 bits: a block past 4 GiB cannot be described and is refused.
    std::uint64_t total = 8 + std::uint64_t(images.size());
    std::vector<QByteArray> texts;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        texts.push_back(allBytes(snapshots.at(i)));
        total += 4 + std::uint64_t(texts.back().size());
    }
    if (total > std::numeric_limits<std::uint32_t>::max() ||
        total > std::uint64_t(std::numeric_limits<qsizetype>::max()))
        refuseBlock();
    QByteArray block;
    block.reserve(static_cast<qsizetype>(total));
    appendLe32(block, static_cast<std::uint32_t>(total));
    appendLe32(block, static_cast<std::uint32_t>(images.size()));
    block.append(images);
    for (const QByteArray& text : texts) {
        appendLe32(block, static_cast<std::uint32_t>(text.size()));
        block.append(text);
    }

    ForeignForms foreign(graph, need(m_data), m_baseContentUrl);
    for (NodeId node : nodes)
        foreign.addSubtree(node);
    QByteArray png;
    if (!nodes.empty()) {
        for (auto get :
             {&arbrix::IArDataStandard::get_Thumbnail, &arbrix::IArDataStandard::get_Icon}) {
            Variant key;
            check((m_data.get()->*get)(nodes.front(), &key));
            if (key.vt != VT_BSTR)
                continue;
            if (const CImageEntry* entry = m_images->Lookup(qstr(key.bstrVal))) {
                QImage image = QImage::fromData(entry->bytes());
                QBuffer buffer(&png);
                if (!image.isNull() && buffer.open(QIODevice::WriteOnly) &&
                    image.save(&buffer, "PNG"))
                    break;
                png.clear();
            }
        }
    }

    // The clipboard holds the copy before a cut removes anything: a branch whose copy did not
    // reach the clipboard stays in the tree.
    CQuillmapView* view = views().empty() ? nullptr : dynamic_cast<CQuillmapView*>(views().front());
    bool placed = false;
    if (OpenClipboard(view ? view->hwnd() : nullptr)) {
        EmptyClipboard();
        if (HGLOBAL handle = newBlock(block)) {
            placed = SetClipboardData(formats().studio, reinterpret_cast<HANDLE>(handle)) != 0;
            if (!placed)
                GlobalFree(handle);
        }
        plat::ole::setClipboardMimeData(QStringLiteral("text/plain"), foreign.text());
        plat::ole::setClipboardMimeData(QStringLiteral("text/html"), foreign.html());
        if (!foreign.uris().isEmpty())
            plat::ole::setClipboardMimeData(QStringLiteral("text/uri-list"), foreign.uris());
        if (!png.isEmpty())
            plat::ole::setClipboardMimeData(QStringLiteral("image/png"), png);
        CloseClipboard();
    }

    if (!cut || !placed)
        return placed;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        NodeId root = 0;
        check(graph->get_Root(&root));
        if (nodes[i] == root)
            m_undo->AddRecord(std::make_unique<ClearTreeRecord>(snapshots.take(i)));
        else
            m_undo->AddRecord(std::make_unique<DeleteBranchRecord>(nodes[i], snapshots.take(i)));
    }
    return true;
}

bool CQuillmapDoc::ownsStudioClipboard() const
{
    if (!IsClipboardFormatAvailable(formats().studio))
        return false;
    CQuillmapView* view = views().empty() ? nullptr : dynamic_cast<CQuillmapView*>(views().front());
    return view && GetClipboardOwner() == view->hwnd();
}

// ---- paste

bool CQuillmapDoc::CanPaste() const
{
    const Formats& f = formats();
    for (UINT format :
         {f.studio, f.html, UINT(CF_HDROP), UINT(CF_TEXT), UINT(CF_UNICODETEXT), f.url})
        if (IsClipboardFormatAvailable(format))
            return true;
    return false;
}

void CQuillmapDoc::PasteFromClipboard(bool asSibling)
{
    const Formats& f = formats();
    enum class Kind { None, Studio, Files, Html, Url, Text };
    Kind kind = Kind::None;
    QByteArray studio;
    BlockList data; // the foreign data, then (for HTML) its text form
    CQuillmapView* view = views().empty() ? nullptr : dynamic_cast<CQuillmapView*>(views().front());
    if (!OpenClipboard(view ? view->hwnd() : nullptr))
        return;
    // Everything is copied out before the clipboard closes; nothing is applied while it is open.
    auto copyOf = [](UINT format) {
        return newBlock(allBytes(reinterpret_cast<HGLOBAL>(GetClipboardData(format))));
    };
    if (HANDLE h = GetClipboardData(f.studio)) {
        kind = Kind::Studio;
        studio = allBytes(reinterpret_cast<HGLOBAL>(h));
    } else if (GetClipboardData(CF_HDROP)) {
        kind = Kind::Files;
        data.add(copyOf(CF_HDROP));
    } else if (GetClipboardData(f.html)) {
        kind = Kind::Html;
        data.add(copyOf(f.html));
        data.add(GetClipboardData(CF_UNICODETEXT) ? copyOf(CF_UNICODETEXT) : nullptr);
    } else if (HANDLE url = GetClipboardData(f.url)) {
        kind = Kind::Url;
        // The link's text as the parsers read text: UTF-16.
        QByteArray bytes = allBytes(reinterpret_cast<HGLOBAL>(url));
        if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
            bytes.truncate(nul);
        data.add(unicodeBlock(QString::fromUtf8(bytes)));
    } else if (GetClipboardData(CF_UNICODETEXT)) {
        kind = Kind::Text;
        data.add(copyOf(CF_UNICODETEXT));
    }
    CloseClipboard();

    const NodeId node = m_currentNode;
    const NodeId parent = m_currentParent;
    switch (kind) {
    case Kind::None:
        return;
    case Kind::Studio:
        if (!studio.isEmpty())
            PasteStudioBlock(node, parent, studio, asSibling);
        return;
    case Kind::Files:
        DropFiles(node, parent, data.at(0), asSibling);
        return;
    case Kind::Html:
        if (PasteHtml(node, parent, data.at(0), asSibling) == 0 && data.at(1))
            PasteText(node, parent, data.at(1), asSibling);
        return;
    case Kind::Url:
        PasteUrl(node, parent, data.at(0), asSibling);
        return;
    case Kind::Text:
        PasteText(node, parent, data.at(0), asSibling);
        return;
    }
}

void CQuillmapDoc::PasteStudioBlock(NodeId node, NodeId parent, const QByteArray& block,
                                    bool asSibling)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
    // The layout is checked whole before anything is taken from it.
    const std::optional<StudioBlock> parts =
        readStudioBlock(bytes, static_cast<std::size_t>(block.size()));
    if (!parts)
        refuseBlock();
    const auto& images = parts->images;

    // The images go to the store; a name stored under another key is mapped to it.
    auto keys = std::make_unique<QHash<QString, QString>>();
    for (const auto& [name, imageBytes] : images) {
        const QString key = AddImageBytes(name, imageBytes, QString());
        if (!key.isEmpty() && key != name)
            keys->insert(name, key);
    }
    if (!keys->isEmpty())
        setPasteKeyMap(std::move(keys));
    struct DropKeys {
        CQuillmapDoc* doc;
        ~DropKeys() { doc->setPasteKeyMap(nullptr); }
    } dropKeys{this};

    for (const auto& [offset, length] : parts->snapshots) {
        if (!asSibling)
            control().SetExpanded(node, Variant(static_cast<LONG>(parent)), true);
        HGLOBAL snapshot = newBlock(QByteArray(reinterpret_cast<const char*>(bytes + offset),
                                               static_cast<qsizetype>(length)));
        if (!snapshot)
            refuseBlock();
        if (asSibling)
            m_undo->AddRecord(std::make_unique<PasteSiblingRecord>(node, parent, snapshot));
        else
            m_undo->AddRecord(std::make_unique<PasteChildRecord>(node, snapshot));
    }
}

} // namespace qm::studio
