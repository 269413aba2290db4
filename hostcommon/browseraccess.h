// SPDX-License-Identifier: MIT
// Opening web addresses in the user's browser and keeping to the same browser window. The default
// browser is found once per process in the registry (the ".htm" class): an automated browser
// object is driven through its interfaces (webbrowser.h) and watched for its end; a browser that
// serves the open-address conversation (platform/shell/dde.h) gets the address there; everything
// else, and every road that fails, goes to the desktop (qm::ShellOpen).
//
//   qm::CBrowserAccess browser;                  // one per program, for its lifetime
//   if (!browser.OpenUrl(QStringLiteral("https://example.org/")))
//       beep();
#pragma once

#include <QString>

#include "platform/com/comptr.h"
#include "platform/shell/dde.h"

namespace plat::com {
class EventSink;
}

namespace qm {

struct IWebBrowser2;

class CBrowserAccess {
public:
    CBrowserAccess();
    // Ends the conversations, stops listening to the browser and asks it to quit.
    ~CBrowserAccess();
    CBrowserAccess(const CBrowserAccess&) = delete;
    CBrowserAccess& operator=(const CBrowserAccess&) = delete;

    // Opens `url`: non-zero when some road took it (the desktop's answer when only it was left).
    int OpenUrl(const QString& url);
    // The browser's quit event: forget the browser, so that the next address makes a new one.
    void OnQuit();

    // The window id the browser reported for the last address; -1 after the desktop took one
    // instead of a conversation; 0 at first.
    qint32 browserWindowId() const { return m_browserWindowId; }
    // Whether an automated browser is held.
    bool hasBrowser() const { return m_browser != nullptr; }

private:
    bool connectDde();
    void disconnectDde();
    qint32 ddeActivate(qint32 id);
    bool ddeOpenUrl(const QString& url);
    int openUrlByAutomation(const QString& url);
    bool createBrowser();
    bool navigate(const QString& url);
    void showBrowserWindow();
    void releaseBrowser();

    bool m_conversationAlive = false;
    plat::com::ComPtr<IWebBrowser2> m_browser;
    plat::com::ComPtr<plat::com::EventSink> m_sink; // listens while m_eventCookie is not 0
    plat::shell::dde::Conversation m_openConversation = 0;
    plat::shell::dde::Conversation m_activateConversation = 0;
    qint32 m_browserWindowId = 0;
    DWORD m_eventCookie = 0;
};

namespace internal {

// The default browser as the registry tells it: the open-address conversation's service name and
// whether it is driven by automation ("iexplore", and any lookup that fails).
struct DefaultBrowser {
    QString service;
    bool automation = true;
};
DefaultBrowser findDefaultBrowser();
// Forgets the process's lookup and conversation instance, so that the next address looks again
// (tests change the registry between cases).
void resetBrowserLookup();

} // namespace internal

} // namespace qm
