// SPDX-License-Identifier: MIT
#include "control/arbrix/resources.h"

#include <cmath>
#include <vector>

#include <QPainter>
#include <QPainterPath>

namespace arbrix {

namespace {

// Both drawings share these three colours, so the bitmap and the icon show the root and its nodes
// alike.
const QColor kOutline(0x1F, 0x3A, 0x5F);
const QColor kRootFill(0xFF, 0xD2, 0x4A);
const QColor kNodeFill(0x9C, 0xC8, 0xF0);

// A small tree drawn pixel by pixel: a root box, three links and three child boxes.
QImage toolboxBitmap()
{
    QImage image(16, 15, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(kOutline);
    p.drawLine(8, 5, 8, 6);
    p.drawLine(2, 7, 13, 7);
    for (int x : {2, 8, 13})
        p.drawLine(x, 8, x, 8);
    p.setBrush(kRootFill);
    // With a one-pixel pen, drawRect covers one pixel more than its width and height: this box
    // fills x 6 to 10 and y 1 to 4, so the stem starts at y 5. The last child box ends at x 15,
    // the image's last column.
    p.drawRect(6, 1, 4, 3);
    p.setBrush(kNodeFill);
    p.drawRect(0, 9, 4, 3);
    p.drawRect(6, 9, 4, 3);
    p.drawRect(11, 9, 4, 3);
    return image;
}

// A tree laid out around its root on a rounded tile: five children on a circle, two
// grandchildren beyond each of three of them.
QImage aboutIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // From here on all coordinates are on a 32 x 32 grid, whatever the pixel size.
    p.scale(size / 32.0, size / 32.0);

    QLinearGradient tile(0, 0, 0, 32);
    tile.setColorAt(0, QColor(0x2E, 0x6F, 0xB5));
    tile.setColorAt(1, QColor(0x17, 0x3F, 0x73));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

    const QPointF centre(16, 16);
    constexpr double kPi = 3.14159265358979323846;
    QPointF children[5];
    for (int i = 0; i < 5; ++i) {
        // Child 0 points straight up because y grows downwards; the others follow clockwise, 72
        // degrees apart.
        const double a = -kPi / 2 + i * 2 * kPi / 5;
        children[i] = centre + QPointF(std::cos(a), std::sin(a)) * 9.0;
    }
    QPen link(QColor(0xE8, 0xF1, 0xFB), 1.2);
    p.setPen(link);
    std::vector<QPointF> leaves;
    for (int i = 0; i < 5; ++i) {
        p.drawLine(centre, children[i]);
        // Children 0, 2 and 4 go on to get leaves, six in all.
        if (i % 2 == 1)
            continue;
        const double a = -kPi / 2 + i * 2 * kPi / 5;
        for (double spread : {-0.38, 0.38}) {
            // The radius is measured from the centre, not from the child.
            const QPointF leaf =
                centre + QPointF(std::cos(a + spread), std::sin(a + spread)) * 13.5;
            p.drawLine(children[i], leaf);
            leaves.push_back(leaf);
        }
    }
    // Nodes are painted after all the links, so that they cover the link ends; the leaves were
    // collected for this.
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(kNodeFill);
    for (const QPointF& leaf : leaves)
        p.drawEllipse(leaf, 1.4, 1.4);
    for (const QPointF& c : children)
        p.drawEllipse(c, 2.4, 2.4);
    p.setBrush(kRootFill);
    p.drawEllipse(centre, 4.0, 4.0);
    return image;
}

} // namespace

QImage moduleBitmap(int id)
{
    return id == kToolboxBitmap ? toolboxBitmap() : QImage();
}

QImage moduleIcon(int id, int size)
{
    if (id != kAboutIcon || size < 16 || size > 256)
        return QImage();
    return aboutIcon(size);
}

} // namespace arbrix
