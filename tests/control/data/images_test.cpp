// SPDX-License-Identifier: MIT
#include "control/data/images.h"

#include <gtest/gtest.h>

#include "datafixture.h"
#include "pictures.h"
#include "platform/com/enumvariant.h"

using namespace arbrix;
using namespace qmtest;

namespace {

constexpr HRESULT kTypeMismatch = hr(0x80040005);
constexpr HRESULT kBadIndex = hr(0x8004000B);

Variant key(const char16_t* k)
{
    return Variant(Bstr(k));
}
Variant pos(LONG p)
{
    return Variant(p);
}

// A collection made on its own, holding "a" (key "one"), "b" (no key), "c" (key "one"),
// "d" (key "One").
class Images : public testing::Test {
protected:
    void SetUp() override
    {
        images = createArImages();
        for (int i = 0; i < 4; ++i)
            pictures[i] = bitmapPicture(4 + i, 4);
        ASSERT_EQ(images->Add(Variant(pictures[0].get()), key(u"one")), S_OK);
        ASSERT_EQ(images->Add(Variant(pictures[1].get()), Variant::missing()), S_OK);
        ASSERT_EQ(images->Add(Variant(pictures[2].get()), key(u"one")), S_OK);
        ASSERT_EQ(images->Add(Variant(pictures[3].get()), key(u"One")), S_OK);
    }
    // Which of the four pictures `index` finds (-1 for an error).
    int which(const Variant& index)
    {
        Variant item;
        if (FAILED(images->get_Item(index, &item)) || item.vt != VT_DISPATCH)
            return -1;
        for (int i = 0; i < 4; ++i)
            if (identity(item.pdispVal) == identity(pictures[i].get()))
                return i;
        return -1;
    }

    ComPtr<IArImages> images;
    ComPtr<IDispatch> pictures[4];
};

TEST_F(Images, FindsByPositionAndFirstExactKey)
{
    EXPECT_EQ(which(pos(2)), 2);
    EXPECT_EQ(which(Variant(SHORT(1))), 1);
    EXPECT_EQ(which(key(u"one")), 0); // the first of two equal keys
    EXPECT_EQ(which(key(u"One")), 3); // keys are case-sensitive
    LONG count = 0;
    ASSERT_EQ(images->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4);

    Variant k;
    ASSERT_EQ(images->TranslateKey(pos(1), &k), S_OK);
    ASSERT_EQ(k.vt, VT_BSTR);
    EXPECT_FALSE(k.bstrVal.isNull());
    EXPECT_TRUE(k.bstrVal.empty()); // added without a key: an empty string, found by no key
    LONG p = 7;
    EXPECT_EQ(images->TranslateIndex(key(u""), &p), E_FAIL);

    Variant fk = key(u"One");
    ASSERT_EQ(images->FindKey(&fk), S_OK);
    EXPECT_EQ(fk.vt, VT_I4);
    EXPECT_EQ(fk.lVal, 3);
    fk = pos(2);
    ASSERT_EQ(images->FindKey(&fk), S_OK);
    EXPECT_EQ(std::u16string(fk.bstrVal.view()), u"one");
    fk = Variant(1.5);
    EXPECT_EQ(images->FindKey(&fk), S_OK); // other types stay as they are
    EXPECT_EQ(fk.vt, VT_R8);
}

TEST_F(Images, LookupFailuresAnswerExactCodes)
{
    struct Row {
        const char* name;
        Variant index;
        HRESULT item, translateIndex;
        LONG translated;
    };
    const Row rows[] = {
        {"minus one I2", Variant(SHORT(-1)), kBadIndex, S_OK, -1},
        {"minus one I4", pos(-1), kBadIndex, S_OK, -1},
        {"null key", Variant(Bstr()), kBadIndex, S_OK, -1},
        {"past the end", pos(4), kBadIndex, E_FAIL, 0},
        {"unknown key", key(u"ONE"), kBadIndex, E_FAIL, 0},
        {"a double", Variant(1.0), kBadIndex, E_FAIL, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Variant item;
        EXPECT_EQ(images->get_Item(r.index, &item), r.item);
        EXPECT_EQ(images->Remove(r.index), kBadIndex);
        Variant k;
        EXPECT_EQ(images->TranslateKey(r.index, &k), kBadIndex);
        plat::com::clearErrorInfo();
        LONG p = 0;
        EXPECT_EQ(images->TranslateIndex(r.index, &p), r.translateIndex);
        if (SUCCEEDED(r.translateIndex)) {
            EXPECT_EQ(p, r.translated);
        }
        ComPtr<IPicture> picture;
        EXPECT_EQ(images->PainterGetImage(r.index, picture.put()), E_FAIL);
        // TranslateIndex and PainterGetImage fail bare, without error information.
        EXPECT_EQ(lastErrorText(), u"");
    }
    LONG count = 0;
    ASSERT_EQ(images->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4);
}

TEST_F(Images, AddAcceptsOnlyPicturesAndStringKeys)
{
    EXPECT_EQ(images->Add(pos(3), Variant()), kTypeMismatch);
    EXPECT_EQ(lastErrorText(), u"Attempt to evaluate a VARIANT record resulted in a type mismatch");
    EXPECT_EQ(images->Add(Variant(pictures[0].get()), pos(3)), kTypeMismatch);
    ASSERT_EQ(images->Add(pictureArray({pictures[1].get(), pictures[2].get()}), Variant()), S_OK);
    EXPECT_EQ(which(pos(4)), -1); // an array: Item gives the array itself
    Variant item;
    ASSERT_EQ(images->get_Item(pos(4), &item), S_OK);
    EXPECT_EQ(item.vt, VT_ARRAY | VT_DISPATCH);

    // Item put stores anything, but Item get and TranslateKey refuse what is no picture.
    ASSERT_EQ(images->put_Item(pos(0), pos(9)), S_OK);
    EXPECT_EQ(images->get_Item(pos(0), &item), kTypeMismatch);
    Variant k;
    EXPECT_EQ(images->TranslateKey(key(u"one"), &k), kTypeMismatch);
    ComPtr<IPicture> picture;
    EXPECT_EQ(images->PainterGetImage(pos(0), picture.put()), E_FAIL);
    ASSERT_EQ(images->get_ControlDefault(&item), S_OK); // ControlDefault does not test the type
    EXPECT_EQ(item.vt, VT_I4);
}

TEST_F(Images, RemoveAndClear)
{
    ASSERT_EQ(images->Remove(key(u"one")), S_OK); // the first entry with that key
    EXPECT_EQ(which(pos(0)), 1);
    EXPECT_EQ(which(key(u"one")), 2);
    ASSERT_EQ(images->Remove(pos(2)), S_OK);
    EXPECT_EQ(which(pos(1)), 2);
    LONG count = 0;
    ASSERT_EQ(images->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(images->Clear(), S_OK);
    ASSERT_EQ(images->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    Variant item;
    EXPECT_EQ(images->get_ControlDefault(&item), kBadIndex);
    EXPECT_EQ(images->put_ControlDefault(Variant(pictures[0].get())), kBadIndex);
}

TEST_F(Images, PicturesForThePainterAndTheEnumerator)
{
    ComPtr<IPicture> picture;
    ASSERT_EQ(images->PainterGetImage(key(u"One"), picture.put()), S_OK);
    EXPECT_EQ(identity(picture.get()), identity(pictures[3].get()));
    ASSERT_EQ(images->put_Item(pos(1), pictureArray({pictures[2].get(), pictures[0].get()})), S_OK);
    ASSERT_EQ(images->PainterGetImage(pos(1), picture.put()), S_OK);
    EXPECT_EQ(identity(picture.get()), identity(pictures[2].get())); // the array's first

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(images->get__NewEnum(unknown.put()), S_OK);
    auto items = unknown.as<IEnumVARIANT>();
    ASSERT_TRUE(items);
    ASSERT_EQ(images->Clear(), S_OK); // the enumerator holds its own copies
    Variant got[5];
    ULONG fetched = 0;
    EXPECT_EQ(items->Next(5, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 4u);
    EXPECT_EQ(identity(got[0].pdispVal), identity(pictures[0].get()));
    EXPECT_EQ(got[1].vt, VT_ARRAY | VT_DISPATCH);
}

TEST_F(Images, ReachedThroughDispatch)
{
    Variant count;
    ASSERT_EQ(
        plat::com::callDispatch(images.get(), dispidImagesCount, DISPATCH_PROPERTYGET, {}, &count),
        S_OK);
    EXPECT_EQ(count.lVal, 4);
    Variant position;
    ASSERT_EQ(plat::com::callDispatch(images.get(), dispidImagesTranslateIndex, DISPATCH_METHOD,
                                      {key(u"One")}, &position),
              S_OK);
    EXPECT_EQ(position.lVal, 3);
    ASSERT_EQ(plat::com::callDispatch(images.get(), dispidImagesAdd, DISPATCH_METHOD,
                                      {Variant(pictures[0].get())}),
              S_OK);
    ASSERT_EQ(plat::com::callDispatch(images.get(), dispidImagesRemove, DISPATCH_METHOD, {pos(0)}),
              S_OK);
    Variant item;
    ASSERT_EQ(plat::com::callDispatch(images.get(), dispidImagesItem, DISPATCH_PROPERTYGET,
                                      {pos(3)}, &item),
              S_OK);
    EXPECT_EQ(identity(item.pdispVal), identity(pictures[0].get()));
}

// Node images against the data's own collection: by key, by number, unset; removal renumbers.
class NodeImages : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        for (int i = 0; i < 4; ++i) {
            pictures[i] = bitmapPicture(8, 8 + i);
            const char16_t* keys[] = {u"zero", u"one", u"two", nullptr};
            ASSERT_EQ(images->Add(Variant(pictures[i].get()), keys[i] ? key(keys[i]) : Variant()),
                      S_OK);
        }
    }
    // The image property read with a VARIANT that comes in as `asked`.
    std::string icon(NodeId node, VARTYPE asked = VT_EMPTY,
                     HRESULT (IArDataStandard::*get)(NodeId, Variant*) = &IArDataStandard::get_Icon)
    {
        Variant v;
        if (asked == VT_I2)
            v = Variant(SHORT(0));
        else if (asked == VT_I4)
            v = Variant(LONG(0));
        else if (asked == VT_BSTR)
            v = Variant(Bstr(u"in"));
        HRESULT h = (data.get()->*get)(node, &v);
        if (FAILED(h))
            return "error";
        switch (v.vt) {
        case VT_EMPTY:
            return "empty";
        case VT_I2:
            return "i2:" + std::to_string(v.iVal);
        case VT_I4:
            return std::to_string(v.lVal);
        case VT_BSTR:
            return v.bstrVal.isNull() ? "null" : "'" + v.bstrVal.toUtf8() + "'";
        default:
            return "vt" + std::to_string(v.vt);
        }
    }
    LONG styleBits(LinkId treeNode)
    {
        OLE_COLOR f, q, t;
        double v;
        LONG bits = 0;
        EXPECT_EQ(data.as<IArPaintData>()->GetNodeColors(treeNode, &f, &q, &t, &v, &bits), S_OK);
        return bits;
    }

    ComPtr<IDispatch> pictures[4];
};

TEST_F(NodeImages, PutByKeyNumberAndNone)
{
    EXPECT_EQ(icon(b), "empty");
    EXPECT_EQ(icon(b, VT_BSTR), "null");
    EXPECT_EQ(icon(b, VT_I2), "i2:-1");
    EXPECT_EQ(icon(b, VT_I4), "-1");

    ASSERT_EQ(data->put_Icon(b, key(u"two")), S_OK);
    EXPECT_EQ(icon(b), "'two'");
    EXPECT_EQ(styleBits(linkB), 0x80);
    // A number after a key reads back that image's key (empty for an image without one).
    ASSERT_EQ(data->put_Icon(b, pos(1)), S_OK);
    EXPECT_EQ(icon(b), "'one'");
    ASSERT_EQ(data->put_Icon(b, pos(3)), S_OK);
    EXPECT_EQ(icon(b), "''");
    // A number on a node that never had a key reads back the number.
    ASSERT_EQ(data->put_Icon(c, Variant(SHORT(2))), S_OK);
    EXPECT_EQ(icon(c), "2");
    EXPECT_EQ(icon(c, VT_I2), "i2:2");

    // -1 unsets the icon and clears the has-icon bit although another icon is still set.
    ASSERT_EQ(data->put_ExpandedIcon(b, pos(0)), S_OK);
    ASSERT_EQ(data->put_Icon(b, pos(-1)), S_OK);
    EXPECT_EQ(icon(b, VT_I4), "-1");
    EXPECT_EQ(icon(b, VT_EMPTY, &IArDataStandard::get_ExpandedIcon), "0");
    EXPECT_EQ(styleBits(linkB), 0);

    ASSERT_EQ(data->put_Thumbnail(b, key(u"zero")), S_OK);
    EXPECT_EQ(styleBits(linkB), 0x40);
    ASSERT_EQ(data->put_Thumbnail(b, Variant(1.0)), S_OK); // any other type unsets
    EXPECT_EQ(icon(b, VT_I4, &IArDataStandard::get_Thumbnail), "-1");
    EXPECT_EQ(styleBits(linkB), 0);
}

// Each image attribute by its dispatch id and by the vtable: what one path puts, the other reads;
// the collection itself is reached through the data's dispatch id as well.
TEST_F(NodeImages, ImageAttributesRoundTripThroughDispatchAndVtable)
{
    using Get = HRESULT (IArDataStandard::*)(NodeId, Variant*);
    using Put = HRESULT (IArDataStandard::*)(NodeId, const Variant&);
    struct Row {
        const char* name;
        DISPID dispid;
        Get get;
        Put put;
        LONG presence; // the style bit GetNodeColors reports while the attribute is set
    } rows[] = {
        {"Icon", dispidDataIcon, &IArDataStandard::get_Icon, &IArDataStandard::put_Icon, 0x80},
        {"ExpandedIcon", dispidDataExpandedIcon, &IArDataStandard::get_ExpandedIcon,
         &IArDataStandard::put_ExpandedIcon, 0x80},
        {"SelectedIcon", dispidDataSelectedIcon, &IArDataStandard::get_SelectedIcon,
         &IArDataStandard::put_SelectedIcon, 0x80},
        {"Thumbnail", dispidDataThumbnail, &IArDataStandard::get_Thumbnail,
         &IArDataStandard::put_Thumbnail, 0x40},
    };
    auto dispGet = [&](DISPID dispid, LONG node) {
        Variant out;
        EXPECT_EQ(plat::com::callDispatch(data.get(), dispid, DISPATCH_PROPERTYGET, {Variant(node)},
                                          &out),
                  S_OK);
        return out;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // By key through the dispatch id, read through the vtable.
        ASSERT_EQ(plat::com::callDispatch(data.get(), r.dispid, DISPATCH_PROPERTYPUT,
                                          {Variant(b), key(u"two")}),
                  S_OK);
        EXPECT_EQ(icon(b, VT_EMPTY, r.get), "'two'");
        EXPECT_EQ(styleBits(linkB), r.presence);
        // By number through the vtable, read through the dispatch id.
        ASSERT_EQ((data.get()->*r.put)(c, pos(3)), S_OK);
        Variant read = dispGet(r.dispid, c);
        EXPECT_EQ(read.vt, VT_I4);
        EXPECT_EQ(read.lVal, 3);
        // Unset through the dispatch id: both paths read nothing.
        ASSERT_EQ(plat::com::callDispatch(data.get(), r.dispid, DISPATCH_PROPERTYPUT,
                                          {Variant(b), Variant()}),
                  S_OK);
        EXPECT_EQ(icon(b, VT_I4, r.get), "-1");
        EXPECT_EQ(dispGet(r.dispid, b).vt, VT_EMPTY);
        EXPECT_EQ(styleBits(linkB), 0);
        // A bad key through the dispatch id fails with the same code as through the vtable.
        EXPECT_EQ(plat::com::callDispatch(data.get(), r.dispid, DISPATCH_PROPERTYPUT,
                                          {Variant(c), key(u"nine")}),
                  kBadIndex);
        EXPECT_EQ((data.get()->*r.put)(c, key(u"nine")), kBadIndex);
        EXPECT_EQ(icon(c, VT_I4, r.get), "3");
        ASSERT_EQ((data.get()->*r.put)(c, pos(-1)), S_OK);
    }
    Variant collection;
    ASSERT_EQ(plat::com::callDispatch(data.get(), dispidDataImages, DISPATCH_PROPERTYGET, {},
                                      &collection),
              S_OK);
    ASSERT_EQ(collection.vt, VT_DISPATCH);
    ComPtr<IArImages> reached;
    ASSERT_EQ(collection.pdispVal->QueryInterface(IArImages::iid, reached.putVoid()), S_OK);
    EXPECT_EQ(identity(reached.get()), identity(images.get()));
}

// Every member's name resolves to the dispatch id the type library gives it.
TEST_F(NodeImages, DispatchIdsByName)
{
    struct Face {
        const char* name;
        IDispatch* disp;
        std::vector<std::pair<const char16_t*, DISPID>> members;
    };
    const Face faces[] = {
        {"IArDataStandard",
         data.as<IDispatch>().get(),
         {{u"ReadFile", 109},
          {u"WriteFile", 150},
          {u"ClientLinkData", 19},
          {u"ClientNodeData", 20},
          {u"FillColor", 35},
          {u"ExpandedIcon", 34},
          {u"Icon", 53},
          {u"Images", 54},
          {u"LinkColor", 72},
          {u"LinkStyle", 74},
          {u"LinkThickness", 75},
          {u"ToolTipText", 77},
          {u"SelectedIcon", 121},
          {u"Tag", 139},
          {u"Text", 140},
          {u"Text2", 170},
          {u"TextColor", 141},
          {u"Thumbnail", 156},
          {u"TopOrder", 143},
          {u"QuantityColor", 146},
          {u"QuantityValue", 147},
          {u"UseGlobals", 210},
          {u"ImageIndexReset", 216}}},
        {"IArImages",
         images.as<IDispatch>().get(),
         {{u"Add", 1},
          {u"Clear", 113},
          {u"Remove", 112},
          {u"_NewEnum", -4},
          {u"ControlDefault", 0},
          {u"Count", 23},
          {u"Item", 59},
          {u"FindKey", 217},
          {u"PainterGetImage", 179},
          {u"TranslateIndex", 180},
          {u"TranslateKey", 215}}},
    };
    for (const Face& face : faces) {
        ASSERT_NE(face.disp, nullptr) << face.name;
        for (const auto& [name, expected] : face.members) {
            SCOPED_TRACE(std::string(face.name) + "." +
                         std::string(name, name + std::char_traits<char16_t>::length(name)));
            DISPID id = 12345;
            EXPECT_EQ(face.disp->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
            EXPECT_EQ(id, expected);
        }
    }
}

TEST_F(NodeImages, BadPositionOrKeyLeavesTheNodeAsItWas)
{
    ASSERT_EQ(data->put_SelectedIcon(b, key(u"one")), S_OK);
    for (const Variant& bad : {pos(4), pos(-2), key(u"ONE"), key(u"")}) {
        EXPECT_EQ(data->put_SelectedIcon(b, bad), kBadIndex);
        EXPECT_EQ(lastErrorText(), u"Attempt to evaluate a VARIANT record resulted in a bad index");
        EXPECT_EQ(icon(b, VT_EMPTY, &IArDataStandard::get_SelectedIcon), "'one'");
    }
}

// Removing an image renumbers the images above it; a node that showed the removed image shows
// none (not the image before it), and the view is repainted once.
TEST_F(NodeImages, RemovedImageLeavesItsNodesWithout)
{
    AsynchCounter* counter = new AsynchCounter;
    ComPtr<IArAsynch> sink(counter);
    advise(sink.get());
    ASSERT_EQ(data->put_Icon(a, key(u"two")), S_OK);
    ASSERT_EQ(data->put_Icon(b, pos(1)), S_OK);
    ASSERT_EQ(data->put_Thumbnail(b, pos(3)), S_OK);
    ASSERT_EQ(data->put_ExpandedIcon(c, pos(0)), S_OK);

    ASSERT_EQ(images->Remove(pos(1)), S_OK);
    EXPECT_EQ(counter->invalidateView, 1);
    EXPECT_EQ(icon(a), "'two'");                                        // 2 -> 1, key kept
    EXPECT_EQ(icon(b, VT_I4), "-1");                                    // its image went
    EXPECT_EQ(icon(b, VT_I4, &IArDataStandard::get_Thumbnail), "2");    // 3 -> 2
    EXPECT_EQ(icon(c, VT_I4, &IArDataStandard::get_ExpandedIcon), "0"); // below: unchanged
    EXPECT_EQ(styleBits(linkB), 0x40);

    ASSERT_EQ(images->Remove(key(u"zero")), S_OK);
    EXPECT_EQ(icon(c, VT_BSTR, &IArDataStandard::get_ExpandedIcon), "null");
    EXPECT_EQ(styleBits(linkC), 0);
    EXPECT_EQ(icon(a), "'two'");
    EXPECT_EQ(counter->invalidateView, 2);
}

// Clear keeps the nodes' positions: a picture added afterwards shows for them.
TEST_F(NodeImages, ClearKeepsPositions)
{
    ASSERT_EQ(data->put_Icon(b, pos(0)), S_OK);
    ASSERT_EQ(images->Clear(), S_OK);
    EXPECT_EQ(icon(b), "0");
    ComPtr<IPictureDisp> picture;
    auto paint = data.as<IArPaintData>();
    EXPECT_EQ(paint->GetNodePaintData(linkB, 0, 0, 0, picture.put()), kBadIndex);
    ASSERT_EQ(images->Add(Variant(pictures[2].get()), Variant()), S_OK);
    ASSERT_EQ(paint->GetNodePaintData(linkB, 0, 0, 0, picture.put()), S_OK);
    EXPECT_EQ(identity(picture.get()), identity(pictures[2].get()));
}

} // namespace
