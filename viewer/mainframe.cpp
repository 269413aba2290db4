// SPDX-License-Identifier: MIT
#include "viewer/mainframe.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>

#include "hostcommon/splash.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/document.h"
#include "platform/appfw/resources.h"
#include "viewer/app.h"
#include "viewer/doc.h"
#include "viewer/spotlightbar.h"
#include "viewer/view.h"

namespace qm::viewer {

CMainFrame::CMainFrame()
    : m_spotlight(std::make_unique<CSpotlightBar>())
{
    // Other viewers find this window by its class name.
    setObjectName(QString::fromLatin1(kInstanceClass));
    if (const QImage* icon = plat::appfw::programResources().icon(kFrameIcon))
        setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
    // Palette changes need no forwarding here: the control draws in true colour and has no
    // palette to realise.
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::onCreate()
{
    if (!m_spotlight->Create(*this))
        return false;
    if (!setIndicators({plat::appfw::ids::ID_SEPARATOR, kNodesPane}))
        return false;
    SplashOptions splash;
    splash.bitmapId = kSplashBitmap;
    splash.intervalMs = kSplashMs;
    splash.centreOverParent = true;
    splash.onHidden = [] {
        if (CDrifterApp* app = CDrifterApp::instance())
            app->ShowWelcomeDialog();
    };
    qm::CSplashWnd::ShowSplash(this, std::move(splash));
    return true;
}

void CMainFrame::onUpdateFrameTitle()
{
    plat::appfw::Document* doc = document();
    if (doc && !doc->pathName().isEmpty())
        setWindowTitle(doc->title() + QStringLiteral(" - ") + frameTitle());
    else
        setWindowTitle(frameTitle());
}

std::vector<plat::appfw::CommandTarget*> CMainFrame::commandRoute() const
{
    std::vector<plat::appfw::CommandTarget*> route = SDIFrame::commandRoute();
    route.insert(route.begin(), m_spotlight.get());
    return route;
}

CDrifterView* CMainFrame::drifterView() const
{
    return dynamic_cast<CDrifterView*>(view());
}

bool CMainFrame::OnIsOpened(const QString& path)
{
    CDrifterApp* app = CDrifterApp::instance();
    if (!app || !app->IsPathOpen(path))
        return false;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    return true;
}

QLabel* CMainFrame::messagePane() const
{
    // The message pane is the status bar's one label that is not a fixed pane.
    QLabel* nodes = pane(kNodesPane);
    for (QLabel* label : statusBar()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label != nodes)
            return label;
    return nullptr;
}

void CMainFrame::ShowNodeUrl(const QString& text)
{
    if (!text.isEmpty()) {
        setMessageText(text);
        return;
    }
    // Over empty space the pane is empty, not the idle message.
    if (QLabel* label = messagePane())
        label->clear();
}

QString CMainFrame::nodeUrlText() const
{
    QLabel* label = messagePane();
    return label ? label->text() : QString();
}

} // namespace qm::viewer
