// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/com/connectionpoint.h"
#include "platform/com/object.h"
#include "platform/gdi/objects.h"
#include "platform/ole/font.h"

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

ComPtr<IFont> standardFont()
{
    FONTDESC d;
    d.lpstrName = u"MS Sans Serif";
    // 82500 ten-thousandths are 8.25 points, the size behind the heights and bytes expected below.
    d.cySize = CY{82500};
    ComPtr<IFont> f;
    EXPECT_EQ(plat::ole::OleCreateFontIndirect(d, IFont::iid, f.putVoid()), S_OK);
    return f;
}

// Reads the height from the GDI object behind the handle, so it checks the font that was really
// made and not the stored size. The heights tested here are negative, so 0 marks a handle that
// names no font object.
LONG heightOf(IFont* f)
{
    HFONT h = 0;
    EXPECT_EQ(f->get_hFont(&h), S_OK);
    auto* o = plat::gdi::GdiObject::fromHandleAs<plat::gdi::FontObject>(h);
    return o ? o->logFont.lfHeight : 0;
}

} // namespace

TEST(StdFont, HeightFollowsTheRatio)
{
    ComPtr<IFont> f = standardFont();
    // 8.25 x 96 / 72 is exactly 11. A negative lfHeight gives the character height without
    // internal leading.
    EXPECT_EQ(heightOf(f.get()), -11); // 8.25 pt on a 96-dpi screen
    // The ratio says that 600 device units cover 2540 HIMETRIC units, which is one inch. 8.25 x
    // 600 / 72 = 68.75 rounds to 69.
    ASSERT_EQ(f->SetRatio(600, 2540), S_OK);
    EXPECT_EQ(heightOf(f.get()), -69); // the same font on a 600-dpi printer
    EXPECT_EQ(f->SetRatio(0, 2540), E_INVALIDARG);
}

TEST(StdFont, CloneIsANewObjectWithTheSameProperties)
{
    ComPtr<IFont> f = standardFont();
    f->put_Bold(TRUE);
    f->SetRatio(300, 2540);
    ComPtr<IFont> c;
    ASSERT_EQ(f->Clone(c.put()), S_OK);
    EXPECT_FALSE(plat::com::sameObject(f.get(), c.get()));
    EXPECT_EQ(f->IsEqual(c.get()), S_OK);
    // The ratio set above must be copied too. With the default ratio the clone would have a height
    // of -11 and the original about -34.
    EXPECT_EQ(heightOf(c.get()), heightOf(f.get()));
    SHORT weight = 0;
    c->get_Weight(&weight);
    EXPECT_EQ(weight, 700);
    c->put_Italic(TRUE);
    // S_FALSE is a success code, so the result is compared exactly. SUCCEEDED() would take "not
    // equal" for "equal".
    EXPECT_EQ(f->IsEqual(c.get()), S_FALSE);
}

TEST(StdFont, PropertyChecks)
{
    ComPtr<IFont> f = standardFont();
    EXPECT_EQ(f->put_Name(Bstr(u"")), E_INVALIDARG);
    EXPECT_EQ(f->put_Size(CY{-1}), E_INVALIDARG);
    EXPECT_EQ(f->put_Weight(1001), E_INVALIDARG);
    // Bold is derived from the weight, and 650 already counts as bold. Switching bold off sets the
    // weight to 400 and does not bring an earlier value back.
    ASSERT_EQ(f->put_Weight(650), S_OK);
    BOOL bold = FALSE;
    f->get_Bold(&bold);
    EXPECT_TRUE(bold);
    f->put_Bold(FALSE);
    SHORT weight = 0;
    f->get_Weight(&weight);
    EXPECT_EQ(weight, 400);
}

TEST(StdFont, HfontChangesWithThePropertiesUnlessHeld)
{
    ComPtr<IFont> f = standardFont();
    HFONT first = 0, second = 0;
    f->get_hFont(&first);
    // Holds the first handle, so the size change below makes a new font while the old one stays
    // valid.
    ASSERT_EQ(f->AddRefHfont(first), S_OK);
    f->put_Size(CY{120000});
    f->get_hFont(&second);
    EXPECT_NE(first, second);
    EXPECT_NE(plat::gdi::GdiObject::fromHandleAs<plat::gdi::FontObject>(first), nullptr);
    EXPECT_EQ(f->ReleaseHfont(first), S_OK);
    // The single hold was given back by the call before. With none left, the answer is S_FALSE
    // instead of an error.
    EXPECT_EQ(f->ReleaseHfont(first), S_FALSE);
}

TEST(StdFont, PersistedBytes)
{
    ComPtr<IFont> f = standardFont();
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end. 11 bytes come before the name, and the name has 13, which makes 24.
    const std::string expected("\x01\x00\x00\x00\x90\x01\x44\x42\x01\x00\x0D"
                               "MS Sans Serif",
                               24);
    EXPECT_EQ(plat::ole::saveFontBytes(f.get()), expected);

    ComPtr<IFont> g = standardFont();
    std::string other = expected;
    other[3] = 0x02 | 0x08; // italic, strikethrough
    // Numbers are stored low byte first: BC 02 is 0x02BC, or 700, and A0 86 01 00 is 0x000186A0,
    // or 100000.
    other[4] = char(0xBC);  // weight 700
    other[5] = 0x02;
    other[6] = char(0xA0); // 10 pt
    other[7] = char(0x86);
    other[8] = 0x01;
    // The result is the number of bytes used, so a caller can go on reading behind the font. The
    // four bytes of "tail" are not counted.
    EXPECT_EQ(plat::ole::loadFontBytes(g.get(), other + "tail"), expected.size());
    BOOL italic = FALSE, strike = FALSE, bold = FALSE;
    CY size;
    g->get_Italic(&italic);
    g->get_Strikethrough(&strike);
    g->get_Bold(&bold);
    g->get_Size(&size);
    EXPECT_TRUE(italic && strike && bold);
    EXPECT_EQ(size.int64, 100000);

    // Cuts the data at each length from 0 to 23. Every cut must answer 0, including those inside
    // the name.
    for (std::size_t n = 0; n < expected.size(); ++n)
        EXPECT_EQ(plat::ole::loadFontBytes(g.get(), expected.substr(0, n)), 0u) << n;
    std::string badVersion = expected;
    badVersion[0] = 2;
    EXPECT_EQ(plat::ole::loadFontBytes(g.get(), badVersion), 0u);
}

TEST(StdFont, DispatchFacePutsAndGetsProperties)
{
    ComPtr<IFont> f = standardFont();
    ComPtr<IFontDisp> disp = f.as<IFontDisp>();
    ASSERT_TRUE(disp);
    Variant arg(Bstr(u"Tahoma"));
    // Automation passes the new value of a property put as an argument named DISPID_PROPERTYPUT,
    // so the call has one argument and one name.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&arg, &named, 1, 1};
    ASSERT_EQ(disp->Invoke(DISPID_FONT_NAME, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr,
                           nullptr, nullptr),
              S_OK);
    // Read back through IFont, which shows that both interfaces work on the same properties.
    Bstr name;
    f->get_Name(&name);
    EXPECT_EQ(name, Bstr(u"Tahoma"));
    DISPPARAMS none;
    Variant result;
    ASSERT_EQ(disp->Invoke(DISPID_FONT_SIZE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result,
                           nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_CY);
    EXPECT_EQ(result.cyVal.int64, 82500);
}

namespace {

class NotifySink final : public plat::com::Object<NotifySink, IPropertyNotifySink> {
public:
    std::vector<DISPID> changed;
    HRESULT OnChanged(DISPID id) override
    {
        changed.push_back(id);
        return S_OK;
    }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

} // namespace

TEST(StdFont, TellsConnectedSinksWhichPropertyChanged)
{
    ComPtr<IFont> f = standardFont();
    ComPtr<IConnectionPointContainer> cpc = f.as<IConnectionPointContainer>();
    ASSERT_TRUE(cpc);
    ComPtr<IConnectionPoint> cp;
    ASSERT_EQ(cpc->FindConnectionPoint(IPropertyNotifySink::iid, cp.put()), S_OK);
    auto sink = plat::com::makeObject<NotifySink>();
    DWORD cookie = 0;
    // The cast picks the interface that this connection point serves, because Advise takes a plain
    // IUnknown pointer.
    ASSERT_EQ(cp->Advise(static_cast<IPropertyNotifySink*>(sink.get()), &cookie), S_OK);
    f->put_Size(CY{100000});
    f->put_Bold(TRUE);
    f->put_Italic(FALSE); // no change, no word
    // Setting bold changes the weight from 400 to 700 as well, so one call is told as two changes,
    // weight first.
    EXPECT_EQ(sink->changed,
              (std::vector<DISPID>{DISPID_FONT_SIZE, DISPID_FONT_WEIGHT, DISPID_FONT_BOLD}));
    cp->Unadvise(cookie);
    f->put_Italic(TRUE);
    // The italic change after Unadvise is a real one, yet the count stays at three because the
    // sink is no longer connected.
    EXPECT_EQ(sink->changed.size(), 3u);
}
