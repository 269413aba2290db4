// SPDX-License-Identifier: MIT
// The property-change records. Each one reads the value in place, writes its held value and keeps
// the one it read; the use counts change only once the write went through, so a failed record
// leaves them as they were.
#include "studio/app/proprecords.h"

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/painter.h"
#include "hostcommon/arx.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/errorinfo.h"
#include "studio/app/doc.h"
#include "studio/app/docinternal.h"

namespace qm::studio {

using internal::bstr;
using internal::check;
using internal::imageKeyText;
using internal::qstr;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Carries out undoable property changes as swaps: Apply writes the value a record holds and keeps
// the one it replaced, so applying the same record again takes the change back. Most of the work
// is in shared bodies for painter colours, numbers and fonts and for node strings, colours and
// images, which reach a property through a getter and a putter given as member pointers. The short
// constructors near the end choose that pair. Values with other needs, such as a link's colour or
// the layout, have an Apply of their own. A missing painter, data or control object ends in a
// ComError before anything is written.
template <class T>
T* required(T* p)
{
    if (!p)
        throw plat::appfw::ComError(E_POINTER);
    return p;
}

arbrix::IArPainterStandard* painterOf(CQuillmapDoc& doc)
{
    return required(doc.painter());
}

arbrix::IArDataStandard* dataOf(CQuillmapDoc& doc)
{
    return required(doc.data());
}

// Having the control object is not enough: one that is not bound is refused with the same
// E_POINTER as a missing one.
CArX& controlOf(CQuillmapDoc& doc)
{
    CArX* arx = required(doc.arx());
    if (!arx->isBound())
        throw plat::appfw::ComError(E_POINTER);
    return *arx;
}

// The palette-relative form of a setter's colour.
OLE_COLOR stored(OLE_COLOR color)
{
    // Only colours given to a constructor pass through here. A colour read back by Apply is kept
    // exactly as read, so undo restores it bit for bit.
    return color | kPaletteColorFlag;
}

// The use counts after `written` replaced `read`.
void exchangeUses(CQuillmapDoc& doc, OLE_COLOR read, OLE_COLOR written)
{
    doc.ReleaseColor(read);
    doc.UseColor(written);
}

// An image key as the control takes it: the key, or -1 for none.
Variant keyValue(const QString& key)
{
    return key.isEmpty() ? Variant(LONG(-1)) : Variant(bstr(key));
}

// The key a node's image property names; empty for none (null, empty, -1).
QString namedKey(const Variant& value)
{
    // Only a string counts as a key. A number gives an empty key, so no image use is counted for
    // it.
    return value.vt == VT_BSTR ? qstr(value.bstrVal) : QString();
}

} // namespace

// Weight and character set are not among the attributes read. They survive a font change only
// because PainterFontRecord works on a clone of the font in place.
FontAttributes FontAttributes::of(IFont* font)
{
    required(font);
    FontAttributes a;
    Bstr name;
    check(font->get_Name(&name));
    a.name = qstr(name);
    check(font->get_Size(&a.size));
    BOOL flag = FALSE;
    check(font->get_Bold(&flag));
    a.bold = flag;
    check(font->get_Italic(&flag));
    a.italic = flag;
    check(font->get_Underline(&flag));
    a.underline = flag;
    check(font->get_Strikethrough(&flag));
    a.strikethrough = flag;
    return a;
}

namespace internal {

// ---- painter values

PainterColorRecord::PainterColorRecord(OLE_COLOR color, Get get, Put put)
    : m_color(stored(color))
    , m_get(get)
    , m_put(put)
{}

// With A in the painter and B in the record, the first Apply writes B and keeps A, and the second
// writes A and keeps B. The member changes last, so when the getter or the putter fails the record
// still holds its value and can be applied again.
void PainterColorRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArPainterStandard* painter = painterOf(doc);
    OLE_COLOR read = 0;
    check((painter->*m_get)(&read));
    check((painter->*m_put)(m_color));
    exchangeUses(doc, read, m_color);
    m_color = read;
}

// Getter and putter must belong to the same property. With a mixed pair, undo would write one
// property's old value into another.
PainterLongRecord::PainterLongRecord(LONG value, Get get, Put put)
    : m_value(value)
    , m_get(get)
    , m_put(put)
{}

void PainterLongRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArPainterStandard* painter = painterOf(doc);
    LONG read = 0;
    check((painter->*m_get)(&read));
    check((painter->*m_put)(m_value));
    m_value = read;
}

PainterFontRecord::PainterFontRecord(FontAttributes font, Get get, Put put)
    : m_font(std::move(font))
    , m_get(get)
    , m_put(put)
{}

void PainterFontRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArPainterStandard* painter = painterOf(doc);
    ComPtr<IFontDisp> current;
    check((painter->*m_get)(current.put()));
    const ComPtr<IFont> font = current.as<IFont>();
    // This throws E_POINTER for a null font, so the Clone below is reached only with a real one.
    const FontAttributes read = FontAttributes::of(font.get());
    ComPtr<IFont> clone;
    // All edits go to the clone, so the painter's own font object stays as it was if one of the
    // puts fails. The painter changes only at the final putter call, which hands it the finished
    // font.
    check(font->Clone(clone.put()));
    required(clone.get());
    check(clone->put_Name(bstr(m_font.name)));
    check(clone->put_Size(m_font.size));
    // Putting Bold sets the weight to 700 or 400: leave a weight that already says the same.
    if (read.bold != m_font.bold)
        check(clone->put_Bold(m_font.bold));
    check(clone->put_Italic(m_font.italic));
    check(clone->put_Underline(m_font.underline));
    check(clone->put_Strikethrough(m_font.strikethrough));
    const ComPtr<IFontDisp> cloneDisp = clone.as<IFontDisp>();
    check((painter->*m_put)(required(cloneDisp.get())));
    m_font = read;
}

// ---- node values

NodeStringRecord::NodeStringRecord(NodeId node, const QString& text, Get get, Put put)
    : m_node(node)
    , m_text(bstr(text))
    , m_get(get)
    , m_put(put)
{}

// The text is held as a Bstr, ready for the putter, and the one read is moved in rather than
// copied. An empty text is written like any other.
void NodeStringRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArDataStandard* data = dataOf(doc);
    Bstr read;
    check((data->*m_get)(m_node, &read));
    check((data->*m_put)(m_node, m_text));
    m_text = std::move(read);
}

// Reports whether the node took this property from the global setting. Callers ask before they
// write their colour, so the answer describes the state to be restored by undo.
bool FollowsGlobal::read(arbrix::IArDataStandard* data, NodeId node, NodeId parent) const
{
    LONG flags = 0;
    // A node without a parent has no link bits to read; its own bits then count as not set.
    if (FAILED(data->get_UseGlobals(node, parent, &flags))) {
        // The failure is expected here, so its error object is dropped. Left in place, it could be
        // taken for the description of a later, unrelated error.
        plat::com::clearErrorInfo();
        return false;
    }
    return (flags & m_mask) != 0;
}

// Called after the colour is put. If the value just written had come with a set bit, the bit is
// set again; otherwise the link bits are not written here. Then `before` is kept for the next
// Apply. For a node that followed the global colour, the change stores true, and undo puts back
// the old colour and then the bit.
void FollowsGlobal::exchange(arbrix::IArDataStandard* data, NodeId node, NodeId parent, bool before)
{
    if (m_follows)
        check(data->put_UseGlobals(node, parent, m_mask));
    m_follows = before;
}

// The mask must be the one for the colour that the getter and putter handle, or undo would restore
// the link bit of a different colour.
NodeColorRecord::NodeColorRecord(NodeId node, OLE_COLOR color, LONG globalMask, Get get, Put put)
    : m_node(node)
    , m_color(stored(color))
    , m_global(globalMask)
    , m_get(get)
    , m_put(put)
{}

// The bits are asked for with parent 0, as a node's colour, unlike a link's, is not tied to a
// particular parent.
void NodeColorRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArDataStandard* data = dataOf(doc);
    OLE_COLOR read = 0;
    check((data->*m_get)(m_node, &read));
    const bool followed = m_global.read(data, m_node, 0);
    check((data->*m_put)(m_node, m_color));
    m_global.exchange(data, m_node, 0, followed);
    exchangeUses(doc, read, m_color);
    m_color = read;
}

NodeImageRecord::NodeImageRecord(NodeId node, const QString& key, Get get, Put put)
    : m_node(node)
    , m_key(keyValue(key))
    , m_get(get)
    , m_put(put)
{}

// Going from key "a" to "b" adds a use of "b", writes the property, then releases "a". When both
// keys are equal neither call is made and the counts stay. Going to none only releases, and coming
// from none only adds.
void NodeImageRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArDataStandard* data = dataOf(doc);
    Variant read;
    check((data->*m_get)(m_node, &read));
    const QString before = namedKey(read);
    const QString after = namedKey(m_key);
    // The new key's picture must be in the control's images before the node names it.
    if (!after.isEmpty() && after != before)
        doc.UseImage(after, true);
    try {
        check((data->*m_put)(m_node, m_key));
    } catch (...) {
        // Takes back the use added above, under the same condition, so a refused write leaves the
        // counts balanced. The record still holds its key, and the error goes on to the caller.
        if (!after.isEmpty() && after != before)
            doc.ReleaseImage(after, true);
        throw;
    }
    // The old key is released only now that the node no longer names it. Released before the
    // write, its picture could be gone while the node still needed it, or after a write that
    // failed.
    if (!before.isEmpty() && after != before)
        doc.ReleaseImage(before, true);
    // What the node had for none (nothing, an empty key) is put back as -1.
    m_key = before.isEmpty() && imageKeyText(read).isEmpty() ? Variant(LONG(-1)) : read;
}

} // namespace internal

// ---- the caption and the whole tree

CaptionTextRecord::CaptionTextRecord(const QString& text)
    : m_text(bstr(text))
{}

void CaptionTextRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArPainterStandard* painter = painterOf(doc);
    Bstr read;
    check(painter->get_Caption(&read));
    check(painter->put_Caption(m_text));
    m_text = std::move(read);
}

CaptionColorRecord::CaptionColorRecord(OLE_COLOR color)
    : PainterColorRecord(color, &arbrix::IArPainterStandard::get_CaptionColor,
                         &arbrix::IArPainterStandard::put_CaptionColor)
{}

// Fonts are set through putref because the property takes an object reference, here the clone made
// in Apply.
CaptionFontRecord::CaptionFontRecord(FontAttributes font)
    : PainterFontRecord(std::move(font), &arbrix::IArPainterStandard::get_CaptionFont,
                        &arbrix::IArPainterStandard::putref_CaptionFont)
{}

TextFontRecord::TextFontRecord(FontAttributes font)
    : PainterFontRecord(std::move(font), &arbrix::IArPainterStandard::get_Font,
                        &arbrix::IArPainterStandard::putref_Font)
{}

BackColorRecord::BackColorRecord(OLE_COLOR color)
    : PainterColorRecord(color, &arbrix::IArPainterStandard::get_BackColor,
                         &arbrix::IArPainterStandard::put_BackColor)
{}

HighlightColorRecord::HighlightColorRecord(OLE_COLOR color)
    : PainterColorRecord(color, &arbrix::IArPainterStandard::get_HighlightColor,
                         &arbrix::IArPainterStandard::put_HighlightColor)
{}

SpotlightColorRecord::SpotlightColorRecord(OLE_COLOR color)
    : PainterColorRecord(color, &arbrix::IArPainterStandard::get_SpotlightColor,
                         &arbrix::IArPainterStandard::put_SpotlightColor)
{}

QuantityStyleRecord::QuantityStyleRecord(LONG style)
    : PainterLongRecord(style, &arbrix::IArPainterStandard::get_QuantityStyle,
                        &arbrix::IArPainterStandard::put_QuantityStyle)
{}

// The value goes to the painter's TextSizeMode, a property named differently from the record.
TextLengthRecord::TextLengthRecord(LONG mode)
    : PainterLongRecord(mode, &arbrix::IArPainterStandard::get_TextSizeMode,
                        &arbrix::IArPainterStandard::put_TextSizeMode)
{}

// Here too the names differ: what is read and written is the painter's NodeArrangement.
ThumbnailPositionRecord::ThumbnailPositionRecord(LONG arrangement)
    : PainterLongRecord(arrangement, &arbrix::IArPainterStandard::get_NodeArrangement,
                        &arbrix::IArPainterStandard::put_NodeArrangement)
{}

LayoutRecord::LayoutRecord(LONG layout)
    : m_layout(layout)
{}

// Layout belongs to the control rather than the painter, so this goes through controlOf and needs
// a bound control. The getter returns the value itself, so there is no result code to check.
void LayoutRecord::Apply(CQuillmapDoc& doc)
{
    CArX& control = controlOf(doc);
    const LONG read = control.GetLayoutStyle();
    control.SetLayoutStyle(m_layout);
    m_layout = read;
}

StretchFactorRecord::StretchFactorRecord(double stretch)
    : m_stretch(stretch)
{}

// The old factor is kept as the double the control returned, without rounding, so undo gives back
// the same figure.
void StretchFactorRecord::Apply(CQuillmapDoc& doc)
{
    CArX& control = controlOf(doc);
    const double read = control.GetStretchFactor();
    control.SetStretchFactor(m_stretch);
    m_stretch = read;
}

BaseUrlRecord::BaseUrlRecord(QString url)
    : m_url(std::move(url))
{}

// The base URL is kept by the document itself, so this record works without a painter, data or
// control object.
void BaseUrlRecord::Apply(CQuillmapDoc& doc)
{
    QString read = doc.baseContentUrl();
    doc.setBaseContentUrl(m_url);
    m_url = std::move(read);
}

// ---- one node or one link

NodeTextRecord::NodeTextRecord(NodeId node, const QString& text)
    : NodeStringRecord(node, text, &arbrix::IArDataStandard::get_Text,
                       &arbrix::IArDataStandard::put_Text)
{}

NodeToolTipRecord::NodeToolTipRecord(NodeId node, const QString& text)
    : NodeStringRecord(node, text, &arbrix::IArDataStandard::get_ToolTipText,
                       &arbrix::IArDataStandard::put_ToolTipText)
{}

// A node's URL is stored in its Tag, so this record changes the same property that other users of
// the Tag read.
NodeUrlRecord::NodeUrlRecord(NodeId node, const QString& url)
    : NodeStringRecord(node, url, &arbrix::IArDataStandard::get_Tag,
                       &arbrix::IArDataStandard::put_Tag)
{}

NodeQuantityRecord::NodeQuantityRecord(NodeId node, double quantity)
    : m_node(node)
    , m_quantity(quantity)
{}

void NodeQuantityRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::IArDataStandard* data = dataOf(doc);
    double read = 0;
    check(data->get_QuantityValue(m_node, &read));
    check(data->put_QuantityValue(m_node, m_quantity));
    m_quantity = read;
}

NodeFillColorRecord::NodeFillColorRecord(NodeId node, OLE_COLOR color)
    : NodeColorRecord(node, color, arbrix::arUseGlobalFillColor,
                      &arbrix::IArDataStandard::get_FillColor,
                      &arbrix::IArDataStandard::put_FillColor)
{}

void NodeFillColorRecord::Apply(CQuillmapDoc& doc)
{
    // Saved first, because the base Apply swaps m_color for the old colour. The root marker must
    // get the colour just written, which on undo is the earlier fill.
    const OLE_COLOR written = m_color;
    NodeColorRecord::Apply(doc);
    NodeId root = 0;
    check(required(doc.graph())->get_Root(&root));
    // The root is looked up at each Apply, so the marker follows whichever node is the root at
    // that moment. For other nodes the painter is not touched.
    if (m_node == root)
        check(painterOf(doc)->put_RootMarkerColor(written));
}

NodeTextColorRecord::NodeTextColorRecord(NodeId node, OLE_COLOR color)
    : NodeColorRecord(node, color, arbrix::arUseGlobalTextColor,
                      &arbrix::IArDataStandard::get_TextColor,
                      &arbrix::IArDataStandard::put_TextColor)
{}

NodeQuantityColorRecord::NodeQuantityColorRecord(NodeId node, OLE_COLOR color)
    : NodeColorRecord(node, color, arbrix::arUseGlobalQuantityColor,
                      &arbrix::IArDataStandard::get_QuantityColor,
                      &arbrix::IArDataStandard::put_QuantityColor)
{}

LinkColorRecord::LinkColorRecord(NodeId child, NodeId parent, OLE_COLOR color)
    : m_child(child)
    , m_parent(parent)
    , m_color(stored(color))
    , m_global(arbrix::arUseGlobalLinkColor)
{}

void LinkColorRecord::Apply(CQuillmapDoc& doc)
{
    arbrix::LinkId link = 0;
    // The record holds the two nodes, not the link's id, and finds the link anew each time. Mind
    // the order: this call takes parent then child, while the constructor and FollowsGlobal take
    // child then parent. All are NodeIds, so the compiler would not notice a swap.
    check(required(doc.graph())->GetLinkBetween(m_parent, m_child, &link));
    arbrix::IArDataStandard* data = dataOf(doc);
    OLE_COLOR read = 0;
    check(data->get_LinkColor(link, &read));
    const bool followed = m_global.read(data, m_child, m_parent);
    check(data->put_LinkColor(link, m_color));
    m_global.exchange(data, m_child, m_parent, followed);
    exchangeUses(doc, read, m_color);
    m_color = read;
}

NodeIconRecord::NodeIconRecord(NodeId node, const QString& key)
    : NodeImageRecord(node, key, &arbrix::IArDataStandard::get_Icon,
                      &arbrix::IArDataStandard::put_Icon)
{}

// Icon and thumbnail count their pictures through the same calls, so a key that a node uses for
// both has a use added for each.
NodeThumbnailRecord::NodeThumbnailRecord(NodeId node, const QString& key)
    : NodeImageRecord(node, key, &arbrix::IArDataStandard::get_Thumbnail,
                      &arbrix::IArDataStandard::put_Thumbnail)
{}

} // namespace qm::studio
