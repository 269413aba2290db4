// SPDX-License-Identifier: MIT
// The document's undo history on a real control: steps of small test records, the Edit menu's
// Undo and Redo items, the view and current node brought back, the modified flag, the history's
// limit and the failures.
#include "studio/app/undomanager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "access/qmk/qmkarx.h"
#include "araccess/typelib.h"
#include "arbrix/data.h"
#include "arbrix/events.h"
#include "arbrix/graph.h"
#include "hostcommon/arx.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/framewnd.h"
#include "platform/com/activation.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/variant.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/data/settings.h"
#include "tests/studio/studiofixture.h"
#include "tools/support/controlfactory.h"

namespace {

using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using qm::studio::CQuillmapDoc;
using qm::studio::UndoRecord;
using qmtest::bstr;
using qmtest::qstr;

const QString kFailed = QStringLiteral("The operation failed. Internal Application Error.");

QString textOf(CQuillmapDoc& doc, NodeId node)
{
    Bstr text;
    checkHr(doc.data()->get_Text(node, &text));
    return qstr(text);
}

NodeId rootOf(CQuillmapDoc& doc)
{
    NodeId root = 0;
    checkHr(doc.graph()->get_Root(&root));
    return root;
}

// Sets a node's text; the old text comes back on revert.
class SetTextRecord : public UndoRecord {
public:
    SetTextRecord(NodeId node, QString text)
        : m_node(node)
        , m_text(std::move(text))
    {}
    void Apply(CQuillmapDoc& doc) override
    {
        m_old = textOf(doc, m_node);
        checkHr(doc.data()->put_Text(m_node, bstr(m_text)));
    }
    void Revert(CQuillmapDoc& doc) override { checkHr(doc.data()->put_Text(m_node, bstr(m_old))); }

private:
    NodeId m_node;
    QString m_text;
    QString m_old;
};

// Moves the view as an edit may; the step's saved view puts it back.
class MoveViewRecord : public UndoRecord {
public:
    MoveViewRecord(NodeId node, NodeId parent)
        : m_node(node)
        , m_parent(parent)
    {}
    void Apply(CQuillmapDoc& doc) override
    {
        float x = 0, y = 0;
        double stretch = 0;
        Variant parent;
        doc.arx()->GetViewState(&m_node0, &x, &y, &stretch, &parent);
        doc.arx()->SetViewState(m_node, x - 10, y + 15, 2.0, Variant(LONG(m_parent)));
    }
    void Revert(CQuillmapDoc&) override {}

private:
    NodeId m_node;
    NodeId m_parent;
    NodeId m_node0 = 0;
};

// Gives the tree a new lone root and lets the control show it; revert makes yet another one, so
// the root's id changes both ways.
class NewRootRecord : public UndoRecord {
public:
    void Apply(CQuillmapDoc& doc) override { newRoot(doc); }
    void Revert(CQuillmapDoc& doc) override { newRoot(doc); }

private:
    void newRoot(CQuillmapDoc& doc)
    {
        checkHr(doc.graph()->ResetToRoot(++m_next));
        doc.arx()->AnimateEdits(&qm::studio::sharedAnimationSteps());
    }
    NodeId m_next = 500;
};

// Takes a leaf out of the tree; it comes back under the same id.
class RemoveLeafRecord : public UndoRecord {
public:
    explicit RemoveLeafRecord(NodeId node)
        : m_node(node)
    {}
    void Apply(CQuillmapDoc& doc) override
    {
        arbrix::IArGraph2* g = doc.graph();
        checkHr(g->get_FirstParent(m_node, &m_parent));
        m_text = textOf(doc, m_node);
        checkHr(g->ReserveNodeId(m_node));
        checkHr(g->RemoveNode(m_node));
        checkHr(g->CommitEdits());
    }
    void Revert(CQuillmapDoc& doc) override
    {
        NodeId back = 0;
        checkHr(doc.graph()->AddChildWithId(m_parent, m_node, Variant(), &back));
        checkHr(doc.data()->put_Text(m_node, bstr(m_text)));
    }

private:
    NodeId m_node;
    NodeId m_parent = 0;
    QString m_text;
};

// Throws `raise` on apply, on revert, or on an apply after the first (a redo).
class FailRecord : public UndoRecord {
public:
    enum When { OnApply, OnRevert, OnRedo };
    FailRecord(When when, std::function<void()> raise)
        : m_when(when)
        , m_raise(std::move(raise))
    {}
    void Apply(CQuillmapDoc&) override
    {
        if (m_when == OnApply || (m_when == OnRedo && m_applied))
            m_raise();
        m_applied = true;
    }
    void Revert(CQuillmapDoc&) override
    {
        if (m_when == OnRevert)
            m_raise();
    }

private:
    When m_when;
    std::function<void()> m_raise;
    bool m_applied = false;
};

// Notes where the view is anchored and which node is current each time it is applied or
// reverted.
class WitnessRecord : public UndoRecord {
public:
    explicit WitnessRecord(std::vector<std::pair<NodeId, NodeId>>& seen)
        : m_seen(seen)
    {}
    void Apply(CQuillmapDoc& doc) override { note(doc); }
    void Revert(CQuillmapDoc& doc) override { note(doc); }

private:
    void note(CQuillmapDoc& doc)
    {
        NodeId anchor = 0, node = 0, parent = 0;
        float x = 0, y = 0;
        double stretch = 0;
        Variant shownUnder;
        doc.arx()->GetViewState(&anchor, &x, &y, &stretch, &shownUnder);
        doc.GetCurrentNode(node, parent);
        m_seen.emplace_back(anchor, node);
    }
    std::vector<std::pair<NodeId, NodeId>>& m_seen;
};

class AccessClasses {
public:
    AccessClasses()
        : m_qmk(araccess::CLSID_QmkArx,
                plat::com::makeObject<plat::com::ClassFactory>(&araccess::createQmkArx))
    {}

private:
    plat::com::ClassRegistration m_qmk;
};

// Counts the control's AfterTransition events: each animation of the view ends with one.
class TransitionCounter {
public:
    explicit TransitionCounter(IDispatch* control)
    {
        auto container = ComPtr<IDispatch>(control).as<IConnectionPointContainer>();
        if (!container ||
            FAILED(container->FindConnectionPoint(arbrix::IID_IArEvents, m_point.put())))
            return;
        m_sink = plat::com::makeObject<plat::com::EventSink>(
            arbrix::kArEventsTable,
            [this](const plat::com::DispEntry& e, std::span<Variant* const>) -> HRESULT {
                if (e.dispid == arbrix::dispidEventAfterTransition)
                    ++count;
                return S_OK;
            });
        m_point->Advise(m_sink.get(), &m_cookie);
    }
    ~TransitionCounter()
    {
        if (m_point && m_cookie)
            m_point->Unadvise(m_cookie);
    }
    int count = 0;

private:
    ComPtr<IConnectionPoint> m_point;
    ComPtr<plat::com::EventSink> m_sink;
    DWORD m_cookie = 0;
};

struct View {
    NodeId node = 0;
    float x = 0;
    float y = 0;
    double stretch = 0;
    LONG parent = 0;
};

class StudioUndoTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_classes.ok());
        ASSERT_TRUE(m_app.initInstance());
        m_doc =
            dynamic_cast<CQuillmapDoc*>(m_app.docTemplates().front()->openDocumentFile(QString()));
        ASSERT_NE(m_doc, nullptr);
        m_frame = dynamic_cast<plat::appfw::FrameWnd*>(m_app.mainWindow());
        ASSERT_NE(m_frame, nullptr);
        m_root = rootOf(*m_doc);
        ASSERT_EQ(m_doc->graph()->AddChild(m_root, Variant(), &m_a), S_OK);
        ASSERT_EQ(m_doc->graph()->AddChild(m_root, Variant(), &m_b), S_OK);
        checkHr(m_doc->data()->put_Text(m_a, bstr(QStringLiteral("a"))));
        checkHr(m_doc->data()->put_Text(m_b, bstr(QStringLiteral("b"))));
    }
    void TearDown() override
    {
        qm::studio::settings().maxUndoSteps = 100;
        if (!m_app.docTemplates().empty())
            m_app.docTemplates().front()->closeAllDocuments();
        m_app.exitInstance();
    }

    qm::studio::UndoManager& undo() { return m_doc->undoManager(); }
    // One step of `records` under the Add Child labels.
    void step(std::vector<std::unique_ptr<UndoRecord>> records, unsigned undoId = 187)
    {
        undo().BeginStep(undoId, undoId + 1);
        for (auto& r : records)
            undo().AddRecord(std::move(r));
    }
    void setText(NodeId node, const char* text)
    {
        std::vector<std::unique_ptr<UndoRecord>> records;
        records.push_back(std::make_unique<SetTextRecord>(node, QString::fromUtf8(text)));
        step(std::move(records));
    }
    // The Edit menu item of `id` as its update handler leaves it: text, then "(off)" when
    // disabled.
    QString item(unsigned id)
    {
        plat::appfw::CmdUI ui(id);
        m_frame->router().update(ui);
        return ui.text().value_or(QString()) +
               (ui.isEnabled() ? QString() : QStringLiteral("(off)"));
    }
    View view()
    {
        View v;
        Variant parent(LONG(0));
        m_doc->arx()->GetViewState(&v.node, &v.x, &v.y, &v.stretch, &parent);
        v.parent = parent.lVal;
        return v;
    }
    void expectView(const View& want)
    {
        const View got = view();
        EXPECT_EQ(got.node, want.node);
        EXPECT_EQ(got.parent, want.parent);
        EXPECT_NEAR(got.x, want.x, 0.01);
        EXPECT_NEAR(got.y, want.y, 0.01);
        EXPECT_DOUBLE_EQ(got.stretch, want.stretch);
    }
    QStringList boxes() const { return m_world.boxTexts(); }
    bool saveTo(const char* name)
    {
        return m_doc->doSave(QString::fromStdString((m_world.scratch().path() / name).string()));
    }

    qmtest::StudioWorld m_world;
    qmtest::ControlClasses m_classes{true};
    AccessClasses m_access;
    qmtest::Args m_args{{QStringLiteral("--no-splash")}};
    qm::studio::CQuillmapStudioApp m_app{m_args.argc, m_args.argv()};
    CQuillmapDoc* m_doc = nullptr;
    plat::appfw::FrameWnd* m_frame = nullptr;
    NodeId m_root = 0;
    NodeId m_a = 0;
    NodeId m_b = 0;
};

TEST_F(StudioUndoTest, UndoAndRedoBringBackTreeViewAndCurrentNode)
{
    EXPECT_EQ(item(qm::studio::kCmdEditUndo), u"&Undo\tCtrl+Z(off)");
    EXPECT_EQ(item(qm::studio::kCmdEditRedo), u"&Redo\tCtrl+Y(off)");

    const View start = view();
    m_doc->arx()->SetViewState(m_a, start.x + 30, start.y - 20, 1.5, Variant(LONG(m_root)));
    const View before = view();
    ASSERT_EQ(before.node, m_a);
    m_doc->SetCurrentNode(m_b, m_root, true, true);

    std::vector<std::unique_ptr<UndoRecord>> records;
    records.push_back(std::make_unique<SetTextRecord>(m_a, QStringLiteral("edited")));
    records.push_back(std::make_unique<MoveViewRecord>(m_b, m_root));
    step(std::move(records));
    m_doc->SetCurrentNode(m_a, m_root, true, true); // the command's own choice
    const View moved = view();
    ASSERT_EQ(moved.node, m_b);
    EXPECT_EQ(item(qm::studio::kCmdEditUndo), u"&Undo Add Child\tCtrl+Z");
    EXPECT_EQ(item(qm::studio::kCmdEditRedo), u"&Redo\tCtrl+Y(off)");

    TransitionCounter transitions(m_doc->arx()->dispatch());
    ASSERT_TRUE(m_frame->router().execute(qm::studio::kCmdEditUndo));
    EXPECT_EQ(textOf(*m_doc, m_a), u"a");
    expectView(before);
    EXPECT_EQ(transitions.count, 1); // moved there, not set
    NodeId node = 0, parent = 0;
    m_doc->GetCurrentNode(node, parent);
    EXPECT_EQ(node, m_b);
    EXPECT_EQ(parent, m_root);
    EXPECT_EQ(item(qm::studio::kCmdEditUndo), u"&Undo\tCtrl+Z(off)");
    EXPECT_EQ(item(qm::studio::kCmdEditRedo), u"&Redo Add Child\tCtrl+Y");
    EXPECT_EQ(qm::studio::sharedAnimationSteps().vt, VT_I4); // the count the control wrote back

    m_doc->SetCurrentNode(m_a, m_root, true, true);
    ASSERT_TRUE(m_frame->router().execute(qm::studio::kCmdEditRedo));
    EXPECT_EQ(transitions.count, 2);
    EXPECT_EQ(textOf(*m_doc, m_a), u"edited");
    expectView(moved); // the view goes back, then the records run again
    m_doc->GetCurrentNode(node, parent);
    EXPECT_EQ(node, m_b);
    EXPECT_EQ(item(qm::studio::kCmdEditUndo), u"&Undo Add Child\tCtrl+Z");
    EXPECT_EQ(item(qm::studio::kCmdEditRedo), u"&Redo\tCtrl+Y(off)");
    EXPECT_TRUE(boxes().isEmpty());
}

// Undo puts the view back first, then reverts the records, then makes the node of before
// current again; Redo puts the view back and the node current, then applies the records.
TEST_F(StudioUndoTest, UndoRestoresTheViewBeforeTheRecordsAndTheNodeAfterThem)
{
    const View start = view();
    m_doc->arx()->SetViewState(m_a, start.x + 30, start.y - 20, 1.5, Variant(LONG(m_root)));
    m_doc->SetCurrentNode(m_b, m_root, true, true);
    std::vector<std::pair<NodeId, NodeId>> seen;
    std::vector<std::unique_ptr<UndoRecord>> records;
    records.push_back(std::make_unique<WitnessRecord>(seen));
    records.push_back(std::make_unique<MoveViewRecord>(m_b, m_root));
    step(std::move(records));
    m_doc->SetCurrentNode(m_a, m_root, true, true); // the command's own choice
    seen.clear();

    undo().Undo();
    // (anchor, current) while the witness is reverted: the view is back on A, the command's
    // node is still current.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(m_a, m_a));
    NodeId node = 0, parent = 0;
    m_doc->GetCurrentNode(node, parent);
    EXPECT_EQ(node, m_b);

    m_doc->SetCurrentNode(m_a, m_root, true, true);
    undo().Redo();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::make_pair(m_a, m_b));
    EXPECT_EQ(view().node, m_b); // the records ran last
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(StudioUndoTest, TheModifiedFlagFollowsTheHistory)
{
    // Open, edit, undo: as the file was.
    setText(m_a, "1");
    EXPECT_TRUE(m_doc->isModified());
    undo().Undo();
    EXPECT_FALSE(m_doc->isModified());

    // Edit, save, undo: modified; redo: as saved again.
    setText(m_a, "2");
    ASSERT_TRUE(saveTo("tree.qmk")) << boxes().join(u'|').toStdString();
    EXPECT_FALSE(m_doc->isModified());
    undo().Undo();
    EXPECT_TRUE(m_doc->isModified());
    undo().Redo();
    EXPECT_FALSE(m_doc->isModified());

    // A step that adds nothing leaves no trace: the undo after it undoes the edit before it.
    undo().BeginStep(164, 165);
    EXPECT_FALSE(m_doc->isModified());
    EXPECT_EQ(undo().GetUndoText(), u"&Undo Add Child\tCtrl+Z");
    undo().Undo();
    EXPECT_EQ(textOf(*m_doc, m_a), u"a");
    EXPECT_EQ(undo().GetRedoText(), u"&Redo Add Child\tCtrl+Y");
    undo().Redo();
    EXPECT_FALSE(m_doc->isModified());

    // Regression: save, undo, then a new edit brought the counter back to 0 and the document
    // showed as unchanged although the tree differs from the file.
    undo().Undo();
    setText(m_b, "3");
    EXPECT_EQ(undo().counter(), 0);
    EXPECT_TRUE(m_doc->isModified());
    undo().Undo();
    undo().Redo();
    EXPECT_TRUE(m_doc->isModified());
    ASSERT_TRUE(saveTo("tree.qmk"));
    EXPECT_FALSE(m_doc->isModified());
}

TEST_F(StudioUndoTest, AnEditAfterUndoEmptiesRedo)
{
    setText(m_a, "1");
    undo().Undo();
    ASSERT_TRUE(undo().CanRedo());
    setText(m_b, "2");
    EXPECT_FALSE(undo().CanRedo());
    EXPECT_EQ(item(qm::studio::kCmdEditRedo), u"&Redo\tCtrl+Y(off)");
    undo().Redo(); // nothing to redo: nothing happens
    EXPECT_EQ(textOf(*m_doc, m_a), u"a");
    EXPECT_EQ(textOf(*m_doc, m_b), u"2");
}

TEST_F(StudioUndoTest, TheHistoryKeepsMaxUndoStepsNewest)
{
    for (int i = 1; i <= 101; ++i)
        setText(m_a, std::to_string(i).c_str());
    for (int i = 100; i >= 1; --i) {
        ASSERT_TRUE(undo().CanUndo()) << i;
        undo().Undo();
        EXPECT_EQ(textOf(*m_doc, m_a), QString::number(i));
    }
    EXPECT_FALSE(undo().CanUndo()); // the first step went with the 101st
    EXPECT_TRUE(boxes().isEmpty());

    // A limit below 1 keeps one step; its records are applied and can be undone.
    for (int limit : {0, -5}) {
        qm::studio::settings().maxUndoSteps = limit;
        setText(m_b, "x");
        setText(m_b, "y");
        EXPECT_EQ(textOf(*m_doc, m_b), u"y");
        undo().Undo();
        EXPECT_EQ(textOf(*m_doc, m_b), u"x") << limit;
        EXPECT_FALSE(undo().CanUndo());
    }
}

TEST_F(StudioUndoTest, AFailureShowsOneMessageAndLeavesTheStepInNeitherList)
{
    struct Raise {
        const char* name;
        std::function<void()> raise;
    };
    const Raise kinds[] = {
        {"COM error", [] { throw plat::appfw::ComError(E_FAIL); }},
        {"dispatch", [] { throw plat::appfw::DispatchException(E_INVALIDARG, "bad"); }},
        {"user", [] { throw plat::appfw::UserException(); }},
        {"memory", [] { throw std::bad_alloc(); }},
        {"other", [] { throw 7; }},
    };
    for (const FailRecord::When when :
         {FailRecord::OnApply, FailRecord::OnRevert, FailRecord::OnRedo}) {
        for (const Raise& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(int(when)));
            undo().clear();
            setText(m_b, "kept"); // an older step, which stays
            ASSERT_TRUE(saveTo("tree.qmk"));
            m_world.presenter.boxes.clear();

            auto run = [&] {
                std::vector<std::unique_ptr<UndoRecord>> records;
                records.push_back(std::make_unique<SetTextRecord>(m_a, QStringLiteral("x")));
                records.push_back(std::make_unique<SetTextRecord>(m_a, QStringLiteral("y")));
                records.push_back(std::make_unique<FailRecord>(when, kind.raise));
                step(std::move(records), 164);
                undo().Undo();
                undo().Redo();
            };
            EXPECT_THROW(run(), plat::appfw::UserException);
            EXPECT_EQ(boxes(), QStringList{kFailed});
            EXPECT_FALSE(undo().CanRedo());
            EXPECT_EQ(undo().GetUndoText(), u"&Undo Add Child\tCtrl+Z");
            if (when == FailRecord::OnApply) { // taken back, last record first
                EXPECT_EQ(textOf(*m_doc, m_a), u"a");
                EXPECT_EQ(undo().counter(), 0); // the step left the history with its count
            }
            // Even where the counter came back to 0 (a failed redo): only a save knows the tree.
            EXPECT_TRUE(m_doc->isModified());
            undo().Undo();
            EXPECT_EQ(textOf(*m_doc, m_b), u"b");
            checkHr(m_doc->data()->put_Text(m_a, bstr(QStringLiteral("a"))));
        }
    }

    // Through the Edit menu the failure ends the command quietly after its one message.
    undo().clear();
    m_world.presenter.boxes.clear();
    std::vector<std::unique_ptr<UndoRecord>> records;
    records.push_back(std::make_unique<FailRecord>(FailRecord::OnRevert, [] { throw 1; }));
    step(std::move(records));
    EXPECT_FALSE(m_frame->router().execute(qm::studio::kCmdEditUndo));
    EXPECT_EQ(boxes(), QStringList{kFailed});
    EXPECT_EQ(item(qm::studio::kCmdEditUndo), u"&Undo\tCtrl+Z(off)");
}

TEST_F(StudioUndoTest, AGestureRevertsOnlyItsOwnOpenStep)
{
    setText(m_a, "typed");
    // The gesture goes on: its record is taken back and replaced.
    EXPECT_TRUE(undo().RevertOpenStep());
    EXPECT_EQ(textOf(*m_doc, m_a), u"a");
    undo().AddRecord(std::make_unique<SetTextRecord>(m_a, QStringLiteral("typed more")));
    undo().Undo();
    EXPECT_EQ(textOf(*m_doc, m_a), u"a");
    EXPECT_FALSE(m_doc->isModified());

    // Regression: after undo, redo or save no step is open; a gesture going on would have taken
    // back the records of an older step.
    undo().Redo();
    EXPECT_FALSE(undo().RevertOpenStep());
    EXPECT_EQ(textOf(*m_doc, m_a), u"typed more");
    setText(m_b, "saved");
    ASSERT_TRUE(saveTo("tree.qmk"));
    EXPECT_FALSE(undo().RevertOpenStep());
    EXPECT_EQ(textOf(*m_doc, m_b), u"saved");
    EXPECT_FALSE(m_doc->isModified());
    EXPECT_TRUE(boxes().isEmpty());

    // A record with no step to join is refused.
    EXPECT_THROW(undo().AddRecord(std::make_unique<SetTextRecord>(m_b, QStringLiteral("lost"))),
                 plat::appfw::UserException);
    EXPECT_EQ(boxes(), QStringList{kFailed});
    EXPECT_EQ(textOf(*m_doc, m_b), u"saved");
}

TEST_F(StudioUndoTest, ANewRootReanchorsTheView)
{
    const View start = view();
    m_doc->arx()->SetViewState(m_root, start.x + 5, start.y + 6, 1.25, Variant(LONG(0)));
    View before = view();
    ASSERT_EQ(before.node, m_root);
    std::vector<std::unique_ptr<UndoRecord>> records;
    records.push_back(std::make_unique<NewRootRecord>());
    step(std::move(records));
    ASSERT_EQ(rootOf(*m_doc), 501);
    undo().Undo(); // the root is 502 now: the view is anchored on it where the old root stood
    before.node = 502;
    expectView(before);
    undo().Redo();
    EXPECT_EQ(rootOf(*m_doc), 503);
    EXPECT_TRUE(boxes().isEmpty());
}

// Regression: undo put the view back before the tree, so an edit that removed the node the view
// was anchored on could never be undone.
TEST_F(StudioUndoTest, UndoOfAnEditThatRemovedTheAnchorNode)
{
    const View start = view();
    m_doc->arx()->SetViewState(m_a, start.x + 12, start.y + 8, 1.0, Variant(LONG(m_root)));
    const View before = view();
    std::vector<std::unique_ptr<UndoRecord>> records;
    records.push_back(std::make_unique<RemoveLeafRecord>(m_a));
    step(std::move(records), 181);
    undo().Undo();
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(textOf(*m_doc, m_a), u"a");
    expectView(before);
    undo().Redo();
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(item(qm::studio::kCmdEditUndo), u"&Undo Delete Branch\tCtrl+Z");
}

// Regression: the document of a new tree kept the old tree's steps, and Undo replayed them on
// a tree they do not belong to.
TEST_F(StudioUndoTest, ANewTreeStartsWithoutHistory)
{
    setText(m_a, "1");
    setText(m_b, "2");
    undo().Undo();
    ASSERT_TRUE(m_doc->onNewDocument()); // the one document of the frame takes a new tree
    EXPECT_EQ(item(qm::studio::kCmdEditUndo), u"&Undo\tCtrl+Z(off)");
    EXPECT_EQ(item(qm::studio::kCmdEditRedo), u"&Redo\tCtrl+Y(off)");
    EXPECT_FALSE(m_doc->isModified());
}

TEST_F(StudioUndoTest, AViewStateForANodeShowsItWhereItStands)
{
    m_doc->arx()->Refresh(Variant(true));
    float x = 0, y = 0;
    bool visible = false;
    m_doc->arx()->GetNodePosition(m_b, &x, &y, &visible, Variant(LONG(m_root)));
    qm::studio::ViewState state;
    state.SetForNode(*m_doc->arx(), m_b, m_root);
    EXPECT_EQ(state.node, m_b);
    EXPECT_EQ(state.x, x);
    EXPECT_EQ(state.y, y);
    EXPECT_EQ(state.stretch, m_doc->arx()->GetStretchFactor());

    // Set without an animation; a parent held as another number type is read as an id.
    state.parent = Variant(double(m_root));
    state.stretch = 1.75;
    TransitionCounter transitions(m_doc->arx()->dispatch());
    state.Restore(*m_doc->arx(), false);
    EXPECT_EQ(transitions.count, 0);
    expectView(View{m_b, x, y, 1.75, LONG(m_root)});
}

} // namespace
