// SPDX-License-Identifier: MIT
// A graph with its node data connected, as the control assembles them, and a sink that counts
// the node data's repaint requests.
#pragma once

#include <gtest/gtest.h>

#include "arbrix/asynch.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "control/data/datastandard.h"
#include "control/graph/argraph.h"
#include "control/interfaces/datasource.h"
#include "control/interfaces/graphviews.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"

namespace qmtest {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

class AsynchCounter : public plat::com::Object<AsynchCounter, arbrix::IArAsynch> {
public:
    HRESULT InvalidateNode(arbrix::NodeId node) override
    {
        ++invalidateNode;
        lastNode = node;
        return S_OK;
    }
    HRESULT InvalidateView() override { return ++invalidateView, S_OK; }
    HRESULT ProvideChildrenWrapper(arbrix::NodeId, VARIANT_BOOL*) override { return S_OK; }
    HRESULT RemovingNodeWrapper(arbrix::NodeId, VARIANT_BOOL*) override { return S_OK; }
    HRESULT LoadSurrogateNode(arbrix::NodeId, LONG) override { return S_OK; }
    HRESULT NodeOrphanedWrapper(arbrix::NodeId) override { return S_OK; }

    int invalidateNode = 0;
    int invalidateView = 0;
    arbrix::NodeId lastNode = 0;
};

// root -> a -> b, root -> c; link ids in `rootLink`, `linkA`, `linkB`, `linkC`.
class DataFixture : public testing::Test {
protected:
    void SetUp() override
    {
        graph = arbrix::createArGraph();
        views = graph.as<arbrix::IArGraphViews>();
        data = arbrix::createArDataStandard();
        ASSERT_EQ(views->ConnectData(data.get()), S_OK);
        ASSERT_EQ(data.as<arbrix::IArDataSource>()->Connect(graph->identity()), S_OK);
        ASSERT_EQ(graph->get_Root(&root), S_OK);
        ASSERT_EQ(graph->AddChild(root, Variant(), &a), S_OK);
        ASSERT_EQ(graph->AddChild(a, Variant(), &b), S_OK);
        ASSERT_EQ(graph->AddChild(root, Variant(), &c), S_OK);
        ASSERT_EQ(graph->GetLinkBetween(0, root, &rootLink), S_OK);
        ASSERT_EQ(graph->GetLinkBetween(root, a, &linkA), S_OK);
        ASSERT_EQ(graph->GetLinkBetween(a, b, &linkB), S_OK);
        ASSERT_EQ(graph->GetLinkBetween(root, c, &linkC), S_OK);
        images = imagesOf(data);
    }
    void TearDown() override
    {
        if (cookie)
            point->Unadvise(cookie);
        point = nullptr;
        images = nullptr;
        // Lets the data go: the graph clears its records and disconnects it.
        EXPECT_EQ(views->DisconnectData(), S_OK);
    }

    static ComPtr<arbrix::IArImages> imagesOf(const ComPtr<arbrix::IArDataStandard>& d)
    {
        ComPtr<arbrix::IArImages> i;
        EXPECT_EQ(d->get_Images(i.put()), S_OK);
        return i;
    }

    // Connects `sink` to the node data's IArAsynch point (once per fixture).
    void advise(IUnknown* sink)
    {
        auto container = data.as<IConnectionPointContainer>();
        ASSERT_TRUE(container);
        ASSERT_EQ(container->FindConnectionPoint(arbrix::IID_IArAsynch, point.put()), S_OK);
        ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
    }

    ComPtr<arbrix::ArGraph> graph;
    ComPtr<arbrix::IArGraphViews> views;
    ComPtr<arbrix::IArDataStandard> data;
    ComPtr<arbrix::IArImages> images;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    arbrix::NodeId root = 0, a = 0, b = 0, c = 0;
    arbrix::LinkId rootLink = 0, linkA = 0, linkB = 0, linkC = 0;
};

// The description of the thread's error information (empty when there is none).
inline std::u16string lastErrorText()
{
    plat::com::ErrorRecord e;
    if (!plat::com::takeErrorInfo(e))
        return {};
    return std::u16string(e.description.view());
}

} // namespace qmtest
