// SPDX-License-Identifier: MIT
#include "platform/appfw/framewnd.h"

#include <algorithm>
#include <set>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include "platform/appfw/accelerators.h"
#include "platform/appfw/application.h"
#include "platform/appfw/document.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/recentfiles.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/view.h"

namespace plat::appfw {

namespace {

// The command id an action carries; 0 for separators, sub-menus and other entries.
unsigned commandId(const QAction* action)
{
    // An action without data, or with data that is no number, fails the conversion and so counts
    // as having no command.
    bool ok = false;
    const unsigned id = action->data().toUInt(&ok);
    return ok ? id : 0;
}

// The local files (not folders) among dropped data, in order.
QStringList droppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data)
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // A path that does not exist is not a folder either, so it stays in the list.
        if (!QFileInfo(path).isDir())
            files << path;
    }
    return files;
}

// Marks a menu whose opening runs update-UI, so it is wired once.
const char* const kPreparedProperty = "qmUpdateUiWired";

} // namespace

// Watches the input the application sees: any key, button or wheel event asks for an update-UI
// pass, and the lock keys toggle their panes.
class FrameWnd::InputWatch : public QObject {
public:
    explicit InputWatch(FrameWnd* frame)
        : m_frame(frame)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const int k = key->key();
            // Auto-repeat is left out because holding the key down sends many presses for one
            // change of the lock.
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
        // The watch only observes: false lets every event go on to its receiver.
        return false;
    }

private:
    // An ignored key event travels up to the parents, and the application's filters see it at
    // every step; a lock key counts once.
    bool isPropagation(QObject* watched, const QEvent* event)
    {
        // For example, a line edit ignores a key and Qt offers the same event object to its parent
        // widget. The event matches, the receiver differs and is an ancestor of the last one, so
        // the answer is true. The stored event pointer is only compared, never dereferenced, since
        // that event may be gone by the next call.
        const bool again = event == m_lastEvent && m_lastReceiver && watched != m_lastReceiver &&
                           watched->isWidgetType() && m_lastReceiver->isWidgetType() &&
                           static_cast<QWidget*>(watched)->isAncestorOf(
                               static_cast<QWidget*>(m_lastReceiver.data()));
        // Both are stored on repeats too, so the next step up is compared with the parent just
        // visited.
        m_lastEvent = event;
        m_lastReceiver = watched;
        return again;
    }

    FrameWnd* m_frame;
    const QEvent* m_lastEvent = nullptr;
    QPointer<QObject> m_lastReceiver;
};

// ---------------------------------------------------------------- FrameWnd

FrameWnd::FrameWnd(QWidget* parent)
    : QMainWindow(parent)
    , m_router([this] { return commandRoute(); })
{
    // Ids arriving through this callback take the same path as direct calls of executeCommand(),
    // including its update-UI request.
    m_actions = std::make_unique<CommandActions>(this, [this](unsigned id) { executeCommand(id); });

    m_updateTimer = new QTimer(this);
    // A zero, single-shot timer fires once control is back in the event loop, so all requests made
    // while one event is handled end in a single pass.
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(0);
    connect(m_updateTimer, &QTimer::timeout, this, [this] { updateControlBars(); });

    m_inputWatch = std::make_unique<InputWatch>(this);
    // A filter on the application object sees the events of every widget, including those in
    // dialogs and other windows.
    qApp->installEventFilter(m_inputWatch.get());

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                const bool active = state == Qt::ApplicationActive;
                // Inactive, hidden and suspended all count as not active, so a move between them
                // is no change and is not reported. The flag starts false, which makes the first
                // activation count.
                if (active == m_appActive)
                    return;
                m_appActive = active;
                onActivateApp(active);
            });

    // isHidden() tells whether the bar itself was hidden, whereas isVisible() would also be false
    // while the frame is not shown yet.
    onCommand(
        ids::ID_VIEW_TOOLBAR, [this] { m_toolBar->setHidden(!m_toolBar->isHidden()); },
        [this](CmdUI& ui) {
            ui.enable(m_toolBar != nullptr);
            ui.setCheck(m_toolBar && !m_toolBar->isHidden() ? 1 : 0);
        });
    onCommand(
        ids::ID_VIEW_STATUS_BAR, [this] { statusBar()->setHidden(!statusBar()->isHidden()); },
        [this](CmdUI& ui) {
            // statusBar() would create a bar when there is none, so the update looks for an
            // existing child instead.
            QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
            ui.enable(bar != nullptr);
            ui.setCheck(bar && !bar->isHidden() ? 1 : 0);
        });
    // The lock panes have no text of their own here: a disabled one is shown empty by
    // updateControlBars(), an enabled one shows its string.
    onUpdate(ids::ID_INDICATOR_CAPS, [this](CmdUI& ui) { ui.enable(m_capsLock); });
    onUpdate(ids::ID_INDICATOR_NUM, [this](CmdUI& ui) { ui.enable(m_numLock); });
    onUpdate(ids::ID_INDICATOR_SCRL, [this](CmdUI& ui) { ui.enable(m_scrollLock); });
}

FrameWnd::~FrameWnd()
{
    // The bars die after this body; their signals must not reach a frame that is half gone.
    if (m_toolBar)
        m_toolBar->disconnect(this);
    m_updateTimer->stop();
    m_accelerators.reset();
    // Destroying the watch also takes it off the application's filter list, so no input reaches
    // the frame during the rest of its destruction.
    m_inputWatch.reset();
}

bool FrameWnd::loadFrame(unsigned resourceId, unsigned style)
{
    // This test comes before any member is set, so a missing menu leaves the frame as it was.
    if (!programResources().menu(resourceId))
        return false;
    m_frameId = resourceId;
    m_style = style;
    // A string such as "Editor\nDocument" gives the title "Editor".
    m_title = loadString(resourceId).section(QLatin1Char('\n'), 0, 0);
    if (m_title.isEmpty())
        if (Application* app = Application::instance())
            m_title = app->appName();
    installMenu(resourceId);
    // The table id is handed over as a function, so it can follow a later installMenu() or an
    // override of acceleratorTableId().
    m_accelerators = std::make_unique<AcceleratorTranslator>(
        this, m_router, [this] { return acceleratorTableId(); });
    // The buttons and panes follow what a key's command changed.
    m_accelerators->setAfterCommand([this] { requestUpdateUI(); });
    // The program's message filter sees every event before the accelerators do.
    if (Application* app = Application::instance())
        app->raiseMessageFilter();
    onUpdateFrameTitle();
    // Menus, title and accelerators() are ready when onCreate() runs, and they stay in place if it
    // refuses.
    if (!onCreate())
        return false;
    requestUpdateUI();
    return true;
}

void FrameWnd::onActivateApp(bool) {}

// ---------------------------------------------------------------- menus

void FrameWnd::installMenu(unsigned menuId)
{
    const Menu* menu = programResources().menu(menuId);
    if (!menu)
        return;
    // The id is recorded only for a menu that exists, so a failed call keeps the previous menu and
    // its accelerator id.
    m_currentMenuId = menuId;
    for (QMenu* top : m_actions->buildMenuBar(menuBar(), *menu))
        prepareMenu(top);
}

void FrameWnd::prepareMenu(QMenu* menu)
{
    // The mark prevents a second connection when the same menu is prepared again, which would run
    // updateMenu() twice for one opening.
    if (!menu->property(kPreparedProperty).toBool()) {
        menu->setProperty(kPreparedProperty, true);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
    }
    // Direct children are enough, because the recursion reaches the deeper levels.
    for (QMenu* sub : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        prepareMenu(sub);
}

void FrameWnd::updateMenu(QMenu* menu)
{
    Application* app = Application::instance();
    bool recentFiles = false;
    for (QAction* a : menu->actions()) {
        const unsigned id = commandId(a);
        // Sixteen consecutive ids, from ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE1 + 15, mark a menu
        // that holds recent files.
        recentFiles = recentFiles || (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16);
    }
    // The recent files are filled in first so that updateMenuItems() reads the list of items after
    // that change.
    if (recentFiles && app && app->recentFileList())
        app->recentFileList()->updateMenu(menu,
                                          [this](unsigned id) { return m_actions->action(id); });
    updateMenuItems(menu);
}

void FrameWnd::updateMenuItems(QMenu* menu)
{
    // Handlers may change the menu under the pass: the list is read again after each of them,
    // and an item met twice (moved or inserted again) is not updated twice.
    std::set<const QAction*> done;
    QList<QAction*> items = menu->actions();
    qsizetype next = 0;
    while (next < items.size()) {
        QAction* a = items[next];
        ++next;
        if (done.count(a))
            continue;
        done.insert(a);
        // Sub-menus a handler inserted update when they open, as the built ones do.
        if (QMenu* sub = a->menu())
            prepareMenu(sub);
        const unsigned id = commandId(a);
        if (id == 0)
            continue;
        // The handler may delete the action, and the guard tells that case apart below without
        // touching `a`.
        const QPointer<QAction> guard(a);
        CmdUI ui(id);
        ui.setMenuItem(menu, a);
        m_router.update(ui);
        m_actions->apply(ui);
        const QList<QAction*> now = menu->actions();
        // The usual case: the menu is unchanged and the handler named no item to go on after, so
        // `next` is still right.
        if (now == items && !ui.continueAfter())
            continue;
        const qsizetype before = next - 1;
        items = now;
        // With A B C D, suppose the handler of B replaces it by X Y and names Y. The list is now A
        // X Y C D, Y is at 2, A X Y are marked done and the pass goes on at 3, which is C.
        if (QAction* after = ui.continueAfter()) {
            const qsizetype at = items.indexOf(after);
            if (at >= 0) {
                // The items up to `after` are the handler's: they are not updated again.
                for (qsizetype k = 0; k <= at; ++k)
                    done.insert(items[k]);
                next = at + 1;
                continue;
            }
        }
        // Without a named item the pass goes on after its own item, wherever that stands now. If
        // it is gone, the pass resumes at its old place: removing B from A B C leaves C at index
        // 1, where B was. The minimum keeps `next` within a list that became shorter.
        const qsizetype at = guard ? items.indexOf(a) : -1;
        next = at >= 0 ? at + 1 : std::min(before, items.size());
    }
}

void FrameWnd::updateActions(const QList<QAction*>& actions)
{
    for (QAction* a : actions) {
        const unsigned id = commandId(a);
        if (id == 0)
            continue;
        // Unlike updateMenuItems(), no menu item is set here, so handlers see only the command id,
        // and the list is walked as it was passed in.
        CmdUI ui(id);
        m_router.update(ui);
        m_actions->apply(ui);
    }
}

// ---------------------------------------------------------------- bars

bool FrameWnd::createToolBar(unsigned toolbarId)
{
    const Toolbar* resource = programResources().toolbar(toolbarId);
    if (!resource)
        return false;
    // The bar is made once. A later call fills the same bar from another resource, so its place
    // and object name stay.
    if (!m_toolBar) {
        m_toolBar = new QToolBar(this);
        m_toolBar->setObjectName(QString::number(ids::ID_VIEW_TOOLBAR));
        m_toolBar->setMovable(true);
        m_toolBar->setIconSize(QSize(resource->cellWidth, resource->cellHeight));
        addToolBar(Qt::TopToolBarArea, m_toolBar);
        // Hiding or showing the bar by any means, its own context menu included, refreshes the
        // check mark of the toolbar command.
        connect(m_toolBar, &QToolBar::visibilityChanged, this, [this] { requestUpdateUI(); });
    }
    // The separator widgets belonged to the previous entries and must not be found by id any more.
    m_toolBarWidgets.clear();
    m_actions->buildToolBar(m_toolBar, *resource);
    requestUpdateUI();
    return true;
}

QWidget* FrameWnd::setToolBarSeparator(int index, unsigned id, int width)
{
    if (!m_toolBar || index < 0 || width < 0)
        return nullptr;
    const QList<QAction*> entries = m_toolBar->actions();
    if (index >= entries.size())
        return nullptr;
    QAction* old = entries[index];
    auto* holder = new QWidget(m_toolBar);
    holder->setObjectName(QString::number(id));
    holder->setFixedWidth(width);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The new entry goes in before the old one, which serves as the anchor and is removed only
    // afterwards. The count stays the same, so the indexes of the other entries remain valid for
    // further calls.
    QAction* entry = m_toolBar->insertWidget(old, holder);
    entry->setObjectName(QString::number(id));
    m_toolBar->removeAction(old);
    // A widget entry the toolbar made itself dies with its action; a command's action stays the
    // frame's.
    if (old->parent() == m_toolBar)
        old->deleteLater();
    holder->show();
    m_toolBarWidgets.emplace_back(id, holder);
    return holder;
}

QWidget* FrameWnd::toolBarSeparatorWidget(unsigned id) const
{
    // The search runs backwards, so the newest separator wins when an id was used twice. Entries
    // whose widget was deleted are passed over.
    for (auto it = m_toolBarWidgets.rbegin(); it != m_toolBarWidgets.rend(); ++it)
        if (it->first == id && it->second)
            return it->second.data();
    return nullptr;
}

bool FrameWnd::setIndicators(const std::vector<unsigned>& paneIds)
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QString::number(ids::ID_VIEW_STATUS_BAR));
    // Deleting a label also takes it out of the status bar. The message pane is not in this list
    // and survives a second call.
    for (Pane& p : m_panes)
        delete p.label;
    m_panes.clear();
    bool ok = true;
    for (unsigned id : paneIds) {
        if (id == ids::ID_SEPARATOR) {
            // One message pane is enough: further separators in the list add nothing. Its stretch
            // of 1 gives it the room the fixed panes leave.
            if (!m_messagePane) {
                m_messagePane = new QLabel(bar);
                bar->addWidget(m_messagePane, 1);
                setMessageText({});
            }
            continue;
        }
        // An id without a string makes the answer false, but the remaining panes are still built.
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
        // The width is measured in the label's own font and kept in the pane as its minimum for
        // later texts.
        p.width = p.label->fontMetrics().horizontalAdvance(p.text);
        p.label->setFixedWidth(p.width);
        bar->addPermanentWidget(p.label);
        m_panes.push_back(p);
    }
    requestUpdateUI();
    return ok;
}

QLabel* FrameWnd::pane(unsigned id) const
{
    for (const Pane& p : m_panes)
        if (p.id == id)
            return p.label;
    return nullptr;
}

void FrameWnd::setPaneText(unsigned id, const QString& text)
{
    for (Pane& p : m_panes)
        if (p.id == id) {
            // The text is stored as well as shown, because updateControlBars() writes the stored
            // text again on each pass.
            p.text = text;
            showPaneText(p, text);
        }
}

// A pane is as wide as its string, which was chosen for the texts it shows; a longer one (a
// count of many digits, a wider font) widens it for as long as it is shown rather than being
// cut at both ends.
void FrameWnd::showPaneText(Pane& pane, const QString& text)
{
    pane.label->setText(text);
    const int needed = pane.label->fontMetrics().horizontalAdvance(text);
    // With a pane width of 40, a text needing 55 widens the label to 55, and a following text
    // needing 30 brings it back to 40.
    pane.label->setFixedWidth(std::max(pane.width, needed));
}

void FrameWnd::setMessageText(const QString& text)
{
    if (m_messagePane)
        m_messagePane->setText(text.isEmpty() ? loadString(IDS_FW_READY) : text);
}

QString FrameWnd::messageText() const
{
    return m_messagePane ? m_messagePane->text() : QString();
}

void FrameWnd::onLockKey(int key)
{
    // The state is toggled rather than read from the keyboard. The caller passes only the three
    // lock keys, so the last branch is Scroll Lock.
    if (key == Qt::Key_CapsLock)
        m_capsLock = !m_capsLock;
    else if (key == Qt::Key_NumLock)
        m_numLock = !m_numLock;
    else
        m_scrollLock = !m_scrollLock;
}

// ---------------------------------------------------------------- documents and commands

Document* FrameWnd::activeDocument() const
{
    View* view = activeView();
    return view ? view->document() : nullptr;
}

std::vector<CommandTarget*> FrameWnd::commandRoute() const
{
    std::vector<CommandTarget*> route;
    if (View* view = activeView()) {
        // The order is the priority: the view stands before its document, then the frame, then the
        // application.
        route.push_back(view);
        if (Document* doc = view->document())
            route.push_back(doc);
    }
    route.push_back(const_cast<FrameWnd*>(this));
    if (Application* app = Application::instance())
        route.push_back(app);
    return route;
}

bool FrameWnd::executeCommand(unsigned id)
{
    const bool ran = m_router.execute(id);
    // The update is requested even when no handler ran, so the bars are refreshed in either case.
    requestUpdateUI();
    return ran;
}

void FrameWnd::updateControlBars()
{
    if (m_toolBar)
        updateActions(m_toolBar->actions());
    // A pane nobody updates keeps its text; one whose handler disables it shows nothing.
    for (Pane& p : m_panes) {
        CmdUI ui(p.id);
        m_router.update(ui);
        // A text set by the handler is remembered even if the same pass disables the pane, so it
        // appears once the pane is enabled again.
        if (ui.isHandled() && ui.text())
            p.text = *ui.text();
        showPaneText(p, !ui.isHandled() || ui.isEnabled() ? p.text : QString());
    }
    // Clients whose owner was destroyed are dropped before the walk.
    std::erase_if(m_updateClients, [](const auto& client) { return !client.first; });
    // A client may add another while it runs: walk a copy.
    const auto clients = m_updateClients;
    for (const auto& [owner, update] : clients)
        if (owner)
            update();
}

void FrameWnd::addUpdateClient(QObject* owner, std::function<void()> update)
{
    if (owner && update)
        m_updateClients.emplace_back(owner, std::move(update));
}

void FrameWnd::requestUpdateUI()
{
    // A running timer is not restarted, so steady requests cannot postpone the pass.
    if (m_updateTimer && !m_updateTimer->isActive())
        m_updateTimer->start();
}

unsigned FrameWnd::acceleratorTableId() const
{
    return m_currentMenuId;
}

void FrameWnd::onUpdateFrameTitle()
{
    QString title = m_title;
    Document* doc = activeDocument();
    // For a frame titled "Editor" and a document titled "Plan" this gives "Editor - Plan". A
    // document without a title adds no dash.
    if ((m_style & FWS_ADDTOTITLE) && doc && !doc->title().isEmpty())
        title += QStringLiteral(" - ") + doc->title();
    setWindowTitle(title);
}

// ---------------------------------------------------------------- events

void FrameWnd::closeEvent(QCloseEvent* event)
{
    Application* app = Application::instance();
    if (app) {
        // The saving questions come before anything is closed, so a cancel leaves the frame and
        // its documents open.
        if (!app->saveAllModified()) {
            event->ignore();
            return;
        }
        app->closeAllDocuments();
    }
    closeDocumentWindows();
    event->accept();
    // Only the main window ends the program; closing another frame just closes that frame.
    if (app && app->mainWindow() == this)
        QCoreApplication::exit(0);
}

bool FrameWnd::event(QEvent* event)
{
    // Qt sends an empty tip when the pointer leaves an item, which setMessageText() turns into the
    // idle message. Answering true keeps the event from QMainWindow, which would show the tip as a
    // temporary status bar message over the panes.
    if (event->type() == QEvent::StatusTip) {
        setMessageText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void FrameWnd::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that is not accepted here gets no drop, so the cursor already shows whether any file
    // can be opened.
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FrameWnd::dropEvent(QDropEvent* event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    activateWindow();
    Application* app = Application::instance();
    if (!app)
        return;
    for (const QString& path : files)
        app->openDocumentFile(path);
}

} // namespace plat::appfw
