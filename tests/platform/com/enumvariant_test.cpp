// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/com/enumvariant.h"

namespace {

using plat::com::ComPtr;
using plat::com::Variant;

TEST(EnumVariant, NextSkipResetCloneOverASnapshot)
{
    std::vector<Variant> items;
    items.emplace_back(LONG(10));
    items.emplace_back(u"twenty");
    items.emplace_back(30.0);
    ComPtr<IUnknown> unk;
    ASSERT_EQ(plat::com::newEnumVariant(std::move(items), unk.put()), S_OK);
    ComPtr<IEnumVARIANT> e = unk.as<IEnumVARIANT>();
    ASSERT_TRUE(e);

    Variant out[3];
    ULONG got = 99;
    EXPECT_EQ(e->Next(2, out, &got), S_OK);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(out[0].lVal, 10);
    EXPECT_EQ(out[1].bstrVal.view(), u"twenty");

    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(e->Clone(clone.put()), S_OK);
    EXPECT_EQ(e->Next(2, out, &got), S_FALSE); // one left
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(out[0].dblVal, 30.0);
    EXPECT_EQ(e->Next(1, out, &got), S_FALSE);
    EXPECT_EQ(got, 0u);

    // The clone kept its own position.
    EXPECT_EQ(clone->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].vt, VT_R8);
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Skip(2), S_OK);
    EXPECT_EQ(clone->Skip(2), S_FALSE);
    EXPECT_EQ(clone->Next(1, out, &got), S_FALSE);
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Next(1, out, &got), S_OK);
    EXPECT_EQ(out[0].lVal, 10);
    EXPECT_EQ(plat::com::newEnumVariant({}, nullptr), E_POINTER);
}

} // namespace
