// SPDX-License-Identifier: MIT
// The viewer's pictures, drawn in code: the spotlight bar's image strip, the logo of its right
// end, the program icon, the splash, the welcome and about faces and the five pages of the help
// window. Shapes sit on whole pixels and texts are at least 11 px high, so the pictures stay
// readable when the desktop doubles them.
#include <functional>
#include <vector>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "hostcommon/drawing.h"
#include "viewer/res/resources.h"

namespace qm::viewer::internal {

namespace {

// The splash window's bitmap.
constexpr unsigned kSplash = 135;

constexpr int kCellWidth = 17;
constexpr int kCellHeight = 16;

// The help pages: the column of page titles on the left, each title in its hot spot (rows 48 px
// high from y 15), the page's text on the right.
constexpr int kHelpWidth = 480;
constexpr int kHelpHeight = 300;
constexpr int kHelpColumn = 113;
constexpr int kHelpFirstRow = 15;
constexpr int kHelpRow = 48;

const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kNode(64, 96, 192);
const QColor kRoot(200, 0, 0);
const QColor kSpot(255, 200, 0);
const QColor kNight(16, 40, 88);
const QColor kSea(0, 104, 128);

// A few short lines of "text"; `lines` of them, each `width` pixels long.
void textLines(QPainter& p, QPointF topLeft, int lines, qreal width)
{
    p.setPen(QPen(kInk, 1));
    for (int i = 0; i < lines; ++i) {
        const qreal y = topLeft.y() + 3 * i + 0.5;
        p.drawLine(QPointF(topLeft.x(), y), QPointF(topLeft.x() + width, y));
    }
}

// A node box in `box` with `lines` lines of text in it.
void textNode(QPainter& p, QRectF box, int lines)
{
    p.setPen(QPen(kNode.darker(140), 1));
    p.setBrush(QColor(200, 216, 255));
    p.drawRoundedRect(box, 2, 2);
    textLines(p, box.topLeft() + QPointF(2, 2.5), lines, box.width() - 4);
}

// One per entry of the spotlight bar, in its order. Entries 3, 7 and 9 become separators (the
// last holds the spotlight box), so their cells stay empty.
const std::vector<Pictogram>& pictograms()
{
    static const std::vector<Pictogram> list = {
        // Open: an open folder.
        [](QPainter& p) {
            p.setPen(QPen(QColor(128, 96, 0), 1));
            p.setBrush(QColor(240, 200, 64));
            p.drawPolygon(QPolygonF{
                {1.5, 3.5}, {5.5, 3.5}, {6.5, 4.5}, {13.5, 4.5}, {13.5, 13.5}, {1.5, 13.5}});
            p.setBrush(QColor(255, 224, 112));
            p.drawPolygon(QPolygonF{{4.5, 7.5}, {16.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}});
        },
        // Print: a printer with a sheet.
        [](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(kPaper);
            p.drawRect(QRectF(4.5, 1.5, 8, 5));
            p.setBrush(QColor(192, 192, 192));
            p.drawRect(QRectF(1.5, 6.5, 14, 5));
            p.setBrush(kPaper);
            p.drawRect(QRectF(4.5, 10.5, 8, 4));
            p.setPen(QPen(QColor(0, 160, 64), 1));
            p.drawPoint(QPointF(13.5, 8.5));
        },
        // Send: an envelope.
        [](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(kPaper);
            p.drawRect(QRectF(1.5, 3.5, 14, 9));
            p.drawPolyline(QPolygonF{{1.5, 3.5}, {8.5, 9.5}, {15.5, 3.5}});
            p.setPen(QPen(kRoot, 1));
            p.drawLine(QPointF(12.5, 10.5), QPointF(14.5, 10.5));
        },
        // A spacer.
        [](QPainter&) {},
        // Go to Root: the root in the middle of cross hairs, two children beside it.
        [](QPainter& p) {
            drawLink(p, {8.5, 8}, {2.5, 3});
            drawLink(p, {8.5, 8}, {14.5, 13});
            drawDisc(p, {2.5, 3}, 1.8, kNode);
            drawDisc(p, {14.5, 13}, 1.8, kNode);
            p.setPen(QPen(QColor(0, 96, 0), 1));
            p.drawLine(QPointF(8.5, 0.5), QPointF(8.5, 3.5));
            p.drawLine(QPointF(8.5, 12.5), QPointF(8.5, 15.5));
            p.drawLine(QPointF(1.5, 8.5), QPointF(4.5, 8.5));
            p.drawLine(QPointF(12.5, 8.5), QPointF(15.5, 8.5));
            drawDisc(p, {8.5, 8}, 3.5, kRoot);
        },
        // Short Text: a small node with one short line.
        [](QPainter& p) { textNode(p, QRectF(3.5, 5.5, 10, 6), 1); },
        // Long Text: a wide node with several lines.
        [](QPainter& p) { textNode(p, QRectF(0.5, 2.5, 16, 12), 4); },
        // A spacer.
        [](QPainter&) {},
        // Explain spotlighting: a spotlit node and a question mark.
        [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 232, 128));
            p.drawPolygon(QPolygonF{{1, 1}, {4, 1}, {10, 13}, {3, 15}});
            drawDisc(p, {6, 12}, 3, kNode);
            p.setPen(QPen(kSpot.darker(130), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(6, 12), 4, 3.5);
            QPainterPath hook;
            hook.moveTo(10.5, 3.5);
            hook.cubicTo(10.5, 0.5, 15.5, 0.5, 15.5, 3.5);
            hook.cubicTo(15.5, 5.5, 13, 5.5, 13, 7.5);
            p.setPen(QPen(QColor(0, 64, 160), 1.5, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(hook);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 64, 160));
            p.drawEllipse(QPointF(13, 10), 1, 1);
        },
        // The spotlight box's place.
        [](QPainter&) {},
        // Help: a question mark in a disc.
        [](QPainter& p) {
            drawHelpMark(p, {8.5, 8}, 7);
        },
    };
    return list;
}

// The children of the disc trees, clockwise from the top.
const QColor kChildColors[6] = {{0, 160, 96},   {64, 96, 192}, {240, 176, 0},
                                {160, 64, 176}, {0, 144, 192}, {224, 96, 64}};

void night(QPainter& p, const QRectF& r)
{
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, kNight);
    sky.setColorAt(1, kSea);
    p.fillRect(r, sky);
}

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kPaper);
    return image;
}

void antialiased(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

QImage drawIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kSea.darker(130));
    p.drawEllipse(QPointF(16, 16), 15.5, 15.5);
    drawDiscTree(p, QPointF(16, 16), 16, kChildColors, true);
    return image;
}

// The maker's mark at the right end of the spotlight bar: a small tree and the name.
QImage drawLogo()
{
    QImage image(87, 24, QImage::Format_RGB32);
    QPainter p(&image);
    antialiased(p);
    night(p, image.rect());
    drawDiscTree(p, QPointF(12, 12), 11.5, kChildColors);
    p.setFont(pictureFont(13, true));
    p.setPen(kPaper);
    p.drawText(QRectF(25, 0, 62, 24), Qt::AlignCenter, QStringLiteral("Corvane"));
    return image;
}

QImage drawSplash()
{
    QImage image = canvas(400, 250);
    QPainter p(&image);
    antialiased(p);
    night(p, image.rect());
    drawDiscTree(p, QPointF(110, 125), 95, kChildColors, true);
    p.setFont(pictureFont(30, true));
    p.setPen(kPaper);
    p.drawText(QRectF(210, 70, 185, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Quillmap Viewer"));
    p.setFont(pictureFont(13, false));
    p.setPen(QColor(200, 224, 240));
    p.drawText(QRectF(210, 205, 180, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Corvane"));
    return image;
}

// A band across the top of a face: the tree on the left, a title and a line of text under it.
void banner(QPainter& p, int width, int height, const QString& title, const QString& line)
{
    night(p, QRectF(0, 0, width, height));
    drawDiscTree(p, QPointF(height / 2.0 + 6, height / 2.0), height / 2.0 - 4, kChildColors, true);
    p.setPen(kPaper);
    p.setFont(pictureFont(22, true));
    p.drawText(QRectF(height + 16, 12, width - height - 24, 32), Qt::AlignLeft | Qt::AlignVCenter,
               title);
    p.setPen(QColor(200, 224, 240));
    p.setFont(pictureFont(12, false));
    p.drawText(QRectF(height + 16, 46, width - height - 24, height - 52),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line);
}

// The welcome face: a greeting and the five things to try; the bottom stays free for the
// dialog's check box and button.
QImage drawWelcome()
{
    constexpr int kWidth = 420;
    QImage image = canvas(kWidth, 250);
    QPainter p(&image);
    antialiased(p);
    banner(p, kWidth, 80, QStringLiteral("Welcome!"),
           QStringLiteral("Quillmap Viewer shows trees of ideas, places and things."));
    const QString tips[] = {
        QStringLiteral("Click a node to bring it to the middle."),
        QStringLiteral("Drag anywhere to move the whole tree."),
        QStringLiteral("Double-click a node to open its page or file."),
        QStringLiteral("Type into the spotlight box to mark matching nodes."),
        QStringLiteral("Pick a tree of the library from the Trees menu."),
    };
    p.setFont(pictureFont(13, false));
    int y = 90;
    for (const QString& tip : tips) {
        drawDisc(p, QPointF(24.5, y + 9.5), 4, kNode);
        p.setPen(kInk);
        p.drawText(QRectF(38, y, kWidth - 48, 20), Qt::AlignLeft | Qt::AlignVCenter, tip);
        y += 22;
    }
    return image;
}

// The about face: the band on top; below it the dialog shows the version, the notice and the
// two links.
QImage drawAbout()
{
    constexpr int kWidth = 360;
    QImage image = canvas(kWidth, 240);
    QPainter p(&image);
    antialiased(p);
    banner(p, kWidth, 96, QStringLiteral("Quillmap Viewer"),
           QStringLiteral("From Corvane, the makers of Quillmap Studio."));
    p.setPen(QPen(kSea, 2));
    p.drawLine(QPointF(12, 106), QPointF(kWidth - 12, 106));
    return image;
}

struct HelpPage {
    const char* title; // in the column, and over the page
    const char* text;
};

const HelpPage kHelpPages[5] = {
    {"Moving around",
     "Click a node and the tree glides until that node is in the middle of the window. Hold the "
     "mouse button down and drag, on a node or on the space between nodes, to move the whole "
     "tree.\n\nGo to Root on the spotlight bar brings the root back to its home place."},
    {"Opening links",
     "Many nodes lead somewhere: a web page, a file or a mail address. Rest the mouse pointer on "
     "a node and the status bar shows where it leads.\n\nDouble-click the node to open it: pages "
     "open in your web browser, files and mail in the program your desktop chooses for them."},
    {"Spotlighting",
     "Type a word into the spotlight box on the bar. Every node whose short or long text holds "
     "it, in any letter case, is marked while you type.\n\nEmpty the box to take the marks away. "
     "Cut, Copy, Paste and Undo of the Edit menu work in the box."},
    {"Long and short text",
     "Nodes can carry a short text and a longer one. Short Text shows each node's text cut to "
     "the size of the node; Long Text shows up to fifty characters.\n\nBoth buttons sit on the "
     "bar and in the View menu."},
    {"The library",
     "The Trees menu lists the trees that came with the viewer: a tour of the viewer itself, "
     "the chemical elements and the folders of a Linux system.\n\nOpen any other tree with Open "
     "on the File menu, or drop its file onto the window."},
};

QImage drawHelpPage(int current)
{
    QImage image = canvas(kHelpWidth, kHelpHeight);
    QPainter p(&image);
    antialiased(p);
    // The column of titles, one in each hot spot; the current page's stands out.
    p.fillRect(QRect(0, 0, kHelpColumn, kHelpHeight), QColor(232, 240, 248));
    p.setPen(QPen(QColor(160, 176, 200), 1));
    p.drawLine(QPointF(kHelpColumn - 0.5, 0), QPointF(kHelpColumn - 0.5, kHelpHeight));
    for (int i = 0; i < 5; ++i) {
        const QRect spot(0, kHelpFirstRow + i * kHelpRow, kHelpColumn, kHelpRow);
        const QRect inner = spot.adjusted(4, 3, -5, -3);
        if (i == current) {
            p.setPen(Qt::NoPen);
            p.setBrush(kSea);
            p.drawRoundedRect(inner, 5, 5);
        } else {
            p.setPen(QPen(QColor(160, 176, 200), 1));
            p.setBrush(kPaper);
            p.drawRoundedRect(QRectF(inner).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        }
        p.setPen(i == current ? kPaper : kNight);
        p.setFont(pictureFont(12, true));
        p.drawText(inner.adjusted(6, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                   QString::fromUtf8(kHelpPages[i].title));
    }
    // The page itself.
    const HelpPage& page = kHelpPages[current];
    const int left = kHelpColumn + 16;
    const int width = kHelpWidth - left - 16;
    p.setPen(kNight);
    p.setFont(pictureFont(18, true));
    p.drawText(QRect(left, 14, width, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(page.title));
    p.setPen(QPen(kSea, 2));
    p.drawLine(QPoint(left, 46), QPoint(left + width, 46));
    p.setPen(kInk);
    p.setFont(pictureFont(13, false));
    p.drawText(QRect(left, 56, width, kHelpHeight - 72),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromUtf8(page.text));
    p.setPen(QColor(96, 112, 128));
    p.setFont(pictureFont(11, false));
    p.drawText(QRect(left, kHelpHeight - 22, width, 16), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Page %1 of 5").arg(current + 1));
    return image;
}

} // namespace

QImage drawToolbarStrip()
{
    return drawPictogramStrip(pictograms(), kCellWidth, kCellHeight);
}

void addImages(plat::appfw::ResourceTable& table)
{
    // The window's icon is needed at once; the faces of the splash, the dialogs and the help
    // pages are drawn when first shown.
    table.addIcon(kMainFrame, drawIcon());
    table.addDrawnBitmap(kWelcomeBitmap, drawWelcome);
    table.addDrawnBitmap(kSplash, drawSplash);
    table.addDrawnBitmap(kAboutBitmap, drawAbout);
    for (unsigned i = 0; i < kHelpPageCount; ++i)
        table.addDrawnBitmap(kFirstHelpPage + i, [i] { return drawHelpPage(int(i)); });
    table.addDrawnBitmap(kLogoBitmap, drawLogo);
}

} // namespace qm::viewer::internal
