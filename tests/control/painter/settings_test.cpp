// SPDX-License-Identifier: MIT
// The painter's settings, its setup face and the palette colours.
#include "tests/control/painter/painterfixture.h"

#include "platform/com/errorinfo.h"

using namespace painter_test;
using namespace arbrix;

// Drives the standard painter through its property calls, its setup calls and late-bound dispatch,
// and checks what reads back. Each test makes its own painter, so no setting carries over from one
// to the next. Where connected data matters, a FakePaintData records the globals the painter
// pushes and supplies a colour table for the palette. Refused calls leave an error record outside
// the painter, so tests that provoke one take or clear it before they end.
TEST(PainterSettings, DefaultsOfANewPainter)
{
    auto p = plat::com::makeObject<ArPainterStandard>();
    LONG l = 0;
    OLE_COLOR c = 0;
    // Starts non-zero so that the VARIANT_FALSE expected below can only come from the getter
    // writing it.
    VARIANT_BOOL b = 1;
    p->get_Appearance(&l);
    EXPECT_EQ(l, ar3D);
    p->get_BackColor(&c);
    EXPECT_EQ(c, 0x02FFFFFFu);
    p->get_ForeColor(&c);
    // Read from the low byte up: red FF, green FF, blue 00, so yellow; the top byte 02 marks a
    // palette-relative colour.
    EXPECT_EQ(c, 0x0200FFFFu);
    p->get_FillColor(&c);
    EXPECT_EQ(c, 0x02000000u);
    p->get_LinkColor(&c);
    EXPECT_EQ(c, 0x02808080u);
    p->get_QuantityColor(&c);
    EXPECT_EQ(c, 0x02008C00u);
    p->get_HighlightColor(&c);
    EXPECT_EQ(c, 0x020000FFu);
    p->get_Style(&l);
    EXPECT_EQ(l, 1047);
    p->get_TextSizeMode(&l);
    EXPECT_EQ(l, arFitToNodeArea);
    p->get_MaxChars(&l);
    EXPECT_EQ(l, 30);
    p->get_NChars(&l);
    EXPECT_EQ(l, 13);
    p->get_LinkThickness(&l);
    EXPECT_EQ(l, 1);
    p->get_ShowNodeArea(&b);
    EXPECT_EQ(b, VARIANT_FALSE);
    Bstr caption;
    p->get_Caption(&caption);
    EXPECT_EQ(caption, Bstr(u"Arbrix 2.1"));
    ComPtr<IFontDisp> font;
    EXPECT_EQ(p->get_Font(font.put()), S_OK);
    // Having no font is not an error: the getter succeeds and hands out null, so callers must test
    // the pointer as well as the result.
    EXPECT_FALSE(font);
    EXPECT_EQ(p->referenceWidth(), 18);
}

TEST(PainterSettings, ColoursAreStoredTranslatedAndPaletteRelative)
{
    auto p = plat::com::makeObject<ArPainterStandard>();
    ASSERT_EQ(p->put_BackColor(0x8000000D), S_OK); // the system highlight: (10, 36, 106)
    OLE_COLOR c = 0;
    p->get_BackColor(&c);
    EXPECT_EQ(c, 0x026A240Au);         // 0x02BBGGRR, not 0x02RRGGBB
    p->put_SpotlightColor(0x01000001); // default palette entry 1
    p->get_SpotlightColor(&c);
    // The index form is resolved when it is stored: entry 1 reads back as red 0x80 with no green
    // or blue, not as 0x01000001.
    EXPECT_EQ(c, 0x02000080u);

    // A value that does not translate fails and keeps the colour.
    EXPECT_EQ(p->put_BackColor(0x80000040), moduleErrorCode(arInvalidArg));
    p->get_BackColor(&c);
    EXPECT_EQ(c, 0x026A240Au);
    plat::com::clearErrorInfo();
}

TEST(PainterSettings, LinkThicknessRangeAndTheGlobalsPushed)
{
    auto p = plat::com::makeObject<ArPainterStandard>();
    auto d = plat::com::makeObject<FakePaintData>();
    EXPECT_EQ(p->put_FillColor(0x020000FF), S_OK) << "no node data connected: stored quietly";
    ASSERT_EQ(p->ConnectData(static_cast<IArPaintData*>(d.get())), S_OK);
    // The values on either side of the accepted range: 1 is the default and 20 is accepted further
    // down.
    for (LONG bad : {0, 21}) {
        EXPECT_EQ(p->put_LinkThickness(bad), hr(0x80040057)) << bad;
        plat::com::ErrorRecord e;
        ASSERT_TRUE(plat::com::takeErrorInfo(e));
        EXPECT_EQ(e.iid, IArPainterStandard::iid);
        EXPECT_EQ(e.description, Bstr(u"The method was called with an invalid argument"));
    }
    LONG l = 0;
    p->get_LinkThickness(&l);
    EXPECT_EQ(l, 1);
    // Neither connecting nor a refused value pushes anything, so the pushes counted below start
    // from zero.
    EXPECT_TRUE(d->pushed.empty());

    p->put_LinkThickness(20);
    p->put_LinkStyle(arDotted);
    p->put_BackColor(0x02123456);      // not a global: nothing pushed
    p->put_HighlightColor(0x02123456); // nor this
    p->put_RootMarkerColor(0x02ABCDEF);
    ASSERT_EQ(d->pushed.size(), 3u);
    // Each push carries the full set of globals, not just the changed one. The second value is the
    // FillColor stored before the data was connected. The last is the root marker colour, still at
    // its default, which happens to equal that fill; only the third push tells the two apart.
    EXPECT_EQ(d->pushed[0],
              (Globals{0x02808080, 0x020000FF, 0x02008C00, 0x0200FFFF, arSolid, 20, 0x020000FF}));
    EXPECT_EQ(d->pushed[2],
              (Globals{0x02808080, 0x020000FF, 0x02008C00, 0x0200FFFF, arDotted, 20, 0x02ABCDEF}));
    p->put_TextToDisplay(arDisplayText2);
    EXPECT_EQ(d->paintOptions, std::vector<LONG>{arDisplayText2});
}

TEST(PainterSettings, ShowNodeAreaReadsBackAsTrue)
{
    auto p = plat::com::makeObject<ArPainterStandard>();
    // Any non-zero input must be normalised: 5 has to come back as VARIANT_TRUE, which is -1, or
    // callers comparing with that constant would go wrong.
    p->put_ShowNodeArea(5);
    VARIANT_BOOL b = 0;
    p->get_ShowNodeArea(&b);
    EXPECT_EQ(b, VARIANT_TRUE);
}

TEST(PainterSettings, FontsAreKeptAsCopies)
{
    auto p = plat::com::makeObject<ArPainterStandard>();
    ComPtr<IFont> font = standardFont();
    ASSERT_EQ(p->putref_Font(font.as<IFontDisp>().get()), S_OK);
    ComPtr<IFontDisp> a, b;
    p->get_Font(a.put());
    p->get_Font(b.put());
    ASSERT_TRUE(a && b);
    // Each read hands out a separate object, so a caller changing one result affects neither the
    // painter nor another caller.
    EXPECT_FALSE(plat::com::sameObject(a.get(), b.get()));
    EXPECT_FALSE(plat::com::sameObject(a.get(), font.get()));
    // Object identity cannot match between copies, so the content is compared through IsEqual
    // instead.
    EXPECT_EQ(font->IsEqual(a.as<IFont>().get()), S_OK);
    font->put_Bold(TRUE); // the painter's copy does not follow
    EXPECT_EQ(font->IsEqual(a.as<IFont>().get()), S_FALSE);

    ASSERT_EQ(p->putref_Font(nullptr), S_OK);
    p->get_Font(a.put());
    EXPECT_FALSE(a);
    // An object without IFont is refused and changes nothing.
    auto d = plat::com::makeObject<FakePaintData>();
    EXPECT_EQ(p->SetFont(static_cast<IArPaintData*>(d.get())), moduleErrorCode(arNoInterface));
    plat::com::clearErrorInfo();
}

TEST(PainterSettings, SetFontSharesTheObjectWithAMissingCaptionFont)
{
    auto p = plat::com::makeObject<ArPainterStandard>();
    ComPtr<IFont> font = standardFont();
    ASSERT_EQ(p->SetFont(font.get()), S_OK);
    ComPtr<IDispatch> got;
    p->GetFont(got.put());
    EXPECT_TRUE(plat::com::sameObject(got.get(), font.get())) << "SetFont keeps no copy";
    ComPtr<IFontDisp> caption;
    p->get_CaptionFont(caption.put());
    ASSERT_TRUE(caption);
    // No caption font had been set, so SetFont supplied one equal to the main font as well.
    EXPECT_EQ(font->IsEqual(caption.as<IFont>().get()), S_OK);

    ComPtr<IFont> other = standardFont();
    // Italic makes this font differ from the first, so the comparison at the end shows which of
    // the two the caption holds.
    other->put_Italic(TRUE);
    p->putref_CaptionFont(other.as<IFontDisp>().get());
    p->GetFont(got.put());
    EXPECT_TRUE(plat::com::sameObject(got.get(), font.get())) << "only the caption font changed";
    p->get_CaptionFont(caption.put());
    EXPECT_EQ(other->IsEqual(caption.as<IFont>().get()), S_OK);
}

TEST(PainterSettings, ConnectDataNeedsThePaintDataInterface)
{
    auto p = plat::com::makeObject<ArPainterStandard>();
    ComPtr<IFont> notData = standardFont();
    EXPECT_EQ(p->ConnectData(notData.get()), hr(0x80044002));
    plat::com::ErrorRecord e;
    ASSERT_TRUE(plat::com::takeErrorInfo(e));
    EXPECT_EQ(e.description,
              Bstr(u"A needed COM Interface was not found execution could not continue"));
    EXPECT_EQ(p->put_ForeColor(0x02000000), S_OK); // still unconnected: nothing to push to
}

TEST(PainterSettings, SetupFaceReadsAndWritesTheFourColoursAndStyles)
{
    auto p = plat::com::makeObject<ArPainterStandard>();
    auto d = plat::com::makeObject<FakePaintData>();
    p->ConnectData(static_cast<IArPaintData*>(d.get()));
    // The first and third are system colours, window and window text, and come back translated to
    // white and black. The other two are already palette-relative and pass through unchanged.
    ASSERT_EQ(p->SetColors(0x80000005, 0x02000001, 0x80000008, 0x02000003), S_OK);
    OLE_COLOR back, fore, fill, quantity;
    p->GetColors(&back, &fore, &fill, &quantity);
    EXPECT_EQ(back, 0x02FFFFFFu);
    EXPECT_EQ(fore, 0x02000001u);
    EXPECT_EQ(fill, 0x02000000u);
    EXPECT_EQ(quantity, 0x02000003u);
    ASSERT_EQ(p->SetStyles(0, arDotted, arAlwaysLines, arText), S_OK);
    LONG a, ls, lsh, s;
    p->GetStyles(&a, &ls, &lsh, &s);
    EXPECT_EQ((std::vector<LONG>{a, ls, lsh, s}),
              (std::vector<LONG>{0, arDotted, arAlwaysLines, arText}));
    // One push for each setup call, however many globals it sets: SetColors changes three of them
    // at once and still counts as one.
    EXPECT_EQ(d->pushed.size(), 2u);

    Bstr caption;
    p->SetCaption(Bstr::fromBytes("Caf\xC3\xA9"));
    p->GetCaption(&caption);
    // The setup face returns the caption's bytes as they were given, while the property below
    // decodes them as UTF-8: C3 A9 becomes the single character U+00E9.
    EXPECT_EQ(caption.bytes(), "Caf\xC3\xA9");
    p->get_Caption(&caption);
    EXPECT_EQ(caption, Bstr(u"Caf\u00e9"));
    p->SetCaption(Bstr());
    p->GetCaption(&caption);
    // A null caption stays null and does not turn into an empty string.
    EXPECT_TRUE(caption.isNull());
}

TEST(PainterSettings, PaletteColoursComeOnlyAfterAChange)
{
    auto p = plat::com::makeObject<ArPainterStandard>();
    auto d = plat::com::makeObject<FakePaintData>();
    d->table = {0x02010203, 0x02040506};
    p->ConnectData(static_cast<IArPaintData*>(d.get()));
    std::unique_ptr<OLE_COLOR[]> colours;
    BYTE count = 0;
    ASSERT_EQ(p->GetPaletteColors(&colours, &count), S_OK);
    ASSERT_TRUE(colours);
    // 11 colours of the painter's own come first, then the 2 table entries, so the table starts at
    // index 11.
    EXPECT_EQ(count, 13);
    EXPECT_EQ(colours[2], 0x02FFFFFFu); // BackColor's slot
    EXPECT_EQ(colours[11], 0x02010203u);
    ASSERT_EQ(p->GetPaletteColors(&colours, &count), S_OK);
    // An unchanged palette is still S_OK; the null array is what tells the caller to keep the
    // colours it has.
    EXPECT_FALSE(colours) << "nothing changed";
    p->put_BackColor(0x02112233);
    p->GetPaletteColors(&colours, &count);
    ASSERT_TRUE(colours);
    // One changed colour brings the whole palette again, not only its slot.
    EXPECT_EQ(count, 13);
    EXPECT_EQ(colours[2], 0x02112233u);
}

// A full colour table (245 entries) made the byte count wrap to 0 while 256 colours were
// copied; the count now stops at 255 and the array holds exactly that many.
TEST(PainterSettings, FullColourTableDoesNotOverflowThePalette)
{
    auto p = plat::com::makeObject<ArPainterStandard>();
    auto d = plat::com::makeObject<FakePaintData>();
    // With the painter's own 11 colours this makes 256, one more than a BYTE can count.
    for (int i = 0; i < 245; ++i)
        d->table.push_back(0x02000000u + i);
    p->ConnectData(static_cast<IArPaintData*>(d.get()));
    std::unique_ptr<OLE_COLOR[]> colours;
    BYTE count = 0;
    ASSERT_EQ(p->GetPaletteColors(&colours, &count), S_OK);
    ASSERT_TRUE(colours);
    EXPECT_EQ(count, 255);
    // Slot 254 less the 11 leading colours is table entry 243; the last one, entry 244, is left
    // out.
    EXPECT_EQ(colours[254], 0x02000000u + 243);
}

TEST(PainterSettings, DispatchFaceByName)
{
    auto p = plat::com::makeObject<ArPainterStandard>();
    ComPtr<IDispatch> disp = ComPtr<IArPainterStandard>(p.get()).as<IDispatch>();
    ASSERT_TRUE(disp);
    DISPID id = 0;
    // All lower case on purpose: names are looked up without regard to case.
    DISPIDNAME name = u"linkthickness";
    ASSERT_EQ(disp->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, dispidPainterLinkThickness);
    plat::com::Variant arg(LONG(7));
    // IDispatch expects the new value of a property put as a named argument with this id, hence
    // the counts of one argument and one named argument below.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&arg, &named, 1, 1};
    ASSERT_EQ(disp->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
              S_OK);
    LONG l = 0;
    p->get_LinkThickness(&l);
    EXPECT_EQ(l, 7);
    ComPtr<ISupportErrorInfo> sei = ComPtr<IArPainterStandard>(p.get()).as<ISupportErrorInfo>();
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IArPainterStandard::iid), S_OK);
    // Rich errors are promised for the settings interface alone, the same one the error record
    // names as its source in the thickness test.
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IArPaint::iid), S_FALSE);
}
