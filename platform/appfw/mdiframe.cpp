// SPDX-License-Identifier: MIT
#include "platform/appfw/mdiframe.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QStyle>

#include "platform/appfw/actions.h"
#include "platform/appfw/application.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/document.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/view.h"

namespace plat::appfw {

namespace {

// Runs the main window of a program with several documents and the child windows inside it.
// Showing a child places it once, and activating or closing it leads to childFramesChanged(),
// which picks the menu, tells the old and new view about the switch and refreshes the title. The
// main frame's list of weak pointers decides which children count; a window the area knows but the
// list lacks is ignored. Closing runs from the child: it may ask about unsaved changes, then
// detaches its view, lets the document close and leaves the list.
unsigned commandId(const QAction* action)
{
    bool ok = false;
    const unsigned id = action->data().toUInt(&ok);
    return ok ? id : 0;
}

// A menu counts as the Window menu when one of its items has an id in this closed range, whatever
// the menu is called.
bool isWindowCommand(unsigned id)
{
    return id >= ids::ID_WINDOW_NEW && id <= ids::ID_WINDOW_TILE_VERT;
}

} // namespace

// ---------------------------------------------------------------- MDIFrame

MDIFrame::MDIFrame(QWidget* parent)
    : FrameWnd(parent)
{
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setViewMode(QMdiArea::SubWindowView);
    setCentralWidget(m_mdiArea);
    // The signal also comes with a null window when none is active any more. The argument is
    // ignored because childFramesChanged() asks for the active child itself.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow*) { childFramesChanged(); });

    onCommand(
        ids::ID_WINDOW_CASCADE, [this] { m_mdiArea->cascadeSubWindows(); },
        [this](CmdUI& ui) { ui.enable(hasChildren()); });
    onCommand(
        ids::ID_WINDOW_TILE_HORZ, [this] { m_mdiArea->tileSubWindows(); },
        [this](CmdUI& ui) { ui.enable(hasChildren()); });
}

MDIFrame::~MDIFrame()
{
    // The area dies after this body; its signals must not reach a frame that is half gone.
    m_mdiArea->disconnect(this);
}

// ---------------------------------------------------------------- menus

void MDIFrame::updateMenu(QMenu* menu)
{
    bool windowMenu = false;
    for (QAction* a : menu->actions())
        windowMenu = windowMenu || isWindowCommand(commandId(a));
    if (windowMenu)
        updateWindowMenu(menu);
    FrameWnd::updateMenu(menu);
}

// Rebuilds the list from nothing at each update, so titles, order and the check mark are current.
// The menu owns the actions; if it was destroyed, the weak pointers are null and deleting them
// does nothing.
void MDIFrame::updateWindowMenu(QMenu* menu)
{
    for (const QPointer<QAction>& a : m_windowList)
        delete a.data();
    m_windowList.clear();
    const std::vector<MDIChildFrame*> children = childFrames();
    if (children.empty())
        return;
    m_windowList.push_back(menu->addSeparator());
    MDIChildFrame* active = activeChild();
    for (std::size_t i = 0; i < children.size(); ++i) {
        // The first nine entries get a digit as mnemonic: index 0 gives "&1" and index 8 "&9",
        // while index 9 gives a plain "10".
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
        QString title = children[i]->windowTitle();
        // A single ampersand would become a mnemonic: "R&D" must be written "R&&D" to show as it
        // is.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = menu->addAction(number + QLatin1Char(' ') + title);
        a->setCheckable(true);
        a->setChecked(children[i] == active);
        a->setStatusTip(commandPrompt(ids::AFX_IDM_FIRST_MDICHILD));
        // The action keeps a position and not a pointer, so a child deleted before the click is
        // not touched; activateChildAt() checks the position against the list of that moment.
        const int index = int(i);
        connect(a, &QAction::triggered, this, [this, index] { activateChildAt(index); });
        m_windowList.push_back(a);
    }
}

void MDIFrame::activateChildAt(int index)
{
    const std::vector<MDIChildFrame*> children = childFrames();
    if (index >= 0 && std::size_t(index) < children.size())
        children[std::size_t(index)]->activateFrame();
}

// ---------------------------------------------------------------- documents and views

bool MDIFrame::hasChildren() const
{
    return !childFrames().empty();
}

std::vector<MDIChildFrame*> MDIFrame::childFrames() const
{
    std::vector<MDIChildFrame*> out;
    // Children deleted elsewhere leave null entries that are skipped here, so a position in the
    // result need not be the same position in m_children.
    for (const QPointer<MDIChildFrame>& c : m_children)
        if (c)
            out.push_back(c.data());
    return out;
}

MDIChildFrame* MDIFrame::activeChild() const
{
    // currentSubWindow() still answers while the whole program is inactive, when activeSubWindow()
    // can be null.
    auto* current = dynamic_cast<MDIChildFrame*>(m_mdiArea->currentSubWindow());
    if (!current)
        return nullptr;
    // A child counts only while it is listed. During addSubWindow() it is not listed yet and
    // during removeSubWindow() no longer, so signals sent in those calls do not make it the active
    // child.
    const bool known = std::any_of(m_children.begin(), m_children.end(),
                                   [current](const auto& c) { return c == current; });
    return known ? current : nullptr;
}

View* MDIFrame::activeView() const
{
    MDIChildFrame* child = activeChild();
    return child ? child->view() : nullptr;
}

void MDIFrame::addChildFrame(MDIChildFrame* child)
{
    m_mdiArea->addSubWindow(child);
    m_children.emplace_back(child);
    // Maximising or restoring a child changes what the title says.
    connect(child, &QMdiSubWindow::windowStateChanged, this, [this] { onUpdateFrameTitle(); });
}

void MDIFrame::removeChildFrame(MDIChildFrame* child)
{
    // The entry goes before the area lets the window go: removal can activate another child and so
    // run childFramesChanged(), which must not find this one. Null entries are swept out on the
    // way.
    m_children.erase(std::remove_if(m_children.begin(), m_children.end(),
                                    [child](const auto& c) { return !c || c == child; }),
                     m_children.end());
    if (m_mdiArea->subWindowList().contains(child))
        m_mdiArea->removeSubWindow(child);
    childFramesChanged();
}

void MDIFrame::placeNewChild(MDIChildFrame* child)
{
    // The remembered state counts only when no other child is visible. Otherwise one maximised
    // window among the visible ones is enough to maximise the new one.
    bool maximise = m_lastClosedMaximized;
    int others = 0;
    for (MDIChildFrame* c : childFrames()) {
        if (c == child || !c->isVisible())
            continue;
        if (others++ == 0)
            maximise = false; // the windows open now decide, not the one closed before
        if (c->isMaximized())
            maximise = true;
    }
    if (maximise) {
        child->setWindowState(child->windowState() | Qt::WindowMaximized);
        return;
    }
    const QSize area = m_mdiArea->viewport()->size();
    const int step = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, child);
    // Each visible window moves the new one by a title bar's height, starting again after eight.
    // With a height of 24, two others give (48, 48), and eight others give (0, 0) again.
    const int offset = (others % 8) * step;
    // An area of 1000 by 600 gives 750 by 450. One 240 wide would give 180, so the minimum of 200
    // applies.
    child->setGeometry(offset, offset, std::max(area.width() * 3 / 4, 200),
                       std::max(area.height() * 3 / 4, 150));
}

void MDIFrame::onUpdateFrameTitle()
{
    MDIChildFrame* child = activeChild();
    if ((frameStyle() & FWS_ADDTOTITLE) && child && child->isMaximized())
        setWindowTitle(frameTitle());
    else
        FrameWnd::onUpdateFrameTitle();
}

// This can run more than once for one change, by the signal and by direct calls, so the menu and
// the views are touched only when something differs.
void MDIFrame::childFramesChanged()
{
    MDIChildFrame* active = activeChild();
    const std::vector<MDIChildFrame*> children = childFrames();
    // With children but none active, the one created last supplies the menu, so the frame does not
    // fall back to its own menu while documents are open.
    MDIChildFrame* menuSource = active ? active : (children.empty() ? nullptr : children.back());
    unsigned menuId = frameId();
    // A template whose resource id has no menu in the program's resources leaves the frame's own
    // menu in place.
    if (menuSource && menuSource->docTemplate() &&
        programResources().menu(menuSource->docTemplate()->resourceId()))
        menuId = menuSource->docTemplate()->resourceId();
    if (frameId() != 0 && menuId != currentMenuId())
        installMenu(menuId);

    View* now = active ? active->view() : nullptr;
    if (now != m_activeView) {
        View* before = m_activeView;
        // The new view is stored before the hooks run, so a hook that leads back here finds
        // nothing to change. The old view hears of the switch first. A view destroyed meanwhile
        // reads as null from m_activeView and gets no call.
        m_activeView = now;
        if (before)
            before->onActivateView(false, now, before);
        if (now)
            now->onActivateView(true, now, before);
    }
    onUpdateFrameTitle();
    requestUpdateUI();
}

// ---------------------------------------------------------------- commands and title

std::vector<CommandTarget*> MDIFrame::commandRoute() const
{
    // The order is the priority: the most specific target comes first. A view without a document
    // adds only itself.
    std::vector<CommandTarget*> route;
    MDIChildFrame* child = activeChild();
    if (View* view = child ? child->view() : nullptr) {
        route.push_back(view);
        if (Document* doc = view->document())
            route.push_back(doc);
    }
    if (child)
        route.push_back(child);
    route.push_back(const_cast<MDIFrame*>(this));
    if (Application* app = Application::instance())
        route.push_back(app);
    return route;
}

void MDIFrame::closeDocumentWindows()
{
    // childFrames() returns a copy, so children that leave m_children while closing do not disturb
    // the loop. A child that refuses to close does not stop the others.
    for (MDIChildFrame* child : childFrames())
        child->close();
}

// ---------------------------------------------------------------- MDIChildFrame

MDIChildFrame::MDIChildFrame(QWidget* parent)
    : QMdiSubWindow(parent)
{
    // Qt deletes the closed window later, from the event loop, so closeEvent() can still use its
    // members after the base class accepted the close.
    setAttribute(Qt::WA_DeleteOnClose);
}

MDIChildFrame::~MDIChildFrame() = default;

Document* MDIChildFrame::document() const
{
    return m_view ? m_view->document() : nullptr;
}

MDIFrame* MDIChildFrame::mainFrame() const
{
    // The area puts its sub-windows under its viewport, so the main frame is several parents up
    // and has to be searched for.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<MDIFrame*>(w))
            return frame;
    return nullptr;
}

void MDIChildFrame::setView(View* view, MultiDocTemplate* docTemplate)
{
    m_view = view;
    m_template = docTemplate;
    setWidget(view);
}

void MDIChildFrame::onUpdateFrameTitle()
{
    if (Document* doc = document())
        setWindowTitle(doc->title());
}

void MDIChildFrame::activateFrame()
{
    show();
    if (QMdiArea* area = mdiArea())
        area->setActiveSubWindow(this);
    // Activating the child that is active already need not send a signal, so the frame is told
    // directly.
    if (MDIFrame* main = mainFrame())
        main->childFramesChanged();
}

void MDIChildFrame::closeEvent(QCloseEvent* event)
{
    Document* doc = document();
    // With two views on a document, closing one asks nothing; only the last one does. While the
    // document itself is closing, the question is left out.
    if (doc && !doc->isClosing() && doc->views().size() == 1 && !doc->saveModified()) {
        event->ignore();
        return;
    }
    // Looked up first, because the way to the main frame leads through parents that the window
    // loses when it leaves the area.
    MDIFrame* main = mainFrame();
    // The base class closes the view widget too, which can refuse; then the child stays listed and
    // keeps its document.
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // The view is detached before the test below, which asks whether the document has views left.
    // The isClosing() test keeps onCloseDocument() from being entered during a close already under
    // way.
    if (m_view)
        m_view->setDocument(nullptr);
    if (doc && doc->views().empty() && !doc->isClosing())
        doc->onCloseDocument();
    if (main) {
        // placeNewChild() reads this when the next window opens with no other visible.
        main->m_lastClosedMaximized = isMaximized();
        main->removeChildFrame(this);
    }
}

void MDIChildFrame::showEvent(QShowEvent* event)
{
    // Only the first show places the window; when it is hidden and shown again it keeps the size
    // the user gave it.
    if (!m_placed) {
        m_placed = true;
        if (MDIFrame* main = mainFrame())
            main->placeNewChild(this);
    }
    QMdiSubWindow::showEvent(event);
}

} // namespace plat::appfw
