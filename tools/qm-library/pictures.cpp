// SPDX-License-Identifier: MIT
#include "tools/qm-library/pictures.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include <QBuffer>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "hostcommon/drawing.h"

namespace qm::library {

namespace {

// Only tile() computes from this size. The other icon painters use literal coordinates laid out
// for 24 by 24, so a new value here means redrawing them.
constexpr int kIcon = 24;
constexpr int kThumbWidth = 64;
constexpr int kThumbHeight = 48;

const QColor kInk(32, 32, 32);
const QColor kPaper(255, 255, 255);

// A letter tile: the element blocks' icons.
void tile(QPainter& p, const QColor& fill, const QString& letter)
{
    p.setPen(QPen(fill.darker(170), 1));
    p.setBrush(fill);
    // Coordinates ending in .5 centre a pen of width 1 on one row or column of pixels, which keeps
    // antialiased outlines sharp. Here the edges at 1.5 and 22.5 fill pixels 1 and 22 and leave a
    // margin of one pixel.
    p.drawRoundedRect(QRectF(1.5, 1.5, kIcon - 3, kIcon - 3), 4, 4);
    p.setPen(kInk);
    p.setFont(pictureFont(15, true));
    p.drawText(QRectF(0, 0, kIcon, kIcon), Qt::AlignCenter, letter);
}

void folder(QPainter& p)
{
    p.setPen(QPen(QColor(150, 110, 0), 1));
    p.setBrush(QColor(240, 196, 64));
    p.drawPolygon(
        QPolygonF{{2.5, 5.5}, {9.5, 5.5}, {11.5, 7.5}, {21.5, 7.5}, {21.5, 19.5}, {2.5, 19.5}});
    // The lighter front panel covers the lower part of the back, leaving only the strip with the
    // tab visible above y = 10.5.
    p.setBrush(QColor(255, 222, 110));
    p.drawPolygon(QPolygonF{{2.5, 10.5}, {21.5, 10.5}, {21.5, 19.5}, {2.5, 19.5}});
}

void page(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPolygon(QPolygonF{{5.5, 2.5}, {15.5, 2.5}, {19.5, 6.5}, {19.5, 21.5}, {5.5, 21.5}});
    // The sheet's outline cuts its corner from (15.5, 2.5) to (19.5, 6.5); these two strokes
    // complete the triangle of the folded corner.
    p.drawPolyline(QPolygonF{{15.5, 2.5}, {15.5, 6.5}, {19.5, 6.5}});
    p.setPen(QPen(QColor(96, 128, 192), 1));
    // y takes the values 10, 13 and 16, as 19 is past the limit, so three lines of writing appear
    // at 10.5, 13.5 and 16.5.
    for (int y = 10; y <= 18; y += 3)
        p.drawLine(QPointF(8, y + 0.5), QPointF(17, y + 0.5));
}

void globe(QPainter& p)
{
    p.setPen(QPen(QColor(0, 64, 128), 1.2));
    p.setBrush(QColor(96, 168, 232));
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 4, 9.5);
    p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
    // Five units from the centre, a circle of radius 9.5 reaches about 8.1 to each side, so lines
    // from x = 4 to 20 end at the rim.
    p.drawLine(QPointF(4, 7), QPointF(20, 7));
    p.drawLine(QPointF(4, 17), QPointF(20, 17));
}

void envelope(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(2.5, 5.5, 19, 13));
    p.drawPolyline(QPolygonF{{2.5, 5.5}, {12, 13}, {21.5, 5.5}});
}

void star(QPainter& p)
{
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        // Ten corners lie 36 degrees apart, alternating between the outer and inner radius.
        // Subtracting a quarter turn starts at the top, because y grows downward: i = 0 gives (12,
        // 2), and i = 1 gives about (14.6, 8.9).
        const double a = std::numbers::pi / 5 * i - std::numbers::pi / 2;
        const double r = i % 2 == 0 ? 10.5 : 4.5;
        points << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
    }
    p.setPen(QPen(QColor(176, 112, 0), 1));
    p.setBrush(QColor(255, 200, 32));
    p.drawPolygon(points);
}

void hand(QPainter& p)
{
    // A pointing arrow over a small tree: moving around.
    p.setPen(QPen(QColor(96, 96, 96), 1));
    // The branches come first so that the circles cover their ends; the arrow is painted last and
    // lies over everything.
    p.drawLine(QPointF(12, 8), QPointF(5, 18));
    p.drawLine(QPointF(12, 8), QPointF(19, 18));
    p.setBrush(QColor(64, 96, 192));
    p.drawEllipse(QPointF(5, 18), 3, 3);
    p.drawEllipse(QPointF(19, 18), 3, 3);
    p.setBrush(QColor(200, 0, 0));
    p.drawEllipse(QPointF(12, 8), 4, 4);
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPolygon(
        QPolygonF{{13, 10}, {13, 22}, {16, 19}, {18.5, 23}, {20, 22}, {17.5, 18.5}, {21, 18.5}});
}

void chain(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(64, 64, 160), 2.2));
    p.save();
    p.translate(12, 12);
    p.rotate(-45);
    // In the turned system both links lie along the x axis, from -10 to 1 and from -1 to 10. They
    // overlap by two units in the middle, and the turn of -45 degrees makes the chain rise to the
    // right.
    p.drawRoundedRect(QRectF(-10, -3.5, 11, 7), 3.5, 3.5);
    p.drawRoundedRect(QRectF(-1, -3.5, 11, 7), 3.5, 3.5);
    p.restore();
}

void spot(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 140));
    p.drawPolygon(QPolygonF{{3, 2}, {9, 2}, {21, 20}, {8, 22}});
    p.setPen(QPen(QColor(40, 72, 160), 1));
    p.setBrush(QColor(64, 104, 200));
    p.drawEllipse(QPointF(14, 17), 4.5, 4.5);
    p.setPen(QPen(QColor(240, 160, 0), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(14, 17), 6.5, 5.5);
}

void text(QPainter& p)
{
    p.setPen(QPen(QColor(120, 64, 144), 1));
    p.setBrush(QColor(236, 216, 244));
    p.drawRoundedRect(QRectF(1.5, 4.5, 21, 15), 3, 3);
    p.setPen(kInk);
    p.setFont(pictureFont(11, true));
    p.drawText(QRectF(1, 4, 22, 16), Qt::AlignCenter, QStringLiteral("Ab"));
}

void picture(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(200, 232, 255));
    p.drawRect(QRectF(2.5, 4.5, 19, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 208, 48));
    p.drawEllipse(QPointF(8, 9), 2.5, 2.5);
    p.setBrush(QColor(48, 144, 64));
    // Without a pen the hills fill exactly x from 3 to 21 and end at y = 19, where the frame's
    // outline begins, so the frame is not painted over.
    p.drawPolygon(QPolygonF{{3, 19}, {10, 11}, {14, 15}, {17, 12}, {21, 19}});
}

void book(QPainter& p)
{
    p.setPen(QPen(QColor(96, 32, 16), 1));
    p.setBrush(QColor(176, 64, 40));
    p.drawRect(QRectF(4.5, 3.5, 15, 18));
    p.setBrush(kPaper);
    // The paper block is drawn over the cover's right edge and sticks out one unit beyond it,
    // which shows the pages from the side.
    p.drawRect(QRectF(17.5, 5.5, 3, 15));
    p.setPen(QPen(QColor(255, 224, 160), 1));
    p.drawLine(QPointF(7, 8.5), QPointF(15, 8.5));
    p.drawLine(QPointF(7, 11.5), QPointF(13, 11.5));
}

void atom(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 96, 160), 1.2));
    for (int angle : {0, 60, 120}) {
        // Saving and restoring makes each orbit start from the untouched system. Otherwise the
        // shifts would pile up and the turns add together, giving 0, 60 and 180 degrees.
        p.save();
        p.translate(12, 12);
        p.rotate(angle);
        p.drawEllipse(QPointF(0, 0), 10, 4);
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(208, 32, 32));
    p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
}

// A thumbnail: a little tree on a sky, with a caption word.
void thumbnail(QPainter& p, const QString& word, const QColor& sky)
{
    QLinearGradient g(0, 0, 0, kThumbHeight);
    g.setColorAt(0, sky.lighter(150));
    g.setColorAt(1, sky);
    p.fillRect(QRect(0, 0, kThumbWidth, kThumbHeight), g);
    const QPointF root(32, 14);
    const QPointF kids[3] = {{14, 28}, {32, 30}, {50, 28}};
    p.setPen(QPen(kPaper, 1.2));
    // Lines before circles, so that the nodes hide the line ends.
    for (QPointF k : kids)
        p.drawLine(root, k);
    p.setPen(QPen(QColor(0, 0, 0, 96), 1));
    p.setBrush(QColor(64, 96, 192));
    for (QPointF k : kids)
        p.drawEllipse(k, 4, 4);
    p.setBrush(QColor(208, 32, 32));
    p.drawEllipse(root, 5.5, 5.5);
    p.setPen(kPaper);
    p.setFont(pictureFont(10, true));
    // The caption box starts at y = 35, just below the lowest node, whose outline ends at 34.5
    // (centre 30, radius 4, half the pen).
    p.drawText(QRectF(0, 35, kThumbWidth, 13), Qt::AlignCenter, word);
}

// A table entry: the image size in pixels and the function that paints it. `draw` works in pixel
// coordinates from the top left corner and must keep within that size itself.
struct Picture {
    int width;
    int height;
    std::function<void(QPainter&)> draw;
};

const std::map<std::string, Picture>& pictures()
{
    // Built on the first call and kept until the program ends, so references and iterators into it
    // stay valid for the callers.
    static const std::map<std::string, Picture> table = [] {
        std::map<std::string, Picture> t;
        auto icon = [&t](const char* key, std::function<void(QPainter&)> draw) {
            // emplace() keeps the entry already there, so a second picture under a used key would
            // be dropped without notice. Lookups compare the whole key, including case and ".png".
            t.emplace(key, Picture{kIcon, kIcon, std::move(draw)});
        };
        icon("atom.png", atom);
        icon("block-s.png",
             [](QPainter& p) { tile(p, QColor(244, 166, 166), QStringLiteral("s")); });
        icon("block-p.png",
             [](QPainter& p) { tile(p, QColor(246, 224, 138), QStringLiteral("p")); });
        icon("block-d.png",
             [](QPainter& p) { tile(p, QColor(168, 200, 240), QStringLiteral("d")); });
        icon("block-f.png",
             [](QPainter& p) { tile(p, QColor(184, 230, 176), QStringLiteral("f")); });
        icon("book.png", book);
        icon("folder.png", folder);
        icon("globe.png", globe);
        icon("hand.png", hand);
        icon("link.png", chain);
        icon("mail.png", envelope);
        icon("page.png", page);
        icon("picture.png", picture);
        icon("spot.png", spot);
        icon("star.png", star);
        icon("text.png", text);
        // Thumbnails are entered directly because icon() fixes the size at 24 by 24.
        t.emplace("tour.png", Picture{kThumbWidth, kThumbHeight, [](QPainter& p) {
                                          thumbnail(p, QStringLiteral("Tour"), QColor(0, 104, 128));
                                      }});
        t.emplace("library.png", Picture{kThumbWidth, kThumbHeight, [](QPainter& p) {
                                             thumbnail(p, QStringLiteral("Library"),
                                                       QColor(128, 64, 32));
                                         }});
        return t;
    }();
    return table;
}

} // namespace

std::optional<QImage> drawPicture(const std::string& key)
{
    auto it = pictures().find(key);
    if (it == pictures().end())
        return std::nullopt;
    QImage image(it->second.width, it->second.height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents; clearing it makes whatever the painter leaves alone
    // transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Some pictures contain text, and drawing text needs a running QGuiApplication.
    it->second.draw(p);
    return image;
}

QByteArray pictureBytes(const std::string& key)
{
    const std::optional<QImage> image = drawPicture(key);
    if (!image)
        return {};
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so they are complete once save() returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image->save(&buffer, "PNG");
    return bytes;
}

std::vector<std::string> pictureKeys()
{
    std::vector<std::string> keys;
    // The map is ordered, so the keys come out sorted, "atom.png" first.
    for (const auto& [key, picture] : pictures())
        keys.push_back(key);
    return keys;
}

} // namespace qm::library
