// SPDX-License-Identifier: MIT
// OffscreenBuffer: the memory canvas and bitmap a control draws its view into before copying it
// to the window, kept a little larger than the window so small resizes cost no reallocation.
//
//   class View : public OffscreenBuffer {
//       HRESULT Refresh(const Variant& force) override;   // redraws into the buffer
//   };
//   view.createFor(windowDc);            // first paint
//   view.clear();                        // white
//   ... draw into view.memoryDc() ...
//   view.copyTo(windowDc, RECT{0, 0, w, h});
#pragma once

#include "platform/com/variant.h"
#include "platform/gdi/gdi.h"
#include "platform/ole/embedding.h"

namespace arbrix {

class OffscreenBuffer {
public:
    // How much larger than the window a new bitmap is made, in pixels on each axis.
    static constexpr LONG kGrowMargin = 10;

    OffscreenBuffer() = default;
    virtual ~OffscreenBuffer();
    OffscreenBuffer(const OffscreenBuffer&) = delete;
    OffscreenBuffer& operator=(const OffscreenBuffer&) = delete;

    // Redraws the view into the buffer (a true VT_BOOL: now, else at the next paint). The
    // buffer's own answers "not yet implemented" (16385); the control draws.
    virtual HRESULT Refresh(const plat::com::Variant& force);

    // Makes the memory canvas for `target` with a bitmap of the current size (at least 1 x 1).
    // S_FALSE when it exists already; 16389 when no canvas can be made for `target`.
    HRESULT createFor(HDC target);
    // Paints the whole bitmap white.
    void clear();
    // Copies `rect` of the buffer to the same place in `target`. Without a memory canvas it
    // makes one, redraws through Refresh(true) and copies nothing (Refresh's failure answered).
    HRESULT copyTo(HDC target, const RECT& rect);
    // Sizes the bitmap for an extent in HIMETRIC: kept while it exceeds the new size by 0 to
    // twice the margin on both axes (S_FALSE), else remade at the new size plus the margin
    // (16389 when that fails). Either way the view is redrawn through Refresh(false).
    HRESULT resizeFor(const SIZEL& extent);

    HDC memoryDc() const { return m_dc; }
    bool hasBitmap() const { return m_bitmap != 0; }
    // The bitmap's size in pixels.
    SIZE bitmapSize() const { return SIZE{m_width, m_height}; }
    // The last extent handed to resizeFor, in pixels.
    SIZE extentPixels() const { return m_extentPixels; }

private:
    void release();

    HDC m_dc = 0;
    HBITMAP m_bitmap = 0;
    LONG m_width = 0;
    LONG m_height = 0;
    SIZE m_extentPixels;
};

} // namespace arbrix
