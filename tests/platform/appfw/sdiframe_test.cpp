// SPDX-License-Identifier: MIT
// The single-document frame and template, toolbar entries holding widgets, menu items a handler
// adds and removes, and pane texts from update-UI, with a small program of one document type.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>

#include "platform/appfw/actions.h"
#include "platform/appfw/application.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/document.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/recentfiles.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/sdiframe.h"
#include "platform/appfw/view.h"

using namespace plat::appfw;
using namespace plat::appfw::ids;

namespace {

// Builds a small one-document viewer and drives it through its template. The fixture gives each
// test a fresh TestApp with a SingleDocTemplate, whose factories supply TreeDoc, TreeFrame and
// TreeView; the first successful open makes all three and later opens reuse them. Tests open
// files, send drops or trigger updates, then read the counters, ids and texts that these classes
// keep. The resource table is shared by the whole process and is filled once, before the first
// template loads its string from it.
constexpr unsigned kSdiId = 121;
constexpr unsigned kNodesPane = 131;
constexpr unsigned kTrees = 32791;  // the placeholder the handler replaces
constexpr unsigned kBrowse = 32851; // the item after the handler's
// The frame handles 100 ids from here, so a tree list can have up to 100 items.
constexpr unsigned kTree1 = 33000;  // the items it makes: kTree1, kTree1 + 1, ...
constexpr unsigned kLongText = 32784;
constexpr unsigned kRouted = 32801;
constexpr unsigned kBox = 32900; // the toolbar entry holding a widget

// Who handled kRouted, in order of handling. SetUp clears it, as it outlives each test.
std::vector<std::string> g_log;

// Registers the string, menu, accelerators and toolbar under the one id kSdiId, which the template
// and the frame are given.
void addResources()
{
    ResourceTable& res = programResources();
    // Newlines separate the fields and empty ones keep their place. The first field is the name
    // seen in window titles, as in "a.tre - Viewer".
    res.addString(kSdiId, "Viewer\n\nTRE\nTree Files (*.tre)\n.tre\nTest.Tree\nTrees");
    res.addString(kNodesPane, "Nodes: 00000");
    res.addString(ID_FILE_OPEN, "Open a tree\nOpen");
    res.addString(kLongText, "Long texts\nLong Text");
    res.addMenu(
        kSdiId,
        {popup("&File", {item(ID_FILE_OPEN, "&Open...\tCtrl+O"), item(ID_APP_EXIT, "E&xit")}),
         popup("&Trees", {item(kTrees, "Trees"), separator(), item(kBrowse, "&More...")}),
         popup("&View", {item(kLongText, "&Long Text"), item(ID_VIEW_TOOLBAR, "&Toolbar")})});
    res.addAccelerators(kSdiId, {{Qt::Key_O, Qt::ControlModifier, ID_FILE_OPEN}});
    Toolbar bar;
    // Positions count separators too: 0 is Open, 3 the separator before Exit, and 4 the last. The
    // toolbar test relies on these indexes.
    bar.buttons = {ID_FILE_OPEN, ID_SEPARATOR, kLongText, ID_SEPARATOR, ID_APP_EXIT};
    // Three command buttons share the 48 pixels, 16 each.
    bar.strip = QImage(48, 15, QImage::Format_RGB32);
    bar.strip.fill(Qt::gray);
    res.addToolbar(kSdiId, bar);
}

// A document of one text file. A file whose text is "corrupt" fails after emptying the data.
class TreeDoc : public Document {
public:
    // The view, frame and application handle the same command, so the log shows which of them the
    // route reached.
    TreeDoc()
    {
        onCommand(kRouted, [] { g_log.push_back("document"); });
    }
    QString text;
    // Counts attempts, failed ones included, so a test can tell whether a path was read again.
    int reads = 0;
    bool onOpenDocument(const QString& path) override
    {
        ++reads;
        QFile f(path);
        // Fails before text is touched, so the old contents survive.
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QString read = QString::fromUtf8(f.readAll());
        if (read == QStringLiteral("corrupt")) {
            // Leaves the document empty and modified before failing, the state from which the
            // template has to make a clean untitled document.
            deleteContents();
            setModifiedFlag(true);
            return false;
        }
        text = read;
        return true;
    }
    // Reports success without writing, so a save leaves the test's files as they were.
    bool onSaveDocument(const QString&) override { return true; }
    // Leaves reads alone, so the count carries on when the document object is reused.
    void deleteContents() override { text.clear(); }
};

// Counts initial updates: one for each document shown, even when the view itself is reused.
class TreeView : public View {
public:
    TreeView()
    {
        onCommand(kRouted, [] { g_log.push_back("view"); });
    }
    int initialUpdates = 0;
    void onInitialUpdate() override { ++initialUpdates; }
};

// A frame whose public fields work both ways: tests set refuse, nodes, nodesShown and treeItems to
// steer it, and its handlers fill menuUpdates and sawBarWithoutMenu for the tests to read.
class TreeFrame : public SDIFrame {
public:
    bool refuse = false;
    int nodes = 0;
    bool nodesShown = true;
    int treeItems = 3;
    std::vector<unsigned> menuUpdates; // ids whose update-UI ran with a menu item
    // Set when kLongText is updated with neither a menu nor a menu action, as happens for its
    // toolbar button.
    bool sawBarWithoutMenu = false;

    TreeFrame()
    {
        onCommand(kRouted, [] { g_log.push_back("frame"); });
        onUpdate(kNodesPane, [this](CmdUI& ui) {
            // The text is set even when disabled; the pane is expected to stay blank all the same.
            ui.enable(nodesShown);
            ui.setText(QStringLiteral("Nodes: %1").arg(nodes));
        });
        // The library's items replace the placeholder each time the menu opens.
        onCommand(
            kTrees, [] {}, [this](CmdUI& ui) { rebuildTrees(ui); });
        // After the first rebuild the placeholder is gone and kTree1 is the first item, so its
        // update has to start the next rebuild. The other ids only record that they were updated,
        // which should not happen in the pass that made them.
        onCommandRange(
            kTree1, kTree1 + 99, [](unsigned) {},
            [this](CmdUI& ui) {
                if (ui.id() == kTree1)
                    rebuildTrees(ui);
                else if (ui.menu())
                    menuUpdates.push_back(ui.id());
            });
        onCommand(
            kBrowse, [] {},
            [this](CmdUI& ui) {
                if (ui.menu())
                    menuUpdates.push_back(ui.id());
                // Gives the test a visible effect on the item after the separator, proving that
                // the update went on that far.
                ui.enable(false);
            });
        onCommand(
            kLongText, [] {},
            [this](CmdUI& ui) {
                if (!ui.menu() && !ui.menuAction())
                    sawBarWithoutMenu = true;
            });
    }
    bool onCreate() override
    {
        // Evaluated left to right: a refusing frame makes no bars, and a failure of either bar
        // fails the creation.
        return !refuse && createToolBar(kSdiId) && setIndicators({ID_SEPARATOR, kNodesPane});
    }

private:
    // Swaps the items before the first separator for treeItems new ones and steers the running
    // update past them. With three items, "Trees, separator, More" becomes "Tree 1, Tree 2, Tree
    // 3, separator, More".
    void rebuildTrees(CmdUI& ui)
    {
        QMenu* menu = ui.menu();
        // Updates for a toolbar come without a menu, and there is nothing to rebuild.
        if (!menu)
            return;
        menuUpdates.push_back(ui.id());
        // Everything before the separator is the library's.
        const QList<QAction*> items = menu->actions();
        QAction* separator = nullptr;
        for (QAction* a : items) {
            if (a->isSeparator()) {
                separator = a;
                break;
            }
            // Only takes the action out of the menu; it is not deleted.
            menu->removeAction(a);
        }
        QAction* last = nullptr;
        for (int i = 0; i < treeItems; ++i) {
            last = actions().action(kTree1 + unsigned(i), QStringLiteral("Tree %1").arg(i + 1));
            // Inserting before the separator each time keeps the items in number order. With a
            // null separator, Qt appends instead.
            menu->insertAction(separator, last);
        }
        // The item under update has just been removed, so the pass needs a new place to go on
        // from: after the last new item.
        ui.setContinueAfter(last);
    }
};

class TestApp : public Application {
public:
    TestApp(int& argc, char** argv)
        : Application(argc, argv, QStringLiteral("Viewer App"))
    {
        onCommand(kRouted, [] { g_log.push_back("application"); });
    }
};

class SingleDocument : public testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs for every test, but the resource table lasts as long as the process.
        static bool added = false;
        if (!added)
            addResources();
        added = true;
        g_log.clear();
        ASSERT_TRUE(dir.isValid());
        app = std::make_unique<TestApp>(argc, argv);
        auto made = std::make_unique<SingleDocTemplate>(
            kSdiId, loadString(kSdiId), [] { return std::make_unique<TreeDoc>(); },
            [this] {
                // The flag is read each time a frame is made, so a test can change refuseFrame
                // between opens. It has to be set before onCreate runs.
                auto* f = new TreeFrame;
                f->refuse = refuseFrame;
                return f;
            },
            [] { return new TreeView; });
        // Taken before the move hands the template to the application. The pointer does not own it
        // and must not be used after app is reset.
        docTemplate = made.get();
        app->addDocTemplate(std::move(made));
        app->loadStdProfileSettings(4);
    }
    void TearDown() override
    {
        // Boxes raised while the application closes go to the recorder instead of the screen.
        PresenterOverride quiet(&boxes);
        app.reset();
        // No event loop runs after the test, so objects waiting for deleteLater are deleted here
        // and do not reach into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns the full path. The file is flushed and closed when f goes out of scope, before a
    // caller opens it.
    QString writeFile(const QString& name, const QByteArray& data)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    // Null while the template has no frame, as before the first open.
    TreeFrame* frame() const { return dynamic_cast<TreeFrame*>(docTemplate->frame()); }
    TreeDoc* doc() const { return dynamic_cast<TreeDoc*>(docTemplate->document()); }
    TreeView* view() const { return frame() ? dynamic_cast<TreeView*>(frame()->view()) : nullptr; }
    // Compares the raw title with its ampersand, such as "&Trees". Needs an existing frame;
    // answers null if no menu has that title.
    QMenu* menu(const QString& title) const
    {
        for (QAction* a : frame()->menuBar()->actions())
            if (a->text() == title)
                return a->menu();
        return nullptr;
    }
    // Lists command ids in menu order, from each action's data, with 0 standing for a separator.
    static QList<unsigned> ids(QMenu* menu)
    {
        QList<unsigned> out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? 0u : a->data().toUInt());
        return out;
    }

    // The application takes argc by reference, so these are members declared before app, which
    // keeps them alive longer than it.
    int argc = 1;
    char name[16] = "sdi";
    char* argv[2] = {name, nullptr};
    QTemporaryDir dir;
    RecordingPresenter boxes;
    std::unique_ptr<TestApp> app;
    SingleDocTemplate* docTemplate = nullptr;
    bool refuseFrame = false;
};

TEST_F(SingleDocument, FirstOpenMakesTheWindowAndLaterOpensReuseTheDocument)
{
    const QString a = writeFile(QStringLiteral("a.tre"), "alpha");
    const QString b = writeFile(QStringLiteral("b.tre"), "beta");
    PresenterOverride use(&boxes);
    ASSERT_EQ(app->mainWindow(), nullptr);

    TreeDoc* first = dynamic_cast<TreeDoc*>(docTemplate->openDocumentFile(a));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(app->mainWindow(), frame());
    EXPECT_EQ(frame()->centralWidget(), view());
    EXPECT_EQ(view()->document(), first);
    EXPECT_EQ(frame()->activeDocument(), first);
    EXPECT_EQ(first->text, QStringLiteral("alpha"));
    // The first document counts as one initial update; reading b into the same view makes it two.
    EXPECT_EQ(view()->initialUpdates, 1);
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("a.tre - Viewer"));
    EXPECT_EQ(frame()->currentMenuId(), kSdiId);

    // Another path reads into the same document, frame and view.
    TreeFrame* const sameFrame = frame();
    EXPECT_EQ(docTemplate->openDocumentFile(b), first);
    EXPECT_EQ(frame(), sameFrame);
    EXPECT_EQ(docTemplate->documents().size(), 1u);
    EXPECT_EQ(first->text, QStringLiteral("beta"));
    EXPECT_EQ(first->pathName(), b);
    EXPECT_EQ(view()->initialUpdates, 2);
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("b.tre - Viewer"));
    ASSERT_NE(app->recentFileList(), nullptr);
    EXPECT_EQ(app->recentFileList()->paths(), QStringList({b, a}));

    // The open path answers the document without reading it again.
    const int reads = first->reads;
    // Marked as changed so that a needless reload would have to ask; the empty box list below
    // shows that nothing did.
    first->setModifiedFlag(true);
    EXPECT_EQ(docTemplate->openDocumentFile(b), first);
    EXPECT_EQ(first->reads, reads);
    EXPECT_EQ(view()->initialUpdates, 2);
    EXPECT_TRUE(boxes.boxes.empty());

    // New asks about the changes first; a cancel keeps everything.
    boxes.boxAnswers = {IDCANCEL};
    // An empty path asks for a new document. After a cancel the answer is null although the old
    // document stays open.
    EXPECT_EQ(docTemplate->openDocumentFile({}), nullptr);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(first->text, QStringLiteral("beta"));
    EXPECT_EQ(first->pathName(), b);
    EXPECT_TRUE(first->isModified());

    // With the flag cleared, New goes ahead without asking and empties the same document object.
    first->setModifiedFlag(false);
    EXPECT_EQ(docTemplate->openDocumentFile({}), first);
    EXPECT_TRUE(first->text.isEmpty());
    EXPECT_TRUE(first->pathName().isEmpty());
    EXPECT_EQ(first->title(), QStringLiteral("Untitled"));
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("Untitled - Viewer"));
}

TEST_F(SingleDocument, FailedOpensLeaveNoWindowOrAnIntactDocument)
{
    // Takes the error boxes of the failed opens; their number and text are not checked here.
    RecordingPresenter quiet;
    PresenterOverride use(&quiet);
    const QString missing = dir.filePath(QStringLiteral("missing.tre"));

    // The first open failing leaves nothing behind, nor does a frame that refuses to be made.
    EXPECT_EQ(docTemplate->openDocumentFile(missing), nullptr);
    EXPECT_EQ(docTemplate->frame(), nullptr);
    EXPECT_TRUE(docTemplate->documents().empty());
    EXPECT_EQ(app->mainWindow(), nullptr);
    // Used with an empty path, so no file is read and the frame is what fails.
    refuseFrame = true;
    EXPECT_EQ(docTemplate->openDocumentFile({}), nullptr);
    EXPECT_EQ(docTemplate->frame(), nullptr);
    EXPECT_TRUE(docTemplate->documents().empty());
    EXPECT_EQ(app->mainWindow(), nullptr);
    refuseFrame = false;

    const QString a = writeFile(QStringLiteral("a.tre"), "alpha");
    TreeDoc* d = dynamic_cast<TreeDoc*>(docTemplate->openDocumentFile(a));
    ASSERT_NE(d, nullptr);

    // A read that fails before touching the data keeps the document as it was.
    EXPECT_EQ(docTemplate->openDocumentFile(missing), nullptr);
    EXPECT_EQ(docTemplate->document(), d);
    EXPECT_EQ(d->text, QStringLiteral("alpha"));
    EXPECT_EQ(d->pathName(), a);
    EXPECT_FALSE(d->isModified());
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("a.tre - Viewer"));

    // One that emptied the data leaves a new document, not an empty one under the old name.
    const QString bad = writeFile(QStringLiteral("bad.tre"), "corrupt");
    EXPECT_EQ(docTemplate->openDocumentFile(bad), nullptr);
    EXPECT_EQ(docTemplate->document(), d);
    EXPECT_TRUE(d->pathName().isEmpty());
    EXPECT_EQ(d->title(), QStringLiteral("Untitled"));
    // The failed read had set the flag, so it must have been cleared again along with the path.
    EXPECT_FALSE(d->isModified());
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("Untitled - Viewer"));
    // Neither the missing file nor the corrupt one got into the list.
    EXPECT_EQ(app->recentFileList()->paths(), QStringList{a});
}

TEST_F(SingleDocument, DroppedFilesOpenInTurn)
{
    // Drops need a window, and the first open is what makes one.
    ASSERT_NE(docTemplate->openDocumentFile({}), nullptr);
    frame()->dragAcceptFiles();
    EXPECT_TRUE(frame()->acceptDrops());
    const QString a = writeFile(QStringLiteral("a.tre"), "alpha");
    const QString b = writeFile(QStringLiteral("b.tre"), "beta");
    // Answers whether the drop was taken. Both events point to the local data, which works because
    // sendEvent returns only after they are handled.
    auto drop = [this](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        // As a drag arrives: it enters first, then drops.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(frame(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame(), &event);
        return event.isAccepted();
    };
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    const QUrl web(QStringLiteral("https://example.org/c.tre"));
    // A folder and a web address are not files to open, so on their own they are refused and the
    // document stays untitled.
    EXPECT_FALSE(drop({folder, web}));
    EXPECT_TRUE(doc()->pathName().isEmpty());
    // One usable file is enough to accept the drop. The others are skipped, and a then b are read
    // into the one document, so b's text remains and b leads the recent list.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(a), folder, web, QUrl::fromLocalFile(b)}));
    EXPECT_EQ(doc()->text, QStringLiteral("beta"));
    EXPECT_EQ(app->recentFileList()->paths(), QStringList({b, a}));
}

TEST_F(SingleDocument, RouteRunsThroughViewDocumentFrameAndApplication)
{
    Document* d = docTemplate->openDocumentFile({});
    ASSERT_NE(d, nullptr);
    // The order is what counts: the first target with a handler takes the command.
    const std::vector<CommandTarget*> route = frame()->commandRoute();
    const std::vector<CommandTarget*> expected = {view(), d, frame(), app.get()};
    EXPECT_EQ(route, expected);
    EXPECT_TRUE(frame()->executeCommand(kRouted));
    // All four targets handle kRouted, yet only the view logs, so the route stops at the first
    // handler.
    EXPECT_EQ(g_log, std::vector<std::string>{"view"});
    // Without a document the frame shows its own title.
    d->onCloseDocument();
    // Closing the document takes it out of the template and the route but leaves the frame and
    // view standing. Only those two are used from here until the next open.
    EXPECT_EQ(docTemplate->document(), nullptr);
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("Viewer"));
    EXPECT_EQ(frame()->commandRoute(), (std::vector<CommandTarget*>{view(), frame(), app.get()}));
    // The next open gives the frame's view a new document.
    Document* again = docTemplate->openDocumentFile({});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(view()->document(), again);
}

TEST_F(SingleDocument, ToolbarSeparatorHoldsAWidgetInPlace)
{
    ASSERT_NE(docTemplate->openDocumentFile({}), nullptr);
    QToolBar* bar = frame()->toolBar();
    ASSERT_NE(bar, nullptr);
    frame()->resize(600, 300);

    // The bar has positions 0 to 4, so 5 and -1 answer null.
    EXPECT_EQ(frame()->setToolBarSeparator(5, kBox, 100), nullptr);
    EXPECT_EQ(frame()->setToolBarSeparator(-1, kBox, 100), nullptr);
    // Position 3 is the separator between Long Text and Exit.
    QWidget* box = frame()->setToolBarSeparator(3, kBox, 140);
    ASSERT_NE(box, nullptr);
    auto* edit = new QLineEdit(box);
    edit->setGeometry(0, 0, 140, 20);
    // Still five entries: the widget takes the separator's place and is not added beside it.
    ASSERT_EQ(bar->actions().size(), 5);
    EXPECT_EQ(bar->widgetForAction(bar->actions()[3]), box);
    EXPECT_EQ(frame()->toolBarSeparatorWidget(kBox), box);

    // A command button can give way too; its action stays the frame's.
    QWidget* first = frame()->setToolBarSeparator(0, kBox + 1, 30);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(frame()->actions().find(ID_FILE_OPEN), nullptr);
    // Open has left the bar, though the frame still finds its action by id.
    EXPECT_FALSE(bar->actions().contains(frame()->actions().find(ID_FILE_OPEN)));

    // Positions are settled only once the layout has run. The second resize lays the bar out
    // again, so the widths below must also survive a change of size.
    frame()->updateControlBars();
    QCoreApplication::processEvents();
    frame()->resize(700, 300);
    QCoreApplication::processEvents();
    QWidget* longText = bar->widgetForAction(frame()->actions().find(kLongText));
    QWidget* exit = bar->widgetForAction(frame()->actions().find(ID_APP_EXIT));
    ASSERT_NE(longText, nullptr);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(box->width(), 140);
    EXPECT_EQ(first->width(), 30);
    EXPECT_EQ(box->parentWidget(), bar);
    EXPECT_EQ(edit->parentWidget(), box);
    EXPECT_TRUE(box->isVisible());
    // QRect's right() is x + width - 1, so neighbours that touch pass these checks.
    EXPECT_GE(box->x(), longText->geometry().right());
    EXPECT_GE(exit->x(), box->geometry().right());
    EXPECT_LT(first->geometry().right(), longText->x());
}

TEST_F(SingleDocument, MenuHandlersReplaceItemsAndTheUpdateGoesOnAfterThem)
{
    ASSERT_NE(docTemplate->openDocumentFile({}), nullptr);
    QMenu* trees = menu(QStringLiteral("&Trees"));
    ASSERT_NE(trees, nullptr);
    EXPECT_EQ(ids(trees), (QList<unsigned>{kTrees, 0, kBrowse}));

    // Emitting the signal runs the menu's update without opening a popup.
    Q_EMIT trees->aboutToShow();
    EXPECT_EQ(ids(trees), (QList<unsigned>{kTree1, kTree1 + 1, kTree1 + 2, 0, kBrowse}));
    // The handler's items are not updated again in that pass; the item after them is.
    EXPECT_EQ(frame()->menuUpdates, (std::vector<unsigned>{kTrees, kBrowse}));
    EXPECT_FALSE(frame()->actions().find(kBrowse)->isEnabled());
    EXPECT_EQ(trees->actions()[1]->text(), QStringLiteral("Tree 2"));

    // The next opening starts at the first library item, which rebuilds the list again.
    frame()->menuUpdates.clear();
    // A shorter list shows that the old items are removed and not merely added to.
    frame()->treeItems = 2;
    Q_EMIT trees->aboutToShow();
    EXPECT_EQ(ids(trees), (QList<unsigned>{kTree1, kTree1 + 1, 0, kBrowse}));
    // The pass now starts at kTree1, since the placeholder went in the first opening; kTree1 + 1
    // is made during the pass and skipped.
    EXPECT_EQ(frame()->menuUpdates, (std::vector<unsigned>{kTree1, kBrowse}));

    // Toolbar updates carry no menu item.
    frame()->updateControlBars();
    EXPECT_TRUE(frame()->sawBarWithoutMenu);
}

TEST_F(SingleDocument, PaneTextComesFromItsUpdateHandler)
{
    ASSERT_NE(docTemplate->openDocumentFile({}), nullptr);
    QLabel* pane = frame()->pane(kNodesPane);
    ASSERT_NE(pane, nullptr);
    // Taken before any text changes, to compare after a longer, an empty and a shorter text.
    const int width = pane->width();
    frame()->nodes = 42;
    frame()->updateControlBars();
    EXPECT_EQ(pane->text(), QStringLiteral("Nodes: 42"));
    frame()->nodesShown = false;
    frame()->updateControlBars();
    // The handler still set "Nodes: 42", but a disabled pane shows nothing.
    EXPECT_TRUE(pane->text().isEmpty());
    // Enabling again must bring back the text with the new number, so the blank state does not
    // stick.
    frame()->nodesShown = true;
    frame()->nodes = 7;
    frame()->updateControlBars();
    EXPECT_EQ(pane->text(), QStringLiteral("Nodes: 7"));
    EXPECT_EQ(pane->width(), width);
}

} // namespace
