// SPDX-License-Identifier: MIT
// The host's side of embedding: the container site and the steps of EmbeddedControl, seen from
// a fake control that records what it is asked.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/com/activation.h"
#include "platform/com/classfactory.h"
#include "platform/com/object.h"
#include "platform/ole/containersite.h"
#include "platform/ole/embeddedcontrol.h"
#include "platform/ole/font.h"
#include "tests/platform/scratch.h"

using plat::com::ComPtr;
using plat::com::Variant;
using plat::ole::ContainerSite;
using plat::ole::EmbeddedControl;

namespace {

using Log = std::vector<std::string>;

// A null rectangle gets its own text, so a call without one stays distinct from a call with an
// empty rectangle, which reads "0 0 0 0".
std::string rectText(const RECT* r)
{
    if (!r)
        return "null";
    return std::to_string(r->left) + " " + std::to_string(r->top) + " " + std::to_string(r->right) +
           " " + std::to_string(r->bottom);
}

std::string rectText(const RECT& r)
{
    return rectText(&r);
}

// An embeddable control that writes every call into its log and fails the call whose log line
// starts with `failAt`.
class FakeControl
    : public plat::com::Object<FakeControl, IOleObject, IOleInPlaceObject, IOleControl> {
public:
    Log log;
    // The status bits that GetMiscStatus reports. The host reads them to decide whether the site
    // goes in before or after init.
    DWORD misc = 0;
    HRESULT miscResult = S_OK;
    // A prefix of a log line, with empty meaning that nothing fails. "SetClientSite(site)" fails
    // the giving of the site but not its later removal, which is logged as "SetClientSite(null)".
    std::string failAt;
    // Used only to compare identities. It is a raw pointer and keeps no reference to the site.
    IUnknown* expectedSite = nullptr;
    QWidget* expectedParent = nullptr;
    std::optional<LONG> ambientBackColorAtSite; // read through the site as it arrives
    // Set to true by the destructor, so the flag must outlive the last reference to the control,
    // including one that the host holds.
    bool* destroyed = nullptr;

    ~FakeControl() override
    {
        if (destroyed)
            *destroyed = true;
    }

    // The call is logged even when it fails, so the logs show the failing step too. The prefix
    // test runs before the line is moved into the log. An empty `failAt` would be a prefix of
    // every line, so it is ruled out first.
    HRESULT note(std::string line)
    {
        bool fail = !failAt.empty() && line.rfind(failAt, 0) == 0;
        log.push_back(std::move(line));
        return fail ? E_FAIL : S_OK;
    }
    // COM identity is compared instead of pointer values, because two interfaces of one object can
    // have different addresses.
    std::string siteName(IUnknown* s) const
    {
        return !s ? "null" : plat::com::sameObject(s, expectedSite) ? "site" : "other";
    }

    HRESULT SetClientSite(IOleClientSite* s) override
    {
        // A refused site is not stored, so the control keeps the site it had before. This is why
        // the "site refused" case ends with holdsSite() false and no null call.
        HRESULT hr = note("SetClientSite(" + siteName(s) + ")");
        if (FAILED(hr))
            return hr;
        m_site = s;
        // A value read through an earlier site must not stand for this one. The field stays empty
        // unless the new site answers.
        ambientBackColorAtSite.reset();
        if (auto disp = m_site.as<IDispatch>()) {
            Variant v;
            DISPPARAMS none;
            // The color is taken only from an S_OK answer of type VT_I4. Any other answer leaves
            // the optional empty, and the comparison in the creation test would then fail.
            if (disp->Invoke(DISPID_AMBIENT_BACKCOLOR, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                             &v, nullptr, nullptr) == S_OK &&
                v.vt == VT_I4)
                ambientBackColorAtSite = v.lVal;
        }
        return S_OK;
    }
    HRESULT GetClientSite(IOleClientSite** s) override { return m_site.copyTo(s); }
    HRESULT Close(DWORD option) override { return note("Close(" + std::to_string(option) + ")"); }
    HRESULT DoVerb(LONG verb, IOleClientSite* s, QWidget* parent, const RECT* r) override
    {
        // The parent is compared by address and logged as a word, so that expected lines can be
        // written as fixed text.
        std::string p = parent == expectedParent ? "parent" : "other";
        return note("DoVerb(" + std::to_string(verb) + ", " + siteName(s) + ", " + p + ", " +
                    rectText(r) + ")");
    }
    HRESULT SetExtent(DWORD aspect, const SIZEL* size) override
    {
        // The log holds the size in HIMETRIC, hundredths of a millimetre, while the rectangles in
        // the other lines are in pixels.
        return note("SetExtent(" + std::to_string(aspect) + ", " + std::to_string(size->cx) + "x" +
                    std::to_string(size->cy) + ")");
    }
    HRESULT GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override
    {
        // Logged directly instead of through note(), so `failAt` has no effect here. This call
        // fails only through `miscResult`.
        log.push_back("GetMiscStatus(" + std::to_string(aspect) + ")");
        *status = SUCCEEDED(miscResult) ? misc : 0;
        // On failure the status is already zeroed above, so the caller sees no stale bits even
        // when `misc` is set.
        return miscResult;
    }
    HRESULT Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }

    HRESULT SetObjectRects(const RECT* position, const RECT* clip) override
    {
        // Both rectangles are logged, position first and clip second, because the host is expected
        // to pass the same one for both.
        return note("SetObjectRects(" + rectText(position) + " / " + rectText(clip) + ")");
    }
    HRESULT InPlaceDeactivate() override { return note("InPlaceDeactivate"); }

    HRESULT OnAmbientPropertyChange(DISPID dispid) override
    {
        return note("OnAmbientPropertyChange(" + std::to_string(dispid) + ")");
    }
    HRESULT FreezeEvents(BOOL) override { return E_NOTIMPL; }

    bool holdsSite() const { return bool(m_site); }

private:
    // A counted reference, so the control keeps the site alive until it is given another site or
    // null. The undo tests check through holdsSite() that the host takes it back.
    ComPtr<IOleClientSite> m_site;
};

// A control for `host`'s site and `parent`, its log cleared.
ComPtr<FakeControl> makeFake(EmbeddedControl& host, QWidget* parent, DWORD misc = 0)
{
    auto fake = plat::com::makeObject<FakeControl>();
    fake->misc = misc;
    // The host's site already exists before anything is embedded, so the fake can learn its
    // identity in advance.
    fake->expectedSite = host.site()->identity();
    fake->expectedParent = parent;
    return fake;
}

// The init step of a host: logs itself into the control.
EmbeddedControl::InitFunction loggingInit(FakeControl* fake, HRESULT answer = S_OK)
{
    // The lambda keeps a bare pointer, so the caller must hold the fake for as long as the
    // function may run. `answer` is returned as the result of the init step.
    return [fake, answer](IUnknown* object) {
        EXPECT_TRUE(plat::com::sameObject(object, fake->identity()));
        fake->log.push_back("init");
        return answer;
    };
}

constexpr CLSID CLSID_FakeControl = plat::com::guid("6B1D3E52-9F0A-4C1B-8E35-2A47D10C9E81");
ComPtr<FakeControl> g_nextFake;
// The creator of CLSID_FakeControl hands out g_nextFake once.
HRESULT createNextFake(REFIID iid, void** ppv)
{
    // Moving the pointer out leaves the global empty, so a second creation answers E_OUTOFMEMORY.
    // QueryInterface adds the reference the caller receives, and the local one is released on
    // return.
    ComPtr<FakeControl> fake = std::move(g_nextFake);
    return fake ? fake->QueryInterface(iid, ppv) : E_OUTOFMEMORY;
}

const RECT k640x480{0, 0, 640, 480};

} // namespace

// ---- Creation

TEST(EmbeddedControl, CreateGivesTheSiteBeforeOrAfterInitAsTheClassAsks)
{
    // One class status and the order of calls it must lead to.
    struct Row {
        const char* name;
        DWORD misc;
        HRESULT miscResult;
        Log expected;
    };
    const std::string verb = "DoVerb(-5, site, parent, 0 0 640 480)";
    // At 96 dpi a pixel is 2540 / 96 HIMETRIC units. 640 pixels give 16933.3, rounded to 16933,
    // and 480 give exactly 12700.
    const std::string extent = "SetExtent(1, 16933x12700)";
    // The last row sets the site-first bit but fails the status call. The host must then behave as
    // if the bit were clear, so init runs before the site is given.
    const Row rows[] = {
        {"site first",
         OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE,
         S_OK,
         {"GetMiscStatus(1)", "SetClientSite(site)", "init", verb, extent}},
        {"site after",
         OLEMISC_ACTIVATEWHENVISIBLE,
         S_OK,
         {"GetMiscStatus(1)", "init", "SetClientSite(site)", verb, extent}},
        {"no status",
         OLEMISC_SETCLIENTSITEFIRST,
         E_NOTIMPL,
         {"GetMiscStatus(1)", "init", "SetClientSite(site)", verb, extent}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget parent;
        EmbeddedControl host;
        host.setAmbientBackColor(0x02123456);
        g_nextFake = makeFake(host, &parent, row.misc);
        g_nextFake->miscResult = row.miscResult;
        // The factory is registered for this row only. `g_nextFake` must be filled before create()
        // runs, because the creator takes the object from there.
        plat::com::ClassRegistration reg(
            CLSID_FakeControl, plat::com::makeObject<plat::com::ClassFactory>(&createNextFake));
        // A second reference is taken before create(), since the creator empties the global and
        // the test still has to read the log.
        ComPtr<FakeControl> fake = g_nextFake;
        ASSERT_EQ(host.create(CLSID_FakeControl, &parent, k640x480, loggingInit(fake.get())), S_OK);
        EXPECT_EQ(fake->log, row.expected);
        EXPECT_TRUE(host.isEmbedded());
        EXPECT_TRUE(plat::com::sameObject(host.object().get(), fake->identity()));
        EXPECT_TRUE(host.as<IOleInPlaceObject>());
        // Ambient properties set before creation are there when the site arrives.
        EXPECT_EQ(fake->ambientBackColorAtSite, std::optional<LONG>(0x02123456));
        // The creator is empty by now and would answer E_OUTOFMEMORY. E_UNEXPECTED therefore shows
        // that a host with a control inside refuses before it creates another.
        EXPECT_EQ(host.create(CLSID_FakeControl, &parent, k640x480), E_UNEXPECTED);
    }
}

TEST(EmbeddedControl, CreateOfAnUnknownClassAnswersTheRuntimesFailure)
{
    qmtest::ScratchDir dir; // an empty registry
    QWidget parent;
    EmbeddedControl host;
    EXPECT_EQ(host.create(CLSID_FakeControl, &parent, k640x480), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(host.isEmbedded());
}

TEST(EmbeddedControl, AFailedStepUndoesTheStepsBeforeIt)
{
    struct Row {
        const char* name;
        DWORD misc;
        const char* failAt; // "init" fails the host's init
        Log expected;
    };
    const std::string verb = "DoVerb(-5, site, parent, 0 0 640 480)";
    // The undo runs backwards and covers only what was reached. A site that was refused is not
    // taken back with null. Close comes once DoVerb has been called, even if DoVerb itself failed,
    // and it comes before the site is removed.
    const Row rows[] = {
        {"site refused",
         OLEMISC_SETCLIENTSITEFIRST,
         "SetClientSite(site)",
         {"GetMiscStatus(1)", "SetClientSite(site)"}},
        {"init fails after the site",
         OLEMISC_SETCLIENTSITEFIRST,
         "init",
         {"GetMiscStatus(1)", "SetClientSite(site)", "init", "SetClientSite(null)"}},
        {"init fails before the site", 0, "init", {"GetMiscStatus(1)", "init"}},
        {"activation fails",
         0,
         "DoVerb",
         {"GetMiscStatus(1)", "init", "SetClientSite(site)", verb, "Close(1)",
          "SetClientSite(null)"}},
        {"extent refused",
         OLEMISC_SETCLIENTSITEFIRST,
         "SetExtent",
         {"GetMiscStatus(1)", "SetClientSite(site)", "init", verb, "SetExtent(1, 16933x12700)",
          "Close(1)", "SetClientSite(null)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget parent;
        EmbeddedControl host;
        // Declared outside the inner block, because the control writes to it when its last
        // reference goes at the end of that block.
        bool destroyed = false;
        {
            ComPtr<FakeControl> fake = makeFake(host, &parent, row.misc);
            fake->destroyed = &destroyed;
            // The init step writes its log line without note(), so `failAt` can't fail it. Its
            // failure goes through the answer of loggingInit. E_ABORT differs from the control's
            // E_FAIL, which shows that the host returns the code of the step that failed.
            bool initFails = std::string(row.failAt) == "init";
            if (!initFails)
                fake->failAt = row.failAt;
            EXPECT_EQ(host.attach(fake->identity(), &parent, k640x480,
                                  loggingInit(fake.get(), initFails ? E_ABORT : S_OK)),
                      initFails ? E_ABORT : E_FAIL);
            EXPECT_EQ(fake->log, row.expected);
            // Whether the site was refused, never given or taken back, the control must not hold
            // it once attach() has failed.
            EXPECT_FALSE(fake->holdsSite());
            EXPECT_FALSE(host.isEmbedded());
            EXPECT_FALSE(host.object());
        }
        // The test's own reference is gone while the host is still alive, so only a reference left
        // in the host could keep the control.
        EXPECT_TRUE(destroyed) << "the host kept a reference to a control it gave up";
    }
}

TEST(EmbeddedControl, AttachRefusesBadArguments)
{
    QWidget parent;
    EmbeddedControl host;
    ComPtr<FakeControl> fake = makeFake(host, &parent);
    EXPECT_EQ(host.attach(nullptr, &parent, k640x480), E_POINTER);
    EXPECT_EQ(host.attach(fake->identity(), nullptr, k640x480), E_INVALIDARG);
    // The right edge at 5 lies left of the left edge at 10, which gives a width of -5.
    EXPECT_EQ(host.attach(fake->identity(), &parent, RECT{10, 10, 5, 20}), E_INVALIDARG);
    auto site = plat::ole::createContainerSite(); // an object without IOleObject
    EXPECT_EQ(host.attach(site->identity(), &parent, k640x480), E_NOINTERFACE);
    // The null parent and the inverted rectangle are refused before the control hears a single
    // call, so there is nothing to undo.
    EXPECT_TRUE(fake->log.empty());
    // No attach() succeeded above, so the host has nothing to move. The rectangle itself is valid.
    EXPECT_EQ(host.moveTo(k640x480), E_UNEXPECTED);
}

// ---- Moving, filling the parent, ambient properties

TEST(EmbeddedControl, MoveToGivesTheExtentThenMovesTheWindow)
{
    QWidget parent;
    EmbeddedControl host;
    ComPtr<FakeControl> fake = makeFake(host, &parent);
    ASSERT_EQ(host.attach(fake->identity(), &parent, k640x480), S_OK);
    fake->log.clear();
    // The size is 100 by 50 pixels. 100 x 2540 / 96 = 2645.8 becomes 2646, and 50 gives 1322.9,
    // which becomes 1323.
    ASSERT_EQ(host.moveTo(RECT{10, 20, 110, 70}), S_OK);
    EXPECT_EQ(fake->log,
              (Log{"SetExtent(1, 2646x1323)", "SetObjectRects(10 20 110 70 / 10 20 110 70)"}));
    EXPECT_EQ(rectText(host.position()), "10 20 110 70");

    // A refused extent leaves the window and the recorded position alone.
    fake->log.clear();
    fake->failAt = "SetExtent";
    // One pixel is 26.46 HIMETRIC units and rounds to 26. The log must end after SetExtent,
    // because SetObjectRects would move the window to a size the control refused.
    EXPECT_EQ(host.moveTo(RECT{0, 0, 1, 1}), E_FAIL);
    EXPECT_EQ(fake->log, (Log{"SetExtent(1, 26x26)"}));
    EXPECT_EQ(rectText(host.position()), "10 20 110 70");
    // `failAt` still refuses extents, so a call that reached the control would answer E_FAIL.
    // E_INVALIDARG shows that the width of -1 is caught earlier.
    EXPECT_EQ(host.moveTo(RECT{0, 0, -1, 1}), E_INVALIDARG);
}

TEST(EmbeddedControl, FillParentFollowsEveryResizeOfTheParent)
{
    // Held by pointer so that the test can destroy the parent while the host still exists.
    auto parent = std::make_unique<QWidget>();
    parent->resize(640, 480);
    // Qt sends a resize event at once only to a visible widget. For a hidden one it waits until
    // the widget is shown, and the log checks after resize() would find nothing.
    parent->show();
    EmbeddedControl host;
    ComPtr<FakeControl> fake = makeFake(host, parent.get());
    // The first rectangle differs from the parent's size, so filling the parent produces calls
    // that can be seen.
    ASSERT_EQ(host.attach(fake->identity(), parent.get(), RECT{5, 5, 50, 50}), S_OK);

    fake->log.clear();
    host.setFillParent(true); // fills at once
    EXPECT_EQ(fake->log,
              (Log{"SetExtent(1, 16933x12700)", "SetObjectRects(0 0 640 480 / 0 0 640 480)"}));

    fake->log.clear();
    // 300 pixels are exactly 7937.5 units and round up to 7938. 200 give 5291.7 and round to 5292.
    parent->resize(300, 200);
    EXPECT_EQ(fake->log,
              (Log{"SetExtent(1, 7938x5292)", "SetObjectRects(0 0 300 200 / 0 0 300 200)"}));

    fake->log.clear();
    host.setFillParent(false);
    parent->resize(320, 240);
    EXPECT_TRUE(fake->log.empty());

    // The parent dies before the host: the host forgets it and still closes the control.
    host.setFillParent(true);
    parent.reset();
    // Switching on filled the parent again and logged calls. They are dropped here so that only
    // those of close() remain.
    fake->log.clear();
    EXPECT_EQ(host.close(), S_OK);
    EXPECT_EQ(fake->log, (Log{"Close(1)", "SetClientSite(null)"}));
}

TEST(EmbeddedControl, AParentResizedAfterTheHostIsGoneIsNoFault)
{
    QWidget parent;
    parent.resize(100, 100);
    parent.show();
    // Declared outside the host's block, so the log can still be read after the host is gone.
    ComPtr<FakeControl> fake;
    {
        EmbeddedControl host;
        fake = makeFake(host, &parent);
        ASSERT_EQ(host.attach(fake->identity(), &parent, RECT{0, 0, 100, 100}), S_OK);
        host.setFillParent(true);
    }
    // Drops the lines written by attaching, filling and the host's destructor. A line that appears
    // after this could come only from the resize.
    fake->log.clear();
    // The parent outlives the host here. If the host were still registered for its resize events,
    // this call would reach a destroyed object.
    parent.resize(200, 150);
    EXPECT_TRUE(fake->log.empty());
}

TEST(EmbeddedControl, AmbientChangesAreStoredInTheSiteAndToldToTheControl)
{
    QWidget parent;
    EmbeddedControl host;
    host.setAmbientBackColor(0x02FFFFFF); // nothing embedded: only stored
    ComPtr<FakeControl> fake = makeFake(host, &parent);
    ASSERT_EQ(host.attach(fake->identity(), &parent, k640x480), S_OK);
    fake->log.clear();

    FONTDESC d;
    d.lpstrName = u"Tahoma";
    // A CY counts in ten-thousandths, so 100000 is 10 points.
    d.cySize = CY{100000};
    ComPtr<IFontDisp> font;
    ASSERT_EQ(plat::ole::OleCreateFontIndirect(d, IFontDisp::iid, font.putVoid()), S_OK);

    host.setAmbientBackColor(0x020000FF);
    host.setAmbientFont(font.get());
    host.clearAmbientBackColor();
    // The control is told only which property changed, not its value. Clearing a property is told
    // like setting it, so -701 appears twice. The color set before attach() leaves no line.
    EXPECT_EQ(fake->log, (Log{"OnAmbientPropertyChange(-701)", "OnAmbientPropertyChange(-703)",
                              "OnAmbientPropertyChange(-701)"}));
    EXPECT_FALSE(host.site()->ambientBackColor());
    // The site hands back the very font object it was given, not an equal copy.
    EXPECT_EQ(host.site()->ambientFont(), font);
    host.clearAmbientFont();
    EXPECT_FALSE(host.site()->ambientFont());
}

// ---- Closing

TEST(EmbeddedControl, CloseUndoesEverythingOnceAndTheDestructorCloses)
{
    QWidget parent;
    // Declared before the host's block, because the control embedded last is destroyed by the
    // host's destructor and writes to this flag then.
    bool destroyed = false;
    {
        EmbeddedControl host;
        {
            ComPtr<FakeControl> fake = makeFake(host, &parent, OLEMISC_SETCLIENTSITEFIRST);
            fake->destroyed = &destroyed;
            ASSERT_EQ(host.attach(fake->identity(), &parent, k640x480), S_OK);
            fake->log.clear();
            EXPECT_EQ(host.close(), S_OK);
            EXPECT_EQ(fake->log, (Log{"Close(1)", "SetClientSite(null)"}));
            EXPECT_FALSE(fake->holdsSite());
            EXPECT_FALSE(host.isEmbedded());
            // Closing an empty host succeeds and makes no calls. The log still has the two lines
            // of the first close.
            EXPECT_EQ(host.close(), S_OK);
            EXPECT_EQ(fake->log.size(), 2u);
        }
        // The host is still alive here, so close() itself must have released the control.
        EXPECT_TRUE(destroyed);

        // Embedding again after a close works, and the destructor closes.
        destroyed = false;
        ComPtr<FakeControl> again = makeFake(host, &parent);
        again->destroyed = &destroyed;
        ASSERT_EQ(host.attach(again->identity(), &parent, k640x480), S_OK);
        again->log.clear();
        // A failing Close is answered, and the rest of the undo still happens.
        again->failAt = "Close";
        EXPECT_EQ(host.close(), E_FAIL);
        EXPECT_EQ(again->log, (Log{"Close(1)", "SetClientSite(null)"}));
        again->failAt.clear();
        // Attaching succeeds again, so the failed Close did not leave the host thinking that it
        // still has a control.
        ASSERT_EQ(host.attach(again->identity(), &parent, k640x480), S_OK);
        // The log goes out of reach with this reference. From here the flag alone shows when the
        // control dies.
        again = nullptr; // the host holds the last reference
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

// ---- The site

TEST(ContainerSite, TransformCoordsIsTheIdentityThroughHimetric)
{
    auto site = plat::ole::createContainerSite();
    struct ToContainer {
        LONG himetric;
        float pixels;
    };
    // A value is multiplied by 96 / 2540 and rounded to a whole pixel. 13 gives 0.49 and becomes
    // 0, 14 gives 0.53 and becomes 1. Negative values mirror the positive ones.
    const ToContainer toContainer[] = {{0, 0},  {26, 1}, {2646, 100}, {16933, 640},
                                       {13, 0}, {14, 1}, {-26, -1},   {-2646, -100}};
    struct ToHimetric {
        float pixels;
        LONG himetric;
    };
    // The pixel value is rounded before it is converted. 99.6 becomes 100 and then 2646, while
    // converting it directly would give 2635.
    const ToHimetric toHimetric[] = {{0, 0},        {1, 26},        {100, 2646}, {640, 16933},
                                     {99.6f, 2646}, {100.4f, 2646}, {-1, -26},   {-100, -2646}};
    // Positions and sizes share one conversion, so both kinds run through the same tables.
    for (DWORD kind : {XFORMCOORDS_POSITION, XFORMCOORDS_SIZE}) {
        SCOPED_TRACE(kind);
        for (const ToContainer& c : toContainer) {
            POINTL h{c.himetric, c.himetric};
            // -7 is not an expected result in either table, so an output that was never written
            // makes the comparison fail.
            POINTF f{-7, -7};
            ASSERT_EQ(site->TransformCoords(&h, &f, kind | XFORMCOORDS_HIMETRICTOCONTAINER), S_OK);
            EXPECT_EQ(f.x, c.pixels) << c.himetric;
            EXPECT_EQ(f.y, c.pixels) << c.himetric;
        }
        for (const ToHimetric& c : toHimetric) {
            POINTL h{-7, -7};
            POINTF f{c.pixels, c.pixels};
            ASSERT_EQ(site->TransformCoords(&h, &f, kind | XFORMCOORDS_CONTAINERTOHIMETRIC), S_OK);
            EXPECT_EQ(h.x, c.himetric) << c.pixels;
            EXPECT_EQ(h.y, c.himetric) << c.pixels;
        }
    }
    // Every whole pixel survives the round trip, left of the origin too.
    for (LONG px = -3000; px <= 3000; ++px) {
        POINTF f{float(px), float(-px)};
        POINTL h;
        ASSERT_EQ(
            site->TransformCoords(&h, &f, XFORMCOORDS_POSITION | XFORMCOORDS_CONTAINERTOHIMETRIC),
            S_OK);
        POINTF back;
        ASSERT_EQ(site->TransformCoords(&h, &back,
                                        XFORMCOORDS_POSITION | XFORMCOORDS_HIMETRICTOCONTAINER),
                  S_OK);
        ASSERT_EQ(back.x, float(px));
        ASSERT_EQ(back.y, float(-px));
    }
}

TEST(ContainerSite, TransformCoordsRefusesBadFlagsAndValues)
{
    auto site = plat::ole::createContainerSite();
    POINTL h{26, 26};
    POINTF f{1, 1};
    // Each of these values names no direction or both directions at once, so the call can't tell
    // which point is the input.
    for (DWORD flags : {DWORD(0), XFORMCOORDS_POSITION, XFORMCOORDS_SIZE,
                        XFORMCOORDS_HIMETRICTOCONTAINER | XFORMCOORDS_CONTAINERTOHIMETRIC,
                        XFORMCOORDS_POSITION | XFORMCOORDS_HIMETRICTOCONTAINER |
                            XFORMCOORDS_CONTAINERTOHIMETRIC}) {
        EXPECT_EQ(site->TransformCoords(&h, &f, flags), E_INVALIDARG) << flags;
    }
    // A refused call must leave both points as they were.
    EXPECT_EQ(h.x, 26);
    EXPECT_EQ(f.x, 1);
    EXPECT_EQ(
        site->TransformCoords(nullptr, &f, XFORMCOORDS_SIZE | XFORMCOORDS_HIMETRICTOCONTAINER),
        E_POINTER);
    // NaN has no integer to round to. One bad coordinate is enough to refuse the pair, since y is
    // still 1.
    f.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(site->TransformCoords(&h, &f, XFORMCOORDS_SIZE | XFORMCOORDS_CONTAINERTOHIMETRIC),
              E_INVALIDARG);
    // Huge values clamp instead of overflowing.
    f = POINTF{1e30f, -1e30f};
    ASSERT_EQ(site->TransformCoords(&h, &f, XFORMCOORDS_SIZE | XFORMCOORDS_CONTAINERTOHIMETRIC),
              S_OK);
    EXPECT_EQ(h.x, std::numeric_limits<LONG>::max());
    EXPECT_EQ(h.y, std::numeric_limits<LONG>::min());
    // Multiplying the largest LONG by 96 gives 206158430112, which doesn't fit in 32 bits. The
    // conversion needs a wider type between the steps.
    h = POINTL{std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::min()};
    ASSERT_EQ(site->TransformCoords(&h, &f, XFORMCOORDS_SIZE | XFORMCOORDS_HIMETRICTOCONTAINER),
              S_OK);
    EXPECT_EQ(f.x, float(81164736)); // 2147483647 x 96 / 2540
    EXPECT_EQ(f.y, float(-81164736));
}

TEST(ContainerSite, AnswersTheAmbientPropertiesTheHostSet)
{
    auto site = plat::ole::createContainerSite();
    ComPtr<IDispatch> disp = ComPtr<IUnknown>(site->identity()).as<IDispatch>();
    ASSERT_TRUE(disp);
    EXPECT_TRUE(ComPtr<IUnknown>(site->identity()).as<IOleControlSite>());
    // Calls the dispatch face as a control would, without arguments and by default as a property
    // read. Tests pass other flags or a null result to reach the refusals.
    auto get = [&](DISPID id, Variant* v, WORD flags = DISPATCH_PROPERTYGET) {
        DISPPARAMS none;
        return disp->Invoke(id, GUID_NULL, 0, flags, &none, v, nullptr, nullptr);
    };
    Variant v;
    // A property the host has not set is reported as missing instead of getting a default value,
    // so a control can tell the difference and use its own.
    EXPECT_EQ(get(DISPID_AMBIENT_BACKCOLOR, &v), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(get(DISPID_AMBIENT_FONT, &v), DISP_E_MEMBERNOTFOUND);

    FONTDESC d;
    ComPtr<IFontDisp> font;
    ASSERT_EQ(plat::ole::OleCreateFontIndirect(d, IFontDisp::iid, font.putVoid()), S_OK);
    site->setAmbientBackColor(0x80000005);
    site->setAmbientFont(font.get());
    ASSERT_EQ(get(DISPID_AMBIENT_BACKCOLOR, &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    // The color travels as a signed VT_I4. 0x80000005 has the top bit set and is negative as a
    // LONG, so it is cast back before comparing.
    EXPECT_EQ(OLE_COLOR(v.lVal), 0x80000005u);
    ASSERT_EQ(get(DISPID_AMBIENT_FONT, &v), S_OK);
    ASSERT_EQ(v.vt, VT_DISPATCH);
    EXPECT_TRUE(plat::com::sameObject(v.pdispVal, font.get()));
    // Releases the reference to the font that the Variant holds, before the same Variant is used
    // for more calls.
    v.clear();

    // Other ids and other kinds of call are not served.
    EXPECT_EQ(get(DISPID_AMBIENT_FORECOLOR, &v), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(get(DISPID_AMBIENT_USERMODE, &v), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(get(DISPID_AMBIENT_BACKCOLOR, &v, DISPATCH_PROPERTYPUT), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(get(DISPID_AMBIENT_BACKCOLOR, nullptr), E_POINTER);

    // Clearing brings back the state before the first set: both properties are reported as missing
    // again.
    site->clearAmbientBackColor();
    site->clearAmbientFont();
    EXPECT_EQ(get(DISPID_AMBIENT_BACKCOLOR, &v), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(get(DISPID_AMBIENT_FONT, &v), DISP_E_MEMBERNOTFOUND);

    const DISPIDNAME names[] = {u"BackColor"};
    DISPID id = 0;
    EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    // The id was 0 before the call, so this shows that a failed lookup also writes its output.
    EXPECT_EQ(id, DISPID_UNKNOWN);
    // Starts at 7 so that the expected 0 must have been written by the call.
    UINT count = 7;
    EXPECT_EQ(disp->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST(ContainerSite, ClientSiteCallsSucceedAndAreRecorded)
{
    auto site = plat::ole::createContainerSite();
    EXPECT_EQ(site->SaveObject(), S_OK);
    EXPECT_EQ(site->SaveObject(), S_OK);
    EXPECT_EQ(site->saveRequests(), 2);
    EXPECT_EQ(site->ShowObject(), S_OK);
    EXPECT_EQ(site->RequestNewObjectLayout(), S_OK);
    // hasFocusNotice() tells "never told about focus" apart from "told that focus is gone".
    // controlHasFocus() alone would be false in both cases.
    EXPECT_FALSE(site->hasFocusNotice());
    EXPECT_EQ(site->OnFocus(TRUE), S_OK);
    EXPECT_TRUE(site->hasFocusNotice());
    EXPECT_TRUE(site->controlHasFocus());
    site->OnFocus(FALSE);
    EXPECT_FALSE(site->controlHasFocus());
}
