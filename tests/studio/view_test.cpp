// SPDX-License-Identifier: MIT
#include "studio/app/view.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>

#include "arbrix/graph.h"
#include "control/ctl/arx.h"
#include "control/ctl/arxinput.h"
#include "control/ctl/dataobject.h"
#include "platform/ole/mimedata.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/printing.h"
#include "platform/appfw/resources.h"
#include "platform/com/activation.h"
#include "studio/app/app.h"
#include "studio/app/childframe.h"
#include "studio/app/doc.h"
#include "studio/app/mainframe.h"
#include "studio/res/resources.h"
#include "tests/studio/studiofixture.h"
#include "tools/support/controlfactory.h"

namespace {

using arbrix::NodeId;
using plat::com::ComPtr;
using plat::com::Variant;
using qm::studio::CQuillmapDoc;
using qm::studio::CQuillmapView;

// A document that records what the view asks of it.
class RecordingDoc : public CQuillmapDoc {
public:
    // Calls in the order the view made them, one string each. The tests compare the whole list, so
    // an extra, missing or reordered call fails them.
    std::vector<std::string> log;
    // The selection as the view sees it. Only the tests change it: Deselect and ExtendSelectionTo
    // log the request and leave this set alone.
    std::set<NodeId> selected;
    QString url;
    // Makes the next SetCurrentNode throw, once.
    bool failNextSet = false;

    void SetCurrentNode(NodeId node, NodeId parent, bool clear, bool refresh) override
    {
        // The flag is cleared before the throw, so only one call fails and the one after it is
        // logged as usual. A refused call leaves nothing in the log.
        if (failNextSet) {
            failNextSet = false;
            throw plat::appfw::DispatchException(E_FAIL, "The control refused the node.");
        }
        // The flags print as 0 or 1: node 2 under parent 1 with both flags set gives "Set 2 1 1
        // 1". The fixture's set() must build the same text.
        log.push_back("Set " + std::to_string(node) + " " + std::to_string(parent) + " " +
                      std::to_string(clear) + " " + std::to_string(refresh));
    }
    bool IsSelected(NodeId node) const override { return selected.count(node) != 0; }
    void Deselect(NodeId node) override { log.push_back("Deselect " + std::to_string(node)); }
    void ExtendSelectionTo(NodeId node, NodeId parent) override
    {
        log.push_back("Extend " + std::to_string(node) + " " + std::to_string(parent));
    }
    // Any node other than 0 has the same URL; node 0 has none.
    QString GetNodeUrl(NodeId node) const override { return node ? url : QString(); }
    // Defined below RecordingAction, because making one needs the complete type.
    std::unique_ptr<qm::studio::CDropAction>
    CreateDropAction(CQuillmapView&, qm::studio::DropFormat format) override;
    std::unique_ptr<qm::studio::CDropAction> CreateSiblingMoveAction(CQuillmapView&, NodeId node,
                                                                     NodeId parent) override
    {
        // Returning no action means that no drag follows; the log shows only that the view asked
        // for one.
        log.push_back("Move " + std::to_string(node) + " " + std::to_string(parent));
        return nullptr;
    }
};

// A drop action that writes what it is given into its document's log.
class RecordingAction : public qm::studio::CDropAction {
public:
    explicit RecordingAction(RecordingDoc& doc)
        : m_doc(doc)
    {}
    // Logs the end of the action's life, so a test can tell when the view let go of it. The
    // document must therefore outlive the action.
    ~RecordingAction() override { m_doc.log.push_back("action gone"); }
    // Allows effect 1, the same value that DragOver reports back.
    void Start(IDispatch*, LONG* allowed) override { *allowed = 1; }
    void DragOver(IDispatch*, LONG* effect, LONG, LONG, LONG x, LONG y) override
    {
        m_doc.log.push_back("over " + std::to_string(x) + " " + std::to_string(y));
        *effect = 1;
    }
    void Drop(IDispatch*, LONG*, LONG, LONG, LONG x, LONG y) override
    {
        m_doc.log.push_back("drop " + std::to_string(x) + " " + std::to_string(y));
    }

private:
    RecordingDoc& m_doc;
};

std::unique_ptr<qm::studio::CDropAction>
RecordingDoc::CreateDropAction(CQuillmapView&, qm::studio::DropFormat format)
{
    log.push_back("drop action " + std::to_string(int(format)));
    return std::make_unique<RecordingAction>(*this);
}

// The wait for a second click, ended by the test.
class ManualTimer final : public arbrix::ArXInput::WaitTimer {
public:
    // The length of the wait is ignored: the callback is kept until the test calls fire(), so no
    // result depends on how fast the machine runs.
    void start(int, std::function<void()> due) override { m_due = std::move(due); }
    void stop() override { m_due = nullptr; }
    void fire()
    {
        // The callback is moved out before it runs, so that it may call start() again without its
        // new callback being wiped. The explicit null is needed because a moved-from std::function
        // has an unspecified state. Firing with nothing pending does nothing.
        auto due = std::move(m_due);
        m_due = nullptr;
        if (due)
            due();
    }

private:
    std::function<void()> m_due;
};

// Runs the studio application with one open document that holds a root and one child, and sends
// mouse events straight to the control's widget. What the view does is then read from the
// document's log.
class StudioViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_classes.ok());
        ASSERT_TRUE(m_app.initInstance());
        // The application's document type, with RecordingDoc put in place of the usual document.
        // The cast of the opened document below relies on this factory.
        m_template = std::make_unique<plat::appfw::MultiDocTemplate>(
            qm::studio::kDocType, plat::appfw::loadString(qm::studio::kDocType),
            [] { return std::make_unique<RecordingDoc>(); },
            [] { return new qm::studio::CChildFrame; }, [] { return new CQuillmapView; });
        m_doc = static_cast<RecordingDoc*>(m_template->openDocumentFile(QString()));
        ASSERT_NE(m_doc, nullptr);
        ASSERT_EQ(m_doc->views().size(), 1u);
        m_view = static_cast<CQuillmapView*>(m_doc->views().front());
        ASSERT_TRUE(m_view->arx().isBound());
        // Hit testing needs a laid out control, so the frame is given its size and the pending
        // events are handled before any node is looked for.
        m_view->parentFrame()->showMaximized();
        QApplication::processEvents();

        ComPtr<IDispatch> graphDispatch = m_view->arx().GetGraph();
        m_graph = graphDispatch.as<arbrix::IArGraph>();
        ASSERT_TRUE(m_graph);
        ASSERT_EQ(m_graph->get_Root(&m_root), S_OK);
        ASSERT_EQ(m_graph->AddChild(m_root, Variant(), &m_child), S_OK);
        // The child was added through the graph, so the control is refreshed and the events
        // handled before the two points are searched for.
        m_view->arx().Refresh(Variant(true));
        QApplication::processEvents();
        m_rootPoint = pointOf(m_root);
        m_childPoint = pointOf(m_child);
        // Whatever the setup caused to be logged is dropped; each test starts with an empty log.
        m_doc->log.clear();
    }
    void TearDown() override
    {
        // The test's own reference to the graph is released before the document that shows it
        // closes, and the application ends last.
        m_graph = nullptr;
        m_template->closeAllDocuments();
        m_app.exitInstance();
    }

    // A point of the control where `node` is hit.
    QPoint pointOf(NodeId node)
    {
        // Tries every third pixel, row by row from the top, and returns the first hit, which lies
        // at the upper edge of the node as the grid sees it. A node smaller than the step could be
        // missed. The answer holds only until the tree moves.
        QWidget* w = window();
        for (int y = 2; y < w->height(); y += 3)
            for (int x = 2; x < w->width(); x += 3) {
                LONG hit = 0;
                Variant parent;
                m_view->arx().HitTest(float(x), float(y), &hit, &parent);
                if (hit == node)
                    return QPoint(x, y);
            }
        // ASSERT macros can't be used in a function that returns a value, so this records a
        // failure and goes on with the point (0, 0).
        ADD_FAILURE() << "node " << node << " is not shown";
        return {};
    }
    // A point of the control where no node is hit.
    QPoint emptyPoint() { return QPoint(3, 3); }

    QWidget* window() const
    {
        // Events must go to the widget that handles them: the control's inner widget if the host
        // has one, otherwise the host itself.
        QWidget* host = m_view->item(qm::studio::kControlId);
        QWidget* inner = host->findChild<QWidget*>();
        return inner ? inner : host;
    }
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
    {
        // Qt's buttons() includes the button just pressed and leaves out the one just released, so
        // the state is updated before the event is built. A move reports the buttons still held,
        // with NoButton as its own button.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            m_buttons |= button;
        else if (type == QEvent::MouseButtonRelease)
            m_buttons &= ~button;
        QMouseEvent e(type, QPointF(p), QPointF(window()->mapToGlobal(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, m_buttons, mods);
        // sendEvent delivers at once, so the handlers have run when this returns and the event can
        // live on the stack.
        QApplication::sendEvent(window(), &e);
    }
    // A click (press and release, then the wait for a second click ends).
    void click(QPoint p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        mouse(QEvent::MouseButtonPress, p, button, mods);
        mouse(QEvent::MouseButtonRelease, p, button, mods);
        endTheWait();
    }
    void endTheWait()
    {
        // The pointer is null until a timer has been asked for.
        if (m_timer)
            m_timer->fire();
    }
    std::string set(NodeId node, NodeId parent, bool clear)
    {
        // The last 1 is the refresh flag, which the tests expect to be set in every SetCurrentNode
        // call.
        return "Set " + std::to_string(node) + " " + std::to_string(parent) + " " +
               std::to_string(clear) + " 1";
    }

    // The members depend on their order. The timer override must be in place before SetUp creates
    // the control, and m_args comes before m_app, which uses its argc and argv. Destruction runs
    // the other way round.
    qmtest::StudioWorld m_world;
    qmtest::ControlClasses m_classes{true};
    // Not owned: it points to the timer handed out last, which belongs to whoever asked for it.
    ManualTimer* m_timer = nullptr;
    arbrix::ArXInput::WaitTimerOverride m_useTimer{[this] {
        auto timer = std::make_unique<ManualTimer>();
        m_timer = timer.get();
        return timer;
    }};
    qmtest::Args m_args{{QStringLiteral("--no-splash")}};
    qm::studio::CQuillmapStudioApp m_app{m_args.argc, m_args.argv()};
    std::unique_ptr<plat::appfw::MultiDocTemplate> m_template;
    // The document and the view are borrowed, and must not be used once closeAllDocuments has run.
    RecordingDoc* m_doc = nullptr;
    CQuillmapView* m_view = nullptr;
    ComPtr<arbrix::IArGraph> m_graph;
    NodeId m_root = 0;
    NodeId m_child = 0;
    QPoint m_rootPoint;
    QPoint m_childPoint;
    Qt::MouseButtons m_buttons;
};

TEST_F(StudioViewTest, TheControlFillsTheViewAndFollowsItsSize)
{
    QWidget* host = m_view->item(qm::studio::kControlId);
    EXPECT_EQ(host->geometry(), m_view->rect());
    // The frame leaves its maximized state first, so that the new size can take effect.
    m_view->parentFrame()->showNormal();
    m_view->parentFrame()->resize(333, 222);
    QApplication::processEvents();
    EXPECT_EQ(host->geometry(), m_view->rect());
    // The inner widget has to follow too, not just the host around it.
    EXPECT_EQ(window()->size(), m_view->size());
}

TEST_F(StudioViewTest, TheActiveViewsDocumentIsTheFramesUntilItCloses)
{
    qm::studio::CMainFrame* frame = m_app.mainFrame();
    EXPECT_EQ(frame->ActiveDocument(), m_doc);
    // The active document's commands reach it through the frame.
    EXPECT_TRUE(frame->router().isEnabled(plat::appfw::ids::ID_FILE_SAVE));
    EXPECT_TRUE(frame->router().isEnabled(plat::appfw::ids::ID_FILE_SAVE_AS));
    EXPECT_TRUE(frame->router().isEnabled(plat::appfw::ids::ID_FILE_CLOSE));
    m_template->closeAllDocuments();
    EXPECT_EQ(frame->ActiveDocument(), nullptr);
}

TEST_F(StudioViewTest, AClickMakesTheNodeCurrentAndAMoveOfThreePixelsPans)
{
    struct Case {
        const char* name;
        QPoint offset;
        bool selects;
    };
    // The limit lies between 2 and 3 pixels. A move of (2, 2) is about 2.8 pixels long, so it
    // stays below 3 whether measured by axis or by distance.
    const Case cases[] = {
        {"no move", {0, 0}, true},
        {"2 pixels right and down", {2, 2}, true},
        {"2 pixels left and up", {-2, -2}, true},
        {"3 pixels right", {3, 0}, false},
        {"3 pixels up", {0, -3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A move pans the tree as it goes: the child is looked for afresh.
        m_childPoint = pointOf(m_child);
        m_doc->log.clear();
        mouse(QEvent::MouseButtonPress, m_childPoint, Qt::LeftButton, {});
        mouse(QEvent::MouseMove, m_childPoint + c.offset, Qt::NoButton, {});
        mouse(QEvent::MouseButtonRelease, m_childPoint + c.offset, Qt::LeftButton, {});
        // The wait is ended before the log is read, so nothing is left pending for the next case.
        endTheWait();
        if (c.selects)
            EXPECT_EQ(m_doc->log, std::vector<std::string>{set(m_child, m_root, true)});
        else
            EXPECT_TRUE(m_doc->log.empty());
    }
}

TEST_F(StudioViewTest, ShiftExtendsAndCtrlTogglesTheSelection)
{
    click(m_childPoint, Qt::LeftButton, Qt::ShiftModifier);
    // The document doesn't update its own selection, so the test sets the state that the next Ctrl
    // click finds: selected first, then not selected.
    m_doc->selected.insert(m_child);
    click(m_childPoint, Qt::LeftButton, Qt::ControlModifier);
    m_doc->selected.clear();
    click(m_childPoint, Qt::LeftButton, Qt::ControlModifier);
    // With child 2 under root 1 this is "Extend 2 1", "Deselect 2", "Set 2 1 0 1". The 0 shows
    // that Ctrl adds the node without clearing the others.
    const std::vector<std::string> expected = {
        "Extend " + std::to_string(m_child) + " " + std::to_string(m_root),
        "Deselect " + std::to_string(m_child), set(m_child, m_root, false)};
    EXPECT_EQ(m_doc->log, expected);
}

TEST_F(StudioViewTest, RightClicksSetTheCurrentNodeByTheirRulesAndShowTheMenu)
{
    struct Case {
        const char* name;
        bool onNode;
        bool nodeSelected;
        Qt::KeyboardModifiers mods;
        bool clears;
    };
    // With no key, the click clears the selection unless it lands on a selected node. In these
    // cases a held key turns that answer round: a selected node with Ctrl clears, while another
    // node with Shift or empty space with Alt does not.
    const Case cases[] = {
        {"selected node, no key: the selection stays", true, true, {}, false},
        {"selected node, Ctrl: the selection is cleared", true, true, Qt::ControlModifier, true},
        {"other node, no key: the selection is cleared", true, false, {}, true},
        {"other node, Shift: the selection stays", true, false, Qt::ShiftModifier, false},
        {"empty space, no key", false, false, {}, true},
        {"empty space, Alt", false, false, Qt::AltModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_doc->log.clear();
        m_doc->selected.clear();
        if (c.nodeSelected)
            m_doc->selected.insert(m_child);
        click(c.onNode ? m_childPoint : emptyPoint(), Qt::RightButton, c.mods);
        // Empty space is reported as node 0 with parent 0, so the current node is still set, to
        // none.
        const NodeId node = c.onNode ? m_child : 0;
        const NodeId parent = c.onNode ? m_root : 0;
        EXPECT_EQ(m_doc->log, std::vector<std::string>{set(node, parent, c.clears)});
        QMenu* menu = m_view->contextMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        // actions() counts separators as well as commands.
        ASSERT_EQ(menu->actions().size(), 23);
        EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Cu&t\tCtrl+X"));
        EXPECT_EQ(menu->actions().back()->text(), QStringLiteral("&Node Properties"));
        // The main frame shows the Node Properties bar.
        EXPECT_TRUE(menu->actions().back()->isEnabled());
        // Closed so that the next case can't pass on a menu left open by this one.
        menu->close();
    }
}

TEST_F(StudioViewTest, ADoubleClickOpensTheUrlOfTheNodeOrSaysItHasNone)
{
    for (const QString& url : {QString(), QStringLiteral("mailto:ann@example.org")}) {
        SCOPED_TRACE(url.toStdString());
        m_world.presenter.boxes.clear();
        m_world.launcher.requests.clear();
        m_doc->url = url;
        m_doc->log.clear();
        // Qt sends a double click as press, release, double click, release. The wait isn't ended
        // after the first release, so the second click arrives while it is still running.
        mouse(QEvent::MouseButtonPress, m_childPoint, Qt::LeftButton, {});
        mouse(QEvent::MouseButtonRelease, m_childPoint, Qt::LeftButton, {});
        mouse(QEvent::MouseButtonDblClick, m_childPoint, Qt::LeftButton, {});
        mouse(QEvent::MouseButtonRelease, m_childPoint, Qt::LeftButton, {});
        endTheWait();
        // Only the first release changed the current node.
        EXPECT_EQ(m_doc->log, std::vector<std::string>{set(m_child, m_root, true)});
        if (url.isEmpty()) {
            // A fatal check, because the next line reads the first element.
            ASSERT_EQ(m_world.boxTexts().size(), 1);
            EXPECT_TRUE(m_world.boxTexts()[0].startsWith(
                QLatin1String("This node does not have a URL associated with it.")));
            EXPECT_TRUE(m_world.launcher.requests.empty());
        } else {
            EXPECT_TRUE(m_world.boxTexts().isEmpty());
            ASSERT_EQ(m_world.launcher.requests.size(), 1u);
            EXPECT_EQ(m_world.launcher.requests[0].target, url);
        }
    }
}

TEST_F(StudioViewTest, AnAltDragMovesANodeWithAParentButNeverTheRoot)
{
    // Well past the 3 pixels at which a move stops being a click.
    const QPoint away(12, 0);
    mouse(QEvent::MouseButtonPress, m_rootPoint, Qt::LeftButton, Qt::AltModifier);
    mouse(QEvent::MouseMove, m_rootPoint + away, Qt::NoButton, Qt::AltModifier);
    mouse(QEvent::MouseButtonRelease, m_rootPoint + away, Qt::LeftButton, Qt::AltModifier);
    endTheWait();
    // Neither a move nor a change of the current node is asked for.
    EXPECT_TRUE(m_doc->log.empty());

    // Looked up again in case the drag on the root has shifted the tree.
    m_childPoint = pointOf(m_child);
    mouse(QEvent::MouseButtonPress, m_childPoint, Qt::LeftButton, Qt::AltModifier);
    mouse(QEvent::MouseMove, m_childPoint + away, Qt::NoButton, Qt::AltModifier);
    // One drag per press: further moves start no other.
    mouse(QEvent::MouseMove, m_childPoint + away * 2, Qt::NoButton, Qt::AltModifier);
    mouse(QEvent::MouseButtonRelease, m_childPoint + away * 2, Qt::LeftButton, Qt::AltModifier);
    endTheWait();
    // The node becomes current before its move is asked for, and the second mouse move adds no
    // further "Move" line.
    const std::vector<std::string> expected = {set(m_child, m_root, true),
                                               "Move " + std::to_string(m_child) + " " +
                                                   std::to_string(m_root)};
    EXPECT_EQ(m_doc->log, expected);
}

// Data dragged in from outside gets the action of the first format it offers (files, then text),
// which lives from the enter to the leave or the drop.
TEST_F(StudioViewTest, DraggedDataGetsTheActionOfItsFirstFormatUntilItLeavesOrDrops)
{
    QMimeData both;
    both.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/tree.txt"))});
    both.setText(QStringLiteral("node"));
    QMimeData textOnly;
    textOnly.setText(QStringLiteral("node"));
    struct Case {
        const char* name;
        const QMimeData* mime;
        bool drops;
        std::vector<std::string> expected;
    };
    // Each list holds a single "over" line: the enter and leave calls reach the view but are not
    // passed on to the action as DragOver.
    const Case cases[] = {
        {"files then leave", &both, false, {"drop action 0", "over 5 6", "action gone"}},
        {"text then drop",
         &textOnly,
         true,
         {"drop action 3", "over 5 6", "drop 5 6", "action gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_doc->log.clear();
        ComPtr<arbrix::ArDataObject> data = arbrix::createArDataObject();
        data->attach(plat::ole::dataObjectFromMimeData(*c.mime).get());
        IDispatch* dispatch = data.get();
        // Starts at a value that neither the view nor the action writes here, so the 0 below
        // proves that the enter call set it.
        LONG effect = 7;
        // The last argument is the drag state: 0 for enter, 2 for over, 1 for leave. Entering
        // creates the action but reports no effect yet.
        m_view->onOLEDragOver(dispatch, &effect, 1, 0, 5, 6, 0);
        EXPECT_EQ(effect, 0);
        ASSERT_NE(m_view->currentAction(), nullptr);
        m_view->onOLEDragOver(dispatch, &effect, 1, 0, 5, 6, 2);
        EXPECT_EQ(effect, 1);
        if (c.drops) {
            // A drop ends the action by itself; no leave call follows it.
            m_view->onOLEDragDrop(dispatch, &effect, 1, 0, 5, 6);
        } else {
            m_view->onOLEDragOver(dispatch, &effect, 1, 0, 5, 6, 1);
            EXPECT_EQ(effect, 0);
        }
        EXPECT_EQ(m_view->currentAction(), nullptr);
        EXPECT_EQ(m_doc->log, c.expected);
    }
}

TEST_F(StudioViewTest, PrintingWithoutAPrinterWritesAPdfOfTheTree)
{
    plat::appfw::RecordingPrintPresenter printing;
    // Declared after the presenter it points to, so it is destroyed first.
    plat::appfw::PrintPresenterOverride usePrinting(&printing);
    auto print = [&](const char* name) {
        const QString pdf = QString::fromStdString(m_world.scratch().path() / name);
        // The answer given when printing asks for a file name, set anew for each printout.
        m_world.presenter.fileAnswers = {pdf};
        EXPECT_TRUE(m_app.mainFrame()->executeCommand(plat::appfw::ids::ID_FILE_PRINT));
        QFile file(pdf);
        // Not a fatal check, since the lambda returns a value. If the file can't be opened, the
        // result is empty and the "%PDF" check fails as well.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    const QByteArray small = print("small.pdf");
    EXPECT_TRUE(small.startsWith("%PDF"));
    // Forty more nodes with their links and texts make a page with much more drawn on it: the
    // printout is the control's view, not an empty page.
    for (int i = 0; i < 8; ++i) {
        NodeId child = 0;
        ASSERT_EQ(m_graph->AddChild(m_root, Variant(), &child), S_OK);
        for (int j = 0; j < 4; ++j) {
            NodeId leaf = 0;
            ASSERT_EQ(m_graph->AddChild(child, Variant(), &leaf), S_OK);
        }
    }
    m_view->arx().Refresh(Variant(true));
    const QByteArray large = print("large.pdf");
    EXPECT_TRUE(large.startsWith("%PDF"));
    // The margin keeps a small difference between two otherwise equal files from passing as a
    // drawn tree.
    EXPECT_GT(large.size(), small.size() + 1000);
}

TEST_F(StudioViewTest, AFailureInAMouseHandlerIsReportedAndTheViewGoesOn)
{
    // The first click makes SetCurrentNode throw inside a Qt event handler. The view has to catch
    // it there, as Qt doesn't support exceptions passing through its event delivery.
    m_doc->failNextSet = true;
    click(m_childPoint);
    ASSERT_EQ(m_world.boxTexts().size(), 1);
    EXPECT_TRUE(m_world.boxTexts()[0].contains(QLatin1String("The control refused the node.")));
    click(m_childPoint);
    // Only the second click is in the log, which shows that the failed one left no state behind
    // that would block the next.
    EXPECT_EQ(m_doc->log, std::vector<std::string>{set(m_child, m_root, true)});
}

} // namespace
