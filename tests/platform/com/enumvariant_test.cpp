// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/com/enumvariant.h"

namespace {

using plat::com::ComPtr;
using plat::com::Variant;

// Walks variant enumerators through their whole interface: fetching in batches, skipping,
// resetting and cloning. Both tests reach the enumerator through an IUnknown, as a host would.
// Short batches are the main point: they return S_FALSE with the real count and leave the unused
// slots alone.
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
    // Cloned at position 2, before the original moves on to the end.
    ASSERT_EQ(e->Clone(clone.put()), S_OK);
    EXPECT_EQ(e->Next(2, out, &got), S_FALSE); // one left
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(out[0].dblVal, 30.0);
    // Asking at the end is not an error: it gives S_FALSE with a count of 0.
    EXPECT_EQ(e->Next(1, out, &got), S_FALSE);
    EXPECT_EQ(got, 0u);

    // The clone kept its own position.
    EXPECT_EQ(clone->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].vt, VT_R8);
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Skip(2), S_OK);
    // Only one item is left at position 2, so the skip falls short, yet it still moves to the end,
    // as the empty Next below shows.
    EXPECT_EQ(clone->Skip(2), S_FALSE);
    EXPECT_EQ(clone->Next(1, out, &got), S_FALSE);
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Next(1, out, &got), S_OK);
    EXPECT_EQ(out[0].lVal, 10);
    EXPECT_EQ(plat::com::newEnumVariant({}, nullptr), E_POINTER);
}

// Whole numbers come out as VT_I4 values over whatever the caller's batch held before.
TEST(EnumVariant, WholeNumbersComeOutAsI4Values)
{
    ComPtr<IUnknown> unk;
    ASSERT_EQ(plat::com::newEnumVariantI4({7, -2, 9}, unk.put()), S_OK);
    ComPtr<IEnumVARIANT> e = unk.as<IEnumVARIANT>();
    ASSERT_TRUE(e);
    // The slots start with strings and a double so that stale contents would be noticed. The batch
    // is one longer than the list, and the fourth slot must keep its text.
    Variant out[4] = {Variant(u"held"), Variant(u"held"), Variant(2.5), Variant(u"kept")};
    ULONG got = 0;
    EXPECT_EQ(e->Next(4, out, &got), S_FALSE);
    ASSERT_EQ(got, 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i].vt, VT_I4) << i;
    EXPECT_EQ(std::vector<LONG>({out[0].lVal, out[1].lVal, out[2].lVal}),
              std::vector<LONG>({7, -2, 9}));
    EXPECT_EQ(out[3].bstrVal.view(), u"kept");
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(e->Reset(), S_OK);
    // Skipping two before cloning shows that the clone starts from the current position, so its
    // first item is 9.
    ASSERT_EQ(e->Skip(2), S_OK);
    ASSERT_EQ(e->Clone(clone.put()), S_OK);
    EXPECT_EQ(clone->Next(1, out, &got), S_OK);
    EXPECT_EQ(out[0].lVal, 9);
    EXPECT_EQ(plat::com::newEnumVariantI4({}, nullptr), E_POINTER);
}

} // namespace
