// SPDX-License-Identifier: MIT
// ArPainterStandard: the control's painter component. It owns every drawing setting, draws the
// background and caption, the links and the nodes onto a canvas, and remembers the regions it
// painted for hit tests. The walker drives it through IArPaint and IArPaintBatch; the control
// sets it up through IArPainterSetup; clients reach its settings as IArPainterStandard.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arbrix/painter.h"
#include "control/interfaces/paint.h"
#include "control/interfaces/paintbatch.h"
#include "control/interfaces/paintdata.h"
#include "control/interfaces/paintersetup.h"
#include "control/interfaces/painttext.h"
#include "control/interfaces/painthittest.h"
#include "control/painter/hitregions.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/gdi/canvas.h"

namespace arbrix {

namespace internal {
// Paints in passes: BeginDraw stores the mode, empties the node queue and the painted regions,
// switches the canvas to banded writes and runs prepare. DrawBackground then stores the view
// rectangle, which DrawLink measures each link's box against, so the background has to come before
// the links. DrawLink also looks back at the link drawn just before it, which makes the order of
// links matter. EndDraw replays the queued nodes through DrawNode and ends the banded writes. Text
// rectangles and hit tests draw nothing; they search the regions, which stay until the next
// BeginDraw or ResetDraw.
extern const plat::com::DispatchTable kPainterStandardTable;

// Pixel sizes of a node's parts for one pass (device-scale units already applied).
struct PartSizes {
    int baseW = 0, baseH = 0;             // base box (plus/minus box before halving)
    int thermoTextW = 0, thermoTextH = 0; // text box with a thermometer
    int thermoIconW = 0, thermoIconH = 0; // icon box with a thermometer
    int markW = 0, markH = 0;             // spotlight-only mark and tiny node
    int dotW = 0, dotH = 0;               // node drawn as a point
};

// The boxes of one node drawn in full, as floats (x, y, w, h).
struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    double right() const { return x + w; }
    double bottom() const { return y + h; }
};
// layoutRow and placeRow are const and receive this by non-const reference, so a node's geometry
// is their output and never becomes painter state that could leak into the next node.
struct NodeLayout {
    Box icon, text, thumbnail, mark, quantity, plusMinus;
    double rowWidth = 0;
};
} // namespace internal

// Queue, regions, mode and last link live in the object itself, so one painter serves one pass at
// a time: a second BeginDraw before EndDraw throws away the nodes still queued by the first.
class ArPainterStandard final
    : public plat::com::Object<ArPainterStandard, ISupportErrorInfo, IArPainterSetup, IArPaint,
                               IArPaintHitTest, IArPaintBatch,
                               plat::com::DispatchImpl<ArPainterStandard, IArPainterStandard,
                                                       internal::kPainterStandardTable>> {
public:
    ArPainterStandard();
    ~ArPainterStandard() override;

    // ---- ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // ---- IArPainterSetup
    HRESULT ConnectData(IUnknown* data) override;
    HRESULT GetCaption(plat::com::Bstr* caption) override;
    HRESULT GetColors(OLE_COLOR* back, OLE_COLOR* fore, OLE_COLOR* fill,
                      OLE_COLOR* quantity) override;
    HRESULT GetFont(IDispatch** font) override;
    HRESULT GetStyles(LONG* appearance, LONG* linkStyle, LONG* linkShape, LONG* style) override;
    HRESULT SetCaption(const plat::com::Bstr& caption) override;
    HRESULT SetColors(OLE_COLOR back, OLE_COLOR fore, OLE_COLOR fill, OLE_COLOR quantity) override;
    HRESULT SetFont(IUnknown* font) override;
    HRESULT SetStyles(LONG appearance, LONG linkStyle, LONG linkShape, LONG style) override;
    HRESULT GetPaletteColors(std::unique_ptr<OLE_COLOR[]>* colours, BYTE* count) override;
    HRESULT DisconnectData() override;
    HRESULT GetTextSizeMode(LONG* mode) override;
    HRESULT SetTextSizeMode(LONG mode) override;

    // ---- IArPaint
    HRESULT DrawBackground(HDC hdc, float x, float y, float w, float h) override;
    // Answers from the newest region recorded for the node under arHitText, so it reflects what
    // was last painted, not the current settings. A node with no such region gets four zeros and
    // S_FALSE, which still passes a SUCCEEDED check; a style without arText is reported as
    // arNoTextData.
    HRESULT GetTextRect(TreeNodeId node, float* x, float* y, float* w, float* h) override;
    // Draws an arc only if the ends lie more than a tenth of the box apart on one axis and the box
    // exceeds a tenth of the view on both. In an 800 x 600 view a 100 x 70 box passes (0.125 and
    // 0.117) and ends 15 apart across give 0.15, so it curves; a 70 wide box gives 0.0875 and
    // stays straight. A side of 8000 or more also forces a line, but with flag bit 4 both sides
    // must reach it. That bit skips the comparison with the previous link too.
    HRESULT DrawLink(HDC hdc, TreeNodeId link, float boxX, float boxY, float boxW, float boxH,
                     float x1, float y1, float x2, float y2, LONG flags) override;
    HRESULT DrawNode(HDC hdc, TreeNodeId node, float x, float y, float spaceX, float spaceY,
                     float spaceW, float spaceH, LONG flags) override;

    // ---- IArPaintHitTest
    HRESULT HitTest(float x, float y, TreeNodeId* node) override;
    // Returns S_FALSE, not an error, when the point misses the node's regions, so callers must
    // compare with S_OK rather than test for failure.
    HRESULT HitTestNode(float x, float y, TreeNodeId node, LONG* flags) override;

    // ---- IArPaintBatch
    HRESULT BeginDraw(HDC hdc, LONG mode) override;
    // Leaves m_mode and the canvas's banded writes as they are. Called in mid-pass, it drops the
    // queued nodes without painting them.
    HRESULT ResetDraw() override;
    // Stops at the first node that fails and returns that result, yet still ends the banded writes
    // when the handle yields a canvas. The queue is left filled, so a second call without a reset
    // would paint the same nodes again.
    HRESULT EndDraw(HDC hdc) override;

    // ---- IArPainterStandard
    HRESULT CreateDragImage(NodeId node, IPictureDisp** image) override;
    HRESULT get_Appearance(LONG* value) override { return get(value, m_appearance); }
    HRESULT put_Appearance(LONG value) override;
    HRESULT get_BackColor(OLE_COLOR* value) override { return get(value, m_back); }
    HRESULT put_BackColor(OLE_COLOR value) override;
    HRESULT get_Caption(plat::com::Bstr* value) override;
    HRESULT put_Caption(const plat::com::Bstr& value) override;
    HRESULT get_CaptionColor(OLE_COLOR* value) override { return get(value, m_captionColor); }
    HRESULT put_CaptionColor(OLE_COLOR value) override;
    HRESULT get_CaptionFont(IFontDisp** value) override;
    HRESULT putref_CaptionFont(IFontDisp* value) override;
    HRESULT get_Font(IFontDisp** value) override;
    HRESULT putref_Font(IFontDisp* value) override;
    HRESULT get_ForeColor(OLE_COLOR* value) override { return get(value, m_fore); }
    HRESULT put_ForeColor(OLE_COLOR value) override;
    HRESULT get_FillColor(OLE_COLOR* value) override { return get(value, m_fill); }
    HRESULT put_FillColor(OLE_COLOR value) override;
    HRESULT get_HighlightColor(OLE_COLOR* value) override { return get(value, m_highlight); }
    HRESULT put_HighlightColor(OLE_COLOR value) override;
    HRESULT get_LinkColor(OLE_COLOR* value) override { return get(value, m_linkColor); }
    HRESULT put_LinkColor(OLE_COLOR value) override;
    HRESULT get_LinkShape(LONG* value) override { return get(value, m_linkShape); }
    HRESULT put_LinkShape(LONG value) override;
    HRESULT get_LinkStyle(LONG* value) override { return get(value, m_linkStyle); }
    HRESULT put_LinkStyle(LONG value) override;
    HRESULT get_LinkThickness(LONG* value) override { return get(value, m_linkThickness); }
    HRESULT put_LinkThickness(LONG value) override;
    HRESULT get_MaxChars(LONG* value) override { return get(value, m_maxChars); }
    HRESULT put_MaxChars(LONG value) override;
    HRESULT get_NChars(LONG* value) override { return get(value, m_nChars); }
    HRESULT put_NChars(LONG value) override;
    HRESULT get_NodeArrangement(LONG* value) override { return get(value, m_nodeArrangement); }
    HRESULT put_NodeArrangement(LONG value) override;
    HRESULT get_RootMarkerColor(OLE_COLOR* value) override { return get(value, m_rootMarker); }
    HRESULT put_RootMarkerColor(OLE_COLOR value) override;
    // Cannot use the shared get(): the field is a BYTE, and casting it gives 0 to 255, never the
    // -1 that VARIANT_TRUE stands for.
    HRESULT get_ShowNodeArea(VARIANT_BOOL* value) override;
    HRESULT put_ShowNodeArea(VARIANT_BOOL value) override;
    HRESULT get_QuantityStyle(LONG* value) override { return get(value, m_quantityStyle); }
    HRESULT put_QuantityStyle(LONG value) override;
    HRESULT get_SpotlightColor(OLE_COLOR* value) override { return get(value, m_spotlight); }
    HRESULT put_SpotlightColor(OLE_COLOR value) override;
    HRESULT get_Style(LONG* value) override { return get(value, m_style); }
    HRESULT put_Style(LONG value) override;
    HRESULT get_QuantityColor(OLE_COLOR* value) override { return get(value, m_quantityColor); }
    HRESULT put_QuantityColor(OLE_COLOR value) override;
    HRESULT get_TextSizeMode(LONG* value) override { return get(value, m_textSizeMode); }
    HRESULT put_TextSizeMode(LONG value) override;
    HRESULT get_TextToDisplay(LONG* value) override { return get(value, m_textToDisplay); }
    HRESULT put_TextToDisplay(LONG value) override;

    // The part sizes and device scale of the current pass (tests and the benchmark read them).
    const internal::PartSizes& partSizes() const { return m_sizes; }
    // Whole-number scale applied to margins and pens. DrawLink averages both axes with integer
    // division: a solid link of thickness 3 at scales 2 and 3 gets 3 * (5 / 2) = 6 pixels. Dotted
    // links keep their unscaled thickness.
    int scaleX() const { return m_sx; }
    int scaleY() const { return m_sy; }
    int referenceWidth() const { return m_refWidth; }
    // A live reference, not a snapshot: the next BeginDraw or ResetDraw empties it under the
    // reader.
    const internal::HitRegions& regions() const { return m_regions; }

private:
    // Shared by the plain getters. The cast lets the property's type differ from the field's, and
    // a null target is refused before anything is written.
    template <class T, class U>
    static HRESULT get(T* out, const U& v)
    {
        if (!out)
            return E_POINTER;
        *out = static_cast<T>(v);
        return S_OK;
    }

    // Settings.
    enum PaletteSlot {
        slotCaption = 0,
        slotRootMarker = 1,
        slotBack = 2,
        slotFore = 3,
        slotSpotlight = 4,
        slotHighlight = 7,
        slotQuantity = 8,
        slotFill = 9,
        slotLink = 10,
    };
    HRESULT putColour(OLE_COLOR value, OLE_COLOR& field, int slot, bool pushGlobals);
    HRESULT invalidArg();
    void pushGlobals();
    HRESULT storeFontCopy(IFontDisp* value, plat::com::ComPtr<IFont>& slot);
    HRESULT handOutFontCopy(const plat::com::ComPtr<IFont>& font, IFontDisp** value);

    // Drawing support.
    HRESULT prepare(plat::gdi::Canvas* c);
    HBRUSH cachedBrush(COLORREF colour);
    // The cache owns the pen. DrawLink selects it, puts the old pen back and deletes nothing;
    // deleting it there would leave a dead handle for the next link of the same look.
    HPEN cachedPen(int style, int width, COLORREF colour);
    // Returns the font that was selected before, possibly null. The caller has to select it back
    // when it is not null, as DrawBackground does.
    HGDIOBJ selectNodeFont(plat::gdi::Canvas* c, const plat::com::ComPtr<IFont>& font);
    // The mask decides who finds the region later: a label must be recorded with arHitText or
    // GetTextRect will not see it.
    void record(TreeNodeId node, int shape, LONG mask, double x, double y, double w, double h);
    // Bit 0 of the mode given to BeginDraw turns this off: modes 0 and 2 record, 1 and 3 do not.
    bool recording() const { return !(m_mode & 1); }
    void strip(plat::gdi::Canvas* c, const RECT& r, COLORREF colour);
    void opaqueFrame(plat::gdi::Canvas* c, const RECT& r, int fw, int fh, COLORREF colour);
    void frameAround(plat::gdi::Canvas* c, const RECT& r, int fw, int fh, COLORREF colour);
    void ring(plat::gdi::Canvas* c, const RECT& r, int mx, int my, COLORREF colour);
    void dottedOutline(plat::gdi::Canvas* c, const RECT& r, COLORREF colour);
    void duplicateCue(plat::gdi::Canvas* c, const RECT& grown, LONG flags);
    LONG himetricToLogical(plat::gdi::Canvas* c, LONG himetric, bool vertical) const;
    HRESULT fetchPicture(TreeNodeId node, LONG flags, bool thumbnail,
                         plat::com::ComPtr<IPicture>* out);

    // Node drawing.
    struct NodeInput {
        // EndDraw draws each queued node on the handle stored here, not on the one it is passed,
        // so this handle must stay valid until the pass ends.
        HDC hdc;
        TreeNodeId node;
        float x, y, spaceX, spaceY, spaceW, spaceH;
        LONG flags;
    };
    struct NodeColours {
        COLORREF fill = 0, quantity = 0, text = 0;
        double value = 0;
        LONG bits = 0;
    };
    HRESULT drawNodeSmall(plat::gdi::Canvas* c, const NodeInput& in, const NodeColours& col);
    HRESULT drawNodeFull(plat::gdi::Canvas* c, const NodeInput& in, const NodeColours& col);
    void layoutRow(plat::gdi::Canvas* c, const NodeInput& in, double k, bool iconDrawn,
                   std::string_view text, internal::NodeLayout& lay) const;
    void placeRow(const NodeInput& in, double centreY, bool iconDrawn, bool withThumbnail,
                  internal::NodeLayout& lay) const;
    void paintTinyNode(plat::gdi::Canvas* c, const RECT& r, LONG flags, COLORREF fill);
    void paintSpotlight(plat::gdi::Canvas* c, const RECT& r, LONG flags, bool full);
    void paintIcon(plat::gdi::Canvas* c, const RECT& r, LONG flags, COLORREF fill, IPicture* pic);
    void paintThumbnail(plat::gdi::Canvas* c, const RECT& r, LONG flags, COLORREF backdrop,
                        IPicture* pic);
    void paintText(plat::gdi::Canvas* c, const RECT& r, LONG flags, COLORREF fill,
                   COLORREF textColour, std::string_view text);
    void paintPlusMinus(plat::gdi::Canvas* c, const RECT& r, LONG flags, COLORREF fill);
    void paintSurrogateCue(plat::gdi::Canvas* c, const RECT& r, COLORREF fill);
    void paintThermometer(plat::gdi::Canvas* c, const RECT& r, double value, COLORREF colour);
    void paintWafer(plat::gdi::Canvas* c, const internal::NodeLayout& lay, const NodeInput& in,
                    bool iconDrawn, bool thumbDrawn, double value, COLORREF colour);

    // Settings and their defaults.
    LONG m_appearance = 1;
    // Colours are kept as OLE_COLOR and go through OleTranslateColor before drawing. A top byte of
    // 02 marks a palette-relative RGB, followed by blue, green and red: 0x0200FFFF has blue 0,
    // green 255 and red 255, which is yellow.
    OLE_COLOR m_back = 0x02FFFFFF;
    // No value and an empty string both draw nothing. The text box is inset 16 scaled pixels at
    // the left and top and 32 at the right and bottom, so a view 800 wide from x = 0 at scale 1
    // gives it 16 to 768.
    std::optional<std::string> m_caption{"Arbrix 2.1"};
    OLE_COLOR m_captionColor = 0x02000000;
    plat::com::ComPtr<IFont> m_captionFont;
    plat::com::ComPtr<IFont> m_font;
    OLE_COLOR m_fore = 0x0200FFFF;
    OLE_COLOR m_fill = 0x02000000;
    OLE_COLOR m_fillUntranslated = 0x02000000;
    OLE_COLOR m_highlight = 0x020000FF;
    // DrawLink does not read this, nor the style and thickness below; it asks m_data for the
    // values of each link.
    OLE_COLOR m_linkColor = 0x02808080;
    // Even arAlwaysCurves only permits arcs, since a link still has to pass DrawLink's size tests.
    // arLinesInMotion forces lines only while flag bit 1 is set.
    LONG m_linkShape = arAlwaysCurves;
    LONG m_linkStyle = arSolid;
    LONG m_linkThickness = 1;
    LONG m_maxChars = 30;
    LONG m_nChars = 13;
    LONG m_nodeArrangement = arHorizTop;
    OLE_COLOR m_rootMarker = 0x020000FF;
    BYTE m_showNodeArea = 0;
    LONG m_quantityStyle = arThermometer;
    OLE_COLOR m_spotlight = 0x020000FF;
    // A set of bits tested one by one. Without arLinks, DrawLink returns S_OK before it looks at
    // the canvas or the data.
    LONG m_style = arLinksPlusMinusIconText;
    OLE_COLOR m_quantityColor = 0x02008C00;
    LONG m_textSizeMode = arFitToNodeArea;
    LONG m_textToDisplay = arDisplayText;
    // PaletteSlot runs up to slotLink = 10, hence 11 entries; 5 and 6 have no named slot. A higher
    // slot needs a larger array.
    OLE_COLOR m_palette[11];
    bool m_paletteChanged = true;
    const OLE_COLOR m_duplicateCueColour = 0x02000000;
    // While this is null DrawLink reports arObjectImproperlyInitialized, but DrawBackground does
    // not use it.
    plat::com::ComPtr<IArPaintData> m_data;
    plat::com::ComPtr<IArPaintText> m_texts; // null when the store reads texts only as copies

    // Per-pass device values.
    int m_sx = 1, m_sy = 1;
    const int m_frameX = 4, m_frameY = 4;
    int m_refWidth = 18;
    TEXTMETRIC m_tm;
    internal::PartSizes m_sizes;
    int m_markShape = internal::shapeDiamond;
    int m_dotShape = internal::shapeRectangle;
    const LONG m_markerMask = 128;

    // Cached drawing objects, deleted with the painter.
    std::map<COLORREF, HBRUSH> m_brushes;
    std::map<std::pair<int, COLORREF>, HPEN> m_thinPens;
    std::map<std::pair<int, COLORREF>, HPEN> m_widePens;
    HBRUSH m_whiteBrush = 0;
    // DrawBackground fills with m_backBrush right after prepare succeeds, so that brush must be
    // ready by the time prepare returns.
    HBRUSH m_highlightBrush = 0, m_backBrush = 0, m_spotlightBrush = 0;
    HDC m_cueDC = 0; // the duplicate-cue surface: a memory canvas holding an 8 x 8 bitmap
    HBITMAP m_cueBitmap = 0;

    // The pass.
    LONG m_mode = 0;
    internal::HitRegions m_regions;
    // Painted from first to last, so where nodes overlap the later entry ends up on top.
    std::vector<NodeInput> m_queue;
    // Set by EndDraw and cleared only by ResetDraw, so it remains true between passes.
    bool m_paintingQueue = false;
    bool m_nodeRecorded = false;
    // Written only by DrawBackground and kept across passes, so a changed view size reaches the
    // links through that call alone.
    float m_viewX = 0, m_viewY = 0, m_viewW = 0, m_viewH = 0;
    // Lets links drawn in a row from exactly the same start share a shape, so siblings near the
    // size limits do not mix arcs and lines. The final decision is stored, so it can carry along a
    // whole run. An inherited arc overrides only the test on the distance between the ends; the
    // box limits are applied again afterwards.
    struct LinkMemory {
        float boxX = 0, boxY = 0, boxW = 0, boxH = 0;
        // ResetDraw zeroes the start, so the first link of a pass is not taken for a sibling of
        // the last one unless it starts at 0, 0.
        float startX = 0, startY = 0, endX = 0, endY = 0;
        bool arc = false;
    } m_lastLink;
};

} // namespace arbrix
