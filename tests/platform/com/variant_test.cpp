// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "tests/platform/com/testdispatch.h"

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::SafeArray;
using plat::com::Variant;
using qmtest::refs;

// Checks who owns what a Variant holds. Copies duplicate strings and arrays and add a reference to
// interfaces, moves hand the content over, and by-reference variants only borrow the caller's
// variable. The tests tell these apart by comparing buffer addresses and counting references, then
// check that failed calls leave their operands unchanged.
TEST(Variant, CopyDeepensStringsAndMoveTransfersThem) {
    Variant a(u"text");
    Variant b = a;
    ASSERT_EQ(b.vt, VT_BSTR);
    // Comparing two Bstr values compares text, while data() below compares addresses: equal
    // content in separate buffers.
    EXPECT_EQ(b.bstrVal, a.bstrVal);
    EXPECT_NE(b.bstrVal.data(), a.bstrVal.data());

    // Saved before the move, because a is empty afterwards.
    const char16_t* buffer = a.bstrVal.data();
    Variant c = std::move(a);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(c.bstrVal.data(), buffer);

    // A null string stays null through copies.
    Variant n{Bstr()};
    Variant n2 = n;
    EXPECT_EQ(n2.vt, VT_BSTR);
    EXPECT_TRUE(n2.bstrVal.isNull());

    b = c; // assignment over a live string frees the old one (checked by the leak detector)
    b = Variant(LONG(7));
    EXPECT_EQ(b.vt, VT_I4);
    EXPECT_EQ(b.lVal, 7);
    b.swap(c);
    EXPECT_EQ(c.lVal, 7);
    EXPECT_EQ(b.bstrVal.view(), u"text");
}

TEST(Variant, InterfacesAreAddRefdOnCopyAndReleasedOnClear) {
    auto obj = plat::com::makeObject<qmtest::BareDispatch>();
    IDispatch* d = obj.get();
    {
        Variant v(d);
        EXPECT_EQ(refs(d), 2u);
        Variant copy = v;
        EXPECT_EQ(refs(d), 3u);
        Variant moved = std::move(copy);
        // The move hands over copy's reference, so obj, v and moved make 3.
        EXPECT_EQ(refs(d), 3u);
        moved.clear();
        EXPECT_EQ(moved.vt, VT_EMPTY);
        EXPECT_EQ(refs(d), 2u);
        // The cast picks the constructor, and with it VT_UNKNOWN instead of VT_DISPATCH.
        Variant u(static_cast<IUnknown*>(d));
        EXPECT_EQ(u.vt, VT_UNKNOWN);
        EXPECT_EQ(refs(d), 3u);
        u = v; // releases the old reference, takes a new one
        EXPECT_EQ(u.vt, VT_DISPATCH);
        EXPECT_EQ(refs(d), 3u);
    }
    EXPECT_EQ(refs(d), 1u);
    Variant nothing(static_cast<IDispatch*>(nullptr));
    Variant nothingCopy = nothing;
    EXPECT_EQ(nothingCopy.pdispVal, nullptr);
}

TEST(Variant, ReferencesAreNeverFreedAndCopyIndFollowsOneLevel) {
    Bstr s(u"owned by the caller");
    auto obj = plat::com::makeObject<qmtest::BareDispatch>();
    IDispatch* d = obj.get();
    {
        Variant r = Variant::byRef(&s);
        Variant rc = r; // copies the reference only
        EXPECT_EQ(rc.vt, VT_BYREF | VT_BSTR);
        EXPECT_EQ(rc.pbstrVal, &s);

        Variant ind;
        ASSERT_EQ(plat::com::VariantCopyInd(&ind, r), S_OK);
        EXPECT_EQ(ind.vt, VT_BSTR);
        EXPECT_EQ(ind.bstrVal, s);
        EXPECT_NE(ind.bstrVal.data(), s.data());

        Variant rd = Variant::byRef(&d);
        EXPECT_EQ(refs(d), 1u); // a reference takes no count
        // The pointer must be read and referenced before rd is overwritten, since rd is also the
        // source. The count goes from 1 to 2 because rd now owns a reference.
        ASSERT_EQ(plat::com::VariantCopyInd(&rd, rd), S_OK); // dest aliases src
        EXPECT_EQ(rd.vt, VT_DISPATCH);
        EXPECT_EQ(refs(d), 2u);
    }
    EXPECT_EQ(s.view(), u"owned by the caller");
    EXPECT_EQ(refs(d), 1u);

    LONG n = 42;
    Variant inner = Variant::byRef(&n);
    Variant outer = Variant::byRef(&inner);
    Variant out;
    ASSERT_EQ(plat::com::VariantCopyInd(&out, outer), S_OK);
    // One level is followed: outer leads to inner, and inner is itself a reference to n.
    EXPECT_EQ(out.vt, VT_BYREF | VT_I4); // the inner variant is copied as it stands
    EXPECT_EQ(out.plVal, &n);
    Variant outer2 = Variant::byRef(&outer);
    // outer2 leads to outer, which refers to yet another variant; that second level is refused.
    EXPECT_EQ(plat::com::VariantCopyInd(&out, outer2), E_INVALIDARG);
    ASSERT_EQ(plat::com::VariantCopyInd(&out, inner), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 42);
}

TEST(Variant, ArraysAreCopiedDeeply) {
    SafeArray* a = SafeArray::create(VT_BSTR, 0, 2);
    ASSERT_NE(a, nullptr);
    Bstr one(u"one");
    ASSERT_EQ(a->putElement(0, &one), S_OK);
    Variant v = Variant::fromArray(a, VT_BSTR);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
    Variant w = v;
    ASSERT_NE(w.parray, nullptr);
    // Each variant has its own array, so locking w's array below does not touch v's.
    EXPECT_NE(w.parray, v.parray);
    Bstr got;
    ASSERT_EQ(w.parray->getElement(0, &got), S_OK);
    EXPECT_EQ(got, one);

    // A locked array cannot be cleared through VariantClear.
    void* data = nullptr;
    ASSERT_EQ(w.parray->accessData(&data), S_OK);
    // The refusal must leave w whole, or the array could no longer be unlocked through it.
    EXPECT_EQ(plat::com::VariantClear(&w), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(w.vt, VT_ARRAY | VT_BSTR);
    ASSERT_EQ(w.parray->unaccessData(), S_OK);
    EXPECT_EQ(plat::com::VariantClear(&w), S_OK);
    EXPECT_EQ(w.vt, VT_EMPTY);
}

TEST(Variant, MakersAndBadTypes) {
    EXPECT_EQ(Variant::null().vt, VT_NULL);
    Variant m = Variant::missing();
    EXPECT_TRUE(m.isMissing());
    // An omitted optional argument is passed as an error value with this code.
    EXPECT_EQ(m.scode, DISP_E_PARAMNOTFOUND);
    Variant b = Variant::fromBool(VARIANT_TRUE);
    EXPECT_EQ(b.vt, VT_BOOL);
    EXPECT_EQ(b.boolVal, VARIANT_TRUE);
    // VARIANT_TRUE is -1, so a C++ true must not be stored as 1.
    EXPECT_EQ(Variant(true).boolVal, VARIANT_TRUE);
    // The bytes C3 A9 are the UTF-8 form of U+00E9: (0x03 << 6) + 0x29 = 0xE9.
    EXPECT_EQ(Variant::fromUtf8("\xC3\xA9").bstrVal.view(), u"\u00E9");

    Variant bad;
    bad.vt = 0x0FFF;
    Variant dest(LONG(5));
    EXPECT_EQ(plat::com::VariantCopy(&dest, bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(dest.vt, VT_I4); // unchanged on failure
    EXPECT_EQ(plat::com::VariantClear(&bad), DISP_E_BADVARTYPE);
    // The failed clear left the bad type in place, so a valid one is restored before the
    // destructor runs.
    bad.vt = VT_EMPTY;
}
