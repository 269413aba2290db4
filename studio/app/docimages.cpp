// SPDX-License-Identifier: MIT
// The document's node images: storing image files and bytes under unique names, the pictures in
// the control, the use counts of images and colours gathered over the tree, and what a node that
// leaves the tree gives back.
#include "studio/app/doc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
#include "studio/app/docinternal.h"
#include "studio/app/mainframe.h"
#include "studio/data/imagecollection.h"

namespace qm::studio {

using internal::bstr;
using internal::check;
using internal::imageKeyText;
using internal::need;
using internal::qstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

void updateImagePanes()
{
    auto* app = plat::appfw::Application::instance();
    if (auto* frame = app ? dynamic_cast<CMainFrame*>(app->mainWindow()) : nullptr)
        frame->UpdatePanes(3);
}

// Reads the whole regular file at `path` into `bytes`, up to kMaxImageFileBytes. A folder, FIFO,
// device or socket is never read (a FIFO would wait for a writer, /dev/zero never ends), nor is
// a file that is or grows larger than the limit.
bool readImageFile(const QString& path, QByteArray* bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO put in the file's place does not hold the open; its type is checked on
    // what was opened.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= internal::kMaxImageFileBytes;
    if (ok) {
        bytes->clear();
        bytes->reserve(qsizetype(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (bytes->size() + n > internal::kMaxImageFileBytes) {
                ok = false;
                break;
            }
            bytes->append(buffer, qsizetype(n));
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

QString internal::plainFileName(const QString& name)
{
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString plain = name.mid(cut + 1);
    // "C:photo.jpg" names a file in the current folder of drive C.
    if (plain.size() >= 2 && plain[1] == QLatin1Char(':') && plain[0].isLetter() &&
        plain[0].unicode() < 0x80)
        plain.remove(0, 2);
    if (plain == QLatin1String(".") || plain == QLatin1String(".."))
        return {};
    return plain;
}

QString internal::imageKeyText(const Variant& v)
{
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
    const QString name = internal::plainFileName(path);
    if (name.isEmpty())
        return {};
    QByteArray bytes;
    if (!readImageFile(path, &bytes))
        return {};
    return AddImageBytes(name, bytes, key);
}

QString CQuillmapDoc::AddImageBytes(const QString& given, const QByteArray& bytes,
                                    const QString& key)
{
    // Every image is kept under a plain file name, whatever a container, block or file named it:
    // the export writes each as a file of that name.
    const QString name = internal::plainFileName(given);
    if (name.isEmpty())
        return {};
    QString use = name;
    if (const CImageEntry* held = m_images->Lookup(name)) {
        QString found;
        if (held->bytes() == bytes) {
            found = name;
        } else {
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

    // The pictures of a read stay within one document's budget: a few bytes that claim huge
    // pictures do not take the machine's memory.
    plat::imaging::ImageInfo info;
    if (m_imageKeys && m_readPixels &&
        (plat::imaging::readImageInfo(bytes, &info) != plat::imaging::ImagingStatus::Ok ||
         !m_readPixels->take(info, bytes.size())))
        return {};
    plat::imaging::ImageDescriptor decoded;
    if (!plat::imaging::DecodeImageBytes(bytes, &decoded))
        return {};
    // Without its picture the image is of no use to the tree: it is not stored.
    if (!makePictureFrom(decoded, key.isEmpty() ? use : key))
        return {};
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
    auto copy = std::make_unique<plat::imaging::ImageDescriptor>();
    if (plat::imaging::copyImage(image, copy.get()) != plat::imaging::ImagingStatus::Ok)
        return false;
    PICTDESC desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = copy->bitmap();
    desc.bmp.hpal = 0;
    ComPtr<IPictureDisp> picture;
    if (FAILED(plat::gdi::OleCreatePictureIndirect(&desc, IPictureDisp::iid, FALSE,
                                                   picture.putVoid())))
        return false;
    ComPtr<arbrix::IArImages> images;
    if (FAILED(m_data->get_Images(images.put())) || !images)
        return false;
    if (FAILED(images->Add(Variant(static_cast<IDispatch*>(picture.get())), Variant(bstr(key))))) {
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
    if (!hasPicture(key))
        return;
    ComPtr<arbrix::IArImages> images;
    check(need(m_data)->get_Images(images.put()));
    check(need(images)->Remove(Variant(bstr(key))));
}

// ---- use counts

void CQuillmapDoc::UseImage(const QString& name, bool makePictureAgain)
{
    if (m_images->AddImageUse(name) != 1)
        return;
    if (makePictureAgain && !hasPicture(name))
        makePicture(name, name);
    updateImagePanes();
}

void CQuillmapDoc::ReleaseImage(const QString& name, bool removePictureToo)
{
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
    ClearColorUses();
    ResetImageUses();
    CollectTreeUses(0, 0);
}

void CQuillmapDoc::RecountUses(const std::vector<std::pair<OLE_COLOR, std::size_t>>& treeColors)
{
    ClearColorUses();
    ResetImageUses();
    // As CollectTreeUses(0, 0) counts: the painter's colours first, then the tree's.
    NoteTreeChanged();
    usePainterColors();
    for (const auto& [color, uses] : treeColors)
        for (std::size_t i = 0; i < uses; ++i)
            UseColor(color);
    if (m_arx && m_arx->isBound())
        m_arx->Refresh(Variant(true));
}

void CQuillmapDoc::usePainterColors()
{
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

QString CQuillmapDoc::mappedImage(const QString& key, const QString& prefix) const
{
    if (!m_imageKeys)
        return {};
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
    UseImage(name, true);
    const Variant renamed(bstr(name));
    check(icon ? data->put_Icon(node, renamed) : data->put_Thumbnail(node, renamed));
}

void CQuillmapDoc::visitUses(arbrix::NodeId node, arbrix::NodeId parent, bool main)
{
    arbrix::IArDataStandard* data = need(m_data);
    OLE_COLOR color = 0;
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
    countTreeUses(node, parent);
    if (m_arx && m_arx->isBound())
        m_arx->Refresh(Variant(true));
}

void CQuillmapDoc::countTreeUses(arbrix::NodeId node, arbrix::NodeId parent)
{
    // Counting may give a node's image its stored name.
    NoteTreeChanged();
    arbrix::IArGraph2* graph = need(m_graph);
    if (node == 0) {
        check(graph->get_Root(&node));
        parent = 0;
        usePainterColors();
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
}

// ---- a node leaves the tree

void CQuillmapDoc::NodeOrphaned(arbrix::NodeId node)
{
    NoteTreeChanged();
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
    value = Variant();
    if (SUCCEEDED(data->get_Icon(node, &value)))
        if (const QString key = imageKeyText(value); !key.isEmpty())
            ReleaseImage(key, true);
}

} // namespace qm::studio
