// SPDX-License-Identifier: MIT
#include "studio/mainframe.h"

#include "hostcommon/splash.h"
#include "platform/appfw/actions.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/resources.h"

#include <QIcon>
#include <QPixmap>

namespace qm::studio {

using namespace plat::appfw::ids;

// The program's icon and the main frame's menu, accelerators and toolbar.
constexpr unsigned kMainFrameIcon = 114;

CMainFrame::CMainFrame()
{
    if (const QImage* icon = plat::appfw::programResources().icon(kMainFrameIcon))
        setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
    // The document writes its own text into the pane; without one the pane stays empty.
    onUpdate(kDocumentPane, [](plat::appfw::CmdUI& ui) { ui.setText(QString()); });
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::onCreate()
{
    if (!createToolBar(kMainFrameIcon))
        return false;
    if (!setIndicators(
            {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL, kDocumentPane}))
        return false;
    qm::CSplashWnd::ShowSplash(this);
    return true;
}

void CMainFrame::onActivateApp(bool active)
{
    if (active)
        raise();
    MDIFrame::onActivateApp(active);
}

void CMainFrame::SetActiveDocument(CQuillmapDoc* document)
{
    if (document == m_activeDocument)
        return;
    m_activeDocument = document;
}

void CMainFrame::ClearActiveDocument(CQuillmapDoc* document)
{
    if (document == m_activeDocument)
        SetActiveDocument(nullptr);
}

void CMainFrame::UpdatePanes(int /*kind*/) {}

void CMainFrame::FocusNodeText() {}

void CMainFrame::FocusCaptionText() {}

void CMainFrame::FocusNodePropertiesField(int /*id*/) {}

void CMainFrame::SelectNodePropertiesText(int /*id*/, int /*start*/, int /*end*/) {}

} // namespace qm::studio
