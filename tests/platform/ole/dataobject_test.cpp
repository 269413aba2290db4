// SPDX-License-Identifier: MIT
#include "platform/ole/dataobject.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "platform/com/object.h"
#include "platform/gdi/objects.h"
#include "platform/ole/mimedata.h"

namespace {

using plat::com::ComPtr;

TEST(GlobalMemoryTest, BlocksKnowTheirSizeAndZeroOnRequest)
{
    HGLOBAL zeroed = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 5);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(GlobalSize(zeroed), 5u);
    EXPECT_EQ(GlobalLock(zeroed), zeroed);
    EXPECT_EQ(std::string(static_cast<char*>(zeroed), 5), std::string(5, '\0'));
    EXPECT_EQ(GlobalFree(zeroed), nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_MAX), nullptr);
}

TEST(ClipboardFormatTest, NamesRegisterOnceWithoutRegardToCase)
{
    UINT html = RegisterClipboardFormat(u"Quillmap Test Format");
    EXPECT_GE(html, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat(u"QUILLMAP test FORMAT"), html);
    EXPECT_NE(RegisterClipboardFormat(u"Quillmap Other Format"), html);
    EXPECT_EQ(clipboardFormatName(html), u"Quillmap Test Format");
    EXPECT_EQ(RegisterClipboardFormat(u""), 0u);
    EXPECT_EQ(clipboardFormatName(CF_TEXT), std::nullopt);
}

TEST(DropFilesTest, AnsiWhenItFitsWideOtherwise)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> names;
        std::string bytes; // empty: only the round trip is checked
    } cases[] = {
        {"ansi", {u"a.txt", u"caf\u00e9"},
         std::string("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0a.txt\0caf\xe9\0\0", 32)},
        {"wide", {u"\u4e2d", u"b"},
         std::string("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\1\0\0\0\x2d\x4e\0\0b\0\0\0\0\0", 30)},
        {"none", {}, std::string("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGLOBAL block = plat::ole::createDropFiles(c.names);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::string(static_cast<char*>(block), GlobalSize(block)), c.bytes);
        EXPECT_EQ(plat::ole::readDropFiles(block), c.names);
        GlobalFree(block);
    }
}

// A block that ends inside a name, or whose offset points past it, yields only whole names.
TEST(DropFilesTest, TruncatedBlocksAreReadSafely)
{
    const std::string full("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0ab\0cd", 25);
    for (std::size_t n = 0; n <= full.size(); ++n) {
        HGLOBAL block = GlobalAlloc(GMEM_FIXED, n);
        std::memcpy(block, full.data(), n);
        auto names = plat::ole::readDropFiles(block);
        EXPECT_EQ(names.size(), n >= 23 ? 1u : 0u) << n;
        GlobalFree(block);
    }
    HGLOBAL far = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 20);
    static_cast<unsigned char*>(far)[0] = 0xFF;
    EXPECT_TRUE(plat::ole::readDropFiles(far).empty());
    GlobalFree(far);
}

TEST(StgMediumTest, OwnerIsReleasedElseTheHandleIsFreed)
{
    long before = plat::gdi::GdiObject::liveCount();
    STGMEDIUM bitmap;
    bitmap.tymed = TYMED_GDI;
    bitmap.hBitmap = plat::gdi::createBitmapFromImage(QImage(2, 2, QImage::Format_RGB32));
    ReleaseStgMedium(&bitmap);
    EXPECT_EQ(plat::gdi::GdiObject::liveCount(), before);
    EXPECT_EQ(bitmap.tymed, TYMED_NULL);

    STGMEDIUM palette; // palettes are plain values
    palette.tymed = TYMED_GDI;
    palette.handle = 0;
    ReleaseStgMedium(&palette);

    auto data = plat::ole::dataObjectFromMimeData(QMimeData());
    STGMEDIUM owned;
    owned.tymed = TYMED_HGLOBAL;
    owned.hGlobal = reinterpret_cast<HGLOBAL>(8); // never freed: the owner answers for it
    owned.pUnkForRelease = data.get();
    data->AddRef();
    ReleaseStgMedium(&owned);
    data->AddRef();
    EXPECT_EQ(data->Release(), 1u);
}

std::string globalText(IDataObject* data, CLIPFORMAT cf)
{
    FORMATETC fe{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m;
    if (data->GetData(&fe, &m) != S_OK)
        return "<none>";
    std::string s(static_cast<char*>(m.hGlobal), GlobalSize(m.hGlobal));
    ReleaseStgMedium(&m);
    return s;
}

TEST(MimeDataTest, FormatsTravelBothWays)
{
    QMimeData mime;
    mime.setText(QStringLiteral("caf\u00e9"));
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"))});
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    mime.setImageData(image);
    mime.setData(QStringLiteral("text/html"), "<b>x</b>");
    mime.setData(QStringLiteral("application/x-quillmap-clipformat;value=\"Quillmap Node\""),
                 "17");

    ComPtr<IDataObject> data = plat::ole::dataObjectFromMimeData(mime);
    EXPECT_EQ(globalText(data.get(), CF_TEXT), std::string("caf\xe9\0", 5));
    EXPECT_EQ(globalText(data.get(), CF_UNICODETEXT), std::string("c\0a\0f\0\xe9\0\0\0", 10));
    EXPECT_EQ(globalText(data.get(), RegisterClipboardFormat(u"text/html")), "<b>x</b>");
    EXPECT_EQ(globalText(data.get(), RegisterClipboardFormat(u"quillmap node")), "17");
    FORMATETC drop{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m;
    ASSERT_EQ(data->GetData(&drop, &m), S_OK);
    EXPECT_EQ(plat::ole::readDropFiles(m.hGlobal), std::vector<std::u16string>{u"/tmp/a b.txt"});
    ReleaseStgMedium(&m);
    FORMATETC bmp{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    ASSERT_EQ(data->GetData(&bmp, &m), S_OK);
    ASSERT_NE(plat::gdi::bitmapImage(m.hBitmap), nullptr);
    EXPECT_EQ(plat::gdi::bitmapImage(m.hBitmap)->size(), QSize(3, 2));
    ReleaseStgMedium(&m);
    FORMATETC wrongMedium{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    EXPECT_EQ(data->QueryGetData(&wrongMedium), DV_E_FORMATETC);

    std::unique_ptr<QMimeData> back = plat::ole::mimeDataFromDataObject(data.get());
    EXPECT_EQ(back->text(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(back->urls(), mime.urls());
    EXPECT_EQ(back->data(QStringLiteral("text/html")), QByteArray("<b>x</b>"));
    EXPECT_EQ(
        back->data(QStringLiteral("application/x-quillmap-clipformat;value=\"Quillmap Node\"")),
        QByteArray("17"));
    EXPECT_TRUE(back->hasImage());
    EXPECT_TRUE(plat::ole::mimeDataFromDataObject(nullptr)->formats().isEmpty());
}

} // namespace
