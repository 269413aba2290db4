// SPDX-License-Identifier: MIT
// The undo records of property changes: one value of the caption, of the whole tree, of one node
// or of one link. Every record works by exchange: it holds one value, and applying it writes that
// value and keeps the one that was there before in its place, so Revert is the same exchange
// again and apply, revert, apply... alternate between the two values.
//
//   UndoManager& undo = doc.undoManager();
//   undo.BeginStep(kUndoChangeNodeColor);
//   undo.AddRecord(std::make_unique<NodeFillColorRecord>(node, 0x020000FF));   // applied here
//
// Colour records keep the document's colour use counts, image records its image use counts (the
// picture leaves the control's images with the key's last use and comes back with its first).
#pragma once

#include <QString>

#include "arbrix/typelib.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "studio/app/docproperties.h"
#include "studio/app/undomanager.h"

namespace arbrix {
struct IArDataStandard;
struct IArPainterStandard;
} // namespace arbrix

namespace qm::studio {

using arbrix::NodeId;

// The colour flag every setter's colour is stored with: a palette-relative RGB value.
inline constexpr OLE_COLOR kPaletteColorFlag = 0x02000000;

namespace internal {

// A record whose Revert is its Apply.
class ExchangeRecord : public UndoRecord {
public:
    void Revert(CQuillmapDoc& doc) override { Apply(doc); }
};

// A colour of the painter exchanged with the held one, use counts kept.
class PainterColorRecord : public ExchangeRecord {
public:
    using Get = HRESULT (arbrix::IArPainterStandard::*)(OLE_COLOR*);
    using Put = HRESULT (arbrix::IArPainterStandard::*)(OLE_COLOR);
    PainterColorRecord(OLE_COLOR color, Get get, Put put);
    void Apply(CQuillmapDoc& doc) override;
    OLE_COLOR held() const { return m_color; }

private:
    OLE_COLOR m_color;
    Get m_get;
    Put m_put;
};

// A 32-bit setting of the painter exchanged with the held one.
class PainterLongRecord : public ExchangeRecord {
public:
    using Get = HRESULT (arbrix::IArPainterStandard::*)(LONG*);
    using Put = HRESULT (arbrix::IArPainterStandard::*)(LONG);
    PainterLongRecord(LONG value, Get get, Put put);
    void Apply(CQuillmapDoc& doc) override;

private:
    LONG m_value;
    Get m_get;
    Put m_put;
};

// A font of the painter: a clone of the font in place with the six held attributes set, put in
// by reference; the attributes of the font it replaced are held next. Weight and character set
// stay those of the font in place.
class PainterFontRecord : public ExchangeRecord {
public:
    using Get = HRESULT (arbrix::IArPainterStandard::*)(IFontDisp**);
    using Put = HRESULT (arbrix::IArPainterStandard::*)(IFontDisp*);
    PainterFontRecord(FontAttributes font, Get get, Put put);
    void Apply(CQuillmapDoc& doc) override;
    const FontAttributes& held() const { return m_font; }

private:
    FontAttributes m_font;
    Get m_get;
    Put m_put;
};

// A string of one node exchanged with the held one.
class NodeStringRecord : public ExchangeRecord {
public:
    using Get = HRESULT (arbrix::IArDataStandard::*)(NodeId, plat::com::Bstr*);
    using Put = HRESULT (arbrix::IArDataStandard::*)(NodeId, const plat::com::Bstr&);
    NodeStringRecord(NodeId node, const QString& text, Get get, Put put);
    void Apply(CQuillmapDoc& doc) override;

private:
    NodeId m_node;
    plat::com::Bstr m_text; // a null string stays null
    Get m_get;
    Put m_put;
};

// Whether a node's or a link's colour follows the painter's global one, exchanged with the
// colour: writing a colour stops the following, and taking the write back starts it again.
class FollowsGlobal {
public:
    explicit FollowsGlobal(LONG mask)
        : m_mask(mask)
    {}
    // Reads whether `node` (shown under `parent`) follows now; call before the write.
    bool read(arbrix::IArDataStandard* data, NodeId node, NodeId parent) const;
    // After the write: follows again when the held state says so; then holds `before`.
    void exchange(arbrix::IArDataStandard* data, NodeId node, NodeId parent, bool before);

private:
    LONG m_mask;
    bool m_follows = false;
};

// A colour of one node exchanged with the held one, use counts kept.
class NodeColorRecord : public ExchangeRecord {
public:
    using Get = HRESULT (arbrix::IArDataStandard::*)(NodeId, OLE_COLOR*);
    using Put = HRESULT (arbrix::IArDataStandard::*)(NodeId, OLE_COLOR);
    NodeColorRecord(NodeId node, OLE_COLOR color, LONG globalMask, Get get, Put put);
    void Apply(CQuillmapDoc& doc) override;

protected:
    NodeId m_node;
    OLE_COLOR m_color;

private:
    FollowsGlobal m_global;
    Get m_get;
    Put m_put;
};

// An icon or thumbnail of one node: the held key, or the 32-bit -1 for none.
class NodeImageRecord : public ExchangeRecord {
public:
    using Get = HRESULT (arbrix::IArDataStandard::*)(NodeId, plat::com::Variant*);
    using Put = HRESULT (arbrix::IArDataStandard::*)(NodeId, const plat::com::Variant&);
    NodeImageRecord(NodeId node, const QString& key, Get get, Put put);
    void Apply(CQuillmapDoc& doc) override;

private:
    NodeId m_node;
    plat::com::Variant m_key;
    Get m_get;
    Put m_put;
};

} // namespace internal

// ---- the caption and the whole tree

class CaptionTextRecord : public internal::ExchangeRecord {
public:
    explicit CaptionTextRecord(const QString& text);
    void Apply(CQuillmapDoc& doc) override;

private:
    plat::com::Bstr m_text;
};

class CaptionColorRecord : public internal::PainterColorRecord {
public:
    explicit CaptionColorRecord(OLE_COLOR color);
};

class CaptionFontRecord : public internal::PainterFontRecord {
public:
    explicit CaptionFontRecord(FontAttributes font);
};

// The painter's node-text font.
class TextFontRecord : public internal::PainterFontRecord {
public:
    explicit TextFontRecord(FontAttributes font);
};

class BackColorRecord : public internal::PainterColorRecord {
public:
    explicit BackColorRecord(OLE_COLOR color);
};

class HighlightColorRecord : public internal::PainterColorRecord {
public:
    explicit HighlightColorRecord(OLE_COLOR color);
};

class SpotlightColorRecord : public internal::PainterColorRecord {
public:
    explicit SpotlightColorRecord(OLE_COLOR color);
};

class QuantityStyleRecord : public internal::PainterLongRecord {
public:
    explicit QuantityStyleRecord(LONG style);
};

// The painter's text size mode.
class TextLengthRecord : public internal::PainterLongRecord {
public:
    explicit TextLengthRecord(LONG mode);
};

// The painter's node arrangement.
class ThumbnailPositionRecord : public internal::PainterLongRecord {
public:
    explicit ThumbnailPositionRecord(LONG arrangement);
};

// The control's layout style.
class LayoutRecord : public internal::ExchangeRecord {
public:
    explicit LayoutRecord(LONG layout);
    void Apply(CQuillmapDoc& doc) override;

private:
    LONG m_layout;
};

// The control's stretch factor.
class StretchFactorRecord : public internal::ExchangeRecord {
public:
    explicit StretchFactorRecord(double stretch);
    void Apply(CQuillmapDoc& doc) override;

private:
    double m_stretch;
};

// The document's base content URL; the control is not touched.
class BaseUrlRecord : public internal::ExchangeRecord {
public:
    explicit BaseUrlRecord(QString url);
    void Apply(CQuillmapDoc& doc) override;

private:
    QString m_url;
};

// ---- one node or one link

class NodeTextRecord : public internal::NodeStringRecord {
public:
    NodeTextRecord(NodeId node, const QString& text);
};

class NodeToolTipRecord : public internal::NodeStringRecord {
public:
    NodeToolTipRecord(NodeId node, const QString& text);
};

// The node's Tag.
class NodeUrlRecord : public internal::NodeStringRecord {
public:
    NodeUrlRecord(NodeId node, const QString& url);
};

class NodeQuantityRecord : public internal::ExchangeRecord {
public:
    NodeQuantityRecord(NodeId node, double quantity);
    void Apply(CQuillmapDoc& doc) override;

private:
    NodeId m_node;
    double m_quantity;
};

// The node's fill colour; for the root the painter's root marker follows it.
class NodeFillColorRecord : public internal::NodeColorRecord {
public:
    NodeFillColorRecord(NodeId node, OLE_COLOR color);
    void Apply(CQuillmapDoc& doc) override;
};

class NodeTextColorRecord : public internal::NodeColorRecord {
public:
    NodeTextColorRecord(NodeId node, OLE_COLOR color);
};

class NodeQuantityColorRecord : public internal::NodeColorRecord {
public:
    NodeQuantityColorRecord(NodeId node, OLE_COLOR color);
};

// The colour of the link from `parent` to `child`, looked up anew on every apply (the link may
// have been removed and made again in between).
class LinkColorRecord : public internal::ExchangeRecord {
public:
    LinkColorRecord(NodeId child, NodeId parent, OLE_COLOR color);
    void Apply(CQuillmapDoc& doc) override;

private:
    NodeId m_child;
    NodeId m_parent;
    OLE_COLOR m_color;
    internal::FollowsGlobal m_global;
};

class NodeIconRecord : public internal::NodeImageRecord {
public:
    NodeIconRecord(NodeId node, const QString& key);
};

class NodeThumbnailRecord : public internal::NodeImageRecord {
public:
    NodeThumbnailRecord(NodeId node, const QString& key);
};

} // namespace qm::studio
