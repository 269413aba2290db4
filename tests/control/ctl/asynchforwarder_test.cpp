// SPDX-License-Identifier: MIT
// The forwarder between the components' IArAsynch calls and the control window's messages.
#include "control/ctl/asynchforwarder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "control/graph/argraph.h"
#include "platform/com/errorinfo.h"
#include "tests/control/graph/graphfixture.h"

namespace arbrix::test {
namespace {

using plat::com::ComPtr;
using plat::com::makeObject;

constexpr HRESULT kArFail = HRESULT(0x80044005);

// Handles the forwarder's messages the way the control window does: a repaint request takes the
// further ones of its kind out of the queue and counts one repaint; a question is answered
// through the caller's variable when `answer` is set.
class WindowStandIn : public plat::ui::Window {
public:
    WindowStandIn() { create(); }
    ~WindowStandIn() override { destroy(); }

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        got.push_back({hwnd(), message, wParam, lParam});
        switch (message) {
        case kMsgInvalidateView:
            while (plat::ui::peekMessage(nullptr, hwnd(), kMsgInvalidateView, kMsgInvalidateView,
                                         PM_REMOVE)) {
            }
            ++repaints;
            break;
        case kMsgInvalidateNode:
            ++repaints;
            break;
        case kMsgProvideChildren:
        case kMsgRemovingNode:
            if (answer)
                *reinterpret_cast<VARIANT_BOOL*>(lParam) = *answer;
            break;
        }
        return 0;
    }

    std::vector<plat::ui::MSG> got;
    int repaints = 0;
    std::optional<VARIANT_BOOL> answer;
};

class AsynchForwarderTest : public testing::Test {
protected:
    // Made here rather than in a global environment, so a program that also needs a
    // QGuiApplication makes that first and this one uses it.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "control_ctl_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            s_app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
    }
    void SetUp() override
    {
        fwd = createArAsynchForwarder();
        fwd->SetWindow(window.hwnd());
    }
    void TearDown() override
    {
        pump();
        plat::com::clearErrorInfo();
    }
    static void pump() { QCoreApplication::processEvents(); }

    static inline QCoreApplication* s_app = nullptr;
    WindowStandIn window;
    ComPtr<ArAsynchForwarder> fwd;
};

// One IArAsynch call and the message it must produce. `answerParam`: lParam is the address of
// the caller's answer variable.
struct CallCase {
    const char* name;
    std::function<HRESULT(IArAsynch*, VARIANT_BOOL*)> call;
    UINT message;
    bool posted;
    WPARAM wParam;
    LPARAM lParam;
    bool answerParam = false;
};

const std::vector<CallCase>& callCases()
{
    static const std::vector<CallCase> cases = {
        {"InvalidateNode", [](IArAsynch* a, VARIANT_BOOL*) { return a->InvalidateNode(17); },
         WM_USER + 2, true, 0, 17},
        {"InvalidateView", [](IArAsynch* a, VARIANT_BOOL*) { return a->InvalidateView(); },
         WM_USER + 1, true, 0, 0},
        {"ProvideChildrenWrapper",
         [](IArAsynch* a, VARIANT_BOOL* b) { return a->ProvideChildrenWrapper(23, b); },
         WM_USER + 3, false, 23, 0, true},
        {"RemovingNodeWrapper",
         [](IArAsynch* a, VARIANT_BOOL* b) { return a->RemovingNodeWrapper(29, b); }, WM_USER + 4,
         false, 29, 0, true},
        {"LoadSurrogateNode",
         [](IArAsynch* a, VARIANT_BOOL*) { return a->LoadSurrogateNode(31, LONG(0x80000001)); },
         WM_USER + 5, false, 31, LPARAM(LONG(0x80000001))},
        {"NodeOrphanedWrapper",
         [](IArAsynch* a, VARIANT_BOOL*) { return a->NodeOrphanedWrapper(37); }, WM_USER + 6, false,
         37, 0},
    };
    return cases;
}

TEST_F(AsynchForwarderTest, EachCallBecomesItsMessagePostedOrSent)
{
    for (const CallCase& c : callCases()) {
        SCOPED_TRACE(c.name);
        window.got.clear();
        VARIANT_BOOL answer = VARIANT_FALSE;
        ASSERT_EQ(c.call(fwd.get(), &answer), S_OK);
        // A sent message was handled inside the call; a posted one waits for the event loop.
        EXPECT_EQ(window.got.size(), c.posted ? 0u : 1u);
        pump();
        ASSERT_EQ(window.got.size(), 1u);
        const plat::ui::MSG& m = window.got[0];
        EXPECT_EQ(m.hwnd, window.hwnd());
        EXPECT_EQ(m.message, c.message);
        EXPECT_EQ(m.wParam, c.wParam);
        EXPECT_EQ(m.lParam, c.answerParam ? reinterpret_cast<LPARAM>(&answer) : c.lParam);
    }
}

TEST_F(AsynchForwarderTest, QuestionsGetTheHostsAnswerInTheCallersVariable)
{
    struct Case {
        const char* name;
        bool removing;
        std::optional<VARIANT_BOOL> host; // nothing: the host does not handle the event
        VARIANT_BOOL before, after;
    };
    const Case cases[] = {
        {"provide, host says true", false, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE},
        {"provide, host says false", false, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE},
        {"provide, host silent", false, std::nullopt, VARIANT_TRUE, VARIANT_TRUE},
        {"removing, host cancels", true, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE},
        {"removing, host silent", true, std::nullopt, VARIANT_FALSE, VARIANT_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.answer = c.host;
        VARIANT_BOOL v = c.before;
        EXPECT_EQ(c.removing ? fwd->RemovingNodeWrapper(5, &v) : fwd->ProvideChildrenWrapper(5, &v),
                  S_OK);
        EXPECT_EQ(v, c.after);
    }
}

TEST_F(AsynchForwarderTest, BurstOfRepaintRequestsCostsOneRepaint)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(fwd->InvalidateView(), S_OK);
    EXPECT_EQ(window.repaints, 0);
    pump();
    EXPECT_EQ(window.repaints, 1);

    // A node's repaint repaints the whole view, once per request.
    fwd->InvalidateNode(3);
    fwd->InvalidateNode(4);
    pump();
    EXPECT_EQ(window.repaints, 3);
}

TEST_F(AsynchForwarderTest, WithoutALiveWindowNothingIsDeliveredAndTheCallFails)
{
    struct Scenario {
        const char* name;
        std::function<void(ArAsynchForwarder*, WindowStandIn&)> prepare;
    };
    const Scenario scenarios[] = {
        {"never set", [](ArAsynchForwarder* f, WindowStandIn&) { f->SetWindow(nullptr); }},
        {"cleared", [](ArAsynchForwarder* f, WindowStandIn&) { f->ClearWindow(); }},
        // The forwarder still holds the dead window's handle.
        {"window destroyed", [](ArAsynchForwarder*, WindowStandIn& w) { w.destroy(); }},
    };
    for (const Scenario& s : scenarios) {
        WindowStandIn w;
        w.answer = VARIANT_TRUE;
        ComPtr<ArAsynchForwarder> f = createArAsynchForwarder();
        f->SetWindow(w.hwnd());
        s.prepare(f.get(), w);
        for (const CallCase& c : callCases()) {
            SCOPED_TRACE(std::string(s.name) + ", " + c.name);
            VARIANT_BOOL answer = VARIANT_FALSE;
            EXPECT_EQ(c.call(f.get(), &answer), kArFail);
            plat::com::ErrorRecord e;
            ASSERT_TRUE(plat::com::takeErrorInfo(e));
            EXPECT_EQ(e.iid, IID_IArX);
            EXPECT_EQ(e.description.view(), u"The method failed.");
            EXPECT_EQ(answer, VARIANT_FALSE) << "the caller's answer is left as it was";
        }
        pump();
        EXPECT_TRUE(w.got.empty()) << s.name;
    }
}

TEST_F(AsynchForwarderTest, WindowSetAgainReceivesOnlyWhatComesAfter)
{
    fwd->ClearWindow();
    fwd->InvalidateView();
    plat::com::clearErrorInfo();
    WindowStandIn next;
    ASSERT_EQ(fwd->SetWindow(next.hwnd()), S_OK);
    EXPECT_EQ(fwd->NodeOrphanedWrapper(8), S_OK);
    pump();
    EXPECT_TRUE(window.got.empty());
    ASSERT_EQ(next.got.size(), 1u);
    EXPECT_EQ(next.got[0].message, UINT(kMsgNodeOrphaned));
}

// The host writes its answer through the pointer, so a question without one is not asked.
TEST_F(AsynchForwarderTest, QuestionWithoutAnAnswerVariableIsRefused)
{
    EXPECT_EQ(fwd->ProvideChildrenWrapper(5, nullptr), E_POINTER);
    EXPECT_EQ(fwd->RemovingNodeWrapper(5, nullptr), E_POINTER);
    EXPECT_TRUE(window.got.empty());
}

TEST_F(AsynchForwarderTest, AnswersItsTwoInterfacesAndHoldsTheModule)
{
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(fwd->QueryInterface(IUnknown::iid, unknown.putVoid()), S_OK);
    ComPtr<IArAsynch> asynch;
    ASSERT_EQ(fwd->QueryInterface(IID_IArAsynch, asynch.putVoid()), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(asynch.get()), unknown.get()) << "IArAsynch is the identity";
    ComPtr<IArAsynchTarget> target;
    EXPECT_EQ(fwd->QueryInterface(IArAsynchTarget::iid, target.putVoid()), S_OK);
    EXPECT_EQ(IArAsynchTarget::iid, plat::com::guid("D94E6EF8-E650-11D2-814A-00C04F6D8726"));
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(fwd->QueryInterface(IDispatch::iid, dispatch.putVoid()), E_NOINTERFACE);

    const long locks = plat::com::moduleLockCount();
    ComPtr<ArAsynchForwarder> another = createArAsynchForwarder();
    EXPECT_EQ(plat::com::moduleLockCount(), locks + 1);
    another = nullptr;
    EXPECT_EQ(plat::com::moduleLockCount(), locks);
}

// The real graph, with the forwarder subscribed to its IArAsynch point as the control does.
TEST_F(AsynchForwarderTest, GraphNotificationsReachTheWindowThroughTheForwarder)
{
    ComPtr<ArGraph> graph = createArGraph();
    ComPtr<FakeData> data = makeObject<FakeData>();
    ASSERT_EQ(graph->ConnectData(static_cast<IArNodeInfo*>(data.get())), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(graph->QueryInterface(IConnectionPointContainer::iid, container.putVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_IArAsynch, point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IArAsynch*>(fwd.get()), &cookie), S_OK);
    NodeId root = 0;
    graph->get_Root(&root);

    // A commit's repaint request is posted: the window repaints once the loop runs.
    // Below a plain child: a child of the root is never discarded.
    NodeId parent = 0, managed = 0;
    ASSERT_EQ(graph->AddChild(root, plat::com::Variant(), &parent), S_OK);
    ASSERT_EQ(graph->AddChild(parent, plat::com::Variant(true), &managed), S_OK);
    ASSERT_EQ(graph->CommitEdits(), S_OK);
    EXPECT_EQ(window.repaints, 0);
    pump();
    EXPECT_EQ(window.repaints, 1);

    // The graph's question is sent: the host's answer decides before the graph goes on.
    ASSERT_EQ(graph->put_PendingChildren(managed, VARIANT_TRUE), S_OK);
    window.got.clear();
    NodeId first = 0;
    graph->get_FirstChild(managed, &first); // no answer: the children stay pending
    VARIANT_BOOL pending = VARIANT_FALSE;
    graph->get_PendingChildren(managed, &pending);
    EXPECT_EQ(pending, VARIANT_TRUE);
    window.answer = VARIANT_TRUE;
    graph->get_FirstChild(managed, &first);
    graph->get_PendingChildren(managed, &pending);
    EXPECT_EQ(pending, VARIANT_FALSE);
    ASSERT_EQ(window.got.size(), 2u);
    EXPECT_EQ(window.got[1].message, UINT(kMsgProvideChildren));
    EXPECT_EQ(window.got[1].wParam, WPARAM(managed));

    // A veto through the window keeps a managed node the new limit would discard.
    window.got.clear();
    LONG count = 0;
    EXPECT_EQ(graph->put_MaxManagedNodes(0), S_OK);
    ASSERT_FALSE(window.got.empty());
    EXPECT_EQ(window.got[0].message, UINT(kMsgRemovingNode));
    EXPECT_EQ(window.got[0].wParam, WPARAM(managed));
    graph->GetManagedNodeCount(&count);
    EXPECT_EQ(count, 1);

    // Once the window is gone the graph proceeds with its own default answer.
    window.destroy();
    window.answer.reset();
    EXPECT_EQ(graph->put_MaxManagedNodes(0), S_OK);
    graph->GetManagedNodeCount(&count);
    EXPECT_EQ(count, 0);
    plat::com::clearErrorInfo();
}

} // namespace
} // namespace arbrix::test
