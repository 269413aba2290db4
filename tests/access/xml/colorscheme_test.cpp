// SPDX-License-Identifier: MIT
// The colour scheme: its default tables, the S_FALSE answers outside 0..15, and the two ways it
// lives: alone, and as the part of ArfArx that answers IArfColorScheme.
#include <gtest/gtest.h>

#include "access/xml/arfarx.h"
#include "access/xml/colorscheme.h"
#include "platform/com/classfactory.h"
#include "platform/com/comptr.h"

namespace araccess {
namespace {

using plat::com::ComPtr;

using Getter = HRESULT (IArfColorScheme::*)(LONG, OLE_COLOR*);
using Putter = HRESULT (IArfColorScheme::*)(LONG, OLE_COLOR);
struct TableMembers {
    const char* name;
    Getter get;
    Putter put;
};
constexpr TableMembers kTables[] = {
    {"NodeColor", &IArfColorScheme::get_NodeColor, &IArfColorScheme::put_NodeColor},
    {"LinkColor", &IArfColorScheme::get_LinkColor, &IArfColorScheme::put_LinkColor},
    {"TextColor", &IArfColorScheme::get_TextColor, &IArfColorScheme::put_TextColor},
    {"QuantityColor", &IArfColorScheme::get_QuantityColor, &IArfColorScheme::put_QuantityColor},
};

ComPtr<IArfColorScheme> newScheme()
{
    ComPtr<IArfColorScheme> s;
    EXPECT_EQ(createArfColorScheme(IID_IArfColorScheme, s.putVoid()), S_OK);
    return s;
}

TEST(ColorScheme, EveryTableStartsWithThePalette)
{
    const OLE_COLOR palette[16] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                   0xFF00FF, 0xFFFF00, 0x808080, 0xC0C0C0, 0x000080, 0x008000,
                                   0x800000, 0x008080, 0x800080, 0x808000};
    ComPtr<IArfColorScheme> s = newScheme();
    for (const TableMembers& t : kTables) {
        SCOPED_TRACE(t.name);
        for (LONG i = 0; i < 16; ++i) {
            OLE_COLOR c = 0xDEADBEEF;
            EXPECT_EQ(((*s).*t.get)(i, &c), S_OK);
            EXPECT_EQ(c, palette[i]) << i;
        }
    }
}

// The writer reads each table until a get is not S_OK: exactly 16 entries, and outside them the
// caller's variable and the table are left as they were.
TEST(ColorScheme, IndexesOutsideTheTableAnswerSFalseAndTouchNothing)
{
    ComPtr<IArfColorScheme> s = newScheme();
    for (const TableMembers& t : kTables) {
        SCOPED_TRACE(t.name);
        for (LONG i : {LONG(-1), LONG(16), LONG(0x7FFFFFFF), LONG(-0x7FFFFFFF - 1)}) {
            OLE_COLOR c = 0x12345678;
            EXPECT_EQ(((*s).*t.get)(i, &c), S_FALSE) << i;
            EXPECT_EQ(c, 0x12345678u);
            EXPECT_EQ(((*s).*t.put)(i, 0x00ABCDEF), S_FALSE) << i;
        }
        for (LONG i = 0; i < 16; ++i) {
            OLE_COLOR c = 0;
            ((*s).*t.get)(i, &c);
            EXPECT_NE(c, 0x00ABCDEFu);
        }
    }
}

// Each table is its own, and a system colour (high byte set) is kept as put: only the writer
// turns it into RGB.
TEST(ColorScheme, PutsAreStoredExactlyAndPerTable)
{
    ComPtr<IArfColorScheme> s = newScheme();
    EXPECT_EQ(s->put_LinkColor(2, 0x80000005), S_OK);
    EXPECT_EQ(s->put_QuantityColor(15, 0x02123456), S_OK);
    OLE_COLOR c = 0;
    EXPECT_EQ(s->get_LinkColor(2, &c), S_OK);
    EXPECT_EQ(c, 0x80000005u);
    EXPECT_EQ(s->get_QuantityColor(15, &c), S_OK);
    EXPECT_EQ(c, 0x02123456u);
    EXPECT_EQ(s->get_NodeColor(2, &c), S_OK);
    EXPECT_EQ(c, 0x0000FFu);
    EXPECT_EQ(s->get_TextColor(15, &c), S_OK);
    EXPECT_EQ(c, 0x808000u);
    EXPECT_EQ(s->get_NodeColor(0, nullptr), E_POINTER);
}

TEST(ColorScheme, DispatchReachesTheIndexedProperties)
{
    ComPtr<IArfColorScheme> s = newScheme();
    plat::com::Variant result;
    ASSERT_EQ(
        plat::com::callDispatch(s.get(), dispidSchemeTextColor, DISPATCH_PROPERTYPUT,
                                {plat::com::Variant(LONG(4)), plat::com::Variant(LONG(0x0A0B0C))}),
        S_OK);
    ASSERT_EQ(plat::com::callDispatch(s.get(), dispidSchemeTextColor, DISPATCH_PROPERTYGET,
                                      {plat::com::Variant(LONG(4))}, &result),
              S_OK);
    EXPECT_EQ(result.vt, VT_UI4);
    EXPECT_EQ(result.ulVal, 0x0A0B0Cu);
}

// Inside ArfArx the scheme is one object with it: every interface leads back to ArfArx's
// IUnknown, and ArfArx's state writes to the very tables a host reads.
TEST(ColorScheme, AggregatedInArfArxSharesItsIdentity)
{
    ComPtr<ArfArx> arf = plat::com::makeObject<ArfArx>();
    ComPtr<IUnknown> outer = arf.as<IUnknown>();
    ComPtr<IArfColorScheme> scheme = arf.as<IArfColorScheme>();
    ASSERT_TRUE(scheme);
    ComPtr<IUnknown> back = scheme.as<IUnknown>();
    EXPECT_EQ(back.get(), outer.get());
    EXPECT_EQ(scheme.as<IArAccess>().get(), arf.as<IArAccess>().get());
    EXPECT_TRUE(scheme.as<IArfSummary>());
    EXPECT_EQ(scheme.as<IArfColorScheme>().get(), scheme.get());
    EXPECT_EQ(arf->state().scheme, scheme.get());

    arf->state().scheme->put_NodeColor(1, 0x00010203);
    OLE_COLOR c = 0;
    scheme->get_NodeColor(1, &c);
    EXPECT_EQ(c, 0x00010203u);
}

// The scheme's references count on ArfArx: holding only the scheme keeps the whole object alive,
// and releasing it frees both.
TEST(ColorScheme, AggregatedSchemeKeepsItsOuterObjectAlive)
{
    const long before = plat::com::liveObjectCount();
    ComPtr<IArfColorScheme> scheme;
    {
        ComPtr<ArfArx> arf = plat::com::makeObject<ArfArx>();
        scheme = arf.as<IArfColorScheme>();
    }
    ASSERT_GT(plat::com::liveObjectCount(), before);
    ComPtr<IArAccess> access = scheme.as<IArAccess>();
    EXPECT_TRUE(access);
    access.reset();
    scheme.reset();
    EXPECT_EQ(plat::com::liveObjectCount(), before);
}

TEST(ColorScheme, StandaloneSchemeIsItsOwnIdentity)
{
    ComPtr<IArfColorScheme> s = newScheme();
    ComPtr<IUnknown> u = s.as<IUnknown>();
    ASSERT_TRUE(u);
    EXPECT_EQ(u.as<IArfColorScheme>().get(), s.get());
    EXPECT_EQ(s.as<IDispatch>().get(), static_cast<IDispatch*>(s.get()));
    EXPECT_FALSE(s.as<IArAccess>());
}

// Made by its class factory as COM makes it: alone, or inside a caller's object when asked for
// IUnknown only.
TEST(ColorScheme, FactoryMakesItAloneOrInsideAnOuterObject)
{
    ComPtr<IClassFactory> factory = plat::com::makeObject<plat::com::ClassFactory>(
        &createArfColorScheme, &createArfColorSchemeAggregated);
    ComPtr<ArfArx> outer = plat::com::makeObject<ArfArx>();
    ComPtr<IUnknown> inner;
    EXPECT_EQ(factory->CreateInstance(outer->identity(), IID_IArfColorScheme, inner.putVoid()),
              E_INVALIDARG);
    EXPECT_FALSE(inner);
    ASSERT_EQ(factory->CreateInstance(outer->identity(), IUnknown::iid, inner.putVoid()), S_OK);
    ComPtr<IArfColorScheme> part = inner.as<IArfColorScheme>();
    ASSERT_TRUE(part);
    EXPECT_EQ(part.as<IUnknown>().get(), outer->identity());
    EXPECT_NE(inner.get(), outer->identity());
}

} // namespace
} // namespace araccess
