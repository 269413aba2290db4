// SPDX-License-Identifier: MIT
// The node data's faces for the other components: the graph binding and the data locator, the
// node texts of the control, the painter's data, and the record factory behind the graph's data
// handles.
#include "control/data/datastandard.h"

#include <unistd.h>

#include "control/module/errors.h"
#include "platform/com/safearray.h"
#include "platform/gdi/picture.h"

namespace arbrix {

using internal::LinkDataRecord;
using internal::NodeDataRecord;
using internal::NodeImage;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// A text as UTF-8 bytes in a byte-string Bstr.
Bstr textBytes(std::string_view utf8)
{
    // The bytes go in unconverted, so the receiver must read them with bytes(), as SetDisplayText
    // does. getText answers the property gets through Bstr::fromUtf8 instead, so the two kinds of
    // Bstr must not be mixed.
    return Bstr::fromBytes(utf8);
}

} // namespace

// --- IArDataSource -------------------------------------------------------------------------

HRESULT ArDataStandard::Connect(IUnknown* graph)
{
    // Both interfaces are fetched into locals first. A null graph, or one that lacks either
    // interface, fails with arNoInterface and leaves the present binding as it was.
    ComPtr<IArGraph> g;
    ComPtr<IArGraphData> data;
    if (graph) {
        graph->QueryInterface(IArGraph::iid, g.putVoid());
        graph->QueryInterface(IArGraphData::iid, data.putVoid());
    }
    if (!g || !data)
        return raiseSetup(arNoInterface, IArDataSource::iid);
    m_graph = std::move(g);
    m_graphData = std::move(data);
    // The collection learns its owner here and not in the constructor; Disconnect takes the link
    // back with clearOwner. The test is needed because Disconnect gives m_images up.
    if (m_images)
        m_images->setOwner(static_cast<IArDataStandard*>(this));
    return S_OK;
}

HRESULT ArDataStandard::SetDataLocator(const Bstr& path)
{
    // The control hands over a null path when it holds none: that reads nothing, as an empty one.
    m_dataLocator.assign(path.bytes());
    if (m_dataLocator.empty())
        return S_OK;
    // F_OK asks only whether the path exists; trouble with reading or parsing it is reported by
    // ReadFile. m_dataLocator has already taken the new path when this test fails.
    if (::access(m_dataLocator.c_str(), F_OK) != 0)
        return raiseSetup(arFileNotFound, IArDataSource::iid);
    return ReadFile(Bstr::fromUtf8(m_dataLocator));
}

HRESULT ArDataStandard::Disconnect()
{
    // Letting the collection go may release the last reference the collection held on us.
    ComPtr<ArDataStandard> self(this);
    // With m_graphData gone, nodeRecord and linkRecord refuse each ID, so the methods that look up
    // a record fail cleanly after a disconnect.
    m_graph = nullptr;
    m_graphData = nullptr;
    // The collection moves into a local, so the member has given it up before clearOwner runs. The
    // local then drops its reference at the end of the statement, while `self` still keeps this
    // object alive.
    if (ComPtr<ArImages> images = std::move(m_images))
        images->clearOwner();
    return S_OK;
}

// --- IArNodeText ---------------------------------------------------------------------------

HRESULT ArDataStandard::SetDisplayText(LONG node, const Bstr& text)
{
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    // Null and empty are different here: a null Bstr passes no text at all to the store, an empty
    // one passes a text of length zero. GetDisplayText keeps the difference by answering a null
    // Bstr for an absent text.
    if (text.isNull()) {
        m_records.setText(*r, displayField(), nullptr);
    } else {
        const std::string_view bytes = text.bytes();
        m_records.setText(*r, displayField(), &bytes);
    }
    // The sinks are told to redraw the node. The property puts that go through putText send no
    // such notice.
    notifyInvalidateNode(node);
    return S_OK;
}

HRESULT ArDataStandard::GetDisplayText(LONG node, Bstr* text)
{
    if (!text)
        return E_POINTER;
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    const std::optional<std::string_view> shown = m_records.text(*r, displayField());
    *text = shown ? textBytes(*shown) : Bstr();
    return S_OK;
}

HRESULT ArDataStandard::GetToolTipText(LONG node, Bstr* text)
{
    if (!text)
        return E_POINTER;
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    // A node without a tip succeeds and leaves *text as the caller passed it, so the caller should
    // start with an empty Bstr. GetDisplayText differs: it overwrites *text with a null one.
    if (const auto tip = m_records.text(*r, internal::TextField::ToolTip))
        *text = textBytes(*tip);
    return S_OK;
}

// --- IArPaintData --------------------------------------------------------------------------

HRESULT ArDataStandard::GetParentChild(LONG link, LONG* parent, LONG* child)
{
    if (!m_graph)
        return raise(arInvalidLinkID);
    return m_graph->GetParentChild(link, parent, child);
}

HRESULT ArDataStandard::imageObject(NodeId node, NodeImage::Slot slot, Variant* item)
{
    // `which` goes in empty, so getImage is free to choose the type: the key for an image given by
    // key, otherwise the position as a LONG. A slot without an image leaves it empty, and what
    // get_Item makes of that is the result. Callers must have checked m_images, which is used here
    // without a test.
    Variant which;
    if (HRESULT h = getImage(node, slot, &which); FAILED(h))
        return h;
    return m_images->get_Item(which, item);
}

HRESULT ArDataStandard::GetNodePaintData(LONG treeNode, LONG state, LONG, LONG,
                                         IPictureDisp** picture)
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    NodeId node = 0;
    // A tree node is identified by a link ID of the graph; the node to paint is the child end of
    // that link.
    if (HRESULT h = childOf(treeNode, &node); FAILED(h))
        return h;
    if (!m_images)
        return raise(arFail);

    // The state bits decide which slots are tried, with Icon last as the fallback. A state of 6
    // tries Expanded, Selected, Icon; 4 tries Selected, Icon; 0 tries Icon alone.
    const bool expanded = (state & 2) != 0;
    const bool selected = (state & 4) != 0;
    NodeImage::Slot tries[3];
    int count = 0;
    if (expanded)
        tries[count++] = NodeImage::Expanded;
    if (selected)
        tries[count++] = NodeImage::Selected;
    tries[count++] = NodeImage::Icon;

    HRESULT last = S_OK;
    for (int i = 0; i < count; ++i) {
        // A fresh Variant for each try keeps a failed lookup from leaving anything behind for the
        // next one.
        Variant item;
        last = imageObject(node, tries[i], &item);
        if (FAILED(last))
            continue;
        ComPtr<IDispatch> object = internal::pictureObject(item);
        // Only a failed lookup moves on to the next slot. An item that is found but holds no
        // picture ends the search with a type mismatch.
        if (!object)
            return raise(arTypeMismatch);
        return object->QueryInterface(IPictureDisp::iid, reinterpret_cast<void**>(picture));
    }
    // Reached only when each try failed; the code returned is that of Icon, the last one.
    return last;
}

HRESULT ArDataStandard::GetNodeThumbnail(LONG treeNode, LONG, float width, float height,
                                         IPictureDisp** picture)
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    NodeId node = 0;
    if (HRESULT h = childOf(treeNode, &node); FAILED(h))
        return h;
    if (!m_images)
        return raise(arFail);
    Variant item;
    if (HRESULT h = imageObject(node, NodeImage::Thumbnail, &item); FAILED(h))
        return h;

    // An array holds the same thumbnail in several sizes, and the loop picks one for the space
    // given. Any other item is a single picture, used whatever the size.
    if (item.vt == (VT_ARRAY | VT_DISPATCH)) {
        plat::com::SafeArray* a = item.parray;
        if (!a)
            return raise(arTypeMismatch);
        // The limits are compared with what IPicture reports, so width and height must be in the
        // same unit. The fractions are cut after the addition for `s`: 10.6 by 10.6 gives w = 10,
        // h = 10 and s = 21.
        const LONG w = static_cast<LONG>(width);
        const LONG h = static_cast<LONG>(height);
        const LONG s = static_cast<LONG>(width + height);
        LONG best = 0;
        bool fitted = false;
        ComPtr<IDispatch> chosen;
        for (LONG i = a->lowerBound(); i <= a->upperBound(); ++i) {
            ComPtr<IDispatch> element;
            if (FAILED(a->getElement(i, element.put())) || !element)
                return raise(arTypeMismatch);
            // The first element is the fallback for when no picture passes the size tests below.
            if (i == a->lowerBound())
                chosen = element;
            ComPtr<IPicture> p = element.as<IPicture>();
            // An element without IPicture cannot be measured and is passed over; as the first
            // element it still stays the fallback.
            if (!p)
                continue;
            LONG pw = 0, ph = 0;
            p->get_Width(&pw);
            p->get_Height(&ph);
            const LONG sum = pw + ph;
            // The comparison is strict: a picture exactly as wide or as high as the space does not
            // count as fitting.
            const bool fits = pw < w && ph < h;
            // The largest fitting picture wins; until one fits, the largest whose sum stays below
            // `s` is held. For a space of 100 by 100, 150x40 is held first (190 < 200), 40x40
            // replaces it because it fits, 90x90 replaces that (180 > 80), and a later 120x60 is
            // ignored.
            if (!fitted) {
                if (fits) {
                    chosen = element;
                    best = sum;
                    fitted = true;
                } else if (sum < s && sum > best) {
                    chosen = element;
                    best = sum;
                }
            } else if (fits && sum < s && sum > best) {
                chosen = element;
                best = sum;
            }
        }
        // An array without elements never enters the loop and ends here.
        if (!chosen)
            return raise(arTypeMismatch);
        return chosen->QueryInterface(IPictureDisp::iid, reinterpret_cast<void**>(picture));
    }
    ComPtr<IDispatch> object = internal::pictureObject(item);
    if (!object)
        return raise(arTypeMismatch);
    return object->QueryInterface(IPictureDisp::iid, reinterpret_cast<void**>(picture));
}

HRESULT ArDataStandard::GetLinkPaintData(LONG link, OLE_COLOR* colour, LONG* style, LONG* thickness)
{
    if (!colour || !style || !thickness)
        return E_POINTER;
    LinkDataRecord* r;
    // Each of the three values is chosen on its own: the global one while its flag is set,
    // otherwise the record's. Nothing is written to the outputs when the link is unknown.
    if (HRESULT h = linkRecord(link, &r); FAILED(h))
        return h;
    *colour =
        (r->flags & internal::kLinkGlobalColour) ? m_globals.linkColour : m_colours.at(r->colour);
    *style = (r->flags & internal::kLinkGlobalStyle) ? m_globals.linkStyle : LONG(r->style);
    *thickness =
        (r->flags & internal::kLinkGlobalThickness) ? m_globals.linkThickness : LONG(r->thickness);
    return S_OK;
}

// The style bits are the node's own: a link's flags hold only its UseGlobals bits, whose 0x10
// (global link style, set on every new link) would otherwise read as "paint on top" for nearly
// every node and leave TopOrder without effect.
HRESULT ArDataStandard::GetNodeColors(LONG treeNode, OLE_COLOR* fill, OLE_COLOR* quantity,
                                      OLE_COLOR* text, double* value, LONG* bits)
{
    if (!fill || !quantity || !text || !value || !bits)
        return E_POINTER;
    NodeId node = 0;
    NodeDataRecord* r;
    // The node ID is needed beside the record because the global fill differs for the root, which
    // effectiveColour finds out by comparing IDs.
    if (HRESULT h = childRecord(treeNode, &node, &r); FAILED(h))
        return h;
    *fill = effectiveColour(*r, Colour::Fill, node);
    *quantity = effectiveColour(*r, Colour::Quantity, node);
    *text = effectiveColour(*r, Colour::Text, node);
    *value = r->quantity;
    *bits = static_cast<LONG>(r->flags & internal::kNodeStyleBits);
    return S_OK;
}

HRESULT ArDataStandard::GetNodeTexts(LONG treeNode, Bstr* toolTip, Bstr* display)
{
    if (!toolTip || !display)
        return E_POINTER;
    NodeId node = 0;
    NodeDataRecord* r;
    if (HRESULT h = childRecord(treeNode, &node, &r); FAILED(h))
        return h;
    // As in GetToolTipText, an absent text leaves its output untouched; this holds for both texts
    // here.
    if (const auto tip = m_records.text(*r, internal::TextField::ToolTip))
        *toolTip = textBytes(*tip);
    if (const auto shown = m_records.text(*r, displayField()))
        *display = textBytes(*shown);
    return S_OK;
}

// Hands out a view of the stored text rather than a copy, so it must be used before the node's
// text changes or its record goes. An absent text gives an empty view, which the caller cannot
// tell from an empty text.
HRESULT ArDataStandard::GetNodeDisplayText(LONG treeNode, std::string_view* text)
{
    if (!text)
        return E_POINTER;
    NodeId node = 0;
    NodeDataRecord* r;
    if (HRESULT h = childRecord(treeNode, &node, &r); FAILED(h))
        return h;
    *text = m_records.text(*r, displayField()).value_or(std::string_view());
    return S_OK;
}

HRESULT ArDataStandard::GetGlobalPaintData(OLE_COLOR* linkColour, OLE_COLOR* fill,
                                           OLE_COLOR* quantity, OLE_COLOR* text, LONG* linkStyle,
                                           LONG* linkThickness, OLE_COLOR* rootFill)
{
    if (!linkColour || !fill || !quantity || !text || !linkStyle || !linkThickness || !rootFill)
        return E_POINTER;
    *linkColour = m_globals.linkColour;
    *fill = m_globals.fill;
    *quantity = m_globals.quantity;
    *text = m_globals.text;
    *linkStyle = m_globals.linkStyle;
    *linkThickness = m_globals.linkThickness;
    *rootFill = m_globals.rootFill;
    return S_OK;
}

HRESULT ArDataStandard::SetGlobalPaintData(OLE_COLOR linkColour, OLE_COLOR fill, OLE_COLOR quantity,
                                           OLE_COLOR text, LONG linkStyle, LONG linkThickness,
                                           OLE_COLOR rootFill)
{
    // The braces fill Globals by position, so the order here must follow the order of its members.
    // The values are stored unchecked and no sink is notified; the caller has to ask for a
    // repaint.
    m_globals = Globals{linkColour, fill, quantity, text, linkStyle, linkThickness, rootFill};
    return S_OK;
}

HRESULT ArDataStandard::SetPaintOption(LONG textToDisplay)
{
    m_textToDisplay = textToDisplay;
    return S_OK;
}

HRESULT ArDataStandard::GetColorTable(std::unique_ptr<OLE_COLOR[]>* table, BYTE* count,
                                      BYTE* changed)
{
    if (!table || !count || !changed)
        return E_POINTER;
    *changed = m_colours.changed() ? 1 : 0;
    *count = m_colours.count();
    // An empty table returns early: *table is not written and the changed mark stays as it was.
    if (m_colours.count() == 0)
        return S_OK;
    // The caller owns this copy, so later additions to the table cannot alter it.
    auto copy = std::make_unique<OLE_COLOR[]>(m_colours.count());
    std::copy(m_colours.entries(), m_colours.entries() + m_colours.count(), copy.get());
    *table = std::move(copy);
    // Reading the table uses up the changed mark, and this happens only once the copy has been
    // handed over. A second reader would therefore see `changed` as 0.
    m_colours.setChanged(false);
    return S_OK;
}

HRESULT ArDataStandard::SetColorTable(const OLE_COLOR* table, BYTE count)
{
    if (count <= internal::ColorTable::kCapacity) {
        // A null table is accepted with a count of 0, which assigns no entries.
        if (count > 0 && !table)
            return E_POINTER;
        m_colours.assign(table, count);
    }
    // The mark makes the next GetColorTable report the table as changed.
    m_colours.setChanged(true);
    return S_OK;
}

// --- IArNodeInfo ---------------------------------------------------------------------------

HRESULT ArDataStandard::GetNodeInfoFlag(BYTE* flag)
{
    if (!flag)
        return E_POINTER;
    *flag = 0;
    return S_OK;
}

HRESULT ArDataStandard::ReservedQuery(NodeInfoHandle, LONG, LONG* value)
{
    if (value)
        *value = 0;
    return raiseSetup(arNotImpl, IArNodeInfo::iid);
}

HRESULT ArDataStandard::CreateNodeInfo(NodeInfoHandle* handle)
{
    if (!handle)
        return E_POINTER;
    // An exception must not cross the interface, so a failed allocation becomes an error code and
    // a zero handle.
    try {
        *handle = m_records.createHandle();
    } catch (const std::bad_alloc&) {
        *handle = 0;
        return raiseSetup(arOutofMemory, IArNodeInfo::iid);
    }
    // Counted only once the handle exists, so a failed creation leaves the count alone;
    // DeleteNodeInfo takes one off again.
    ++m_nodeInfoCount;
    return S_OK;
}

HRESULT ArDataStandard::DeleteNodeInfo(NodeInfoHandle handle)
{
    m_records.deleteHandle(handle);
    --m_nodeInfoCount;
    return S_OK;
}

HRESULT ArDataStandard::GetNodeInfoCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = m_nodeInfoCount;
    return S_OK;
}

HRESULT ArDataStandard::ReservedTest(NodeInfoHandle, LONG, BYTE* flag)
{
    if (flag)
        *flag = 1;
    return raiseSetup(arNotImpl, IArNodeInfo::iid);
}

} // namespace arbrix
