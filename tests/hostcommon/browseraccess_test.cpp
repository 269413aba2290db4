// SPDX-License-Identifier: MIT
#include "hostcommon/browseraccess.h"

#include <memory>
#include <vector>

#include "hostcommon/webbrowser.h"
#include "platform/com/activation.h"
#include "platform/com/classfactory.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/registry/registry.h"
#include "tests/hostcommon/utilsfixture.h"

namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using plat::shell::RecordingLauncher;
using Kind = plat::shell::RecordingLauncher::Request::Kind;

// What the automated browsers of a test did.
struct BrowserLog {
    // Counted in the constructor, so it tells a browser that was reused from one that was made
    // anew.
    int created = 0;
    int failingNavigates = 0; // the next this many Navigate calls fail
    int quits = 0;
    // Holds the addresses of successful calls; a Navigate that fails returns before it adds one.
    std::vector<QString> navigated;
};
// The class factory makes the browsers, so a test has no object to ask; they report here instead.
// SetUp clears it for each test.
BrowserLog g_log;

// An automated browser served in this process, as the desktop's would be.
class FakeBrowser
    : public plat::com::Object<
          FakeBrowser, plat::com::DispatchImpl<FakeBrowser, qm::IWebBrowser2, qm::kWebBrowserTable>,
          plat::com::ConnectionPointContainerImpl> {
public:
    // `s_last` is a plain pointer that holds no reference, so a test can watch the browser without
    // keeping it alive.
    FakeBrowser()
    {
        addConnectionPoint(&m_events);
        ++g_log.created;
        s_last = this;
    }
    ~FakeBrowser()
    {
        // A replacement may be made before the old browser is released. The old one's destructor
        // must then leave the pointer to the newer one alone.
        if (s_last == this)
            s_last = nullptr;
    }

    HRESULT Navigate(const Bstr& url, const Variant& flags, const Variant&, const Variant&,
                     const Variant&) override
    {
        // The count goes down with each failure: with 1 the next call fails and the one after it
        // works, with 2 a retry on a new browser fails as well.
        if (g_log.failingNavigates > 0) {
            --g_log.failingNavigates;
            return E_FAIL;
        }
        // Automation marks an omitted optional argument as a variant of type VT_ERROR, which
        // differs from an empty one.
        EXPECT_EQ(flags.vt, VT_ERROR); // the optional arguments are missing
        g_log.navigated.push_back(
            QString::fromUtf16(url.view().data(), qsizetype(url.view().size())));
        return S_OK;
    }
    HRESULT Quit() override
    {
        // Just counts the request. The object itself goes when its last reference is released, not
        // here.
        ++g_log.quits;
        return S_OK;
    }
    HRESULT get_Visible(VARIANT_BOOL* visible) override
    {
        *visible = m_visible;
        return S_OK;
    }
    HRESULT put_Visible(VARIANT_BOOL visible) override
    {
        m_visible = visible;
        return S_OK;
    }
    HRESULT get_HWND(LONG* window) override
    {
        *window = 0;
        return S_OK;
    }

    // The user closes the browser: it tells its hosts.
    void close()
    {
        // A host that hears OnQuit may release the last reference. Without this one the object
        // would be destroyed while `m_events` is still firing.
        const ComPtr<FakeBrowser> keep(this);
        m_events.fire(qm::kDispidOnQuit);
    }
    // Shows whether a host has subscribed to the events, without which it could not learn of
    // `close()`.
    std::size_t listeners() const { return m_events.sinkCount(); }
    bool visible() const { return m_visible == VARIANT_TRUE; }

    static FakeBrowser* s_last; // the browser made last, while it lives

private:
    plat::com::ConnectionPoint m_events{this, qm::kWebBrowserEvents2Iid,
                                        &qm::kWebBrowserEventsTable};
    VARIANT_BOOL m_visible = VARIANT_FALSE;
};
FakeBrowser* FakeBrowser::s_last = nullptr;

// A browser that serves the open-address conversation: it answers its window id.
class FakeDdeBrowser : public plat::shell::dde::Server {
public:
    // The items as received, quotes and commas included, so that tests can check the exact text
    // sent.
    std::vector<QByteArray> opened;
    std::vector<QByteArray> activated;

    bool servesTopic(const QString& topic) const override
    {
        return topic == QStringLiteral("WWW_OpenURL") || topic == QStringLiteral("WWW_Activate");
    }
    std::optional<QByteArray> request(const QString& topic, const QByteArray& item) override
    {
        (topic == QStringLiteral("WWW_OpenURL") ? opened : activated).push_back(item);
        // The answer is the four raw bytes of the integer, not its digits. A client that reads it
        // back gets 77, which then turns up in `browserWindowId()` and in the next open item.
        const qint32 window = 77;
        return QByteArray(reinterpret_cast<const char*>(&window), 4);
    }
};

class BrowserAccessTest : public qmtest::UtilsTest {
protected:
    void SetUp() override
    {
        g_log = {};
        // Each test registers its own ".htm" class, so what an earlier test looked up must not
        // decide this one.
        qm::internal::resetBrowserLookup();
    }
    void TearDown() override { qm::internal::resetBrowserLookup(); }

    // Makes `htmClass` the ".htm" class with an open command and, unless empty, a DDE application.
    static void registerHtm(const char* htmClass, const char* application)
    {
        using namespace plat::registry;
        // The default value of ".htm" names the class, and the commands hang under that class:
        // "webpage" leads to "webpage\shell\open". A failed ASSERT returns from this helper only;
        // the calling test goes on.
        ASSERT_EQ(setString(HKEY_CLASSES_ROOT, ".htm", "", htmClass), ERROR_SUCCESS);
        const std::string open = std::string(htmClass) + "\\shell\\open";
        ASSERT_EQ(setString(HKEY_CLASSES_ROOT, open + "\\command", "", "browser \"%1\""),
                  ERROR_SUCCESS);
        // With an empty name the key is left out altogether, which is a different case from a key
        // with an empty value.
        if (*application) {
            ASSERT_EQ(
                setString(HKEY_CLASSES_ROOT, open + "\\ddeexec\\application", "", application),
                ERROR_SUCCESS);
        }
    }
};

TEST_F(BrowserAccessTest, DefaultBrowserFromTheHtmClass)
{
    struct Row {
        const char* name;
        const char* htmClass; // null: no ".htm" key
        const char* application;
        const char* service;
        bool automation;
    };
    // Without a DDE application the answer falls back to "iexplore" and automation. A registered
    // name keeps its spelling in `service`, though it is compared without regard to case:
    // "IEXPLORE" still means automation, "Navigator" a conversation.
    const Row rows[] = {
        {"no .htm class", nullptr, "", "iexplore", true},
        {"no ddeexec application", "plainfile", "", "iexplore", true},
        {"automated browser, any case", "htmlfile", "IEXPLORE", "IEXPLORE", true},
        {"conversation browser", "webpage", "Navigator", "Navigator", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the link left by the row before. The class keys stay, but each row names a
        // different class, so they cannot be reached. The result is not checked because the first
        // row has nothing to delete.
        plat::registry::RegDeleteTree(plat::registry::HKEY_CLASSES_ROOT, ".htm");
        if (row.htmClass)
            registerHtm(row.htmClass, row.application);
        const qm::internal::DefaultBrowser found = qm::internal::findDefaultBrowser();
        EXPECT_EQ(found.service, QString::fromUtf8(row.service));
        EXPECT_EQ(found.automation, row.automation);
    }
}

TEST_F(BrowserAccessTest, ConversationBrowserThatDoesNotAnswerLeavesTheAddressToTheDesktop)
{
    // The class names a conversation browser, but no server is registered under that name, so the
    // conversation cannot start.
    registerHtm("webpage", "Navigator");
    qm::CBrowserAccess access;
    // 1 means that the address was taken by someone, here the desktop's launcher.
    EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/a")), 1);
    EXPECT_EQ(access.browserWindowId(), -1);
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].kind, Kind::Url);
    EXPECT_EQ(launcher.requests[0].target, QStringLiteral("https://example.org/a"));

    launcher.answer = plat::shell::kLaunchFailed;
    // With the desktop failing too there is nobody left, and the result turns to 0.
    EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/b")), 0);
}

TEST_F(BrowserAccessTest, ConversationBrowserGetsShortAddressesAndTheDesktopLongOnes)
{
    registerHtm("webpage", "Navigator");
    FakeDdeBrowser server;
    // The name is in lower case while the class says "Navigator", so the match must ignore case.
    // The pointer lets the test end the registration midway; `server` is declared first because
    // the registration holds its address.
    auto serve = std::make_unique<plat::shell::dde::ServerRegistration>(QStringLiteral("navigator"),
                                                                        &server);
    qm::CBrowserAccess access;

    EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/")), 1);
    EXPECT_TRUE(launcher.requests.empty());
    ASSERT_EQ(server.activated.size(), 1u);
    // The browser is activated before the address is sent, as the reply supplies the window id
    // that the open item needs.
    EXPECT_EQ(server.activated[0], QByteArray("0,0"));
    ASSERT_EQ(server.opened.size(), 1u);
    // The 77 in the item can come only from the answer to the activation, since this is the first
    // open request.
    EXPECT_EQ(server.opened[0], QByteArray("\"https://example.org/\",,77,"));
    EXPECT_EQ(access.browserWindowId(), 77);

    // The item "\"<url>\",,77," reaches 256 characters with a URL of 250.
    const QString longUrl = QStringLiteral("https://example.org/") + QString(230, u'x');
    ASSERT_EQ(longUrl.size(), 250);
    EXPECT_EQ(access.OpenUrl(longUrl), 1);
    EXPECT_EQ(server.opened.size(), 1u);
    // An address handed to the desktop leaves no known window, so the 77 from before is dropped.
    EXPECT_EQ(access.browserWindowId(), -1);
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].target, longUrl);

    // The browser goes away: its conversation is found dead and the desktop takes the address.
    serve.reset();
    EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/gone")), 1);
    // The long address and this one; the dead conversation costs no failure that the caller can
    // see.
    EXPECT_EQ(launcher.requests.size(), 2u);
    // A browser that comes back is talked to again.
    FakeDdeBrowser again;
    plat::shell::dde::ServerRegistration serveAgain(QStringLiteral("Navigator"), &again);
    EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/back")), 1);
    EXPECT_EQ(launcher.requests.size(), 2u);
    ASSERT_EQ(again.opened.size(), 1u);
    // The id was -1 after the long address, so this 77 was fetched afresh from the new server.
    EXPECT_EQ(again.opened[0], QByteArray("\"https://example.org/back\",,77,"));
}

TEST_F(BrowserAccessTest, AutomatedBrowserIsReusedRetriedAndForgottenWhenClosed)
{
    // Declared outside the inner block, so the class stays registered for as long as `access` may
    // ask for a browser.
    plat::com::ClassRegistration serve(qm::kInternetExplorerClsid,
                                       plat::com::makeClassFactory<FakeBrowser>());
    ASSERT_EQ(serve.result(), S_OK);
    {
        qm::CBrowserAccess access; // no ".htm" class: automation
        EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/1")), 1);
        EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/2")), 1);
        EXPECT_EQ(g_log.created, 1);
        ASSERT_NE(FakeBrowser::s_last, nullptr);
        // The fake starts hidden, so `OpenUrl` must have shown it.
        EXPECT_TRUE(FakeBrowser::s_last->visible());
        EXPECT_EQ(FakeBrowser::s_last->listeners(), 1u);

        // A browser that fails is given up for a new one, once.
        g_log.failingNavigates = 1;
        EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/3")), 1);
        // Address 3 fails on the first browser and is sent again to a second, within the same
        // call.
        EXPECT_EQ(g_log.created, 2);

        // The user closes it: the next address makes a new browser.
        FakeBrowser::s_last->close();
        EXPECT_FALSE(access.hasBrowser());
        EXPECT_EQ(FakeBrowser::s_last, nullptr); // nothing holds it any more
        EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/4")), 1);
        EXPECT_EQ(g_log.created, 3);

        // Failing on the new browser as well leaves the address to the desktop.
        g_log.failingNavigates = 2;
        EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/5")), 1);
        // The held browser fails, a fourth is made and fails too, and no fifth is tried.
        EXPECT_EQ(g_log.created, 4);
        EXPECT_FALSE(access.hasBrowser());
        ASSERT_EQ(launcher.requests.size(), 1u);
        EXPECT_EQ(launcher.requests[0].target, QStringLiteral("https://example.org/5"));

        // Giving up on address 5 does not switch automation off: with no browser held, this call
        // makes another.
        EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/6")), 1);
        // Neither the browsers that failed nor the one the user closed were asked to quit.
        EXPECT_EQ(g_log.quits, 0);
    }
    EXPECT_EQ(g_log.quits, 1); // the browser held at the end is asked to quit
    EXPECT_EQ(FakeBrowser::s_last, nullptr);
    // Address 5 is absent because both browsers refused it. Address 3 appears once, as its failed
    // attempt was not recorded.
    EXPECT_EQ(g_log.navigated, (std::vector<QString>{QStringLiteral("https://example.org/1"),
                                                     QStringLiteral("https://example.org/2"),
                                                     QStringLiteral("https://example.org/3"),
                                                     QStringLiteral("https://example.org/4"),
                                                     QStringLiteral("https://example.org/6")}));
}

// A class whose objects cannot be made.
class RefusingFactory : public plat::com::Object<RefusingFactory, IClassFactory> {
public:
    int tries = 0;
    HRESULT CreateInstance(IUnknown*, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        ++tries;
        return E_OUTOFMEMORY;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST_F(BrowserAccessTest, NoAutomatedBrowserLeavesTheAddressToTheDesktopAfterTwoTries)
{
    {
        // Held by the test as well, so that `tries` can still be read after the registration has
        // used it.
        const ComPtr<RefusingFactory> factory = plat::com::makeObject<RefusingFactory>();
        plat::com::ClassRegistration serve(qm::kInternetExplorerClsid, factory);
        qm::CBrowserAccess access;
        EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/refused")), 1);
        // A failed creation is retried like a failed Navigate: two attempts, then the desktop.
        EXPECT_EQ(factory->tries, 2);
        ASSERT_EQ(launcher.requests.size(), 1u);
        EXPECT_EQ(launcher.requests[0].target, QStringLiteral("https://example.org/refused"));
    }
    // Drops the request of the first part, so that the size checked below counts this part alone.
    launcher.requests.clear();
    qm::CBrowserAccess access; // the class is not registered at all
    EXPECT_EQ(access.OpenUrl(QStringLiteral("https://example.org/")), 1);
    EXPECT_FALSE(access.hasBrowser());
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].target, QStringLiteral("https://example.org/"));
}

} // namespace
