// SPDX-License-Identifier: MIT
#include "platform/gdi/imagelist.h"

#include "platform/gdi/color.h"

namespace plat::gdi {

// Cuts a strip into cells of one fixed size and hands them out by index. addMasked() clears the
// key colour in a copy of the strip and then goes through add(), so both share its size checks and
// its numbering.
ImageList::ImageList(int cx, int cy)
    : m_cx(cx)
    , m_cy(cy)
{}

int ImageList::add(const QImage& strip)
{
    if (m_cx < 1 || strip.height() != m_cy || strip.width() < m_cx)
        return -1;
    const int first = count();
    const QImage argb = strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // With 16-pixel cells a 40-pixel strip gives cells at 0 and 16; the 8 pixels left over fail
    // the test.
    for (int x = 0; x + m_cx <= argb.width(); x += m_cx)
        m_images.push_back(argb.copy(x, 0, m_cx, m_cy));
    return first;
}

int ImageList::addMasked(const QImage& strip, COLORREF mask)
{
    QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    const COLORREF rgb = rgbOf(mask);
    const QRgb key = qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == (key & 0x00FFFFFF))
                line[x] = 0;
    }
    return add(argb);
}

QImage ImageList::image(int index) const
{
    return index >= 0 && index < count() ? m_images[std::size_t(index)] : QImage();
}

} // namespace plat::gdi
