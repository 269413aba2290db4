// SPDX-License-Identifier: MIT
// The document's tree edit commands: each checks the selection, opens one undo step, hands the
// undo manager one record per elementary change and ends by selecting the node that is to be
// current. Also the operations the commands share and the drop actions' entry points.
#include "studio/app/doc.h"

#include <deque>
#include <set>

#include "arbrix/collections.h"
#include "arbrix/graph.h"
#include "arbrix/painter.h"
#include "hostcommon/arx.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/waitcursor.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "studio/app/docinternal.h"
#include "studio/app/editrecords.h"
#include "studio/app/importcomponent.h"
#include "studio/app/mainframe.h"
#include "studio/res/ids.h"
#include "studio/app/undomanager.h"

namespace qm::studio {

using arbrix::NodeId;
using internal::check;
using internal::need;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Compared with only the low 16 bits of an HRESULT in CanPasteAsDuplicate, so it is a bare error
// code and not a complete HRESULT to test with FAILED.
constexpr HRESULT kInvalidNodeId = 8194;

// A node can hang under several parents, so calls to the control name a node together with the
// parent it is shown under. The id travels as a LONG, and 0 stands for no parent.
Variant parentContext(NodeId parent)
{
    return Variant(static_cast<LONG>(parent));
}

// Shows the Node Properties bar when hidden and puts the focus into it.
void focusNodePane()
{
    if (CMainFrame* frame = internal::mainFrame())
        frame->FocusNodeText();
}

// Expands `node` in the context of `parent`; a failure is of no consequence.
void expandQuietly(CArX& arx, NodeId node, NodeId parent)
{
    // Only a DispatchException is swallowed; an exception of another type still reaches the
    // caller.
    try {
        arx.SetExpanded(node, parentContext(parent), true);
    } catch (const plat::appfw::DispatchException&) {
    }
}

} // namespace

// ---- the commands' table

void CQuillmapDoc::registerEditCommands()
{
    using plat::appfw::CmdUI;
    // These enable conditions differ on purpose: commands that work from one node need
    // m_currentNode, while commands that work on the whole selection need HasSelection.
    auto current = [this](CmdUI& ui) { ui.enable(m_currentNode != 0); };
    auto selection = [this](CmdUI& ui) { ui.enable(HasSelection()); };
    auto always = [](CmdUI& ui) { ui.enable(true); };

    onCommand(
        kCmdEditCut, [this] { OnEditCut(); }, selection);
    onCommand(
        kCmdEditCopy, [this] { OnEditCopy(); }, selection);
    onCommand(
        kCmdPasteAsChild, [this] { OnPasteAsChild(); },
        [this](CmdUI& ui) { ui.enable(m_currentNode != 0 && CanPaste()); });
    // A sibling needs a parent to hang under, so a current node without one, such as the root,
    // leaves this command disabled although pasting as a child is possible.
    onCommand(
        kCmdPasteAsSibling, [this] { OnPasteAsSibling(); },
        [this](CmdUI& ui) { ui.enable(m_currentNode != 0 && m_currentParent != 0 && CanPaste()); });
    onCommand(
        kCmdPasteAsDuplicate, [this] { OnPasteAsDuplicate(); },
        [this](CmdUI& ui) { ui.enable(CanPasteAsDuplicate()); });
    onCommand(
        kCmdAddChild, [this] { OnAddChild(); }, current);
    onCommand(
        kCmdInsertSibling, [this] { OnInsertSibling(); },
        [this](CmdUI& ui) { ui.enable(m_currentNode != 0 && m_currentParent != 0); });
    onCommand(
        kCmdInsertParent, [this] { OnInsertParent(); },
        [this](CmdUI& ui) { ui.enable(CanInsertParent()); });
    onCommand(
        kCmdDeleteBranch, [this] { OnDeleteBranch(); }, selection);
    onCommand(
        kCmdDeleteOnlySelected, [this] { OnDeleteOnlySelected(); },
        [this](CmdUI& ui) { ui.enable(CanDeleteOnlySelected()); });
    // Stays enabled for every selection, because OnImportBranch itself explains with a message why
    // none or several selected nodes will not do.
    onCommand(
        kCmdImportBranch, [this] { OnImportBranch(); }, always);
    // Export Branch has no function yet: routed here so that it stays enabled and does nothing.
    onCommand(
        kCmdExportBranch, [] {}, always);
    onCommand(
        kCmdRemoveDuplicate, [this] { OnRemoveDuplicate(); },
        [this](CmdUI& ui) { OnUpdateRemoveDuplicate(ui); });

    onCommand(
        kCmdSelectChildren, [this] { OnSelectChildren(false); }, selection);
    onCommand(
        kCmdAddChildrenToSelection, [this] { OnSelectChildren(true); }, selection);
    onCommand(
        kCmdSelectBranch, [this] { OnSelectBranch(); }, selection);
    // Mind the flag: from here on true goes with the plain select commands and false with those
    // that add to the selection, the reverse of OnSelectChildren above.
    onCommand(
        kCmdSelectParent, [this] { SelectParent(true); }, current);
    onCommand(
        kCmdAddParentToSelection, [this] { SelectParent(false); }, current);
    onCommand(
        kCmdSelectFirstChild, [this] { SelectFirstChild(true); }, current);
    onCommand(
        kCmdAddFirstChildToSelection, [this] { SelectFirstChild(false); }, current);
    onCommand(
        kCmdSelectPreviousSibling, [this] { SelectSibling(false, true); }, current);
    onCommand(
        kCmdAddPreviousSiblingToSelection, [this] { SelectSibling(false, false); }, current);
    onCommand(
        kCmdSelectNextSibling, [this] { SelectSibling(true, true); }, current);
    onCommand(
        kCmdAddNextSiblingToSelection, [this] { SelectSibling(true, false); }, current);
    onCommand(
        kCmdCenterOnNode, [this] { CenterOnNode(); }, current);
    onCommand(
        kCmdCenterOnRoot, [this] { CenterOnRoot(); }, always);
}

// ---- shared operations

std::vector<NodeId> CQuillmapDoc::CollectTopmostSelection() const
{
    // Picks the selected nodes that have no selected node above them on the walk, so a branch is
    // not listed again for its own descendants. An empty selection gives an empty list, and one
    // selected node is returned without walking the graph.
    std::vector<NodeId> list;
    const LONG count = GetSelectionCount();
    if (count == 0)
        return list;
    if (count == 1) {
        list.push_back(m_arx->GetSelectedItem());
        return list;
    }
    arbrix::IArGraph2* graph = need(m_graph);
    NodeId root = 0;
    check(graph->get_Root(&root));
    // The rest of the tree hangs below the root, so a selected root stands for the whole
    // selection.
    if (IsSelected(root)) {
        list.push_back(root);
        return list;
    }
    // Breadth first from the root. A selected child is listed and not queued, which keeps its
    // descendants out; an unselected one is queued only from its first parent, so further links to
    // it do not repeat the walk. With A and B under the root, D under A and C under B, and A, C
    // and D selected, the result is A, C: A is never queued, so D is not met.
    std::deque<NodeId> queue{root};
    while (!queue.empty()) {
        const NodeId node = queue.front();
        queue.pop_front();
        NodeId child = 0;
        check(graph->get_FirstChild(node, &child));
        while (child) {
            if (IsSelected(child)) {
                list.push_back(child);
            } else {
                NodeId first = 0;
                check(graph->get_FirstParent(child, &first));
                if (first == node)
                    queue.push_back(child);
            }
            check(graph->get_NextChild(node, child, &child));
        }
    }
    return list;
}

// Finds the parent to use as context for a node. With at most one parent the graph's answer is
// enough; with several, the first parent under which the control reports the node expanded wins.
// The result is 0 for a node without parents, but also for a node with several parents that is
// expanded under none of them, so 0 does not prove that the node is the root.
NodeId CQuillmapDoc::GetDisplayedParent(NodeId node) const
{
    arbrix::IArGraph2* graph = need(m_graph);
    LONG count = 0;
    check(graph->get_ParentCount(node, &count));
    NodeId parent = 0;
    check(graph->get_FirstParent(node, &parent));
    if (count <= 1)
        return parent;
    while (parent) {
        if (m_arx->GetExpanded(node, parentContext(parent)))
            return parent;
        check(graph->get_NextParent(node, parent, &parent));
    }
    return 0;
}

// Chooses the node to select after the selection is removed: the nearest unselected ancestor of
// the current node that has no selected ancestor above it on the displayed path. The root with
// parent 0 is the answer when nothing better is found, so both outputs are set on every normal
// return.
void CQuillmapDoc::FindSurvivingNode(NodeId& node, NodeId& parent) const
{
    NodeId root = 0;
    check(need(m_graph)->get_Root(&root));
    node = root;
    parent = 0;
    if (IsSelected(root) || m_currentParent == 0)
        return;
    NodeId found = 0;
    NodeId foundParent = 0;
    // A node met twice is a cycle with no way up: the root is left.
    std::set<NodeId> seen;
    // Climbs to the top instead of stopping at the first unselected ancestor, because a selected
    // node further up would take that one away too. On the path root, A, B, C, current node with B
    // selected, C is found first, B discards it, A is taken, and the root leaves A in place: the
    // result is A under the root.
    for (NodeId climb = m_currentParent; climb != 0;) {
        if (!seen.insert(climb).second) {
            found = 0;
            break;
        }
        const NodeId shownUnder = GetDisplayedParent(climb);
        if (IsSelected(climb)) {
            found = 0;
        } else if (found == 0) {
            // Kept together with its own displayed parent, since the selection needs the pair and
            // the climb moves on.
            found = climb;
            foundParent = shownUnder;
        }
        climb = shownUnder;
    }
    if (found) {
        node = found;
        parent = foundParent;
    }
}

// The view state is set from the control only after EnsureVisible has run, and is then restored
// around the same node and parent.
void CQuillmapDoc::RevealNode(NodeId node, NodeId parent)
{
    CArX& arx = control();
    arx.EnsureVisible(node, parentContext(parent));
    ViewState view;
    view.SetForNode(arx, node, parent);
    view.Restore(arx, false);
}

// Has to run before the first record removes anything: the choice depends on the selection and on
// links that the removal destroys. Callers keep the two outputs for the SelectNodeRecord that
// closes their step.
void CQuillmapDoc::PrepareRemoval(NodeId& node, NodeId& parent)
{
    FindSurvivingNode(node, parent);
    RevealNode(node, parent);
}

// Returns the length of the first unbroken run of selected children and its two ends, or 0 with
// both ends 0 when there is none. Later runs are not counted, which is how CanInsertParent notices
// a selection with gaps.
int CQuillmapDoc::GetSelectedChildRun(NodeId parent, NodeId& first, NodeId& last) const
{
    first = last = 0;
    if (parent == 0)
        return 0;
    arbrix::IArGraph2* graph = need(m_graph);
    int run = 0;
    NodeId child = 0;
    check(graph->get_FirstChild(parent, &child));
    const NodeId firstChild = child;
    while (child) {
        if (IsSelected(child)) {
            if (run == 0)
                first = child;
            last = child;
            ++run;
        } else if (run > 0) {
            // The first unselected child after the run ends it.
            break;
        }
        check(graph->get_NextChild(parent, child, &child));
    }
    NodeId root = 0;
    check(graph->get_Root(&root));
    // Only a run that begins at the first child can continue backwards over the seam. With
    // children 1 to 5 and 1, 2 and 5 selected, the loop above gives first 1, last 2, run 2; the
    // walk back adds 5 and stops at 4, giving first 5, last 2, run 3. So first may come after last
    // in child order, and callers must wrap when they step through the run.
    if (run > 0 && parent == root && first == firstChild && m_arx->GetLayoutStyle() == 0) {
        // In the radial layout the root's last and first children are neighbours.
        check(graph->get_LastChild(parent, &child));
        // The test against last prevents double counting when all children are selected: last is
        // then the last child, and the loop ends at once.
        while (child && child != last && IsSelected(child)) {
            first = child;
            ++run;
            check(graph->get_PrevChild(parent, child, &child));
        }
    }
    return run;
}

// One new node can take over either a single node or one unbroken run of siblings under the
// current parent. No node concerned may get a true answer from TestDuplicateParent.
bool CQuillmapDoc::CanInsertParent() const
{
    if (m_currentNode == 0 || !m_graph)
        return false;
    auto duplicate = [this](NodeId node) {
        Variant result;
        BOOL answer = FALSE;
        check(m_graph->TestDuplicateParent(node, m_currentParent, 0, &result, &answer));
        return answer != FALSE;
    };
    const LONG count = GetSelectionCount();
    // A single node without a parent is accepted untested, matching the branch of OnInsertParent
    // that makes a new root.
    if (count == 1)
        return m_currentParent == 0 || !duplicate(m_currentNode);
    if (m_currentParent == 0)
        return false;
    NodeId first = 0, last = 0;
    const int run = GetSelectedChildRun(m_currentParent, first, last);
    // Equal counts mean that the whole selection is this one run. Three selected nodes with a run
    // of 2 have a gap or a node elsewhere, and the command is refused.
    if (run != count)
        return false;
    // Follows the run from first to last and goes back to the first child after the last one, as a
    // wrapped run requires: first 5, last 2 visits 5, 1, 2. The count bounds the loop should last
    // not be met.
    NodeId node = first;
    for (int i = 0; i < run && node; ++i) {
        if (duplicate(node))
            return false;
        if (node == last)
            break;
        check(m_graph->get_NextChild(m_currentParent, node, &node));
        if (node == 0)
            check(m_graph->get_FirstChild(m_currentParent, &node));
    }
    return true;
}

// Without the root in the selection any selected node will do. The root can go by itself only if
// exactly one node is left to stand at the top: it must be the sole selected node, with one child,
// and that child must have no other parent.
bool CQuillmapDoc::CanDeleteOnlySelected() const
{
    if (!m_graph)
        return false;
    NodeId root = 0;
    check(m_graph->get_Root(&root));
    if (!IsSelected(root))
        return HasSelection();
    if (GetSelectionCount() != 1)
        return false;
    LONG children = 0;
    check(m_graph->get_ChildCount(root, &children));
    if (children != 1)
        return false;
    NodeId child = 0;
    check(m_graph->get_FirstChild(root, &child));
    LONG parents = 0;
    check(m_graph->get_ParentCount(child, &parents));
    return parents == 1;
}

// ---- commands

void CQuillmapDoc::OnEditCut()
{
    // The survivor is chosen first, while the selection and the tree are still whole.
    // CopyToClipboard adds the removal records itself, so the step must be open before it is
    // called.
    NodeId survivor = 0, survivorParent = 0;
    PrepareRemoval(survivor, survivorParent);
    m_copied = CollectTopmostSelection();
    m_undo->BeginStep(kUndoCut);
    // Without its copy on the clipboard nothing is cut, and the step stays empty (no trace).
    const bool cut = CopyToClipboard(m_copied, true);
    // The ids of cut nodes must not be offered for linking: an empty m_copied makes
    // CanPasteAsDuplicate refuse. The list is emptied whether or not the copy reached the
    // clipboard.
    m_copied.clear();
    if (cut)
        m_undo->AddRecord(std::make_unique<SelectNodeRecord>(survivor, survivorParent));
}

// The ids stay in m_copied after the copy, because pasting as duplicates links the existing nodes
// instead of reading the clipboard block.
void CQuillmapDoc::OnEditCopy()
{
    m_copied = CollectTopmostSelection();
    CopyToClipboard(m_copied, false);
}

void CQuillmapDoc::OnPasteAsChild()
{
    // The step is opened first because the paste adds its records one by one without opening a
    // step, so a block of several subtrees is undone as one.
    m_undo->BeginStep(kUndoPasteAsChild);
    PasteFromClipboard(false);
}

void CQuillmapDoc::OnPasteAsSibling()
{
    m_undo->BeginStep(kUndoPasteAsSibling);
    PasteFromClipboard(true);
}

void CQuillmapDoc::OnPasteAsDuplicate()
{
    // Goes straight to the control before the step opens, so the expansion is not one of the
    // step's records.
    expandQuietly(control(), m_currentNode, m_currentParent);
    m_undo->BeginStep(kUndoPasteAsDuplicates);
    // One record per copied node. The loop tests nothing itself and relies on CanPasteAsDuplicate
    // having ruled out the root, the current node and nodes already linked here.
    for (NodeId node : m_copied)
        m_undo->AddRecord(std::make_unique<DuplicateRecord>(m_currentNode, node));
}

void CQuillmapDoc::OnAddChild()
{
    // Held in a local because the same id is needed for both records, whatever happens to the
    // current node in between.
    const NodeId parent = m_currentNode;
    expandQuietly(control(), parent, m_currentParent);
    m_undo->BeginStep(kUndoAddChild);
    auto record = std::make_unique<AddChildRecord>(parent);
    // Ownership passes to the undo manager with the move, so a plain pointer is kept to ask for
    // the new node afterwards. Its id is read only once the record has been handed in.
    AddChildRecord* made = record.get();
    m_undo->AddRecord(std::move(record));
    m_undo->AddRecord(std::make_unique<SelectNodeRecord>(made->GetNode(), parent));
    focusNodePane();
}

void CQuillmapDoc::OnInsertSibling()
{
    const NodeId sibling = m_currentNode;
    const NodeId parent = m_currentParent;
    m_undo->BeginStep(kUndoInsertSibling);
    auto record = std::make_unique<InsertSiblingRecord>(sibling, parent);
    // InsertSiblingRecord is a kind of AddChildRecord, and the base pointer is enough to ask for
    // the new node.
    AddChildRecord* made = record.get();
    m_undo->AddRecord(std::move(record));
    m_undo->AddRecord(std::make_unique<SelectNodeRecord>(made->GetNode(), parent));
    focusNodePane();
}

// With a parent, the new node goes between it and the selected run of its children; without one, a
// new root is put in place.
void CQuillmapDoc::OnInsertParent()
{
    const NodeId parent = m_currentParent;
    if (parent != 0) {
        RevealNode(parent, GetDisplayedParent(parent));
        m_undo->BeginStep(kUndoInsertParent);
        NodeId first = 0, last = 0;
        GetSelectedChildRun(parent, first, last);
        // No selected child under this parent: the run shrinks to the current node. Otherwise
        // first and last may be a wrapped pair, as described at GetSelectedChildRun.
        if (first == 0)
            first = last = m_currentNode;
        auto record = std::make_unique<InsertParentRecord>(parent, first, last);
        InsertParentRecord* made = record.get();
        m_undo->AddRecord(std::move(record));
        m_undo->AddRecord(std::make_unique<SelectNodeRecord>(made->GetNode(), parent));
    } else {
        m_undo->BeginStep(kUndoInsertParent);
        m_undo->AddRecord(std::make_unique<NewRootRecord>());
        // Asked only after the record has been added, so that the new root is selected and not the
        // old one.
        NodeId root = 0;
        check(need(m_graph)->get_Root(&root));
        m_undo->AddRecord(std::make_unique<SelectNodeRecord>(root, 0));
    }
    focusNodePane();
}

void CQuillmapDoc::OnDeleteBranch()
{
    NodeId survivor = 0, survivorParent = 0;
    PrepareRemoval(survivor, survivorParent);
    m_undo->BeginStep(kUndoDeleteBranch);
    // The list is built once, before the first removal, so the records do not disturb the walk
    // that finds the nodes. The root needs its own kind of record, because removing it clears the
    // tree.
    for (NodeId node : CollectTopmostSelection()) {
        NodeId root = 0;
        check(need(m_graph)->get_Root(&root));
        if (node == root)
            m_undo->AddRecord(std::make_unique<ClearTreeRecord>());
        else
            m_undo->AddRecord(std::make_unique<DeleteBranchRecord>(node));
    }
    m_undo->AddRecord(std::make_unique<SelectNodeRecord>(survivor, survivorParent));
}

void CQuillmapDoc::OnDeleteOnlySelected()
{
    NodeId survivor = 0, survivorParent = 0;
    PrepareRemoval(survivor, survivorParent);
    m_undo->BeginStep(kUndoDeleteOnlySelected);
    // Nodes are removed singly here, so the topmost list would be wrong: it leaves out selected
    // nodes below other selected ones. CanDeleteOnlySelected admits the root only as the sole
    // selection, so its record is not mixed with others.
    ForEachSelectedNode(
        [this](NodeId node) {
            NodeId root = 0;
            check(need(m_graph)->get_Root(&root));
            if (node == root)
                m_undo->AddRecord(std::make_unique<DeleteRootNodeRecord>());
            else
                m_undo->AddRecord(std::make_unique<DeleteNodeRecord>(node));
        },
        false);
    m_undo->AddRecord(std::make_unique<SelectNodeRecord>(survivor, survivorParent));
}

void CQuillmapDoc::OnImportBranch()
{
    const LONG count = GetSelectionCount();
    if (count == 0) {
        plat::appfw::messageBox(kIdsImportNone, plat::appfw::MB_ICONEXCLAMATION);
        return;
    }
    if (count > 1) {
        plat::appfw::messageBox(kIdsImportSeveral, plat::appfw::MB_ICONEXCLAMATION);
        return;
    }
    // No undo step is opened here; RecordImport opens it, and only when something was added.
    CImportComponent importer;
    importer.Run(*this);
}

void CQuillmapDoc::OnRemoveDuplicate()
{
    // Both ids are copied before PrepareRemoval, which moves the view, so the test and the records
    // below work on the node and parent the command was given for.
    const NodeId node = m_currentNode;
    const NodeId shownUnder = m_currentParent;
    arbrix::IArGraph2* graph = need(m_graph);
    NodeId survivor = 0, survivorParent = 0;
    PrepareRemoval(survivor, survivorParent);
    bool cyclic = false;
    NodeId other = 0;
    check(graph->get_FirstParent(node, &other));
    // Tests the parents that would remain once the link to shownUnder is gone; one true answer
    // ends the search. Take N under P and also under its own descendant D: without the link from
    // P, N and D would hang only on each other, so the branch has to be deleted instead of
    // unlinked.
    while (other && !cyclic) {
        if (other != shownUnder) {
            Variant result;
            BOOL answer = FALSE;
            check(graph->TestDuplicateParent(node, other, shownUnder, &result, &answer));
            cyclic = answer != FALSE;
        }
        check(graph->get_NextParent(node, other, &other));
    }
    if (!cyclic) {
        m_undo->BeginStep(kUndoRemoveDuplicate);
        m_undo->AddRecord(std::make_unique<UnlinkRecord>(shownUnder, node));
    } else {
        // Asked before a step is opened, so declining leaves no record behind.
        if (plat::appfw::messageBox(kIdsCyclicDuplicate,
                                    plat::appfw::MB_YESNO | plat::appfw::MB_ICONQUESTION) !=
            plat::appfw::IDYES)
            return;
        m_undo->BeginStep(kUndoDeleteBranch);
        m_undo->AddRecord(std::make_unique<DeleteBranchRecord>(node));
    }
    m_undo->AddRecord(std::make_unique<SelectNodeRecord>(survivor, survivorParent));
}

// Allows linking the remembered nodes under the current one. The ids in m_copied count only while
// this document's view still owns the clipboard; once another window has taken it, they no longer
// match what a paste would bring.
bool CQuillmapDoc::CanPasteAsDuplicate() const
{
    if (m_currentNode == 0 || !m_graph || m_copied.empty() || !ownsStudioClipboard())
        return false;
    NodeId root = 0;
    check(m_graph->get_Root(&root));
    // Duplicating under the root would link a copied branch above its own ancestors' level.
    if (m_currentNode == root)
        return false;
    for (NodeId node : m_copied) {
        if (node == m_currentNode || node == root)
            return false;
        arbrix::LinkId link = 0;
        // Failure is the hoped-for result here, so the HRESULT is not passed to check. Success
        // means the link already exists, and kInvalidNodeId in the low word means an id is no
        // longer known; both refuse the command. Another failure code lets the node through.
        const HRESULT hr = m_graph->GetLinkBetween(m_currentNode, node, &link);
        // Takes away the error information of the expected failure, so that it is not mistaken for
        // that of a later call.
        plat::com::ErrorRecord discarded;
        plat::com::takeErrorInfo(discarded);
        if (SUCCEEDED(hr) || (static_cast<std::uint32_t>(hr) & 0xFFFFu) == kInvalidNodeId)
            return false;
    }
    return true;
}

// ---- the drop actions' entry points

void CQuillmapDoc::MoveSibling(NodeId node, NodeId parent, NodeId target)
{
    m_undo->BeginStep(kUndoMoveSibling);
    // The record takes the parent first, unlike this method, and the ids share one type, so the
    // compiler would not notice a swap.
    m_undo->AddRecord(std::make_unique<MoveChildRecord>(parent, node, target));
}

// A sibling of 0 means that the node was dropped on the parent itself and becomes its child.
// Unlike the menu commands, this neither selects the new node nor moves the focus.
void CQuillmapDoc::AddDroppedNode(NodeId parent, NodeId sibling)
{
    m_undo->BeginStep(kUndoPlain);
    if (sibling != 0)
        m_undo->AddRecord(std::make_unique<InsertSiblingRecord>(sibling, parent));
    else
        m_undo->AddRecord(std::make_unique<AddChildRecord>(parent));
}

void CQuillmapDoc::DropFilesStep(NodeId node, NodeId parent, HGLOBAL data)
{
    m_undo->BeginStep(kUndoDrop);
    DropFiles(node, parent, data, false);
}

// Passes on the result of PasteHtml. PasteFromClipboard takes 0 as the sign to try the text form;
// here that decision is left to the caller.
int CQuillmapDoc::DropHtmlStep(NodeId node, NodeId parent, HGLOBAL data)
{
    m_undo->BeginStep(kUndoDrop);
    return PasteHtml(node, parent, data, false);
}

void CQuillmapDoc::DropTextStep(NodeId node, NodeId parent, HGLOBAL data)
{
    m_undo->BeginStep(kUndoDrop);
    PasteText(node, parent, data, false);
}

void CQuillmapDoc::DropUrlStep(NodeId node, NodeId parent, HGLOBAL data)
{
    m_undo->BeginStep(kUndoPlain);
    PasteUrl(node, parent, data, false);
}

// ---- recording an import

void CQuillmapDoc::RecordImport(NodeId target, NodeId parent, LONG childCount, LONG added)
{
    CArX& arx = control();
    // The imported nodes are already in the graph as the last children of target; the records only
    // make them undoable.
    if (added > 0) {
        arbrix::IArGraph2* graph = need(m_graph);
        // A lone root that got exactly one node gives way to it.
        const bool loneRoot = added == 1 && parent == 0 && childCount == 1;
        NodeId survivor = 0, survivorParent = 0;
        if (loneRoot) {
            NodeId imported = 0;
            check(graph->get_LastChild(target, &imported));
            OLE_COLOR marker = 0;
            check(need(m_painter)->get_RootMarkerColor(&marker));
            // The colour is not essential to the import: a failure is dropped along with its error
            // information, and the import goes on.
            if (FAILED(need(m_data)->put_FillColor(imported, marker))) {
                plat::com::ErrorRecord ignored;
                plat::com::takeErrorInfo(ignored);
            }
            PrepareRemoval(survivor, survivorParent);
        }
        m_undo->BeginStep(kUndoImport);
        // Where the root gives way, the whole tree is counted then: the branch is not counted
        // before (its record counts it should it be taken back first).
        ImportBranchRecord* uncounted = nullptr;
        {
            plat::appfw::WaitCursor wait;
            NodeId child = 0;
            check(graph->get_LastChild(target, &child));
            // Walks back from the last child, so the newest nodes are recorded first: with
            // children a to e and added 3, the records are for e, d and c. Running out of children
            // ends the loop early.
            for (LONG i = 0; i < added && child != 0; ++i) {
                if (loneRoot) {
                    auto record = std::make_unique<ImportBranchRecord>(child, target);
                    // Borrowed from the record that the undo manager now owns; RootGivesWayRecord
                    // needs it below.
                    uncounted = record.get();
                    m_undo->AddRecord(std::move(record));
                } else {
                    m_undo->AddRecord(std::make_unique<ImportBranchRecord>(child));
                    // The refresh below shows all branches at once: a branch needs no redraw
                    // of the whole tree of its own (a levels file may bring thousands).
                    countTreeUses(child, target);
                }
                check(graph->get_PrevChild(target, child, &child));
            }
        }
        // Must follow the loop: the root can give way only after the imported branch has its
        // record. The survivor was chosen before the step, while the old root was still in place.
        if (loneRoot) {
            m_undo->AddRecord(std::make_unique<RootGivesWayRecord>(uncounted));
            m_undo->AddRecord(std::make_unique<SelectNodeRecord>(survivor, survivorParent));
        }
    }
    // Runs even when nothing was added.
    arx.Refresh(Variant(true));
}

} // namespace qm::studio
