// SPDX-License-Identifier: MIT
// Draws the studio's pictures and palettes and writes them into the source tree:
//
//   qm-makeart <source folder>
//
// - studio/res/art/bitmap130.bmp: the custom colour dialog's hue and saturation wheel;
// - studio/res/art/bitmap131.bmp: its colour cube seen along the grey diagonal;
// - data/color-palettes/*.qmp: the installed colour palettes;
// - data/image-palettes/<folder>/*.jpg: the installed image palettes.
// The output depends on nothing but this program, so running it again changes no file.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "platform/fs/atomicfile.h"
#include "studio/data/dib.h"

namespace {

namespace fs = std::filesystem;

constexpr QRgb kBackground = 0xFFC0C0C0; // the dialog replaces it by the 3-D face colour

// Prints the message and returns false, so that callers can write `done || fail(...)` and both
// report and pass on a failure in one expression.
bool fail(const std::string& what)
{
    std::fprintf(stderr, "qm-makeart: %s\n", what.c_str());
    return false;
}

// Writes `image` as a 24-bit .bmp file through the studio's own DIB code.
bool writeBitmap(const QImage& image, const fs::path& path)
{
    qm::studio::Dib dib;
    if (!dib.Create(image.width(), image.height(), 24))
        return fail("no memory for " + path.string());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // The components are repacked because the two formats differ in order: QRgb has blue
            // in its lowest byte, a COLORREF has red there.
            dib.SetPixel24(x, y, RGB(qRed(c), qGreen(c), qBlue(c)));
        }
    return dib.WriteBmpFile(path.string()) || fail("cannot write " + path.string());
}

bool writeText(const std::string& text, const fs::path& path)
{
    // The text is written as given; the palette builders put the "\r\n" line ends in themselves.
    return plat::fs::saveFile(path.string(), text).ok() || fail("cannot write " + path.string());
}

// Hue (degrees), saturation and brightness (0..1) to a colour.
QColor hsb(double hue, double saturation, double brightness)
{
    // atan2 yields hues from -180 to 180, while fromHsvF() needs 0 to 1. Adding a full turn before
    // the remainder handles both signs: -90 becomes 270 and then 0.75, and 0 stays 0. Hues below
    // -360 would still come out negative.
    return QColor::fromHsvF(std::fmod(hue + 360.0, 360.0) / 360.0, saturation, brightness);
}

// Bitmap 130, 202 x 201: hue runs counter-clockwise from red at 0 degrees (to the right),
// saturation grows from white at the centre (100, 100) to full colour at radius 100.
QImage hueWheel()
{
    // The wheel spans 0 to 200 in both directions, so the last column, 201, keeps the background
    // colour.
    QImage image(202, 201, QImage::Format_RGB32);
    image.fill(kBackground);
    constexpr double kCentre = 100;
    constexpr double kRadius = 100;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double dx = x - kCentre;
            const double dy = kCentre - y; // y counted upward
            const double distance = std::hypot(dx, dy);
            // Pixels outside the wheel keep the background. This test also holds the saturation
            // below at 1 or less; a distance of exactly 100 still belongs to the wheel.
            if (distance > kRadius)
                continue;
            // Pixel (100, 0) has dx = 0 and dy = 100, hence hue 90 at full saturation. At the
            // centre atan2(0, 0) gives 0, and saturation 0 makes the pixel white whatever the hue.
            const double hue = std::atan2(dy, dx) * 180.0 / M_PI;
            image.setPixel(x, y, hsb(hue, distance / kRadius, 1.0).rgb());
        }
    return image;
}

// Bitmap 131, 190 x 190: the colour cube with its black corner at (102, 108) and the red, green
// and blue ends of its axes at (102, 9), (23, 147) and (181, 147). Each visible face is the
// parallelogram spanned by two axes and shows the colours of that face, a little darker on the
// faces that turn away from the light.
QImage colourCube()
{
    QImage image(190, 190, QImage::Format_RGB32);
    image.fill(kBackground);
    const QPointF centre(102, 108);
    const QPointF ends[3] = {{102, 9}, {23, 147}, {181, 147}};
    struct Face {
        int u, v;     // the two axes (0 red, 1 green, 2 blue)
        double light; // brightness of the face
    };
    // The order decides who owns a shared edge, since the first matching face wins: pixels on the
    // red and green axes take the brightness 1.0 of the first face, those on the blue axis 0.9.
    const Face faces[3] = {{0, 1, 1.0}, {0, 2, 0.9}, {1, 2, 0.8}};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QPointF p = QPointF(x, y) - centre;
            for (const Face& f : faces) {
                const QPointF a = ends[f.u] - centre;
                const QPointF b = ends[f.v] - centre;
                // Solves p = s * a + t * b by Cramer's rule; s and t are then the shares of the
                // two axis colours. Pixel (62, 78) gives p = (-40, -30) and, on the red-green
                // face, det = -7821, s = 0.502 and t = 0.506, so it becomes (128, 129, 0). No two
                // axes are parallel, so det is not zero.
                const double det = a.x() * b.y() - a.y() * b.x();
                const double s = (p.x() * b.y() - p.y() * b.x()) / det;
                const double t = (a.x() * p.y() - a.y() * p.x()) / det;
                // Outside 0 to 1 the pixel is not on this face. A pixel on none of the three keeps
                // the background.
                if (s < 0 || s > 1 || t < 0 || t > 1)
                    continue;
                double rgb[3] = {0, 0, 0};
                rgb[f.u] = s;
                rgb[f.v] = t;
                // The third component stays 0, as each visible face touches the black corner.
                // Adding 0.5 before the cut to int rounds to the nearest value: a full component
                // on the face with light 0.8 becomes 204.
                image.setPixel(x, y,
                               qRgb(int(rgb[0] * 255 * f.light + 0.5),
                                    int(rgb[1] * 255 * f.light + 0.5),
                                    int(rgb[2] * 255 * f.light + 0.5)));
                break;
            }
        }
    QPainter p(&image);
    // The axes are drawn before antialiasing is turned on, so their pixels are pure white without
    // blended edges.
    p.setPen(QPen(Qt::white, 1));
    for (const QPointF& end : ends)
        p.drawLine(centre, end);
    // Small dark arrowheads at the axis ends, pointing outward.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(32, 32, 32));
    for (const QPointF& end : ends) {
        const QPointF d = end - centre;
        const QPointF unit = d / std::hypot(d.x(), d.y());
        const QPointF normal(-unit.y(), unit.x());
        // The tip lies one unit beyond the axis end and the base eight units behind the tip, seven
        // wide. For the red axis, which points straight up, that gives the tip (102, 8) and the
        // base corners (98.5, 16) and (105.5, 16).
        const QPointF tip = end + unit * 1.0;
        const QPointF back = tip - unit * 8.0;
        p.drawPolygon(QPolygonF{tip, back + normal * 3.5, back - normal * 3.5});
    }
    return image;
}

std::string hex(const QColor& c)
{
    // Six digits and the terminating zero fit, as each component is 0 to 255 and so takes exactly
    // two digits.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c.red(), c.green(), c.blue());
    return text;
}

// The CSS named colours (the SVG colour keywords, which Qt knows, and "rebeccapurple").
std::string webNamed()
{
    // This first line has an empty colour field before its comma, unlike the colour lines below,
    // which start with six hex digits.
    std::string out = ",Named colours of CSS Color Module Level 4 (W3C), "
                      "https://www.w3.org/TR/css-color-4/#named-colors\r\n";
    QStringList names = QColor::colorNames();
    // "transparent" is removed because six digits cannot express it: hex() drops the alpha value.
    names.removeAll(QStringLiteral("transparent"));
    // Whether Qt's list has this name or not, it ends up there once, and its colour below comes
    // from constants. Together with the sort afterwards this keeps the output independent of Qt's
    // own entry and order.
    if (!names.contains(QStringLiteral("rebeccapurple")))
        names << QStringLiteral("rebeccapurple");
    names.sort();
    for (const QString& name : names) {
        const QColor c = name == QStringLiteral("rebeccapurple") ? QColor(0x66, 0x33, 0x99)
                                                                 : QColor::fromString(name);
        out += hex(c) + "," + name.toStdString() + "\r\n";
    }
    return out;
}

// The 216 colours of six steps per component, red slowest.
std::string webSafe()
{
    std::string out;
    // Steps of 51 run from 0 to 255. Blue changes fastest, so the list starts 000000, 000033,
    // 000066, and r = 1, g = 0, b = 2 gives 330066.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                out += hex(QColor(r * 51, g * 51, b * 51)) + "\r\n";
    return out;
}

std::string greys()
{
    std::string out;
    for (int k = 0; k <= 20; ++k) {
        // Adding half the divisor rounds to the nearest value: k = 1 gives 265 / 20 = 13, written
        // 0D0D0D and named "Grey 5%", and k = 10 gives 128. The ends are exactly 0 and 255.
        const int v = (255 * k + 10) / 20;
        const std::string name = k == 0    ? "Black"
                                 : k == 20 ? "White"
                                           : "Grey " + std::to_string(k * 5) + "%";
        out += hex(QColor(v, v, v)) + "," + name + "\r\n";
    }
    return out;
}

// One image of an image palette: 48 x 48 on white, drawn by `draw` into the middle.
struct Icon {
    // Also the file name, without the extension, so it must be valid as one and unique within its
    // folder.
    const char* name;
    std::function<void(QPainter&)> draw;
};

bool writeIcons(const fs::path& folder, const std::vector<Icon>& icons)
{
    fs::create_directories(folder);
    for (const Icon& icon : icons) {
        QImage image(48, 48, QImage::Format_RGB32);
        // JPEG stores no transparency, so the ground has to be painted; it also sets the memory,
        // which a new QImage leaves undefined.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is written. A new painter per
            // image also means that a `draw` may turn or shift it without restoring it.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // The origin moves to the middle, so the shapes below are given around (0, 0) and have
            // 24 units on each side.
            p.translate(24, 24);
            icon.draw(p);
        }
        const fs::path path = folder / (std::string(icon.name) + ".jpg");
        QImageWriter writer(QString::fromStdString(path.string()), "jpeg");
        writer.setQuality(90);
        if (!writer.write(image))
            return fail("cannot write " + path.string());
    }
    return true;
}

// Corners lie evenly on a circle around the origin. As y grows downward, the default turn of -90
// puts the first corner at the top. Four corners with radius 24 and turn 45 fall at about (±17,
// ±17), an upright square, while turn 0 gives the hexagon a corner on the right.
QPolygonF regular(int corners, double radius, double turn = -90)
{
    QPolygonF polygon;
    for (int i = 0; i < corners; ++i) {
        const double a = (turn + 360.0 * i / corners) * M_PI / 180.0;
        polygon << QPointF(radius * std::cos(a), radius * std::sin(a));
    }
    return polygon;
}

QPolygonF star(int points, double outer, double inner)
{
    QPolygonF polygon;
    // Twice as many corners as points, alternating between the radii and starting with an outer
    // one at the top. Five points give ten corners 36 degrees apart.
    for (int i = 0; i < 2 * points; ++i) {
        const double a = (-90 + 180.0 * i / points) * M_PI / 180.0;
        const double r = i % 2 ? inner : outer;
        polygon << QPointF(r * std::cos(a), r * std::sin(a));
    }
    return polygon;
}

std::function<void(QPainter&)> filled(QColor colour, QPolygonF shape)
{
    // Captured by value, because the returned function outlives this call's arguments.
    return [colour, shape](QPainter& p) {
        p.setPen(QPen(colour.darker(150), 2));
        p.setBrush(colour);
        p.drawPolygon(shape);
    };
}

std::function<void(QPainter&)> arrow(double degrees, QColor colour)
{
    return [degrees, colour](QPainter& p) {
        // The shape below points right, and positive angles turn clockwise on the screen: 90 moves
        // the tip from (18, 0) to (0, 18), which is down, and -90 moves it up.
        p.rotate(degrees);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(QPolygonF{{18, 0}, {2, -14}, {2, -6}, {-18, -6}, {-18, 6}, {2, 6}, {2, 14}});
    };
}

std::function<void(QPainter&)> sign(QColor colour, std::function<void(QPainter&)> mark)
{
    return [colour, mark](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(0, 0), 21, 21);
        // Set before `mark` runs, so a mark only has to give its strokes and inherits the white,
        // round-ended pen. It should stay within the disc's radius of 21, as white strokes would
        // vanish on the white ground beyond it.
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        mark(p);
    };
}

bool writeImagePalettes(const fs::path& root)
{
    const std::vector<Icon> shapes = {
        {"Circle",
         [](QPainter& p) {
             p.setPen(QPen(QColor(150, 20, 20), 2));
             p.setBrush(QColor(220, 40, 40));
             p.drawEllipse(QPointF(0, 0), 19, 19);
         }},
        {"Diamond", filled(QColor(40, 160, 220), regular(4, 20))},
        {"Hexagon", filled(QColor(120, 80, 200), regular(6, 20, 0))},
        {"Square", filled(QColor(40, 170, 80), regular(4, 24, 45))},
        {"Star", filled(QColor(250, 190, 20), star(5, 21, 9))},
        {"Triangle", filled(QColor(240, 120, 30), regular(3, 21))},
    };
    const std::vector<Icon> arrows = {
        {"Down", arrow(90, QColor(40, 110, 200))},
        {"Down Left", arrow(135, QColor(40, 110, 200))},
        {"Down Right", arrow(45, QColor(40, 110, 200))},
        {"Left", arrow(180, QColor(40, 110, 200))},
        {"Right", arrow(0, QColor(40, 110, 200))},
        {"Up", arrow(-90, QColor(40, 110, 200))},
        {"Up Left", arrow(-135, QColor(40, 110, 200))},
        {"Up Right", arrow(-45, QColor(40, 110, 200))},
    };
    const std::vector<Icon> signs = {
        {"Done", sign(QColor(40, 160, 70),
                      [](QPainter& p) {
                          p.drawPolyline(QPolygonF{{-10, 0}, {-3, 8}, {11, -8}});
                      })},
        {"Stop", sign(QColor(210, 40, 40),
                      [](QPainter& p) {
                          p.drawLine(QPointF(-8, -8), QPointF(8, 8));
                          p.drawLine(QPointF(-8, 8), QPointF(8, -8));
                      })},
        {"Add", sign(QColor(40, 110, 200),
                     [](QPainter& p) {
                         p.drawLine(QPointF(-10, 0), QPointF(10, 0));
                         p.drawLine(QPointF(0, -10), QPointF(0, 10));
                     })},
        {"Remove", sign(QColor(120, 120, 120),
                        [](QPainter& p) { p.drawLine(QPointF(-10, 0), QPointF(10, 0)); })},
        {"Attention", sign(QColor(240, 150, 20),
                           [](QPainter& p) {
                               p.drawLine(QPointF(0, -11), QPointF(0, 3));
                               // With round caps a single point becomes a dot as wide as the pen.
                               // It covers y from 8.5 to 13.5, and the stroke above ends at 5.5,
                               // so a gap of three units remains.
                               p.drawPoint(QPointF(0, 11));
                           })},
        {"Pause", sign(QColor(100, 60, 160),
                       [](QPainter& p) {
                           p.drawLine(QPointF(-5, -9), QPointF(-5, 9));
                           p.drawLine(QPointF(5, -9), QPointF(5, 9));
                       })},
    };
    // The folders are written in turn and the first failure ends the chain; its message has been
    // printed by then.
    return writeIcons(root / "Shapes", shapes) && writeIcons(root / "Arrows", arrows) &&
           writeIcons(root / "Signs", signs);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qm-makeart <source folder>\n");
        return 2;
    }
    // Set before the application object is made, because Qt chooses its platform plugin in that
    // constructor. The tool then runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path root = argv[1];
    // The folders must exist before the files below are written; ones already there are left as
    // they are.
    fs::create_directories(root / "studio/res/art");
    fs::create_directories(root / "data/color-palettes");
    const fs::path palettes = root / "data/color-palettes";
    // The steps run in order and stop at the first failure, so files written before it stay on
    // disk and the later ones keep their previous contents.
    const bool ok = writeBitmap(hueWheel(), root / "studio/res/art/bitmap130.bmp") &&
                    writeBitmap(colourCube(), root / "studio/res/art/bitmap131.bmp") &&
                    writeText(webNamed(), palettes / "Web Named.qmp") &&
                    writeText(webSafe(), palettes / "Web Safe.qmp") &&
                    writeText(greys(), palettes / "Greys.qmp") &&
                    writeImagePalettes(root / "data/image-palettes");
    return ok ? 0 : 1;
}
