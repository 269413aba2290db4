// SPDX-License-Identifier: MIT
#include "control/ctl/offscreenbuffer.h"

#include <algorithm>

#include "arbrix/typelib.h"
#include "control/module/errors.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/objects.h"

namespace arbrix {

using plat::com::Variant;

namespace {

HRESULT failed()
{
    return reportModuleError(arFail, IID_IArX, classSource(CLSID_ArX));
}

} // namespace

OffscreenBuffer::~OffscreenBuffer()
{
    release();
}

void OffscreenBuffer::release()
{
    if (m_dc) {
        plat::gdi::deleteDC(m_dc);
        m_dc = 0;
    }
    if (m_bitmap) {
        plat::gdi::deleteObject(m_bitmap);
        m_bitmap = 0;
    }
}

HRESULT OffscreenBuffer::Refresh(const Variant&)
{
    return reportModuleError(arNotImpl, IID_IArX, classSource(CLSID_ArX));
}

HRESULT OffscreenBuffer::createFor(HDC target)
{
    if (m_dc)
        return S_FALSE;
    HDC dc = plat::gdi::createCompatibleDC(target);
    if (!dc)
        return failed();
    m_width = std::max<LONG>(m_width, 1);
    m_height = std::max<LONG>(m_height, 1);
    HBITMAP bitmap = plat::gdi::createCompatibleBitmap(dc, m_width, m_height);
    if (!bitmap) {
        plat::gdi::deleteDC(dc);
        return failed();
    }
    auto* canvas = plat::gdi::Canvas::fromHdc(dc);
    HGDIOBJ replaced = canvas->selectObject(bitmap);
    if (replaced)
        plat::gdi::deleteObject(replaced);
    if (m_bitmap)
        plat::gdi::deleteObject(m_bitmap);
    m_dc = dc;
    m_bitmap = bitmap;
    return S_OK;
}

void OffscreenBuffer::clear()
{
    if (auto* canvas = plat::gdi::Canvas::fromHdc(m_dc))
        canvas->patBlt(0, 0, m_width, m_height, WHITENESS);
}

HRESULT OffscreenBuffer::copyTo(HDC target, const RECT& rect)
{
    if (m_dc) {
        if (auto* canvas = plat::gdi::Canvas::fromHdc(target))
            canvas->bitBlt(rect.left, rect.top, rect.width(), rect.height(), m_dc, rect.left,
                           rect.top, SRCCOPY);
        return S_OK;
    }
    HRESULT h = createFor(target);
    if (FAILED(h))
        return h;
    h = Refresh(Variant(true));
    return FAILED(h) ? h : S_OK;
}

HRESULT OffscreenBuffer::resizeFor(const SIZEL& extent)
{
    const SIZE px = plat::ole::himetricToPixels(extent);
    m_extentPixels = px;
    const LONG dx = m_width - px.cx;
    const LONG dy = m_height - px.cy;
    if (m_bitmap && dx >= 0 && dx <= 2 * kGrowMargin && dy >= 0 && dy <= 2 * kGrowMargin) {
        HRESULT h = Refresh(Variant(false));
        return FAILED(h) ? h : S_FALSE;
    }
    m_width = std::max<LONG>(px.cx + kGrowMargin, 1);
    m_height = std::max<LONG>(px.cy + kGrowMargin, 1);
    if (!m_bitmap)
        return S_FALSE;
    HBITMAP bitmap = plat::gdi::createCompatibleBitmap(m_dc, m_width, m_height);
    if (!bitmap)
        return failed();
    plat::gdi::Canvas::fromHdc(m_dc)->selectObject(bitmap);
    plat::gdi::deleteObject(m_bitmap);
    m_bitmap = bitmap;
    HRESULT h = Refresh(Variant(false));
    return FAILED(h) ? h : S_OK;
}

} // namespace arbrix
