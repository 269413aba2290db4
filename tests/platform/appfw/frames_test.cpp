// SPDX-License-Identifier: MIT
// The frames with a small program: one template, a text document and a view that draws a box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "platform/appfw/actions.h"
#include "platform/appfw/application.h"
#include "platform/appfw/commandline.h"
#include "platform/appfw/dataexchange.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/document.h"
#include "platform/appfw/formview.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/mdiframe.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/printing.h"
#include "platform/appfw/recentfiles.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/view.h"
#include "platform/gdi/canvas.h"

using namespace plat::appfw;
using namespace plat::appfw::ids;

namespace {

// One number names several kinds of resource: the frame id has a string, a menu, accelerators and
// a toolbar, and the document id has the first three.
constexpr unsigned kFrameId = 114;
constexpr unsigned kDocId = 115;
constexpr unsigned kFormId = 301;
constexpr unsigned kEditUndo = 57643;
constexpr unsigned kCountPane = 148;
constexpr unsigned kRouted = 32800; // handled by every target of the route, to show its order

// Shared by the handlers of all five targets. SetUp empties it, and a test that runs a second
// command clears it again first.
std::vector<std::string> g_log;

// Fills the program's table, which outlives a single test, so SetUp calls this once per process
// and not once per test.
void addResources()
{
    ResourceTable& res = programResources();
    res.addString(kFrameId, "Test App");
    // Seven fields separated by newlines. The tests depend on the second for titles such as
    // "Untitled1" and on the fifth, ".tst", as the default extension when saving.
    res.addString(kDocId,
                  "Test App\nUntitled\nTST\nTest Files (*.tst)\n.tst\nTest.Document\nTests");
    // The width of this text sets the pane's width, and it is also what the pane shows as long as
    // no target updates it.
    res.addString(kCountPane, "________");
    // The part before the newline is the status bar prompt, the part after it the tool tip.
    res.addString(ID_FILE_NEW, "Create a new document\nNew");
    res.addString(ID_FILE_SAVE, "Save the active document\nSave");
    res.addString(ID_INDICATOR_CAPS, "CAP");
    res.addString(ID_INDICATOR_NUM, "NUM");
    res.addString(ID_INDICATOR_SCRL, "SCRL");
    const MenuEntry view = popup(
        "&View", {item(ID_VIEW_TOOLBAR, "&Toolbar"), item(ID_VIEW_STATUS_BAR, "&Status Bar")});
    // Two top-level menus here against four for a document; the tests tell the two menu bars apart
    // by these titles.
    res.addMenu(kFrameId, {popup("&File", {item(ID_FILE_NEW, "&New\tCtrl+N"),
                                           item(ID_FILE_OPEN, "&Open...\tCtrl+O"), separator(),
                                           item(ID_FILE_MRU_FILE1, "Recent File"), separator(),
                                           item(ID_APP_EXIT, "E&xit")}),
                           view});
    // The order matters: a test reaches the Window menu by its position, index 3.
    res.addMenu(kDocId,
                {popup("&File", {item(ID_FILE_NEW, "&New\tCtrl+N"), item(ID_FILE_CLOSE, "&Close"),
                                 item(ID_FILE_SAVE, "&Save\tCtrl+S"), item(ID_APP_EXIT, "E&xit")}),
                 popup("&Edit", {item(kEditUndo, "&Undo\tCtrl+Z")}), view,
                 popup("&Window",
                       {item(ID_WINDOW_CASCADE, "&Cascade"), item(ID_WINDOW_TILE_HORZ, "&Tile")})});
    // Ctrl+N works through this table. The key written after the tab in a menu text is for display
    // and sets no shortcut on the action.
    res.addAccelerators(kFrameId, {{Qt::Key_N, Qt::ControlModifier, ID_FILE_NEW}});
    res.addAccelerators(kDocId, {{Qt::Key_N, Qt::ControlModifier, ID_FILE_NEW}});
    Toolbar bar;
    // The strip below is 48 pixels wide, which is 16 for each of the three nonzero ids.
    bar.buttons = {ID_FILE_NEW, 0, ID_FILE_SAVE, kEditUndo};
    bar.strip = QImage(48, 15, QImage::Format_RGB32);
    bar.strip.fill(Qt::gray);
    res.addToolbar(kFrameId, bar);
    DialogTemplate form;
    form.cx = 200;
    form.cy = 100;
    // The form's one control. NamedForm exchanges its data under the same id, 1001, so the two
    // must change together.
    DialogControl edit;
    edit.kind = DialogControl::Kind::Edit;
    edit.id = 1001;
    edit.cx = 100;
    edit.cy = 12;
    form.controls.push_back(edit);
    res.addDialog(kFormId, form);
}

// Keeps the whole file as one string, so a test can tell from the text which file was really read.
class TextDoc : public Document {
public:
    TextDoc()
    {
        onCommand(kRouted, [] { g_log.push_back("document"); });
    }
    QString text;
    std::vector<QString> saves;
    // Returns false before touching the text when the file can't be opened; the open must then
    // leave no document or window behind.
    bool onOpenDocument(const QString& path) override
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        text = QString::fromUtf8(f.readAll());
        return true;
    }
    // The path is recorded before the file is opened, so a failed attempt is recorded too. An
    // empty text writes 0 bytes and still counts as saved, hence the comparison with >= 0; a write
    // error gives -1.
    bool onSaveDocument(const QString& path) override
    {
        saves.push_back(path);
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
    }
};

class BoxView : public View {
public:
    BoxView()
    {
        onCommand(kRouted, [] { g_log.push_back("view"); });
    }
    // Tells a view that was merely activated again from one that was initialised again: it has to
    // stay 1 when an open file is reopened.
    int initialUpdates = 0;
    int printedPages = 0;
    bool throwOnClick = false;
    void onInitialUpdate() override { ++initialUpdates; }
    void onDraw(plat::gdi::Canvas& dc) override { dc.rectangle(10, 10, 200, 100); }
    // Counts the page, then leaves the drawing to the base class. Printing and preview both come
    // through here, so the count covers both.
    void onPrint(plat::gdi::Canvas& dc, PrintInfo& info) override
    {
        ++printedPages;
        View::onPrint(dc, info);
    }

protected:
    // When armed, throws from inside Qt's event delivery, not from a command handler. It doesn't
    // call the base class, so other presses do nothing.
    void mousePressEvent(QMouseEvent*) override
    {
        if (throwOnClick)
            throw std::runtime_error("handler failed");
    }
};

class ChildFrame : public MDIChildFrame {
public:
    ChildFrame()
    {
        onCommand(kRouted, [] { g_log.push_back("child"); });
    }
};

// Owned by the application once SetUp hands it over. It stands fourth in the command route while a
// document is open, and first without one.
class MainFrame : public MDIFrame {
public:
    std::vector<bool> activations;
    void onActivateApp(bool active) override { activations.push_back(active); }
    MainFrame()
    {
        onCommand(kRouted, [] { g_log.push_back("frame"); });
    }
    // Needs the toolbar resource to be in the table already. If the toolbar can't be made the
    // panes are not set either, and false is returned.
    bool onCreate() override
    {
        return createToolBar(kFrameId) &&
               setIndicators({ID_SEPARATOR, kCountPane, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                              ID_INDICATOR_SCRL});
    }
};

class TestApp : public Application {
public:
    TestApp(int& argc, char** argv)
        : Application(argc, argv, QStringLiteral("Test App"))
    {
        onCommand(kRouted, [] { g_log.push_back("application"); });
    }
    bool swallowKeys = false;
    int keysSeen = 0;
    // Counts key presses and lets other events through. Returning true stops the key here, before
    // the accelerators see it.
    bool preTranslate(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        ++keysSeen;
        return swallowKeys;
    }
};

// Gives each test a fresh application, main frame and temporary directory; just the resource table
// is carried over from one test to the next.
class Frames : public testing::Test {
protected:
    // The order is fixed: resources first, because the template string and the frame are loaded
    // from them, then the application, because Qt needs it before a widget is made.
    void SetUp() override
    {
        static bool added = false;
        if (!added)
            addResources();
        added = true;
        g_log.clear();
        ASSERT_TRUE(dir.isValid());
        app = std::make_unique<TestApp>(argc, argv);
        // The factories run later, when a document is created. Capturing this lets the call reach
        // makeView of the derived fixture, so a subclass can swap the view alone.
        app->addDocTemplate(std::make_unique<MultiDocTemplate>(
            kDocId, loadString(kDocId), [] { return std::make_unique<TextDoc>(); },
            [] { return new ChildFrame; }, [this] { return makeView(); }));
        auto main = std::make_unique<MainFrame>();
        ASSERT_TRUE(main->loadFrame(kFrameId, 0xCF8000));
        // A plain pointer is kept because ownership moves to the application on the next line; it
        // must not be used after the application is reset.
        frame = main.get();
        app->setMainWindow(std::move(main));
        frame->resize(800, 600);
        frame->show();
        app->loadStdProfileSettings(4);
    }
    // Documents close while the application still exists.
    void TearDown() override
    {
        // Questions raised while closing go to the recorder, so a document left modified can't
        // stop the run by waiting for a user.
        PresenterOverride quiet(&closing);
        app->closeAllDocuments();
        app.reset();
        // deleteLater just posts an event, and no event loop runs between tests. Sending those
        // events here keeps objects from lingering into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns a new view by plain pointer, as the template's factory expects.
    virtual View* makeView() { return new BoxView; }

    // Uses EXPECT because ASSERT can't be used in a function that returns a value. The file is
    // closed, and so flushed, when the function returns.
    QString writeFile(const QString& name, const QByteArray& data)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    // Null without an active document, so tests check it after creating one where a failure is
    // possible.
    TextDoc* activeDoc() const { return dynamic_cast<TextDoc*>(frame->activeDocument()); }
    // Also null when the active view is another class, as under the Forms fixture; tests there
    // cast for themselves.
    BoxView* activeView() const { return dynamic_cast<BoxView*>(frame->activeView()); }
    // The titles keep their ampersands, so expected values need them too.
    QStringList menuTitles() const
    {
        QStringList out;
        for (QAction* a : frame->menuBar()->actions())
            out << a->text();
        return out;
    }
    // Runs the menu's update-UI as opening it would.
    void openMenu(const QString& title)
    {
        // The title is compared with its ampersand, as in "&File". A title that isn't in the
        // current menu bar does nothing and raises no failure.
        for (QAction* a : frame->menuBar()->actions())
            if (a->text() == title && a->menu())
                Q_EMIT a->menu()->aboutToShow();
    }

    // Qt's application object keeps referring to argc and argv for its whole life. As members
    // declared before the application they outlive it; locals of SetUp would not.
    int argc = 1;
    char name[16] = "frames";
    char* argv[2] = {name, nullptr};
    QTemporaryDir dir;
    RecordingPresenter closing;
    std::unique_ptr<TestApp> app;
    MainFrame* frame = nullptr;
};

TEST_F(Frames, NewAndCloseSwapTheMenusAndTheTitle)
{
    // Starting state without documents: the frame's own menu and the plain title.
    EXPECT_EQ(frame->currentMenuId(), kFrameId);
    EXPECT_EQ(menuTitles(), QStringList({QStringLiteral("&File"), QStringLiteral("&View")}));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Test App"));

    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW));
    ASSERT_NE(activeDoc(), nullptr);
    EXPECT_EQ(activeDoc()->title(), QStringLiteral("Untitled1"));
    EXPECT_EQ(activeView()->initialUpdates, 1);
    // Menu and accelerator table must switch together, or the keys would act on a different set of
    // commands than the menu shows.
    EXPECT_EQ(frame->currentMenuId(), kDocId);
    EXPECT_EQ(frame->acceleratorTableId(), kDocId);
    EXPECT_EQ(menuTitles().size(), 4);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Test App - Untitled1"));
    EXPECT_EQ(frame->activeChild()->windowTitle(), QStringLiteral("Untitled1"));
    // The key column is the menu text's, never a shortcut.
    QAction* save = frame->actions().find(ID_FILE_SAVE);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("&Save\tCtrl+S"));
    EXPECT_TRUE(save->shortcut().isEmpty());
    EXPECT_EQ(save->statusTip(), QStringLiteral("Save the active document"));
    EXPECT_EQ(save->toolTip(), QStringLiteral("Save"));

    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW));
    EXPECT_EQ(activeDoc()->title(), QStringLiteral("Untitled2"));
    // Opening the menu brings its window list up to date, so this has to come before its entries
    // are read.
    openMenu(QStringLiteral("&Window"));
    QStringList windowEntries;
    // Cascade and Tile carry no check, which leaves the active window's entry; its text is the
    // window's number in the list followed by its title.
    for (QAction* a : frame->menuBar()->actions()[3]->menu()->actions())
        if (a->isChecked())
            windowEntries << a->text();
    EXPECT_EQ(windowEntries, QStringList{QStringLiteral("&2 Untitled2")});

    // One of two documents closes, so the document menu has to stay; the frame's own menu returns
    // when the second closes.
    ASSERT_TRUE(frame->executeCommand(ID_FILE_CLOSE));
    EXPECT_EQ(frame->childFrames().size(), 1u);
    EXPECT_EQ(frame->currentMenuId(), kDocId);
    ASSERT_TRUE(frame->executeCommand(ID_FILE_CLOSE));
    EXPECT_TRUE(frame->childFrames().empty());
    EXPECT_EQ(frame->activeDocument(), nullptr);
    EXPECT_EQ(frame->currentMenuId(), kFrameId);
    EXPECT_EQ(frame->acceleratorTableId(), kFrameId);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Test App"));
    // The template must let go of its documents as well, not just the windows.
    EXPECT_TRUE(app->docTemplates().front()->documents().empty());
}

// A document window opens large in a large frame; one maximised stays so for the next document,
// and the frame's title names the document once either way.
TEST_F(Frames, DocumentWindowsFillTheFrameAndKeepBeingMaximised)
{
    frame->resize(1200, 900);
    // Lets the new size reach the document area before it is measured.
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW));
    MDIChildFrame* first = frame->activeChild();
    ASSERT_NE(first, nullptr);
    const QSize area = frame->mdiArea()->viewport()->size();
    // With an area 1200 wide, for instance, the window must be at least 900 wide.
    EXPECT_GE(first->width(), area.width() * 3 / 4);
    EXPECT_GE(first->height(), area.height() * 3 / 4);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Test App - Untitled1"));

    // Brackets around the document's name in the frame title mark the maximised state.
    first->showMaximized();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Test App - [Untitled1]"));
    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW)); // beside a maximised one
    EXPECT_TRUE(frame->activeChild()->isMaximized());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Test App - [Untitled2]"));
    ASSERT_TRUE(frame->executeCommand(ID_FILE_CLOSE));
    ASSERT_TRUE(frame->executeCommand(ID_FILE_CLOSE));
    ASSERT_TRUE(frame->childFrames().empty());
    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW)); // after the maximised one closed
    EXPECT_TRUE(frame->activeChild()->isMaximized());
    // Restoring the window changes what the next document does: the one opened at the end is no
    // longer maximised. The name Untitled3 shows that closing documents doesn't restart the
    // numbering.
    frame->activeChild()->showNormal();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Test App - Untitled3"));
    ASSERT_TRUE(frame->executeCommand(ID_FILE_CLOSE));
    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW));
    EXPECT_FALSE(frame->activeChild()->isMaximized());
}

TEST_F(Frames, OpeningAnOpenPathActivatesItAndAFailureLeavesNothing)
{
    const QString a = writeFile(QStringLiteral("a.tst"), "alpha");
    const QString b = writeFile(QStringLiteral("b.tst"), "beta");
    Document* first = app->openDocumentFile(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title(), QStringLiteral("a.tst"));
    EXPECT_EQ(activeDoc()->text, QStringLiteral("alpha"));
    ASSERT_NE(app->openDocumentFile(b), nullptr);
    EXPECT_EQ(activeDoc()->title(), QStringLiteral("b.tst"));

    // The same file by another spelling of its path.
    EXPECT_EQ(app->openDocumentFile(dir.path() + QStringLiteral("/./a.tst")), first);
    EXPECT_EQ(frame->activeDocument(), first);
    EXPECT_EQ(frame->childFrames().size(), 2u);
    // The view was activated, not built again.
    EXPECT_EQ(activeView()->initialUpdates, 1);
    ASSERT_NE(app->recentFileList(), nullptr);
    // The newest file comes first. Reopening a.tst while it was open neither moved it ahead of
    // b.tst nor added its other spelling as a second entry.
    EXPECT_EQ(app->recentFileList()->paths(), QStringList({b, a}));

    RecordingPresenter boxes;
    PresenterOverride use(&boxes);
    // A failed open must leave four things as they were: the windows, the template's documents,
    // the active document and the recent files.
    EXPECT_EQ(app->openDocumentFile(dir.filePath(QStringLiteral("missing.tst"))), nullptr);
    EXPECT_EQ(frame->childFrames().size(), 2u);
    EXPECT_EQ(app->docTemplates().front()->documents().size(), 2u);
    EXPECT_EQ(frame->activeDocument(), first);
    EXPECT_EQ(app->recentFileList()->count(), 2);
}

TEST_F(Frames, UpdateUiDisablesWhatNoTargetHandles)
{
    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW));
    // Menu items are enabled or disabled when their menu opens, so both menus are opened before
    // their actions are checked.
    openMenu(QStringLiteral("&Edit"));
    openMenu(QStringLiteral("&File"));
    // Undo appears in the menu but has no handler in any target, while Save is handled.
    EXPECT_FALSE(frame->actions().find(kEditUndo)->isEnabled());
    EXPECT_TRUE(frame->actions().find(ID_FILE_SAVE)->isEnabled());

    // The toolbar's buttons follow on the zero timer after the input.
    frame->actions().find(ID_FILE_SAVE)->setEnabled(false);
    // Both actions are now in the wrong state on purpose, so the checks below pass just if a new
    // update has run.
    frame->actions().find(kEditUndo)->setEnabled(true);
    QTest::mouseClick(frame->toolBar(), Qt::LeftButton, {}, QPoint(1, 1));
    // The update waits on a timer; without processing events the wrong states would still be
    // there.
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->actions().find(kEditUndo)->isEnabled());
    EXPECT_TRUE(frame->actions().find(ID_FILE_SAVE)->isEnabled());
    EXPECT_FALSE(frame->executeCommand(kEditUndo));
}

TEST_F(Frames, CommandsGoToTheFirstTargetOfTheRoute)
{
    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW));
    ASSERT_TRUE(frame->executeCommand(kRouted));
    // All five targets handle this command, yet one entry is logged: the route stops at the first
    // handler.
    EXPECT_EQ(g_log, std::vector<std::string>{"view"});
    const std::vector<CommandTarget*> route = frame->commandRoute();
    ASSERT_EQ(route.size(), 5u);
    EXPECT_EQ(route[0], frame->activeView());
    EXPECT_EQ(route[1], frame->activeDocument());
    EXPECT_EQ(route[2], frame->activeChild());
    EXPECT_EQ(route[3], frame);
    EXPECT_EQ(route[4], app.get());

    // Without a document the frame comes first.
    ASSERT_TRUE(frame->executeCommand(ID_FILE_CLOSE));
    // Removes the "view" entry of the first run. With view, document and child window gone, the
    // frame is the first handler left.
    g_log.clear();
    ASSERT_TRUE(frame->executeCommand(kRouted));
    EXPECT_EQ(g_log, std::vector<std::string>{"frame"});
}

TEST_F(Frames, ToolbarAndStatusBarToggleWithTheirChecks)
{
    for (unsigned id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
        QWidget* bar =
            id == ID_VIEW_TOOLBAR ? static_cast<QWidget*>(frame->toolBar()) : frame->statusBar();
        SCOPED_TRACE(id);
        // The bar's object name is its command id in decimal, which ties each bar to the command
        // that toggles it.
        EXPECT_EQ(bar->objectName(), QString::number(id));
        // The state is asked of the route directly, without opening the menu; 1 means checked.
        CmdUI before(id);
        frame->router().update(before);
        EXPECT_EQ(before.check(), 1);
        ASSERT_TRUE(frame->executeCommand(id));
        EXPECT_TRUE(bar->isHidden());
        CmdUI after(id);
        frame->router().update(after);
        EXPECT_EQ(after.check(), 0);
        // The second run shows the bar again, so the frame is back in its starting state for the
        // next id.
        ASSERT_TRUE(frame->executeCommand(id));
        EXPECT_FALSE(bar->isHidden());
    }
}

TEST_F(Frames, StatusPanesTakeTheirStringsWidthAndFollowTheLockKeys)
{
    QLabel* count = frame->pane(kCountPane);
    ASSERT_NE(count, nullptr);
    // The width is measured in the label's own font, so the check holds whatever font the platform
    // uses.
    EXPECT_EQ(count->maximumWidth(),
              count->fontMetrics().horizontalAdvance(QStringLiteral("________")));
    EXPECT_EQ(frame->messageText(), QStringLiteral("Ready"));

    // Brings the panes up to date first. The empty text then shows that the lock is off, which the
    // key presses below depend on.
    frame->updateControlBars();
    EXPECT_EQ(frame->pane(ID_INDICATOR_CAPS)->text(), QString());
    // The pane follows at the next idle update, hence the event processing after each press. Num
    // Lock must not change with it.
    QTest::keyClick(frame, Qt::Key_CapsLock);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->pane(ID_INDICATOR_CAPS)->text(), QStringLiteral("CAP"));
    EXPECT_EQ(frame->pane(ID_INDICATOR_NUM)->text(), QString());
    QTest::keyClick(frame, Qt::Key_CapsLock);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->pane(ID_INDICATOR_CAPS)->text(), QString());
    // A pane no target updates keeps its text.
    EXPECT_EQ(count->text(), QStringLiteral("________"));

    // Fly-by prompts.
    frame->actions().find(ID_FILE_NEW)->showStatusText(frame);
    EXPECT_EQ(frame->messageText(), QStringLiteral("Create a new document"));
    // An event with an empty tip, as sent when the pointer leaves an item, brings back the idle
    // message.
    QStatusTipEvent idle{QString()};
    QCoreApplication::sendEvent(frame, &idle);
    EXPECT_EQ(frame->messageText(), QStringLiteral("Ready"));
}

TEST_F(Frames, SaveModifiedAsksBeforeClose)
{
    struct Case {
        const char* name;
        int answer;
        bool saved;
        bool closed;
    };
    // Each row gives the answer to the question and what must follow: whether a file is written
    // and whether the document closes.
    const Case cases[] = {
        {"yes", IDYES, true, true},
        {"no", IDNO, false, true},
        {"cancel", IDCANCEL, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW));
        TextDoc* doc = activeDoc();
        doc->setModifiedFlag(true);
        const QString title = doc->title();
        // A name of its own for each case, so the file that is found can't come from another case.
        const QString target = dir.filePath(QStringLiteral("saved-%1").arg(QLatin1String(c.name)));
        RecordingPresenter rec;
        // The answers are scripted in advance: one for the message box and one for the file dialog
        // that a save would open.
        rec.boxAnswers = {c.answer};
        rec.fileAnswers = {target};
        PresenterOverride use(&rec);
        // True means that the command was handled, not that the document closed; it is true for
        // the cancelled case as well.
        ASSERT_TRUE(frame->executeCommand(ID_FILE_CLOSE));
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.boxes[0].text, QStringLiteral("Save changes to %1?").arg(title));
        // The low four bits hold the button set; the mask drops the icon and other flags.
        EXPECT_EQ(rec.boxes[0].flags & 0xF, MB_YESNOCANCEL);
        // A new document has no path, so saving must ask for one. No and Cancel must never get as
        // far as the file dialog.
        EXPECT_EQ(rec.fileRequests.size(), c.saved ? 1u : 0u);
        if (c.saved) {
            EXPECT_EQ(rec.fileRequests[0].defaultExtension, QStringLiteral(".tst"));
            EXPECT_TRUE(rec.fileRequests[0].overwritePrompt);
            EXPECT_TRUE(QFile::exists(target));
        }
        EXPECT_EQ(frame->childFrames().empty(), c.closed);
        if (!c.closed) {
            EXPECT_EQ(frame->activeDocument(), doc);
            // Without this the close would ask again. The document has to go, because the next
            // case expects to end with no windows.
            doc->setModifiedFlag(false);
            ASSERT_TRUE(frame->executeCommand(ID_FILE_CLOSE));
        }
    }

    // Exit asks every document; a cancel keeps the frame and its documents.
    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW));
    activeDoc()->setModifiedFlag(true);
    RecordingPresenter rec;
    rec.boxAnswers = {IDCANCEL};
    PresenterOverride use(&rec);
    // Handled, but the cancel stops the exit, as the next two checks show.
    ASSERT_TRUE(frame->executeCommand(ID_APP_EXIT));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->childFrames().size(), 1u);
    // IDNO discards the change, so this time the exit goes through.
    rec.boxAnswers = {IDNO};
    ASSERT_TRUE(frame->executeCommand(ID_APP_EXIT));
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(app->docTemplates().front()->documents().empty());
}

TEST_F(Frames, PrintingWithoutAPrinterWritesAPdf)
{
    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW));
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    RecordingPresenter rec;
    // One file answer for two print commands: the first takes it, and the second finds none, which
    // counts as cancelling.
    rec.fileAnswers = {pdf};
    PresenterOverride use(&rec);
    RecordingPrintPresenter printing;
    PrintPresenterOverride usePrinting(&printing);

    ASSERT_TRUE(frame->executeCommand(ID_FILE_PRINT));
    // The user learns first that there is no printer.
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, loadString(IDS_FW_NO_PRINTER));
    ASSERT_EQ(rec.fileRequests.size(), 1u);
    EXPECT_EQ(rec.fileRequests[0].defaultExtension, QStringLiteral(".pdf"));
    // Without a printer the print dialog is skipped altogether.
    EXPECT_EQ(printing.printDialogs, 0);
    EXPECT_EQ(activeView()->printedPages, 1);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A PDF file starts with these four characters, so this shows that real output was written and
    // not just an empty file.
    EXPECT_TRUE(f.read(4) == "%PDF");

    // Cancelling the file dialog prints nothing.
    ASSERT_TRUE(frame->executeCommand(ID_FILE_PRINT));
    EXPECT_EQ(activeView()->printedPages, 1);

    // The preview draws through the same hooks; Print Setup is the application's.
    ASSERT_TRUE(frame->executeCommand(ID_FILE_PRINT_PREVIEW));
    EXPECT_EQ(printing.previews, 1);
    // One page from the earlier print and one from the preview; the cancelled print added nothing.
    EXPECT_EQ(activeView()->printedPages, 2);
    ASSERT_TRUE(frame->executeCommand(ID_FILE_PRINT_SETUP));
    EXPECT_EQ(printing.pageSetups, 1);

    // With a printer the print dialog comes first; cancelling it prints nothing.
    printing.printerInstalled = true;
    // Makes the print dialog answer as if cancelled. The page count has to stay at 2 below.
    printing.answer = false;
    ASSERT_TRUE(frame->executeCommand(ID_FILE_PRINT));
    EXPECT_EQ(printing.printDialogs, 1);
    EXPECT_EQ(activeView()->printedPages, 2);
}

TEST_F(Frames, AnExceptionFromAnEventHandlerIsReportedAndTheProgramGoesOn)
{
    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW));
    RecordingPresenter rec;
    PresenterOverride use(&rec);
    activeView()->throwOnClick = true;
    // A click is a press and a release. Just the press throws, so exactly one box is expected.
    QTest::mouseClick(activeView(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("An internal error ended the command."));
    // The view and its window survive the failure, and a second document opens beside the first.
    EXPECT_TRUE(frame->executeCommand(ID_FILE_NEW));
    EXPECT_EQ(frame->childFrames().size(), 2u);
}

TEST_F(Frames, ShellCommandsOpenNewOrPrint)
{
    const QString a = writeFile(QStringLiteral("a.tst"), "alpha");
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    RecordingPresenter rec;
    // Taken by the print command near the end: no printer is installed, so the output goes to this
    // file.
    rec.fileAnswers = {pdf};
    PresenterOverride use(&rec);
    RecordingPrintPresenter printing;
    PrintPresenterOverride usePrinting(&printing);

    CommandLineInfo nothing;
    nothing.shellCommand = CommandLineInfo::FileNothing;
    EXPECT_TRUE(app->processShellCommand(nothing));
    EXPECT_TRUE(frame->childFrames().empty());
    // Left at its defaults, the command line asks for a new document.
    CommandLineInfo fresh;
    EXPECT_TRUE(app->processShellCommand(fresh));
    EXPECT_EQ(activeDoc()->title(), QStringLiteral("Untitled1"));
    CommandLineInfo open;
    open.shellCommand = CommandLineInfo::FileOpen;
    open.fileName = a;
    EXPECT_TRUE(app->processShellCommand(open));
    EXPECT_EQ(activeDoc()->text, QStringLiteral("alpha"));
    open.fileName = dir.filePath(QStringLiteral("missing.tst"));
    // A start with a file that can't be opened reports failure.
    EXPECT_FALSE(app->processShellCommand(open));

    // Printing is all such a start does: the documents close and the program ends.
    CommandLineInfo print;
    print.shellCommand = CommandLineInfo::FilePrint;
    print.fileName = a;
    // False here means that the program should not go on running, not that printing failed; the
    // PDF checked below was written.
    EXPECT_FALSE(app->processShellCommand(print));
    // This covers the documents opened earlier in the test too. None of them is modified, so
    // closing them asks nothing.
    EXPECT_TRUE(app->docTemplates().front()->documents().empty());
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(4) == "%PDF");
}

TEST_F(Frames, KeysReachTheMessageFilterFirstThenTheAccelerators)
{
    app->swallowKeys = true;
    QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
    // A lower bound, so the test doesn't depend on how often one press passes the filter.
    EXPECT_GE(app->keysSeen, 1);
    EXPECT_TRUE(frame->childFrames().empty());
    app->swallowKeys = false;
    // The same key, now let through, reaches the accelerator table and creates a document.
    QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame->childFrames().size(), 1u);
}

TEST_F(Frames, TheFrameHearsWhenTheApplicationComesAndGoes)
{
    const Qt::ApplicationState states[] = {Qt::ApplicationActive, Qt::ApplicationActive,
                                           Qt::ApplicationInactive, Qt::ApplicationHidden,
                                           Qt::ApplicationActive};
    // Drops whatever was recorded while the frame was being shown.
    frame->activations.clear();
    // The signal is emitted by hand. Active gives true, the second Active nothing, Inactive gives
    // false, Hidden nothing since it is also not active, and the last Active gives true.
    for (Qt::ApplicationState state : states)
        Q_EMIT qApp->applicationStateChanged(state);
    // Only the changes between active and not; the first activation counts.
    const std::vector<bool> expected = {true, false, true};
    EXPECT_EQ(frame->activations, expected);
}

TEST_F(Frames, ARecentFileThatFailsLeavesTheList)
{
    const QString a = writeFile(QStringLiteral("a.tst"), "alpha");
    const QString b = writeFile(QStringLiteral("b.tst"), "beta");
    // Added in this order, b.tst comes first in the list and a.tst second.
    app->addToRecentFileList(a);
    app->addToRecentFileList(b);
    QFile::remove(b);
    RecordingPresenter rec;
    PresenterOverride use(&rec);
    // The list has two entries, so the third recent-file command has no file and goes unhandled.
    EXPECT_FALSE(frame->executeCommand(ID_FILE_MRU_FILE1 + 2));
    // Handled although b.tst can't be opened any more; the failure takes it off the list and a.tst
    // moves up.
    EXPECT_TRUE(frame->executeCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(app->recentFileList()->paths(), QStringList{a});
    // The same command id now means a.tst, because the ids stand for positions and not for files.
    EXPECT_TRUE(frame->executeCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(activeDoc()->text, QStringLiteral("alpha"));
}

// Uses no fixture, because the test makes its own application and Qt allows one at a time.
TEST(Application, RunAnswersOneWhenInitInstanceFails)
{
    struct Refusing : Application {
        using Application::Application;
        bool initInstance() override { return false; }
    };
    int argc = 1;
    // A writable array, because argv is not const; like argc, it is declared before the
    // application and so outlives it.
    char name[] = "refusing";
    char* argv[] = {name, nullptr};
    Refusing app(argc, argv, QStringLiteral("Refusing"));
    // With initInstance refusing, run returns instead of staying in the event loop.
    EXPECT_EQ(app.run(), 1);
}

// A form view with a data exchange over its layout.
class NamedForm : public FormView {
public:
    // The layout comes from the dialog resource with this id, which must be in the table before
    // the view is made.
    NamedForm()
        : FormView(kFormId)
    {}
    // The starting value, which the control must show as soon as the form is open.
    QString name = QStringLiteral("root");

protected:
    // One routine serves both directions: it fills the control from the member when the form opens
    // and the member from the control in updateData.
    void doDataExchange(DataExchange& dx) override { dx.ddxText(1001, name); }
};

// Reuses the whole setup and changes the view alone, so the same template opens forms.
class Forms : public Frames {
protected:
    View* makeView() override { return new NamedForm; }
};

TEST_F(Forms, AFormViewBuildsItsLayoutAndExchangesData)
{
    // A widget has the keyboard focus only inside the active window, so the focus check below
    // needs this.
    QApplication::setActiveWindow(frame);
    ASSERT_TRUE(frame->executeCommand(ID_FILE_NEW));
    auto* form = dynamic_cast<NamedForm*>(frame->activeView());
    ASSERT_NE(form, nullptr);
    // The template's Edit control becomes a line edit, found by its id.
    auto* edit = qobject_cast<QLineEdit*>(form->item(1001));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("root"));
    // Activated, the form gives the focus to its first control.
    EXPECT_TRUE(edit->hasFocus());
    edit->setText(QStringLiteral("leaf"));
    // Called without an argument, it copies from the controls to the members; until then the name
    // is still "root".
    EXPECT_TRUE(form->updateData());
    EXPECT_EQ(form->name, QStringLiteral("leaf"));
    // The layout is 200 by 100 dialog units. With base units of 6 by 13 pixels that is 200 * 6 / 4
    // = 300 and 100 * 13 / 8 = 162.5, rounded up to 163.
    EXPECT_EQ(form->sizeHint(), QSize(300, 163));
}

} // namespace
