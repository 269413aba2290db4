// SPDX-License-Identifier: MIT
// The document's side of snapshot text: writing and reading subtrees for copies, pastes and the
// undo records, the images a copy carries, and the keys a paste maps.
#include "studio/app/doc.h"

#include "hostcommon/arx.h"
#include "platform/appfw/waitcursor.h"
#include "studio/data/imagecollection.h"
#include "studio/data/imagerecords.h"

namespace qm::studio {

namespace {

QString qstring(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

std::u16string u16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          std::size_t(text.size()));
}

} // namespace

// Binds a control first when none is bound. The pointer returned is borrowed: the document keeps
// the reference.
arbrix::IArX* CQuillmapDoc::SnapshotControl()
{
    if (!m_arx || !m_arx->isBound())
        BindControl();
    if (!m_arx || !m_arx->isBound())
        return nullptr;
    IDispatch* control = m_arx->dispatch();
    if (!control)
        return nullptr;
    // The interface is cached with the dispatch pointer it was asked from, so a newly bound
    // control is queried afresh. It is nulled first, so a failed query leaves nothing of the old
    // control to return.
    if (m_controlInterface.get() == nullptr || m_controlDispatch != control) {
        m_controlInterface = nullptr;
        if (FAILED(control->QueryInterface(arbrix::IID_IArX, m_controlInterface.putVoid())))
            return nullptr;
        m_controlDispatch = control;
    }
    return m_controlInterface.get();
}

HGLOBAL CQuillmapDoc::WriteArvSnapshot(arbrix::NodeId node, bool reserve)
{
    return qm::studio::WriteArvSnapshot(*this, node, reserve);
}

void CQuillmapDoc::ReadArvSnapshot(arbrix::NodeId node, HGLOBAL block, bool keptIds)
{
    plat::appfw::WaitCursor wait;
    qm::studio::ReadArvSnapshot(this, node, block, keptIds);
}

void CQuillmapDoc::ReleaseSnapshotIds(HGLOBAL block)
{
    qm::studio::ReleaseSnapshotIds(this, block);
}

// Works only while a packer is set; a key the image collection doesn't know is passed over.
void CQuillmapDoc::AddImageForKey(std::u16string_view key)
{
    if (!m_packer)
        return;
    const QString name = qstring(key);
    if (const CImageEntry* entry = m_images->Lookup(name))
        m_packer->AddImage(name, entry->bytes());
}

// A key with no entry in the paste map, or an empty one, keeps its own name. UseImage gets the
// name after mapping, since that is the one returned to the caller.
QString CQuillmapDoc::TranslateImageKey(const QString& key)
{
    QString name = key;
    if (m_pasteKeys) {
        const auto found = m_pasteKeys->constFind(key);
        if (found != m_pasteKeys->constEnd() && !found.value().isEmpty())
            name = found.value();
    }
    UseImage(name, true);
    return name;
}

std::u16string CQuillmapDoc::arvUseImage(const std::u16string& key)
{
    return u16(TranslateImageKey(qstring(key)));
}

// The key is not mapped here, so it must be the name TranslateImageKey gave back.
void CQuillmapDoc::arvReleaseImage(const std::u16string& key)
{
    ReleaseImage(qstring(key), true);
}

void CQuillmapDoc::setImagePacker(std::unique_ptr<CImageBitsPacker> packer)
{
    m_packer = std::move(packer);
}

// Null ends the mapping: TranslateImageKey then returns keys unchanged.
void CQuillmapDoc::setPasteKeyMap(std::unique_ptr<QHash<QString, QString>> keys)
{
    m_pasteKeys = std::move(keys);
}

} // namespace qm::studio
