// SPDX-License-Identifier: MIT
#include "platform/appfw/mdiframe.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include "platform/appfw/accelerators.h"
#include "platform/appfw/application.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/document.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/recentfiles.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/view.h"

namespace plat::appfw {

namespace {

// The command id an action carries; 0 for separators, sub-menus and the window list.
unsigned commandId(const QAction* action)
{
    bool ok = false;
    const unsigned id = action->data().toUInt(&ok);
    return ok ? id : 0;
}

bool isWindowCommand(unsigned id)
{
    return id >= ids::ID_WINDOW_NEW && id <= ids::ID_WINDOW_TILE_VERT;
}

} // namespace

// Watches the input the application sees: any key, button or wheel event asks for an update-UI
// pass, and the lock keys toggle their panes.
class MDIFrame::InputWatch : public QObject {
public:
    explicit InputWatch(MDIFrame* frame)
        : m_frame(frame)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const int k = key->key();
            if ((k == Qt::Key_CapsLock || k == Qt::Key_NumLock || k == Qt::Key_ScrollLock) &&
                !key->isAutoRepeat() && !isPropagation(watched, event))
                m_frame->onLockKey(k);
            m_frame->requestUpdateUI();
            break;
        }
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            m_frame->requestUpdateUI();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // An ignored key event travels up to the parents, and the application's filters see it at
    // every step; a lock key counts once.
    bool isPropagation(QObject* watched, const QEvent* event)
    {
        const bool again = event == m_lastEvent && m_lastReceiver && watched != m_lastReceiver &&
                           watched->isWidgetType() && m_lastReceiver->isWidgetType() &&
                           static_cast<QWidget*>(watched)->isAncestorOf(
                               static_cast<QWidget*>(m_lastReceiver.data()));
        m_lastEvent = event;
        m_lastReceiver = watched;
        return again;
    }

    MDIFrame* m_frame;
    const QEvent* m_lastEvent = nullptr;
    QPointer<QObject> m_lastReceiver;
};

// ---------------------------------------------------------------- MDIFrame

MDIFrame::MDIFrame(QWidget* parent)
    : QMainWindow(parent)
    , m_router([this] { return commandRoute(); })
{
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setViewMode(QMdiArea::SubWindowView);
    setCentralWidget(m_mdiArea);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow*) { childFramesChanged(); });

    m_actions = std::make_unique<CommandActions>(this, [this](unsigned id) { executeCommand(id); });

    m_updateTimer = new QTimer(this);
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(0);
    connect(m_updateTimer, &QTimer::timeout, this, [this] { updateControlBars(); });

    m_inputWatch = std::make_unique<InputWatch>(this);
    qApp->installEventFilter(m_inputWatch.get());

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                const bool active = state == Qt::ApplicationActive;
                if (active == m_appActive)
                    return;
                m_appActive = active;
                onActivateApp(active);
            });

    onCommand(
        ids::ID_WINDOW_CASCADE, [this] { m_mdiArea->cascadeSubWindows(); },
        [this](CmdUI& ui) { ui.enable(hasChildren()); });
    onCommand(
        ids::ID_WINDOW_TILE_HORZ, [this] { m_mdiArea->tileSubWindows(); },
        [this](CmdUI& ui) { ui.enable(hasChildren()); });
    onCommand(
        ids::ID_VIEW_TOOLBAR, [this] { m_toolBar->setHidden(!m_toolBar->isHidden()); },
        [this](CmdUI& ui) {
            ui.enable(m_toolBar != nullptr);
            ui.setCheck(m_toolBar && !m_toolBar->isHidden() ? 1 : 0);
        });
    onCommand(
        ids::ID_VIEW_STATUS_BAR, [this] { statusBar()->setHidden(!statusBar()->isHidden()); },
        [this](CmdUI& ui) {
            QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
            ui.enable(bar != nullptr);
            ui.setCheck(bar && !bar->isHidden() ? 1 : 0);
        });
    onUpdate(ids::ID_INDICATOR_CAPS, [this](CmdUI& ui) { ui.enable(m_capsLock); });
    onUpdate(ids::ID_INDICATOR_NUM, [this](CmdUI& ui) { ui.enable(m_numLock); });
    onUpdate(ids::ID_INDICATOR_SCRL, [this](CmdUI& ui) { ui.enable(m_scrollLock); });
}

MDIFrame::~MDIFrame()
{
    // The area and the bars die after this body; their signals must not reach a frame that is
    // half gone.
    m_mdiArea->disconnect(this);
    if (m_toolBar)
        m_toolBar->disconnect(this);
    m_updateTimer->stop();
    m_accelerators.reset();
    m_inputWatch.reset();
}

bool MDIFrame::loadFrame(unsigned resourceId, unsigned style)
{
    if (!programResources().menu(resourceId))
        return false;
    m_frameId = resourceId;
    m_style = style;
    m_title = loadString(resourceId).section(QLatin1Char('\n'), 0, 0);
    if (m_title.isEmpty())
        if (Application* app = Application::instance())
            m_title = app->appName();
    installMenu(resourceId);
    m_accelerators = std::make_unique<AcceleratorTranslator>(
        this, m_router, [this] { return acceleratorTableId(); });
    // The program's message filter sees every event before the accelerators do.
    if (Application* app = Application::instance())
        app->raiseMessageFilter();
    onUpdateFrameTitle();
    if (!onCreate())
        return false;
    requestUpdateUI();
    return true;
}

void MDIFrame::onActivateApp(bool) {}

// ---------------------------------------------------------------- menus

void MDIFrame::installMenu(unsigned menuId)
{
    const Menu* menu = programResources().menu(menuId);
    if (!menu)
        return;
    m_currentMenuId = menuId;
    for (QMenu* top : m_actions->buildMenuBar(menuBar(), *menu))
        prepareMenu(top);
}

void MDIFrame::prepareMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
    for (QMenu* sub : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        prepareMenu(sub);
}

void MDIFrame::updateMenu(QMenu* menu)
{
    Application* app = Application::instance();
    bool windowMenu = false;
    bool recentFiles = false;
    for (QAction* a : menu->actions()) {
        const unsigned id = commandId(a);
        windowMenu = windowMenu || isWindowCommand(id);
        recentFiles = recentFiles || (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16);
    }
    if (recentFiles && app && app->recentFileList())
        app->recentFileList()->updateMenu(menu,
                                          [this](unsigned id) { return m_actions->action(id); });
    if (windowMenu)
        updateWindowMenu(menu);
    updateActions(menu->actions());
}

void MDIFrame::updateActions(const QList<QAction*>& actions)
{
    for (QAction* a : actions) {
        const unsigned id = commandId(a);
        if (id == 0)
            continue;
        CmdUI ui(id);
        m_router.update(ui);
        m_actions->apply(ui);
    }
}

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
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
        QString title = children[i]->windowTitle();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = menu->addAction(number + QLatin1Char(' ') + title);
        a->setCheckable(true);
        a->setChecked(children[i] == active);
        a->setStatusTip(commandPrompt(ids::AFX_IDM_FIRST_MDICHILD));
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

// ---------------------------------------------------------------- bars

bool MDIFrame::createToolBar(unsigned toolbarId)
{
    const Toolbar* resource = programResources().toolbar(toolbarId);
    if (!resource)
        return false;
    if (!m_toolBar) {
        m_toolBar = new QToolBar(this);
        m_toolBar->setObjectName(QString::number(ids::ID_VIEW_TOOLBAR));
        m_toolBar->setMovable(true);
        m_toolBar->setIconSize(QSize(resource->cellWidth, resource->cellHeight));
        addToolBar(Qt::TopToolBarArea, m_toolBar);
        connect(m_toolBar, &QToolBar::visibilityChanged, this, [this] { requestUpdateUI(); });
    }
    m_actions->buildToolBar(m_toolBar, *resource);
    requestUpdateUI();
    return true;
}

bool MDIFrame::setIndicators(const std::vector<unsigned>& paneIds)
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QString::number(ids::ID_VIEW_STATUS_BAR));
    for (Pane& p : m_panes)
        delete p.label;
    m_panes.clear();
    bool ok = true;
    for (unsigned id : paneIds) {
        if (id == ids::ID_SEPARATOR) {
            if (!m_messagePane) {
                m_messagePane = new QLabel(bar);
                bar->addWidget(m_messagePane, 1);
                setMessageText({});
            }
            continue;
        }
        if (!hasString(id)) {
            ok = false;
            continue;
        }
        Pane p;
        p.id = id;
        p.text = loadString(id);
        p.label = new QLabel(p.text, bar);
        p.label->setContentsMargins(0, 0, 0, 0);
        p.label->setAlignment(Qt::AlignCenter);
        p.label->setFixedWidth(p.label->fontMetrics().horizontalAdvance(p.text));
        bar->addPermanentWidget(p.label);
        m_panes.push_back(p);
    }
    requestUpdateUI();
    return ok;
}

QLabel* MDIFrame::pane(unsigned id) const
{
    for (const Pane& p : m_panes)
        if (p.id == id)
            return p.label;
    return nullptr;
}

void MDIFrame::setPaneText(unsigned id, const QString& text)
{
    for (Pane& p : m_panes)
        if (p.id == id) {
            p.text = text;
            p.label->setText(text);
        }
}

void MDIFrame::setMessageText(const QString& text)
{
    if (m_messagePane)
        m_messagePane->setText(text.isEmpty() ? loadString(IDS_FW_READY) : text);
}

QString MDIFrame::messageText() const
{
    return m_messagePane ? m_messagePane->text() : QString();
}

void MDIFrame::onLockKey(int key)
{
    if (key == Qt::Key_CapsLock)
        m_capsLock = !m_capsLock;
    else if (key == Qt::Key_NumLock)
        m_numLock = !m_numLock;
    else
        m_scrollLock = !m_scrollLock;
}

// ---------------------------------------------------------------- documents and views

bool MDIFrame::hasChildren() const
{
    return !childFrames().empty();
}

std::vector<MDIChildFrame*> MDIFrame::childFrames() const
{
    std::vector<MDIChildFrame*> out;
    for (const QPointer<MDIChildFrame>& c : m_children)
        if (c)
            out.push_back(c.data());
    return out;
}

MDIChildFrame* MDIFrame::activeChild() const
{
    auto* current = dynamic_cast<MDIChildFrame*>(m_mdiArea->currentSubWindow());
    if (!current)
        return nullptr;
    const bool known = std::any_of(m_children.begin(), m_children.end(),
                                   [current](const auto& c) { return c == current; });
    return known ? current : nullptr;
}

View* MDIFrame::activeView() const
{
    MDIChildFrame* child = activeChild();
    return child ? child->view() : nullptr;
}

Document* MDIFrame::activeDocument() const
{
    View* view = activeView();
    return view ? view->document() : nullptr;
}

void MDIFrame::addChildFrame(MDIChildFrame* child)
{
    m_mdiArea->addSubWindow(child);
    m_children.emplace_back(child);
}

void MDIFrame::removeChildFrame(MDIChildFrame* child)
{
    m_children.erase(std::remove_if(m_children.begin(), m_children.end(),
                                    [child](const auto& c) { return !c || c == child; }),
                     m_children.end());
    if (m_mdiArea->subWindowList().contains(child))
        m_mdiArea->removeSubWindow(child);
    childFramesChanged();
}

void MDIFrame::childFramesChanged()
{
    MDIChildFrame* active = activeChild();
    const std::vector<MDIChildFrame*> children = childFrames();
    MDIChildFrame* menuSource = active ? active : (children.empty() ? nullptr : children.back());
    unsigned menuId = m_frameId;
    if (menuSource && menuSource->docTemplate() &&
        programResources().menu(menuSource->docTemplate()->resourceId()))
        menuId = menuSource->docTemplate()->resourceId();
    if (m_frameId != 0 && menuId != m_currentMenuId)
        installMenu(menuId);

    View* now = active ? active->view() : nullptr;
    if (now != m_activeView) {
        View* before = m_activeView;
        m_activeView = now;
        if (before)
            before->onActivateView(false, now, before);
        if (now)
            now->onActivateView(true, now, before);
    }
    onUpdateFrameTitle();
    requestUpdateUI();
}

// ---------------------------------------------------------------- commands and update-UI

std::vector<CommandTarget*> MDIFrame::commandRoute() const
{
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

bool MDIFrame::executeCommand(unsigned id)
{
    const bool ran = m_router.execute(id);
    requestUpdateUI();
    return ran;
}

void MDIFrame::updateControlBars()
{
    if (m_toolBar)
        updateActions(m_toolBar->actions());
    // A pane nobody updates keeps its text; one whose handler disables it shows nothing.
    for (Pane& p : m_panes) {
        CmdUI ui(p.id);
        m_router.update(ui);
        if (ui.isHandled() && ui.text())
            p.text = *ui.text();
        p.label->setText(!ui.isHandled() || ui.isEnabled() ? p.text : QString());
    }
}

void MDIFrame::requestUpdateUI()
{
    if (m_updateTimer && !m_updateTimer->isActive())
        m_updateTimer->start();
}

unsigned MDIFrame::acceleratorTableId() const
{
    return m_currentMenuId;
}

void MDIFrame::onUpdateFrameTitle()
{
    QString title = m_title;
    Document* doc = activeDocument();
    if ((m_style & FWS_ADDTOTITLE) && doc && !doc->title().isEmpty())
        title += QStringLiteral(" - ") + doc->title();
    setWindowTitle(title);
}

// ---------------------------------------------------------------- events

void MDIFrame::closeEvent(QCloseEvent* event)
{
    Application* app = Application::instance();
    if (app) {
        if (!app->saveAllModified()) {
            event->ignore();
            return;
        }
        app->closeAllDocuments();
    }
    for (MDIChildFrame* child : childFrames())
        child->close();
    event->accept();
    if (app && app->mainWindow() == this)
        QCoreApplication::exit(0);
}

bool MDIFrame::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        setMessageText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// ---------------------------------------------------------------- MDIChildFrame

MDIChildFrame::MDIChildFrame(QWidget* parent)
    : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

MDIChildFrame::~MDIChildFrame() = default;

Document* MDIChildFrame::document() const
{
    return m_view ? m_view->document() : nullptr;
}

MDIFrame* MDIChildFrame::mainFrame() const
{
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
    if (MDIFrame* main = mainFrame())
        main->childFramesChanged();
}

void MDIChildFrame::closeEvent(QCloseEvent* event)
{
    Document* doc = document();
    if (doc && !doc->isClosing() && doc->views().size() == 1 && !doc->saveModified()) {
        event->ignore();
        return;
    }
    MDIFrame* main = mainFrame();
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    if (m_view)
        m_view->setDocument(nullptr);
    if (doc && doc->views().empty() && !doc->isClosing())
        doc->onCloseDocument();
    if (main)
        main->removeChildFrame(this);
}

} // namespace plat::appfw
