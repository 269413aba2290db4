// SPDX-License-Identifier: MIT
// The studio's pictures, drawn in code: the toolbar's image strip, the program icon and the splash
// bitmap. The strip and the icon draw no text, so they come out the same with any font setup.
#include "studio/res/resources.h"

#include <cmath>
#include <functional>
#include <numbers>

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace qm::studio::internal {

namespace {

constexpr int kCellWidth = 16;
constexpr int kCellHeight = 15;

const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kNode(64, 96, 192);     // a node of the tree
const QColor kSelected(255, 160, 0); // a selected node
const QColor kNew(0, 160, 64);       // a node an edit adds
const QColor kRemove(208, 0, 0);     // the cross of the delete buttons
const QColor kLink(96, 96, 96);

void disc(QPainter& p, QPointF centre, qreal radius, const QColor& fill)
{
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawEllipse(centre, radius, radius);
}

void link(QPainter& p, QPointF a, QPointF b)
{
    p.setPen(QPen(kLink, 1));
    p.drawLine(a, b);
}

void cross(QPainter& p, QRectF r)
{
    p.setPen(QPen(kRemove, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void page(QPainter& p, QRectF r)
{
    const qreal fold = 3;
    QPolygonF outline{r.topLeft(),
                      {r.right() - fold, r.top()},
                      {r.right(), r.top() + fold},
                      r.bottomRight(),
                      r.bottomLeft()};
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPolygon(outline);
    p.drawPolyline(QPolygonF{{r.right() - fold, r.top()},
                             {r.right() - fold, r.top() + fold},
                             {r.right(), r.top() + fold}});
}

void clipboard(QPainter& p)
{
    p.setPen(QPen(QColor(96, 64, 32), 1));
    p.setBrush(QColor(176, 128, 64));
    p.drawRect(QRectF(1.5, 2.5, 9, 11));
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 4.5, 5, 7));
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(QRectF(4.5, 1.5, 3, 2));
}

// A curved arrow: `forward` points right (Redo), else left (Undo).
void turnArrow(QPainter& p, bool forward)
{
    p.save();
    if (forward) {
        p.translate(kCellWidth, 0);
        p.scale(-1, 1);
    }
    QPainterPath arc;
    arc.moveTo(4, 6);
    arc.cubicTo(8, 1, 15, 4, 12, 12);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 64, 160), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 64, 160));
    p.drawPolygon(QPolygonF{{1, 7}, {7, 3}, {7, 10}});
    p.restore();
}

// A parent with three children (and, for a branch, grandchildren); `parentOn` and `childrenOn`
// say which are drawn selected.
void smallTree(QPainter& p, bool parentOn, bool childrenOn, bool grandchildren)
{
    const QPointF top(8, 3);
    const QPointF kids[3] = {{3, 9}, {8, 9}, {13, 9}};
    for (QPointF k : kids)
        link(p, top, k);
    if (grandchildren) {
        link(p, kids[0], {1.5, 13.5});
        link(p, kids[0], {4.5, 13.5});
        link(p, kids[2], {13, 13.5});
    }
    disc(p, top, 2.5, parentOn ? kSelected : kNode);
    for (QPointF k : kids)
        disc(p, k, 2, childrenOn ? kSelected : kNode);
    if (grandchildren) {
        for (QPointF g : {QPointF(1.5, 13.5), QPointF(4.5, 13.5), QPointF(13, 13.5)})
            disc(p, g, 1.2, kSelected);
    }
}

void plusBadge(QPainter& p, QPointF centre)
{
    p.setPen(QPen(kPaper, 1));
    p.drawLine(centre + QPointF(-1.5, 0), centre + QPointF(1.5, 0));
    p.drawLine(centre + QPointF(0, -1.5), centre + QPointF(0, 1.5));
}

using Pictogram = std::function<void(QPainter&)>;

// One per button, in the toolbar's order.
const std::vector<Pictogram>& pictograms()
{
    static const std::vector<Pictogram> list = {
        // New: a blank page.
        [](QPainter& p) { page(p, QRectF(3.5, 1.5, 9, 12)); },
        // Open: an open folder.
        [](QPainter& p) {
            p.setPen(QPen(QColor(128, 96, 0), 1));
            p.setBrush(QColor(240, 200, 64));
            p.drawPolygon(QPolygonF{
                {1.5, 3.5}, {5.5, 3.5}, {6.5, 4.5}, {12.5, 4.5}, {12.5, 12.5}, {1.5, 12.5}});
            p.setBrush(QColor(255, 224, 112));
            p.drawPolygon(QPolygonF{{3.5, 7.5}, {15.5, 7.5}, {12.5, 12.5}, {1.5, 12.5}});
        },
        // Save: a disk.
        [](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(40, 64, 144));
            p.drawRect(QRectF(1.5, 1.5, 12, 12));
            p.setBrush(kPaper);
            p.drawRect(QRectF(3.5, 1.5, 8, 5));
            p.setBrush(QColor(176, 176, 176));
            p.drawRect(QRectF(4.5, 9.5, 6, 4));
        },
        // Print: a printer with a sheet.
        [](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(kPaper);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.setBrush(QColor(192, 192, 192));
            p.drawRect(QRectF(1.5, 6.5, 13, 5));
            p.setBrush(kPaper);
            p.drawRect(QRectF(4.5, 10.5, 7, 3));
            p.setPen(QPen(kNew, 1));
            p.drawPoint(QPointF(12.5, 8.5));
        },
        // Publish: a globe.
        [](QPainter& p) {
            p.setPen(QPen(QColor(0, 64, 128), 1));
            p.setBrush(QColor(96, 160, 224));
            p.drawEllipse(QPointF(8, 7.5), 6, 6);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(8, 7.5), 2.5, 6);
            p.drawLine(QPointF(2, 7.5), QPointF(14, 7.5));
        },
        // Cut: scissors.
        [](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.drawLine(QPointF(4, 1), QPointF(10, 10));
            p.drawLine(QPointF(12, 1), QPointF(6, 10));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kRemove, 1.5));
            p.drawEllipse(QPointF(5, 12), 2, 2);
            p.drawEllipse(QPointF(11, 12), 2, 2);
        },
        // Copy: two pages.
        [](QPainter& p) {
            page(p, QRectF(1.5, 1.5, 8, 9));
            page(p, QRectF(6.5, 4.5, 8, 9));
        },
        // Paste as Child: the clipboard and a parent over a new child.
        [](QPainter& p) {
            clipboard(p);
            link(p, {12.5, 6}, {12.5, 12});
            disc(p, {12.5, 6}, 2, kNode);
            disc(p, {12.5, 12}, 2, kNew);
        },
        // Paste as Sibling: the clipboard and a node beside a new sibling.
        [](QPainter& p) {
            clipboard(p);
            disc(p, {11, 12}, 2, kNode);
            disc(p, {14, 8}, 1.8, kNew);
        },
        // Undo, Redo.
        [](QPainter& p) { turnArrow(p, false); },
        [](QPainter& p) { turnArrow(p, true); },
        // Select Children, Select Branch.
        [](QPainter& p) { smallTree(p, false, true, false); },
        [](QPainter& p) { smallTree(p, true, true, true); },
        // Add Child: a parent over a new child.
        [](QPainter& p) {
            link(p, {8, 3.5}, {8, 11});
            disc(p, {8, 3.5}, 2.5, kNode);
            disc(p, {8, 11}, 3, kNew);
            plusBadge(p, {8, 11});
        },
        // Insert Sibling: a parent over a node and a new sibling.
        [](QPainter& p) {
            link(p, {8, 3}, {4, 11});
            link(p, {8, 3}, {12, 11});
            disc(p, {8, 3}, 2.5, kNode);
            disc(p, {4, 11}, 2.5, kNode);
            disc(p, {12, 11}, 3, kNew);
            plusBadge(p, {12, 11});
        },
        // Insert Parent: a new node between a parent and its child.
        [](QPainter& p) {
            link(p, {8, 2.5}, {8, 12.5});
            disc(p, {8, 2.5}, 2, kNode);
            disc(p, {8, 7.5}, 3, kNew);
            plusBadge(p, {8, 7.5});
            disc(p, {8, 12.5}, 2, kNode);
        },
        // Delete Branch: a small tree struck out.
        [](QPainter& p) {
            smallTree(p, false, false, false);
            cross(p, QRectF(4, 3, 9, 9));
        },
        // Delete Only Selected Node: one node struck out.
        [](QPainter& p) {
            disc(p, {8, 7.5}, 4, kNode);
            cross(p, QRectF(4, 3.5, 8, 8));
        },
        // Help Contents: a question mark in a disc.
        [](QPainter& p) {
            disc(p, {8, 7.5}, 6.5, QColor(0, 96, 192));
            QPainterPath hook;
            hook.moveTo(5.5, 5.5);
            hook.cubicTo(5.5, 2.5, 10.5, 2.5, 10.5, 5.5);
            hook.cubicTo(10.5, 7.5, 8, 7.5, 8, 9.5);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kPaper, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(hook);
            p.setPen(Qt::NoPen);
            p.setBrush(kPaper);
            p.drawEllipse(QPointF(8, 12), 1, 1);
        },
    };
    return list;
}

// A root disc with a ring of children and a few grandchildren, as the tree view draws a tree.
void discTree(QPainter& p, QPointF centre, qreal radius)
{
    constexpr int kChildren = 6;
    const qreal ring = radius * 0.62;
    const qreal outer = radius * 0.92;
    const QColor childColors[kChildren] = {{64, 96, 192},  {0, 160, 96},  {240, 176, 0},
                                           {160, 64, 176}, {0, 144, 192}, {224, 96, 64}};
    QPointF kids[kChildren];
    for (int i = 0; i < kChildren; ++i) {
        const qreal a = 2 * std::numbers::pi * i / kChildren - std::numbers::pi / 2;
        kids[i] = centre + QPointF(std::cos(a), std::sin(a)) * ring;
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
    for (int i = 0; i < kChildren; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 180), radius * 0.03));
        p.drawLine(centre, kids[i]);
    }
    for (int i = 0; i < kChildren; ++i) {
        p.setPen(QPen(childColors[i].darker(150), radius * 0.02));
        p.setBrush(childColors[i]);
        p.drawEllipse(kids[i], radius * 0.13, radius * 0.13);
    }
    QRadialGradient shine(centre - QPointF(radius * 0.08, radius * 0.08), radius * 0.3);
    shine.setColorAt(0, QColor(255, 128, 128));
    shine.setColorAt(1, QColor(200, 0, 0));
    p.setPen(QPen(QColor(128, 0, 0), radius * 0.025));
    p.setBrush(shine);
    p.drawEllipse(centre, radius * 0.22, radius * 0.22);
}

QImage drawIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 48, 96));
    p.drawEllipse(QPointF(16, 16), 15.5, 15.5);
    discTree(p, QPointF(16, 16), 16);
    return image;
}

QImage drawSplash()
{
    constexpr int kWidth = 400;
    constexpr int kHeight = 250;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(16, 40, 88));
    sky.setColorAt(1, QColor(0, 104, 128));
    p.fillRect(image.rect(), sky);

    discTree(p, QPointF(110, 125), 95);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    const QRectF textArea(210, 80, 180, 90);
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Quillmap Studio"));

    QFont maker(QStringLiteral("DejaVu Sans"));
    maker.setPixelSize(13);
    p.setFont(maker);
    p.setPen(QColor(200, 224, 240));
    p.drawText(QRectF(210, 205, 180, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Corvane"));
    return image;
}

} // namespace

QImage drawToolbarStrip()
{
    const auto& list = pictograms();
    QImage strip(kCellWidth * int(list.size()), kCellHeight, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < list.size(); ++i) {
        p.save();
        p.translate(kCellWidth * int(i), 0);
        p.setClipRect(0, 0, kCellWidth, kCellHeight);
        list[i](p);
        p.restore();
    }
    return strip;
}

void addImages(plat::appfw::ResourceTable& table)
{
    table.addIcon(kMainFrame, drawIcon());
    table.addBitmap(kSplashBitmap, drawSplash());
}

} // namespace qm::studio::internal
