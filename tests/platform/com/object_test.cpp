// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/com/object.h"

namespace {

struct IShape : IUnknown {
    QM_INTERFACE(IUnknown, "6B1C2A10-0000-4000-8000-000000000001");
    virtual HRESULT area(LONG* out) = 0;
};
struct ISquare : IShape {
    QM_INTERFACE(IShape, "6B1C2A10-0000-4000-8000-000000000002");
    virtual HRESULT side(LONG* out) = 0;
};
struct INamed : IUnknown {
    QM_INTERFACE(IUnknown, "6B1C2A10-0000-4000-8000-000000000003");
    virtual HRESULT letter(char* out) = 0;
};

class Square : public plat::com::Object<Square, ISquare, INamed> {
public:
    explicit Square(LONG s) : m_side(s) {}
    HRESULT area(LONG* out) override { return *out = m_side * m_side, S_OK; }
    HRESULT side(LONG* out) override { return *out = m_side, S_OK; }
    HRESULT letter(char* out) override { return *out = 'S', S_OK; }

private:
    LONG m_side;
};

TEST(Object, AnswersListedInterfacesAndTheirBases)
{
    auto sq = plat::com::makeObject<Square>(3);
    plat::com::ComPtr<ISquare> s(sq.get());
    auto shape = s.as<IShape>();
    auto named = s.as<INamed>();
    ASSERT_TRUE(shape);
    ASSERT_TRUE(named);
    LONG a = 0;
    EXPECT_EQ(shape->area(&a), S_OK);
    EXPECT_EQ(a, 9);
    char c = 0;
    named->letter(&c);
    EXPECT_EQ(c, 'S');
    // IUnknown is one pointer whichever interface it is asked through.
    EXPECT_TRUE(plat::com::sameObject(shape.get(), named.get()));
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(s->QueryInterface(plat::com::guid("6B1C2A10-0000-4000-8000-0000000000FF"), &p),
              E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(s->QueryInterface(IShape::iid, nullptr), E_POINTER);
}

TEST(Object, ReleaseOfLastReferenceDestroys)
{
    long before = plat::com::liveObjectCount();
    {
        auto sq = plat::com::makeObject<Square>(2);
        EXPECT_EQ(plat::com::liveObjectCount(), before + 1);
        auto copy = sq;
        sq.reset();
        EXPECT_EQ(plat::com::liveObjectCount(), before + 1);
    }
    EXPECT_EQ(plat::com::liveObjectCount(), before);
}

TEST(Guid, ParseAndFormatRoundTrip)
{
    constexpr GUID g = plat::com::guid("{D94E6EEA-E650-11D2-814A-00C04F6D8726}");
    EXPECT_EQ(g.Data1, 0xD94E6EEAu);
    EXPECT_EQ(g.Data4[7], 0x26);
    EXPECT_EQ(plat::com::formatGuid(g), "{D94E6EEA-E650-11D2-814A-00C04F6D8726}");
    GUID lower;
    ASSERT_TRUE(plat::com::parseGuid("d94e6eea-e650-11d2-814a-00c04f6d8726", lower));
    EXPECT_EQ(lower, g);
    struct Bad {
        const char* text;
    } bad[] = {{""}, {"{D94E6EEA-E650-11D2-814A-00C04F6D8726"}, {"D94E6EEA-E650-11D2-814A-00C04F6D872G"},
               {"D94E6EEAE650-11D2-814A-00C04F6D87260"}, {"{D94E6EEA-E650-11D2-814A-00C04F6D8726}x"}};
    for (const auto& b : bad) {
        GUID out = g;
        EXPECT_FALSE(plat::com::parseGuid(b.text, out)) << b.text;
        EXPECT_EQ(out, g) << b.text;
    }
}

} // namespace
