// SPDX-License-Identifier: MIT
#include "hostcommon/drawing.h"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace qm {

// Paints shapes through a painter the caller supplies, and leaves on it the last pen or brush each
// helper set, so a caller must set its own before drawing more. The help mark is built on the
// plain disc. The pictogram strip creates its own image and painter and restores that painter's
// state after each picture, so one cell cannot disturb the next.
QFont pictureFont(int pixels, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void drawDisc(QPainter& p, QPointF centre, qreal radius, const QColor& fill)
{
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawEllipse(centre, radius, radius);
}

void drawLink(QPainter& p, QPointF a, QPointF b)
{
    p.setPen(QPen(QColor(96, 96, 96), 1));
    p.drawLine(a, b);
}

void drawHelpMark(QPainter& p, QPointF centre, qreal radius)
{
    drawDisc(p, centre, radius, QColor(0, 96, 192));
    QPainterPath hook;
    // These offsets are fixed painter units around the centre; the disc alone follows `radius`.
    hook.moveTo(centre + QPointF(-2.5, -2));
    hook.cubicTo(centre + QPointF(-2.5, -5), centre + QPointF(2.5, -5), centre + QPointF(2.5, -2));
    hook.cubicTo(centre + QPointF(2.5, 0), centre, centre + QPointF(0, 2));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hook);
    // The dot is filled without a pen, so its radius stays exactly 1.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(centre + QPointF(0, 4.5), 1, 1);
}

void drawDiscTree(QPainter& p, QPointF centre, qreal radius, std::span<const QColor, 6> childColors,
                  bool spotlit)
{
    constexpr int kChildren = 6;
    const qreal ring = radius * 0.62;
    const qreal outer = radius * 0.92;
    QPointF kids[kChildren];
    for (int i = 0; i < kChildren; ++i) {
        // Child 0 sits at -90 degrees, which is straight up because y grows downwards; the others
        // follow clockwise in steps of 60 degrees.
        const qreal a = 2 * std::numbers::pi * i / kChildren - std::numbers::pi / 2;
        kids[i] = centre + QPointF(std::cos(a), std::sin(a)) * ring;
        // `j` takes -1 and 1, placing the two grandchildren 0.28 radians (about 16 degrees) either
        // side of their parent's direction.
        for (int j = -1; j <= 1; j += 2) {
            const qreal b = a + j * 0.28;
            const QPointF g = centre + QPointF(std::cos(b), std::sin(b)) * outer;
            p.setPen(QPen(QColor(255, 255, 255, 140), radius * 0.02));
            p.drawLine(kids[i], g);
            p.setPen(Qt::NoPen);
            p.setBrush(childColors[i].lighter(140));
            p.drawEllipse(g, radius * 0.055, radius * 0.055);
        }
    }
    // Painting order matters: these links come before the child discs and the root, which then
    // cover the line ends.
    for (int i = 0; i < kChildren; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 180), radius * 0.03));
        p.drawLine(centre, kids[i]);
    }
    for (int i = 0; i < kChildren; ++i) {
        // Indexes 0, 2 and 4 get the ring; its radius of 0.19 against the disc's 0.13 leaves a gap
        // between them.
        if (spotlit && i % 2 == 0) {
            p.setPen(QPen(QColor(255, 200, 0), radius * 0.04));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(kids[i], radius * 0.19, radius * 0.19);
        }
        p.setPen(QPen(childColors[i].darker(150), radius * 0.02));
        p.setBrush(childColors[i]);
        p.drawEllipse(kids[i], radius * 0.13, radius * 0.13);
    }
    // The highlight lies up and left of the centre. The disc's far rim is about 0.33 radii from
    // it, beyond the gradient's 0.3, so the lower right reaches the full dark red.
    QRadialGradient shine(centre - QPointF(radius * 0.08, radius * 0.08), radius * 0.3);
    shine.setColorAt(0, QColor(255, 128, 128));
    shine.setColorAt(1, QColor(200, 0, 0));
    p.setPen(QPen(QColor(128, 0, 0), radius * 0.025));
    p.setBrush(shine);
    p.drawEllipse(centre, radius * 0.22, radius * 0.22);
}

QImage drawPictogramStrip(std::span<const Pictogram> pictograms, int cellWidth, int cellHeight)
{
    QImage strip(cellWidth * int(pictograms.size()), cellHeight,
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before anything is blended onto it.
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < pictograms.size(); ++i) {
        p.save();
        // With cells 16 wide, pictogram 2 starts at x = 32 yet still draws from (0, 0). The clip
        // is set after this shift, so it is in cell coordinates too.
        p.translate(cellWidth * int(i), 0);
        p.setClipRect(0, 0, cellWidth, cellHeight);
        pictograms[i](p);
        p.restore();
    }
    return strip;
}

} // namespace qm
