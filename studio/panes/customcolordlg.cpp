// SPDX-License-Identifier: MIT
#include "studio/panes/customcolordlg.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "platform/appfw/resources.h"
#include "platform/appfw/updown.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/color.h"
#include "platform/gdi/objects.h"
#include "platform/text/numbers.h"

namespace qm::panes {

using namespace plat::gdi;
using qm::studio::DibQuad;

namespace {

// Lets the user pick a colour in two models held side by side, RGB on a cube picture and HSB on a
// wheel and bar, or by typing numbers. A change to one model derives the other from it, and
// setSpins() then fills the six edits and posts the colour to the notify window. Pictures and
// markers are painted into m_back, which paintEvent() copies to the screen. Since markers are
// XORed, the old ones must be drawn again before their points are recomputed, unless the picture
// beneath is repainted whole. onInitDialog() loads the pictures first, because the bar's geometry
// depends on the wheel's size.
constexpr double kPi = 3.14159265358;

// The cube picture's centre and axis ends, from its origin.
constexpr QPoint kCubeCentre(102, 108);
// Indexed by Axis: red runs straight up for 99 pixels, green down to the left and blue down to the
// right, each cut to 88.
constexpr QPoint kCubeEnds[3] = {{102, 9}, {23, 147}, {181, 147}};
constexpr QPoint kWheelCentre(100, 100);
constexpr int kWheelRadius = 101; // a point at this integer distance or more is off the wheel
constexpr int kBarGap = 20;
constexpr int kBarWidth = 20;
constexpr QSize kWheelSize(202, 201);
constexpr QSize kCubeSize(190, 190);
// Equal bytes make both greys read the same as COLORREF and as QRgb, which order red and blue
// differently; paintSwatch() casts them on that basis.
constexpr COLORREF kLightGrey = 0xC0C0C0;
constexpr COLORREF kDarkGrey = 0x808080;

// The edits and their spins, in the order red, green, blue, hue, saturation, brightness.
constexpr int kEdits[6] = {1002, 1004, 1006, 1010, 1012, 1014};
// Entry i belongs to kEdits[i]; setSpins() and onEditChanged() rely on the same order for their
// value arrays.
constexpr int kSpins[6] = {1003, 1005, 1007, 1011, 1013, 1015};
constexpr int kRgbFrame = 1000;
constexpr int kHsbFrame = 1001;
constexpr int kOldSwatch = 1008;
constexpr int kNewSwatch = 1009;

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2.
int cut(double v)
{
    return int(std::trunc(v));
}

// GDI's rectangle of a marker: `p` widened by `d` on each side, right and bottom excluded.
QRect around(const QPoint& p, int d)
{
    // QRect's corner points are both inside it, hence the -1: a centre of 50 with d = 5 covers 45
    // to 54, ten pixels.
    return QRect(QPoint(p.x() - d, p.y() - d), QPoint(p.x() + d - 1, p.y() + d - 1));
}

bool gdiContains(const QRect& r, const QPoint& p)
{
    // right() and bottom() are the last pixels inside a QRect, so they count as hits.
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

void gdiRectangle(Canvas& dc, const QRect& r)
{
    // The canvas leaves out the right and bottom it is given, so one is added to reach QRect's
    // last pixels.
    dc.rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

QRgb toQRgb(const Rgb& c)
{
    return qRgb(c.red, c.green, c.blue);
}

// A picture resource as 32 bits, its light grey taken over by the 3-D face colour; a picture
// the table lacks stays that grey face at the given size, so the geometry holds.
QImage loadPicture(unsigned id, QSize size)
{
    const QImage* stored = plat::appfw::programResources().bitmap(id);
    QImage image =
        stored ? stored->convertToFormat(QImage::Format_RGB32) : QImage(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; filling it with the light grey lets the loop below turn
    // it into the face colour.
    if (!stored)
        image.fill(qRgb(0xC0, 0xC0, 0xC0));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const QRgb faceRgb = qRgb(GetRValue(face), GetGValue(face), GetBValue(face));
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) == 0xC0C0C0)
                row[x] = faceRgb;
    }
    return image;
}

} // namespace

// Brightness is the largest component and saturation the spread relative to it; hue counts sixths
// of the circle from the largest component. For 255, 128, 0 the spread is 255, h is 128/255 =
// 0.50, and the result is hue 30, saturation 255, brightness 255.
Hsb rgbToHsb(const Rgb& c)
{
    const int maxV = std::max({c.red, c.green, c.blue});
    const int minV = std::min({c.red, c.green, c.blue});
    Hsb out;
    out.brightness = maxV;
    // Greys leave here with hue and saturation 0, which also keeps black from dividing by zero. A
    // hue chosen earlier is therefore lost when RGB input makes the colour grey.
    if (maxV == minV)
        return out;
    const double span = maxV - minV;
    out.saturation = cut(span / maxV * 255);
    double h;
    if (c.red == maxV)
        h = (c.green - c.blue) / span;
    else if (c.green == maxV)
        h = (c.blue - c.red) / span + 2;
    else
        h = (c.red - c.green) / span + 4;
    double hue = 60 * h;
    // Reds leaning to blue come out negative: 255, 0, 128 gives -30.1, which becomes 329.
    if (hue < 0)
        hue += 360;
    out.hue = cut(hue);
    if (out.hue >= 360)
        out.hue = 0;
    return out;
}

// b is the largest component, m the smallest and c their difference; the hue's sixth decides which
// component gets which, and the third is interpolated. Hue 30 at full saturation and brightness
// gives 255, 127, 0, so 255, 128, 0 does not survive a round trip. Callers therefore keep the
// model that was changed and derive only the other.
Rgb hsbToRgb(const Hsb& in)
{
    const double b = in.brightness;
    const double c = in.saturation * b / 255;
    const double m = b - c;
    const double x = in.hue / 60.0;
    const int h = in.hue;
    double r, g, bl;
    if (h <= 60) {
        r = b;
        g = x * c + m;
        bl = m;
    } else if (h < 120) {
        g = b;
        bl = m;
        r = m - (x - 2) * c;
    } else if (h < 180) {
        g = b;
        r = m;
        bl = (x - 2) * c + m;
    } else if (h < 240) {
        bl = b;
        r = m;
        g = m - (x - 4) * c;
    } else if (h <= 300) {
        bl = b;
        g = m;
        r = (x - 4) * c + m;
    } else {
        // Hue 360 also lands here and gives the same colour as 0, since the factor of c is then
        // zero.
        r = b;
        g = m;
        bl = m - (h - 360) / 60.0 * c;
    }
    return {cut(r), cut(g), cut(bl)};
}

double degreesToRadians(double degrees)
{
    return degrees * kPi / 180;
}

double radiansToDegrees(double radians)
{
    return radians * 180 / kPi;
}

// Red is the low byte: 0x02FF8000 starts as red 0, green 128, blue 255. m_hsb and m_old are built
// from m_rgb, so m_rgb has to stay declared before them.
CustomColorDialog::CustomColorDialog(COLORREF initial, QWidget* parent)
    : Dialog(kCustomColorDialog, parent)
    , m_rgb{int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF)}
    , m_hsb(rgbToHsb(m_rgb))
    , m_old(m_rgb)
{}

CustomColorDialog::~CustomColorDialog() = default;

// Call it before the dialog opens if the opening colour is to be posted, since onInitDialog()
// already runs setSpins().
void CustomColorDialog::SetNotify(HWND window, UINT message)
{
    m_notifyWindow = window;
    m_notifyMessage = message;
    m_firstNotify = true;
}

COLORREF CustomColorDialog::paletteColor() const
{
    return 0x02000000 | RGB(m_rgb.red, m_rgb.green, m_rgb.blue);
}

QRect CustomColorDialog::handleRect(Axis axis) const
{
    return around(m_handle[axis], 5);
}

// Supplies the UpDown objects that onInitDialog() later finds by their control ids and casts.
QWidget* CustomColorDialog::createCustomControl(const plat::appfw::DialogControl& control,
                                                QWidget* parent)
{
    if (control.className == "msctls_updown32")
        return new plat::appfw::UpDown(parent);
    return nullptr;
}

bool CustomColorDialog::onInitDialog()
{
    Dialog::onInitDialog();
    // Frames and swatches would otherwise take the presses meant for the pictures, which this
    // dialog's own mouse handlers have to see.
    for (int id : {kRgbFrame, kHsbFrame, kOldSwatch, kNewSwatch})
        if (QWidget* w = item(id))
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A missing control gives an empty rectangle, which paintSwatch() skips.
    auto rectOf = [this](int id) { return item(id) ? item(id)->geometry() : QRect(); };
    m_rgbFrame = rectOf(kRgbFrame);
    m_hsbFrame = rectOf(kHsbFrame);
    m_oldSwatch = rectOf(kOldSwatch);
    m_newSwatch = rectOf(kNewSwatch);
    m_back = QImage(size(), QImage::Format_RGB32);

    loadBitmaps();

    // The wheel: the frame shrunk by 5, its left edge 10 and its top 20 further in.
    m_hsbHit = QRect(QPoint(m_hsbFrame.left() + 15, m_hsbFrame.top() + 25),
                     QPoint(m_hsbFrame.right() - 5, m_hsbFrame.bottom() - 5));
    m_wheelOrigin = m_hsbHit.topLeft();
    m_wheelCentre = m_wheelOrigin + kWheelCentre;
    // Placed from the loaded wheel: with the 202 x 201 picture the bar starts 222 pixels right of
    // the wheel's origin and is 201 high.
    m_bar = QRect(m_wheelOrigin.x() + m_wheel.width() + kBarGap, m_wheelOrigin.y(), kBarWidth,
                  m_wheel.height());
    m_barDib.Create(m_bar.width(), m_bar.height(), 8);
    // Every row holds its own index, so a new hue or saturation needs only a new palette and the
    // pixels stay as they are. Rows past 255 would share the last index.
    for (int r = 0; r < m_bar.height(); ++r)
        if (std::uint8_t* row = m_barDib.Row(r))
            std::fill_n(row, m_barDib.stride(), std::uint8_t(std::min(r, 255)));
    rebuildBarPalette();
    computeHsbMarkers();

    // The cube: the frame shrunk by 5, its left edge 3 out and its top 10 in.
    m_rgbHit = QRect(QPoint(m_rgbFrame.left() + 2, m_rgbFrame.top() + 15),
                     QPoint(m_rgbFrame.right() - 5, m_rgbFrame.bottom() - 5));
    m_cubeOrigin = m_rgbHit.topLeft();
    m_centre = m_cubeOrigin + kCubeCentre;
    for (int a = 0; a < 3; ++a) {
        m_end[a] = m_cubeOrigin + kCubeEnds[a];
        const QPoint d = m_end[a] - m_centre;
        m_length[a] = cut(std::sqrt(double(d.x()) * d.x() + double(d.y()) * d.y()));
    }
    // The box's corners are worked out from the handles, so the handles come first.
    placeHandles();
    computeBox();

    for (int i = 0; i < 6; ++i) {
        m_spins[i] = dynamic_cast<plat::appfw::UpDown*>(item(kSpins[i]));
        auto* edit = qobject_cast<QLineEdit*>(item(kEdits[i]));
        if (m_spins[i])
            m_spins[i]->setBuddy(edit);
        if (edit)
            connect(edit, &QLineEdit::textChanged, this, [this, i] { onEditChanged(i); });
    }
    for (int i = 0; i < 6; ++i)
        if (m_spins[i])
            m_spins[i]->setRange(0, i == 3 ? 360 : 255);
    paintAll();
    setSpins();
    // Set last: onEditChanged() returns while this is false, so text written into the edits during
    // opening is not taken for typing.
    m_initialised = true;
    return true;
}

void CustomColorDialog::loadBitmaps()
{
    m_wheel = loadPicture(kHueWheelBitmap, kWheelSize);
    m_cube = loadPicture(kColorCubeBitmap, kCubeSize);
}

QPoint CustomColorDialog::pointOnAxis(Axis axis, double distance) const
{
    // Screen y grows downward, so moving out along red subtracts. The other axes scale their
    // direction to unit length: 44 pixels along green goes 39.5 left and 19.5 down.
    if (axis == Red)
        return {m_centre.x(), cut(m_centre.y() - distance)};
    const double dx = m_end[axis].x() - m_centre.x();
    const double dy = m_end[axis].y() - m_centre.y();
    const double length = std::sqrt(dx * dx + dy * dy);
    return {cut(m_centre.x() + distance * dx / length), cut(m_centre.y() + distance * dy / length)};
}

// Scales each value to its axis and cuts: red 128 on the 99 pixel axis is 49.7, so the handle sits
// 49 pixels above the centre.
void CustomColorDialog::placeHandles()
{
    const int values[3] = {m_rgb.red, m_rgb.green, m_rgb.blue};
    for (int a = 0; a < 3; ++a)
        m_handle[a] = pointOnAxis(Axis(a), cut(double(values[a]) * m_length[a] / 255));
}

void CustomColorDialog::computeBox()
{
    // Used for green and blue only; red's axis is vertical and would divide by zero.
    auto slope = [this](Axis a) {
        return double(m_end[a].y() - m_centre.y()) / double(m_end[a].x() - m_centre.x());
    };
    const double sg = slope(Green), sb = slope(Blue);
    const QPoint r = m_handle[Red], g = m_handle[Green], b = m_handle[Blue];
    // Lines parallel to the red axis are vertical.
    m_rg = {g.x(), cut(r.y() + sg * (g.x() - r.x()))};
    m_rb = {b.x(), cut(r.y() + sb * (b.x() - r.x()))};
    // Where the line through the green handle parallel to blue meets the line through the blue
    // handle parallel to green. The two slopes have opposite signs, so the divisor is not zero.
    const double x = (b.y() - g.y() + sb * g.x() - sg * b.x()) / (sb - sg);
    m_gb = {cut(x), cut(g.y() + sb * (x - g.x()))};
    m_rgbCorner = {m_gb.x(), cut(m_rg.y() + sb * (m_gb.x() - m_rg.x()))};
}

bool CustomColorDialog::wheelValue(int dx, int dy, int& hue, int& saturation)
{
    double degrees = 0;
    // The centre has no angle and takes hue 0.
    if (dx != 0 || dy != 0)
        degrees = radiansToDegrees(std::atan2(double(dy), double(dx)));
    hue = cut(degrees);
    if (hue < 0)
        hue += 360;
    const int distance = cut(std::sqrt(double(dx) * dx + double(dy) * dy));
    // Distance 100 is full saturation. The offset (0, -50) gives hue 270 and saturation 127. Both
    // outputs are written even when the point lies off the wheel, which lets a drag go on past the
    // rim.
    saturation = std::min(cut(distance * 255 * 0.01), 255);
    return distance < kWheelRadius;
}

// The reverse of wheelValue() and applyBarPoint(): saturation 255 lies 100 pixels from the centre,
// brightness 255 at the bar's top edge and 0 just below its last row. It only moves the stored
// rectangles; the old markers must be off the image first or stay behind as ghosts.
void CustomColorDialog::computeHsbMarkers()
{
    const double radians = degreesToRadians(m_hsb.hue);
    const double distance = m_hsb.saturation * 100.0 / 255;
    const QPoint p(m_wheelCentre.x() + cut(std::cos(radians) * distance),
                   m_wheelCentre.y() - cut(std::sin(radians) * distance));
    m_wheelMarker = around(p, 5);
    const int bottom = m_bar.bottom() + 1;
    const int level = bottom - cut(double(m_bar.height()) * m_hsb.brightness / 255);
    m_barMarker = QRect(QPoint(m_bar.left() - 2, level - 4), QPoint(m_bar.right() + 2, level + 3));
}

void CustomColorDialog::rebuildBarPalette()
{
    const int h = m_bar.height();
    std::vector<std::uint8_t> triples;
    triples.reserve(std::size_t(std::min(h, 256)) * 3);
    for (int k = 0; k < std::min(h, 256); ++k) {
        // Entry 0 is the top row and the brightest. With 201 rows it has brightness 253, and the
        // last row has 0.
        const Rgb c = hsbToRgb({m_hsb.hue, m_hsb.saturation, cut(double(h - 1 - k) * 255 / h)});
        triples.insert(triples.end(),
                       {std::uint8_t(c.red), std::uint8_t(c.green), std::uint8_t(c.blue)});
    }
    m_barDib.SetPaletteFromRgb(triples);
}

QRgb CustomColorDialog::barColor(int row) const
{
    const std::uint8_t* bits = m_barDib.Row(row);
    // Black without alpha stands for a row or palette that is not there.
    if (!bits || !m_barDib.colorTable())
        return 0;
    const DibQuad q = m_barDib.colorTable()[*bits];
    return qRgb(q.red, q.green, q.blue);
}

void CustomColorDialog::drawBar()
{
    Canvas dc(&m_back);
    m_barDib.Draw(dc.hdc(), m_bar.left(), m_bar.top(), m_bar.width(), m_bar.height(), 0, 0);
    dc.flush();
}

// Draws at the current handles and corners, so a second call with the same points erases the
// first. The swatch is not XORed: each call paints it in the current m_rgb, even one meant to
// erase.
void CustomColorDialog::drawRgbMarkers()
{
    {
        Canvas dc(&m_back);
        // White in XOR mode inverts what lies beneath, which keeps the lines visible on light and
        // dark colours alike.
        const int oldRop = dc.setROP2(R2_XORPEN);
        HPEN pen = createPen(PS_SOLID, 1, RGB(255, 255, 255));
        HGDIOBJ oldPen = dc.selectObject(pen);
        HGDIOBJ oldBrush = dc.selectObject(getStockObject(NULL_BRUSH));
        for (const QPoint& h : m_handle)
            gdiRectangle(dc, around(h, 5));
        dc.selectObject(getStockObject(WHITE_PEN));
        // Nine of the box's twelve edges, each once, because an edge drawn twice would vanish. The
        // three left out run from the centre along the axes.
        const QPoint segments[9][2] = {
            {m_handle[Red], m_rg},  {m_rg, m_handle[Green]}, {m_handle[Green], m_gb},
            {m_gb, m_rgbCorner},    {m_rgbCorner, m_rg},     {m_rgbCorner, m_rb},
            {m_rb, m_handle[Blue]}, {m_handle[Blue], m_gb},  {m_handle[Red], m_rb}};
        for (const auto& s : segments) {
            dc.moveToEx(s[0].x(), s[0].y());
            dc.lineTo(s[1].x(), s[1].y());
        }
        dc.selectObject(oldPen);
        dc.selectObject(oldBrush);
        dc.setROP2(oldRop);
        deleteObject(pen);
        dc.flush();
    }
    paintSwatch(m_newSwatch, m_rgb);
}

void CustomColorDialog::drawHsbMarkers()
{
    Canvas dc(&m_back);
    const int oldRop = dc.setROP2(R2_XORPEN);
    HGDIOBJ oldPen = dc.selectObject(getStockObject(WHITE_PEN));
    HGDIOBJ oldBrush = dc.selectObject(getStockObject(NULL_BRUSH));
    gdiRectangle(dc, m_wheelMarker);
    HPEN wide = createPen(PS_SOLID, 2, RGB(255, 255, 255));
    dc.selectObject(wide);
    gdiRectangle(dc, m_barMarker);
    // The canvas gets its own pen back before the wide one is deleted.
    dc.selectObject(oldPen);
    dc.selectObject(oldBrush);
    dc.setROP2(oldRop);
    deleteObject(wide);
    dc.flush();
    update();
}

void CustomColorDialog::paintSwatch(const QRect& rect, const Rgb& colour)
{
    if (rect.isEmpty())
        return;
    QPainter p(&m_back);
    p.fillRect(rect, QColor::fromRgb(toQRgb(colour)));
    p.setPen(Qt::black);
    // A one pixel pen draws the outline one pixel beyond the given width and height, so both are
    // reduced to stay inside the swatch.
    p.drawRect(rect.adjusted(0, 0, -1, -1));
    // A sunken edge one pixel inside: dark grey above and left, light grey below and right.
    const QRect in = rect.adjusted(1, 1, -2, -2);
    p.setPen(QColor::fromRgb(QRgb(kDarkGrey)));
    p.drawLine(in.topLeft(), in.topRight());
    p.drawLine(in.topLeft(), in.bottomLeft());
    p.setPen(QColor::fromRgb(QRgb(kLightGrey)));
    p.drawLine(in.bottomLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomRight());
    p.end();
    update();
}

void CustomColorDialog::paintOldSwatch()
{
    paintSwatch(m_oldSwatch, m_old);
}

// Expects the old bar marker to be gone already: it sticks out 2 pixels on either side of the bar,
// where neither the wheel nor the bar paints over it.
void CustomColorDialog::paintHsbPicture()
{
    {
        QPainter p(&m_back);
        p.drawImage(m_wheelOrigin, m_wheel);
    }
    drawBar();
    drawHsbMarkers();
}

// The fresh picture covers the old handles and box, so callers need no XOR pass before this one.
void CustomColorDialog::paintCubePicture()
{
    {
        QPainter p(&m_back);
        p.drawImage(m_cubeOrigin, m_cube);
    }
    drawRgbMarkers();
    update();
}

void CustomColorDialog::paintAll()
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    m_back.fill(qRgb(GetRValue(face), GetGValue(face), GetBValue(face)));
    paintOldSwatch();
    paintHsbPicture();
    paintCubePicture();
}

void CustomColorDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The image is null until onInitDialog() creates it.
    if (!m_back.isNull())
        p.drawImage(0, 0, m_back);
}

// Call it once both models agree, since it shows all six values. It posts on every call while a
// window is set, even if the colour is the same as before.
void CustomColorDialog::setSpins()
{
    const int values[6] = {m_rgb.red, m_rgb.green,      m_rgb.blue,
                           m_hsb.hue, m_hsb.saturation, m_hsb.brightness};
    for (int i = 0; i < 6; ++i)
        if (m_spins[i])
            m_spins[i]->setPos(values[i]);
    if (m_notifyWindow) {
        plat::ui::postMessage(m_notifyWindow, m_notifyMessage, m_firstNotify ? 1 : 0,
                              LPARAM(paletteColor()));
        m_firstNotify = false;
    }
}

void CustomColorDialog::onEditChanged(int index)
{
    // m_refreshing blocks the text changes that refreshAfterTyping() itself causes through
    // setSpins().
    if (m_refreshing || !m_initialised)
        return;
    const auto* edit = qobject_cast<QLineEdit*>(item(kEdits[index]));
    if (!edit)
        return;
    // A whole number, else 0.
    const std::string text = edit->text().trimmed().toStdString();
    const auto parsed = plat::text::parseLong(text, 10);
    // An empty field or trailing characters, as in "12a", count as 0.
    const int typed = !text.empty() && parsed.end == text.size() ? int(parsed.value) : 0;
    int* stored[6] = {&m_rgb.red, &m_rgb.green,      &m_rgb.blue,
                      &m_hsb.hue, &m_hsb.saturation, &m_hsb.brightness};
    // During mouse drags m_refreshing is not set; the text setSpins() writes is stopped here
    // instead, because it equals the stored value. Typing 300 over a stored 255 passes this test
    // and is clamped back to 255.
    if (typed == *stored[index])
        return;
    *stored[index] = std::clamp(typed, 0, index == 3 ? 359 : 255);
    // The model typed into stays as typed and only the other is derived, so a typed hue is not
    // altered by rounding on the way through RGB.
    if (index < 3)
        m_hsb = rgbToHsb(m_rgb);
    else
        m_rgb = hsbToRgb(m_hsb);
    refreshAfterTyping();
}

void CustomColorDialog::refreshAfterTyping()
{
    m_refreshing = true;
    // The handles, corners and marker rectangles still hold their old places here, so these two
    // calls take the old markers off the image.
    drawRgbMarkers();
    drawHsbMarkers();
    placeHandles();
    computeBox();
    computeHsbMarkers();
    rebuildBarPalette();
    paintHsbPicture();
    paintCubePicture();
    setSpins();
    m_refreshing = false;
}

void CustomColorDialog::afterRgbChange()
{
    // The cube picture follows a change made on the HSB side.
    m_rgb = hsbToRgb(m_hsb);
    // Both models are settled by now. The HSB values are not derived back from RGB, so hue and
    // saturation survive a drag of the brightness down to 0.
    setSpins();
    placeHandles();
    computeBox();
    paintCubePicture();
}

void CustomColorDialog::applyWheelPoint(const QPoint& p)
{
    // Erases at the old places. drawBar() repaints the bar alone, so the wheel marker and the
    // overhanging ends of the bar marker would otherwise remain.
    drawHsbMarkers();
    // The result is ignored on purpose: past the rim the hue still follows the pointer and
    // saturation stays at 255.
    wheelValue(p.x() - m_wheelCentre.x(), m_wheelCentre.y() - p.y(), m_hsb.hue, m_hsb.saturation);
    // The bar's colours depend on the new hue and saturation, so the palette comes before
    // drawBar().
    rebuildBarPalette();
    computeHsbMarkers();
    drawBar();
    drawHsbMarkers();
    afterRgbChange();
}

void CustomColorDialog::applyBarPoint(const QPoint& p)
{
    // The palette depends on hue and saturation only, so the bar is not redrawn here; XORing the
    // marker off is enough to restore it.
    drawHsbMarkers();
    const int bottom = m_bar.bottom() + 1;
    // On a bar 201 high the top row gives 255 and the last row 1.27, cut to 1; 0 takes a pointer
    // below the bar. The clamp handles drags beyond either end.
    const double level = double(bottom - p.y()) * 255 / m_bar.height();
    m_hsb.brightness = cut(std::clamp(level, 0.0, 255.0));
    computeHsbMarkers();
    drawHsbMarkers();
    afterRgbChange();
}

void CustomColorDialog::dragHandle(const QPoint& p)
{
    double d;
    if (m_dragAxis == Red) {
        d = m_centre.y() - std::min(p.y(), m_centre.y());
    } else {
        // Green lies left of the centre and blue right, so a pointer on the wrong side counts as
        // at the centre's x.
        const int x =
            m_dragAxis == Green ? std::min(p.x(), m_centre.x()) : std::max(p.x(), m_centre.x());
        const double dx = x - m_centre.x();
        const double dy = m_handle[m_dragAxis].y() - m_centre.y();
        d = cut(std::sqrt(dx * dx + dy * dy));
    }
    // Stops at the axis end, which keeps the component at 255 or less.
    d = std::min(d, double(m_length[m_dragAxis]));
    // Must come before m_handle and the corners change, as it erases the markers at their old
    // points.
    drawRgbMarkers();
    const int component = cut(d / m_length[m_dragAxis] * 255);
    int* values[3] = {&m_rgb.red, &m_rgb.green, &m_rgb.blue};
    *values[m_dragAxis] = component;
    // The handle goes where placeHandles() would put the component, not under the pointer: 49 of
    // 99 pixels gives 126, which maps back to 48.
    m_handle[m_dragAxis] =
        pointOnAxis(m_dragAxis, cut(double(component) * m_length[m_dragAxis] / 255));
    computeBox();
    drawRgbMarkers();
    // Updated before setSpins() so that the text changes in the HSB edits match the stored values
    // and are ignored.
    m_hsb = rgbToHsb(m_rgb);
    setSpins();
    // The HSB picture follows.
    drawHsbMarkers();
    // The call above has just erased the HSB markers, so they can move now.
    computeHsbMarkers();
    rebuildBarPalette();
    {
        QPainter painter(&m_back);
        painter.drawImage(m_wheelOrigin, m_wheel);
    }
    drawBar();
    drawHsbMarkers();
}

void CustomColorDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_initialised)
        return Dialog::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    if (gdiContains(m_hsbHit, p)) {
        // These two serve the hit test only; applyWheelPoint() works them out again into m_hsb.
        int hue = 0, saturation = 0;
        if (wheelValue(p.x() - m_wheelCentre.x(), m_wheelCentre.y() - p.y(), hue, saturation)) {
            m_hsbDrag = HsbDrag::Wheel;
            m_capture = true;
            applyWheelPoint(p);
        } else if (gdiContains(m_bar, p)) {
            m_hsbDrag = HsbDrag::Bar;
            m_capture = true;
            applyBarPoint(p);
        }
        // A press in the HSB area that misses both the wheel and the bar does nothing.
        return;
    }
    if (gdiContains(m_rgbHit, p)) {
        for (int a = 0; a < 3; ++a) {
            // The first match wins: with black all three handles sit on the centre, and red is the
            // one picked up. Unlike the wheel and the bar, a press alone does not change the
            // colour.
            if (gdiContains(handleRect(Axis(a)), p)) {
                m_capture = true;
                m_rgbDrag = true;
                m_dragAxis = Axis(a);
                break;
            }
        }
    }
}

// The flags are set only by a press that hit something, so plain hovering changes nothing.
// Positions outside the pictures are accepted, and the apply methods limit them.
void CustomColorDialog::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_rgbDrag)
        dragHandle(p);
    else if (m_capture && m_hsbDrag == HsbDrag::Wheel)
        applyWheelPoint(p);
    else if (m_capture && m_hsbDrag == HsbDrag::Bar)
        applyBarPoint(p);
}

void CustomColorDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // Ends the drag without applying the release point; the colour of the last move stands.
    if (event->button() == Qt::LeftButton && m_capture) {
        m_capture = false;
        m_rgbDrag = false;
        m_hsbDrag = HsbDrag::None;
        return;
    }
    Dialog::mouseReleaseEvent(event);
}

} // namespace qm::panes
