// SPDX-License-Identifier: MIT
#include "platform/gdi/recordingcanvas.h"

#include <cstdio>

#include "platform/gdi/color.h"

namespace plat::gdi {

namespace {

// Turns drawing calls into lines of text, appended to `m_calls` in call order, so that a test can
// compare strings. An override first builds its record from the arguments and the pen, brush or
// colours in force at that moment, then either hands the same arguments to `Canvas` when
// `m_render` is set or makes up an answer itself. Calls that move the current position or measure
// text still reach `Canvas` without rendering, because callers depend on their results. The small
// helpers above the class fix the spelling of numbers, boxes, points and raster codes, so changing
// one alters many records at once.
std::string num(long v)
{
    return std::to_string(v);
}

// Prints four numbers with no view of their meaning: `rectangle` passes edges, while `patBlt` and
// the blits pass x, y, width and height. A 4 by 4 area at 10,20 is thus [10,20,14,24] from one and
// [10,20,4,4] from the other.
std::string box(long l, long t, long r, long b)
{
    return "[" + num(l) + "," + num(t) + "," + num(r) + "," + num(b) + "]";
}

// A count of zero or less gives an empty string and leaves `p` unread.
std::string points(const POINT* p, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "(" + num(p[i].x) + "," + num(p[i].y) + ")";
    return s;
}

std::string hex(unsigned v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

std::string ropText(DWORD rop)
{
    switch (rop) {
    case SRCCOPY:
        return "SRCCOPY";
    case SRCPAINT:
        return "SRCPAINT";
    case SRCAND:
        return "SRCAND";
    case SRCINVERT:
        return "SRCINVERT";
    case NOTSRCCOPY:
        return "NOTSRCCOPY";
    case PATCOPY:
        return "PATCOPY";
    case PATINVERT:
        return "PATINVERT";
    case DSTINVERT:
        return "DSTINVERT";
    case BLACKNESS:
        return "BLACKNESS";
    case WHITENESS:
        return "WHITENESS";
    // Codes without a name are padded to eight digits, unlike `hex`, which prints no leading
    // zeros.
    default: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", unsigned(rop));
        return buf;
    }
    }
}

} // namespace

RecordingCanvas::RecordingCanvas(int dpiX, int dpiY, bool render)
    : Canvas(dpiX, dpiY, DT_RASDISPLAY)
    , m_render(render)
{}

// `compare` clamps its length to the record, so a record shorter than the prefix simply fails to
// match. An empty prefix matches every record. The result holds copies, which stay valid after
// `clear()`.
std::vector<std::string> RecordingCanvas::callsStartingWith(std::string_view prefix) const
{
    std::vector<std::string> out;
    for (const std::string& c : m_calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

// Channels are taken out one by one because a COLORREF keeps red in its low byte: 0x000000FF
// becomes FF0000. Six digits and the terminator fit the buffer of eight.
std::string RecordingCanvas::colour(COLORREF c)
{
    COLORREF rgb = rgbOf(c);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    return buf;
}

// "none" means the handle gave no brush object, while "null" is a real brush that paints nothing.
// A hatched brush is told by its hatch number alone, so two that differ only in colour read the
// same.
std::string RecordingCanvas::brushText(HBRUSH brush)
{
    auto* b = GdiObject::fromHandleAs<BrushObject>(brush);
    if (!b)
        return "none";
    switch (b->style) {
    case BS_NULL:
        return "null";
    case BS_PATTERN:
        return "pattern";
    case BS_HATCHED:
        return "hatch" + num(b->hatch);
    default:
        return colour(b->color);
    }
}

// A missing pen and a PS_NULL pen both read "null", without width or colour. Styles other than dot
// and dash fall under "solid".
std::string RecordingCanvas::penText() const
{
    PenObject* p = pen();
    if (!p || p->style == PS_NULL)
        return "null";
    const char* style = p->style == PS_DOT ? "dot" : p->style == PS_DASH ? "dash" : "solid";
    return std::string(style) + "/" + num(p->width) + "/" + colour(p->color);
}

// Goes to the base even without rendering, so that the current position and `old` stay real for
// the caller.
bool RecordingCanvas::moveToEx(int x, int y, POINT* old)
{
    add("MoveTo " + num(x) + "," + num(y));
    return Canvas::moveToEx(x, y, old);
}

bool RecordingCanvas::lineTo(int x, int y)
{
    add("LineTo " + num(x) + "," + num(y) + " pen=" + penText());
    // Without rendering the line's end must still become the current position. The qualified call
    // skips this class's own `moveToEx`, which would add a stray MoveTo record.
    return m_render ? Canvas::lineTo(x, y) : Canvas::moveToEx(x, y);
}

bool RecordingCanvas::polyline(const POINT* p, int n)
{
    add("Polyline " + points(p, n) + " pen=" + penText());
    return m_render ? Canvas::polyline(p, n) : true;
}

bool RecordingCanvas::polygon(const POINT* p, int n)
{
    add("Polygon " + points(p, n) + " pen=" + penText() +
        " brush=" + brushText(currentObject(ObjectKind::Brush)));
    return m_render ? Canvas::polygon(p, n) : true;
}

bool RecordingCanvas::rectangle(int l, int t, int r, int b)
{
    add("Rectangle " + box(l, t, r, b) + " pen=" + penText() +
        " brush=" + brushText(currentObject(ObjectKind::Brush)));
    return m_render ? Canvas::rectangle(l, t, r, b) : true;
}

bool RecordingCanvas::ellipse(int l, int t, int r, int b)
{
    add("Ellipse " + box(l, t, r, b) + " pen=" + penText() +
        " brush=" + brushText(currentObject(ObjectKind::Brush)));
    return m_render ? Canvas::ellipse(l, t, r, b) : true;
}

bool RecordingCanvas::arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    add("Arc " + box(l, t, r, b) + " (" + num(xs) + "," + num(ys) + ")->(" + num(xe) + "," +
        num(ye) + ") pen=" + penText());
    return m_render ? Canvas::arc(l, t, r, b, xs, ys, xe, ye) : true;
}

bool RecordingCanvas::fillRect(const RECT& r, HBRUSH brush)
{
    add("FillRect " + box(r.left, r.top, r.right, r.bottom) + " brush=" + brushText(brush));
    // Even without rendering, a brush handle that resolves to no object makes the call fail; its
    // record is kept, with brush=none.
    return m_render ? Canvas::fillRect(r, brush) : GdiObject::fromHandle(brush) != nullptr;
}

bool RecordingCanvas::fillPolygon(const POINT* p, int n, HBRUSH brush)
{
    add("FillPolygon " + points(p, n) + " brush=" + brushText(brush));
    return m_render ? Canvas::fillPolygon(p, n, brush) : true;
}

bool RecordingCanvas::framePolygon(const POINT* p, int n, HBRUSH brush, int w, int h)
{
    add("FramePolygon " + points(p, n) + " " + num(w) + "x" + num(h) +
        " brush=" + brushText(brush));
    return m_render ? Canvas::framePolygon(p, n, brush, w, h) : true;
}

bool RecordingCanvas::patBlt(int x, int y, int w, int h, DWORD rop)
{
    add("PatBlt " + box(x, y, w, h) + " " + ropText(rop));
    return m_render ? Canvas::patBlt(x, y, w, h, rop) : true;
}

// The source's size goes into the record as WxH, or 0x0 when the handle has no canvas or the
// canvas has no image. Without rendering only a missing canvas is a failure.
bool RecordingCanvas::stretchBlt(int x, int y, int w, int h, HDC source, int sx, int sy, int sw,
                                 int sh, DWORD rop)
{
    Canvas* src = fromHdc(source);
    QImage* img = src ? src->image() : nullptr;
    add("StretchBlt " + box(x, y, w, h) + " <- " + (img ? num(img->width()) : "0") + "x" +
        (img ? num(img->height()) : "0") + " " + box(sx, sy, sw, sh) + " " + ropText(rop));
    return m_render ? Canvas::stretchBlt(x, y, w, h, source, sx, sy, sw, sh, rop) : src != nullptr;
}

bool RecordingCanvas::stretchImage(int x, int y, int w, int h, const QImage& image, int sx, int sy,
                                   int sw, int sh, DWORD rop)
{
    // Uses the same "StretchBlt" form as `stretchBlt`, so a test can't tell from the record
    // whether the source was a canvas or an image.
    add("StretchBlt " + box(x, y, w, h) + " <- " + num(image.width()) + "x" + num(image.height()) +
        " " + box(sx, sy, sw, sh) + " " + ropText(rop));
    return m_render ? Canvas::stretchImage(x, y, w, h, image, sx, sy, sw, sh, rop) : true;
}

bool RecordingCanvas::drawIconEx(int x, int y, HICON icon, int cx, int cy)
{
    add("DrawIcon " + box(x, y, cx, cy));
    return m_render ? Canvas::drawIconEx(x, y, icon, cx, cy) : true;
}

bool RecordingCanvas::playMetafile(HMETAFILE metafile, const RECT& r)
{
    add("PlayMetafile " + box(r.left, r.top, r.right, r.bottom));
    return m_render ? Canvas::playMetafile(metafile, r) : true;
}

bool RecordingCanvas::extTextOut(int x, int y, UINT options, const RECT* rect,
                                 std::string_view text)
{
    std::string s = "ExtTextOut";
    if (options & ETO_OPAQUE)
        s += " opaque";
    if (options & ETO_CLIPPED)
        s += " clipped";
    if (rect)
        s += " " + box(rect->left, rect->top, rect->right, rect->bottom);
    if (!text.empty())
        s += " at " + num(x) + "," + num(y) + " \"" + std::string(text) +
             "\" fg=" + colour(textColor());
    // The background colour is noted only where it would be painted: behind an opaque rectangle,
    // or behind non-empty text in OPAQUE mode. An opaque call with no text gives "ExtTextOut
    // opaque [10,20,14,24] bk=0000FF".
    if ((options & ETO_OPAQUE) || (!text.empty() && bkMode() == OPAQUE))
        s += " bk=" + colour(bkColor());
    add(std::move(s));
    return m_render ? Canvas::extTextOut(x, y, options, rect, text) : true;
}

int RecordingCanvas::drawText(std::string_view text, RECT* rect, UINT format)
{
    if (!rect)
        return 0;
    char fmt[16];
    std::snprintf(fmt, sizeof fmt, "0x%X", format);
    // DT_CALCRECT measures and draws nothing, so it leaves no record.
    if (!(format & DT_CALCRECT))
        add("DrawText \"" + std::string(text) + "\" " +
            box(rect->left, rect->top, rect->right, rect->bottom) + " fmt=" + fmt +
            " fg=" + colour(textColor()));
    // Measuring needs the base in either mode, since the caller reads the computed size back from
    // `rect`.
    if (m_render || (format & DT_CALCRECT))
        return Canvas::drawText(text, rect, format);
    // Stands in for the drawn height with that of a single line, however many lines the text has;
    // `rect` is left as it came.
    TEXTMETRIC tm;
    getTextMetrics(&tm);
    return tm.tmHeight;
}

COLORREF RecordingCanvas::setPixel(int x, int y, COLORREF c)
{
    add("SetPixel " + num(x) + "," + num(y) + " " + colour(c));
    // Without rendering, answers as if the pixel took the requested colour exactly.
    return m_render ? Canvas::setPixel(x, y, c) : rgbOf(c);
}

bool RecordingCanvas::drawFrameControl(const RECT& r, UINT type, UINT state)
{
    std::string s = "FrameControl " + box(r.left, r.top, r.right, r.bottom);
    // The short "push" form is used only when no other state bits are set. A push button that is
    // also inactive gets the type and state numbers, so the extra bit stays visible to the test.
    if (type == DFC_BUTTON && (state & DFCS_BUTTONPUSH) &&
        !(state & ~(DFCS_BUTTONPUSH | DFCS_PUSHED)))
        s += (state & DFCS_PUSHED) ? " push pushed" : " push";
    else
        s += " type=" + num(long(type)) + " state=" + hex(state);
    add(std::move(s));
    if (m_render)
        return Canvas::drawFrameControl(r, type, state);
    // Without rendering only push buttons report success, whatever other state bits they carry;
    // other kinds are recorded but answer false.
    return type == DFC_BUTTON && (state & DFCS_BUTTONPUSH);
}

bool RecordingCanvas::drawEdge(RECT* r, UINT edge, UINT flags)
{
    if (!r)
        return false;
    std::string kind;
    switch (edge) {
    case EDGE_RAISED:
        kind = "raised";
        break;
    case EDGE_SUNKEN:
        kind = "sunken";
        break;
    case EDGE_ETCHED:
        kind = "etched";
        break;
    case EDGE_BUMP:
        kind = "bump";
        break;
    default:
        kind = hex(edge);
        break;
    }
    // Recorded before BF_ADJUST shrinks the rectangle, so the text holds the coordinates the
    // caller passed.
    add("Edge " + box(r->left, r->top, r->right, r->bottom) + " " + kind + " flags=" + hex(flags));
    if (m_render)
        return Canvas::drawEdge(r, edge, flags);
    // Callers lay out their content in the adjusted rectangle, so it must shrink even when nothing
    // is drawn. The low two bits of `edge` stand for the outer ring and the next two for the
    // inner: EDGE_RAISED has both, so with all four sides flagged [0,0,20,20] becomes [2,2,18,18].
    // Sides without their flag stay put.
    if (flags & BF_ADJUST) {
        // Each ring drawn takes one pixel off every side it covers.
        const int rings = ((edge & 0x3) ? 1 : 0) + ((edge & 0xC) ? 1 : 0);
        if (flags & BF_LEFT)
            r->left += rings;
        if (flags & BF_TOP)
            r->top += rings;
        if (flags & BF_RIGHT)
            r->right -= rings;
        if (flags & BF_BOTTOM)
            r->bottom -= rings;
    }
    return true;
}

bool RecordingCanvas::drawImageList(const ImageList& list, int index, int x, int y, UINT style)
{
    add("ImageList #" + num(index) + " at " + num(x) + "," + num(y) + " " + num(list.width()) +
        "x" + num(list.height()));
    if (m_render)
        return Canvas::drawImageList(list, index, x, y, style);
    // An index outside 0 to count - 1 is still recorded, but the call answers false.
    return index >= 0 && index < list.count();
}

} // namespace plat::gdi
