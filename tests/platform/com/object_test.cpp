// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/com/classfactory.h"
#include "platform/com/object.h"

namespace {

// Tests the object base classes: interface lookup, reference counts, aggregation, class factories
// and the text form of interface ids. The small interfaces here are combined into Square, a plain
// object, and into Board, which exposes a Label's INamed as its own. Label can also stand alone,
// so the same class is checked in both roles. Live object counts are compared with a starting
// value, which shows both that objects survive while referenced and that none are left over.
struct IShape : IUnknown {
    QM_INTERFACE(IUnknown, "6B1C2A10-0000-4000-8000-000000000001");
    virtual HRESULT area(LONG* out) = 0;
};
// Derives from IShape, so a class that lists only ISquare must still answer for IShape.
struct ISquare : IShape {
    QM_INTERFACE(IShape, "6B1C2A10-0000-4000-8000-000000000002");
    virtual HRESULT side(LONG* out) = 0;
};
struct INamed : IUnknown {
    QM_INTERFACE(IUnknown, "6B1C2A10-0000-4000-8000-000000000003");
    virtual HRESULT letter(char* out) = 0;
};

// Inherits IUnknown twice, once through each listed interface, so the base has to choose one of
// them as the object's identity.
class Square : public plat::com::Object<Square, ISquare, INamed> {
public:
    explicit Square(LONG s)
        : m_side(s)
    {}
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
    // Starts non-null to prove that a refused query clears the output.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(s->QueryInterface(plat::com::guid("6B1C2A10-0000-4000-8000-0000000000FF"), &p),
              E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(s->QueryInterface(IShape::iid, nullptr), E_POINTER);
}

TEST(Object, ReleaseOfLastReferenceDestroys)
{
    // Compared as a difference, because other code in the process may hold live objects of its
    // own.
    long before = plat::com::liveObjectCount();
    {
        auto sq = plat::com::makeObject<Square>(2);
        EXPECT_EQ(plat::com::liveObjectCount(), before + 1);
        auto copy = sq;
        // Gives up one of two references, so the object must survive until copy leaves the scope.
        sq.reset();
        EXPECT_EQ(plat::com::liveObjectCount(), before + 1);
    }
    EXPECT_EQ(plat::com::liveObjectCount(), before);
}

// A part that can stand alone or live inside a whole (aggregation).
class Label : public plat::com::AggregatableObject<Label, INamed> {
public:
    explicit Label(IUnknown* outer = nullptr)
        : AggregatableObject(outer)
    {}
    HRESULT letter(char* out) override { return *out = 'L', S_OK; }
};

// A whole that answers INamed through the Label it aggregates.
class Board : public plat::com::Object<Board, IShape> {
public:
    // The part receives the whole's identity as its outer object while the whole is still being
    // built. Board then holds the part by its inner unknown, the one interface that does not
    // forward to the whole.
    Board()
        : m_label(plat::com::makeAggregated<Label>(identity()))
    {}
    HRESULT area(LONG* out) override { return *out = 4, S_OK; }
    IUnknown* label() const { return m_label.get(); }

protected:
    HRESULT queryExtra(REFIID riid, void** ppv) override
    {
        // Only INamed is passed on to the part, so other interfaces of a part would stay hidden
        // unless they were added here.
        return riid == INamed::iid ? m_label->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }

private:
    plat::com::ComPtr<IUnknown> m_label;
};

// Reads the count by taking a reference and dropping it again, so the answer excludes its own. The
// caller must already hold one, or the Release would destroy the object.
ULONG countOf(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

TEST(Aggregation, PartAnswersForTheWholeAndCountsOnIt)
{
    const long before = plat::com::liveObjectCount();
    auto board = plat::com::makeObject<Board>();
    IUnknown* whole = board->identity();
    // Two objects, since the Board created its Label as well.
    EXPECT_EQ(plat::com::liveObjectCount(), before + 2);
    // Board does not list INamed, so this query succeeds only by way of queryExtra.
    auto named = plat::com::ComPtr<IShape>(board.get()).as<INamed>();
    ASSERT_TRUE(named);
    char c = 0;
    named->letter(&c);
    EXPECT_EQ(c, 'L');
    // Identity and every other interface come from the whole, through the part as well.
    EXPECT_EQ(named.as<IUnknown>().get(), whole);
    EXPECT_TRUE(named.as<IShape>());
    EXPECT_EQ(named.as<INamed>().get(), named.get());
    // The part's references count on the whole; its own unknown keeps its own count.
    EXPECT_EQ(countOf(whole), 2u);
    EXPECT_EQ(countOf(board->label()), 1u);
    // The inner unknown answers IUnknown with itself, and the part's interfaces.
    plat::com::ComPtr<IUnknown> inner;
    ASSERT_EQ(board->label()->QueryInterface(IUnknown::iid, inner.putVoid()), S_OK);
    EXPECT_EQ(inner.get(), board->label());
    EXPECT_NE(inner.get(), whole);
    // Released early because a held inner reference would keep the Label alive and upset the last
    // count.
    inner.reset();
    plat::com::ComPtr<IShape> noShape;
    // The inner unknown speaks for the part alone. The same question asked through named succeeded
    // above because that pointer forwards to the whole.
    EXPECT_EQ(board->label()->QueryInterface(IShape::iid, noShape.putVoid()), E_NOINTERFACE);
    // The part alone keeps the whole alive.
    board.reset();
    // Both objects are still alive: named holds the whole, and the whole holds the part.
    EXPECT_EQ(plat::com::liveObjectCount(), before + 2);
    named.reset();
    EXPECT_EQ(plat::com::liveObjectCount(), before);
}

TEST(Aggregation, PartAloneIsItsOwnIdentity)
{
    auto label = plat::com::makeObject<Label>();
    EXPECT_FALSE(label->isAggregated());
    plat::com::ComPtr<INamed> named(label.get());
    auto unknown = named.as<IUnknown>();
    // With no outer object, the inner unknown serves as the public identity.
    EXPECT_EQ(unknown.get(), label->innerUnknown());
    EXPECT_EQ(unknown.as<INamed>().get(), named.get());
    EXPECT_FALSE(named.as<IShape>());
}

// A class factory makes an aggregatable class inside a caller's object when asked for IUnknown;
// a class that cannot be aggregated refuses any outer object.
TEST(Aggregation, ClassFactoriesTakeAnOuterObjectAsComDoes)
{
    const long before = plat::com::liveObjectCount();
    {
        // The enclosing block releases the factories and objects before the final count is taken.
        auto outer = plat::com::makeObject<Board>();
        auto factory = plat::com::makeAggregatableClassFactory<Label>();
        plat::com::ComPtr<IUnknown> inner;
        // An outer object must receive the part's inner unknown, so asking for another interface
        // at creation is refused and the output stays empty.
        EXPECT_EQ(factory->CreateInstance(outer->identity(), INamed::iid, inner.putVoid()),
                  E_INVALIDARG);
        EXPECT_FALSE(inner);
        ASSERT_EQ(factory->CreateInstance(outer->identity(), IUnknown::iid, inner.putVoid()), S_OK);
        // Going from the part to INamed and back to IUnknown ends at the outer object, which shows
        // that the new part was given it.
        EXPECT_EQ(inner.as<INamed>().as<IUnknown>().get(), outer->identity());
        plat::com::ComPtr<INamed> alone;
        ASSERT_EQ(factory->CreateInstance(nullptr, INamed::iid, alone.putVoid()), S_OK);
        EXPECT_NE(alone.as<IUnknown>().get(), outer->identity());

        auto plain = plat::com::makeClassFactory<Board>();
        plat::com::ComPtr<IUnknown> refused;
        // Refused even though IUnknown is requested, because Board takes no outer object.
        EXPECT_EQ(plain->CreateInstance(outer->identity(), IUnknown::iid, refused.putVoid()),
                  CLASS_E_NOAGGREGATION);
        EXPECT_FALSE(refused);
    }
    EXPECT_EQ(plat::com::liveObjectCount(), before);
}

TEST(Guid, ParseAndFormatRoundTrip)
{
    // Being constexpr, this also proves that the text can be parsed during compilation.
    constexpr GUID g = plat::com::guid("{D94E6EEA-E650-11D2-814A-00C04F6D8726}");
    EXPECT_EQ(g.Data1, 0xD94E6EEAu);
    EXPECT_EQ(g.Data4[7], 0x26);
    EXPECT_EQ(plat::com::formatGuid(g), "{D94E6EEA-E650-11D2-814A-00C04F6D8726}");
    GUID lower;
    // Braces are optional and either letter case is accepted.
    ASSERT_TRUE(plat::com::parseGuid("d94e6eea-e650-11d2-814a-00c04f6d8726", lower));
    EXPECT_EQ(lower, g);
    // Among the malformed texts are one without its closing brace, one with a letter that is not
    // hexadecimal, one lacking a dash and one with a trailing character.
    struct Bad {
        const char* text;
    } bad[] = {{""},
               {"{D94E6EEA-E650-11D2-814A-00C04F6D8726"},
               {"D94E6EEA-E650-11D2-814A-00C04F6D872G"},
               {"D94E6EEAE650-11D2-814A-00C04F6D87260"},
               {"{D94E6EEA-E650-11D2-814A-00C04F6D8726}x"}};
    for (const auto& b : bad) {
        // Starts from a known value so that the last check can prove a failed parse leaves the
        // output untouched.
        GUID out = g;
        EXPECT_FALSE(plat::com::parseGuid(b.text, out)) << b.text;
        EXPECT_EQ(out, g) << b.text;
    }
}

} // namespace
