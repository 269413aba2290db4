// SPDX-License-Identifier: MIT
#include "studio/app/mainframe.h"

#include "hostcommon/splash.h"
#include "platform/appfw/actions.h"
#include "platform/appfw/application.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/profile.h"
#include "platform/appfw/resources.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/panes/colorpalettepage.h"
#include "studio/panes/dockstate.h"
#include "studio/panes/imagepalettepane.h"
#include "studio/app/propertypanes.h"
#include "studio/res/ids.h"
#include "studio/res/panedialogs.h"
#include "studio/data/settings.h"
#include "studio/app/findreplacedlg.h"
#include "studio/app/undomanager.h"

#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProxyStyle>

namespace qm::studio {

using namespace plat::appfw::ids;

// The program's icon and the main frame's menu, accelerators and toolbar.

// The bars' commands and title strings, and the panes' Text fields.

namespace {

// The separators between docked bars are the bars' 5-pixel sizing edges.
class FrameStyle : public QProxyStyle {
public:
    // Builds a base style anew from the name of the application's style. The QProxyStyle
    // constructor that takes a style object would become its owner, and the application's own
    // style would then be deleted along with this frame.
    FrameStyle()
        : QProxyStyle(QApplication::style()->name())
    {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_DockWidgetSeparatorExtent)
            return qm::panes::kBarEdgeWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Null when there is no application or its profile is not set. Both callers handle that:
// loadBarStates leaves the bars as createBars placed them, and saveBarStates returns false.
plat::appfw::Profile* applicationProfile()
{
    plat::appfw::Application* app = plat::appfw::Application::instance();
    return app && app->profile().isSet() ? &app->profile() : nullptr;
}

QString barStateProfile()
{
    return QString::fromLatin1(kBarStateProfile);
}

void showAndFocus(qm::panes::cdxCDynamicBar* bar, int id)
{
    if (!bar)
        return;
    // isHidden asks for the bar's own state. isVisible would also be false for a bar that merely
    // waits for its frame to be shown.
    if (bar->isHidden())
        bar->show();
    if (QWidget* field = bar->dialog() ? bar->dialog()->item(id) : nullptr)
        field->setFocus(Qt::OtherFocusReason);
}

} // namespace

CMainFrame::CMainFrame()
{
    if (const QImage* icon = plat::appfw::programResources().icon(kMainFrame))
        setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
    // The document writes its own text into the pane; without one the pane stays empty.
    onUpdate(kDocumentPane, [](plat::appfw::CmdUI& ui) { ui.setText(QString()); });
    // The bars do not exist until onCreate, so the table holds pointers to the members and each
    // command reads its member when it runs. Capturing the bar itself here would capture null for
    // good.
    const std::pair<unsigned, QPointer<qm::panes::cdxCDynamicBar> CMainFrame::*> toggles[] = {
        {kCmdNodeProperties, &CMainFrame::m_nodeBar},
        {kCmdCaptionProperties, &CMainFrame::m_captionBar},
        {kCmdGlobalProperties, &CMainFrame::m_globalBar}};
    for (const auto& toggle : toggles) {
        // A copy: older compilers cannot capture a structured binding.
        const auto member = toggle.second;
        onCommand(
            toggle.first, [this, member] { toggleBar(this->*member); },
            [this, member](plat::appfw::CmdUI& ui) {
                const qm::panes::cdxCDynamicBar* bar = this->*member;
                ui.setCheck(bar && !bar->isHidden() ? 1 : 0);
            });
    }
}

CMainFrame::~CMainFrame()
{
    // The buttons find no pop-up from now on; the pop-ups close before the frame goes.
    qm::panes::setFramePalettePopup(qm::panes::PaletteKind::Color, nullptr);
    qm::panes::setFramePalettePopup(qm::panes::PaletteKind::Image, nullptr);
    m_colorPopup.reset();
    m_imagePopup.reset();
}

// The order matters: loadBarStates works on the bars that createBars made. A false return leaves
// before any bar, pop-up or find window exists, so the methods below must test their pointers.
bool CMainFrame::onCreate()
{
    if (!createToolBar(kMainFrame))
        return false;
    if (!setIndicators(
            {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL, kDocumentPane}))
        return false;
    createBars();
    loadBarStates();
    createPalettePopups();
    m_find = new FindReplaceDialog(this);
    // SetActiveDocument skips windows that are not made yet, so the find window gets the present
    // document here, which may be null.
    m_find->SetDocument(m_activeDocument);
    qm::CSplashWnd::ShowSplash(this);
    return true;
}

void CMainFrame::createPalettePopups()
{
    CQuillmapStudioApp* app = CQuillmapStudioApp::instance();
    // The cast gives null both for a null document and for one of another class. The sources below
    // then answer null, or 0 steps, and do not touch it.
    const auto studioDoc = [](plat::appfw::Document* d) { return dynamic_cast<CQuillmapDoc*>(d); };
    qm::panes::ColorPalettePage::Sources colours;
    colours.documentColors = [studioDoc](plat::appfw::Document* d) -> const ColorPalettes* {
        CQuillmapDoc* doc = studioDoc(d);
        return doc ? &doc->colors() : nullptr;
    };
    colours.recent = app ? &app->recentColors() : nullptr;
    colours.folder = installPaths().colorPalettesPath;
    // A step opened while Custom Color was up raises the history's counter.
    colours.undoSteps = [studioDoc](plat::appfw::Document* d) -> long {
        CQuillmapDoc* doc = studioDoc(d);
        return doc ? doc->undoManager().counter() : 0;
    };
    m_colorPopup = std::make_unique<qm::panes::ColorPalettePage>(this, std::move(colours));

    qm::panes::CImagePalettePane::Sources images;
    images.documentImages = [studioDoc](plat::appfw::Document* d) -> CImageCollection* {
        CQuillmapDoc* doc = studioDoc(d);
        return doc ? &doc->images() : nullptr;
    };
    images.recent = app ? &app->recentImages() : nullptr;
    images.folder = installPaths().imagePalettesPath;
    m_imagePopup = std::make_unique<qm::panes::CImagePalettePane>(this, std::move(images));

    qm::panes::setFramePalettePopup(qm::panes::PaletteKind::Color, m_colorPopup.get());
    qm::panes::setFramePalettePopup(qm::panes::PaletteKind::Image, m_imagePopup.get());
}

void CMainFrame::createBars()
{
    auto* style = new FrameStyle;
    // QWidget::setStyle does not take ownership, so the frame is made the style's parent and
    // deletes it.
    style->setParent(this);
    setStyle(style);
    // Bars move at once, never tabbed over each other.
    setDockOptions({});
    using qm::panes::cdxCDynamicBar;
    using qm::panes::cdxCDynamicBarDlg;
    // Wraps a pane in a bar and limits with `areas` the sides where it may dock. The bar ids are
    // the ones loadBarStates hands to loadDockState, so a further bar needs its id there too, and
    // a place in bars().
    const auto make = [this](cdxCDynamicBarDlg* pane, unsigned barId, unsigned titleId,
                             Qt::DockWidgetAreas areas) {
        auto* bar = new cdxCDynamicBar(pane);
        bar->Create(plat::appfw::loadString(titleId), this, barId);
        bar->EnableDocking(areas);
        return bar;
    };
    m_nodePane = new qm::panes::CNodePropertiesPane;
    m_nodeBar = make(m_nodePane, kNodePropertiesBar, kIdsNodePropertiesTitle,
                     Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    addDockWidget(Qt::BottomDockWidgetArea, m_nodeBar, Qt::Vertical);
    m_globalPane = new qm::panes::GlobalPropertiesPane;
    m_globalBar = make(m_globalPane, kGlobalPropertiesBar, kIdsGlobalPropertiesTitle,
                       Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, m_globalBar, Qt::Horizontal);
    m_captionPane = new qm::panes::CaptionPropertiesPane;
    m_captionBar = make(m_captionPane, kCaptionPropertiesBar, kIdsCaptionPropertiesTitle,
                        Qt::AllDockWidgetAreas);
    // Beside the Node Properties bar, in its row.
    splitDockWidget(m_nodeBar, m_captionBar, Qt::Horizontal);
    m_captionBar->hide();
    m_globalBar->hide();
}

// The bars that exist, in one fixed order, for loading the sizes and for capturing or applying the
// dock state. A QPointer turns null when its bar is deleted, so a bar that is gone is left out.
std::vector<qm::panes::CSizingControlBar*> CMainFrame::bars() const
{
    std::vector<qm::panes::CSizingControlBar*> list;
    for (qm::panes::cdxCDynamicBar* bar :
         {m_nodeBar.data(), m_captionBar.data(), m_globalBar.data()})
        if (bar)
            list.push_back(bar);
    return list;
}

void CMainFrame::loadBarStates()
{
    const plat::appfw::Profile* profile = applicationProfile();
    if (!profile)
        return;
    // The sizes first, so that the bars stand at their sizes wherever the state puts them.
    for (qm::panes::CSizingControlBar* bar : bars())
        bar->LoadState(*profile, barStateProfile());
    // With no usable state the bars keep the default places from createBars, at the sizes just
    // loaded.
    if (const auto state = qm::panes::loadDockState(
            *profile, barStateProfile(),
            {kNodePropertiesBar, kCaptionPropertiesBar, kGlobalPropertiesBar}))
        qm::panes::applyDockState(this, bars(), *state);
}

bool CMainFrame::saveBarStates()
{
    plat::appfw::Profile* profile = applicationProfile();
    if (!profile)
        return false;
    // Both writes run before their results are joined, so a refused size does not keep the dock
    // state from being written.
    const bool sizes =
        qm::panes::CSizingControlBar::SaveAllStates(this, *profile, barStateProfile());
    const bool state = qm::panes::saveDockState(*profile, barStateProfile(),
                                                qm::panes::captureDockState(this, bars()));
    return sizes && state;
}

void CMainFrame::toggleBar(qm::panes::CSizingControlBar* bar)
{
    if (bar)
        bar->setVisible(bar->isHidden());
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The base class decides first. A refused close leaves the event unaccepted, and nothing is
    // written for a frame that stays open.
    MDIFrame::closeEvent(event);
    if (event->isAccepted())
        saveBarStates();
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
    // Stored before the panes are told, so a pane that asks for ActiveDocument during its refresh
    // gets the new one. Each window is tested because the call may come before onCreate has made
    // it.
    m_activeDocument = document;
    if (m_nodePane)
        m_nodePane->SetDocument(document);
    if (m_globalPane)
        m_globalPane->SetDocument(document);
    if (m_captionPane)
        m_captionPane->SetDocument(document);
    if (m_colorPopup)
        m_colorPopup->SetDocument(document);
    if (m_imagePopup)
        m_imagePopup->SetDocument(document);
    if (m_find)
        m_find->SetDocument(document);
}

void CMainFrame::ClearActiveDocument(CQuillmapDoc* document)
{
    if (document == m_activeDocument)
        SetActiveDocument(nullptr);
}

void CMainFrame::HoldPanes(bool hold)
{
    if (hold) {
        // Holds nest: two live PaneRefreshHold objects count 2, and the panes are refreshed when
        // the last of them ends.
        ++m_panesHeld;
        return;
    }
    // A release without a hold is ignored, so the count cannot fall below 0. An inner release only
    // lowers it.
    if (m_panesHeld == 0 || --m_panesHeld > 0)
        return;
    // The count is 0 by now, so UpdatePanes refreshes instead of noting the kind again. The mask
    // is emptied first, so a hold begun during these refreshes starts with none. Example: kinds 3,
    // 1 and 1 asked for during a hold set bits 1 and 3, a mask of 10, and the loop calls
    // UpdatePanes(1) and then UpdatePanes(3), once each.
    const unsigned kinds = std::exchange(m_heldKinds, 0);
    for (int kind = 0; kind < 32; ++kind)
        if (kinds & (1u << kind))
            UpdatePanes(kind);
}

void CMainFrame::OnFind()
{
    if (m_find)
        m_find->ShowFind();
}

void CMainFrame::UpdatePanes(int kind)
{
    // The selection or the tree changed: the toolbar's buttons and the status bar follow at
    // once, not at the next key or button (the control reports a click after the button's
    // release, when the release's own pass has run).
    requestUpdateUI();
    if (m_panesHeld > 0) {
        // A shift outside 0 to 31 is undefined for this 32-bit mask, so other kinds are dropped.
        if (kind >= 0 && kind < 32)
            m_heldKinds |= 1u << kind;
        return;
    }
    if (kind == 0) {
        if (m_captionPane)
            m_captionPane->Refresh();
        if (m_globalPane)
            m_globalPane->Refresh();
    }
    if ((kind == 0 || kind == 1) && m_nodePane)
        m_nodePane->Refresh();
    if (kind == 1 && m_find)
        m_find->Refresh();
    if (kind == 2 && m_colorPopup)
        m_colorPopup->Refresh(2);
    else if (kind == 3 && m_imagePopup)
        m_imagePopup->Refresh(2);
}

void CMainFrame::FocusNodeText()
{
    showAndFocus(m_nodeBar, kNodeTextField);
}

void CMainFrame::FocusCaptionText()
{
    showAndFocus(m_captionBar, kCaptionTextField);
}

void CMainFrame::FocusNodePropertiesField(int id)
{
    showAndFocus(m_nodeBar, id);
}

void CMainFrame::SelectNodePropertiesText(int id, int start, int end)
{
    if (!m_nodeBar)
        return;
    if (m_nodeBar->isHidden())
        m_nodeBar->show();
    QWidget* field = m_nodeBar->dialog() ? m_nodeBar->dialog()->item(id) : nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        // setSelection takes a length, not an end: 3 and 7 select four characters.
        line->setSelection(start, end - start);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(field)) {
        QTextCursor cursor = text->textCursor();
        // The first call puts anchor and caret at `start`; the second moves only the caret to
        // `end`. textCursor returned a copy, so the edit itself changes only with setTextCursor.
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        text->ensureCursorVisible();
    }
}

} // namespace qm::studio
