// SPDX-License-Identifier: MIT
// The document's properties: the caption's, the tree's and the selected nodes' records, the
// undoable setters the panes call (one step per call, or per gesture with the continue flag),
// the per-node records Find and Replace adds one at a time, and a node's URL.
#include "studio/app/doc.h"

#include <cmath>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/painter.h"
#include "hostcommon/arx.h"
#include "hostcommon/fileutils.h"
#include "hostcommon/urlutils.h"
#include "platform/appfw/messagebox.h"
#include "platform/com/errorinfo.h"
#include "platform/gdi/color.h"
#include "studio/app/docinternal.h"
#include "studio/app/proprecords.h"
#include "studio/res/ids.h"
#include "studio/data/imagecollection.h"
#include "studio/app/undomanager.h"

namespace qm::studio {

using internal::bstr;
using internal::check;
using internal::imageKeyText;
using internal::need;
using internal::qstr;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Font sizes the setters take, in points × 10000.
constexpr std::int64_t kMinFontSize = 1 * 10000;
// Both limits are inclusive. A 12 point font arrives as 120000 and passes, while 0 and anything
// above 16380000 are refused.
constexpr std::int64_t kMaxFontSize = 1638 * 10000;

// Shows the message of a value the setters refuse; the caller then changes nothing.
void refuse(unsigned stringId)
{
    plat::appfw::messageBox(stringId, plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
}

// The message refusing a colour the setters do not take (0: taken): only RGB values, plain or
// palette-relative.
unsigned colorRefusal(OLE_COLOR color)
{
    // The top byte tells the kinds of OLE_COLOR apart: 0x000000FF (plain red) gives 0 and
    // 0x020000FF (palette-relative) gives 2, so both are taken. A system colour such as 0x8000000F
    // gives 0x80 and a palette index gives 1, and both are refused.
    const OLE_COLOR high = color >> 24;
    return high == 0 || high == 2 ? 0 : kIdsOperationFailed;
}

// The message refusing an enumeration's value outside 0 to `last` (0: taken).
unsigned rangeRefusal(LONG value, LONG last)
{
    // Both ends are inclusive, so `last` is the highest enumeration value, not the number of
    // values. The lower check matters because LONG is signed.
    return value >= 0 && value <= last ? 0 : kIdsOperationFailed;
}

// Only the size is checked here; the name and the four style flags go into the record as given.
unsigned fontRefusal(const FontAttributes& font)
{
    return font.size.int64 >= kMinFontSize && font.size.int64 <= kMaxFontSize ? 0 : kIdsBadFontSize;
}

// The records of one change, in the order they are applied.
template <class... R>
std::vector<std::unique_ptr<UndoRecord>> records(std::unique_ptr<R>... made)
{
    // Filled by push_back because unique_ptr can only be moved, and an initializer list would need
    // copies. The comma fold runs left to right, which is what keeps the records in argument
    // order.
    std::vector<std::unique_ptr<UndoRecord>> list;
    (list.push_back(std::move(made)), ...);
    return list;
}

// Merges one value into a record field: kept from the first node, flagged when another differs.
template <class T>
void merge(LONG count, T& field, const T& value, bool& differs)
{
    // `count` is the one-based position of the node being merged. With texts "A", "B", "A" the
    // field takes "A", the second node sets the flag, and the third leaves it set because nothing
    // here clears it.
    if (count == 1)
        field = value;
    else if (!(value == field))
        differs = true;
}

// The failure of a read a change depends on, failing as that change's record would, so the
// step is taken back the same way.
class FailedReadRecord : public UndoRecord {
public:
    // Holds the HRESULT until the undo manager applies the record, so the failure surfaces inside
    // the step and not in the code that did the read.
    explicit FailedReadRecord(HRESULT hr)
        : m_hr(hr)
    {}
    void Apply(CQuillmapDoc&) override { check(m_hr); }
    // There is nothing to take back, since Apply changes nothing.
    void Revert(CQuillmapDoc&) override {}

private:
    HRESULT m_hr;
};

} // namespace

// Also run by the constructor, so a new record and a cleared one look the same. Every field must
// be covered here, or a reused record keeps a value of the previous selection.
void NodeProperties::Reset()
{
    count = 0;
    text.clear();
    toolTip.clear();
    url.clear();
    thumbnail.clear();
    icon.clear();
    quantity = 0;
    // Asked for at each reset, so the neutral colour follows a change of the system colours while
    // the program runs.
    const OLE_COLOR face = plat::gdi::GetSysColor(COLOR_BTNFACE);
    fillColor = textColor = linkColor = quantityColor = face;
    differs.fill(false);
}

// ---- getters

const CaptionProperties& CQuillmapDoc::GetCaptionProperties(bool* ok)
{
    // The caller gets a reference to this member, and the next call overwrites it. Copy the record
    // to keep or compare older values.
    CaptionProperties& record = m_captionProperties;
    record.Reset();
    try {
        // Inside the try on purpose: a painter that cannot be used ends like any failed read, with
        // `ok` false and an empty record, and no exception reaches the pane.
        arbrix::IArPainterStandard* painter = need(m_painter);
        check(painter->get_CaptionFont(record.font.put()));
        Bstr text;
        check(painter->get_Caption(&text));
        record.text = qstr(text);
        check(painter->get_CaptionColor(&record.color));
    } catch (...) {
        // The failure is handled here, so its COM error info is cleared and cannot be taken for
        // the cause of a later error.
        plat::com::clearErrorInfo();
        // Fields read before the failure are dropped too; callers see a complete record or an
        // empty one, never a mixture.
        record.Reset();
        if (ok)
            *ok = false;
        return record;
    }
    if (ok)
        *ok = true;
    return record;
}

// The values come from three places: the painter, the control's wrapper and the document itself.
// One failure among them empties the whole record, as for the caption. The text font is the
// painter's shared object, so changing it directly would bypass the undo history.
const GlobalProperties& CQuillmapDoc::GetGlobalProperties(bool* ok)
{
    GlobalProperties& record = m_globalProperties;
    record.Reset();
    try {
        arbrix::IArPainterStandard* painter = need(m_painter);
        CArX& arx = control();
        check(painter->get_Font(record.textFont.put()));
        record.layout = arx.GetLayoutStyle();
        record.stretchFactor = arx.GetStretchFactor();
        check(painter->get_NodeArrangement(&record.thumbnailPosition));
        check(painter->get_QuantityStyle(&record.quantityStyle));
        check(painter->get_TextSizeMode(&record.textLength));
        check(painter->get_HighlightColor(&record.highlightColor));
        check(painter->get_BackColor(&record.backgroundColor));
        record.baseContentUrl = m_baseContentUrl;
    } catch (...) {
        plat::com::clearErrorInfo();
        record.Reset();
        if (ok)
            *ok = false;
        return record;
    }
    if (ok)
        *ok = true;
    return record;
}

// Adds one node to the running merge in `cache`. A read that fails raises an error halfway, with
// the count already raised and some fields merged, so the caller must discard the cache, as
// GetSelectionProperties does.
void CQuillmapDoc::mergeNodeProperties(SelectionProperties& cache, arbrix::NodeId node)
{
    arbrix::IArDataStandard* data = need(m_data);
    arbrix::IArGraph2* graph = need(m_graph);
    NodeProperties& record = cache.record;
    // Raised before the first read, so the first node merges with n = 1 and sets the fields, and
    // later nodes are only compared.
    const LONG n = ++record.count;
    auto& d = record.differs;
    Bstr s;
    check(data->get_Text(node, &s));
    merge(n, record.text, qstr(s), d[NodeProperties::Text]);
    check(data->get_ToolTipText(node, &s));
    merge(n, record.toolTip, qstr(s), d[NodeProperties::ToolTip]);
    check(data->get_Tag(node, &s));
    merge(n, record.url, qstr(s), d[NodeProperties::Url]);
    Variant image;
    check(data->get_Thumbnail(node, &image));
    merge(n, record.thumbnail, imageKeyText(image), d[NodeProperties::Thumbnail]);
    // Emptied first, so the icon is read into a fresh variant and nothing of the thumbnail's value
    // can remain.
    image = Variant();
    check(data->get_Icon(node, &image));
    merge(n, record.icon, imageKeyText(image), d[NodeProperties::Icon]);
    double quantity = 0;
    check(data->get_QuantityValue(node, &quantity));
    merge(n, record.quantity, quantity, d[NodeProperties::Quantity]);
    OLE_COLOR color = 0;
    check(data->get_FillColor(node, &color));
    merge(n, record.fillColor, color, d[NodeProperties::FillColor]);
    check(data->get_TextColor(node, &color));
    merge(n, record.textColor, color, d[NodeProperties::TextColor]);
    // The first link met gives the value. The links of the first node are one value to the pane
    // (its colour button sets them all), so only a further node's links can differ from it.
    arbrix::NodeId parent = 0;
    check(graph->get_FirstParent(node, &parent));
    // A node without parents skips the loop and leaves linkSeen as it was. If the first node has a
    // red and a blue link, red is kept without a flag; a second node with a blue link then sets
    // it. If the first node has no links, the second node's first link supplies the colour.
    while (parent) {
        arbrix::LinkId link = 0;
        check(graph->GetLinkBetween(parent, node, &link));
        check(data->get_LinkColor(link, &color));
        if (!cache.linkSeen)
            record.linkColor = color;
        else if (n > 1 && color != record.linkColor)
            d[NodeProperties::LinkColor] = true;
        cache.linkSeen = true;
        // The current parent is passed by value and then overwritten with the next one; 0 ends the
        // walk.
        check(graph->get_NextParent(node, parent, &parent));
    }
    check(data->get_QuantityColor(node, &color));
    merge(n, record.quantityColor, color, d[NodeProperties::QuantityColor]);
}

// Copies the merged result into the caller's record and keeps its own in m_selectionProperties.
// Growing a selection node by node therefore costs one node's reads per call instead of reading
// them all again.
bool CQuillmapDoc::GetSelectionProperties(NodeProperties& record)
{
    record.Reset();
    SelectionProperties& cache = m_selectionProperties;
    try {
        // With 3 nodes cached and the tree unchanged, a count of 4 whose last selected node is
        // `added` needs one merge. A count of 5, a removed node or a changed tree fails the test
        // below and merges everything.
        const LONG count = GetSelectionCount();
        // A node added since the last read is merged alone onto that read's record; any other
        // read merges every selected node again.
        if (cache.valid && cache.treeChanges == m_treeChanges && cache.added != 0 &&
            count == cache.count + 1 && GetLastSelectedNode() == cache.added) {
            // The cache is invalid while its parts disagree. It becomes valid again only after the
            // record, the count and `added` all describe the same selection.
            cache.valid = false;
            mergeNodeProperties(cache, cache.added);
            cache.count = count;
            // Cleared so this node cannot be merged a second time; the next call without a newly
            // added node takes the full read.
            cache.added = 0;
            cache.valid = true;
            record = cache.record;
            return true;
        }
        // Starting from a new object also drops linkSeen and the old count. Otherwise the first
        // node would be compared with values of the previous selection instead of setting them.
        cache = SelectionProperties();
        ForEachSelectedNode([&](arbrix::NodeId node) { mergeNodeProperties(cache, node); },
                            false);
        // Taken from the nodes actually merged, because the shortcut above compares the next
        // selection count with it.
        cache.count = cache.record.count;
        cache.treeChanges = m_treeChanges;
        cache.valid = true;
        record = cache.record;
    } catch (...) {
        // A partly merged cache is thrown away, which forces the next call to read every selected
        // node again.
        cache = SelectionProperties();
        plat::com::clearErrorInfo();
        record.Reset();
        return false;
    }
    return true;
}

// Gives an empty string when there is no data object, the tag cannot be read or the node has no
// URL, so callers cannot tell these apart.
QString CQuillmapDoc::GetNodeUrl(arbrix::NodeId node) const
{
    Bstr tag;
    if (!m_data || FAILED(m_data->get_Tag(node, &tag))) {
        plat::com::clearErrorInfo();
        return {};
    }
    QString url = qstr(tag);
    // Trimmed before the empty test, so a tag made of blanks counts as no URL and is not joined to
    // the base URL.
    TrimBlanks(url);
    if (url.isEmpty())
        return {};
    return JoinUrl(m_baseContentUrl, url);
}

// ---- steps

void CQuillmapDoc::openPropertyStep(UndoLabels labels, int continueStep)
{
    // A flag left over from an earlier gesture never takes back another step.
    if (continueStep != 0 && m_undo->IsOpenStep(labels.undo, labels.redo) &&
        m_undo->RevertOpenStep())
        return;
    // Reached when the call does not continue a gesture, when the open step has other labels, or
    // when that step could not be taken back. Otherwise the reverted step stays open for the new
    // records, so dragging through five colours leaves one step holding only the last colour.
    m_undo->BeginStep(labels);
}

// The arguments are evaluated before the refusal is looked at, so the records are built even for a
// refused value and then destroyed unused. A record's constructor must therefore not change the
// document.
void CQuillmapDoc::changeProperty(unsigned refusal, UndoLabels labels, int continueStep,
                                  PropertyRecords records, bool refresh)
{
    // Tested before a step is opened or reverted, so a refused value adds nothing to the history
    // and leaves a running gesture's last value in place.
    if (refusal)
        return refuse(refusal);
    openPropertyStep(labels, continueStep);
    // Each record is moved into the undo manager, which owns it from here on; the list is left
    // with null pointers.
    for (auto& record : records)
        m_undo->AddRecord(std::move(record));
    if (refresh)
        control().Refresh(Variant(true));
}

// The node counterpart of changeProperty: `add` is called once for each selected node and adds
// that node's records to the step. A refused value shows its message even when nothing is
// selected.
void CQuillmapDoc::setNodeProperty(unsigned refusal, UndoLabels labels, int continueStep,
                                   const std::function<void(arbrix::NodeId)>& add)
{
    if (refusal)
        return refuse(refusal);
    // Must come before openPropertyStep, or an empty selection would leave a step without records
    // or take back the previous one for nothing.
    if (!HasSelection())
        return;
    openPropertyStep(labels, continueStep);
    ForEachSelectedNode(add, false);
    // One refresh after the last node, not one per node, so a large selection is redrawn as a
    // single change.
    control().Refresh(Variant(true));
}

// ---- caption and whole-tree setters

void CQuillmapDoc::SetCaptionText(const QString& text, int continueStep)
{
    changeProperty(0, kUndoChangeCaptionText, continueStep,
                   records(std::make_unique<CaptionTextRecord>(text)));
}

void CQuillmapDoc::SetCaptionColor(OLE_COLOR color, int continueStep)
{
    changeProperty(colorRefusal(color), kUndoChangeCaptionColor, continueStep,
                   records(std::make_unique<CaptionColorRecord>(color)));
}

// Takes no continue flag, so each call is an undo step of its own; the same holds for the other
// setters that pass 0.
void CQuillmapDoc::SetCaptionFont(const FontAttributes& font)
{
    changeProperty(fontRefusal(font), kUndoChangeCaptionFont, 0,
                   records(std::make_unique<CaptionFontRecord>(font)));
}

void CQuillmapDoc::SetTextFont(const FontAttributes& font)
{
    changeProperty(fontRefusal(font), kUndoChangeTextFont, 0,
                   records(std::make_unique<TextFontRecord>(font)));
}

void CQuillmapDoc::SetLayout(LONG layout)
{
    changeProperty(rangeRefusal(layout, 4), kUndoChangeLayout, 0,
                   records(std::make_unique<LayoutRecord>(layout)));
}

void CQuillmapDoc::SetStretchFactor(double stretch, int continueStep)
{
    // The finite test is needed for positive infinity, which would pass the comparison; NaN and
    // negative values fail either way.
    const bool valid = std::isfinite(stretch) && stretch > 0;
    changeProperty(valid ? 0 : kIdsOperationFailed, kUndoChangeStretchFactor, continueStep,
                   records(std::make_unique<StretchFactorRecord>(stretch)));
}

void CQuillmapDoc::SetThumbnailPosition(LONG arrangement)
{
    changeProperty(rangeRefusal(arrangement, 1), kUndoChangeThumbnailPosition, 0,
                   records(std::make_unique<ThumbnailPositionRecord>(arrangement)));
}

void CQuillmapDoc::SetTextLength(LONG mode)
{
    changeProperty(rangeRefusal(mode, 3), kUndoChangeTextLength, 0,
                   records(std::make_unique<TextLengthRecord>(mode)));
}

void CQuillmapDoc::SetHighlightColor(OLE_COLOR color, int continueStep)
{
    // Both colours change in one step, so a single undo restores the two together.
    // GetGlobalProperties reads back only the highlight colour.
    changeProperty(colorRefusal(color), kUndoChangeHighlightColor, continueStep,
                   records(std::make_unique<HighlightColorRecord>(color),
                           std::make_unique<SpotlightColorRecord>(color)));
}

void CQuillmapDoc::SetBackgroundColor(OLE_COLOR color, int continueStep)
{
    changeProperty(colorRefusal(color), kUndoChangeBackgroundColor, continueStep,
                   records(std::make_unique<BackColorRecord>(color)));
}

void CQuillmapDoc::SetBaseContentUrl(const QString& url, int continueStep)
{
    // The base URL is the document's own: nothing on the control changes.
    changeProperty(0, kUndoChangeBaseUrl, continueStep,
                   records(std::make_unique<BaseUrlRecord>(url)), false);
}

void CQuillmapDoc::SetQuantityStyle(LONG style)
{
    changeProperty(rangeRefusal(style, 1), kUndoChangeQuantityStyle, 0,
                   records(std::make_unique<QuantityStyleRecord>(style)));
}

// ---- node setters

void CQuillmapDoc::SetNodeText(const QString& text, int continueStep)
{
    // The lambda may capture by reference because setNodeProperty calls it before returning. It
    // must not be stored for later use.
    setNodeProperty(0, kUndoChangeText, continueStep,
                    [&](arbrix::NodeId n) { AddNodeTextRecord(n, text); });
}

void CQuillmapDoc::SetNodeToolTip(const QString& text, int continueStep)
{
    setNodeProperty(0, kUndoChangeTooltip, continueStep,
                    [&](arbrix::NodeId n) { AddNodeToolTipRecord(n, text); });
}

void CQuillmapDoc::SetNodeUrl(const QString& url, int continueStep)
{
    setNodeProperty(0, kUndoChangeUrl, continueStep,
                    [&](arbrix::NodeId n) { AddNodeUrlRecord(n, url); });
}

void CQuillmapDoc::SetNodeQuantity(double quantity, int continueStep)
{
    // A quantity is a fraction with both ends allowed: 0, 0.5 and 1 pass, while 50 is refused with
    // a message of its own.
    const bool valid = std::isfinite(quantity) && quantity >= 0 && quantity <= 1;
    setNodeProperty(valid ? 0 : kIdsNotAQuantity, kUndoChangeQuantity, continueStep,
                    [&](arbrix::NodeId n) { AddNodeQuantityRecord(n, quantity); });
}

void CQuillmapDoc::SetNodeFillColor(OLE_COLOR color, int continueStep)
{
    setNodeProperty(colorRefusal(color), kUndoChangeNodeColor, continueStep,
                    [&](arbrix::NodeId n) { AddNodeFillColorRecord(n, color); });
}

void CQuillmapDoc::SetNodeTextColor(OLE_COLOR color, int continueStep)
{
    setNodeProperty(colorRefusal(color), kUndoChangeTextColor, continueStep,
                    [&](arbrix::NodeId n) { AddNodeTextColorRecord(n, color); });
}

void CQuillmapDoc::SetLinkColor(OLE_COLOR color, int continueStep)
{
    // Sets the links from a node's parents to it, not those to its children, so a selected node
    // without parents adds no record.
    setNodeProperty(colorRefusal(color), kUndoChangeLinkColor, continueStep,
                    [&](arbrix::NodeId n) { AddLinkColorRecords(n, color); });
}

void CQuillmapDoc::SetNodeQuantityColor(OLE_COLOR color, int continueStep)
{
    setNodeProperty(colorRefusal(color), kUndoChangeQuantityColor, continueStep,
                    [&](arbrix::NodeId n) { AddNodeQuantityColorRecord(n, color); });
}

void CQuillmapDoc::SetNodeIcon(const QString& key, int continueStep)
{
    // An empty key means no icon and needs no lookup. Any other key must be in the image
    // collection, so that no node gets a key without an image behind it.
    const bool known = key.isEmpty() || m_images->Lookup(key);
    setNodeProperty(known ? 0 : kIdsOperationFailed, kUndoChangeIcon, continueStep,
                    [&](arbrix::NodeId n) { AddNodeIconRecord(n, key); });
}

void CQuillmapDoc::SetNodeThumbnail(const QString& key, int continueStep)
{
    const bool known = key.isEmpty() || m_images->Lookup(key);
    setNodeProperty(known ? 0 : kIdsOperationFailed, kUndoChangeThumbnail, continueStep,
                    [&](arbrix::NodeId n) { AddNodeThumbnailRecord(n, key); });
}

// ---- Find and Replace, and the node setters' per-node records

void CQuillmapDoc::BeginReplaceTextStep()
{
    // Opens a new step each time, with no continue flag. Call it before the per-node methods
    // below, since they only add to the step that is open.
    m_undo->BeginStep(kUndoReplaceText);
}

void CQuillmapDoc::BeginReplaceColorStep()
{
    m_undo->BeginStep(kUndoReplaceColor);
}

// Like its siblings below, it neither opens a step nor refreshes the control nor looks at the
// selection. Those are the caller's part, as setNodeProperty shows.
void CQuillmapDoc::AddNodeTextRecord(arbrix::NodeId node, const QString& text)
{
    m_undo->AddRecord(std::make_unique<NodeTextRecord>(node, text));
}

void CQuillmapDoc::AddNodeToolTipRecord(arbrix::NodeId node, const QString& text)
{
    m_undo->AddRecord(std::make_unique<NodeToolTipRecord>(node, text));
}

void CQuillmapDoc::AddNodeUrlRecord(arbrix::NodeId node, const QString& url)
{
    m_undo->AddRecord(std::make_unique<NodeUrlRecord>(node, url));
}

void CQuillmapDoc::AddNodeQuantityRecord(arbrix::NodeId node, double quantity)
{
    // The range is not tested here; SetNodeQuantity does that before it opens the step.
    m_undo->AddRecord(std::make_unique<NodeQuantityRecord>(node, quantity));
}

void CQuillmapDoc::AddNodeFillColorRecord(arbrix::NodeId node, OLE_COLOR color)
{
    m_undo->AddRecord(std::make_unique<NodeFillColorRecord>(node, color));
}

void CQuillmapDoc::AddNodeTextColorRecord(arbrix::NodeId node, OLE_COLOR color)
{
    m_undo->AddRecord(std::make_unique<NodeTextColorRecord>(node, color));
}

// Adds one record per parent, naming the link by its two nodes and not by a link id. A failed read
// is not raised here but becomes the last record.
void CQuillmapDoc::AddLinkColorRecords(arbrix::NodeId node, OLE_COLOR color)
{
    arbrix::IArGraph2* graph = m_graph.get();
    LONG count = 0;
    arbrix::NodeId parent = 0;
    // A missing graph is turned into an error code, so it takes the same way out as a failed read.
    // A count of 0 leaves `parent` at 0 and the loop does not run.
    HRESULT hr = graph ? graph->get_ParentCount(node, &count) : E_POINTER;
    if (SUCCEEDED(hr) && count > 0)
        hr = graph->get_FirstParent(node, &parent);
    // With three parents this adds three records. If reading the third parent fails, two are added
    // and the loop ends with the error in `hr`.
    while (SUCCEEDED(hr) && parent) {
        m_undo->AddRecord(std::make_unique<LinkColorRecord>(node, parent, color));
        hr = graph->get_NextParent(node, parent, &parent);
    }
    if (FAILED(hr))
        m_undo->AddRecord(std::make_unique<FailedReadRecord>(hr));
}

void CQuillmapDoc::AddNodeQuantityColorRecord(arbrix::NodeId node, OLE_COLOR color)
{
    m_undo->AddRecord(std::make_unique<NodeQuantityColorRecord>(node, color));
}

void CQuillmapDoc::AddNodeIconRecord(arbrix::NodeId node, const QString& key)
{
    // The key is taken as given; the check against the image collection is in SetNodeIcon.
    m_undo->AddRecord(std::make_unique<NodeIconRecord>(node, key));
}

void CQuillmapDoc::AddNodeThumbnailRecord(arbrix::NodeId node, const QString& key)
{
    m_undo->AddRecord(std::make_unique<NodeThumbnailRecord>(node, key));
}

} // namespace qm::studio
