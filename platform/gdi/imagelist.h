// SPDX-License-Identifier: MIT
// Image lists: equal-sized small images kept in one list and drawn by index (tab and toolbar
// icons).
//
//   plat::gdi::ImageList icons(16, 15);
//   icons.addMasked(strip, RGB(192, 192, 192));   // the strip's grey shows what lies below
//   canvas.drawImageList(icons, 2, x, y, ILD_TRANSPARENT);
#pragma once

#include <vector>

#include <QImage>

#include "platform/gdi/gdi.h"

namespace plat::gdi {

class ImageList {
public:
    // A list of images `cx` × `cy` pixels.
    ImageList(int cx, int cy);

    int width() const { return m_cx; }
    int height() const { return m_cy; }
    int count() const { return int(m_images.size()); }

    // Appends the cells of `strip`, `cx` wide each, left to right (a part of a cell at the right
    // end is left out); its alpha channel, when it has one, is kept. Answers the index of the
    // first image added, or -1 (nothing added) when the strip is not `cy` high or is narrower
    // than one cell.
    int add(const QImage& strip);
    // As add(), with the pixels of colour `mask` made transparent.
    int addMasked(const QImage& strip, COLORREF mask);
    // Image `index` (premultiplied ARGB), or a null image out of range.
    QImage image(int index) const;
    void removeAll() { m_images.clear(); }

private:
    int m_cx;
    int m_cy;
    std::vector<QImage> m_images;
};

} // namespace plat::gdi
