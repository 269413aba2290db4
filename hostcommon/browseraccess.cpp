// SPDX-License-Identifier: MIT
#include "hostcommon/browseraccess.h"

#include <cstring>

#include <QApplication>
#include <QWidget>

#include "hostcommon/registryutils.h"
#include "hostcommon/urlutils.h"
#include "hostcommon/webbrowser.h"
#include "platform/appfw/waitcursor.h"
#include "platform/com/activation.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/registry/registry.h"

namespace qm {

namespace dde = plat::shell::dde;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Takes an address down a chain of roads: an automated browser object or a DDE conversation with
// the default browser, then the desktop when that road fails. OpenUrl first goes through
// connectDde, which runs the registry lookup through initDde; the result sits in one ProcessState
// for the whole process, while conversations, browser pointer and window id belong to each
// CBrowserAccess. The automation road never opens a conversation, so connectDde answers true there
// without any handle. A held browser is let go through releaseBrowser, which ends the event
// connection before the pointer is dropped.
constexpr int kDdeTimeoutMs = 10000;
// The longest item the open-address request takes, in characters, its end included.
constexpr int kMaxDdeItem = 256;
// The registry values are read into buffers of this many characters, the end included.
constexpr int kMaxRegistryText = 260;

// What every browser-access object of the process shares: the default browser is looked up once.
struct ProcessState {
    QString service;
    bool automation = false;
    dde::InstanceId ddeInstance = 0;
    // Stays 0 until a lookup has ended in a usable road, then 1; initDde skips all its work once
    // this is set.
    int initialised = 0;
};

ProcessState& processState()
{
    static ProcessState s;
    return s;
}

// Leaves `value` untouched on failure. A text of 259 characters still passes, one of 260 is
// refused, since the end needs the last place.
bool readClassesRootText(const QString& keyPath, QString& value)
{
    QString text;
    if (ReadClassesRootDefault(keyPath.toUtf8().constData(), text) !=
            plat::registry::ERROR_SUCCESS ||
        text.size() >= kMaxRegistryText)
        return false;
    value = text;
    return true;
}

int initDde()
{
    ProcessState& s = processState();
    if (s.initialised != 0)
        return s.initialised;
    const internal::DefaultBrowser browser = internal::findDefaultBrowser();
    // Stored before the instance is made, because connectDde reads the service name and the
    // automation flag from here on every later address. With automation no DDE instance is needed
    // and ddeInstance stays 0.
    s.service = browser.service;
    s.automation = browser.automation;
    if (s.automation)
        s.initialised = 1;
    else if (s.ddeInstance != 0 || dde::initialize(&s.ddeInstance))
        s.initialised = 1;
    return s.initialised; // a failure is tried again on the next address
}

// Exactly four bytes of an answer are a window id.
std::optional<qint32> windowIdOf(const std::optional<QByteArray>& answer)
{
    if (!answer || answer->size() != 4)
        return std::nullopt;
    qint32 id = 0;
    // Copied byte by byte because the answer's data need not be aligned for a qint32; the bytes
    // are taken in the machine's own order.
    std::memcpy(&id, answer->constData(), 4);
    return id;
}

} // namespace

namespace internal {

DefaultBrowser findDefaultBrowser()
{
    QString fileClass;
    QString command;
    QString application;
    // Each read depends on the one before: a class text of "htmlfile" leads to
    // "htmlfile\shell\open\command". The command only has to be present, its text goes unused. The
    // first failure ends the chain and falls to the automated default below.
    if (readClassesRootText(QStringLiteral(".htm"), fileClass) &&
        readClassesRootText(fileClass + QStringLiteral("\\shell\\open\\command"), command) &&
        readClassesRootText(fileClass + QStringLiteral("\\shell\\open\\ddeexec\\application"),
                            application))
        return {application,
                application.compare(QStringLiteral("iexplore"), Qt::CaseInsensitive) == 0};
    return {QStringLiteral("iexplore"), true};
}

void resetBrowserLookup()
{
    ProcessState& s = processState();
    // The instance id must be given back before the state is overwritten, as no other copy of it
    // is kept here.
    if (s.ddeInstance != 0)
        dde::uninitialize(s.ddeInstance);
    s = ProcessState();
}

} // namespace internal

CBrowserAccess::CBrowserAccess() = default;

CBrowserAccess::~CBrowserAccess()
{
    disconnectDde();
    if (m_browser) {
        // releaseBrowser clears m_browser, so a second reference is needed to call Quit. Listening
        // ends first, so the quit event no longer reaches an object under destruction.
        ComPtr<IWebBrowser2> browser = m_browser;
        releaseBrowser();
        browser->Quit();
    }
}

int CBrowserAccess::OpenUrl(const QString& url)
{
    if (connectDde()) {
        // Returns directly, since openUrlByAutomation has its own way to the desktop;
        // m_browserWindowId is not touched on this road.
        if (processState().automation)
            return openUrlByAutomation(url);
        // The id answered here goes into the open request that follows, so activation has to come
        // first.
        m_browserWindowId = ddeActivate(m_browserWindowId);
        if (ddeOpenUrl(url))
            return 1;
    }
    m_browserWindowId = -1;
    return ShellOpen(url) ? 1 : 0;
}

void CBrowserAccess::OnQuit()
{
    releaseBrowser();
}

bool CBrowserAccess::connectDde()
{
    if (!initDde())
        return false;
    const ProcessState& s = processState();
    if (s.automation)
        return true;
    if (m_conversationAlive) {
        if (dde::isAlive(m_openConversation))
            return true;
        // Both handles are dropped before new ones are made, and the window id goes back to 0
        // because it came from the conversation that ended.
        disconnectDde();
        m_browserWindowId = 0;
    }
    m_openConversation = dde::connect(s.ddeInstance, s.service, QStringLiteral("WWW_OpenURL"));
    m_activateConversation = dde::connect(s.ddeInstance, s.service, QStringLiteral("WWW_Activate"));
    // Only the open conversation decides. Without the activate one, ddeActivate answers 0 and
    // addresses are still sent.
    m_conversationAlive = m_openConversation != 0;
    if (!m_conversationAlive)
        disconnectDde(); // a lone activate conversation would be made again on every address
    return m_conversationAlive;
}

// May be called repeatedly: the handles are zeroed, so none is disconnected twice.
void CBrowserAccess::disconnectDde()
{
    if (m_openConversation != 0)
        dde::disconnect(m_openConversation);
    if (m_activateConversation != 0)
        dde::disconnect(m_activateConversation);
    m_openConversation = 0;
    m_activateConversation = 0;
    m_conversationAlive = false;
}

qint32 CBrowserAccess::ddeActivate(qint32 id)
{
    if (m_activateConversation == 0)
        return 0;
    // A window id of 0 gives the item "0,0", and -1 after a desktop opening gives "-1,0".
    const QByteArray item = QByteArray::number(id) + ",0";
    // An answer that is absent or not four bytes long keeps the id passed in.
    return windowIdOf(dde::request(m_activateConversation, item, kDdeTimeoutMs)).value_or(id);
}

bool CBrowserAccess::ddeOpenUrl(const QString& url)
{
    // The item is the quoted address, an empty field, the window id and a closing comma: five
    // characters besides address and id. With id 0, an address of 249 characters makes 255 and
    // passes; one of 250 makes 256 and goes to the desktop instead.
    const QString item = QLatin1Char('"') + url + QStringLiteral("\",,") +
                         QString::number(m_browserWindowId) + QLatin1Char(',');
    if (item.size() >= kMaxDdeItem)
        return false;
    const std::optional<qint32> id =
        windowIdOf(dde::request(m_openConversation, item.toUtf8(), kDdeTimeoutMs));
    // An id of 0 counts as a refusal, and m_browserWindowId is replaced only on success.
    if (!id || *id == 0)
        return false;
    m_browserWindowId = *id;
    return true;
}

int CBrowserAccess::openUrlByAutomation(const QString& url)
{
    plat::appfw::WaitCursor wait;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A browser the user closed fails here; the second try starts a new one.
        if (attempt > 0)
            releaseBrowser();
        // A held browser is reused and a new one made only when there is none. If the held one
        // fails to navigate, attempt 1 has released it, so createBrowser runs.
        if ((m_browser || createBrowser()) && navigate(url)) {
            showBrowserWindow();
            return 1;
        }
    }
    releaseBrowser();
    return ShellOpen(url) ? 1 : 0;
}

bool CBrowserAccess::createBrowser()
{
    const DWORD context = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
    ComPtr<IWebBrowser2> browser;
    if (FAILED(plat::com::CoCreateInstance(kInternetExplorerClsid, nullptr, context,
                                           IWebBrowser2::iid, browser.putVoid())) ||
        !browser)
        return false;
    m_browser = browser;
    // Without its events the browser still works; only its end goes unnoticed until it fails.
    const ComPtr<IConnectionPointContainer> container = m_browser.as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    if (container &&
        SUCCEEDED(container->FindConnectionPoint(kWebBrowserEvents2Iid, point.put()))) {
        // The handler captures `this`, so the connection must end before this object does; the
        // destructor sees to it through releaseBrowser.
        m_sink = plat::com::makeObject<plat::com::EventSink>(
            kWebBrowserEventsTable,
            [this](const plat::com::DispEntry& event, std::span<Variant* const>) {
                if (event.dispid == kDispidOnQuit)
                    OnQuit();
                return S_OK;
            });
        // A cookie of 0 marks "not listening", which releaseBrowser relies on to skip Unadvise.
        if (FAILED(point->Advise(static_cast<IDispatch*>(m_sink.get()), &m_eventCookie))) {
            m_eventCookie = 0;
            m_sink = nullptr;
        }
    }
    return true;
}

// Needs m_browser to be set. The length is passed explicitly, and the four optional arguments are
// marked as missing.
bool CBrowserAccess::navigate(const QString& url)
{
    return SUCCEEDED(m_browser->Navigate(
        Bstr(std::u16string_view(reinterpret_cast<const char16_t*>(url.utf16()),
                                 std::size_t(url.size()))),
        Variant::missing(), Variant::missing(), Variant::missing(), Variant::missing()));
}

void CBrowserAccess::showBrowserWindow()
{
    // Nothing of this step stops the address from having been opened.
    const ComPtr<IWebBrowserApp> app = m_browser.as<IWebBrowserApp>();
    if (!app)
        return;
    app->put_Visible(VARIANT_TRUE);
    LONG window = 0;
    if (FAILED(app->get_HWND(&window)) || window == 0)
        return;
    // Only this process's own top-level widgets are searched; a browser window elsewhere is just
    // made visible.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // internalWinId, unlike winId, does not create a native window for widgets that have none;
        // those give 0, which `window` cannot be here.
        if (widget->internalWinId() == WId(window)) {
            widget->showNormal();
            widget->raise();
            widget->activateWindow();
            return;
        }
    }
}

void CBrowserAccess::releaseBrowser()
{
    // Keep the browser and the sink alive while they are let go: this may run inside the
    // browser's own quit event.
    const ComPtr<IWebBrowser2> browser = std::exchange(m_browser, nullptr);
    const ComPtr<plat::com::EventSink> sink = std::exchange(m_sink, nullptr);
    if (!browser || m_eventCookie == 0) {
        m_eventCookie = 0;
        return;
    }
    // Only the cookie was kept, so the connection point is looked up again to end the connection.
    const ComPtr<IConnectionPointContainer> container = browser.as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    if (container && SUCCEEDED(container->FindConnectionPoint(kWebBrowserEvents2Iid, point.put())))
        point->Unadvise(m_eventCookie);
    m_eventCookie = 0;
}

} // namespace qm
