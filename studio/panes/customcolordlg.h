// SPDX-License-Identifier: MIT
// The custom colour dialog (130): the colour picked in RGB by dragging three handles along the
// axes of a picture of the colour cube, or in HSB on a hue and saturation wheel with a brightness
// bar beside it, or by typing any of the six values. It shows the old and the new colour, and
// can post every change of the colour to a window while it is open.
//
//   qm::panes::CustomColorDialog dlg(current, frame);
//   dlg.SetNotify(holder, qm::panes::WM_COLORCHOSEN);   // applies the colour live
//   if (dlg.doModal() == IDOK) use(RGB(dlg.red(), dlg.green(), dlg.blue()));
//
// The pictures are drawn into a backing image; the markers are XORed into it (drawing a marker
// twice puts the picture back), and the widget shows the image.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include "platform/appfw/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/messages.h"
#include "studio/data/dib.h"

namespace plat::appfw {
class UpDown;
}

namespace qm::panes {

// Colour models, every result cut toward zero from double precision. Hue 0..359 (360 is taken
// as 0 on the way in), saturation and brightness 0..255.
struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};
struct Hsb {
    int hue = 0, saturation = 0, brightness = 0;
    bool operator==(const Hsb&) const = default;
};
Hsb rgbToHsb(const Rgb& rgb);
Rgb hsbToRgb(const Hsb& hsb);
// Degrees and radians with pi taken as 3.14159265358.
double degreesToRadians(double degrees);
double radiansToDegrees(double radians);

inline constexpr unsigned kCustomColorDialog = 130;
inline constexpr unsigned kHueWheelBitmap = 130;  // 202 x 201, 24 bits
inline constexpr unsigned kColorCubeBitmap = 131; // 190 x 190, 24 bits

class CustomColorDialog : public plat::appfw::Dialog {
public:
    enum Axis { Red = 0, Green = 1, Blue = 2 };
    enum class HsbDrag { None, Wheel, Bar };

    // Starts from `initial` (0x00BBGGRR; a 0x02 top byte is ignored), which is also the old
    // colour.
    explicit CustomColorDialog(COLORREF initial, QWidget* parent = nullptr);
    ~CustomColorDialog() override;

    // From now on every setting of the spins posts `message` to `window`: wParam 1 the first time
    // (the dialog's opening), 0 after; lParam the colour as 0x02BBGGRR. Null posts nothing.
    void SetNotify(HWND window, UINT message);

    int red() const { return m_rgb.red; }
    int green() const { return m_rgb.green; }
    int blue() const { return m_rgb.blue; }
    const Rgb& rgb() const { return m_rgb; }
    const Hsb& hsb() const { return m_hsb; }
    // The colour as 0x02BBGGRR.
    COLORREF paletteColor() const;
    bool initialised() const { return m_initialised; }

    // The geometry, in client coordinates (after initialisation).
    QPoint cubeOrigin() const { return m_cubeOrigin; }
    QPoint cubeCentre() const { return m_centre; }
    int axisLength(Axis axis) const { return m_length[axis]; }
    QPoint handlePoint(Axis axis) const { return m_handle[axis]; }
    QRect handleRect(Axis axis) const;
    // The colour box's corners: RG, RB, GB and RGB.
    QPoint boxRG() const { return m_rg; }
    QPoint boxRB() const { return m_rb; }
    QPoint boxGB() const { return m_gb; }
    QPoint boxRGB() const { return m_rgbCorner; }
    QPoint wheelOrigin() const { return m_wheelOrigin; }
    QPoint wheelCentre() const { return m_wheelCentre; }
    // Excluding right and bottom, as GDI's rectangles.
    QRect barRect() const { return m_bar; }
    QRect wheelMarker() const { return m_wheelMarker; }
    QRect barMarker() const { return m_barMarker; }
    // The colour the bar's row `row` shows.
    QRgb barColor(int row) const;
    HsbDrag hsbDrag() const { return m_hsbDrag; }
    bool draggingHandle() const { return m_rgbDrag; }

    // The client area as drawn so far; the widget shows it.
    const QImage& backing() const { return m_back; }
    // XORs the handles and the colour box (and repaints the New Color swatch), or the wheel and
    // bar markers, into the backing image.
    void drawRgbMarkers();
    void drawHsbMarkers();

    // Hue and saturation of a wheel point given as its offset from the centre (y up); false
    // when the point is not within the wheel (integer distance 101 or more).
    static bool wheelValue(int dx, int dy, int& hue, int& saturation);

protected:
    bool onInitDialog() override;
    QWidget* createCustomControl(const plat::appfw::DialogControl& control,
                                 QWidget* parent) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void loadBitmaps();
    QPoint pointOnAxis(Axis axis, double distance) const;
    void placeHandles();
    void computeBox();
    void computeHsbMarkers();
    void rebuildBarPalette();
    void drawBar();
    void paintAll();
    void paintOldSwatch();
    void paintHsbPicture();
    void paintCubePicture();
    void paintSwatch(const QRect& rect, const Rgb& colour);
    void setSpins();
    void onEditChanged(int id);
    void refreshAfterTyping();
    void applyWheelPoint(const QPoint& p);
    void applyBarPoint(const QPoint& p);
    void dragHandle(const QPoint& p);
    void afterRgbChange();

    Rgb m_rgb;
    Hsb m_hsb;
    Rgb m_old;

    QImage m_back;
    QImage m_wheel;
    QImage m_cube;
    qm::studio::Dib m_barDib; // 8 bits, row r holds index r

    QRect m_rgbFrame, m_hsbFrame, m_oldSwatch, m_newSwatch;
    QRect m_rgbHit, m_hsbHit;
    QPoint m_cubeOrigin, m_centre;
    QPoint m_end[3];
    int m_length[3] = {0, 0, 0};
    QPoint m_handle[3];
    QPoint m_rg, m_rb, m_gb, m_rgbCorner;
    QPoint m_wheelOrigin, m_wheelCentre;
    QRect m_bar, m_wheelMarker, m_barMarker;

    HsbDrag m_hsbDrag = HsbDrag::None;
    bool m_rgbDrag = false;
    Axis m_dragAxis = Red;
    bool m_capture = false;

    bool m_initialised = false;
    bool m_refreshing = false;

    HWND m_notifyWindow = nullptr;
    UINT m_notifyMessage = 0;
    bool m_firstNotify = false;

    plat::appfw::UpDown* m_spins[6] = {};
};

} // namespace qm::panes
