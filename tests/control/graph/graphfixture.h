// SPDX-License-Identifier: MIT
// A graph wired to a small node data stand-in, and recording sinks for its outgoing interfaces.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arbrix/asynch.h"
#include "arbrix/graph.h"
#include "control/graph/argraph.h"
#include "control/interfaces/nodeinfo.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "tests/control/graph/hangguard.h"

namespace arbrix::test {

using plat::com::ComPtr;
using plat::com::Variant;

// Node data stand-in: hands out numbered records and counts the live ones.
class FakeData : public plat::com::Object<FakeData, IArNodeInfo, IDispatch> {
public:
    HRESULT GetNodeInfoFlag(BYTE* flag) override
    {
        *flag = 0;
        return S_OK;
    }
    HRESULT ReservedQuery(NodeInfoHandle, LONG, LONG*) override { return E_FAIL; }
    // Handles come from a pre-increment, so the first record is 1 and the one after
    // handOutAfter(7) is 8.
    HRESULT CreateNodeInfo(NodeInfoHandle* handle) override
    {
        *handle = ++m_next;
        ++live;
        return S_OK;
    }
    // The handle is not checked against those given out. Each call lowers `live` and appends to
    // `deleted`, so that list keeps order and repeats.
    HRESULT DeleteNodeInfo(NodeInfoHandle handle) override
    {
        --live;
        deleted.push_back(handle);
        return S_OK;
    }
    HRESULT GetNodeInfoCount(LONG* count) override
    {
        *count = live;
        return S_OK;
    }
    HRESULT ReservedTest(NodeInfoHandle, LONG, BYTE*) override { return E_FAIL; }
    HRESULT GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_FAIL; }
    HRESULT GetIDsOfNames(REFIID, const DISPIDNAME*, UINT, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

    // The next record made gets `handle` + 1.
    void handOutAfter(NodeInfoHandle handle) { m_next = handle; }

    // Records created minus records deleted, which GetNodeInfoCount also reports.
    LONG live = 0;
    std::vector<NodeInfoHandle> deleted;

private:
    NodeInfoHandle m_next = 0;
};

// One call on a sink, as text: "Orphaned 5", "Invalidate", "Provide 3", "Removing 4".
using CallLog = std::vector<std::string>;

// IArAsynch sink that records every call; `onCall` runs inside the call (it may edit the graph).
class AsynchRecorder : public plat::com::Object<AsynchRecorder, IArAsynch> {
public:
    HRESULT InvalidateNode(NodeId node) override { return note("InvalidateNode", node); }
    HRESULT InvalidateView() override { return note("Invalidate", 0); }
    // `*provide` is written only to say yes; otherwise the caller's initial value stands. The note
    // comes first, so an `onCall` that sets `provideAnswer` still affects this same call.
    HRESULT ProvideChildrenWrapper(NodeId node, VARIANT_BOOL* provide) override
    {
        note("Provide", node);
        if (provideAnswer)
            *provide = VARIANT_TRUE;
        return S_OK;
    }
    // Works like ProvideChildrenWrapper: `*cancel` is left alone unless `cancelRemoval` is set,
    // and `onCall` can still set that during the call.
    HRESULT RemovingNodeWrapper(NodeId node, VARIANT_BOOL* cancel) override
    {
        note("Removing", node);
        if (cancelRemoval)
            *cancel = VARIANT_TRUE;
        return S_OK;
    }
    // The LONG argument is dropped, so the log shows just the node.
    HRESULT LoadSurrogateNode(NodeId node, LONG) override { return note("Load", node); }
    HRESULT NodeOrphanedWrapper(NodeId node) override { return note("Orphaned", node); }

    CallLog log;
    bool provideAnswer = false;
    bool cancelRemoval = false;
    // Receives the bare name and the node separately: for the log entry "Orphaned 5" it gets
    // "Orphaned" and 5.
    std::function<void(const std::string&, NodeId)> onCall;

private:
    HRESULT note(const char* what, NodeId node)
    {
        // Node 0 is left out of the text, which is how InvalidateView logs as plain "Invalidate".
        // The entry is added before `onCall` runs, so calls triggered by the callback are logged
        // after the one that caused them.
        log.push_back(node ? std::string(what) + " " + std::to_string(node) : std::string(what));
        if (onCall)
            onCall(what, node);
        return S_OK;
    }
};

// IArGraphEvents sink (IDispatch): records "Event <dispid> <node>".
class EventRecorder : public plat::com::Object<EventRecorder, IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_FAIL; }
    HRESULT GetIDsOfNames(REFIID, const DISPIDNAME*, UINT, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    // Needs at least one argument, since the node is read at index cArgs - 1. With two arguments,
    // rgvarg[1] is the node and rgvarg[0] a by-reference boolean for the sink's reply.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant*, EXCEPINFO*,
                   UINT*) override
    {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        // Arguments arrive last to first: the node is the last entry.
        const Variant& node = params->rgvarg[params->cArgs - 1];
        EXPECT_EQ(node.vt, VT_I4);
        log.push_back("Event " + std::to_string(id) + " " + std::to_string(node.lVal));
        if (params->cArgs == 2) {
            EXPECT_EQ(params->rgvarg[0].vt, VT_BYREF | VT_BOOL);
            if (answer)
                *params->rgvarg[0].pboolVal = VARIANT_TRUE;
        }
        // Runs after the reply has been written, so changing `answer` here affects later events,
        // unlike the flags in AsynchRecorder.
        if (onEvent)
            onEvent(id, node.lVal);
        return S_OK;
    }

    CallLog log;
    bool answer = false;
    std::function<void(DISPID, LONG)> onEvent;
};

using qmtest::HangGuard;

// A graph connected to FakeData, with both kinds of sink attached.
class GraphFixture : public testing::Test {
protected:
    void SetUp() override
    {
        graph = createArGraph();
        data = plat::com::makeObject<FakeData>();
        // Data is connected before the sinks are attached, so calls raised by connecting are not
        // in the logs.
        ASSERT_EQ(graph->ConnectData(static_cast<IArNodeInfo*>(data.get())), S_OK);
        asynch = plat::com::makeObject<AsynchRecorder>();
        events = plat::com::makeObject<EventRecorder>();
        advise(graph->identity(), IID_IArAsynch, static_cast<IArAsynch*>(asynch.get()));
        advise(graph->identity(), IID_IArGraphEvents, static_cast<IDispatch*>(events.get()));
        graph->get_Root(&root);
    }
    void TearDown() override
    {
        // The callbacks may capture locals of the test body, which are gone by now. They are
        // dropped before the members are released, so a late call from the graph cannot run them.
        asynch->onCall = nullptr;
        events->onEvent = nullptr;
        plat::com::clearErrorInfo();
    }

    // Finds the source's connection point for `iid` and attaches the sink there. The returned
    // cookie is what Unadvise would need; SetUp ignores it and leaves both sinks attached.
    static DWORD advise(IUnknown* source, const IID& iid, IUnknown* sink)
    {
        ComPtr<IConnectionPointContainer> container;
        source->QueryInterface(IConnectionPointContainer::iid, container.putVoid());
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(iid, point.put()), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
        return cookie;
    }

    // An unmanaged child is requested with an empty Variant, not with false.
    NodeId add(NodeId parent, bool managed = false)
    {
        NodeId child = 0;
        EXPECT_EQ(graph->AddChild(parent, managed ? Variant(true) : Variant(), &child), S_OK);
        return child;
    }
    LinkId link(NodeId from, NodeId to)
    {
        LinkId l = 0;
        EXPECT_EQ(graph->AddLink(from, to, &l), S_OK);
        return l;
    }
    // Unlike link(), this does not check the result, so a test can ask about a pair that may have
    // no link; the value starts at 0.
    LinkId between(NodeId from, NodeId to)
    {
        LinkId l = 0;
        graph->GetLinkBetween(from, to, &l);
        return l;
    }
    // A failed ASSERT returns from this helper only; the calling test carries on.
    void commit() { ASSERT_EQ(graph->CommitEdits(), S_OK); }
    LONG flags(NodeId node)
    {
        LONG f = 0;
        graph->GetNodeFlags(node, &f);
        return f;
    }
    // The structure as text: every node's children, in node order.
    std::string dump()
    {
        // Reads the store directly, following index chains that end at 0. If node 1 has children 2
        // and 3, and the chain runs 1, 2, 3, the text is "1: 2 3;2:;3:;". A node linked from two
        // parents appears under both.
        std::string out;
        auto& s = graph->store();
        for (LONG n = s.nodes.head(); n; n = s.nodes[n].next) {
            out += std::to_string(n) + ":";
            for (LONG l = s.nodes[n].firstChild; l; l = s.links[l].nextSibling)
                out += " " + std::to_string(s.links[l].to);
            out += ";";
        }
        return out;
    }
    // All events come first, then all asynch calls, so the order between the two sinks is lost.
    CallLog calls()
    {
        CallLog all = events->log;
        all.insert(all.end(), asynch->log.begin(), asynch->log.end());
        return all;
    }
    void clearLogs()
    {
        events->log.clear();
        asynch->log.clear();
    }

    // Members are destroyed in reverse order, so the fixture's reference to the graph is the last
    // one released.
    ComPtr<ArGraph> graph;
    ComPtr<FakeData> data;
    ComPtr<AsynchRecorder> asynch;
    ComPtr<EventRecorder> events;
    NodeId root = 0;
};

} // namespace arbrix::test
