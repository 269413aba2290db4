// SPDX-License-Identifier: MIT
// HandView: the control's components wired by hand, for development tools that need to see a
// tree drawn without the control window (the headless renderer, the frame benchmark, tests).
// It holds one graph with its node data, one view tree, the geometry, the painter and the
// walker, and speaks to each only through its interfaces.
//
//   qm::HandView view;                        // creates and wires; view.status() tells how
//   view.buildTree(200, 4);                   // a generated, decorated tree
//   view.commit();
//   view.setViewRect(800, 600);
//   view.centre(view.nodes()[17]);            // node 17 at the middle of the view
//   QImage image(800, 600, QImage::Format_RGB32);
//   view.drawFrame(&image);
//
// Drawing needs a QGuiApplication (the painter measures text with real fonts).
#pragma once

#include <vector>

#include <QImage>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/painter.h"
#include "control/interfaces/walker.h"
#include "platform/com/comptr.h"

namespace qm {

class HandView {
public:
    // Creates the components and connects them; status() answers the first failure.
    HandView();
    // Disconnects in the reverse order, so every per-node record is given back.
    ~HandView();
    HandView(const HandView&) = delete;
    HandView& operator=(const HandView&) = delete;

    // S_OK when every component was created and wired.
    HRESULT status() const { return m_status; }

    // Adds `nodes` - 1 nodes under the root, breadth first, each parent taking up to `branching`
    // children, so the tree is as shallow as that branching allows. Every node gets a text
    // ("Node <id>", the root "Root") and its branch's fill colour; inner nodes get the icon,
    // every third node a quantity value.
    // E_INVALIDARG for nodes < 1 or branching < 1; E_UNEXPECTED when a tree was built already.
    HRESULT buildTree(int nodes, int branching);
    // The graph's node ids in the order buildTree made them; [0] is the root.
    const std::vector<arbrix::NodeId>& nodes() const { return m_nodes; }
    // Commits the graph's pending edits.
    HRESULT commit();

    // The view rectangle (0, 0, w, h) in pixels; E_INVALIDARG unless both are positive.
    HRESULT setViewRect(int w, int h);
    // Anchors `node` (under its first parent) at the centre of the view from the next frame on.
    // E_INVALIDARG for a node that is not in the graph.
    HRESULT centre(arbrix::NodeId node);
    // Fills `image` with the background and draws the tree over it. The image should have the
    // view rectangle's size; it stays the caller's.
    HRESULT drawFrame(QImage* image);

    // The tree node that shows `node` under its first parent (the root link for the root);
    // E_INVALIDARG for a node that is not in the graph.
    HRESULT treeNodeOf(arbrix::NodeId node, arbrix::TreeNodeId* treeNode) const;

    // The wired components, for callers that ask them more (the references stay the view's).
    arbrix::IArGraph* graph() const { return m_graph.get(); }
    arbrix::IArDataStandard* data() const { return m_data.get(); }
    arbrix::IArPainterStandard* painter() const { return m_painterStandard.get(); }
    arbrix::IArWalker* walker() const { return m_walker.get(); }

private:
    HRESULT wire();
    HRESULT addIcon();
    HRESULT decorate(arbrix::NodeId node, int index, int branch, bool inner);

    HRESULT m_status = E_UNEXPECTED;
    plat::com::ComPtr<arbrix::IArGraph> m_graph;
    plat::com::ComPtr<IUnknown> m_graphViews; // IArGraphViews
    plat::com::ComPtr<arbrix::IArDataStandard> m_data;
    plat::com::ComPtr<IUnknown> m_view;    // the view tree (IArView)
    plat::com::ComPtr<IUnknown> m_math;    // the geometry (IArMath)
    plat::com::ComPtr<IUnknown> m_painter; // the painter (IArPainterSetup)
    plat::com::ComPtr<arbrix::IArPainterStandard> m_painterStandard;
    plat::com::ComPtr<arbrix::IArWalker> m_walker;
    plat::com::ComPtr<IUnknown> m_font;
    bool m_walkerWired = false, m_painterWired = false, m_viewConnected = false;
    std::vector<arbrix::NodeId> m_nodes;
    int m_width = 0, m_height = 0;
};

} // namespace qm
