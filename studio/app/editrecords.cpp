// SPDX-License-Identifier: MIT
// The undo records of structural edits. Every record reaches the tree through the document's
// graph and node data, keeps the document's colour and image use counts in step with what it
// adds and takes out, and lets the control animate its change.
#include "studio/app/editrecords.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "arbrix/arx.h"
#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/databulk.h"
#include "arbrix/datatext.h"
#include "arbrix/graph.h"
#include "arbrix/graphbulk.h"
#include "hostcommon/arx.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/errorinfo.h"
#include "platform/text/numbers.h"
#include "studio/app/doc.h"
#include "studio/app/docinternal.h"
#include "studio/data/arvwriter.h"

namespace qm::studio {

using internal::bstr;
using internal::check;
using internal::LinkCapture;
using internal::NodeCapture;
using internal::qstr;
using plat::com::Bstr;
using plat::com::Variant;

namespace {

// The fill colour a node made under a childless root gets: the control's "use the default".
constexpr OLE_COLOR kDefaultFill = 0x02000000;

arbrix::IArGraph2* graphOf(CQuillmapDoc& doc)
{
    if (!doc.graph())
        throw plat::appfw::ComError(E_POINTER);
    return doc.graph();
}

arbrix::IArDataStandard* dataOf(CQuillmapDoc& doc)
{
    if (!doc.data())
        throw plat::appfw::ComError(E_POINTER);
    return doc.data();
}

CArX& controlOf(CQuillmapDoc& doc)
{
    if (!doc.arx())
        throw plat::appfw::ComError(E_POINTER);
    return *doc.arx();
}

void animate(CQuillmapDoc& doc)
{
    // A step that animates once plays its change when it ends.
    if (doc.undoManager().animationsHeld())
        return;
    controlOf(doc).AnimateEdits(&sharedAnimationSteps());
}

void commit(CQuillmapDoc& doc)
{
    check(graphOf(doc)->CommitEdits());
}

NodeId rootOf(CQuillmapDoc& doc)
{
    NodeId root = 0;
    check(graphOf(doc)->get_Root(&root));
    return root;
}

arbrix::LinkId linkBetween(CQuillmapDoc& doc, NodeId parent, NodeId child)
{
    arbrix::LinkId link = 0;
    check(graphOf(doc)->GetLinkBetween(parent, child, &link));
    return link;
}

// The link from `parent` to `child`, 0 when there is none (no error is left behind).
arbrix::LinkId findLink(CQuillmapDoc& doc, NodeId parent, NodeId child)
{
    arbrix::LinkId link = 0;
    if (FAILED(graphOf(doc)->GetLinkBetween(parent, child, &link))) {
        plat::com::clearErrorInfo();
        return 0;
    }
    return link;
}

OLE_COLOR linkColor(CQuillmapDoc& doc, arbrix::LinkId link)
{
    OLE_COLOR color = 0;
    check(dataOf(doc)->get_LinkColor(link, &color));
    return color;
}

std::vector<NodeId> parentsOf(CQuillmapDoc& doc, NodeId node)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    std::vector<NodeId> parents;
    NodeId parent = 0;
    check(graph->get_FirstParent(node, &parent));
    while (parent) {
        parents.push_back(parent);
        check(graph->get_NextParent(node, parent, &parent));
    }
    return parents;
}

LinkCapture captureLink(CQuillmapDoc& doc, NodeId parent, NodeId child)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    arbrix::IArDataStandard* data = dataOf(doc);
    LinkCapture link;
    link.parent = parent;
    link.child = child;
    check(graph->get_NextChild(parent, child, &link.nextSibling));
    check(graph->get_NextParent(child, parent, &link.nextParent));
    const arbrix::LinkId id = linkBetween(doc, parent, child);
    check(data->get_LinkColor(id, &link.color));
    check(data->get_LinkStyle(id, &link.style));
    check(data->get_LinkThickness(id, &link.thickness));
    link.expanded = controlOf(doc).GetExpanded(child, Variant(LONG(parent)));
    return link;
}

void putLinkAttributes(CQuillmapDoc& doc, arbrix::LinkId link, OLE_COLOR color, LONG style,
                       LONG thickness)
{
    arbrix::IArDataStandard* data = dataOf(doc);
    check(data->put_LinkColor(link, color));
    check(data->put_LinkStyle(link, style));
    check(data->put_LinkThickness(link, thickness));
}

// Adds the captured link again in its place, re-creating the child under its id when it is
// gone, and counts the link colour's use.
void readdLink(CQuillmapDoc& doc, const LinkCapture& link)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    NodeId made = 0;
    if (link.nextSibling)
        check(graph->InsertChildWithId(link.parent, link.nextSibling, link.child, Variant(false),
                                       &made));
    else
        check(graph->AddChildWithId(link.parent, link.child, Variant(false), &made));
    if (made != link.child)
        throw plat::appfw::ComError(E_FAIL);
    putLinkAttributes(doc, linkBetween(doc, link.parent, link.child), link.color, link.style,
                      link.thickness);
    doc.UseColor(link.color);
    // A link added again becomes the child's last parent; where the child has kept the parent
    // that followed it, the link goes back in front of that one, so the main parent stays.
    if (link.nextParent && findLink(doc, link.nextParent, link.child))
        check(graph->MoveParent(link.child, link.parent, link.nextParent));
    // A new link shows its child folded: give it back the state it had.
    controlOf(doc).SetExpanded(link.child, Variant(LONG(link.parent)), link.expanded);
}

// Every node of the subtree of `top` (cycles and shared nodes visited once) that has more
// than one parent, with its parents in order.
internal::ParentOrders captureParentOrders(CQuillmapDoc& doc, NodeId top)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    internal::ParentOrders orders;
    QSet<NodeId> seen{top};
    std::vector<NodeId> queue{top};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const NodeId node = queue[i];
        LONG parents = 0;
        check(graph->get_ParentCount(node, &parents));
        if (parents > 1)
            orders.emplace_back(node, parentsOf(doc, node));
        NodeId child = 0;
        check(graph->get_FirstChild(node, &child));
        while (child) {
            if (!seen.contains(child)) {
                seen.insert(child);
                queue.push_back(child);
            }
            check(graph->get_NextChild(node, child, &child));
        }
    }
    return orders;
}

// Puts each node's parents back in their captured order (parents it no longer has are left
// out).
void restoreParentOrders(CQuillmapDoc& doc, const internal::ParentOrders& orders)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    for (const auto& [node, parents] : orders)
        for (auto it = parents.rbegin(); it != parents.rend(); ++it)
            if (findLink(doc, *it, node))
                check(graph->MoveParentToFront(node, *it));
}

// An image property as the key text it is put back with; empty for none.
QString imageKey(const Variant& value)
{
    switch (value.vt) {
    case VT_BSTR:
        return qstr(value.bstrVal);
    case VT_I2:
        return value.iVal < 0 ? QString() : QString::number(value.iVal);
    case VT_I4:
        return value.lVal < 0 ? QString() : QString::number(value.lVal);
    default:
        return {};
    }
}

NodeCapture captureNode(CQuillmapDoc& doc, NodeId node)
{
    arbrix::IArDataStandard* data = dataOf(doc);
    NodeCapture c;
    Bstr text;
    check(data->get_Text(node, &text));
    c.text = qstr(text);
    check(data->get_Text2(node, &text));
    c.text2 = qstr(text);
    check(data->get_ToolTipText(node, &text));
    c.toolTip = qstr(text);
    check(data->get_Tag(node, &text));
    c.tag = qstr(text);
    check(data->get_FillColor(node, &c.fillColor));
    check(data->get_TextColor(node, &c.textColor));
    check(data->get_QuantityColor(node, &c.quantityColor));
    check(data->get_QuantityValue(node, &c.quantityValue));
    check(data->get_Icon(node, &c.icon));
    check(data->get_Thumbnail(node, &c.thumbnail));
    check(data->get_ClientNodeData(node, &c.clientData));
    return c;
}

// Puts captured properties on a node made again, counting its three colours and its images
// (whose pictures are made again when their last use had taken them away). An image key is
// put back as text; a node without one keeps none.
void restoreNode(CQuillmapDoc& doc, NodeId node, const NodeCapture& c)
{
    arbrix::IArDataStandard* data = dataOf(doc);
    check(data->put_Text(node, bstr(c.text)));
    check(data->put_Text2(node, bstr(c.text2)));
    check(data->put_ToolTipText(node, bstr(c.toolTip)));
    check(data->put_Tag(node, bstr(c.tag)));
    check(data->put_FillColor(node, c.fillColor));
    check(data->put_TextColor(node, c.textColor));
    check(data->put_QuantityColor(node, c.quantityColor));
    check(data->put_QuantityValue(node, c.quantityValue));
    doc.UseColor(c.fillColor);
    doc.UseColor(c.textColor);
    doc.UseColor(c.quantityColor);
    if (const QString key = imageKey(c.icon); !key.isEmpty()) {
        doc.UseImage(key, true);
        check(data->put_Icon(node, Variant(bstr(key))));
    }
    if (const QString key = imageKey(c.thumbnail); !key.isEmpty()) {
        doc.UseImage(key, true);
        check(data->put_Thumbnail(node, Variant(bstr(key))));
    }
    if (c.clientData.vt != VT_EMPTY)
        check(data->put_ClientNodeData(node, c.clientData));
}

} // namespace

// ---- SnapshotBlock

void internal::SnapshotBlock::reset(HGLOBAL block)
{
    if (m_block && m_block != block)
        ::GlobalFree(m_block);
    m_block = block;
}

// ---- AddChildRecord

AddChildRecord::AddChildRecord(NodeId parent)
    : m_parent(parent)
{}

AddChildRecord::AddChildRecord(NodeId parent, QString text, QString tooltip, QString tag)
    : m_parent(parent)
    , m_text(std::move(text))
    , m_tooltip(std::move(tooltip))
    , m_tag(std::move(tag))
{}

AddChildRecord::~AddChildRecord() = default;

void AddChildRecord::GetReference(CQuillmapDoc& doc, NodeId& node, NodeId& parent)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    LONG count = 0;
    check(graph->get_ChildCount(m_parent, &count));
    if (count > 0) {
        check(graph->get_LastChild(m_parent, &node));
        parent = m_parent;
        return;
    }
    node = m_parent;
    if (!m_hasReferenceParent) {
        // The parent through which the childless parent is shown: its only one, else the first
        // that shows it expanded, else none: no link above it is the one the user sees.
        const std::vector<NodeId> parents = parentsOf(doc, m_parent);
        m_referenceParent = parents.size() == 1 ? parents.front() : 0;
        if (parents.size() > 1) {
            for (NodeId p : parents) {
                if (controlOf(doc).GetExpanded(m_parent, Variant(LONG(p)))) {
                    m_referenceParent = p;
                    break;
                }
            }
        }
        m_hasReferenceParent = true;
    }
    parent = m_referenceParent;
}

void AddChildRecord::Capture(CQuillmapDoc& doc)
{
    if (m_captured)
        return;
    NodeId node = 0;
    NodeId parent = 0;
    GetReference(doc, node, parent);
    arbrix::IArDataStandard* data = dataOf(doc);
    // A node shown under none of its parents has no link to copy: the new link keeps the
    // control's own attributes. The root always has its link (from parent 0).
    m_copiesLink = parent != 0 || node == rootOf(doc);
    if (m_copiesLink) {
        const arbrix::LinkId link = linkBetween(doc, parent, node);
        check(data->get_LinkColor(link, &m_linkColor));
        check(data->get_LinkStyle(link, &m_linkStyle));
        check(data->get_LinkThickness(link, &m_linkThickness));
    }
    check(data->get_FillColor(node, &m_fillColor));
    if (parent == 0)
        m_fillColor = kDefaultFill;
    check(data->get_TextColor(node, &m_textColor));
    check(data->get_QuantityColor(node, &m_quantityColor));
    m_captured = true;
}

void AddChildRecord::CreateNode(CQuillmapDoc& doc)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    NodeId made = 0;
    if (m_node == 0) {
        check(graph->AddChild(m_parent, Variant(false), &made));
    } else {
        check(graph->AddChildWithId(m_parent, m_node, Variant(false), &made));
        if (made != m_node)
            throw plat::appfw::ComError(E_FAIL);
    }
    if (made == 0)
        throw plat::appfw::ComError(E_FAIL);
    m_node = made;
}

void AddChildRecord::ApplyLink(CQuillmapDoc& doc)
{
    const arbrix::LinkId link = linkBetween(doc, m_parent, m_node);
    if (m_copiesLink)
        putLinkAttributes(doc, link, m_linkColor, m_linkStyle, m_linkThickness);
    else
        m_linkColor = linkColor(doc, link);
    doc.UseColor(m_linkColor);
}

void AddChildRecord::ApplyProperties(CQuillmapDoc& doc)
{
    ApplyLink(doc);
    arbrix::IArDataStandard* data = dataOf(doc);
    check(data->put_Text(m_node, bstr(m_text)));
    check(data->put_ToolTipText(m_node, bstr(m_tooltip)));
    check(data->put_Tag(m_node, bstr(m_tag)));
    check(data->put_FillColor(m_node, m_fillColor));
    check(data->put_TextColor(m_node, m_textColor));
    check(data->put_QuantityColor(m_node, m_quantityColor));
    doc.UseColor(m_fillColor);
    doc.UseColor(m_textColor);
    doc.UseColor(m_quantityColor);
}

void AddChildRecord::applyCreation(CQuillmapDoc& doc)
{
    Capture(doc);
    CreateNode(doc);
    check(graphOf(doc)->ReserveNodeId(m_node));
    ApplyProperties(doc);
}

void AddChildRecord::Apply(CQuillmapDoc& doc)
{
    applyCreation(doc);
    animate(doc);
}

void AddChildRecord::Revert(CQuillmapDoc& doc)
{
    const arbrix::LinkId link = linkBetween(doc, m_parent, m_node);
    doc.ReleaseColor(m_linkColor);
    // A node that loses its only link goes at the commit, and the document's orphan handler
    // gives up its colours and images.
    check(graphOf(doc)->RemoveLink(link));
    animate(doc);
}

// ---- InsertSiblingRecord

InsertSiblingRecord::InsertSiblingRecord(NodeId sibling, NodeId parent)
    : AddChildRecord(parent)
    , m_sibling(sibling)
{}

InsertSiblingRecord::InsertSiblingRecord(NodeId sibling, NodeId parent, QString text,
                                         QString tooltip, QString tag)
    : AddChildRecord(parent, std::move(text), std::move(tooltip), std::move(tag))
    , m_sibling(sibling)
{}

void InsertSiblingRecord::GetReference(CQuillmapDoc&, NodeId& node, NodeId& parent)
{
    node = m_sibling;
    parent = m_parent;
}

void InsertSiblingRecord::CreateNode(CQuillmapDoc& doc)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    NodeId made = 0;
    if (m_node == 0) {
        check(graph->InsertChild(m_parent, m_sibling, Variant(false), &made));
    } else {
        check(graph->InsertChildWithId(m_parent, m_sibling, m_node, Variant(false), &made));
        if (made != m_node)
            throw plat::appfw::ComError(E_FAIL);
    }
    if (made == 0)
        throw plat::appfw::ComError(E_FAIL);
    m_node = made;
}

// ---- the pastes

namespace {

// The paste's reading after its node was made: on the first apply the pasted block under fresh
// ids, then a snapshot of what it made kept (ids reserved) and the pasted block freed; on a redo
// the kept snapshot under its own ids. A failed read takes the made node back out before the
// failure goes on, so nothing of the paste stays outside the history.
void readPaste(CQuillmapDoc& doc, AddChildRecord& record, NodeId node,
               internal::SnapshotBlock& pasted, internal::SnapshotBlock& kept)
{
    try {
        if (!kept) {
            doc.ReadArvSnapshot(node, pasted.get(), false);
            kept.reset(doc.WriteArvSnapshot(node, true));
            pasted.reset();
        } else {
            doc.ReadArvSnapshot(node, kept.get(), true);
        }
    } catch (...) {
        try {
            record.Revert(doc);
        } catch (...) {
        }
        throw;
    }
}

} // namespace

PasteChildRecord::PasteChildRecord(NodeId parent, HGLOBAL block)
    : AddChildRecord(parent)
    , m_pasted(block)
{}

PasteChildRecord::~PasteChildRecord() = default;

void PasteChildRecord::Apply(CQuillmapDoc& doc)
{
    applyCreation(doc);
    readPaste(doc, *this, m_node, m_pasted, m_snapshot);
    animate(doc);
}

PasteSiblingRecord::PasteSiblingRecord(NodeId sibling, NodeId parent, HGLOBAL block)
    : InsertSiblingRecord(sibling, parent)
    , m_pasted(block)
{}

PasteSiblingRecord::~PasteSiblingRecord() = default;

void PasteSiblingRecord::Apply(CQuillmapDoc& doc)
{
    applyCreation(doc);
    readPaste(doc, *this, m_node, m_pasted, m_snapshot);
    animate(doc);
}

// ---- DuplicateRecord

DuplicateRecord::DuplicateRecord(NodeId parent, NodeId node)
    : AddChildRecord(parent)
{
    m_node = node;
}

void DuplicateRecord::CreateNode(CQuillmapDoc& doc)
{
    arbrix::LinkId link = 0;
    check(graphOf(doc)->AddLink(m_parent, m_node, &link));
}

void DuplicateRecord::Apply(CQuillmapDoc& doc)
{
    Capture(doc);
    CreateNode(doc);
    ApplyLink(doc);
    animate(doc);
}

// ---- MoveChildRecord

MoveChildRecord::MoveChildRecord(NodeId parent, NodeId child, NodeId before)
    : m_parent(parent)
    , m_child(child)
    , m_before(before)
{}

void MoveChildRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    NodeId next = 0;
    check(graph->get_NextChild(m_parent, m_child, &next));
    if (m_before) {
        check(graph->MoveChild(m_parent, m_child, m_before));
    } else {
        // To the end: in front of the last child, then the last child in front of it.
        NodeId last = 0;
        check(graph->get_LastChild(m_parent, &last));
        if (last != m_child) {
            check(graph->MoveChild(m_parent, m_child, last));
            check(graph->MoveChild(m_parent, last, m_child));
        }
    }
    commit(doc);
    m_before = next;
}

void MoveChildRecord::Revert(CQuillmapDoc& doc)
{
    Apply(doc);
}

// ---- InsertParentRecord

InsertParentRecord::InsertParentRecord(NodeId parent, NodeId first, NodeId last)
    : m_parent(parent)
    , m_first(first)
    , m_last(last)
{}

InsertParentRecord::~InsertParentRecord() = default;

NodeId InsertParentRecord::GetNode() const
{
    return m_inner ? m_inner->GetNode() : 0;
}

void InsertParentRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    NodeId following = 0;
    check(graph->get_NextChild(m_parent, m_last, &following));
    if (!m_inner) {
        if (following)
            m_inner = std::make_unique<InsertSiblingRecord>(following, m_parent);
        else
            m_inner = std::make_unique<AddChildRecord>(m_parent);
    }
    m_inner->Apply(doc);
    const NodeId made = m_inner->GetNode();

    // The run, from its first member on (round past the last child to the first), moves under
    // the new node. Each member's place is noted as the sibling it stood in front of, the new
    // node standing for the one that follows the run.
    m_places.clear();
    LONG count = 0;
    check(graph->get_ChildCount(m_parent, &count));
    NodeId child = m_first;
    for (LONG i = 0; i < count && child && child != made; ++i) {
        NodeId next = 0;
        check(graph->get_NextChild(m_parent, child, &next));
        m_places.emplace_back(child, next == made ? following : next);
        if (next == 0)
            check(graph->get_FirstChild(m_parent, &next));
        check(graph->MoveLink(linkBetween(doc, m_parent, child), made));
        commit(doc);
        child = next;
    }
}

void InsertParentRecord::Revert(CQuillmapDoc& doc)
{
    if (!m_inner)
        return;
    arbrix::IArGraph2* graph = graphOf(doc);
    const NodeId made = m_inner->GetNode();
    // Last member first: the sibling each one goes in front of is then back in place already
    // (a member that stood last is appended, which is where moving the link puts it).
    for (auto it = m_places.rbegin(); it != m_places.rend(); ++it) {
        const auto [child, next] = *it;
        check(graph->MoveLink(linkBetween(doc, made, child), m_parent));
        if (next)
            check(graph->MoveChild(m_parent, child, next));
        commit(doc);
    }
    m_inner->Revert(doc);
}

// ---- NewRootRecord

NewRootRecord::NewRootRecord() = default;
NewRootRecord::~NewRootRecord() = default;

void NewRootRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    arbrix::IArDataStandard* data = dataOf(doc);
    m_oldRoot = rootOf(doc);
    OLE_COLOR fill = 0;
    OLE_COLOR text = 0;
    OLE_COLOR quantity = 0;
    check(data->get_FillColor(m_oldRoot, &fill));
    check(data->get_TextColor(m_oldRoot, &text));
    check(data->get_QuantityColor(m_oldRoot, &quantity));
    const OLE_COLOR link = linkColor(doc, linkBetween(doc, 0, m_oldRoot));
    if (!m_snapshot) {
        m_parentOrders = captureParentOrders(doc, m_oldRoot);
        m_snapshot.reset(doc.WriteArvSnapshot(m_oldRoot, true));
    }
    if (m_newRoot == 0) {
        check(graph->Clear());
        m_newRoot = rootOf(doc);
    } else {
        check(graph->ResetToRoot(m_newRoot));
    }
    check(graph->ReserveNodeId(m_newRoot));
    check(data->put_FillColor(m_newRoot, fill));
    check(data->put_TextColor(m_newRoot, text));
    check(data->put_QuantityColor(m_newRoot, quantity));
    check(data->put_Text(m_newRoot, bstr(QString())));
    NodeId made = 0;
    check(graph->AddChildWithId(m_newRoot, m_oldRoot, Variant(false), &made));
    if (made != m_oldRoot)
        throw plat::appfw::ComError(E_FAIL);
    check(data->put_LinkColor(linkBetween(doc, m_newRoot, m_oldRoot), link));
    doc.RecountUses();
    doc.ReadArvSnapshot(m_oldRoot, m_snapshot.get(), true);
    restoreParentOrders(doc, m_parentOrders);
}

void NewRootRecord::Revert(CQuillmapDoc& doc)
{
    check(graphOf(doc)->ResetToRoot(m_oldRoot));
    doc.RecountUses();
    doc.ReadArvSnapshot(m_oldRoot, m_snapshot.get(), true);
    restoreParentOrders(doc, m_parentOrders);
}

// ---- SelectNodeRecord

SelectNodeRecord::SelectNodeRecord(NodeId node, NodeId parent)
    : m_node(node)
    , m_parent(parent)
{}

void SelectNodeRecord::Apply(CQuillmapDoc& doc)
{
    const NodeId node = m_parent == 0 ? rootOf(doc) : m_node;
    doc.SetCurrentNode(node, m_parent, true, true);
}

void SelectNodeRecord::Revert(CQuillmapDoc& doc)
{
    Apply(doc);
}

// ---- DeleteNodeRecord

DeleteNodeRecord::DeleteNodeRecord(NodeId node)
    : m_node(node)
{}

DeleteNodeRecord::~DeleteNodeRecord() = default;

QString DeleteNodeRecord::linkPairKey(NodeId parent, NodeId child)
{
    return QStringLiteral("%1_%2").arg(parent).arg(child);
}

void DeleteNodeRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    if (!m_captured) {
        for (NodeId parent : parentsOf(doc, m_node))
            m_parents.push_back(captureLink(doc, parent, m_node));
        NodeId child = 0;
        check(graph->get_LastChild(m_node, &child));
        while (child) {
            m_children.push_back(captureLink(doc, m_node, child));
            check(graph->get_PrevChild(m_node, child, &child));
        }
        m_properties = captureNode(doc, m_node);
        m_captured = true;
    }
    m_linkPairs.clear();
    for (const LinkCapture& p : m_parents)
        for (const LinkCapture& c : m_children)
            if (p.parent != c.child && findLink(doc, p.parent, c.child))
                m_linkPairs.insert(linkPairKey(p.parent, c.child));
    for (const LinkCapture& p : m_parents)
        doc.ReleaseColor(p.color);
    check(graph->ReserveNodeId(m_node));
    check(graph->RemoveNode(m_node));
    // The graph joins each child to each former parent by a link of its own; those links are in
    // the tree like any other and count their colour until the revert takes them away.
    for (const LinkCapture& p : m_parents)
        for (const LinkCapture& c : m_children)
            if (p.parent != c.child && !m_linkPairs.contains(linkPairKey(p.parent, c.child)))
                if (const arbrix::LinkId link = findLink(doc, p.parent, c.child))
                    doc.UseColor(linkColor(doc, link));
    animate(doc);
}

void DeleteNodeRecord::Revert(CQuillmapDoc& doc)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    for (const LinkCapture& p : m_parents)
        readdLink(doc, p);
    for (const LinkCapture& c : m_children)
        readdLink(doc, c);
    for (const LinkCapture& p : m_parents) {
        for (const LinkCapture& c : m_children) {
            if (p.parent == c.child || m_linkPairs.contains(linkPairKey(p.parent, c.child)))
                continue;
            if (const arbrix::LinkId link = findLink(doc, p.parent, c.child)) {
                doc.ReleaseColor(linkColor(doc, link));
                check(graph->RemoveLink(link));
            }
        }
    }
    restoreNode(doc, m_node, m_properties);
    animate(doc);
}

// ---- DeleteRootNodeRecord

namespace {

// The root a record took away comes back above the node that took its place: its values, its
// colours that followed the globals, and its link to that node; the uses are counted afresh.
void restoreRootAbove(CQuillmapDoc& doc, NodeId root, const NodeCapture& properties, LONG globals,
                      LinkCapture link)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    check(graph->ResetToRoot(root));
    check(graph->ReserveNodeId(root));
    // The root's images are counted (their pictures made again where needed) before the walk
    // starts the counts afresh from what the tree holds.
    restoreNode(doc, root, properties);
    // Putting the colours back made them the root's own: those that followed the globals
    // follow them again.
    if (globals != 0)
        check(dataOf(doc)->put_UseGlobals(root, 0, globals));
    link.nextSibling = 0;
    link.nextParent = 0;
    readdLink(doc, link);
    doc.RecountUses();
}

} // namespace

DeleteRootNodeRecord::DeleteRootNodeRecord() = default;
DeleteRootNodeRecord::~DeleteRootNodeRecord() = default;

void DeleteRootNodeRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    m_root = rootOf(doc);
    check(graph->ReserveNodeId(m_root));
    if (!m_captured) {
        m_properties = captureNode(doc, m_root);
        check(dataOf(doc)->get_UseGlobals(m_root, 0, &m_globals));
        check(graph->get_FirstChild(m_root, &m_firstChild));
        // A lone root has nothing to take its place.
        if (m_firstChild == 0)
            throw plat::appfw::ComError(E_INVALIDARG);
        m_link = captureLink(doc, m_root, m_firstChild);
        m_parentOrders = captureParentOrders(doc, m_firstChild);
        m_snapshot.reset(doc.WriteArvSnapshot(m_firstChild, true));
        m_captured = true;
    }
    check(graph->ResetToRoot(m_firstChild));
    doc.RecountUses();
    doc.ReadArvSnapshot(m_firstChild, m_snapshot.get(), true);
    restoreParentOrders(doc, m_parentOrders);
}

void DeleteRootNodeRecord::Revert(CQuillmapDoc& doc)
{
    restoreRootAbove(doc, m_root, m_properties, m_globals, m_link);
    doc.ReadArvSnapshot(m_firstChild, m_snapshot.get(), true);
    restoreParentOrders(doc, m_parentOrders);
}

// A value that is already the double nearest to some number of hundredths reads back as itself
// (it lies far closer to that number than any rounding to hundredths can move it).
double internal::keptQuantity(double quantity)
{
    const double scaled = quantity * 100;
    const double hundredths = std::nearbyint(scaled);
    if (std::fabs(hundredths) < 0x1p52) {
        if (hundredths / 100 == quantity)
            return quantity;
        // Far from a tie, the text's rounding (of the exact value, ties away from zero) gives
        // these hundredths whichever way the product rounded, and reading the text back gives
        // the double nearest to them, which is what the division gives: a quotient of two exact
        // values is rounded once, to the nearest. (Below 2^40 the product is off by far less
        // than the margin.)
        if (std::fabs(scaled) < 0x1p40 && std::fabs(scaled - hundredths) < 0.49)
            return hundredths / 100;
    }
    return plat::text::parseDouble(plat::text::formatFixed(quantity, 2)).value;
}

// ---- RootGivesWayRecord

// A branch as its snapshot text keeps it (see arvsnapshot.h): its nodes breadth first from its
// top with their values, and its links, each node's to its children in order, with theirs.
// Values are held as the text holds them, so that building the branch from here gives the tree
// a snapshot read back gives: colours as they show, quantities to two decimals, a dotted link
// with thickness 0, client data and image keys as text.
struct RootGivesWayRecord::Branch {
    struct Node {
        NodeId id = 0;
        std::u16string text;
        std::u16string toolTip;
        std::u16string tag;
        std::u16string text2;
        std::u16string thumbnail;
        std::u16string icon;
        std::u16string clientData;
        OLE_COLOR fillColor = 0;
        OLE_COLOR textColor = 0;
        OLE_COLOR quantityColor = 0;
        // Negative: none written (a quantity of 0).
        double quantity = -1;
    };
    struct Link {
        NodeId parent = 0;
        NodeId child = 0;
        // The child's place in `nodes` when this link is the one that reaches it first, else -1.
        std::ptrdiff_t made = -1;
        OLE_COLOR color = 0;
        // 0: dotted.
        LONG thickness = 0;
        std::u16string clientData;
    };
    struct Surrogate {
        NodeId node = 0;
        Bstr url;
        LONG flags = 0;
    };
    std::vector<Node> nodes;
    std::vector<Link> links;
    std::vector<Surrogate> surrogates;
    internal::ParentOrders parentOrders;
};

namespace {

arbrix::IArSurrogateNodes* surrogatesOf(CQuillmapDoc& doc,
                                        plat::com::ComPtr<arbrix::IArSurrogateNodes>& held)
{
    arbrix::IArX* arx = doc.SnapshotControl();
    if (!arx)
        throw plat::appfw::ComError(E_POINTER);
    check(arx->get_SurrogateNodes(held.put()));
    if (!held)
        throw plat::appfw::ComError(E_POINTER);
    return held.get();
}

void captureBranch(CQuillmapDoc& doc, NodeId top, RootGivesWayRecord::Branch& branch)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    arbrix::IArDataStandard* data = dataOf(doc);
    using Branch = RootGivesWayRecord::Branch;
    // Which ids the branch holds (ids are small positive numbers).
    std::vector<bool> held;
    auto holds = [&](NodeId id) { return id > 0 && std::size_t(id) < held.size() && held[id]; };
    auto addNode = [&](NodeId id) {
        if (id <= 0)
            throw plat::appfw::ComError(E_FAIL);
        if (std::size_t(id) >= held.size())
            held.resize(std::max<std::size_t>(2 * held.size(), std::size_t(id) + 1));
        held[std::size_t(id)] = true;
        Branch::Node& node = branch.nodes.emplace_back();
        node.id = id;
        Bstr text;
        for (auto [get, field] :
             {std::pair{&arbrix::IArDataStandard::get_Text, &node.text},
              std::pair{&arbrix::IArDataStandard::get_ToolTipText, &node.toolTip},
              std::pair{&arbrix::IArDataStandard::get_Tag, &node.tag},
              std::pair{&arbrix::IArDataStandard::get_Text2, &node.text2}}) {
            check((data->*get)(id, &text));
            field->assign(text.view());
        }
        check(data->get_FillColor(id, &node.fillColor));
        check(data->get_TextColor(id, &node.textColor));
        check(data->get_QuantityColor(id, &node.quantityColor));
        double quantity = 0;
        check(data->get_QuantityValue(id, &quantity));
        if (quantity > 0)
            node.quantity = internal::keptQuantity(quantity);
        Variant value;
        check(data->get_Thumbnail(id, &value));
        node.thumbnail = variantText(value);
        value = Variant();
        check(data->get_Icon(id, &value));
        node.icon = variantText(value);
        value = Variant();
        check(data->get_ClientNodeData(id, &value));
        node.clientData = variantText(value);
        // The ids stay out of reuse, so that the branch comes back under them.
        check(graph->ReserveNodeId(id));
    };
    // Room for the whole tree's records at once (the branch is most of it where it gives way).
    plat::com::ComPtr<arbrix::IArGraphNodes> all;
    check(graph->get_Nodes(all.put()));
    LONG nodes = 0;
    if (all)
        check(all->get_Count(&nodes));
    branch.nodes.reserve(std::size_t(std::max<LONG>(nodes, 1)));
    branch.links.reserve(std::size_t(std::max<LONG>(nodes, 1)));
    addNode(top);
    for (std::size_t next = 0; next < branch.nodes.size(); ++next) {
        const NodeId parent = branch.nodes[next].id;
        NodeId child = 0;
        check(graph->get_FirstChild(parent, &child));
        while (child) {
            Branch::Link& link = branch.links.emplace_back();
            link.parent = parent;
            link.child = child;
            if (!holds(child)) {
                link.made = std::ptrdiff_t(branch.nodes.size());
                addNode(child);
            }
            const arbrix::LinkId id = linkBetween(doc, parent, child);
            check(data->get_LinkColor(id, &link.color));
            LONG style = arbrix::arSolid;
            check(data->get_LinkStyle(id, &style));
            if (style != arbrix::arDotted)
                check(data->get_LinkThickness(id, &link.thickness));
            Variant value;
            check(data->get_ClientLinkData(id, &value));
            link.clientData = variantText(value);
            check(graph->get_NextChild(parent, child, &child));
        }
    }
    plat::com::ComPtr<arbrix::IArSurrogateNodes> list;
    arbrix::IArSurrogateNodes* surrogates = surrogatesOf(doc, list);
    LONG count = 0;
    check(surrogates->get_Count(&count));
    for (LONG pos = 0; pos < count; ++pos) {
        Branch::Surrogate entry;
        check(surrogates->get_Item(Variant(pos), &entry.node));
        if (!holds(entry.node))
            continue;
        check(surrogates->get_ExternalURL(entry.node, &entry.url));
        check(surrogates->get_ExternalFlags(entry.node, &entry.flags));
        branch.surrogates.push_back(std::move(entry));
    }
    branch.parentOrders = captureParentOrders(doc, top);
}

// Builds the captured branch again under its ids below its top, which stands alone, as reading
// its snapshot text back does: each node's values put as the text gives them (the top's replace
// its own, whose colours give up their use), each link shown expanded in turn, and the colours
// and images counted as they come back.
// Shows the link from `parent` to `child` expanded. A link that closes a cycle cannot be shown
// expanded: it stays folded.
void showExpanded(arbrix::IArX* arx, NodeId parent, NodeId child)
{
    const HRESULT shown = arx->put_Expanded(child, Variant(LONG(parent)), VARIANT_TRUE);
    if ((static_cast<std::uint32_t>(shown) & 0xFFFFu) == arbrix::arCircularDependency) {
        plat::com::ErrorRecord ignored;
        plat::com::takeErrorInfo(ignored);
    } else {
        check(shown);
    }
}

void rebuildBranch(CQuillmapDoc& doc, const RootGivesWayRecord::Branch& branch)
{
    using Branch = RootGivesWayRecord::Branch;
    arbrix::IArGraph2* graph = graphOf(doc);
    arbrix::IArDataStandard* data = dataOf(doc);
    arbrix::IArX* arx = doc.SnapshotControl();
    if (!arx || branch.nodes.empty())
        throw plat::appfw::ComError(E_POINTER);
    using ColorGet = HRESULT (arbrix::IArDataStandard::*)(NodeId, OLE_COLOR*);
    using ColorPut = HRESULT (arbrix::IArDataStandard::*)(NodeId, OLE_COLOR);
    using ImageGet = HRESULT (arbrix::IArDataStandard::*)(NodeId, Variant*);
    using ImagePut = HRESULT (arbrix::IArDataStandard::*)(NodeId, const Variant&);
    auto putNode = [&](const Branch::Node& node, bool existing) {
        const NodeId id = node.id;
        check(graph->ReserveNodeId(id));
        auto color = [&](ColorGet get, ColorPut put, OLE_COLOR value) {
            if (existing) {
                OLE_COLOR old = 0;
                check((data->*get)(id, &old));
                doc.ReleaseColor(old);
            }
            check((data->*put)(id, value));
            doc.UseColor(value);
        };
        auto image = [&](ImageGet get, ImagePut put, const std::u16string& key) {
            if (key.empty())
                return;
            if (existing) {
                Variant old;
                check((data->*get)(id, &old));
                if (const std::u16string oldKey = variantText(old); !oldKey.empty())
                    doc.arvReleaseImage(oldKey);
            }
            check((data->*put)(id, Variant(Bstr(doc.arvUseImage(key)))));
        };
        check(data->put_Text(id, Bstr(std::u16string_view(node.text))));
        check(data->put_ToolTipText(id, Bstr(std::u16string_view(node.toolTip))));
        check(data->put_Tag(id, Bstr(std::u16string_view(node.tag))));
        color(&arbrix::IArDataStandard::get_FillColor, &arbrix::IArDataStandard::put_FillColor,
              node.fillColor);
        if (node.quantity >= 0)
            check(data->put_QuantityValue(id, node.quantity));
        image(&arbrix::IArDataStandard::get_Thumbnail, &arbrix::IArDataStandard::put_Thumbnail,
              node.thumbnail);
        image(&arbrix::IArDataStandard::get_Icon, &arbrix::IArDataStandard::put_Icon, node.icon);
        color(&arbrix::IArDataStandard::get_TextColor, &arbrix::IArDataStandard::put_TextColor,
              node.textColor);
        color(&arbrix::IArDataStandard::get_QuantityColor,
              &arbrix::IArDataStandard::put_QuantityColor, node.quantityColor);
        check(data->put_Text2(id, Bstr(std::u16string_view(node.text2))));
        if (!node.clientData.empty())
            check(data->put_ClientNodeData(id, Variant(Bstr(node.clientData))));
    };
    putNode(branch.nodes.front(), true);
    for (const Branch::Link& link : branch.links) {
        arbrix::LinkId id = 0;
        if (link.made >= 0) {
            NodeId made = 0;
            check(graph->AddChildWithId(link.parent, link.child, Variant(), &made));
            if (made != link.child)
                throw plat::appfw::ComError(E_FAIL);
            putNode(branch.nodes[std::size_t(link.made)], false);
            id = linkBetween(doc, link.parent, link.child);
        } else {
            check(graph->AddLink(link.parent, link.child, &id));
        }
        showExpanded(arx, link.parent, link.child);
        check(data->put_LinkColor(id, link.color));
        doc.UseColor(link.color);
        if (link.thickness == 0) {
            check(data->put_LinkStyle(id, arbrix::arDotted));
        } else {
            check(data->put_LinkStyle(id, arbrix::arSolid));
            check(data->put_LinkThickness(id, link.thickness));
        }
        if (!link.clientData.empty())
            check(data->put_ClientLinkData(id, Variant(Bstr(link.clientData))));
    }
    if (!branch.surrogates.empty()) {
        plat::com::ComPtr<arbrix::IArSurrogateNodes> list;
        arbrix::IArSurrogateNodes* surrogates = surrogatesOf(doc, list);
        for (const auto& entry : branch.surrogates)
            check(surrogates->Add(entry.node, entry.url, entry.flags, Variant()));
    }
    commit(doc);
    restoreParentOrders(doc, branch.parentOrders);
}

// Colour uses in the order they are first met, each with its count. A walk meets the fill, text,
// quantity and link colours of one node after another: each kind keeps the colour it met last,
// so a run of one colour costs no look-up.
class ColorTally {
public:
    enum Kind { Fill, Text, Quantity, Link, Kinds };
    void use(Kind kind, OLE_COLOR color)
    {
        Last& last = m_last[kind];
        if (!last.valid || last.color != color) {
            const auto [at, fresh] = m_at.try_emplace(color, m_counts.size());
            if (fresh)
                m_counts.emplace_back(color, 0);
            last = Last{true, color, at->second};
        }
        ++m_counts[last.at].second;
    }
    const std::vector<std::pair<OLE_COLOR, std::size_t>>& counts() const { return m_counts; }

private:
    struct Last {
        bool valid = false;
        OLE_COLOR color = 0;
        std::size_t at = 0;
    };
    std::vector<std::pair<OLE_COLOR, std::size_t>> m_counts;
    std::unordered_map<OLE_COLOR, std::size_t> m_at;
    Last m_last[Kinds];
};

// Leaves the branch below `top`, the root now where it stood, with the values building it again
// from its capture would give (see captureBranch and rebuildBranch): its ids reserved, colours
// as they show made the nodes' and links' own, quantities to hundredths, image keys and client
// data as text, dotted links following the thickness, the others solid with their own, and each
// link shown expanded in turn, breadth first. Only what differs is put.
// With `tally`, the walk also counts the colour uses as CollectTreeUses(0, 0) would count them
// after it. That count is whole (true) when the two walks meet the nodes in one order (each node
// first reached from its first parent) and no node holds an image or client data; otherwise
// (false) the caller counts the uses afresh.
bool settleBranch(CQuillmapDoc& doc, NodeId top, ColorTally* tally)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    arbrix::IArDataStandard* data = dataOf(doc);
    arbrix::IArX* arx = doc.SnapshotControl();
    if (!arx)
        throw plat::appfw::ComError(E_POINTER);
    // Each node's or link's values in one call where the node data offers it.
    plat::com::ComPtr<arbrix::IArDataBulk> bulk;
    data->QueryInterface(arbrix::IArDataBulk::iid, bulk.putVoid());
    using ValueGet = HRESULT (arbrix::IArDataStandard::*)(NodeId, Variant*);
    using ValuePut = HRESULT (arbrix::IArDataStandard::*)(NodeId, const Variant&);
    // A value the text holds as text: none stays none, anything else becomes its text.
    auto asText = [](NodeId id, ValueGet get, ValuePut put, auto* on) {
        Variant value;
        check((on->*get)(id, &value));
        if (value.vt == VT_EMPTY || value.vt == VT_NULL)
            return;
        const std::u16string text = variantText(value);
        if (text.empty())
            check((on->*put)(id, Variant()));
        else if (value.vt != VT_BSTR)
            check((on->*put)(id, Variant(Bstr(text))));
    };
    using TextField = arbrix::ArNodeValues::TextField;
    using TextGet = HRESULT (arbrix::IArDataStandard::*)(NodeId, Bstr*);
    using TextPut = HRESULT (arbrix::IArDataStandard::*)(NodeId, const Bstr&);
    struct TextKind {
        TextField field;
        TextGet get;
        TextPut put;
        DISPID dispid;
    };
    // In the order they are settled.
    const TextKind textKinds[] = {{TextField::Text, &arbrix::IArDataStandard::get_Text,
                                   &arbrix::IArDataStandard::put_Text, arbrix::dispidDataText},
                                  {TextField::ToolTip, &arbrix::IArDataStandard::get_ToolTipText,
                                   &arbrix::IArDataStandard::put_ToolTipText,
                                   arbrix::dispidDataToolTipText},
                                  {TextField::Tag, &arbrix::IArDataStandard::get_Tag,
                                   &arbrix::IArDataStandard::put_Tag, arbrix::dispidDataTag},
                                  {TextField::Text2, &arbrix::IArDataStandard::get_Text2,
                                   &arbrix::IArDataStandard::put_Text2, arbrix::dispidDataText2}};
    using ColorGet = HRESULT (arbrix::IArDataStandard::*)(NodeId, OLE_COLOR*);
    using ColorPut = HRESULT (arbrix::IArDataStandard::*)(NodeId, OLE_COLOR);
    struct ColorKind {
        LONG flag;
        ColorGet get;
        ColorPut put;
    };
    const ColorKind colorKinds[] = {
        {arbrix::arUseGlobalFillColor, &arbrix::IArDataStandard::get_FillColor,
         &arbrix::IArDataStandard::put_FillColor},
        {arbrix::arUseGlobalTextColor, &arbrix::IArDataStandard::get_TextColor,
         &arbrix::IArDataStandard::put_TextColor},
        {arbrix::arUseGlobalQuantityColor, &arbrix::IArDataStandard::get_QuantityColor,
         &arbrix::IArDataStandard::put_QuantityColor}};
    // What settling a node reads: its own globals, its colours as they show, its quantity,
    // which texts are set, whether it may hold images or client data.
    struct NodeFacts {
        LONG globals = 0;
        OLE_COLOR colors[3] = {};
        double quantity = 0;
        std::uint8_t textsSet = 0;
        bool extras = true;
    };
    // `parent`: the node the walk reached it from (0 for the top). Only the node's own flags are
    // read from its globals, and any of its links gives them.
    auto readNode = [&](NodeId id, NodeId parent) {
        NodeFacts facts;
        if (bulk) {
            arbrix::ArNodeValues v;
            check(bulk->ReadNode(id, &v));
            facts.globals = v.globals;
            facts.colors[0] = v.fill;
            facts.colors[1] = v.textColour;
            facts.colors[2] = v.quantityColour;
            facts.quantity = v.quantity;
            facts.textsSet = std::uint8_t(v.textsSet);
            facts.extras = v.hasExtras;
            return facts;
        }
        for (const TextKind& t : textKinds) {
            Bstr text;
            check((data->*t.get)(id, &text));
            if (!text.isNull())
                facts.textsSet |= std::uint8_t(1u << t.field);
        }
        check(data->get_UseGlobals(id, parent, &facts.globals));
        for (int c = 0; c < 3; ++c) {
            const ColorKind& kind = colorKinds[c];
            check((data->*kind.get)(id, &facts.colors[c]));
        }
        check(data->get_QuantityValue(id, &facts.quantity));
        return facts;
    };
    // Texts a node has none of, by id; they are written after the walk, in the order of ids,
    // which is where the nodes' records lie (none of them bears on the control's colours).
    std::vector<std::uint8_t> unsetTexts;
    // What settling a node has to put beside its texts, noted when it is first reached: the
    // arUseGlobal bits of its colours, images or client data. The values are read again when it
    // is settled: only its own links are settled before it, which leave its own values as they
    // are. A quantity not kept as it is gets its kept value at once, while the node's record is
    // at hand (no colour, event or count reads it).
    constexpr std::uint8_t kExtras = 0x20;
    auto todoOf = [&](NodeId id, const NodeFacts& facts) {
        if (const std::uint8_t unset = std::uint8_t(~facts.textsSet & 0xFu)) {
            if (std::size_t(id) >= unsetTexts.size())
                unsetTexts.resize(
                    std::max<std::size_t>(2 * unsetTexts.size(), std::size_t(id) + 1));
            unsetTexts[std::size_t(id)] = unset;
        }
        std::uint8_t todo = std::uint8_t(facts.globals & (arbrix::arUseGlobalFillColor |
                                                          arbrix::arUseGlobalTextColor |
                                                          arbrix::arUseGlobalQuantityColor));
        // None written (0 or below) reads back as a new node's 0.
        const double kept = facts.quantity > 0 ? internal::keptQuantity(facts.quantity) : 0.0;
        if (kept != facts.quantity)
            check(data->put_QuantityValue(id, kept));
        if (facts.extras)
            todo |= kExtras;
        return todo;
    };
    auto settleNode = [&](NodeId id, std::uint8_t todo) {
        check(graph->ReserveNodeId(id));
        for (const ColorKind& kind : colorKinds) {
            if (!(todo & kind.flag))
                continue;
            OLE_COLOR shown = 0;
            check((data->*kind.get)(id, &shown));
            check((data->*kind.put)(id, shown));
        }
        if (!(todo & kExtras))
            return;
        asText(id, &arbrix::IArDataStandard::get_Thumbnail, &arbrix::IArDataStandard::put_Thumbnail,
               data);
        asText(id, &arbrix::IArDataStandard::get_Icon, &arbrix::IArDataStandard::put_Icon, data);
        asText(id, &arbrix::IArDataStandard::get_ClientNodeData,
               &arbrix::IArDataStandard::put_ClientNodeData, data);
    };
    auto readLink = [&](NodeId parent, NodeId child) {
        arbrix::ArLinkValues v;
        if (bulk) {
            check(bulk->ReadLink(parent, child, &v));
            return v;
        }
        v.link = linkBetween(doc, parent, child);
        check(data->get_UseGlobals(child, parent, &v.globals));
        check(data->get_LinkColor(v.link, &v.colour));
        check(data->get_LinkStyle(v.link, &v.style));
        check(data->get_LinkThickness(v.link, &v.thickness));
        v.hasClientData = true;
        return v;
    };
    auto settleLink = [&](NodeId parent, NodeId child, const arbrix::ArLinkValues& v) {
        const arbrix::LinkId id = v.link;
        const LONG globals = v.globals;
        if (globals & arbrix::arUseGlobalLinkColor)
            check(data->put_LinkColor(id, v.colour));
        if (v.style == arbrix::arDotted) {
            if (globals & arbrix::arUseGlobalLinkStyle)
                check(data->put_LinkStyle(id, arbrix::arDotted));
            if (!(globals & arbrix::arUseGlobalLinkThickness))
                check(data->put_UseGlobals(child, parent, arbrix::arUseGlobalLinkThickness));
        } else {
            if (v.style != arbrix::arSolid || (globals & arbrix::arUseGlobalLinkStyle))
                check(data->put_LinkStyle(id, arbrix::arSolid));
            if (globals & arbrix::arUseGlobalLinkThickness)
                check(data->put_LinkThickness(id, v.thickness));
        }
        if (v.hasClientData)
            asText(id, &arbrix::IArDataStandard::get_ClientLinkData,
                   &arbrix::IArDataStandard::put_ClientLinkData, data);
        showExpanded(arx, parent, child);
    };
    std::vector<bool> held;
    auto hold = [&](NodeId id) {
        if (id <= 0)
            throw plat::appfw::ComError(E_FAIL);
        if (std::size_t(id) >= held.size())
            held.resize(std::max<std::size_t>(2 * held.size(), std::size_t(id) + 1));
        const bool was = held[std::size_t(id)];
        held[std::size_t(id)] = true;
        return !was;
    };
    // A node's colours and the colour of the link it is met by, as CollectTreeUses counts them.
    bool counting = tally != nullptr;
    auto count = [&](const NodeFacts* own, OLE_COLOR linkColor) {
        if (own) {
            if (own->extras) {
                counting = false;
                return;
            }
            tally->use(ColorTally::Fill, own->colors[0]);
            tally->use(ColorTally::Text, own->colors[1]);
            tally->use(ColorTally::Quantity, own->colors[2]);
        }
        tally->use(ColorTally::Link, linkColor);
    };
    // Each node with what settling it has to put.
    struct Reached {
        NodeId id;
        std::uint8_t todo;
    };
    std::vector<Reached> queue;
    const NodeFacts topFacts = readNode(top, 0);
    queue.push_back(Reached{top, todoOf(top, topFacts)});
    hold(top);
    if (counting) {
        OLE_COLOR rootLink = 0;
        check(data->get_LinkColor(linkBetween(doc, 0, top), &rootLink));
        count(&topFacts, rootLink);
    }
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const NodeId parent = queue[next].id;
        settleNode(parent, queue[next].todo);
        NodeId child = 0;
        check(graph->get_FirstChild(parent, &child));
        while (child) {
            const arbrix::ArLinkValues link = readLink(parent, child);
            const bool first = hold(child);
            NodeFacts facts;
            if (first) {
                facts = readNode(child, parent);
                queue.push_back(Reached{child, todoOf(child, facts)});
            }
            if (counting) {
                NodeId firstParent = 0;
                check(graph->get_FirstParent(child, &firstParent));
                if ((firstParent == parent) != first)
                    counting = false;
                else
                    count(first ? &facts : nullptr, link.colour);
            }
            settleLink(parent, child, link);
            check(graph->get_NextChild(parent, child, &child));
        }
    }
    // Every text is written, so none reads back as no text at all.
    plat::com::ComPtr<arbrix::IArDataText> utf8;
    data->QueryInterface(arbrix::IArDataText::iid, utf8.putVoid());
    const Bstr empty(u"");
    for (std::size_t id = 0; id < unsetTexts.size(); ++id) {
        if (!unsetTexts[id])
            continue;
        for (const TextKind& t : textKinds) {
            if (!(unsetTexts[id] & (1u << t.field)))
                continue;
            if (utf8)
                check(utf8->PutNodeTextUtf8(NodeId(id), t.dispid, "", 0));
            else
                check((data->*t.put)(NodeId(id), empty));
        }
    }
    return counting;
}

} // namespace

RootGivesWayRecord::RootGivesWayRecord(ImportBranchRecord* uncounted)
    : m_uncounted(uncounted)
{}
RootGivesWayRecord::~RootGivesWayRecord() = default;

void RootGivesWayRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    if (!m_branch) {
        m_root = rootOf(doc);
        check(graph->get_FirstChild(m_root, &m_child));
        // A lone root has nothing to take its place.
        if (m_child == 0)
            throw plat::appfw::ComError(E_INVALIDARG);
        m_properties = captureNode(doc, m_root);
        check(dataOf(doc)->get_UseGlobals(m_root, 0, &m_globals));
        m_link = captureLink(doc, m_root, m_child);
        // The child takes the root's place where it stands; its branch is captured only when
        // Revert needs it, from the tree this step leaves, which is what the capture would
        // build again.
        check(graph->ReserveNodeId(m_root));
        const std::vector<NodeId> topParents = parentsOf(doc, m_child);
        plat::com::ComPtr<arbrix::IArGraphBulk> bulk;
        graph->QueryInterface(arbrix::IArGraphBulk::iid, bulk.putVoid());
        if (bulk) {
            const HRESULT taken = bulk->RootChildTakesPlace();
            check(taken);
            if (taken == S_OK) {
                ColorTally tally;
                if (settleBranch(doc, m_child, &tally))
                    doc.RecountUses(tally.counts());
                else
                    doc.RecountUses();
                if (m_uncounted)
                    std::exchange(m_uncounted, nullptr)->usesCounted();
                commit(doc);
                restoreParentOrders(doc, {{m_child, topParents}});
                return;
            }
        }
        auto branch = std::make_unique<Branch>();
        captureBranch(doc, m_child, *branch);
        m_branch = std::move(branch);
    }
    check(graph->ReserveNodeId(m_root));
    check(graph->ResetToRoot(m_child));
    doc.RecountUses();
    if (m_uncounted)
        std::exchange(m_uncounted, nullptr)->usesCounted();
    rebuildBranch(doc, *m_branch);
}

void RootGivesWayRecord::Revert(CQuillmapDoc& doc)
{
    if (!m_branch) {
        auto branch = std::make_unique<Branch>();
        captureBranch(doc, m_child, *branch);
        m_branch = std::move(branch);
    }
    restoreRootAbove(doc, m_root, m_properties, m_globals, m_link);
    rebuildBranch(doc, *m_branch);
}

// ---- DeleteBranchRecord

DeleteBranchRecord::DeleteBranchRecord(NodeId node, HGLOBAL handedSnapshot)
    : m_node(node)
    , m_snapshot(handedSnapshot)
{}

DeleteBranchRecord::~DeleteBranchRecord() = default;

void DeleteBranchRecord::capture(CQuillmapDoc& doc)
{
    if (m_captured)
        return;
    arbrix::IArGraph2* graph = graphOf(doc);
    for (NodeId parent : parentsOf(doc, m_node)) {
        Variant result;
        BOOL inBranch = FALSE;
        check(graph->TestDuplicateParent(m_node, parent, 0, &result, &inBranch));
        (inBranch ? m_innerParents : m_outerParents).push_back(captureLink(doc, parent, m_node));
    }
    m_parentOrders = captureParentOrders(doc, m_node);
    if (!m_snapshot)
        m_snapshot.reset(doc.WriteArvSnapshot(m_node, true));
    m_captured = true;
}

void DeleteBranchRecord::remove(CQuillmapDoc& doc)
{
    for (const LinkCapture& link : m_outerParents)
        doc.ReleaseColor(link.color);
    for (const LinkCapture& link : m_innerParents)
        doc.ReleaseColor(link.color);
    if (!m_innerParents.empty())
        commit(doc);
    check(graphOf(doc)->RemoveNode(m_node));
    animate(doc);
}

void DeleteBranchRecord::restore(CQuillmapDoc& doc)
{
    for (const LinkCapture& link : m_outerParents)
        readdLink(doc, link);
    arbrix::IArDataStandard* data = dataOf(doc);
    OLE_COLOR color = 0;
    check(data->get_FillColor(m_node, &color));
    doc.UseColor(color);
    check(data->get_TextColor(m_node, &color));
    doc.UseColor(color);
    check(data->get_QuantityColor(m_node, &color));
    doc.UseColor(color);
    doc.ReadArvSnapshot(m_node, m_snapshot.get(), true);
    restoreParentOrders(doc, m_parentOrders);
}

void DeleteBranchRecord::Apply(CQuillmapDoc& doc)
{
    capture(doc);
    remove(doc);
}

void DeleteBranchRecord::Revert(CQuillmapDoc& doc)
{
    restore(doc);
}

// ---- ImportBranchRecord

ImportBranchRecord::ImportBranchRecord(NodeId node, NodeId uncountedUnder)
    : DeleteBranchRecord(node)
    , m_uncountedUnder(uncountedUnder)
{}

void ImportBranchRecord::Apply(CQuillmapDoc& doc)
{
    // The branch stands as the import left it: it is captured only when first taken out, so
    // an import that is never undone writes no snapshot of what it made.
    if (!m_applied) {
        m_applied = true;
        return;
    }
    restore(doc);
}

void ImportBranchRecord::Revert(CQuillmapDoc& doc)
{
    if (m_uncountedUnder != 0)
        doc.CollectTreeUses(m_node, std::exchange(m_uncountedUnder, 0));
    capture(doc);
    remove(doc);
}

// ---- UnlinkRecord

UnlinkRecord::UnlinkRecord(NodeId parent, NodeId child)
{
    m_link.parent = parent;
    m_link.child = child;
}

void UnlinkRecord::Apply(CQuillmapDoc& doc)
{
    m_link = captureLink(doc, m_link.parent, m_link.child);
    doc.ReleaseColor(m_link.color);
    check(graphOf(doc)->RemoveLink(linkBetween(doc, m_link.parent, m_link.child)));
    animate(doc);
}

void UnlinkRecord::Revert(CQuillmapDoc& doc)
{
    readdLink(doc, m_link);
    commit(doc);
    animate(doc);
}

// ---- ClearTreeRecord

ClearTreeRecord::ClearTreeRecord(HGLOBAL handedSnapshot)
    : m_snapshot(handedSnapshot)
{}

ClearTreeRecord::~ClearTreeRecord() = default;

void ClearTreeRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArGraph2* graph = graphOf(doc);
    if (m_newRoot == 0) {
        m_oldRoot = rootOf(doc);
        m_parentOrders = captureParentOrders(doc, m_oldRoot);
        if (!m_snapshot)
            m_snapshot.reset(doc.WriteArvSnapshot(m_oldRoot, true));
        check(graph->Clear());
        m_newRoot = rootOf(doc);
    } else {
        check(graph->ResetToRoot(m_newRoot));
    }
    check(graph->ReserveNodeId(m_newRoot));
    doc.RecountUses();
    animate(doc);
}

void ClearTreeRecord::Revert(CQuillmapDoc& doc)
{
    check(graphOf(doc)->ResetToRoot(m_oldRoot));
    doc.RecountUses();
    doc.ReadArvSnapshot(m_oldRoot, m_snapshot.get(), true);
    restoreParentOrders(doc, m_parentOrders);
}

} // namespace qm::studio
