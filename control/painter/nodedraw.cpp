// SPDX-License-Identifier: MIT
// Drawing one node: the small forms (dot, tiny node, spotlight-only mark) and the full node
// with its parts, each part recorded as a hit region.
#include <algorithm>
#include <cmath>

#include "control/module/errors.h"
#include "control/painter/painterstandard.h"
#include "platform/gdi/color.h"

namespace arbrix {

using internal::Box;
using internal::NodeLayout;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::gdi::Canvas;

namespace {

// Draws one node of the view and records the areas it covers. DrawNode fetches the node's colours
// and style bits, puts top-order nodes into a queue for later, and sends the rest to drawNodeSmall
// or drawNodeFull. The full form fetches pictures and text, lets layoutRow set sizes and placeRow
// set positions, and then hands truncated boxes to the part painters. Style, sizes and cached
// brushes come from the painter's members; drawing order matters, since parts overlap and later
// ones cover earlier ones.
constexpr LONG flagExpanded = 2;
constexpr LONG flagSelected = 4;
constexpr LONG flagHighlighted = 8;
// Whether a mark is drawn depends on any of these three bits; whether it is solid depends on
// flagSpotlighted alone, so 128 or 256 without 64 gives a hollow mark.
constexpr LONG flagSpotlightBits = 64 | 128 | 256;
constexpr LONG flagSpotlighted = 64;
constexpr LONG flagTiny = 512;
constexpr LONG flagFull = 2048;
constexpr LONG flagNoPlusMinus = 4096;
constexpr LONG flagCueFrame = 65536;
constexpr LONG flagCueDotted = 131072;
constexpr LONG flagPatterned = 262144;
constexpr LONG flagSurrogate = 1048576;

// These three are tested against the bits returned by GetNodeColors, not against the caller's
// flags, so 64 here has nothing to do with flagSpotlighted.
constexpr LONG bitTopOrder = 16;
constexpr LONG bitThumbnail = 64;
constexpr LONG bitIcon = 128;

// An OLE_COLOR may name a system colour instead of holding RGB, so it has to be translated before
// GDI can use it.
COLORREF drawn(OLE_COLOR value)
{
    COLORREF c = 0;
    plat::gdi::OleTranslateColor(value, 0, &c);
    return c;
}

// A region's rectangle for drawing: each of x, y, w, h truncated.
RECT truncated(const Box& b)
{
    // The size is truncated on its own instead of the right and bottom edges, so equal boxes keep
    // equal pixel sizes wherever they lie: x 10.6 with w 5.6 gives 10 to 15, although the exact
    // edge is 16.2.
    LONG l = LONG(b.x), t = LONG(b.y);
    return RECT{l, t, l + LONG(b.w), t + LONG(b.h)};
}

// Positive amounts grow the rectangle and negative ones shrink it; the part painters use the
// second form to get at a box's inside.
RECT inflated(const RECT& r, int l, int t, int rr, int b)
{
    return RECT{r.left - l, r.top - t, r.right + rr, r.bottom + b};
}

} // namespace

// Checks the canvas and the data store before anything else, so a failure leaves nothing drawn,
// queued or recorded. A store failure is passed on unchanged.
HRESULT ArPainterStandard::DrawNode(HDC hdc, TreeNodeId node, float x, float y, float spaceX,
                                    float spaceY, float spaceW, float spaceH, LONG flags)
{
    Canvas* c = Canvas::fromHdc(hdc);
    if (!c)
        return E_INVALIDARG;
    if (!m_data)
        return reportModuleError(arObjectImproperlyInitialized, IArPaint::iid,
                                 classSource(CLSID_ArPainterStandard));
    OLE_COLOR fill = 0, quantity = 0, text = 0;
    NodeColours col;
    HRESULT h = m_data->GetNodeColors(node, &fill, &quantity, &text, &col.value, &col.bits);
    if (FAILED(h))
        return h;
    NodeInput in{hdc, node, x, y, spaceX, spaceY, spaceW, spaceH, flags};
    // The colours had to be fetched first because the top-order bit arrives with them. A queued
    // node reports S_OK though nothing is painted yet, and m_paintingQueue keeps it from being
    // queued again while the queue itself is being drawn.
    if ((col.bits & bitTopOrder) && !m_paintingQueue) {
        m_queue.push_back(in);
        return S_OK;
    }
    col.fill = drawn(fill);
    col.quantity = drawn(quantity);
    col.text = drawn(text);
    // Must be reset for each node: the last step of drawNodeFull reads it to find out whether this
    // node left a region.
    m_nodeRecorded = false;
    if (!(flags & flagFull))
        return drawNodeSmall(c, in, col);
    return drawNodeFull(c, in, col);
}

// The forms are tried in a fixed order, tiny, then spotlight mark, then dot, and the first that
// applies is the one drawn. All three record m_markerMask over a box centred on the node's point.
HRESULT ArPainterStandard::drawNodeSmall(Canvas* c, const NodeInput& in, const NodeColours& col)
{
    const double x = in.x, y = in.y;
    const int sx = m_sx, sy = m_sy;
    if (in.flags & flagTiny) {
        // Dividing by 2.0 keeps the half pixel in the recorded box: with x 50 and markW 9 the box
        // starts at 45.5, while the painted rectangle runs from 45 to 54.
        Box b{x - m_sizes.markW / 2.0, y - m_sizes.markH / 2.0, double(m_sizes.markW),
              double(m_sizes.markH)};
        record(in.node, internal::shapeRectangle, m_markerMask, b.x, b.y, b.w, b.h);
        paintTinyNode(c, truncated(b), in.flags, col.fill);
        return S_OK;
    }
    if ((in.flags & flagSpotlightBits) && (m_style & arSpotlights)) {
        Box b{x - m_sizes.markW / 2.0, y - m_sizes.markH / 2.0, double(m_sizes.markW),
              double(m_sizes.markH)};
        record(in.node, m_markShape, m_markerMask, b.x, b.y, b.w, b.h);
        paintSpotlight(c, truncated(b), in.flags, false);
        return S_OK;
    }
    Box b{x - m_sizes.dotW / 2.0, y - m_sizes.dotH / 2.0, double(m_sizes.dotW),
          double(m_sizes.dotH)};
    // Recorded whether or not arTinyNodes lets the dot be filled, so an unpainted dot can still be
    // hit.
    record(in.node, m_dotShape, m_markerMask, b.x, b.y, b.w, b.h);
    RECT r = truncated(b);
    if (m_style & arTinyNodes)
        strip(c, r, col.fill);
    RECT grown = inflated(r, 2 * sx, 2 * sy, sx, sy);
    // A highlight suppresses the duplicate cue, but a selection does not; its frame is drawn
    // afterwards round the same rectangle.
    if ((m_style & arDuplication) && (in.flags & (flagCueFrame | flagCueDotted)) &&
        !(in.flags & flagHighlighted))
        duplicateCue(c, grown, in.flags);
    // Selection is tested first, so a node that is both selected and highlighted gets the thicker
    // frame.
    if (in.flags & flagSelected)
        frameAround(c, grown, 2 * sx, 2 * sy, drawn(m_highlight));
    else if (in.flags & flagHighlighted)
        frameAround(c, grown, sx, sy, drawn(m_highlight));
    return S_OK;
}

// The steps depend on each other: pictures decide which layout is used, the font must be selected
// before text is measured, and the layout must be complete before a part is painted.
HRESULT ArPainterStandard::drawNodeFull(Canvas* c, const NodeInput& in, const NodeColours& col)
{
    const int sx = m_sx, sy = m_sy;
    const LONG flags = in.flags;

    // 1. Pictures; a failed fetch drops the part.
    ComPtr<IPicture> thumbnail, icon;
    // arBackground alone is reason enough to fetch the thumbnail, because its size shapes the
    // backdrop even when the picture itself is not shown.
    if ((col.bits & bitThumbnail) && (m_style & (arThumbnails | arBackground)))
        fetchPicture(in.node, flags, true, &thumbnail);
    if ((col.bits & bitIcon) && (m_style & arIcons))
        fetchPicture(in.node, flags, false, &icon);
    LONG thumbW = 0, thumbH = 0;
    // A picture without a usable size is dropped here, before the scale is computed from it.
    // thumbDrawn is taken afterwards, so the layout, the frames and the painting agree on whether
    // it exists.
    if (thumbnail && (FAILED(thumbnail->get_Width(&thumbW)) ||
                      FAILED(thumbnail->get_Height(&thumbH)) || thumbW <= 0 || thumbH <= 0))
        thumbnail = nullptr;
    const bool iconDrawn = icon != nullptr;
    const bool thumbDrawn = thumbnail != nullptr;

    // 2.-3. The node area.
    Box area{in.spaceX, in.spaceY, in.spaceW, in.spaceH};
    // Comes before the parts, so the ellipse lies under them and its region is older than theirs.
    if (m_showNodeArea) {
        record(in.node, internal::shapeEllipse, arHitNodeArea, area.x, area.y, area.w, area.h);
        RECT r = truncated(area);
        HGDIOBJ old = c->selectObject(m_backBrush);
        c->ellipse(r.left, r.top, r.right, r.bottom);
        c->selectObject(old);
    }

    // 4. The display text, measured and drawn in the node font.
    const bool withText = (m_style & arText) != 0;
    // text may be a view into display, so both strings are declared at function scope and must
    // outlive paintText.
    Bstr tip, display; // the store fills both and refuses a missing one
    std::string_view text;
    if (withText && m_texts) {
        // A failed fetch leaves the text empty, but the text box is still laid out, filled and
        // recorded.
        if (FAILED(m_texts->GetNodeDisplayText(in.node, &text)))
            text = {};
    } else if (withText && SUCCEEDED(m_data->GetNodeTexts(in.node, &tip, &display)) &&
               !display.isNull()) {
        text = display.bytes();
    }
    // layoutRow measures with the selected font, so this precedes it; the old font goes back once
    // the parts are painted.
    HGDIOBJ oldFont = withText ? selectNodeFont(c, m_font) : 0;

    // 5. Layout.
    NodeLayout lay;
    const bool thermometer = (m_style & arQuantity) && m_quantityStyle == arThermometer;
    if (!thumbDrawn) {
        layoutRow(c, in, 1.0, iconDrawn, text, lay);
        placeRow(in, in.y, iconDrawn, false, lay);
    } else {
        // The factor 0.94 narrows the disc that the row must fit, compared with 1.0 for a row
        // without a thumbnail.
        layoutRow(c, in, 0.94, iconDrawn, text, lay);
        double rowH = (withText || (m_style & arPlusMinus) || iconDrawn) ? lay.text.h : 0.0;
        double availW = 0.88 * area.w;
        // The row's height comes off first, but the picture keeps at least a third of the
        // available width as height. An area of 200 by 120 with a row of 16 allows 176 by 89.6; at
        // an area height of 20 the floor of about 58.7 applies instead of 1.6.
        double availH = std::max(0.88 * area.h - rowH, availW / 3);
        double pw = himetricToLogical(c, thumbW, false);
        double ph = std::abs(double(himetricToLogical(c, thumbH, true)));
        // The cap of 1.0 means pictures are shrunk but not enlarged. With 176 by 89.6 available, a
        // 400 by 300 picture scales by about 0.299 to roughly 119 by 90, before the border is
        // added.
        double scale = std::min({1.0, availW / pw, availH / ph});
        double tw = pw * scale + 2 * sx, th = ph * scale + 2 * sy;
        double iconPart = iconDrawn ? lay.icon.w + sx : 0.0;
        bool fitToThumb = m_textSizeMode == arFitToThumbnail ||
                          (m_textSizeMode == arFitToNodeArea && (m_style & arBackground) &&
                           lay.text.w + iconPart < tw);
        // A negative value means no limit; zero or more caps the thermometer after placeRow has
        // set its width.
        double quantityLimit = -1;
        if (fitToThumb) {
            // The text gets what the icon leaves of the thumbnail's width, and no less than zero
            // when the icon alone is wider.
            lay.text.w = std::max(0.0, tw - iconPart);
            lay.rowWidth = iconPart + lay.text.w;
            quantityLimit = tw;
        }
        // As a backdrop the thumbnail box must reach across the whole row, so it widens to the
        // row's width; this follows the text fitting, which changes that width.
        if ((m_style & arBackground) && lay.rowWidth > tw)
            tw = lay.rowWidth;
        // Thumbnail and row are centred on the node as one block. With th 90, rowH 16 and sy 1,
        // arHorizTop puts the row from y - 53 to y - 37 and the thumbnail from y - 36 to y + 54;
        // the other arrangement mirrors this.
        double block = th + rowH;
        double rowCentre;
        if (m_nodeArrangement == arHorizTop) {
            lay.thumbnail.y = in.y - block / 2 + rowH + sy;
            rowCentre = in.y - (block - rowH) / 2;
        } else {
            lay.thumbnail.y = in.y + block / 2 - rowH - sy - th;
            rowCentre = in.y + (block - rowH) / 2;
        }
        lay.thumbnail.x = in.x - tw / 2;
        lay.thumbnail.w = tw;
        lay.thumbnail.h = th;
        placeRow(in, rowCentre, iconDrawn, true, lay);
        if (quantityLimit >= 0)
            lay.quantity.w = std::min(lay.quantity.w, quantityLimit);
    }

    // 6. The wafer lies under everything else.
    if ((m_style & arQuantity) && col.value > 0.0 && m_quantityStyle == arWafer)
        paintWafer(c, lay, in, iconDrawn, thumbDrawn, col.value, col.quantity);

    // 7.-8. Duplicate cues and highlight frames round the parts.
    RECT cued[3];
    // Icon, thumbnail and text are the parts that can be framed, so the array of three cannot
    // overflow. A further framed part needs a larger array.
    int cuedCount = 0;
    if (iconDrawn)
        cued[cuedCount++] = inflated(truncated(lay.icon), 2 * sx, 2 * sy, sx, sy);
    if (thumbDrawn)
        cued[cuedCount++] = inflated(truncated(lay.thumbnail), 2 * sx, 2 * sy, sx, sy);
    if (withText)
        cued[cuedCount++] = inflated(truncated(lay.text), 2 * sx, 2 * sy, sx, sy);
    if (!(flags & flagHighlighted) && (m_style & arDuplication) &&
        (flags & (flagCueFrame | flagCueDotted)))
        for (int i = 0; i < cuedCount; ++i)
            duplicateCue(c, cued[i], flags);
    // Selected and highlighted nodes get the same outer frame here. What sets a selection apart is
    // the inner border, which the icon, thumbnail and text painters draw in the highlight colour.
    if (flags & (flagHighlighted | flagSelected))
        for (int i = 0; i < cuedCount; ++i)
            frameAround(c, cued[i], sx, sy, drawn(m_highlight));

    // 9. Spotlight mark.
    if ((flags & flagSpotlightBits) && (m_style & arSpotlights)) {
        record(in.node, internal::shapeWedge, arHitSpotlight, lay.mark.x, lay.mark.y, lay.mark.w,
               lay.mark.h);
        paintSpotlight(c, truncated(lay.mark), flags, true);
    }

    // 10. The parts.
    if (iconDrawn) {
        // The region keeps the exact box while painting uses the truncated one; the other parts do
        // the same.
        record(in.node, internal::shapeRectangle, arHitIcon, lay.icon.x, lay.icon.y, lay.icon.w,
               lay.icon.h);
        paintIcon(c, truncated(lay.icon), flags, col.fill, icon.get());
    }
    if (thumbDrawn) {
        record(in.node, internal::shapeRectangle, arHitThumbnail, lay.thumbnail.x, lay.thumbnail.y,
               lay.thumbnail.w, lay.thumbnail.h);
        COLORREF backdrop = (m_style & arBackground) ? col.fill : drawn(m_fillUntranslated);
        paintThumbnail(c, truncated(lay.thumbnail), flags, backdrop, thumbnail.get());
    }
    if (withText) {
        record(in.node, internal::shapeRectangle, arHitText, lay.text.x, lay.text.y, lay.text.w,
               lay.text.h);
        paintText(c, truncated(lay.text), flags, col.fill, col.text, text);
    }
    if (thermometer) {
        // Comes after the text because the bar lies inside the text box, whose opaque fill would
        // otherwise wipe it out.
        record(in.node, internal::shapeRectangle, arHitQuantity, lay.quantity.x, lay.quantity.y,
               lay.quantity.w, lay.quantity.h);
        paintThermometer(c, truncated(lay.quantity), col.value, col.quantity);
    }
    if ((m_style & arPlusMinus) && !(flags & flagNoPlusMinus)) {
        record(in.node, internal::shapeRectangle, arHitPlusMinus, lay.plusMinus.x, lay.plusMinus.y,
               lay.plusMinus.w, lay.plusMinus.h);
        paintPlusMinus(c, truncated(lay.plusMinus), flags, col.fill);
    }
    // Shares the plus/minus box, so when both apply the surrogate cue is painted over the
    // plus/minus sign.
    if ((m_style & arSurrogateCue) && (flags & flagSurrogate)) {
        record(in.node, internal::shapeRectangle, arHitSurrogateCue, lay.plusMinus.x,
               lay.plusMinus.y, lay.plusMinus.w, lay.plusMinus.h);
        paintSurrogateCue(c, truncated(lay.plusMinus), col.fill);
    }
    if (oldFont)
        c->selectObject(oldFont);

    // 11. A node that painted nothing can still be hit at its point.
    if (!m_nodeRecorded && recording())
        record(in.node, m_dotShape, m_markerMask, in.x - m_sizes.dotW / 2.0,
               in.y - m_sizes.dotH / 2.0, m_sizes.dotW, m_sizes.dotH);
    return S_OK;
}

// Sets sizes and rowWidth, and leaves positions to placeRow. The node font must already be
// selected in the canvas. k scales the disc that limits the row's width.
void ArPainterStandard::layoutRow(Canvas* c, const NodeInput& in, double k, bool iconDrawn,
                                  std::string_view text, NodeLayout& lay) const
{
    const int sx = m_sx, sy = m_sy;
    const bool thermometer = (m_style & arQuantity) && m_quantityStyle == arThermometer;
    // 1.-2. Box sizes.
    int pmW = m_sizes.baseW / 2;
    // Rounds down to an even number before adding 3 * sx: baseW 18 gives 9, then 8, then 11 for sx
    // 1. That odd width lets the plus sign's upright stand exactly in the middle.
    pmW = pmW - pmW % 2 + 3 * sx;
    int pmH = m_sizes.baseH / 2 + sy;
    lay.icon.w = thermometer ? m_sizes.thermoIconW : m_sizes.baseW;
    lay.icon.h = thermometer ? m_sizes.thermoIconH : m_sizes.baseH;
    lay.text.w = thermometer ? m_sizes.thermoTextW : m_sizes.baseW;
    lay.text.h = thermometer ? m_sizes.thermoTextH : m_sizes.baseH;
    lay.mark.w = (m_sizes.baseW + sy) / 2;
    lay.mark.h = m_sizes.baseH + sy;
    // 3.-4. The icon part and the text's extent.
    double wi = iconDrawn ? sx + lay.icon.w : 0.0;
    // Stays zero for empty text or a failed measurement, so the sizing below then sees a text
    // without width.
    double cx = 0;
    if ((m_style & arText) && !text.empty()) {
        SIZE s;
        if (c->getTextExtentPoint32(text, &s))
            cx = s.cx;
    }
    // 5. The text box width by the sizing mode.
    double width = lay.text.w;
    switch (m_textSizeMode) {
    case arUpToMaxChars: {
        // The limit covers icon and text together. With m_refWidth 7, m_maxChars 20 and an icon
        // part of 17 it is 123: a text of 60 gets 68, one of 130 gets 123. Padding is added after
        // the test, so a text just under the limit may end slightly above it.
        double limit = double(m_refWidth) * m_maxChars - wi;
        width = cx < limit ? cx + 8 * sx : limit;
        break;
    }
    case arExactlyNChars:
    case arFitToThumbnail:
        // For arFitToThumbnail this width is provisional; drawNodeFull replaces it when there is a
        // thumbnail to fit.
        width = double(m_refWidth) * m_nChars + 8 * sx;
        break;
    case arFitToNodeArea: {
        // An icon wider than the node area makes this limit negative; the minimum of twice the
        // text height, applied after the switch, corrects that.
        double limit = in.spaceW - wi;
        width = limit <= cx ? limit : cx + 8 * sx;
        break;
    }
    default:
        break;
    }
    // 6. At least twice as wide as high; the plus/minus box no wider than the text.
    width = std::max(width, 2 * lay.text.h);
    lay.plusMinus.w = std::min<double>(pmW, width);
    lay.plusMinus.h = pmH;
    // 7. Fit the row into the display disc at the node's height.
    double row = wi + width;
    // Without a view size there is no disc to fit, and the divisions below would have a zero
    // divisor.
    if (m_viewW > 0 && m_viewH > 0) {
        // d is the node's height in the disc, from -1 at the top to 1 at the bottom. In a 400 by
        // 400 view at the origin, y 320 gives 0.6, and with k 1 the disc is 160 wide on either
        // side of the centre, from 40 to 360.
        double d = (in.y - (m_viewY + m_viewH / 2.0)) / (m_viewH / 2.0);
        // Close to the top or bottom, where d * d exceeds k, the narrowed disc has no width left,
        // so the full disc is used instead.
        double kk = k < d * d ? 1.0 : k;
        double half = (m_viewW / 2.0) * std::sqrt(kk - d * d);
        double cxView = m_viewX + m_viewW / 2.0;
        double left = in.x - row / 2, right = in.x + row / 2;
        // The overhang counts twice because the row stays centred on the node. In the view above,
        // a row of 100 at x 330 ends at 380, 20 too far; it loses 40 and then spans 300 to 360.
        double loss = 0;
        if (left < cxView - half)
            loss = 2 * ((cxView - half) - left);
        else if (right > cxView + half)
            loss = 2 * (right - (cxView + half));
        // A box that would lose more than its width keeps no width rather than a negative one.
        width = std::max(0.0, width - loss);
    }
    lay.text.w = width;
    lay.rowWidth = wi + width;
}

// Needs the sizes and rowWidth from layoutRow, with any change drawNodeFull made to them. cy is
// the centre of the row, which is not the node's own y when a thumbnail is present.
void ArPainterStandard::placeRow(const NodeInput& in, double cy, bool iconDrawn, bool withThumbnail,
                                 NodeLayout& lay) const
{
    const int sx = m_sx, sy = m_sy;
    const bool thermometer = (m_style & arQuantity) && m_quantityStyle == arThermometer;
    double iconPart = iconDrawn ? lay.icon.w + sx : 0.0;
    // Left edge of the row; the icon starts here and the text follows it. A row of 100 at x 200
    // starts at 150, and with a 16 wide icon and sx 1 the text starts at 167.
    double L = in.x - lay.rowWidth / 2;
    lay.icon.x = L;
    lay.icon.y = cy - lay.icon.h / 2;
    lay.text.x = L + iconPart;
    lay.text.y = cy - lay.text.h / 2;
    // The mark hangs to the left of the row and is not part of rowWidth, so it does not shift the
    // other parts.
    lay.mark.x = L - sx - lay.mark.w;
    lay.mark.y = cy - lay.mark.h / 2;
    lay.quantity.x = lay.text.x;
    lay.quantity.w = lay.rowWidth - iconPart;
    lay.quantity.h = 7 * sy;
    // The bar sits on the side of the text box that faces away from the thumbnail's side in the
    // other arrangement: at the bottom for arHorizTop, otherwise at the top, where paintText
    // leaves room for it.
    lay.quantity.y = m_nodeArrangement == arHorizTop ? lay.text.bottom() - 8 * sy : lay.text.y + sy;
    if (withThumbnail)
        lay.plusMinus.x = lay.text.right() + sx + 1 - lay.plusMinus.w;
    else
        lay.plusMinus.x =
            ((m_style & arText) ? lay.text.right() + sx : L + iconPart) + sx - lay.plusMinus.w;
    // With the bar at the bottom of the text box, the sign moves up by 8 * sy from its usual place
    // so that it does not cover the bar.
    if (thermometer && m_nodeArrangement == arHorizTop)
        lay.plusMinus.y = lay.text.bottom() - lay.plusMinus.h - 7 * sy;
    else
        lay.plusMinus.y = lay.text.bottom() - lay.plusMinus.h + sy;
}

// ---------------------------------------------------------------- part painters

void ArPainterStandard::paintTinyNode(Canvas* c, const RECT& r, LONG flags, COLORREF fill)
{
    const int sx = m_sx, sy = m_sy;
    COLORREF back = drawn(m_back), high = drawn(m_highlight);
    // A selection gets one thick highlight frame; a highlight gets a background frame with a
    // highlight frame outside it, so a gap separates it from the fill.
    if (flags & flagSelected) {
        frameAround(c, r, 2 * sx, 2 * sy, high);
    } else if (flags & flagHighlighted) {
        frameAround(c, r, sx, sy, back);
        frameAround(c, inflated(r, sx, sy, sx, sy), sx, sy, high);
    } else {
        frameAround(c, r, sx, sy, back);
    }
    strip(c, r, fill);
}

void ArPainterStandard::paintIcon(Canvas* c, const RECT& r, LONG flags, COLORREF fill,
                                  IPicture* pic)
{
    const int sx = m_sx, sy = m_sy;
    frameAround(c, r, sx, sy, drawn((flags & flagSelected) ? m_highlight : m_back));
    LONG hw = 0, hh = 0;
    pic->get_Width(&hw);
    pic->get_Height(&hh);
    double pw = himetricToLogical(c, hw, false);
    double ph = std::abs(double(himetricToLogical(c, hh, true)));
    int w = r.width(), h = r.height();
    // The margin is at least one border step and grows for a small picture: one of 12 in a box of
    // 18 leaves 3 on either side, which ring paints in the fill colour.
    int mx = std::max(sx, int((w - pw) / 2));
    int my = std::max(sy, int((h - ph) / 2));
    ring(c, r, mx, my, fill);
    if (pw <= 0 || ph <= 0)
        return;
    // Shrinks a large picture to the space inside the margins: 32 wide in a box of 18 with sx 1
    // scales by 0.5 to 16. Smaller ones keep their size.
    double scale = std::min({1.0, (w - 2.0 * mx) / pw, (h - 2.0 * my) / ph});
    int dw = int(pw * scale), dh = int(ph * scale);
    if (dw <= 0 || dh <= 0)
        return;
    int ox = std::max(1, (w - dw) / 2), oy = std::max(1, (h - dh) / 2);
    // IPicture measures its source upwards from the bottom, so the copy starts at hh and runs by
    // -hh; with a positive height the picture would come out upside down.
    pic->Render(c->hdc(), r.left + ox, r.top + oy, dw, dh, 0, hh, hw, -hh, nullptr);
}

void ArPainterStandard::paintThumbnail(Canvas* c, const RECT& r, LONG flags, COLORREF backdrop,
                                       IPicture* pic)
{
    const int sx = m_sx, sy = m_sy;
    frameAround(c, r, sx, sy, drawn((flags & flagSelected) ? m_highlight : m_back));
    // With arBackground alone the picture served to size the box, and only the backdrop colour is
    // painted.
    if (!(m_style & arThumbnails)) {
        strip(c, r, backdrop);
        return;
    }
    // The background goes under the picture so that transparent parts show it and not what was
    // drawn before.
    strip(c, r, drawn(m_back));
    ring(c, r, sx, sy, backdrop);
    LONG hw = 0, hh = 0;
    pic->get_Width(&hw);
    pic->get_Height(&hh);
    RECT inner = inflated(r, -sx, -sy, -sx, -sy);
    if (!inner.isEmpty())
        pic->Render(c->hdc(), inner.left, inner.top, inner.width(), inner.height(), 0, hh, hw, -hh,
                    nullptr);
}

void ArPainterStandard::paintText(Canvas* c, const RECT& r, LONG flags, COLORREF fill,
                                  COLORREF textColour, std::string_view text)
{
    const int sx = m_sx, sy = m_sy;
    frameAround(c, r, sx, sy, drawn((flags & flagSelected) ? m_highlight : m_back));
    RECT box = r;
    if ((m_style & arDuplication) && (flags & flagPatterned) && m_cueDC) {
        // 2 x 2 cells of the background and the fill colour, rebuilt in the cue surface.
        Canvas* cue = Canvas::fromHdc(m_cueDC);
        COLORREF back = drawn(m_back);
        // Cells alternate as on a chessboard: (0,0) takes the background, (2,0) the fill and (2,2)
        // the background again.
        for (int cy = 0; cy < 8; cy += 2)
            for (int cx = 0; cx < 8; cx += 2) {
                RECT cell{cx, cy, cx + 2, cy + 2};
                cue->setBkColor(((cx + cy) / 2) % 2 ? fill : back);
                cue->extTextOut(cx, cy, ETO_OPAQUE, &cell, {});
            }
        // The cells must have reached the bitmap before a brush is made from it.
        cue->flush();
        HBRUSH pattern = plat::gdi::createPatternBrush(m_cueBitmap);
        c->fillRect(box, pattern);
        plat::gdi::deleteObject(pattern);
        // Shrinking the box leaves the pattern visible as a border two steps wide; the fill and
        // the text go inside it.
        box = inflated(box, -2 * sx, -2 * sy, -2 * sx, -2 * sy);
    }
    strip(c, box, fill);
    if (text.empty())
        return;
    bool thermometerOnTop = (m_style & arQuantity) && m_quantityStyle == arThermometer &&
                            m_nodeArrangement == arHorizBottom;
    // The extra 8 * sy at the top keeps the opaque text output clear of the thermometer, which
    // placeRow puts there in this arrangement.
    RECT area{box.left + 4 * sx, box.top + 4 * sy + (thermometerOnTop ? 8 * sy : 0),
              box.right - 4 * sx, box.bottom};
    SIZE extent{};
    c->getTextExtentPoint32(text, &extent);
    // Centres a text that fits and starts a longer one at the left edge, where it is clipped on
    // the right: in an area of 60, a text of 40 is moved in by 10 and one of 80 by nothing.
    int offset = std::max<LONG>(0, (area.width() - extent.cx) / 2);
    c->setTextColor(textColour);
    c->setBkColor(fill);
    c->extTextOut(area.left + offset, area.top, ETO_CLIPPED | ETO_OPAQUE, &area, text);
}

void ArPainterStandard::paintPlusMinus(Canvas* c, const RECT& r, LONG flags, COLORREF fill)
{
    const int sx = m_sx, sy = m_sy;
    strip(c, inflated(r, -3 * sx, -2 * sy, -3 * sx, -2 * sy), drawn(m_back));
    int w = r.width(), h = r.height();
    // Centres the bar: a height of 11 with sy 1 leaves five rows above and five below.
    int barTop = r.top + (h - sy) / 2;
    strip(c, RECT{r.left + 4 * sx, barTop, r.right - 4 * sx, barTop + sy}, fill);
    // The horizontal bar alone is a minus; a node that is not expanded gets the upright too, which
    // makes it a plus.
    if (!(flags & flagExpanded)) {
        int barLeft = r.left + (w - sx) / 2;
        strip(c, RECT{barLeft, r.top + 3 * sy, barLeft + sx, r.bottom - 3 * sy}, fill);
    }
}

void ArPainterStandard::paintSurrogateCue(Canvas* c, const RECT& r, COLORREF fill)
{
    const int sx = m_sx, sy = m_sy;
    RECT inner{r.left + sx, r.top, r.right - 3 * sx, r.bottom - 2 * sy};
    if (inner.isEmpty())
        return;
    strip(c, inner, drawn(m_back));
    // A short solid bar into the box's middle, then two dotted strokes on to its right side:
    // the subtree continues elsewhere.
    int mid = inner.top + (inner.height() - sy) / 2;
    int centre = inner.left + inner.width() / 2;
    strip(c, RECT{inner.left + sx, mid, centre, mid + sy}, fill);
    HGDIOBJ old = c->selectObject(cachedPen(PS_DOT, 1, fill));
    // Both stroke ends are held inside the box, so a low box flattens the fork instead of letting
    // it stick out.
    int up = std::max<int>(inner.top + sy, mid - 2 * sy);
    int down = std::min<int>(inner.bottom - sy, mid + 2 * sy);
    c->moveToEx(centre, mid);
    c->lineTo(inner.right - sx, up);
    c->moveToEx(centre, mid);
    c->lineTo(inner.right - sx, down);
    c->selectObject(old);
}

void ArPainterStandard::paintThermometer(Canvas* c, const RECT& r, double value, COLORREF colour)
{
    const int sx = m_sx, sy = m_sy;
    // The background is laid down first, so the part beyond the filled length reads as empty.
    strip(c, RECT{r.left + sx, r.top, r.right - sx, r.bottom}, drawn(m_back));
    // Values outside 0 to 1 show as an empty or a full bar. A box of 55 with sx 1 has 51 inside,
    // so 0.5 fills 25.
    double v = std::clamp(value, 0.0, 1.0);
    RECT inner{r.left + 2 * sx, r.top + sy, r.right - 2 * sx, r.bottom - sy};
    int filled = int(inner.width() * v);
    if (filled > 0 && !inner.isEmpty())
        strip(c, RECT{inner.left, inner.top, inner.left + filled, inner.bottom}, colour);
}

void ArPainterStandard::paintWafer(Canvas* c, const NodeLayout& lay, const NodeInput& in,
                                   bool iconDrawn, bool thumbDrawn, double value, COLORREF colour)
{
    const int sy = m_sy;
    // A HIMETRIC unit is 0.01 mm, so the value acts as a radius in centimetres: 0.5 gives 1000
    // units, a disc 10 mm across.
    LONG himetric = LONG(value * 2 * 1000);
    double diameter = std::abs(double(himetricToLogical(c, himetric, false)));
    double cx, cy;
    const Box* ref = nullptr;
    if (m_style & arText)
        ref = &lay.text;
    else if (thumbDrawn)
        ref = &lay.thumbnail;
    if (ref) {
        // With an icon the disc is centred on icon and text together, starting from the icon's
        // left edge; otherwise on the reference box alone.
        cx = (iconDrawn && ref == &lay.text) ? lay.icon.x + lay.rowWidth / 2 : ref->x + ref->w / 2;
        // The centre lies just beyond the box's outer edge, so the parts painted later cover about
        // half the disc and the rest stays visible.
        cy = m_nodeArrangement == arHorizTop ? ref->y - sy : ref->bottom() + sy;
    } else {
        // Without text or thumbnail, even if there is an icon, the disc is centred on the node's
        // point.
        cx = in.x;
        cy = in.y;
    }
    Box b{cx - diameter / 2, cy - diameter / 2, diameter, diameter};
    record(in.node, internal::shapeEllipse, arHitQuantity, b.x, b.y, b.w, b.h);
    RECT r = truncated(b);
    HGDIOBJ old = c->selectObject(cachedBrush(colour));
    c->ellipse(r.left, r.top, r.right, r.bottom);
    c->selectObject(old);
}

void ArPainterStandard::paintSpotlight(Canvas* c, const RECT& r, LONG flags, bool full)
{
    const int sx = m_sx, sy = m_sy;
    const LONG x = r.left, y = r.top, w = r.width(), h = r.height();
    // A wedge (three corners) on a full node, a diamond (four) for the mark alone.
    const int n = full ? 3 : 4;
    POINT inner[4];
    if (full) {
        inner[0] = {x + w, y - sy};
        inner[1] = {x, y + h / 2};
        inner[2] = {x + w, y + h};
    } else {
        inner[0] = {x + w / 2 - 1, y};
        inner[1] = {x, y + h / 2};
        inner[2] = {x + w / 2 - 1, y + h};
        inner[3] = {x + w - 1, y + h / 2};
    }
    // Larger copies: each vertex moves away from the first vertex's x and the second's y.
    const LONG refX = inner[0].x, refY = inner[1].y;
    POINT middle[4], outer[4];
    for (int i = 0; i < n; ++i) {
        const POINT p = inner[i];
        const int dx = (p.x > refX) - (p.x < refX), dy = (p.y > refY) - (p.y < refY);
        middle[i] = {p.x + sx * dx, p.y + sy * dy};
        outer[i] = {p.x + 2 * sx * dx, p.y + 2 * sy * dy};
    }
    HBRUSH high = cachedBrush(drawn(m_highlight));
    if (m_style & arDuplication) {
        if (flags & flagCueFrame) {
            c->framePolygon(outer, n, high, sx, sy);
        } else if (flags & flagCueDotted) {
            HGDIOBJ old = c->selectObject(cachedPen(PS_DOT, 1, drawn(m_spotlight)));
            c->moveToEx(inner[0].x, inner[0].y);
            // Running to n and wrapping with i % n draws the last side back to the first corner.
            for (int i = 1; i <= n; ++i)
                c->lineTo(inner[i % n].x, inner[i % n].y);
            c->selectObject(old);
        }
    }
    if (flags & (flagSelected | flagHighlighted))
        c->framePolygon(outer, n, high, sx, sy);
    // A selection shows two highlight rings, outer and middle; a mere highlight shows the outer
    // ring with a background ring inside it. The fill comes last and covers what reaches into the
    // mark.
    c->framePolygon(middle, n, (flags & flagSelected) ? high : m_backBrush, sx, sy);
    c->fillPolygon(inner, n, m_spotlightBrush);
    // Without flagSpotlighted a smaller white shape covers the middle, leaving a rim in the
    // spotlight colour. Its corners are moved in by fixed pixel amounts, not by sx and sy.
    if (!(flags & flagSpotlighted)) {
        POINT hollow[4];
        if (full) {
            hollow[0] = {x + w - 1, y + 2};
            hollow[1] = {x + 2, y + h / 2};
            hollow[2] = {x + w - 1, y + h - 2};
        } else {
            hollow[0] = {x + w / 2 - 1, y + 2};
            hollow[1] = {x + 2, y + h / 2};
            hollow[2] = {x + w / 2 - 1, y + h - 2};
            hollow[3] = {x + w - 3, y + h / 2};
        }
        c->fillPolygon(hollow, n, m_whiteBrush);
    }
}

} // namespace arbrix
