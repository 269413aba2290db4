// SPDX-License-Identifier: MIT
// The property frame: pages made by class identifier, their sites, the Apply button that follows
// their dirty state, tabs that hide and show pages, and the modal frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include "platform/com/activation.h"
#include "platform/com/classfactory.h"
#include "platform/ole/dialogs.h"
#include "platform/ole/propertyframe.h"
#include "platform/ole/stdpages.h"
#include "tests/platform/ole/pagetarget.h"

using plat::com::ComPtr;
using plat::ole::PropertyFrame;

namespace {

using Log = std::vector<std::string>;

constexpr CLSID CLSID_PageA = plat::com::guid("6B1C2A10-0000-4000-8000-0000000001B1");
constexpr CLSID CLSID_PageB = plat::com::guid("6B1C2A10-0000-4000-8000-0000000001B2");
// The fixture registers classes for A and B only, so making a page of this class fails.
constexpr CLSID CLSID_Unregistered = plat::com::guid("6B1C2A10-0000-4000-8000-0000000001BF");

// What the test tells the fake pages and hears from them, per page class.
struct PageState {
    Log log;
    // What the page's Apply returns; a test sets it to a failure code to keep the page dirty.
    HRESULT applyResult = S_OK;
    // Kept so that a test can call the frame's site as a page would. It is a counted reference and
    // has to be dropped when the test ends.
    ComPtr<IPropertyPageSite> site;
};
// Indexed by the page's template argument. It lives outside the pages so that their logs can still
// be read after the frame has released them.
PageState g_pages[2];

// A page that logs every call the frame makes and is dirty when the test says so through the
// page's site.
template <int N>
class FakePage final : public plat::com::Object<FakePage<N>, IPropertyPage> {
public:
    HRESULT SetPageSite(IPropertyPageSite* site) override
    {
        state().site = site;
        return log(site ? "SetPageSite" : "SetPageSite null");
    }
    // Logs the size it is given, which shows the tests what page area the frame worked out.
    HRESULT Activate(QWidget* parent, const RECT* rect, BOOL) override
    {
        m_widget = new QWidget(parent);
        return log("Activate " + std::to_string(rect->width()) + "x" +
                   std::to_string(rect->height()));
    }
    HRESULT Deactivate() override
    {
        // Deleting a child widget also takes it out of its parent, so the parent will not delete
        // it again; the null makes a second call harmless.
        delete m_widget;
        m_widget = nullptr;
        return log("Deactivate");
    }
    HRESULT GetPageInfo(PROPPAGEINFO* info) override
    {
        info->pszTitle = plat::com::Bstr(N == 0 ? u"Page &A" : u"Page &B");
        // Each page is larger in one direction, so an area that fits both is 300 x 250, which is
        // neither page's own size.
        info->size = N == 0 ? SIZE{300, 100} : SIZE{120, 250};
        info->pszHelpFile = plat::com::Bstr(N == 0 ? u"a.htm" : u"");
        return log("GetPageInfo");
    }
    HRESULT SetObjects(ULONG count, IUnknown* const*) override
    {
        return log("SetObjects " + std::to_string(count));
    }
    HRESULT Show(UINT cmd) override { return log("Show " + std::to_string(cmd)); }
    HRESULT Move(const RECT*) override { return log("Move"); }
    // Not logged, so the expected logs do not depend on how often the frame asks.
    HRESULT IsPageDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT Apply() override
    {
        log("Apply");
        // Only a successful Apply cleans the page; after a failure it stays dirty and can be
        // applied again.
        if (SUCCEEDED(state().applyResult))
            m_dirty = false;
        return state().applyResult;
    }
    HRESULT Help(const OLECHAR*) override { return log("Help"); }
    HRESULT TranslateAccelerator(QKeyEvent*) override { return S_FALSE; }

    // The test marks the page dirty through this (as the page itself would).
    static void markDirty()
    {
        // The flag is set before the site is told, so that a frame asking IsPageDirty from within
        // the call gets the new answer. The page must exist and still have its site.
        current()->m_dirty = true;
        state().site->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    }

    // Makes this instance the one markDirty reaches. The slot holds one pointer per page class and
    // the destructor clears it, so only one instance of a class may be alive at a time.
    FakePage() { current() = this; }
    ~FakePage() override { current() = nullptr; }

private:
    static PageState& state() { return g_pages[N]; }
    // The static is separate for each template instance, so pages A and B do not share it; the
    // reference lets the constructor and destructor assign to it.
    static FakePage*& current()
    {
        static FakePage* page = nullptr;
        return page;
    }
    // Returns S_OK so that a method can log and succeed in one statement.
    HRESULT log(std::string line)
    {
        state().log.push_back(std::move(line));
        return S_OK;
    }

    QWidget* m_widget = nullptr;
    bool m_dirty = false;
};

class PropertyFrameTest : public testing::Test {
protected:
    // g_pages outlives a test, so logs, results and sites of the one before are wiped here.
    void SetUp() override
    {
        for (PageState& s : g_pages)
            s = PageState();
    }
    void TearDown() override
    {
        for (PageState& s : g_pages)
            s.site = nullptr;
    }

    ComPtr<pagetest::Target> m_target = plat::com::makeObject<pagetest::Target>();
    // A plain pointer that relies on m_target for its lifetime and its value, so m_target has to
    // be declared first.
    IUnknown* m_objects[1] = {m_target->identity()};
    plat::com::ClassRegistration m_a{CLSID_PageA, plat::com::makeClassFactory<FakePage<0>>()};
    plat::com::ClassRegistration m_b{CLSID_PageB, plat::com::makeClassFactory<FakePage<1>>()};
};

// A page that cannot be made does not fail initialize and leaves no gap: the third class asked for
// becomes page 1. The area is 375 x 179 because the standard page exceeds page A's 300 x 100 both
// ways.
TEST_F(PropertyFrameTest, PagesAreMadeInOrderAndThoseThatCannotBeAreLeftOut)
{
    const CLSID pages[] = {CLSID_PageA, CLSID_Unregistered, CLSID_StockColorPage};
    PropertyFrame frame(nullptr, u"Thing", m_objects, pages, 1033);
    ASSERT_EQ(frame.initialize(), S_OK);

    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Thing Properties"));
    ASSERT_EQ(frame.pageCount(), 2);
    EXPECT_EQ(frame.pageClass(1), CLSID_StockColorPage);
    EXPECT_EQ(frame.tabBar()->tabText(0), QStringLiteral("Page &A"));
    EXPECT_EQ(frame.tabBar()->tabText(1), QStringLiteral("Colors"));
    // The page area fits the largest page, here the standard page's 250 x 110 dialog units.
    EXPECT_EQ(frame.pageArea()->size(), QSize(375, 179));
    // The page's size is asked for before Activate, since the activation rectangle depends on it.
    EXPECT_EQ(g_pages[0].log,
              (Log{"SetPageSite", "SetObjects 1", "GetPageInfo", "Activate 375x179", "Show 1"}));
    LCID locale = 0;
    ASSERT_TRUE(g_pages[0].site);
    EXPECT_EQ(g_pages[0].site->GetLocaleID(&locale), S_OK);
    EXPECT_EQ(locale, 1033u);
    EXPECT_FALSE(frame.applyButton()->isEnabled());
    EXPECT_TRUE(frame.helpButton()->isEnabled()); // page A names a help document
}

// When no page is left, the error from making the page is returned. An empty object list is
// refused before page A gets any call, as its empty log shows.
TEST_F(PropertyFrameTest, AFrameWithNothingToShowIsRefused)
{
    const CLSID unknown[] = {CLSID_Unregistered};
    PropertyFrame noPages(nullptr, u"Thing", m_objects, unknown, 1033);
    EXPECT_EQ(noPages.initialize(), REGDB_E_CLASSNOTREG);

    const CLSID pages[] = {CLSID_PageA};
    PropertyFrame noObjects(nullptr, u"Thing", {}, pages, 1033);
    EXPECT_EQ(noObjects.initialize(), E_INVALIDARG);
    EXPECT_TRUE(g_pages[0].log.empty());
}

TEST_F(PropertyFrameTest, ApplyWritesOnlyDirtyPagesAndAFailureKeepsTheFrameOnThatPage)
{
    const CLSID pages[] = {CLSID_PageA, CLSID_PageB};
    PropertyFrame frame(nullptr, u"Thing", m_objects, pages, 1033);
    ASSERT_EQ(frame.initialize(), S_OK);
    frame.show();
    // Visiting page B activates it; going back to A means that the page marked dirty next is not
    // the one in front.
    frame.setCurrentPage(1);
    frame.setCurrentPage(0);
    FakePage<1>::markDirty();
    EXPECT_TRUE(frame.applyButton()->isEnabled());

    g_pages[0].log.clear();
    g_pages[1].log.clear();
    frame.applyButton()->click();
    // Page A is clean and is not asked to apply, although it is the page in front.
    EXPECT_EQ(g_pages[0].log, Log{});
    EXPECT_EQ(g_pages[1].log, Log{"Apply"});
    EXPECT_FALSE(frame.applyButton()->isEnabled());

    // A failing page comes to the front; OK leaves the frame open.
    FakePage<1>::markDirty();
    g_pages[1].applyResult = E_FAIL;
    // OK applies first and closes only on success. Page B stayed dirty through the failure, so the
    // second click below applies it again.
    frame.okButton()->click();
    EXPECT_EQ(frame.currentPage(), 1);
    EXPECT_EQ(frame.tabBar()->currentIndex(), 1);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(frame.applyButton()->isEnabled());
    EXPECT_FALSE(frame.helpButton()->isEnabled()); // page B has no help

    g_pages[1].applyResult = S_OK;
    frame.okButton()->click();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(frame.result(), QDialog::Accepted);
}

TEST_F(PropertyFrameTest, TabsHideTheOldPageActivateTheNewOneOnceAndClosingReleasesAll)
{
    const CLSID pages[] = {CLSID_PageA, CLSID_PageB};
    PropertyFrame frame(nullptr, u"Thing", m_objects, pages, 1033);
    ASSERT_EQ(frame.initialize(), S_OK);
    frame.show();
    g_pages[0].log.clear();
    g_pages[1].log.clear();

    frame.tabBar()->setCurrentIndex(1);
    frame.tabBar()->setCurrentIndex(0);
    // Page A is only hidden and shown again; its activation from initialize is kept.
    EXPECT_EQ(g_pages[0].log, (Log{"Show 0", "Show 1"}));
    EXPECT_EQ(g_pages[1].log, (Log{"Activate 300x250", "Show 1", "Show 0"}));

    g_pages[0].log.clear();
    g_pages[1].log.clear();
    frame.cancelButton()->click();
    EXPECT_EQ(frame.result(), QDialog::Rejected);
    // The order matters to a page: its window goes first, then its objects, then its site. The
    // hidden page gets the same calls as the visible one.
    const Log closing{"Deactivate", "SetObjects 0", "SetPageSite null"};
    EXPECT_EQ(g_pages[0].log, closing);
    EXPECT_EQ(g_pages[1].log, closing);
    EXPECT_EQ(frame.pageCount(), 0);
}

// The frame's own run: modal, closed here by its Cancel button once its loop runs.
TEST_F(PropertyFrameTest, TheModalFrameReturnsWhenClosed)
{
    QString title;
    // The call below blocks in its own event loop, so the closing step has to be queued before it
    // and runs from inside that loop.
    QTimer::singleShot(0, [&] {
        auto* frame = dynamic_cast<PropertyFrame*>(QApplication::activeModalWidget());
        if (!frame) {
            // If some other dialog is up, visible dialogs are rejected so that the call returns
            // and the title check fails, where the test would otherwise hang.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<QDialog*>(w); f && f->isVisible())
                    f->reject();
            return;
        }
        title = frame->windowTitle();
        frame->cancelButton()->click();
    });
    const CLSID pages[] = {CLSID_PageA, CLSID_StockFontPage};
    // Cancelling is not an error: the call still returns S_OK, and by then page A has been
    // released.
    EXPECT_EQ(plat::ole::OleCreatePropertyFrame(nullptr, u"Thing", m_objects, pages, 1033), S_OK);
    EXPECT_EQ(title, QStringLiteral("Thing Properties"));
    EXPECT_EQ(g_pages[0].log.back(), "SetPageSite null");
}

} // namespace
