// SPDX-License-Identifier: MIT
// The document's node images: storing image files and bytes under unique names, the pictures in
// the control, the use counts of images and colours gathered over the tree, and what a node that
// leaves the tree gives back.
#include "studio/doc.h"

#include <deque>

#include <QFile>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/images.h"
#include "arbrix/painter.h"
#include "hostcommon/arx.h"
#include "platform/appfw/application.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "platform/gdi/picture.h"
#include "platform/imaging/imaging.h"
#include "studio/docinternal.h"
#include "studio/mainframe.h"
#include "studio/tools/imagecollection.h"

namespace qm::studio {

using internal::bstr;
using internal::check;
using internal::imageKeyText;
using internal::need;
using internal::qstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Keeps three things in step: the stored images with their bytes and unique names, the pictures
// the control draws by key, and the use counts of images and colours. Adding an image decodes it,
// makes its picture and only then stores it. RecountUses clears the counts and walks the tree to
// build them again, and NodeOrphaned gives back what a single node used. The images and the
// pictures are separate stores, so a stored image can lack a picture under a given key.
void updateImagePanes()
{
    auto* app = plat::appfw::Application::instance();
    if (auto* frame = app ? dynamic_cast<CMainFrame*>(app->mainWindow()) : nullptr)
        frame->UpdatePanes(3);
}

} // namespace

QString internal::imageKeyText(const Variant& v)
{
    // An empty result means the node has no image. A VT_I4 of 12 gives "12" and one of -1 gives an
    // empty string, as does a variant of a type not listed here.
    switch (v.vt) {
    case VT_BSTR:
        return qstr(v.bstrVal);
    case VT_I2:
        return QString::number(v.iVal);
    case VT_I4:
        return v.lVal < 0 ? QString() : QString::number(v.lVal);
    default:
        return {};
    }
}

// ---- storing images

QString CQuillmapDoc::AddImageFile(const QString& path, const QString& key)
{
    // Both separators are accepted on every platform. lastIndexOf gives -1 when one is missing, so
    // a path without either is taken whole from position 0. "pics\a.png" gives "a.png", and a path
    // that ends in a separator gives an empty name and is refused.
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(cut + 1);
    if (name.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // readAll does not report a failure through its result, so the file's error state is checked
    // before a partial read can be stored as an image.
    if (file.error() != QFileDevice::NoError)
        return {};
    return AddImageBytes(name, bytes, key);
}

QString CQuillmapDoc::AddImageBytes(const QString& name, const QByteArray& bytes,
                                    const QString& key)
{
    // The result is the name the image is stored under, which can differ from the one asked for,
    // so callers must use the returned name. An empty result means that nothing was stored.
    if (name.isEmpty())
        return {};
    QString use = name;
    if (const CImageEntry* held = m_images->Lookup(name)) {
        QString found;
        if (held->bytes() == bytes) {
            found = name;
        } else {
            // The name is taken by different bytes, so a number goes in before the last dot:
            // "leaf.png" tries "leaf1.png", then "leaf2.png". The search ends at the first free
            // name or at one that already holds the same bytes, so repeated additions do not pile
            // up copies.
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            const QString base = dot < 0 ? name : name.left(dot);
            const QString ext = dot < 0 ? QString() : name.mid(dot);
            for (long n = 1;; ++n) {
                const QString candidate = base + QString::number(n) + ext;
                const CImageEntry* other = m_images->Lookup(candidate);
                if (!other) {
                    use = candidate;
                    break;
                }
                if (other->bytes() == bytes) {
                    found = candidate;
                    break;
                }
            }
        }
        if (!found.isEmpty()) {
            // Stored already; the reader still needs a picture under its own key.
            if (!key.isEmpty() && !hasPicture(key))
                makePicture(found, key);
            return found;
        }
    }

    plat::imaging::ImageDescriptor decoded;
    if (!plat::imaging::DecodeImageBytes(bytes, &decoded))
        return {};
    // Without its picture the image is of no use to the tree: it is not stored.
    if (!makePictureFrom(decoded, key.isEmpty() ? use : key))
        return {};
    // This must come last: the decoded image is moved into the entry, and makePictureFrom has to
    // read it first.
    m_images->SetAt(std::make_unique<CImageEntry>(use, bytes, std::move(decoded)));
    return use;
}

QByteArray CQuillmapDoc::ImageBytes(const QString& name) const
{
    const CImageEntry* entry = m_images->Lookup(name);
    return entry ? entry->bytes() : QByteArray();
}

bool CQuillmapDoc::hasPicture(const QString& key)
{
    if (!m_data)
        return false;
    ComPtr<arbrix::IArImages> images;
    if (FAILED(m_data->get_Images(images.put())) || !images)
        return false;
    // The control turns the key into a position. A failed call or a negative index both mean that
    // it has no picture under that key.
    LONG index = -1;
    return SUCCEEDED(images->TranslateIndex(Variant(bstr(key)), &index)) && index >= 0;
}

bool CQuillmapDoc::makePicture(const QString& name, const QString& key)
{
    const CImageEntry* entry = m_images->Lookup(name);
    return entry && makePictureFrom(entry->image(), key);
}

bool CQuillmapDoc::makePictureFrom(const plat::imaging::ImageDescriptor& image, const QString& key)
{
    if (!m_data)
        return false;
    // The picture gets a bitmap of its own, apart from the stored image. Until the copy is handed
    // to m_pictureImages, an early return frees it.
    auto copy = std::make_unique<plat::imaging::ImageDescriptor>();
    if (plat::imaging::copyImage(image, copy.get()) != plat::imaging::ImagingStatus::Ok)
        return false;
    PICTDESC desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = copy->bitmap();
    desc.bmp.hpal = 0;
    ComPtr<IPictureDisp> picture;
    // FALSE leaves ownership of the bitmap with the copy, so the picture does not delete it on
    // release.
    if (FAILED(plat::gdi::OleCreatePictureIndirect(&desc, IPictureDisp::iid, FALSE,
                                                   picture.putVoid())))
        return false;
    ComPtr<arbrix::IArImages> images;
    if (FAILED(m_data->get_Images(images.put())) || !images)
        return false;
    if (FAILED(images->Add(Variant(static_cast<IDispatch*>(picture.get())), Variant(bstr(key))))) {
        // Takes the error record left by the failed call and drops it; the caller learns of the
        // failure from the false result alone.
        plat::com::ErrorRecord record;
        plat::com::takeErrorInfo(record);
        return false;
    }
    // The picture draws from the copy's bitmap: it lives as long as the control's images.
    m_pictureImages.push_back(std::move(copy));
    return true;
}

void CQuillmapDoc::removePicture(const QString& key)
{
    // Removing a key the control does not have is a quiet no-op; without this test it would reach
    // the checked Remove call below.
    if (!hasPicture(key))
        return;
    ComPtr<arbrix::IArImages> images;
    check(need(m_data)->get_Images(images.put()));
    check(need(images)->Remove(Variant(bstr(key))));
}

// ---- use counts

void CQuillmapDoc::UseImage(const QString& name, bool makePictureAgain)
{
    // Only the first use goes on to make the picture and refresh the panes. Later uses just raise
    // the count.
    if (m_images->AddImageUse(name) != 1)
        return;
    if (makePictureAgain && !hasPicture(name))
        makePicture(name, name);
    updateImagePanes();
}

void CQuillmapDoc::ReleaseImage(const QString& name, bool removePictureToo)
{
    // The entry is looked up first, but its count is read after the release, so the picture is
    // removed only once no use is left. The image itself is not removed here.
    const CImageEntry* entry = m_images->Lookup(name);
    m_images->releaseImageUse(name);
    if (removePictureToo && entry && entry->useCount() == 0)
        removePicture(name);
    updateImagePanes();
}

void CQuillmapDoc::ResetImageUses()
{
    m_images->resetImageUses();
}

void CQuillmapDoc::RecountUses()
{
    // Both sets of counts must be cleared before the walk, because CollectTreeUses only adds to
    // them. Without this a second recount would double every number.
    ClearColorUses();
    ResetImageUses();
    CollectTreeUses(0, 0);
}

QString CQuillmapDoc::mappedImage(const QString& key, const QString& prefix) const
{
    if (!m_imageKeys)
        return {};
    // Names from a container are looked up with their folder: with the prefix "icons\", key "3" is
    // sought as "icons\3". Otherwise the key is looked up as it stands.
    return m_imageKeys->value(m_container ? prefix + key : key);
}

void CQuillmapDoc::useNodeImage(arbrix::NodeId node, bool icon)
{
    arbrix::IArDataStandard* data = need(m_data);
    Variant value;
    check(icon ? data->get_Icon(node, &value) : data->get_Thumbnail(node, &value));
    const QString key = imageKeyText(value);
    if (key.isEmpty())
        return;
    // With no key map, or with neither a container nor XML as the source, the node's key already
    // is the image's name.
    if (!m_imageKeys || (!m_container && !m_xml)) {
        UseImage(key, false);
        return;
    }
    const QString name =
        mappedImage(key, icon ? QStringLiteral("icons\\") : QStringLiteral("thumbnails\\"));
    if (name.isEmpty()) {
        // Not stored under any name: a key without an image counts nothing.
        UseImage(key, false);
        return;
    }
    if (name == key) {
        UseImage(name, false);
        return;
    }
    // The use is counted and the picture made under the stored name before the node is pointed at
    // it. If key "3" maps to "leaf.png", the node's property is then rewritten from "3" to
    // "leaf.png".
    UseImage(name, true);
    const Variant renamed(bstr(name));
    check(icon ? data->put_Icon(node, renamed) : data->put_Thumbnail(node, renamed));
}

void CQuillmapDoc::visitUses(arbrix::NodeId node, arbrix::NodeId parent, bool main)
{
    arbrix::IArDataStandard* data = need(m_data);
    OLE_COLOR color = 0;
    // `main` marks the one occurrence that stands for the node itself. Its own three colours and
    // two images are counted there only, while the link's colour is counted for each occurrence.
    if (main) {
        check(data->get_FillColor(node, &color));
        UseColor(color);
        check(data->get_TextColor(node, &color));
        UseColor(color);
        check(data->get_QuantityColor(node, &color));
        UseColor(color);
    }
    // Every occurrence has a link, the root's too (from parent 0), and its colour is used.
    arbrix::LinkId link = 0;
    check(need(m_graph)->GetLinkBetween(parent, node, &link));
    check(data->get_LinkColor(link, &color));
    UseColor(color);
    if (main) {
        useNodeImage(node, true);
        useNodeImage(node, false);
    }
}

void CQuillmapDoc::CollectTreeUses(arbrix::NodeId node, arbrix::NodeId parent)
{
    arbrix::IArGraph2* graph = need(m_graph);
    // Node 0 asks for the whole tree: the walk starts at the root and also counts the painter's
    // four colours, which belong to no node.
    if (node == 0) {
        check(graph->get_Root(&node));
        parent = 0;
        arbrix::IArPainterStandard* painter = need(m_painter);
        OLE_COLOR color = 0;
        check(painter->get_BackColor(&color));
        UseColor(color);
        check(painter->get_HighlightColor(&color));
        UseColor(color);
        check(painter->get_SpotlightColor(&color));
        UseColor(color);
        check(painter->get_CaptionColor(&color));
        UseColor(color);
    }
    if (node) {
        visitUses(node, parent, true);
        std::deque<arbrix::NodeId> queue{node};
        while (!queue.empty()) {
            const arbrix::NodeId current = queue.front();
            queue.pop_front();
            LONG count = 0;
            check(graph->get_ChildCount(current, &count));
            arbrix::NodeId child = 0;
            for (LONG i = 0; i < count; ++i) {
                check(i == 0 ? graph->get_FirstChild(current, &child)
                             : graph->get_NextChild(current, child, &child));
                arbrix::NodeId first = 0;
                // A node can hang under several parents, but only the occurrence under its first
                // parent is main and gets queued, so its children are not walked again from the
                // others. For C under A and B, with A first, A counts four colours and the images,
                // and B counts one link colour.
                check(graph->get_FirstParent(child, &first));
                if (first == current) {
                    visitUses(child, current, true);
                    queue.push_back(child);
                } else {
                    visitUses(child, current, false);
                }
            }
        }
    }
    if (m_arx && m_arx->isBound())
        m_arx->Refresh(Variant(true));
}

// ---- a node leaves the tree

void CQuillmapDoc::NodeOrphaned(arbrix::NodeId node)
{
    // Failures are skipped instead of checked, so one property that cannot be read does not keep
    // the others from being given back. The link colours released are those of the links to the
    // node's children.
    if (!m_data || !m_graph)
        return;
    arbrix::IArDataStandard* data = m_data.get();
    OLE_COLOR color = 0;
    if (SUCCEEDED(data->get_FillColor(node, &color)))
        ReleaseColor(color);
    if (SUCCEEDED(data->get_TextColor(node, &color)))
        ReleaseColor(color);
    if (SUCCEEDED(data->get_QuantityColor(node, &color)))
        ReleaseColor(color);
    LONG count = 0;
    if (SUCCEEDED(m_graph->get_ChildCount(node, &count))) {
        arbrix::NodeId child = 0;
        for (LONG i = 0; i < count; ++i) {
            // Each step starts from the previous child, so after a failure there is no position to
            // go on from.
            if (FAILED(i == 0 ? m_graph->get_FirstChild(node, &child)
                              : m_graph->get_NextChild(node, child, &child)))
                break;
            arbrix::LinkId link = 0;
            if (SUCCEEDED(m_graph->GetLinkBetween(node, child, &link)) &&
                SUCCEEDED(data->get_LinkColor(link, &color)))
                ReleaseColor(color);
        }
    }
    Variant value;
    if (SUCCEEDED(data->get_Thumbnail(node, &value)))
        if (const QString key = imageKeyText(value); !key.isEmpty())
            ReleaseImage(key, true);
    // Emptied before reuse, because a COM getter writes over its out parameter without freeing
    // what it holds, here possibly the thumbnail's string.
    value = Variant();
    if (SUCCEEDED(data->get_Icon(node, &value)))
        if (const QString key = imageKeyText(value); !key.isEmpty())
            ReleaseImage(key, true);
}

} // namespace qm::studio
