// SPDX-License-Identifier: MIT
#include "studio/data/imagecollection.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include <QFile>

#include "platform/appfw/profile.h"

namespace qm::studio {

namespace {

// Keeps decoded images in a map that owns them by name, beside a list of raw pointers into that
// map which gives their order. Loading a file reads it, decodes it, copies the decoded image and
// stores the entry in the map; the calling method then decides where to list it. The use counts
// list an entry on going from 0 to 1 and unlist it on returning to 0, while the folder and
// recent-image loaders list entries directly without counting. Since the list owns nothing, a
// pointer has to leave it before its entry is destroyed.
QString recentSection()
{
    return QStringLiteral("Recent Images");
}

QString recentValue(int number)
{
    return QStringLiteral("Image%1").arg(number);
}

bool endsWithJpgAnyCase(const std::string& name)
{
    static constexpr char ext[] = ".jpg";
    // The sizes are unsigned, so a shorter name would wrap the subtraction below. For "A.JPG" (5
    // bytes) the loop starts at index 1; "a.jpeg" fails because its last four bytes are "jpeg".
    if (name.size() < 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        char c = name[name.size() - 4 + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i])
            return false;
    }
    return true;
}

} // namespace

CImageEntry::CImageEntry(QString name, QByteArray bytes, plat::imaging::ImageDescriptor image)
    : m_bytes(std::move(bytes))
    , m_image(std::move(image))
    , m_name(std::move(name))
{}

CImageCollection::CImageCollection() = default;

CImageCollection::~CImageCollection()
{
    RemoveAll();
}

void CImageCollection::SetAt(std::unique_ptr<CImageEntry> entry)
{
    if (!entry)
        return;
    CImageEntry* added = entry.get();
    // Indexing creates an empty slot for a new name, so a non-null slot means an older entry is
    // being replaced. It is destroyed by the assignment at the end, after the list has stopped
    // pointing at it.
    std::unique_ptr<CImageEntry>& slot = m_map[added->name()];
    if (slot) {
        // The listed pointer must not outlive the entry it names.
        std::replace(m_list.begin(), m_list.end(), slot.get(), added);
    }
    slot = std::move(entry);
}

CImageEntry* CImageCollection::Lookup(const QString& name) const
{
    const auto it = m_map.find(name);
    return it == m_map.end() ? nullptr : it->second.get();
}

void CImageCollection::RemoveAll()
{
    // The list goes first, so it holds no pointer to a deleted entry at any moment.
    m_list.clear();
    m_map.clear();
}

CImageEntry* CImageCollection::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_list[static_cast<std::size_t>(index)] : nullptr;
}

int CImageCollection::IndexOf(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    for (std::size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i]->name() == name)
            return static_cast<int>(i);
    return -1;
}

long CImageCollection::AddImageUse(const QString& name)
{
    CImageEntry* entry = Lookup(name);
    if (!entry)
        return 0;
    // Only the step from 0 to 1 appends, so later uses raise the count without moving the entry or
    // listing it again.
    if (++entry->m_useCount == 1)
        m_list.push_back(entry);
    return entry->m_useCount;
}

long CImageCollection::releaseImageUse(const QString& name)
{
    CImageEntry* entry = Lookup(name);
    // The test for a count of 0 keeps an unmatched release from driving it negative, which would
    // make the next first use miss the 1 that lists the entry.
    if (!entry || entry->m_useCount <= 0)
        return 0;
    if (--entry->m_useCount == 0)
        removeFromList(entry);
    return entry->m_useCount;
}

void CImageCollection::resetImageUses()
{
    for (auto& [name, entry] : m_map)
        entry->m_useCount = 0;
    m_list.clear();
}

void CImageCollection::removeFromList(const CImageEntry* entry)
{
    m_list.erase(std::remove(m_list.begin(), m_list.end(), entry), m_list.end());
}

CImageEntry* CImageCollection::LoadImageEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return nullptr;
    plat::imaging::ImageDescriptor decoded;
    if (!plat::imaging::DecodeImageBytes(bytes, &decoded))
        return nullptr;
    plat::imaging::ImageDescriptor kept;
    if (plat::imaging::copyImage(decoded, &kept) != plat::imaging::ImagingStatus::Ok)
        return nullptr;
    // The entry is built only after reading, decoding and copying have all succeeded, so a failure
    // at any step leaves the map and an older entry of this name as they were.
    auto entry = std::make_unique<CImageEntry>(path, bytes, std::move(kept));
    CImageEntry* added = entry.get();
    SetAt(std::move(entry));
    return added;
}

void CImageCollection::LoadFolder(const QString& folder)
{
    RemoveAll();
    const std::filesystem::path dir(QFile::encodeName(folder).toStdString());
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code lets an entry whose type cannot be read be skipped alone; an error
        // in `ec` ends the whole listing.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        std::string name = it->path().filename().string();
        if (endsWithJpgAnyCase(name))
            names.push_back(std::move(name));
    }
    // The file system lists in no fixed order: the bytes of the names give one.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const QString path = QFile::decodeName(QByteArray::fromStdString((dir / name).string()));
        if (CImageEntry* entry = LoadImageEntry(path))
            m_list.push_back(entry);
    }
}

void CImageCollection::LoadRecentImages(const plat::appfw::Profile& profile)
{
    RemoveAll();
    // The limit counts listed images, not value numbers: if Image2 does not load, Image3 takes
    // list index 1 and the search goes on to higher numbers.
    for (int n = 1; GetCount() < kMaxRecentImages; ++n) {
        const QString path = profile.profileString(recentSection(), recentValue(n));
        if (path.isEmpty())
            break;
        // A name listed twice would leave two list places for one entry.
        if (Lookup(path))
            continue;
        if (CImageEntry* entry = LoadImageEntry(path))
            m_list.push_back(entry);
    }
}

bool CImageCollection::SaveRecentImages(plat::appfw::Profile& profile) const
{
    bool ok = true;
    int n = 1;
    // The call stands before `&& ok`, so one failed write does not stop the rest. With three
    // entries this writes Image1 to Image3 and leaves n at 4, where the removal below begins.
    for (const CImageEntry* entry : m_list)
        ok = profile.writeProfileString(recentSection(), recentValue(n++), entry->name()) && ok;
    // Values left from a longer list would come back on the next load.
    for (; n <= kMaxRecentImages; ++n)
        ok = profile.removeProfileEntry(recentSection(), recentValue(n)) && ok;
    return ok;
}

CImageEntry* CImageCollection::AddRecentImage(const QString& path)
{
    if (CImageEntry* held = Lookup(path)) {
        removeFromList(held);
        m_list.insert(m_list.begin(), held);
        return held;
    }
    // Load first: a file that does not load leaves the list as it was.
    CImageEntry* added = LoadImageEntry(path);
    if (!added)
        return nullptr;
    // The new entry is held but not yet listed, so it cannot be the one dropped here. From a full
    // list of 20 this leaves 19, and the insertion makes 20 again.
    while (GetCount() >= kMaxRecentImages) {
        // A copy of the name, since erasing the map entry destroys the original.
        const QString oldest = m_list.back()->name();
        m_list.pop_back();
        m_map.erase(oldest);
    }
    m_list.insert(m_list.begin(), added);
    return added;
}

} // namespace qm::studio
