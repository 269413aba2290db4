// SPDX-License-Identifier: MIT
#include "control/data/datastandard.h"

#include <cmath>

#include "control/module/errors.h"
#include "platform/com/enumvariant.h"
#include "platform/gdi/color.h"
#include "platform/text/utf.h"

namespace arbrix {

using internal::LinkDataRecord;
using internal::NodeDataRecord;
using internal::NodeImage;
using internal::TextField;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Per image slot: the presence bit it sets and clears, and its given-by-key bit.
struct ImageSlotBits {
    // Expanded, Selected and Icon share one presence bit, so the bit alone does not tell which of
    // them has an image; the stored position does.
    std::uint16_t presence;
    // Set when the image was given as a string key; getImage then answers with a key instead of a
    // position.
    std::uint16_t byKey;
};
// Indexed directly by NodeImage::Slot, so the rows must stay in the order of that enumeration.
constexpr ImageSlotBits kImageBits[4] = {
    {internal::kNodeHasIcon, internal::kNodeExpandedByKey},       // Expanded
    {internal::kNodeHasIcon, internal::kNodeSelectedByKey},       // Selected
    {internal::kNodeHasIcon, internal::kNodeIconByKey},           // Icon
    {internal::kNodeHasThumbnail, internal::kNodeThumbnailByKey}, // Thumbnail
};

// A copy of `value` for client data: a copy that fails is kept as VT_ERROR with its failure.
std::unique_ptr<Variant> clientCopy(const Variant& value)
{
    // The result is never null. A put of client data thus succeeds even when the copy failed, and
    // the failure shows up in the value read back later.
    auto copy = std::make_unique<Variant>();
    HRESULT h = plat::com::VariantCopy(copy.get(), value);
    if (FAILED(h))
        *copy = Variant::error(h);
    return copy;
}

} // namespace

// The image collection exists from the start, so images can be added before a graph is connected.
// It has no owner until Connect.
ArDataStandard::ArDataStandard()
    : m_images(plat::com::makeObject<ArImages>())
{
    addConnectionPoint(&m_asynch);
}

ArDataStandard::~ArDataStandard() = default;

HRESULT ArDataStandard::raise(LONG message) const
{
    // Errors of the data properties name this class as their source. raiseSetup is for the binding
    // and handle interfaces: there the caller names the interface and the installation is the
    // source.
    return reportModuleError(message, IID_IArDataStandard, classSource(CLSID_ArDataStandard));
}

HRESULT ArDataStandard::raiseSetup(LONG message, REFIID iid) const
{
    return reportModuleError(message, iid, kInstallationSource);
}

HRESULT ArDataStandard::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IArDataStandard ? S_OK : S_FALSE;
}

// --- lookups -------------------------------------------------------------------------------

HRESULT ArDataStandard::nodeRecord(NodeId node, NodeDataRecord** record)
{
    // The lookup takes two steps: the graph turns the node ID into a data handle, and the store
    // turns the handle into a record. The store makes a record for a handle that has none yet, so
    // even a get may create one. Each failure, a missing graph included, becomes arInvalidNodeID,
    // and *record must not be used then.
    NodeInfoHandle h = 0;
    if (!m_graphData || FAILED(m_graphData->GetNodeDataHandle(node, &h)) ||
        !(*record = m_records.node(h)))
        return raise(arInvalidNodeID);
    return S_OK;
}

HRESULT ArDataStandard::linkRecord(LinkId link, LinkDataRecord** record)
{
    // Works as nodeRecord does, with the link's handle and arInvalidLinkID. The assignment inside
    // the condition runs only after the graph has delivered a handle.
    NodeInfoHandle h = 0;
    if (!m_graphData || FAILED(m_graphData->GetLinkDataHandle(link, &h)) ||
        !(*record = m_records.link(h)))
        return raise(arInvalidLinkID);
    return S_OK;
}

bool ArDataStandard::isRoot(NodeId node)
{
    NodeId root = 0;
    // Without a graph, or when the graph reports no root, no node counts as the root.
    return m_graph && SUCCEEDED(m_graph->get_Root(&root)) && root == node;
}

HRESULT ArDataStandard::childOf(LONG treeNode, NodeId* child)
{
    if (!m_graph)
        return raise(arInvalidLinkID);
    NodeId parent = 0;
    // The parent is fetched only because the graph delivers both ends together. The graph's own
    // error code is passed on unchanged.
    return m_graph->GetParentChild(treeNode, &parent, child);
}

HRESULT ArDataStandard::childRecord(LONG treeNode, NodeId* child, internal::NodeDataRecord** record)
{
    if (HRESULT h = childOf(treeNode, child); FAILED(h))
        return h;
    // *child is already set at this point, even if the record lookup then fails.
    return nodeRecord(*child, record);
}

// --- client data ---------------------------------------------------------------------------

HRESULT ArDataStandard::get_ClientLinkData(LinkId link, Variant* value)
{
    if (!value)
        return E_POINTER;
    LinkDataRecord* r;
    if (HRESULT h = linkRecord(link, &r); FAILED(h))
        return h;
    const Variant* data = m_records.clientData(*r);
    // A link that never got client data is no error: the caller receives an empty Variant.
    if (!data) {
        value->clear();
        return S_OK;
    }
    // The caller gets a copy of its own, so changing or clearing it does not touch the record.
    return plat::com::VariantCopy(value, *data);
}

HRESULT ArDataStandard::put_ClientLinkData(LinkId link, const Variant& value)
{
    LinkDataRecord* r;
    if (HRESULT h = linkRecord(link, &r); FAILED(h))
        return h;
    // The record takes ownership of the copy through the unique_ptr.
    m_records.setClientData(*r, clientCopy(value));
    return S_OK;
}

HRESULT ArDataStandard::get_ClientNodeData(NodeId node, Variant* value)
{
    if (!value)
        return E_POINTER;
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    const Variant* data = m_records.clientData(*r);
    if (!data) {
        value->clear();
        return S_OK;
    }
    return plat::com::VariantCopy(value, *data);
}

HRESULT ArDataStandard::put_ClientNodeData(NodeId node, const Variant& value)
{
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    m_records.setClientData(*r, clientCopy(value));
    return S_OK;
}

// --- colours -------------------------------------------------------------------------------

HRESULT ArDataStandard::colourIndex(OLE_COLOR value, std::uint8_t* index)
{
    // Records keep a one-byte index into a colour table shared by nodes and links, not the colour
    // itself. A system colour is resolved to its RGB value now, so later changes of the system
    // colours do not reach it. The table is given the value with 0x02 in the top byte: 0x000000FF
    // is looked up as 0x020000FF.
    COLORREF rgb = 0;
    // A value that is no OLE colour at all is refused rather than stored as something else.
    if (FAILED(plat::gdi::OleTranslateColor(value, 0, &rgb)))
        return raise(arInvalidArg);
    *index = m_colours.indexOf((rgb & 0x00FFFFFFu) | 0x02000000u);
    return S_OK;
}

OLE_COLOR ArDataStandard::effectiveColour(const NodeDataRecord& r, Colour which, NodeId node)
{
    // A set global flag makes the record's own index irrelevant. Only the fill has a separate
    // global value for the root; text and quantity use one global for all nodes.
    switch (which) {
    case Colour::Fill:
        if (r.flags & internal::kNodeGlobalFill)
            return isRoot(node) ? m_globals.rootFill : m_globals.fill;
        return m_colours.at(r.fillColour);
    case Colour::Text:
        return (r.flags & internal::kNodeGlobalText) ? m_globals.text : m_colours.at(r.textColour);
    case Colour::Quantity:
        return (r.flags & internal::kNodeGlobalQuantity) ? m_globals.quantity
                                                         : m_colours.at(r.quantityColour);
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

HRESULT ArDataStandard::getColour(NodeId node, Colour which, OLE_COLOR* value)
{
    if (!value)
        return E_POINTER;
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    *value = effectiveColour(*r, which, node);
    return S_OK;
}

HRESULT ArDataStandard::putColour(NodeId node, Colour which, OLE_COLOR value)
{
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    return setColour(*r, which, value);
}

// Works on a record already looked up, so code that holds one can set several values without
// asking the graph each time.
HRESULT ArDataStandard::setColour(NodeDataRecord& record, Colour which, OLE_COLOR value)
{
    NodeDataRecord* r = &record;
    std::uint8_t index;
    // The index is found before the record is touched, so a refused colour leaves both the old
    // colour and the global flag in place.
    if (HRESULT h = colourIndex(value, &index); FAILED(h))
        return h;
    switch (which) {
    case Colour::Fill:
        r->fillColour = index;
        // Without clearing the flag the new index would be stored but never shown, since
        // effectiveColour looks at the flag first. The other two cases do the same with their own
        // flags.
        r->flags &= ~internal::kNodeGlobalFill;
        break;
    case Colour::Text:
        r->textColour = index;
        r->flags &= ~internal::kNodeGlobalText;
        break;
    case Colour::Quantity:
        r->quantityColour = index;
        r->flags &= ~internal::kNodeGlobalQuantity;
        break;
    }
    return S_OK;
}

// The node colour properties differ only in the Colour they pass on. The gets answer the colour in
// effect, which may be a global one, not just what was put on the node.
HRESULT ArDataStandard::get_FillColor(NodeId node, OLE_COLOR* value)
{
    return getColour(node, Colour::Fill, value);
}
HRESULT ArDataStandard::put_FillColor(NodeId node, OLE_COLOR value)
{
    return putColour(node, Colour::Fill, value);
}
HRESULT ArDataStandard::get_TextColor(NodeId node, OLE_COLOR* value)
{
    return getColour(node, Colour::Text, value);
}
HRESULT ArDataStandard::put_TextColor(NodeId node, OLE_COLOR value)
{
    return putColour(node, Colour::Text, value);
}
HRESULT ArDataStandard::get_QuantityColor(NodeId node, OLE_COLOR* value)
{
    return getColour(node, Colour::Quantity, value);
}
HRESULT ArDataStandard::put_QuantityColor(NodeId node, OLE_COLOR value)
{
    return putColour(node, Colour::Quantity, value);
}

// Like the node colours, this answers the colour in effect: the global one until a colour has been
// put on the link.
HRESULT ArDataStandard::get_LinkColor(LinkId link, OLE_COLOR* value)
{
    if (!value)
        return E_POINTER;
    LinkDataRecord* r;
    if (HRESULT h = linkRecord(link, &r); FAILED(h))
        return h;
    *value =
        (r->flags & internal::kLinkGlobalColour) ? m_globals.linkColour : m_colours.at(r->colour);
    return S_OK;
}

HRESULT ArDataStandard::put_LinkColor(LinkId link, OLE_COLOR value)
{
    LinkDataRecord* r;
    if (HRESULT h = linkRecord(link, &r); FAILED(h))
        return h;
    return setLinkColour(*r, value);
}

HRESULT ArDataStandard::setLinkColour(LinkDataRecord& r, OLE_COLOR value)
{
    std::uint8_t index;
    // As in setColour, a refused value returns before the link's colour or flag changes.
    if (HRESULT h = colourIndex(value, &index); FAILED(h))
        return h;
    r.colour = index;
    r.flags &= ~internal::kLinkGlobalColour;
    return S_OK;
}

// --- link style and thickness --------------------------------------------------------------

HRESULT ArDataStandard::get_LinkStyle(LinkId link, LONG* value)
{
    if (!value)
        return E_POINTER;
    LinkDataRecord* r;
    if (HRESULT h = linkRecord(link, &r); FAILED(h))
        return h;
    *value =
        (r->flags & internal::kLinkGlobalStyle) ? m_globals.linkStyle : static_cast<LONG>(r->style);
    return S_OK;
}

HRESULT ArDataStandard::put_LinkStyle(LinkId link, LONG value)
{
    LinkDataRecord* r;
    if (HRESULT h = linkRecord(link, &r); FAILED(h))
        return h;
    setLinkStyle(*r, value);
    return S_OK;
}

void ArDataStandard::setLinkStyle(LinkDataRecord& r, LONG value)
{
    // The style is kept as given, without a range check, unlike the thickness.
    r.style = static_cast<std::uint32_t>(value);
    r.flags &= ~internal::kLinkGlobalStyle;
}

HRESULT ArDataStandard::get_LinkThickness(LinkId link, LONG* value)
{
    if (!value)
        return E_POINTER;
    LinkDataRecord* r;
    if (HRESULT h = linkRecord(link, &r); FAILED(h))
        return h;
    *value =
        (r->flags & internal::kLinkGlobalThickness) ? m_globals.linkThickness : LONG(r->thickness);
    return S_OK;
}

HRESULT ArDataStandard::put_LinkThickness(LinkId link, LONG value)
{
    // A thickness out of range is refused before the link is looked up.
    if (value < 1 || value > 20)
        return raise(arInvalidArg);
    LinkDataRecord* r;
    if (HRESULT h = linkRecord(link, &r); FAILED(h))
        return h;
    return setLinkThickness(*r, value);
}

HRESULT ArDataStandard::setLinkThickness(LinkDataRecord& r, LONG value)
{
    // The range is tested again for callers that reach this with a record in hand. 1 and 20 are
    // accepted, 0 and 21 refused, so the cast to a byte below cannot lose anything.
    if (value < 1 || value > 20)
        return raise(arInvalidArg);
    r.thickness = static_cast<std::uint8_t>(value);
    // From here on the link keeps its own thickness, and a change of the global one no longer
    // affects it until put_UseGlobals sets the flag again.
    r.flags &= ~internal::kLinkGlobalThickness;
    return S_OK;
}

// --- texts ---------------------------------------------------------------------------------

HRESULT ArDataStandard::putText(NodeId node, TextField field, const Bstr& value)
{
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    // A null string is passed on as no text, an empty one as a text of length zero, so getText can
    // return either as it was put.
    if (value.isNull()) {
        m_records.setText(*r, field, nullptr);
    } else {
        // The view points into this local string, which therefore has to live until setText
        // returns.
        const std::string utf8 = value.toUtf8();
        const std::string_view view(utf8);
        m_records.setText(*r, field, &view);
    }
    return S_OK;
}

HRESULT ArDataStandard::PutNodeTextUtf8(NodeId node, DISPID property, const char* bytes,
                                        LONG length)
{
    // Takes UTF-8 directly and so spares the caller a Bstr. The property and the length are
    // checked before the node, so an unknown property gives E_INVALIDARG even for an invalid node.
    TextField field;
    switch (property) {
    case dispidDataText:
        field = TextField::Text;
        break;
    case dispidDataText2:
        field = TextField::Text2;
        break;
    case dispidDataToolTipText:
        field = TextField::ToolTip;
        break;
    case dispidDataTag:
        field = TextField::Tag;
        break;
    default:
        return E_INVALIDARG;
    }
    if (length < 0)
        return E_INVALIDARG;
    // A null pointer is allowed with length 0 and stores an empty text, not an absent one.
    if (!bytes && length > 0)
        return E_POINTER;
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    setTextUtf8(*r, field, std::string_view(bytes ? bytes : "", static_cast<std::size_t>(length)));
    return S_OK;
}

void ArDataStandard::setTextUtf8(NodeDataRecord& r, TextField field, std::string_view utf8)
{
    // Well-formed text is stored as it is, without the detour through UTF-16.
    if (plat::text::isValidUtf8(utf8)) {
        m_records.setText(r, field, &utf8);
        return;
    }
    // The malformed sequences become what a UTF-16 put of the decoded text would store.
    const std::string mended = plat::text::utf16ToUtf8(plat::text::utf8ToUtf16(utf8));
    const std::string_view view(mended);
    m_records.setText(r, field, &view);
}

HRESULT ArDataStandard::getText(NodeId node, TextField field, Bstr* value)
{
    if (!value)
        return E_POINTER;
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    // An absent text comes back as a null Bstr, an empty one as an empty string.
    const std::optional<std::string_view> text = m_records.text(*r, field);
    *value = text ? Bstr::fromUtf8(*text) : Bstr();
    return S_OK;
}

// The text properties differ only in the TextField they pass on; null handling and conversion are
// in getText and putText.
HRESULT ArDataStandard::get_ToolTipText(NodeId node, Bstr* value)
{
    return getText(node, TextField::ToolTip, value);
}
HRESULT ArDataStandard::put_ToolTipText(NodeId node, const Bstr& value)
{
    return putText(node, TextField::ToolTip, value);
}
HRESULT ArDataStandard::get_Tag(NodeId node, Bstr* value)
{
    return getText(node, TextField::Tag, value);
}
HRESULT ArDataStandard::put_Tag(NodeId node, const Bstr& value)
{
    return putText(node, TextField::Tag, value);
}
HRESULT ArDataStandard::get_Text(NodeId node, Bstr* value)
{
    return getText(node, TextField::Text, value);
}
HRESULT ArDataStandard::put_Text(NodeId node, const Bstr& value)
{
    return putText(node, TextField::Text, value);
}
HRESULT ArDataStandard::get_Text2(NodeId node, Bstr* value)
{
    return getText(node, TextField::Text2, value);
}
HRESULT ArDataStandard::put_Text2(NodeId node, const Bstr& value)
{
    return putText(node, TextField::Text2, value);
}

// --- images --------------------------------------------------------------------------------

HRESULT ArDataStandard::putImage(NodeId node, NodeImage::Slot slot, const Variant& value)
{
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    if (!m_images)
        return raise(arFail);
    // -1 stands for no image, both here and in the record.
    LONG position = -1;
    // Only integers and strings name an image. A Variant of another type, an empty one for
    // example, leaves the position at -1 and so removes the slot's image with success.
    const bool translatable = value.vt == VT_I2 || value.vt == VT_I4 || value.vt == VT_BSTR;
    // An unknown key or index is refused before the record is changed, so the slot keeps its
    // former image.
    if (translatable && FAILED(m_images->TranslateIndex(value, &position)))
        return raise(arBadIndex);
    // Positions are kept in 16 bits; one that does not fit could name another image.
    if (position > INT16_MAX)
        return raise(arBadIndex);
    const ImageSlotBits bits = kImageBits[slot];
    // The greatest position that gets here is 32767, so the cast keeps its value.
    m_records.setImagePosition(*r, slot, static_cast<std::int16_t>(position));
    if (position == -1) {
        r->flags &= ~(bits.presence | bits.byKey);
    } else {
        r->flags |= bits.presence;
        // Remembers that the caller used a key, so that getImage can answer with a key too.
        if (value.vt == VT_BSTR)
            r->flags |= bits.byKey;
    }
    return S_OK;
}

HRESULT ArDataStandard::getImage(NodeId node, NodeImage::Slot slot, Variant* value)
{
    if (!value)
        return E_POINTER;
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    const LONG position = m_records.imagePosition(*r, slot);
    // *value works in both directions: the type it has on entry tells which type the caller wants.
    // It must be read before *value is overwritten.
    const VARTYPE asked = value->vt;
    // No image is a success, expressed in the type asked for: -1 for the integer types, a null
    // string for VT_BSTR, otherwise an empty Variant.
    if (position == -1) {
        if (asked == VT_I2)
            *value = Variant(SHORT(-1));
        else if (asked == VT_I4)
            *value = Variant(LONG(-1));
        else if (asked == VT_BSTR)
            *value = Variant(Bstr());
        else
            value->clear();
        return S_OK;
    }
    // The record stores only the position, so the key is looked up afresh and is the one the
    // collection has for it now. It wins over the type asked for: a caller asking for VT_I4 still
    // gets the string.
    if (r->flags & kImageBits[slot].byKey) {
        if (!m_images)
            return raise(arFail);
        Variant key;
        if (FAILED(m_images->TranslateKey(Variant(position), &key)))
            return raise(arFail);
        // A null string means that the image has no key any more; the position is returned
        // instead.
        if (key.vt != VT_BSTR || !key.bstrVal.isNull()) {
            *value = std::move(key);
            return S_OK;
        }
    }
    // The narrowing is harmless because positions are stored in 16 bits. Each type other than
    // VT_I2 gets a LONG.
    if (asked == VT_I2)
        *value = Variant(static_cast<SHORT>(position));
    else
        *value = Variant(position);
    return S_OK;
}

// The image properties differ only in the slot they pass on. For the gets, the type already in
// *value matters, as getImage reads it.
HRESULT ArDataStandard::get_ExpandedIcon(NodeId node, Variant* value)
{
    return getImage(node, NodeImage::Expanded, value);
}
HRESULT ArDataStandard::put_ExpandedIcon(NodeId node, const Variant& value)
{
    return putImage(node, NodeImage::Expanded, value);
}
HRESULT ArDataStandard::get_Icon(NodeId node, Variant* value)
{
    return getImage(node, NodeImage::Icon, value);
}
HRESULT ArDataStandard::put_Icon(NodeId node, const Variant& value)
{
    return putImage(node, NodeImage::Icon, value);
}
HRESULT ArDataStandard::get_SelectedIcon(NodeId node, Variant* value)
{
    return getImage(node, NodeImage::Selected, value);
}
HRESULT ArDataStandard::put_SelectedIcon(NodeId node, const Variant& value)
{
    return putImage(node, NodeImage::Selected, value);
}
HRESULT ArDataStandard::get_Thumbnail(NodeId node, Variant* value)
{
    return getImage(node, NodeImage::Thumbnail, value);
}
HRESULT ArDataStandard::put_Thumbnail(NodeId node, const Variant& value)
{
    return putImage(node, NodeImage::Thumbnail, value);
}

HRESULT ArDataStandard::get_Images(IArImages** value)
{
    if (!value)
        return E_POINTER;
    *value = nullptr;
    if (!m_images)
        return raise(arFail);
    // QueryInterface adds the reference that the caller has to release.
    return m_images->QueryInterface(IArImages::iid, reinterpret_cast<void**>(value));
}

HRESULT ArDataStandard::forEachNodeId(const std::function<HRESULT(NodeId)>& visit)
{
    ComPtr<IArGraphNodes> nodes;
    // The graph is used without a test, so the caller has to make sure one is connected, as
    // ImageIndexReset does.
    if (HRESULT h = m_graph->get_Nodes(nodes.put()); FAILED(h))
        return h;
    ComPtr<IUnknown> unknown;
    if (HRESULT h = nodes->get__NewEnum(unknown.put()); FAILED(h))
        return h;
    ComPtr<IEnumVARIANT> items = unknown.as<IEnumVARIANT>();
    if (!items)
        return raise(arNoInterface);
    Variant item;
    ULONG fetched = 0;
    // The enumerator returns something other than S_OK at its end, and also when it fails; both
    // simply finish the walk.
    while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        Variant id;
        // Items that do not convert to a number, or give one below 1, are skipped rather than
        // treated as errors.
        if (FAILED(plat::com::VariantChangeType(&id, item, 0, VT_I4)) || id.lVal < 1)
            continue;
        // The first failing visit stops the walk, and its code becomes the result.
        if (HRESULT h = visit(id.lVal); FAILED(h))
            return h;
    }
    return S_OK;
}

// Renumbers the nodes' images after the collection removed the image at `index`. A node that
// showed that very image shows none afterwards (as if its property had been put -1): moving it
// to the neighbouring image would show, and write to files, a picture nobody gave it.
HRESULT ArDataStandard::ImageIndexReset(LONG index)
{
    if (index < 0)
        return raise(arInvalidArg);
    if (!m_graph)
        return raise(arInvalidNodeID);
    // The nodes refer to images by position, so each position behind the removed image has to move
    // down by one. A failing node ends the walk and returns before the view is told to redraw.
    const HRESULT walked = forEachNodeId([&](NodeId node) -> HRESULT {
        NodeInfoHandle h = 0;
        if (!m_graphData || FAILED(m_graphData->GetNodeDataHandle(node, &h)))
            return raise(arInvalidNodeID);
        // A node without a record has no images; looking it up would only make one.
        if (m_records.kind(h) == internal::RecordStore::Kind::None)
            return S_OK;
        NodeDataRecord* r = m_records.node(h);
        if (!r)
            return raise(arInvalidNodeID);
        for (NodeImage::Slot slot :
             {NodeImage::Icon, NodeImage::Expanded, NodeImage::Selected, NodeImage::Thumbnail}) {
            const std::int16_t p = m_records.imagePosition(*r, slot);
            if (p == -1)
                continue;
            // With index 2 removed, a slot at 1 stays at 1, one at 2 becomes -1, and one at 3
            // becomes 2.
            if (p == index) {
                m_records.setImagePosition(*r, slot, -1);
                // The key bit must go together with the position, as the slot has no image left
                // for a key to name.
                r->flags &= ~(kImageBits[slot].presence | kImageBits[slot].byKey);
            } else if (p > index) {
                m_records.setImagePosition(*r, slot, static_cast<std::int16_t>(p - 1));
            }
        }
        return S_OK;
    });
    if (FAILED(walked))
        return walked;
    // One redraw of the whole view covers all nodes, so the loop sends no notice for single ones.
    notifyInvalidateView();
    return S_OK;
}

// --- top order, quantity, globals ----------------------------------------------------------

HRESULT ArDataStandard::get_TopOrder(NodeId node, VARIANT_BOOL* value)
{
    if (!value)
        return E_POINTER;
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    *value = (r->flags & internal::kNodeTopOrder) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ArDataStandard::put_TopOrder(NodeId node, VARIANT_BOOL value)
{
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    // Each nonzero value counts as true, not just VARIANT_TRUE; the get answers with VARIANT_TRUE
    // or VARIANT_FALSE only.
    if (value != 0)
        r->flags |= internal::kNodeTopOrder;
    else
        r->flags &= ~internal::kNodeTopOrder;
    return S_OK;
}

HRESULT ArDataStandard::get_QuantityValue(NodeId node, double* value)
{
    if (!value)
        return E_POINTER;
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    *value = r->quantity;
    return S_OK;
}

HRESULT ArDataStandard::put_QuantityValue(NodeId node, double value)
{
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    setQuantity(*r, value);
    return S_OK;
}

void ArDataStandard::setQuantity(NodeDataRecord& r, double value)
{
    // The quantity is kept within 0 to 1 by clamping, not by an error: -0.5 becomes 0 and 1.7
    // becomes 1. NaN needs its own test, since it compares false with both limits and would
    // otherwise be stored.
    if (std::isnan(value) || value < 0.0)
        value = 0.0;
    else if (value > 1.0)
        value = 1.0;
    // Stored in single precision, so a value such as 0.1 reads back as the nearest float, not the
    // exact double that was put.
    r.quantity = static_cast<float>(value);
}

HRESULT ArDataStandard::useGlobalsLink(NodeId node, NodeId parent, LinkDataRecord** link)
{
    // Finds the link whose flags belong to the node under this parent; a parent of 0 means the
    // node's first parent. m_graph is used untested: callers come through nodeRecord first, which
    // fails without a connected graph.
    if (parent == 0) {
        if (HRESULT h = m_graph->get_FirstParent(node, &parent); FAILED(h))
            return h;
    }
    LinkId id = 0;
    if (HRESULT h = m_graph->GetLinkBetween(parent, node, &id); FAILED(h))
        return h;
    return linkRecord(id, link);
}

HRESULT ArDataStandard::get_UseGlobals(NodeId node, NodeId parent, LONG* value)
{
    if (!value)
        return E_POINTER;
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    LONG result = static_cast<LONG>(r->flags & internal::kNodeGlobalMask);
    // The root has no link from a parent, so its answer consists of the node's bits alone. For
    // other nodes the bits of the parent link are merged in.
    if (!isRoot(node)) {
        LinkDataRecord* link;
        if (HRESULT h = useGlobalsLink(node, parent, &link); FAILED(h))
            return h;
        result |= static_cast<LONG>(link->flags & internal::kLinkGlobalMask);
    }
    *value = result;
    return S_OK;
}

HRESULT ArDataStandard::put_UseGlobals(NodeId node, NodeId parent, LONG value)
{
    NodeDataRecord* r;
    if (HRESULT h = nodeRecord(node, &r); FAILED(h))
        return h;
    // Bits are only added, never removed: a value of 0 changes nothing. A single flag is cleared
    // by putting the matching colour, style or thickness. Bits outside the two masks are ignored.
    r->flags |= static_cast<std::uint32_t>(value) & internal::kNodeGlobalMask;
    if (isRoot(node))
        return S_OK;
    LinkDataRecord* link;
    if (HRESULT h = useGlobalsLink(node, parent, &link); FAILED(h))
        return h;
    link->flags |= static_cast<std::uint32_t>(value) & internal::kLinkGlobalMask;
    return S_OK;
}

// --- notifications -------------------------------------------------------------------------

void ArDataStandard::notifyInvalidateView()
{
    // Each connected sink is called in turn, and what it returns is ignored.
    m_asynch.forEach<IArAsynch>([](IArAsynch* sink) { sink->InvalidateView(); });
}

void ArDataStandard::notifyInvalidateNode(NodeId node)
{
    // The node ID is captured by value, as a capture-less lambda like the one above could not pass
    // it on.
    m_asynch.forEach<IArAsynch>([node](IArAsynch* sink) { sink->InvalidateNode(node); });
}

ComPtr<IArDataStandard> createArDataStandard()
{
    // The caller receives the first reference through the interface type and need not know the
    // class. A graph still has to be bound with Connect before nodes or links can be looked up.
    return plat::com::makeObject<ArDataStandard>();
}

} // namespace arbrix
