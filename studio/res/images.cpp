// SPDX-License-Identifier: MIT
// The studio's pictures, drawn in code: the toolbar's image strip, the program icon and the splash
// bitmap; and the custom colour dialog's two bitmaps. The strip and the icon draw no text, so they
// come out the same with any font setup.
#include "studio/res/resources.h"

#include <cstddef>
#include <functional>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "hostcommon/drawing.h"

extern const unsigned char customColorWheelBitmap[];
extern const std::size_t customColorWheelBitmap_size;
extern const unsigned char customColorCubeBitmap[];
extern const std::size_t customColorCubeBitmap_size;

namespace qm::studio::internal {

namespace {

constexpr unsigned kHueWheelBitmap = 130;   // the custom colour dialog's hue wheel
constexpr unsigned kColourCubeBitmap = 131; // and its colour cube

constexpr int kCellWidth = 16;
constexpr int kCellHeight = 15;

const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kNode(64, 96, 192);     // a node of the tree
const QColor kSelected(255, 160, 0); // a selected node
const QColor kNew(0, 160, 64);       // a node an edit adds
const QColor kRemove(208, 0, 0);     // the cross of the delete buttons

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
        drawLink(p, top, k);
    if (grandchildren) {
        drawLink(p, kids[0], {1.5, 13.5});
        drawLink(p, kids[0], {4.5, 13.5});
        drawLink(p, kids[2], {13, 13.5});
    }
    drawDisc(p, top, 2.5, parentOn ? kSelected : kNode);
    for (QPointF k : kids)
        drawDisc(p, k, 2, childrenOn ? kSelected : kNode);
    if (grandchildren) {
        for (QPointF g : {QPointF(1.5, 13.5), QPointF(4.5, 13.5), QPointF(13, 13.5)})
            drawDisc(p, g, 1.2, kSelected);
    }
}

void plusBadge(QPainter& p, QPointF centre)
{
    p.setPen(QPen(kPaper, 1));
    p.drawLine(centre + QPointF(-1.5, 0), centre + QPointF(1.5, 0));
    p.drawLine(centre + QPointF(0, -1.5), centre + QPointF(0, 1.5));
}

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
            drawLink(p, {12.5, 6}, {12.5, 12});
            drawDisc(p, {12.5, 6}, 2, kNode);
            drawDisc(p, {12.5, 12}, 2, kNew);
        },
        // Paste as Sibling: the clipboard and a node beside a new sibling.
        [](QPainter& p) {
            clipboard(p);
            drawDisc(p, {11, 12}, 2, kNode);
            drawDisc(p, {14, 8}, 1.8, kNew);
        },
        // Undo, Redo.
        [](QPainter& p) { turnArrow(p, false); },
        [](QPainter& p) { turnArrow(p, true); },
        // Select Children, Select Branch.
        [](QPainter& p) { smallTree(p, false, true, false); },
        [](QPainter& p) { smallTree(p, true, true, true); },
        // Add Child: a parent over a new child.
        [](QPainter& p) {
            drawLink(p, {8, 3.5}, {8, 11});
            drawDisc(p, {8, 3.5}, 2.5, kNode);
            drawDisc(p, {8, 11}, 3, kNew);
            plusBadge(p, {8, 11});
        },
        // Insert Sibling: a parent over a node and a new sibling.
        [](QPainter& p) {
            drawLink(p, {8, 3}, {4, 11});
            drawLink(p, {8, 3}, {12, 11});
            drawDisc(p, {8, 3}, 2.5, kNode);
            drawDisc(p, {4, 11}, 2.5, kNode);
            drawDisc(p, {12, 11}, 3, kNew);
            plusBadge(p, {12, 11});
        },
        // Insert Parent: a new node between a parent and its child.
        [](QPainter& p) {
            drawLink(p, {8, 2.5}, {8, 12.5});
            drawDisc(p, {8, 2.5}, 2, kNode);
            drawDisc(p, {8, 7.5}, 3, kNew);
            plusBadge(p, {8, 7.5});
            drawDisc(p, {8, 12.5}, 2, kNode);
        },
        // Delete Branch: a small tree struck out.
        [](QPainter& p) {
            smallTree(p, false, false, false);
            cross(p, QRectF(4, 3, 9, 9));
        },
        // Delete Only Selected Node: one node struck out.
        [](QPainter& p) {
            drawDisc(p, {8, 7.5}, 4, kNode);
            cross(p, QRectF(4, 3.5, 8, 8));
        },
        // Help Contents: a question mark in a disc.
        [](QPainter& p) {
            drawHelpMark(p, {8, 7.5}, 6.5);
        },
    };
    return list;
}

// The children of the disc trees, clockwise from the top.
const QColor kChildColors[6] = {{64, 96, 192},  {0, 160, 96},  {240, 176, 0},
                                {160, 64, 176}, {0, 144, 192}, {224, 96, 64}};

QImage drawIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 48, 96));
    p.drawEllipse(QPointF(16, 16), 15.5, 15.5);
    drawDiscTree(p, QPointF(16, 16), 16, kChildColors);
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

    drawDiscTree(p, QPointF(110, 125), 95, kChildColors);

    p.setFont(pictureFont(30, true));
    p.setPen(Qt::white);
    const QRectF textArea(210, 80, 180, 90);
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Quillmap Studio"));

    p.setFont(pictureFont(13, false));
    p.setPen(QColor(200, 224, 240));
    p.drawText(QRectF(210, 205, 180, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Corvane"));
    return image;
}

} // namespace

QImage drawToolbarStrip()
{
    return drawPictogramStrip(pictograms(), kCellWidth, kCellHeight);
}

void addImages(plat::appfw::ResourceTable& table)
{
    // The window's icon is needed at once; the splash and the colour dialog's pictures are
    // made when first shown.
    table.addIcon(kMainFrame, drawIcon());
    table.addDrawnBitmap(kSplashBitmap, drawSplash);
    // The custom colour dialog's pictures, drawn once by tools/qm-makeart.
    table.addDrawnBitmap(kHueWheelBitmap, [] {
        return QImage::fromData(customColorWheelBitmap, int(customColorWheelBitmap_size), "BMP");
    });
    table.addDrawnBitmap(kColourCubeBitmap, [] {
        return QImage::fromData(customColorCubeBitmap, int(customColorCubeBitmap_size), "BMP");
    });
}

} // namespace qm::studio::internal
