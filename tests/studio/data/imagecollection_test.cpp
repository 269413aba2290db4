// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "platform/appfw/profile.h"
#include "studio/data/imagecollection.h"
#include "tests/platform/scratch.h"

using qm::studio::CImageCollection;
using qm::studio::CImageEntry;
using qm::studio::kMaxRecentImages;

namespace {

// Encodes a one-colour picture, `width` by 3 pixels, as JPEG in memory. The width is all that
// differs between two results, so a test that has to recognise its picture again picks its own
// width, as 5 in LoadImageEntryKeepsTheBytesAndTheDecodedImage against the 4 of `file`.
std::string jpegBytes(int width)
{
    QImage img(width, 3, QImage::Format_RGB32);
    img.fill(qRgb(10, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(img);
    return bytes.toStdString();
}

// Builds an entry without any file: the name is only a label, and the encoded bytes and the image
// decoded from them go in together. The decode check is an EXPECT because gtest's ASSERT macros
// work only in functions that return void.
std::unique_ptr<CImageEntry> entryNamed(const QString& name)
{
    const std::string bytes = jpegBytes(2);
    plat::imaging::ImageDescriptor image;
    EXPECT_TRUE(plat::imaging::DecodeImageBytes(QByteArray::fromStdString(bytes), &image));
    return std::make_unique<CImageEntry>(name, QByteArray::fromStdString(bytes), std::move(image));
}

// Walks GetCount and GetAt, so it sees only the entries on the ordered list. Entries that are held
// but not listed show up in entryCount and Lookup instead, which is why tests check both.
QStringList listed(const CImageCollection& images)
{
    QStringList names;
    for (int i = 0; i < images.GetCount(); ++i)
        names << images.GetAt(i)->name();
    return names;
}

class ImageFiles : public testing::Test {
protected:
    // Writes `name` in the scratch folder (a small JPEG unless `bytes` are given); its path.
    QString file(const std::string& name, const std::string& bytes = jpegBytes(4))
    {
        qmtest::ScratchDir::write(m_scratch.path() / name, bytes);
        return path(name);
    }
    QString path(const std::string& name) const
    {
        // Only joins the name to the folder and creates nothing, so it also serves for files that
        // must be missing. Entry names are compared with this exact string.
        return QString::fromStdString((m_scratch.path() / name).string());
    }
    QString folder() const { return QString::fromStdString(m_scratch.path().string()); }

    // gtest builds a new fixture object for each test, so files written by one test are not seen
    // by the next.
    qmtest::ScratchDir m_scratch;
};

TEST(ImageCollection, UseCountsListImagesInTheOrderOfFirstUse)
{
    CImageCollection images;
    const QString a = QStringLiteral("a.jpg"), b = QStringLiteral("b.jpg");
    images.SetAt(entryNamed(a));
    images.SetAt(entryNamed(b));
    // SetAt alone holds an entry without listing it; the list starts with the first use.
    EXPECT_EQ(images.GetCount(), 0);

    // AddImageUse returns the new count. The first use of b puts it at the front of an empty list,
    // a follows, and the second use of b raises its count to 2 without moving it, hence b, a.
    EXPECT_EQ(images.AddImageUse(b), 1);
    EXPECT_EQ(images.AddImageUse(a), 1);
    EXPECT_EQ(images.AddImageUse(b), 2);
    EXPECT_EQ(listed(images), QStringList({b, a}));
    EXPECT_EQ(images.IndexOf(a), 1);
    EXPECT_EQ(images.IndexOf(QString()), -1);
    EXPECT_EQ(images.IndexOf(QStringLiteral("A.jpg")), -1); // names are case-sensitive

    // A name without an entry counts nothing.
    EXPECT_EQ(images.AddImageUse(QStringLiteral("missing.jpg")), 0);
    EXPECT_EQ(images.GetCount(), 2);

    // The count goes 2, 1, 0 and then stays at 0. Reaching 0 takes b off the list but keeps its
    // entry, so a later use can list it again.
    EXPECT_EQ(images.releaseImageUse(b), 1);
    EXPECT_EQ(images.releaseImageUse(b), 0);
    EXPECT_EQ(images.releaseImageUse(b), 0);
    EXPECT_EQ(listed(images), QStringList({a}));
    ASSERT_NE(images.Lookup(b), nullptr);
    EXPECT_EQ(images.Lookup(b)->useCount(), 0);

    // Puts b back on the list, so the reset has two listed entries to clear. Both stay held
    // afterwards.
    images.AddImageUse(b);
    images.resetImageUses();
    EXPECT_EQ(images.GetCount(), 0);
    EXPECT_EQ(images.Lookup(a)->useCount(), 0);
    EXPECT_EQ(images.entryCount(), 2);
}

// Replacing a listed entry must not leave the list pointing at the deleted one.
TEST(ImageCollection, SetAtReplacesAListedEntryInPlace)
{
    CImageCollection images;
    images.SetAt(entryNamed(QStringLiteral("a")));
    images.SetAt(entryNamed(QStringLiteral("b")));
    images.AddImageUse(QStringLiteral("a"));
    images.AddImageUse(QStringLiteral("b"));
    auto replacement = entryNamed(QStringLiteral("a"));
    // Taken before the move, which leaves `replacement` null. The old and the new entry share the
    // name "a", so only the address tells which one the collection holds.
    CImageEntry* added = replacement.get();
    images.SetAt(std::move(replacement));
    EXPECT_EQ(images.entryCount(), 2);
    EXPECT_EQ(images.GetAt(0), added);
    EXPECT_EQ(images.Lookup(QStringLiteral("a")), added);
}

TEST_F(ImageFiles, LoadImageEntryKeepsTheBytesAndTheDecodedImage)
{
    const std::string bytes = jpegBytes(5);
    CImageCollection images;
    // The pointer stays owned by the collection: Lookup gives the same one. Loading counts no use,
    // so GetCount is still 0.
    CImageEntry* entry = images.LoadImageEntry(file("x.jpg", bytes));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name(), path("x.jpg"));
    EXPECT_EQ(entry->bytes(), QByteArray::fromStdString(bytes));
    EXPECT_EQ(entry->image().width(), 5);
    EXPECT_TRUE(entry->image().hasImage());
    EXPECT_EQ(images.Lookup(path("x.jpg")), entry);
    EXPECT_EQ(images.GetCount(), 0);

    // A missing file and one that does not decode both give null, and neither leaves an entry
    // behind.
    EXPECT_EQ(images.LoadImageEntry(path("none.jpg")), nullptr);
    EXPECT_EQ(images.LoadImageEntry(file("bad.jpg", "not a picture")), nullptr);
    EXPECT_EQ(images.entryCount(), 1);
}

TEST_F(ImageFiles, LoadFolderListsJpgFilesInAnyCaseInNameOrder)
{
    file("b.JPG");
    file("a.jpg");
    file("C.Jpg");
    file("d.png"); // JPEG bytes, other extension
    file("e.jpgx");
    file("bad.jpg", "garbage");
    // A folder with a matching extension must be passed over like the files that do not fit.
    std::filesystem::create_directory(m_scratch.path() / "sub.jpg");
    CImageCollection images;
    // Has no file in the folder, so it shows that LoadFolder replaces what was there instead of
    // adding to it.
    images.SetAt(entryNamed(QStringLiteral("old")));
    images.LoadFolder(folder());
    // The order goes by character code, where capitals come first: C (0x43), a (0x61), b (0x62).
    // Ignoring case would give a, b, C. The extension decides what is tried, so d.png is left out
    // although its bytes are a JPEG, and bad.jpg drops out because it does not decode.
    EXPECT_EQ(listed(images), QStringList({path("C.Jpg"), path("a.jpg"), path("b.JPG")}));
    EXPECT_EQ(images.entryCount(), 3);

    // A folder that cannot be listed still empties the collection.
    images.LoadFolder(path("no-such-folder"));
    EXPECT_EQ(images.GetCount(), 0);
    EXPECT_EQ(images.entryCount(), 0);
}

class RecentImages : public ImageFiles {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // profile whose key was not set.
        ASSERT_TRUE(m_profile.setRegistryKey(QStringLiteral("Corvane"), QStringLiteral("Test")));
    }
    void put(int n, const QString& value)
    {
        // A failed ASSERT here returns from `put` only; the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(
            m_profile.writeProfileString(section(), QStringLiteral("Image%1").arg(n), value));
    }
    QString stored(int n) const
    {
        return m_profile.profileString(section(), QStringLiteral("Image%1").arg(n));
    }
    static QString section() { return QStringLiteral("Recent Images"); }

    plat::appfw::Profile m_profile;
};

TEST_F(RecentImages, LoadStopsAtAGapAndSkipsFilesThatDoNotLoadAndRepeats)
{
    const QString a = file("a.jpg"), b = file("b.jpg"), c = file("c.jpg");
    struct Row {
        const char* name;
        std::vector<std::pair<int, QString>> values;
        QStringList expected;
    };
    // The first number missing ends the reading, so b at 3 is not reached. A value that is there
    // but cannot be loaded, or repeats a name, is only skipped: c at 4 still comes in after the
    // second a at 3.
    const Row rows[] = {
        {"gap at 2", {{1, a}, {3, b}}, {a}},
        {"missing file skipped", {{1, a}, {2, path("gone.jpg")}, {3, b}}, {a, b}},
        {"repeated name once", {{1, a}, {2, b}, {3, a}, {4, c}}, {a, b, c}},
        {"nothing stored", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one profile, so the values of the row before must go first. Five covers
        // the highest number used, 4; without this "nothing stored" would find the four values of
        // the row above it.
        for (int n = 1; n <= 5; ++n)
            m_profile.removeProfileEntry(section(), QStringLiteral("Image%1").arg(n));
        for (const auto& [n, value] : row.values)
            put(n, value);
        CImageCollection recent;
        recent.LoadRecentImages(m_profile);
        EXPECT_EQ(listed(recent), row.expected);
        EXPECT_EQ(recent.entryCount(), row.expected.size());
    }
}

TEST_F(RecentImages, LoadKeepsTwentyAndSaveDropsStaleValues)
{
    // Stores two values more than the list may hold, so the limit has to cut something.
    for (int n = 1; n <= kMaxRecentImages + 2; ++n)
        put(n, file("f" + std::to_string(n) + ".jpg"));
    CImageCollection recent;
    recent.LoadRecentImages(m_profile);
    EXPECT_EQ(recent.GetCount(), kMaxRecentImages);

    CImageCollection shorter;
    // The latest addition goes first, so adding f2 and then f1 gives f1, f2. The profile still
    // holds the long list from above, and saving two names must clear the numbers after 2 as well.
    shorter.AddRecentImage(path("f2.jpg"));
    shorter.AddRecentImage(path("f1.jpg"));
    ASSERT_TRUE(shorter.SaveRecentImages(m_profile));
    EXPECT_EQ(stored(1), path("f1.jpg"));
    EXPECT_EQ(stored(2), path("f2.jpg"));
    EXPECT_EQ(stored(3), QString());
    EXPECT_EQ(stored(kMaxRecentImages), QString());
    // `recent` is full at this point, so the two names also show that loading replaces the old
    // list.
    recent.LoadRecentImages(m_profile);
    EXPECT_EQ(listed(recent), QStringList({path("f1.jpg"), path("f2.jpg")}));
}

TEST_F(RecentImages, AddPutsFirstDropsTheOldestAndKeepsTheListOnAFailedLoad)
{
    CImageCollection recent;
    QStringList expected;
    // `expected` mirrors the list by prepending too: the highest number ends up first and f1 last.
    for (int n = 1; n <= kMaxRecentImages; ++n) {
        const QString p = file("f" + std::to_string(n) + ".jpg");
        ASSERT_NE(recent.AddRecentImage(p), nullptr);
        expected.prepend(p);
    }
    ASSERT_EQ(listed(recent), expected);

    // A file already listed only moves to the front.
    const QString middle = path("f7.jpg");
    // Comparing with this pointer shows that the entry is kept and moved, not loaded again.
    CImageEntry* held = recent.Lookup(middle);
    EXPECT_EQ(recent.AddRecentImage(middle), held);
    expected.removeOne(middle);
    expected.prepend(middle);
    EXPECT_EQ(listed(recent), expected);

    // A new file goes first and the last one goes.
    const QString fresh = file("new.jpg");
    ASSERT_NE(recent.AddRecentImage(fresh), nullptr);
    // The last name is f1, since moving f7 left the end of the list alone. Unlike releaseImageUse,
    // dropping off this list removes the entry too, so Lookup finds nothing.
    const QString oldest = expected.takeLast();
    expected.prepend(fresh);
    EXPECT_EQ(listed(recent), expected);
    EXPECT_EQ(recent.Lookup(oldest), nullptr);
    EXPECT_EQ(recent.entryCount(), kMaxRecentImages);

    // One that does not load changes nothing.
    EXPECT_EQ(recent.AddRecentImage(file("bad.jpg", "garbage")), nullptr);
    EXPECT_EQ(listed(recent), expected);
    EXPECT_EQ(recent.entryCount(), kMaxRecentImages);
}

} // namespace
