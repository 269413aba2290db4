// SPDX-License-Identifier: MIT
// The control's drawing: the paint path over the off-screen buffer, the forced redraw, sizing,
// colour sets and the conversion between control pixels and the container's units.
#include <cmath>
#include <cstring>

#include "control/ctl/arx.h"
#include "control/ctl/arxinput.h"
#include "control/ctl/arxwindow.h"
#include "control/module/errors.h"
#include "platform/gdi/canvas.h"
#include "platform/ui/tooltip.h"

namespace arbrix {

using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Answers false also when the handle has no canvas behind it, so such a target is treated as a
// true-colour one.
bool isPaletteDevice(HDC hdc)
{
    auto* canvas = plat::gdi::Canvas::fromHdc(hdc);
    return canvas && (canvas->getDeviceCaps(RASTERCAPS) & RC_PALETTE) != 0;
}

// Only a VT_BOOL variant counts: an integer 1 or an omitted argument is false, and Refresh then
// takes its deferred path.
bool isTrue(const Variant& v)
{
    return v.vt == VT_BOOL && v.boolVal != VARIANT_FALSE;
}

} // namespace

// Draws nothing itself: the flag makes the next onDraw rebuild the buffer, so several calls before
// that paint cost one redraw.
void ArX::invalidateView()
{
    m_dirty = true;
    fireViewChange();
}

void ArX::fireViewChange()
{
    // With a window the paint is queued, not run here. Without one the container's view sink is
    // told instead, where -1 stands for the whole aspect.
    if (m_window) {
        m_window->update();
        return;
    }
    if (m_viewSink)
        m_viewSink->OnViewChange(DVASPECT_CONTENT, -1);
}

HRESULT ArX::drawInto(HDC hdc)
{
    auto* canvas = plat::gdi::Canvas::fromHdc(hdc);
    if (!canvas)
        return S_FALSE;
    const auto& w = m_components.wiring();
    // Paired with restoreDC below, so that state the walker selects into the device context does
    // not carry over into the next drawing.
    const int saved = canvas->saveDC();
    // What the walker answers is not the paint's business: a view it cannot draw stays white.
    w.walker->DrawBackground(hdc);
    // The selection is hidden only when the control lacks the focus and m_hideSelection is set.
    w.walker->ShowSelection(m_hasFocus || !m_hideSelection);
    w.walker->DrawTree(hdc, m_stretch);
    ++m_drawCount;
    setToolTipFont();
    canvas->restoreDC(saved);
    return S_OK;
}

void ArX::setToolTipFont()
{
    // A control that never had a site has no font: the tooltip keeps its own.
    if (!m_toolTip)
        return;
    ComPtr<IFontDisp> disp;
    if (FAILED(get_Font(disp.put())) || !disp)
        return;
    ComPtr<IFont> font = disp.as<IFont>();
    HFONT handle = 0;
    if (font && SUCCEEDED(font->get_hFont(&handle)) && handle)
        plat::ui::sendMessage(m_toolTip->hwnd(), WM_SETFONT, WPARAM(handle), TRUE);
}

// Paints through the off-screen buffer: the tree is redrawn only when m_dirty is set, otherwise
// the existing picture is just copied to the target.
HRESULT ArX::onDraw(HDC target, const RECT& bounds)
{
    if (m_drawingSuppressed)
        return S_OK;
    // A host that answers an event raised while edits are committed here may ask for a redraw;
    // that becomes another paint, never a paint inside this one.
    ComPtr<ArX> self(this);
    // Clears the flag on every way out, including the early error returns. It is declared after
    // `self` and so destroyed before that reference goes, while the control that holds the flag
    // still exists.
    struct Painting {
        bool& flag;
        explicit Painting(bool& f)
            : flag(f)
        {
            flag = true;
        }
        ~Painting() { flag = false; }
    } painting(m_painting);

    const bool paletteDevice = isPaletteDevice(target);
    // With m_palette set, a target without a palette gets a fresh drawing at every paint instead
    // of the buffered one.
    if (m_palette && !paletteDevice)
        m_dirty = true;
    // The buffer is made at the first paint, to suit the target. A new one holds no picture yet,
    // hence the dirty mark.
    if (!memoryDc()) {
        HRESULT h = createFor(target);
        if (FAILED(h))
            return h;
        m_dirty = true;
    }
    if (!m_extentApplied) {
        HRESULT h = SetExtent(DVASPECT_CONTENT, &m_extent);
        if (FAILED(h))
            return h;
    }
    HRESULT h = S_OK;
    if (m_dirty) {
        // Cleared before the commit, not after the drawing: an event raised by CommitEdits may
        // invalidate the view again, and that mark must survive for the next paint.
        m_dirty = false;
        h = m_components.wiring().graph->CommitEdits();
        if (FAILED(h))
            return h;
        clear();
        // A palette device on which no colours can be realised gets nothing this time.
        if (!paletteDevice || realizePalette(target) != 0) {
            drawInto(memoryDc());
            h = copyTo(target, bounds);
        }
    } else {
        // The buffer is current, but a palette device still gets its colours realised before the
        // copy.
        if (paletteDevice)
            realizePalette(target);
        h = copyTo(target, bounds);
    }
    if (FAILED(h))
        return h;
    m_input->showAgain();
    return S_OK;
}

// Redraws at once only for a true Force outside a paint. During a paint even a forced call merely
// invalidates, because drawing here would re-enter the buffer onDraw is working on.
HRESULT ArX::Refresh(const Variant& Force)
{
    if (m_refreshSuppressed)
        return S_OK;
    m_input->park();
    if (!isTrue(Force) || m_painting) {
        invalidateView();
    } else {
        HRESULT h = m_components.wiring().graph->CommitEdits();
        if (FAILED(h))
            return h;
        if (!m_window) {
            fireViewChange();
        } else {
            h = redrawNow();
            if (FAILED(h))
                return h;
        }
    }
    m_input->showAgain();
    return S_OK;
}

HRESULT ArX::redrawNow()
{
    ComPtr<ArX> self(this);
    HDC screen = plat::gdi::getScreenDC();
    HRESULT h = createFor(screen);
    // Released before the result is looked at, so a failed createFor does not leak the screen's
    // device context.
    plat::gdi::releaseDC(screen);
    if (FAILED(h))
        return h;
    RECT view;
    h = viewRect(&view);
    if (FAILED(h))
        return h;
    clear();
    drawInto(memoryDc());
    // The buffer is current now; the window shows it at once.
    m_dirty = false;
    // repaint() paints synchronously, and with m_dirty already false that paint need only copy the
    // buffer. Inside a running paint it would recurse, so it is left out.
    if (m_window && !m_painting)
        m_window->repaint();
    return S_OK;
}

// Truncates the edges, not the size: x 1.5 and width 10.6 give left 1 and right 12 (from 12.1),
// which is 11 wide rather than 10.
HRESULT ArX::viewRect(RECT* rect) const
{
    float x = 0, y = 0, w = 0, h = 0;
    tagSIZEL dot{1, 1};
    HRESULT hr = m_components.wiring().walker->GetViewRect(&x, &y, &w, &h, &dot);
    if (FAILED(hr))
        return hr;
    *rect = RECT{LONG(std::trunc(x)), LONG(std::trunc(y)), LONG(std::trunc(x + w)),
                 LONG(std::trunc(y + h))};
    return S_OK;
}

HRESULT ArX::SetExtent(DWORD aspect, const SIZEL* size)
{
    if (!size)
        return E_POINTER;
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    SIZE px = plat::ole::himetricToPixels(*size);
    // The minimum keeps the walker's view at least one pixel wide and high: with a border the
    // control is at least 3 pixels, and 3 - 2 leaves 1; without one it is at least 1.
    const LONG border = m_borderStyle == arFixedSingle ? 1 : 0;
    px.cx = std::max(px.cx, 2 * border + 1);
    px.cy = std::max(px.cy, 2 * border + 1);
    m_clientRect = RECT{0, 0, px.cx, px.cy};
    // The window is on the screen the layer answers for, so its dots are the screen's.
    HRESULT h = m_components.wiring().walker->SetViewRect(
        float(border), float(border), float(px.cx - 2 * border), float(px.cy - 2 * border),
        tagSIZEL{1, 1});
    if (FAILED(h))
        return h;
    // `size` may point at m_extent itself, as it does when onDraw calls; the local copy serves
    // both the member and the resize.
    const SIZEL extent = *size;
    m_extent = extent;
    h = resizeFor(extent);
    if (FAILED(h))
        return h;
    // Set only once the walker and the buffer both have the size; until then each onDraw applies
    // m_extent again.
    m_extentApplied = true;
    m_input->park();
    return S_OK;
}

HRESULT ArX::Draw(DWORD aspect, HDC hdc, const RECT* bounds)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!hdc || !bounds)
        return E_INVALIDARG;
    return onDraw(hdc, *bounds);
}

// ---------------------------------------------------------------- colour sets

LOGPALETTE* ArX::buildColorSet()
{
    std::unique_ptr<OLE_COLOR[]> colours;
    BYTE count = 0;
    if (FAILED(m_components.wiring().painter->GetPaletteColors(&colours, &count)) || !colours)
        return nullptr;
    // New colours from the painter make the set deliverable again, see GetColorSet.
    m_colorSetDelivered = false;
    // LOGPALETTE already contains one entry, so 16 colours need 15 more. The test for zero keeps
    // count - 1 from going negative.
    const std::size_t bytes = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (count ? count - 1 : 0);
    auto* set = static_cast<LOGPALETTE*>(plat::ole::CoTaskMemAlloc(bytes));
    if (!set)
        return nullptr;
    set->palVersion = 0x300;
    set->palNumEntries = count;
    for (int i = 0; i < count; ++i) {
        // Red is in the lowest byte: 0x00336699 becomes red 0x99, green 0x66, blue 0x33.
        const OLE_COLOR c = colours[i];
        set->palPalEntry[i] =
            PALETTEENTRY{BYTE(c & 0xFF), BYTE((c >> 8) & 0xFF), BYTE((c >> 16) & 0xFF), 0};
    }
    return set;
}

// Answers the number of colours in the table, 0 making onDraw skip a dirty redraw. When the
// painter yields no new set, the previous table stays in use.
int ArX::realizePalette(HDC hdc)
{
    // Only palette devices realise colours; this layer's screens and printers are true colour.
    if (!isPaletteDevice(hdc))
        return 0;
    if (LOGPALETTE* set = buildColorSet()) {
        if (m_colorTable)
            plat::ole::CoTaskMemFree(m_colorTable);
        m_colorTable = set;
    }
    return m_colorTable ? m_colorTable->palNumEntries : 0;
}

// A new set from the painter is handed out each time. Without one, the kept table is delivered
// only if nothing was delivered since it was built; after that the caller gets null with S_OK.
HRESULT ArX::GetColorSet(DWORD, LOGPALETTE** colorSet)
{
    if (!colorSet)
        return E_POINTER;
    *colorSet = nullptr;
    auto copyOf = [](const LOGPALETTE* set) -> LOGPALETTE* {
        const std::size_t bytes =
            sizeof(LOGPALETTE) +
            sizeof(PALETTEENTRY) * (set->palNumEntries ? set->palNumEntries - 1 : 0);
        auto* copy = static_cast<LOGPALETTE*>(plat::ole::CoTaskMemAlloc(bytes));
        if (copy)
            std::memcpy(copy, set, bytes);
        return copy;
    };
    if (LOGPALETTE* set = buildColorSet()) {
        if (m_colorTable)
            plat::ole::CoTaskMemFree(m_colorTable);
        // The caller owns and frees the set it receives, so the control keeps a separate copy.
        m_colorTable = copyOf(set);
        *colorSet = set;
    } else if (!m_colorSetDelivered && m_colorTable) {
        *colorSet = copyOf(m_colorTable);
    }
    m_colorSetDelivered = true;
    return S_OK;
}

// ---------------------------------------------------------------- container units

POINTF ArX::pixelsToContainer(float x, float y) const
{
    auto site = m_site.as<IOleControlSite>();
    if (!site)
        return POINTF{x, y};
    // Fractions are dropped before the conversion: 10.7 goes in as pixel 10. Without a site the
    // value passes through unchanged, fraction included.
    POINTL himetric{plat::ole::pixelsToHimetric(LONG(x)), plat::ole::pixelsToHimetric(LONG(y))};
    POINTF container;
    site->TransformCoords(&himetric, &container,
                          XFORMCOORDS_SIZE | XFORMCOORDS_HIMETRICTOCONTAINER);
    return container;
}

POINTF ArX::containerToPixels(float x, float y) const
{
    auto site = m_site.as<IOleControlSite>();
    if (!site)
        return POINTF{float(LONG(x)), float(LONG(y))};
    POINTL himetric;
    POINTF container{x, y};
    // The HIMETRIC point stays the first argument in both directions; the flag alone makes it the
    // output here.
    site->TransformCoords(&himetric, &container,
                          XFORMCOORDS_SIZE | XFORMCOORDS_CONTAINERTOHIMETRIC);
    return POINTF{float(plat::ole::himetricToPixels(himetric.x)),
                  float(plat::ole::himetricToPixels(himetric.y))};
}

} // namespace arbrix
