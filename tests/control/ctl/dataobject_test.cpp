// SPDX-License-Identifier: MIT
#include "control/ctl/dataobject.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPicture>

#include "control/ctl/oledataobject.h"
#include "platform/com/enumvariant.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"

namespace {

using namespace arbrix;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// The error checks compare the whole description, so these two texts must match the collection's
// wording character for character. The bad index text belongs to positions outside the list, the
// type mismatch text to positions that do not convert to a number.
const std::u16string_view kBadIndexText = u"Attempt to evaluate a VARIANT record resulted in a bad index";
const std::u16string_view kTypeMismatchText =
    u"Attempt to evaluate a VARIANT record resulted in a type mismatch";

void expectError(std::u16string_view description, std::u16string_view source, const IID& iid)
{
    // A fatal assertion returns only from this helper, so when no error record is pending the
    // three comparisons are skipped but the calling test goes on.
    plat::com::ErrorRecord e;
    ASSERT_TRUE(plat::com::takeErrorInfo(e));
    EXPECT_EQ(e.description.view(), description);
    EXPECT_EQ(e.source.view(), source);
    EXPECT_EQ(e.iid, iid);
}

// Calls a member by dispatch id; the arguments are given first to last.
HRESULT invoke(IDispatch* target, DISPID id, WORD flags, std::vector<Variant> args,
               Variant* result = nullptr)
{
    // Invoke takes its arguments last to first. The call with "zero" and position 0 is therefore
    // passed as rgvarg[0] = 0 and rgvarg[1] = "zero". The vector is a by-value copy, so the
    // caller's order is not disturbed.
    std::reverse(args.begin(), args.end());
    DISPPARAMS params;
    params.rgvarg = args.data();
    params.cArgs = UINT(args.size());
    EXCEPINFO info;
    UINT argErr = 0;
    // The exception details and the argument index are dropped here; callers see the HRESULT and,
    // if they passed a result, the returned value.
    return target->Invoke(id, GUID_NULL, 0, flags, &params, result, &info, &argErr);
}

// The palette is just a handle value that the tests compare afterwards, such as 0x5150; zero means
// a bitmap without one.
ComPtr<IPicture> bitmapPicture(int w, int h, HPALETTE palette = 0)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    PICTDESC desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = plat::gdi::createBitmapFromImage(image);
    desc.bmp.hpal = palette;
    ComPtr<IPicture> p;
    // TRUE hands the bitmap handle to the picture, which frees it with its last reference. The
    // check is EXPECT because a fatal assertion cannot be used in a function that returns a value.
    EXPECT_EQ(plat::gdi::OleCreatePictureIndirect(&desc, IPicture::iid, TRUE, p.putVoid()), S_OK);
    if (palette)
        p->set_hPal(palette);
    return p;
}

ComPtr<IPicture> metafilePicture(SHORT type)
{
    PICTDESC desc;
    desc.picType = type;
    HMETAFILE m = plat::gdi::createMetafileFromPicture(QPicture());
    // The same metafile handle goes into a different member of the descriptor depending on the
    // type, and only the plain metafile also carries extents.
    if (type == PICTYPE_METAFILE) {
        desc.wmf.hmeta = m;
        desc.wmf.xExt = desc.wmf.yExt = 1000;
    } else {
        desc.emf.hemf = m;
    }
    ComPtr<IPicture> p;
    EXPECT_EQ(plat::gdi::OleCreatePictureIndirect(&desc, IPicture::iid, TRUE, p.putVoid()), S_OK);
    return p;
}

// Callers often pass a temporary picture or file list. It lives until the end of the full
// expression, so it is still there while the SetData call around it runs.
Variant dispOf(IUnknown* p)
{
    ComPtr<IDispatch> d;
    p->QueryInterface(IDispatch::iid, d.putVoid());
    return Variant(d.get());
}

// Anything but a non-null dispatch object that is also a picture gives a null pointer, so callers
// check the result before using it.
ComPtr<IPicture> pictureOf(const Variant& v)
{
    ComPtr<IPicture> p;
    if (v.vt == VT_DISPATCH && v.pdispVal)
        v.pdispVal->QueryInterface(IPicture::iid, p.putVoid());
    return p;
}

// The bytes of format `cf` held by the store.
std::string storedBytes(IDataObject* store, CLIPFORMAT cf)
{
    FORMATETC fe = internal::dataRequest(cf);
    STGMEDIUM m;
    // A format the store does not hold gives an empty string, which then fails the caller's
    // comparison instead of stopping here.
    if (store->GetData(&fe, &m) != S_OK)
        return {};
    // The length comes from the block's size and not from a terminator, so zeros inside and at the
    // end are kept. The bytes are copied out before the medium is released, since the memory may
    // not be used after that.
    std::string bytes(static_cast<const char*>(m.hGlobal), GlobalSize(m.hGlobal));
    ReleaseStgMedium(&m);
    return bytes;
}

class DataObjectTest : public testing::Test {
protected:
    // Each test works on a data object wrapped around a fresh store, so what is written through
    // one can be checked on the other. The error record is cleared so that one left by an earlier
    // test cannot satisfy expectError.
    void SetUp() override
    {
        data = createArDataObject();
        store = createArOleDataObject();
        data->attach(store.get());
        plat::com::clearErrorInfo();
    }

    ComPtr<ArDataObject> data;
    ComPtr<ArOleDataObject> store;
};

TEST_F(DataObjectTest, TextRoundTripThroughVtableAndDispatch)
{
    // The format argument is left out, here as a missing argument and elsewhere as an empty
    // Variant. In both cases the value itself decides the format, and a string goes in as text.
    ASSERT_EQ(data->SetData(Variant(u"abc"), Variant::missing()), S_OK);
    Variant got;
    ASSERT_EQ(data->GetData(arDataText, &got), S_OK);
    ASSERT_EQ(got.vt, VT_BSTR);
    EXPECT_EQ(got.bstrVal.view(), u"abc");
    EXPECT_EQ(storedBytes(store.get(), CF_TEXT), std::string("abc", 4)); // ANSI with its zero

    VARIANT_BOOL has = 0;
    EXPECT_EQ(data->GetFormat(arDataText, &has), S_OK);
    EXPECT_EQ(has, VARIANT_TRUE);
    // Text that the ANSI code page holds completely is stored in the ANSI format alone, so the
    // Unicode format is reported absent. TextOutsideTheCodePageIsNotLost covers the case where
    // both are there.
    EXPECT_EQ(data->GetFormat(arDataUnicodeText, &has), S_OK);
    EXPECT_EQ(has, VARIANT_FALSE);

    // The same through the dispatch table: a number is stored as its text.
    IDispatch* disp = data.get();
    // The store answers with the first entry of a format, so "abc" has to go before 42 is stored;
    // otherwise the old text could be what comes back.
    ASSERT_EQ(invoke(disp, dispidDataObjectClear, DISPATCH_METHOD, {}), S_OK);
    ASSERT_EQ(invoke(disp, dispidDataObjectSetData, DISPATCH_METHOD, {Variant(LONG(42)), Variant()}),
              S_OK);
    Variant result;
    // The formats are passed as plain clipboard numbers, as a script would do: 1 is CF_TEXT and
    // 13, further down, is CF_UNICODETEXT.
    ASSERT_EQ(invoke(disp, dispidDataObjectGetData, DISPATCH_METHOD, {Variant(SHORT(1))}, &result),
              S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(result.bstrVal.view(), u"42");
    ASSERT_EQ(invoke(disp, dispidDataObjectGetFormat, DISPATCH_METHOD, {Variant(SHORT(13))},
                     &result),
              S_OK);
    ASSERT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
}

TEST_F(DataObjectTest, ClearEmptiesTheDragData)
{
    ASSERT_EQ(data->SetData(Variant(u"abc"), Variant()), S_OK);
    ASSERT_EQ(data->Clear(), S_OK);
    // The variable starts with the opposite of the expected answer, so a call that leaves it
    // untouched fails the check. Other tests here do the same with -1 for counts and the number 7
    // for variants.
    VARIANT_BOOL has = VARIANT_TRUE;
    data->GetFormat(arDataText, &has);
    EXPECT_EQ(has, VARIANT_FALSE);
    ComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(store->EnumFormatEtc(DATADIR_GET, formats.put()), S_OK);
    FORMATETC fe;
    // Next returns S_FALSE when it delivers fewer items than asked for; with one item requested,
    // that means the store lists no format at all.
    EXPECT_EQ(formats->Next(1, &fe, nullptr), S_FALSE);
}

// Text the ANSI code page cannot hold keeps every character in the Unicode format.
TEST_F(DataObjectTest, TextOutsideTheCodePageIsNotLost)
{
    // Six characters go in. The accented e fits the code page and the last character does not, so
    // the ANSI text has six characters ending in a question mark while the Unicode text is
    // unchanged.
    ASSERT_EQ(data->SetData(Variant(u"caf\u00e9 \u4e2d"), Variant()), S_OK);
    Variant ansi, wide;
    data->GetData(arDataText, &ansi);
    data->GetData(arDataUnicodeText, &wide);
    ASSERT_EQ(ansi.vt, VT_BSTR);
    EXPECT_EQ(ansi.bstrVal.view(), u"caf\u00e9 ?");
    ASSERT_EQ(wide.vt, VT_BSTR);
    EXPECT_EQ(wide.bstrVal.view(), u"caf\u00e9 \u4e2d");
}

TEST_F(DataObjectTest, WithoutWrappedData)
{
    // With nothing wrapped, reading succeeds with empty answers and clearing succeeds as a no-op.
    // Only storing is an error, because there is nowhere to put the value.
    data->detach();
    Variant got(LONG(7));
    EXPECT_EQ(data->GetData(arDataText, &got), S_OK);
    EXPECT_EQ(got.vt, VT_EMPTY);
    VARIANT_BOOL has = VARIANT_TRUE;
    EXPECT_EQ(data->GetFormat(arDataText, &has), S_OK);
    EXPECT_EQ(has, VARIANT_FALSE);
    EXPECT_EQ(data->SetData(Variant(u"abc"), Variant()), E_UNEXPECTED);
    EXPECT_EQ(data->Clear(), S_OK);
    ComPtr<IVBDataObjectFiles> files;
    ASSERT_EQ(data->get_Files(files.put()), S_OK);
    LONG count = -1;
    files->get_Count(&count);
    EXPECT_EQ(count, 0);

    // A raw pointer with a non-null start value shows that a failed query resets the output. A
    // smart pointer would try to release that invalid address.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(data->QueryInterface(IDataObject::iid, &p), hr(0x80044002));
    EXPECT_EQ(p, nullptr);
    // Wrapped, the query reaches the wrapped object itself.
    data->attach(store.get());
    ComPtr<IDataObject> inner;
    ASSERT_EQ(data->QueryInterface(IDataObject::iid, inner.putVoid()), S_OK);
    // The interface obtained this way has the store's COM identity, not the wrapper's, so querying
    // further from it leads to the store and not back to the data object.
    EXPECT_TRUE(plat::com::sameObject(inner.get(), store->identity()));
}

TEST_F(DataObjectTest, FormatsOutsideTheTableAnswerNothing)
{
    ASSERT_EQ(data->SetData(Variant(u"abc"), Variant()), S_OK);
    // Text and a bitmap with a palette are stored first, so the empty answers below do not come
    // from an empty store. The palette format is refused by GetData although the store receives a
    // palette entry for such a picture.
    ASSERT_EQ(data->SetData(dispOf(bitmapPicture(2, 2, 0x1234).get()), Variant()), S_OK);
    // The list covers zero, negative numbers and values beyond the accepted formats. 0xC000, where
    // registered clipboard formats begin, becomes -16384 as a SHORT.
    for (SHORT format : {SHORT(0), SHORT(arDataPalette), SHORT(16), SHORT(-1), SHORT(0xC000)}) {
        SCOPED_TRACE(format);
        Variant got(LONG(7));
        EXPECT_EQ(data->GetData(format, &got), S_OK);
        EXPECT_EQ(got.vt, VT_EMPTY);
        VARIANT_BOOL has = VARIANT_TRUE;
        data->GetFormat(format, &has);
        EXPECT_EQ(has, VARIANT_FALSE);
    }
}

TEST_F(DataObjectTest, ValuesOfNoFormatAreRefused)
{
    // An object that is neither picture nor file list, and a value with no text form.
    auto other = createArDataObject();
    const Variant values[] = {dispOf(other->identity()), Variant::null()};
    for (const Variant& v : values) {
        EXPECT_EQ(data->SetData(v, Variant()), E_FAIL);
        // Errors raised by the data object carry a null interface id, unlike those of the file
        // collection, which name their own interface.
        expectError(u"Unrecognized format", u"ArDataObject", GUID_NULL);
    }
    // A descriptor with nothing filled in still makes a picture. It is recognized as a picture and
    // only then refused for its type, hence the different error text.
    PICTDESC none;
    ComPtr<IPicture> empty;
    ASSERT_EQ(plat::gdi::OleCreatePictureIndirect(&none, IPicture::iid, TRUE, empty.putVoid()),
              S_OK);
    EXPECT_EQ(data->SetData(dispOf(empty.get()), Variant()), E_FAIL);
    expectError(u"Invalid picture type", u"ArDataObject", GUID_NULL);
    // None of the refused values may leave an entry behind, so the enumeration has to be empty
    // after all three attempts.
    ComPtr<IEnumFORMATETC> formats;
    store->EnumFormatEtc(DATADIR_GET, formats.put());
    FORMATETC fe;
    EXPECT_EQ(formats->Next(1, &fe, nullptr), S_FALSE);
}

TEST_F(DataObjectTest, PicturesRoundTripByType)
{
    struct Case {
        const char* name;
        ComPtr<IPicture> picture;
        SHORT format;
        SHORT type;
        // The formats are compared in the order the store lists them, so a palette is required to
        // come before its bitmap.
        std::vector<CLIPFORMAT> stored;
    };
    Case cases[] = {
        {"bitmap", bitmapPicture(3, 2), arDataBitmap, PICTYPE_BITMAP, {CF_BITMAP}},
        {"bitmap with palette", bitmapPicture(3, 2, 0x5150), arDataBitmap, PICTYPE_BITMAP,
         {CF_PALETTE, CF_BITMAP}},
        {"metafile", metafilePicture(PICTYPE_METAFILE), arDataMetafile, PICTYPE_METAFILE,
         {CF_METAFILEPICT}},
        {"enhanced metafile", metafilePicture(PICTYPE_ENHMETAFILE), arDataEnhMetafile,
         PICTYPE_ENHMETAFILE, {CF_ENHMETAFILE}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty store: the enumeration must show this picture's formats alone,
        // and an older entry of the same format would answer first.
        data->Clear();
        ASSERT_EQ(data->SetData(dispOf(c.picture.get()), Variant()), S_OK);
        ComPtr<IEnumFORMATETC> formats;
        store->EnumFormatEtc(DATADIR_GET, formats.put());
        std::vector<CLIPFORMAT> stored;
        FORMATETC fe;
        while (formats->Next(1, &fe, nullptr) == S_OK)
            stored.push_back(fe.cfFormat);
        EXPECT_EQ(stored, c.stored);

        Variant got;
        ASSERT_EQ(data->GetData(c.format, &got), S_OK);
        ComPtr<IPicture> back = pictureOf(got);
        ASSERT_TRUE(back);
        SHORT type = 0;
        back->get_Type(&type);
        EXPECT_EQ(type, c.type);
        OLE_HANDLE original = 0, copy = 0, pal = 0, wantPal = 0;
        c.picture->get_Handle(&original);
        back->get_Handle(&copy);
        EXPECT_NE(copy, original); // a handle of its own
        back->get_hPal(&pal);
        c.picture->get_hPal(&wantPal);
        // The bitmap handle is a new one, but the palette comes back as the same value, 0x5150 in
        // the second case. Both variables start at zero, so pictures that report no palette
        // compare equal.
        EXPECT_EQ(pal, wantPal);
        if (c.type == PICTYPE_METAFILE) {
            OLE_XSIZE_HIMETRIC w = 0;
            back->get_Width(&w);
            // The source picture was built with an extent of 1000, so this pins down that the
            // width is not carried over unchanged.
            EXPECT_EQ(w, 5000);
        }
    }
    // A bitmap is offered as a device-independent bitmap as well only when stored so.
    Variant dib;
    data->GetData(arDataDIB, &dib);
    EXPECT_EQ(dib.vt, VT_EMPTY);
}

// A picture made from the store's handle must survive the store letting its data go, and the
// handle must be freed exactly once (the sanitizer sees a double delete).
TEST_F(DataObjectTest, PictureFromStoredHandleOutlivesTheStore)
{
    // The count is taken before any picture exists and compared after the inner scope has
    // destroyed the variant and the pictures. A handle that nobody frees would leave it higher.
    long gdiBefore = plat::gdi::GdiObject::liveCount();
    {
        ASSERT_EQ(data->SetData(dispOf(bitmapPicture(4, 4).get()), Variant()), S_OK);
        Variant got;
        ASSERT_EQ(data->GetData(arDataBitmap, &got), S_OK);
        // Emptying the store, detaching it and dropping the test's own reference leave `got` as
        // the only thing through which the test still holds the bitmap.
        data->Clear();
        data->detach();
        store = nullptr;
        ComPtr<IPicture> back = pictureOf(got);
        ASSERT_TRUE(back);
        OLE_HANDLE h = 0;
        back->get_Handle(&h);
        ASSERT_NE(plat::gdi::bitmapImage(h), nullptr);
        EXPECT_EQ(plat::gdi::bitmapImage(h)->size(), QSize(4, 4));
    }
    EXPECT_EQ(plat::gdi::GdiObject::liveCount(), gdiBefore);
}

// A data object whose medium is owned by a picture hands that very picture back.
class PictureOwnedData final : public plat::com::Object<PictureOwnedData, IDataObject> {
public:
    ComPtr<IPicture> picture;
    HRESULT GetData(const FORMATETC* fe, STGMEDIUM* m) override
    {
        if (fe->cfFormat != CF_BITMAP)
            return DV_E_FORMATETC;
        OLE_HANDLE h = 0;
        picture->get_Handle(&h);
        m->tymed = TYMED_GDI;
        m->hBitmap = h;
        // The picture is named as the medium's owner and gets one extra reference, which releasing
        // the medium gives back. Without the AddRef that release would take away a reference
        // belonging to someone else.
        m->pUnkForRelease = picture.get();
        picture->AddRef();
        return S_OK;
    }
    HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(const FORMATETC*) override { return S_OK; }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    // The refusal leaves the medium untouched, so its ownership stays with the caller, which must
    // release what it had prepared.
    HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(const FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

TEST_F(DataObjectTest, PictureOwnerIsHandedBackAndRefusedStoresAreFreed)
{
    auto foreign = plat::com::makeObject<PictureOwnedData>();
    foreign->picture = bitmapPicture(2, 2);
    data->attach(foreign.get());
    Variant got;
    ASSERT_EQ(data->GetData(arDataBitmap, &got), S_OK);
    // The same identity, not just an equal image, shows that the owner of the medium was used
    // instead of wrapping the handle in a second picture.
    EXPECT_TRUE(plat::com::sameObject(pictureOf(got).get(), foreign->picture.get()));
    // The foreign object refuses what is stored: the references taken for it are given back.
    EXPECT_EQ(data->SetData(got, Variant()), E_NOTIMPL);
    EXPECT_EQ(data->SetData(Variant(u"abc"), Variant()), E_NOTIMPL);
    got.clear();
    // Release returns the remaining count, so an AddRef and Release pair reads it without changing
    // it. One means that only the foreign object's own member still refers to the picture.
    foreign->picture->AddRef();
    EXPECT_EQ(foreign->picture->Release(), 1u);
}

ComPtr<IVBDataObjectFiles> filesOf(std::initializer_list<const char16_t*> names)
{
    ComPtr<IVBDataObjectFiles> files = createArDataObjectFiles();
    for (const char16_t* n : names)
        EXPECT_EQ(files->Add(Bstr(n), Variant::missing()), S_OK);
    return files;
}

// Positions run from zero to count - 1. Every item gets a fresh string, so no earlier text is
// overwritten in place.
std::vector<std::u16string> namesOf(IVBDataObjectFiles* files)
{
    LONG count = 0;
    files->get_Count(&count);
    std::vector<std::u16string> names;
    for (LONG i = 0; i < count; ++i) {
        Bstr b;
        EXPECT_EQ(files->get_Item(i, &b), S_OK);
        names.emplace_back(b.view());
    }
    return names;
}

TEST_F(DataObjectTest, FileListBlockAndFilesCollection)
{
    ASSERT_EQ(data->SetData(dispOf(filesOf({u"a.txt", u"b.txt"}).get()), Variant()), S_OK);
    // The block begins with a 20-byte header whose first field, 0x14, is the offset of the names.
    // Two names of six bytes with their zeros and the literal's own final zero, which ends the
    // list, make 20 + 12 + 1 = 33 bytes.
    const char expected[] = "\x14\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0"
                            "a.txt\0b.txt\0";
    EXPECT_EQ(storedBytes(store.get(), CF_HDROP), std::string(expected, 33));

    ComPtr<IVBDataObjectFiles> files;
    ASSERT_EQ(data->get_Files(files.put()), S_OK);
    EXPECT_EQ(namesOf(files.get()), (std::vector<std::u16string>{u"a.txt", u"b.txt"}));
    Variant got;
    ASSERT_EQ(data->GetData(arDataFiles, &got), S_OK);
    ASSERT_EQ(got.vt, VT_DISPATCH);
    ComPtr<IVBDataObjectFiles> viaGetData;
    got.pdispVal->QueryInterface(IID_IVBDataObjectFiles, viaGetData.putVoid());
    ASSERT_TRUE(viaGetData);
    EXPECT_EQ(namesOf(viaGetData.get()), namesOf(files.get()));
    VARIANT_BOOL has = 0;
    data->GetFormat(arDataFiles, &has);
    EXPECT_EQ(has, VARIANT_TRUE);
}

TEST_F(DataObjectTest, EmptyFileCollectionStoresNothing)
{
    // S_FALSE still counts as success: an empty list is accepted as a file list but adds no entry
    // to the store.
    EXPECT_EQ(data->SetData(dispOf(filesOf({}).get()), Variant()), S_FALSE);
    VARIANT_BOOL has = VARIANT_TRUE;
    data->GetFormat(arDataFiles, &has);
    EXPECT_EQ(has, VARIANT_FALSE);
}

// Names whose ANSI form takes more bytes than characters, or that the code page cannot hold, used
// to overflow a block sized by characters; they now come back whole.
TEST_F(DataObjectTest, FileNamesOutsideTheCodePageRoundTrip)
{
    // The first name has characters the code page lacks, while the accented e of the second fits.
    // Both share one list, so the block has to carry the two kinds together.
    const std::vector<std::u16string> names{u"/tmp/\u4e2d\u6587.txt", u"/tmp/caf\u00e9"};
    ASSERT_EQ(data->SetData(dispOf(filesOf({names[0].c_str(), names[1].c_str()}).get()), Variant()),
              S_OK);
    ComPtr<IVBDataObjectFiles> files;
    ASSERT_EQ(data->get_Files(files.put()), S_OK);
    EXPECT_EQ(namesOf(files.get()), names);
}

TEST(DataObjectFilesTest, PositionsAndTheirErrors)
{
    ComPtr<IVBDataObjectFiles> files = filesOf({u"a", u"c"});
    plat::com::clearErrorInfo();
    // Starting from a, c, the insert at 1 gives a, b, c. Position 3 then equals the count and puts
    // d at the end, and the empty position does the same for e.
    EXPECT_EQ(files->Add(Bstr(u"b"), Variant(LONG(1))), S_OK);  // inserts before position 1
    EXPECT_EQ(files->Add(Bstr(u"d"), Variant(SHORT(3))), S_OK); // count appends
    EXPECT_EQ(files->Add(Bstr(u"e"), Variant()), S_OK);         // empty appends
    EXPECT_EQ(namesOf(files.get()), (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}));

    struct Bad {
        const char* name;
        HRESULT (*call)(IVBDataObjectFiles*);
        HRESULT code;
    };
    // The list holds five names at this point. Position 5 is thus refused for removing and reading
    // but would be valid for adding, where 6 is the first bad one.
    const Bad bad[] = {
        {"add past count", [](IVBDataObjectFiles* f) { return f->Add(Bstr(u"x"), Variant(LONG(6))); },
         hr(0x8004000B)},
        {"add negative", [](IVBDataObjectFiles* f) { return f->Add(Bstr(u"x"), Variant(LONG(-1))); },
         hr(0x8004000B)},
        {"add text index", [](IVBDataObjectFiles* f) { return f->Add(Bstr(u"x"), Variant(u"x")); },
         hr(0x80040005)},
        {"remove at count", [](IVBDataObjectFiles* f) { return f->Remove(Variant(LONG(5))); },
         hr(0x8004000B)},
        {"remove text index", [](IVBDataObjectFiles* f) { return f->Remove(Variant(u"one")); },
         hr(0x80040005)},
        {"item at count",
         [](IVBDataObjectFiles* f) {
             Bstr b;
             return f->get_Item(5, &b);
         },
         hr(0x8004000B)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.call(files.get()), b.code);
        // The text follows from the code: 0x8004000B goes with a bad index, and the other code in
        // the table with a type mismatch.
        expectError(b.code == hr(0x8004000B) ? kBadIndexText : kTypeMismatchText,
                    u"ArDataObjectFiles", IID_IVBDataObjectFiles);
    }
    EXPECT_EQ(namesOf(files.get()).size(), 5u);

    // Position "1" takes out b, the second name, whereas "one" above was refused because it does
    // not read as a number.
    EXPECT_EQ(files->Remove(Variant(u"1")), S_OK); // a number in text converts
    EXPECT_EQ(namesOf(files.get()), (std::vector<std::u16string>{u"a", u"c", u"d", u"e"}));

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(files->get__NewEnum(unknown.put()), S_OK);
    ComPtr<IEnumVARIANT> items = unknown.as<IEnumVARIANT>();
    ASSERT_TRUE(items);
    EXPECT_EQ(files->Clear(), S_OK); // the enumerator keeps its snapshot
    Variant v[5];
    ULONG n = 0;
    // Five items are requested and four exist, so the call reports S_FALSE, sets the count to 4
    // and still delivers those four.
    EXPECT_EQ(items->Next(5, v, &n), S_FALSE);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(v[3].vt, VT_BSTR);
    EXPECT_EQ(v[3].bstrVal.view(), u"e");
    LONG count = -1;
    files->get_Count(&count);
    EXPECT_EQ(count, 0);
}

TEST(DataObjectFilesTest, ThroughDispatch)
{
    ComPtr<IVBDataObjectFiles> files = createArDataObjectFiles();
    IDispatch* disp = files.get();
    ASSERT_EQ(invoke(disp, dispidDataFilesAdd, DISPATCH_METHOD, {Variant(u"one")}), S_OK);
    // Inserting at 0 moves "one" to position 1, which is what the read below expects. The call
    // before it shows that the position may be left out.
    ASSERT_EQ(invoke(disp, dispidDataFilesAdd, DISPATCH_METHOD, {Variant(u"zero"), Variant(LONG(0))}),
              S_OK);
    Variant result;
    ASSERT_EQ(invoke(disp, dispidDataFilesItem, DISPATCH_PROPERTYGET, {Variant(LONG(1))}, &result),
              S_OK);
    EXPECT_EQ(result.bstrVal.view(), u"one");
    ASSERT_EQ(invoke(disp, dispidDataFilesCount, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(result.lVal, 2);
    ASSERT_EQ(invoke(disp, dispidDataFilesRemove, DISPATCH_METHOD, {Variant(LONG(0))}), S_OK);
    ASSERT_EQ(invoke(disp, dispidDataFilesClear, DISPATCH_METHOD, {}), S_OK);
    ASSERT_EQ(invoke(disp, dispidDataFilesNewEnum, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_UNKNOWN);
    // The list has just been cleared, so position 0 is out of range. Through Invoke the failure
    // shows as DISP_E_EXCEPTION instead of the collection's own code.
    EXPECT_EQ(invoke(disp, dispidDataFilesItem, DISPATCH_PROPERTYGET, {Variant(LONG(0))}, &result),
              DISP_E_EXCEPTION);

    ComPtr<ISupportErrorInfo> support = files.as<ISupportErrorInfo>();
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVBDataObjectFiles), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IVBDataObject), S_FALSE);
    plat::com::clearErrorInfo();
}

// ---- the control's own store

FORMATETC request(CLIPFORMAT cf, DWORD tymed)
{
    // The index -1 asks for the whole content and the null pointer for no particular target
    // device; the caller picks only the format and the kinds of medium.
    return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, tymed};
}

HGLOBAL blockWith(char c)
{
    // Memory allocated as fixed has its address as its handle, so the byte can be written and read
    // without locking.
    auto* b = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 1));
    *b = c;
    return b;
}

TEST(OleDataObjectTest, FirstMatchingEntryIsLentAsAShallowCopy)
{
    long locks = plat::com::moduleLockCount();
    auto store = createArOleDataObject();
    EXPECT_EQ(plat::com::moduleLockCount(), locks + 1);
    for (char c : {'1', '2'}) {
        FORMATETC fe = request(CF_TEXT, TYMED_HGLOBAL);
        STGMEDIUM m;
        m.tymed = TYMED_HGLOBAL;
        m.hGlobal = blockWith(c);
        // TRUE passes the block to the store, so the test must not free it afterwards.
        ASSERT_EQ(store->SetData(&fe, &m, TRUE), S_OK);
    }
    // The request allows two kinds of medium and the entry has one of them; a single shared bit is
    // enough for a match.
    FORMATETC fe = request(CF_TEXT, TYMED_HGLOBAL | TYMED_GDI);
    STGMEDIUM got;
    ASSERT_EQ(store->GetData(&fe, &got), S_OK);
    EXPECT_EQ(*static_cast<char*>(got.hGlobal), '1'); // a second entry never replaces the first
    EXPECT_TRUE(plat::com::sameObject(got.pUnkForRelease, store->identity()));
    // Because an owner is set, releasing the medium releases that owner and leaves the memory
    // alone. The second GetData confirms that the entry is still there.
    ReleaseStgMedium(&got); // drops only the lent reference
    ASSERT_EQ(store->GetData(&fe, &got), S_OK);
    ReleaseStgMedium(&got);

    // Each request differs from the stored entries in one respect only: the medium, the format or
    // the aspect. All three have to agree for a match.
    struct Miss {
        FORMATETC fe;
    } misses[] = {{request(CF_TEXT, TYMED_GDI)},
                  {request(CF_UNICODETEXT, TYMED_HGLOBAL)},
                  {FORMATETC{CF_TEXT, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL}}};
    for (const Miss& m : misses) {
        EXPECT_EQ(store->GetData(&m.fe, &got), DV_E_FORMATETC);
        EXPECT_EQ(store->QueryGetData(&m.fe), DV_E_FORMATETC);
    }
    EXPECT_EQ(store->GetData(nullptr, &got), DV_E_FORMATETC);
    EXPECT_EQ(store->GetData(&fe, nullptr), DV_E_FORMATETC);
    EXPECT_EQ(store->QueryGetData(&fe), S_OK);

    STGMEDIUM kept;
    kept.tymed = TYMED_HGLOBAL;
    kept.hGlobal = blockWith('3');
    // With FALSE the caller keeps the block and the store would need a copy, which it declines to
    // make. The test therefore still owns the memory and frees it.
    EXPECT_EQ(store->SetData(&fe, &kept, FALSE), E_FAIL);
    GlobalFree(kept.hGlobal);

    ComPtr<IEnumFORMATETC> formats;
    EXPECT_EQ(store->EnumFormatEtc(DATADIR_SET, formats.put()), E_NOTIMPL);
    ASSERT_EQ(store->EnumFormatEtc(DATADIR_GET, formats.put()), S_OK);
    FORMATETC list[3];
    ULONG n = 0;
    EXPECT_EQ(formats->Next(3, list, &n), S_FALSE);
    // Both entries are listed although they have the same format, even if only the first can be
    // reached through GetData.
    EXPECT_EQ(n, 2u);

    formats = nullptr;
    store = nullptr; // the final release frees both blocks (the sanitizer checks)
    EXPECT_EQ(plat::com::moduleLockCount(), locks);
}

TEST(OleDataObjectTest, OwnersOfStoredMediaAreReleasedOnClear)
{
    auto store = createArOleDataObject();
    auto owner = createArDataObjectFiles();
    FORMATETC fe = request(CF_HDROP, TYMED_HGLOBAL);
    STGMEDIUM m;
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = nullptr;
    m.pUnkForRelease = owner->identity();
    // This reference is the one handed over with the medium. The test keeps its own, so the count
    // read below is 2 while the entry exists and 1 once it has been cleared.
    owner->AddRef();
    ASSERT_EQ(store->SetData(&fe, &m, TRUE), S_OK);
    owner->AddRef();
    EXPECT_EQ(owner->Release(), 2u);
    // A null format together with a null medium empties the store.
    ASSERT_EQ(store->SetData(nullptr, nullptr, TRUE), S_OK);
    owner->AddRef();
    EXPECT_EQ(owner->Release(), 1u);
    EXPECT_EQ(store->QueryGetData(&fe), DV_E_FORMATETC);
}

} // namespace
