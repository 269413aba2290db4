// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/safearray.h"
#include "tests/platform/com/testdispatch.h"

using plat::com::Bstr;
using plat::com::SafeArray;
using plat::com::Variant;
using qmtest::refs;

// Checks SafeArray through both the free COM-style functions and the class's own members: bounds,
// copying, reference counts and locking. The tests hold arrays as raw pointers, so each array must
// be destroyed explicitly once its checks are done. Elements travel through the address of a value
// of the element type. Putting one stores a copy and getting one hands out another, so the caller
// and the array own separate strings and references.
TEST(SafeArray, BoundsAreChecked) {
    SafeArray* a = plat::com::SafeArrayCreateVector(VT_I4, 1, 3);
    ASSERT_NE(a, nullptr);
    LONG lb = 0, ub = 0;
    EXPECT_EQ(plat::com::SafeArrayGetLBound(a, 1, &lb), S_OK);
    EXPECT_EQ(plat::com::SafeArrayGetUBound(a, 1, &ub), S_OK);
    EXPECT_EQ(lb, 1);
    EXPECT_EQ(ub, 3);
    // Dimensions are numbered from 1 and a vector has just one, so 2 is refused.
    EXPECT_EQ(plat::com::SafeArrayGetUBound(a, 2, &ub), DISP_E_BADINDEX);
    LONG value = 0;
    // Valid indexes are 1 to 3. 0 and 4 are the nearest misses, and taking the lower bound 1 from
    // the smallest LONG would not even fit in 32 bits.
    for (LONG i : {0, 4, -1, 0x7FFFFFFF, LONG(-0x7FFFFFFF - 1)}) {
        EXPECT_EQ(plat::com::SafeArrayGetElement(a, &i, &value), DISP_E_BADINDEX) << i;
        EXPECT_EQ(plat::com::SafeArrayPutElement(a, &i, &value), DISP_E_BADINDEX) << i;
    }
    for (LONG i = 1; i <= 3; ++i) {
        LONG v = i * 10;
        ASSERT_EQ(plat::com::SafeArrayPutElement(a, &i, &v), S_OK);
    }
    LONG i = 3;
    ASSERT_EQ(plat::com::SafeArrayGetElement(a, &i, &value), S_OK);
    EXPECT_EQ(value, 30);
    EXPECT_EQ(plat::com::SafeArrayDestroy(a), S_OK);

    EXPECT_EQ(SafeArray::create(VT_CY, 0, 1), nullptr);          // unsupported element type
    EXPECT_EQ(SafeArray::create(VT_I4, 0x7FFFFFFF, 2), nullptr); // last index not a LONG
    SafeArray* empty = SafeArray::create(VT_R8, 0, 0);
    ASSERT_NE(empty, nullptr);
    // The upper bound is lower bound plus count minus one, here 0 + 0 - 1 = -1, so not even index
    // 0 is valid.
    EXPECT_EQ(empty->upperBound(), -1);
    double d = 0;
    EXPECT_EQ(empty->getElement(0, &d), DISP_E_BADINDEX);
    SafeArray::destroy(empty);
}

TEST(SafeArray, StringsAndVariantsAreCopiedInAndOut) {
    SafeArray* a = SafeArray::create(VT_BSTR, 0, 2);
    Bstr s(u"first");
    ASSERT_EQ(a->putElement(0, &s), S_OK);
    // Element 0 must still read "first" after this, which proves that the array kept its own copy.
    s = Bstr(u"changed afterwards");
    Bstr out(u"replaced");
    ASSERT_EQ(a->getElement(0, &out), S_OK);
    EXPECT_EQ(out.view(), u"first");
    ASSERT_EQ(a->getElement(1, &out), S_OK);
    EXPECT_TRUE(out.isNull()); // new elements start null
    SafeArray::destroy(a);

    SafeArray* v = SafeArray::create(VT_VARIANT, 0, 2);
    Variant in(u"inside");
    ASSERT_EQ(v->putElement(1, &in), S_OK);
    ASSERT_EQ(v->putElement(1, &in), S_OK); // replacing frees the old copy
    Variant got;
    ASSERT_EQ(v->getElement(1, &got), S_OK);
    EXPECT_EQ(got.bstrVal.view(), u"inside");
    ASSERT_EQ(v->getElement(0, &got), S_OK);
    EXPECT_EQ(got.vt, VT_EMPTY);
    SafeArray::destroy(v);
}

TEST(SafeArray, InterfaceElementsHoldTheirOwnReferences) {
    auto obj = plat::com::makeObject<qmtest::BareDispatch>();
    IDispatch* d = obj.get();
    SafeArray* a = SafeArray::create(VT_DISPATCH, 0, 3);
    ASSERT_EQ(a->putElement(0, &d), S_OK);
    ASSERT_EQ(a->putElement(1, &d), S_OK);
    // One reference belongs to obj and one to each filled element: 1 + 2 = 3.
    EXPECT_EQ(refs(d), 3u);
    IDispatch* none = nullptr;
    ASSERT_EQ(a->putElement(1, &none), S_OK); // replacing releases
    EXPECT_EQ(refs(d), 2u);
    IDispatch* out = nullptr;
    ASSERT_EQ(a->getElement(0, &out), S_OK);
    EXPECT_EQ(out, d);
    EXPECT_EQ(refs(d), 3u);
    // getElement added this reference for the caller; keeping it would leave the later counts one
    // too high.
    out->Release();

    SafeArray* c = a->copy();
    // Held by obj, element 0 of a and element 0 of the copy.
    EXPECT_EQ(refs(d), 3u);
    ASSERT_EQ(c->redim(0, 1), S_OK); // still holds element 0
    EXPECT_EQ(refs(d), 3u);
    // The arguments are lower bound and count, so a count of 0 drops c's last reference.
    ASSERT_EQ(c->redim(5, 0), S_OK);
    EXPECT_EQ(refs(d), 2u);
    SafeArray::destroy(c);
    SafeArray::destroy(a);
    EXPECT_EQ(refs(d), 1u);
}

TEST(SafeArray, ByteDataAccessLocksTheArray) {
    SafeArray* a = SafeArray::create(VT_UI1, 0, 4);
    ASSERT_NE(a->bytes(), nullptr);
    void* data = nullptr;
    ASSERT_EQ(plat::com::SafeArrayAccessData(a, &data), S_OK);
    std::memcpy(data, "\x01\x02\x03\x04", 4);
    // Resizing or destroying could invalidate the pointer in data, so both are refused until the
    // access ends.
    EXPECT_EQ(plat::com::SafeArrayRedim(a, 0, 8), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(plat::com::SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(plat::com::SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(plat::com::SafeArrayUnaccessData(a), E_UNEXPECTED);

    // Indexes now run from 1 to 6. Bytes keep their place, so the fourth byte, once at index 3, is
    // read at index 4.
    ASSERT_EQ(plat::com::SafeArrayRedim(a, 1, 6), S_OK);
    EXPECT_EQ(a->lowerBound(), 1);
    BYTE b = 0;
    ASSERT_EQ(a->getElement(4, &b), S_OK);
    EXPECT_EQ(b, 4);
    ASSERT_EQ(a->getElement(6, &b), S_OK);
    EXPECT_EQ(b, 0); // grown elements start zero
    SafeArray::destroy(a);
    SafeArray* shorts = SafeArray::create(VT_I2, 0, 1);
    EXPECT_EQ(shorts->bytes(), nullptr);
    SafeArray::destroy(shorts);
}
