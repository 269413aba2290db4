// SPDX-License-Identifier: MIT
// Image collections: decoded images with their file bytes, kept by name, with use counts and a
// list of the images in use (a document's images in the order of their first use, the recently
// chosen image files, an image palette's folder).
//
//   CImageCollection images;
//   images.SetAt(std::make_unique<CImageEntry>(name, bytes, std::move(decoded)));
//   images.AddImageUse(name);                       // first use: appended to the list
//   if (CImageEntry* e = images.Lookup(name))
//       plat::imaging::SaveJpegFile(path, e->image());
//
// Names are compared exactly (case matters). Entries loaded from files are named by the file's
// full path.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include "platform/imaging/imaging.h"

namespace plat::appfw {
class Profile;
}

namespace qm::studio {

// The most recently chosen image files kept.
inline constexpr int kMaxRecentImages = 20;

class CImageEntry {
public:
    // An entry named `name` holding the file's `bytes` and their decoded `image`; use count 0.
    CImageEntry(QString name, QByteArray bytes, plat::imaging::ImageDescriptor image);

    const QString& name() const { return m_name; }
    // The image file's whole contents.
    const QByteArray& bytes() const { return m_bytes; }
    // The decoded image; its bitmap lives as long as the entry.
    const plat::imaging::ImageDescriptor& image() const { return m_image; }
    long useCount() const { return m_useCount; }

private:
    friend class CImageCollection;

    long m_useCount = 0;
    QByteArray m_bytes;
    plat::imaging::ImageDescriptor m_image;
    QString m_name;
};

class CImageCollection {
public:
    CImageCollection();
    ~CImageCollection();
    CImageCollection(const CImageCollection&) = delete;
    CImageCollection& operator=(const CImageCollection&) = delete;

    // Keeps `entry` under its name. An entry of that name already held is deleted and the new
    // one takes its place in the list too. A null entry is ignored.
    void SetAt(std::unique_ptr<CImageEntry> entry);
    // The entry of that name, or null. The collection keeps owning it.
    CImageEntry* Lookup(const QString& name) const;
    // Deletes every entry and empties the list.
    void RemoveAll();
    // Number of entries held, listed or not.
    int entryCount() const { return static_cast<int>(m_map.size()); }

    // The list: entry `index` (null out of range) and its length.
    CImageEntry* GetAt(int index) const;
    int GetCount() const { return static_cast<int>(m_list.size()); }
    // The list index of the entry of that name; -1 for an empty name or one not listed.
    int IndexOf(const QString& name) const;

    // Adds one use of the named entry and answers the new count; on its first use the entry is
    // appended to the list. A name without an entry counts nothing and answers 0.
    long AddImageUse(const QString& name);
    // Removes one use and answers the new count; at 0 the entry leaves the list (it stays
    // held). A name without an entry, or one not in use, answers 0 and changes nothing.
    long releaseImageUse(const QString& name);
    // Sets every use count to 0 and empties the list (the entries stay held).
    void resetImageUses();

    // Reads the file whole and decodes it into a new entry named `path`, use count 0, held but
    // not listed (an entry of that name is replaced). Null when the file cannot be read or
    // decoded. The collection owns the entry.
    CImageEntry* LoadImageEntry(const QString& path);
    // Empties the collection, then holds and lists an entry for every file of `folder` whose
    // name ends in ".jpg" in any case, in the order of the names' bytes; sub-folders and files
    // that do not load are skipped.
    void LoadFolder(const QString& folder);

    // The recent images: empties the collection, then loads and lists the files named by the
    // values "Image1", "Image2", ... of section "Recent Images" up to the first missing or empty
    // one, skipping files that do not load and names already held, at most kMaxRecentImages.
    void LoadRecentImages(const plat::appfw::Profile& profile);
    // Writes the list's names as "Image1".."Imagen" of section "Recent Images" and deletes the
    // values after them up to "Image20". False when a write failed.
    bool SaveRecentImages(plat::appfw::Profile& profile) const;
    // Puts `path` first in the list: an entry already held moves to the front; otherwise the
    // file is loaded and, when it loads, put first, the last entry being dropped when the list
    // was full. Answers the entry, or null when the file does not load (the list is unchanged).
    CImageEntry* AddRecentImage(const QString& path);

private:
    void removeFromList(const CImageEntry* entry);

    std::unordered_map<QString, std::unique_ptr<CImageEntry>> m_map;
    std::vector<CImageEntry*> m_list; // entries of m_map, in use order
};

} // namespace qm::studio
