// SPDX-License-Identifier: MIT
// Printing the control's view onto a printer's canvas. The caller owns the print job and the
// page: the view is drawn into a rectangle of the page it is handed, with the printer's dots.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "control/ctl/arx.h"
#include "control/module/errors.h"
#include "platform/gdi/canvas.h"

namespace arbrix {

using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// A coordinate truncated to whole device units, held in a range whose sums stay 32-bit.
std::int64_t wholeUnits(double d)
{
    constexpr double kLimit = 1073741823.0;
    if (!(d == d))
        return 0;
    return std::int64_t(std::trunc(std::clamp(d, -kLimit, kLimit)));
}

} // namespace

HRESULT ArX::PrintView(HDC hDC, const Variant& X, const Variant& Y, const Variant& W,
                       const Variant& H)
{
    plat::gdi::Canvas* canvas = plat::gdi::Canvas::fromHdc(hDC);
    if (!canvas || canvas->getDeviceCaps(TECHNOLOGY) != DT_RASPRINTER)
        return error(arInvalidPrintDC);

    // A host answering an event raised while drawing may let the control go.
    ComPtr<ArX> self(this);
    // No window paint and no forced redraw while the walker's view rectangle is the page's;
    // whatever happens on the way, both end with the call.
    struct Suppressed {
        bool& flag;
        bool before;
        explicit Suppressed(bool& f)
            : flag(f)
            , before(f)
        {
            flag = true;
        }
        ~Suppressed() { flag = before; }
    };
    Suppressed noPaint(m_drawingSuppressed);
    canvas->setMapMode(MM_TEXT);

    const double x = readNumber(X), y = readNumber(Y), w = readNumber(W), h = readNumber(H);
    POINT corners[2];
    if (x == 0 && y == 0 && w == 0 && h == 0) {
        corners[0] = POINT{0, 0};
        corners[1] = POINT{canvas->getDeviceCaps(HORZRES), canvas->getDeviceCaps(VERTRES)};
    } else {
        const std::int64_t left = wholeUnits(x), top = wholeUnits(y);
        corners[0] = POINT{LONG(left), LONG(top)};
        corners[1] = POINT{LONG(left + wholeUnits(w)), LONG(top + wholeUnits(h))};
    }
    canvas->dPtoLP(corners, 2);
    const float width = float(corners[1].x - corners[0].x);
    const float height = float(corners[1].y - corners[0].y);

    const auto& walker = m_components.wiring().walker;
    float savedX = 0, savedY = 0, savedW = 0, savedH = 0;
    tagSIZEL savedDot{1, 1};
    HRESULT hr = walker->GetViewRect(&savedX, &savedY, &savedW, &savedH, &savedDot);
    if (FAILED(hr))
        return hr;

    {
        Suppressed noRefresh(m_refreshSuppressed);
        // An empty rectangle has nothing to show. Handing it to the walker would also lose the
        // view's anchor: the walker keeps the anchor's place in proportion to the rectangle, and
        // a rectangle without extent has no proportion to give back.
        if (width != 0 && height != 0) {
            // The printer's dots in screen dots: a 300-dpi page draws a node's outline 3 dots
            // wide where the screen draws it 1.
            HDC screen = plat::gdi::getScreenDC();
            const auto* desktop = plat::gdi::Canvas::fromHdc(screen);
            const int deskX = std::max(1, desktop ? desktop->getDeviceCaps(LOGPIXELSX) : 96);
            const int deskY = std::max(1, desktop ? desktop->getDeviceCaps(LOGPIXELSY) : 96);
            plat::gdi::releaseDC(screen);
            const tagSIZEL dot{canvas->getDeviceCaps(LOGPIXELSX) / deskX,
                               canvas->getDeviceCaps(LOGPIXELSY) / deskY};
            // The rectangle's corner becomes the canvas's origin, so that what the painter
            // places from the view's top left corner rather than the rectangle's (the caption)
            // stays inside the rectangle as well.
            POINT origin{0, 0};
            canvas->setViewportOrgEx(0, 0, &origin);
            canvas->setViewportOrgEx(origin.x + corners[0].x, origin.y + corners[0].y);
            hr = walker->SetViewRect(0, 0, width, height, dot);
            if (SUCCEEDED(hr))
                drawInto(hDC);
            canvas->setViewportOrgEx(origin.x, origin.y);
            walker->SetViewRect(savedX, savedY, savedW, savedH, savedDot);
        }
    }
    invalidateView();
    return FAILED(hr) ? hr : S_OK;
}

} // namespace arbrix
