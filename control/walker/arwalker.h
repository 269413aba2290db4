// SPDX-License-Identifier: MIT
// ArWalker: the walker component (class CLSID_ArWalker). It walks one view's tree of tree nodes,
// decides which are laid out, mapped and drawn, and answers position and hit-test questions. It
// offers IArNodeInfo (primary: the factory of its per-node records), IArWalker, IArWalkerInit,
// IArViewEvents and IArCommitLayout.
//
// A tree node's record is the geometry's record of it: its handle is the geometry's handle, which
// the walker hands out and takes back on the geometry's behalf. What the walker itself knows of a
// node (reached by the last pass, laid out, marked by an edit phase) is a bit by tree node id, so
// a large tree costs the walker no memory per node beyond those bits.
//
//   ComPtr<IArWalker> walker;
//   createArWalker(IArWalker::iid, walker.putVoid());
//   walker.as<IArWalkerInit>()->Init(viewTree, painter, math);
//   view->Connect(walker.get());                // the view tree asks for records and events
//
// The drawing pass is in walkerdraw.cpp, the animations in walkeranimate.cpp.
#pragma once

#include <array>
#include <new>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "control/geometry/armath.h"
#include "control/graph/viewtree.h"
#include "control/interfaces/commitlayout.h"
#include "control/interfaces/math.h"
#include "control/interfaces/nodeinfo.h"
#include "control/interfaces/paint.h"
#include "control/interfaces/paintbatch.h"
#include "control/interfaces/painthittest.h"
#include "control/interfaces/viewevents.h"
#include "control/interfaces/viewtree.h"
#include "control/interfaces/walker.h"
#include "control/interfaces/walkerinit.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"

namespace arbrix {

class ArWalker final : public plat::com::Object<ArWalker, IArNodeInfo, IArWalker, IArWalkerInit,
                                                IArViewEvents, IArCommitLayout, ISupportErrorInfo> {
public:
    ArWalker();
    ~ArWalker() override;

    // ---- ISupportErrorInfo: S_OK for IArWalker, S_FALSE for any other interface.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // ---- IArNodeInfo
    HRESULT GetNodeInfoFlag(BYTE* flag) override;
    HRESULT ReservedQuery(NodeInfoHandle handle, LONG what, LONG* value) override;
    HRESULT CreateNodeInfo(NodeInfoHandle* handle) override;
    HRESULT DeleteNodeInfo(NodeInfoHandle handle) override;
    HRESULT GetNodeInfoCount(LONG* count) override;
    HRESULT ReservedTest(NodeInfoHandle handle, LONG what, BYTE* flag) override;

    // ---- IArWalker
    HRESULT AnimateEditsBegin(LONG* steps) override;
    HRESULT AnimateEditsNext(HDC hdc, LONG* stepsLeft) override;
    HRESULT AnimateNodeToPointBegin(TreeNodeId node, float x, float y, double stretch,
                                    LONG* steps) override;
    HRESULT AnimateNodeToPointNext(HDC hdc, LONG* stepsLeft) override;
    HRESULT AnimatePointToPointBegin(float x1, float y1, float x2, float y2, double stretch,
                                     LONG* steps) override;
    HRESULT AnimatePointToPointNext(HDC hdc, LONG* stepsLeft) override;
    HRESULT CalcStretch(float x, float y, float px, float py, double* stretch) override;
    HRESULT DrawBackground(HDC hdc) override;
    HRESULT DrawNode(HDC hdc, TreeNodeId node) override;
    HRESULT DrawTree(HDC hdc, double newStretch) override;
    HRESULT ExpandNode(TreeNodeId node, bool expand) override;
    HRESULT ExpandPath(TreeNodeId node, bool* visible) override;
    HRESULT GetFirstToLast(bool* firstToLast) override;
    HRESULT GetHighlight(TreeNodeId* node) override;
    HRESULT GetInitialNode(TreeNodeId* node, float* x, float* y) override;
    HRESULT GetInMotion(bool* inMotion) override;
    HRESULT GetLayout(double* fraction, bool* circleMode) override;
    HRESULT GetNodePosition(TreeNodeId node, float* x, float* y, double* stretch) override;
    HRESULT GetNearestNode(float x, float y, TreeNodeId* node) override;
    HRESULT GetNodeSpace(TreeNodeId node, float* x, float* y, float* w, float* h) override;
    HRESULT GetOrientation(double* angle) override;
    HRESULT GetTextRect(TreeNodeId node, float* x, float* y, float* w, float* h) override;
    HRESULT GetViewRect(float* x, float* y, float* w, float* h, tagSIZEL* dot) override;
    HRESULT HitTest(float x, float y, TreeNodeId* node) override;
    HRESULT HitTestNode(float x, float y, TreeNodeId node, LONG* hitFlags) override;
    HRESULT IsNodeVisible(TreeNodeId node, bool* visible) override;
    HRESULT IsNodeExpanded(TreeNodeId node, bool* expanded) override;
    HRESULT SetFirstToLast(bool firstToLast) override;
    HRESULT SetHighlight(TreeNodeId node) override;
    HRESULT SetInitialNode(TreeNodeId node, float x, float y) override;
    HRESULT SetInMotion(bool inMotion) override;
    HRESULT SetLayout(double fraction, bool circleMode) override;
    HRESULT SetOrientation(double angle) override;
    HRESULT SetViewRect(float x, float y, float w, float h, tagSIZEL dot) override;
    HRESULT ShowCloneNodes(TreeNodeId node, bool show) override;
    HRESULT ShowSelection(bool show) override;
    HRESULT SecretFunc(ArHitMasks, ArErrorConstants, ArOLEDragOverConstants,
                       ArOLEDropEffectConstants, ArMouseButtonMasks, ArShiftMasks, ArSpotlightMasks,
                       ArStyleMasks, ArUseGlobalMasks, ArMiscConstants, arShowExternalURLMasks,
                       arActuateSurrogateNodeMasks) override;

    // ---- IArWalkerInit
    HRESULT Init(IUnknown* viewTree, IUnknown* painter, IUnknown* math) override;
    HRESULT Uninit() override;

    // ---- IArViewEvents
    HRESULT CanDiscardNode(LONG treeNode, bool* canDiscard) override;
    HRESULT GraphCleared() override;
    HRESULT EditsCommitted(bool display) override;
    HRESULT LinkRemoved(LONG treeNode) override;
    HRESULT LinkRemoving(LONG treeNode) override;

    // ---- IArCommitLayout
    HRESULT LeaveCommitLayoutToRootChange() override;

    // The top node of the last pass (0 before the first).
    TreeNodeId topNode() const { return m_top; }

private:
    // Frames of one animation (see walkeranimate.cpp).
    struct Stepper {
        LONG count = 0;
        LONG current = 0;
        bool active = false;
        std::vector<NodeInfoHandle> frames; // trajectory frames, geometry records we own
        float targetX = 0, targetY = 0;
        double stretchStart = 1.0, stretchEnd = 1.0, stretchStep = 0, stretch = 1.0;
    };
    // A set of tree node ids, a bit each: an edit after a large read marks every node, and
    // a bit per id is far less than a field in every record or a hashed entry per node.
    class IdBits {
    public:
        // True when `id` was not in the set.
        bool insert(TreeNodeId id)
        {
            if (id < 1)
                return false;
            const auto word = static_cast<std::size_t>(id) / 64;
            if (word >= m_words.size())
                m_words.resize(word + 1, 0);
            const std::uint64_t bit = std::uint64_t(1) << (static_cast<std::size_t>(id) % 64);
            const bool had = (m_words[word] & bit) != 0;
            m_words[word] |= bit;
            return !had;
        }
        bool contains(TreeNodeId id) const
        {
            const auto word = static_cast<std::size_t>(id) / 64;
            return id >= 1 && word < m_words.size() &&
                   (m_words[word] >> (static_cast<std::size_t>(id) % 64) & 1) != 0;
        }
        void erase(TreeNodeId id)
        {
            const auto word = static_cast<std::size_t>(id) / 64;
            if (id >= 1 && word < m_words.size())
                m_words[word] &= ~(std::uint64_t(1) << (static_cast<std::size_t>(id) % 64));
        }
        void clear() { std::fill(m_words.begin(), m_words.end(), 0); }

    private:
        std::vector<std::uint64_t> m_words;
    };
    // An edit phase's start list and scaled set. The sets name tree nodes: a link that goes
    // while a phase is under way leaves them (LinkRemoved) before its id can come back.
    struct EditPhase {
        std::vector<TreeNodeId> starts;
        IdBits startListed;
        IdBits scaled;
        void clear()
        {
            starts.clear();
            startListed.clear();
            scaled.clear();
        }
    };
    // The children of one node as listed for layout or search.
    struct ChildList {
        std::vector<TreeNodeId> ids;
        std::vector<NodeInfoHandle> handles;
        std::vector<double> angles, radii;
        std::vector<BYTE> stop; // do not descend: a leaf or collapsed

        // Room for at least `n` children, the lists grown together (std::bad_alloc on failure).
        void grow(std::size_t n)
        {
            const std::size_t grown = std::max<std::size_t>({8, n, ids.size() * 2});
            ids.resize(grown);
            handles.resize(grown);
            angles.resize(grown);
            radii.resize(grown);
            stop.resize(grown);
        }
    };

    // The geometry's record of `node` (E_HANDLE when it has none).
    HRESULT mathOf(TreeNodeId node, NodeInfoHandle* math);
    // The space a child with `children` expanded children asks of its parent.
    HRESULT requestedSpace(LONG children, double* angle, double* radius)
    {
        if (m_ownMath) {
            ArMath::requestedSpace(children, angle, radius);
            return S_OK;
        }
        return m_math->GetRequestedSpace(children, angle, radius);
    }
    // Whether the last drawing pass reached `node`.
    bool reached(TreeNodeId node) const { return m_reachedNow.contains(node); }
    HRESULT rootNode(TreeNodeId* root);
    bool onPath(TreeNodeId node) const;
    float centreX() const { return m_viewX + m_viewW / 2; }
    float centreY() const { return m_viewY + m_viewH / 2; }
    // The node's position, with an unplaced (0, 0) answer moved to the centre of the view.
    HRESULT anchorPosition(TreeNodeId node, float* x, float* y);
    // The node's state bits with the walker's changes that hold for every node.
    HRESULT adjustState(TreeNodeId node, LONG* state);

    // Drawing (walkerdraw.cpp).
    // drawPass, layoutFrom and collectPhase grow the walker's lists; they answer a failed
    // allocation as arOutofMemory instead of letting it cross the interface.
    HRESULT drawPass(HDC hdc, double newStretch, BYTE editDisplay);
    HRESULT drawPassUnguarded(HDC hdc, double newStretch, BYTE editDisplay);
    HRESULT rootLayoutStep();
    HRESULT layoutCarriedBranch();
    HRESULT layoutFrom(TreeNodeId start, int scaledPhase, double factor);
    HRESULT layoutFromUnguarded(TreeNodeId start, int scaledPhase, double factor);
    template <class F>
    HRESULT allocating(F&& work);
    HRESULT traverse(HDC hdc);
    HRESULT discardPass();
    HRESULT paintTop(HDC hdc);
    HRESULT listChildren(TreeNodeId parent, bool forward, ChildList& list, LONG* count);
    HRESULT listSpacedChildren(TreeNodeId parent, bool forward, int scaledPhase, double factor,
                               LONG* count);
    HRESULT listFamily(TreeNodeId parent, bool forward, int scaledPhase, double factor,
                       LONG* count);
    void resetLaidOut() { m_laidOut.clear(); }
    // Forgets every mark of every tree node (the ids may name other links from now on).
    void clearMarks()
    {
        m_reachedNow.clear();
        m_laidOut.clear();
        for (EditPhase& p : m_phases)
            p.clear();
    }
    bool isScaled(int phase, TreeNodeId node) const
    {
        return m_phases[static_cast<std::size_t>(phase)].scaled.contains(node);
    }

    // Animations (walkeranimate.cpp).
    HRESULT collectPhase(int phase);
    HRESULT relayoutPhase(int phase, double factor);
    // A commit's start (false) or end (true) that leaves its layout to a change of root.
    HRESULT leaveCommitLayout(bool display);
    // `known` is the node's record when the caller has it already (0: none, E_HANDLE).
    HRESULT addStart(int phase, TreeNodeId node, TreeNodeId root,
                     const NodeInfoHandle* known = nullptr);
    HRESULT addScaled(int phase, TreeNodeId node, const NodeInfoHandle* known = nullptr);
    HRESULT collectChanged(int phase, TreeNodeId root);
    HRESULT editFrame(int phase, HDC hdc);
    HRESULT trajectoryNext(HDC hdc, LONG* stepsLeft);
    HRESULT makeFrames(Stepper& s, LONG n);
    void resetStepper(Stepper& s);
    void resetAllSteppers();
    HRESULT failed(LONG id);

    // Wiring.
    plat::com::ComPtr<IArViewTree> m_tree;
    plat::com::ComPtr<IArPaint> m_paint;
    plat::com::ComPtr<IArPaintBatch> m_batch;
    plat::com::ComPtr<IArPaintHitTest> m_hitTest;
    plat::com::ComPtr<IArMath> m_math;
    // m_math itself when it is the geometry class of this module: the layout of a whole tree
    // then asks it for requested space and spreads children with no interface call per child.
    ArMath* m_ownMath = nullptr;
    // m_tree itself when it is the view tree of this module: the layout and the edit phases
    // then ask it for a family or a run of changed nodes at once.
    ArViewTree* m_ownTree = nullptr;
    plat::com::ComPtr<IArNodeInfo> m_mathInfo;
    // The geometry's record factory stays with us while records of ours hold geometry records,
    // so a view torn down after Uninit still frees them.
    plat::com::ComPtr<IArNodeInfo> m_recordFactory;
    LONG m_liveRecords = 0;

    // View.
    float m_viewX = 0, m_viewY = 0, m_viewW = 0, m_viewH = 0;
    tagSIZEL m_dot{0, 0};
    double m_stretch = 1.0;
    TreeNodeId m_initial = 0;
    float m_initialX = 0, m_initialY = 0;
    TreeNodeId m_replacement = 0;
    TreeNodeId m_top = 0;
    double m_angleWidth = 6.283185307179586;
    bool m_circleMode = true;
    double m_orientation = 0.0;
    bool m_firstToLast = true;
    bool m_orderChanged = false;
    bool m_rootLayoutPending = true;
    bool m_fullRelayoutPending = false;
    // A commit is to leave its layout to the change of root that follows (see IArCommitLayout);
    // once it has, the change of root finds the tree laid out by none but itself and puts back
    // whether a whole layout was pending before.
    bool m_commitLayoutLeft = false;
    bool m_layoutAwaitsRoot = false;
    bool m_fullRelayoutBefore = false;
    bool m_showSelection = true;
    bool m_inMotion = false;
    TreeNodeId m_highlight = 0;
    IdBits m_reachedNow; // the tree nodes the last pass reached
    IdBits m_laidOut;    // the tree nodes laid out since the layout was last reset

    // Scratch, reused across passes; it grows and is never shrunk.
    std::vector<TreeNodeId> m_path;          // initial node up to the root
    std::vector<TreeNodeId> m_queue;         // breadth-first queue (read from m_queueHead)
    std::vector<TreeNodeId> m_front;         // draw list, front half (painted last-in first)
    std::vector<TreeNodeId> m_back;          // draw list, back half (painted in order)
    std::vector<TreeNodeId> m_reached;       // nodes the current pass reached
    std::vector<TreeNodeId> m_reachedBefore; // nodes the previous pass reached
    ChildList m_children;
    std::vector<ArViewTree::FamilyMember> m_family;
    std::vector<ArViewTree::ChangedNode> m_changed;

    // Animations: 0 shrink, 1 grow, 2 trajectories.
    std::array<Stepper, 3> m_steppers;
    std::array<EditPhase, 2> m_phases;
    std::optional<std::pair<float, float>> m_dragEnd; // where the last drag step ended
    TreeNodeId m_dragNode = 0;                        // the node that drag carries
};

template <class F>
HRESULT ArWalker::allocating(F&& work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return failed(arOutofMemory);
    }
}

// Makes an ArWalker and answers its interface `riid` in *ppv (the caller owns the reference).
// E_NOINTERFACE for an interface it does not offer, E_POINTER for a null `ppv`.
HRESULT createArWalker(REFIID riid, void** ppv);

} // namespace arbrix
