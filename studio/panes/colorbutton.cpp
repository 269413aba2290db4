// SPDX-License-Identifier: MIT
#include "studio/panes/colorbutton.h"

#include <QEvent>
#include <QPaintEvent>

#include "platform/gdi/canvas.h"
#include "platform/gdi/color.h"
#include "platform/gdi/objects.h"

namespace qm::panes {

using namespace plat::gdi;

// Makes an ordinary push button draw its own face and open a palette pop-up. Each PaletteButton
// has a message window, and that handle tells the pop-up which button it is open for. A click
// toggles the pop-up, whose messages arrive in the derived class's windowProc; CColorButton stores
// the chosen colour there and passes it on as a WM_NOTIFY. A derived class calls closeWindow in
// its destructor, while its own windowProc is still in place.
PaletteButton::PaletteButton(QPushButton* button, int controlId, PaletteKind kind)
    : QObject(button)
    , m_button(button)
    , m_id(controlId)
    , m_kind(kind)
{
    create();
    if (button) {
        button->installEventFilter(this);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, this, [this] { click(); });
    }
}

PaletteButton::~PaletteButton() = default;

void PaletteButton::closeWindow()
{
    // A pop-up still open for this button must not post to it any more.
    if (PalettePopup* p = popup(); p && hwnd() && p->IsOpenFor(hwnd()))
        p->Close();
    destroy();
}

PalettePopup* PaletteButton::popup() const
{
    // A pop-up set on this button takes precedence over the frame's shared one. The result can be
    // null, so callers test it.
    return m_popup ? m_popup : framePalettePopup(m_kind);
}

void PaletteButton::ShowValue(bool show)
{
    m_showValue = show;
    if (m_button)
        m_button->update();
}

void PaletteButton::click()
{
    // The state flips first, so a second click on an open button takes the closing branch.
    m_open = !m_open;
    PalettePopup* p = popup();
    if (m_open) {
        if (p)
            openPopup(*p);
        else
            m_open = false; // nothing to open: the button stays raised
    } else if (p && p->IsOpenFor(hwnd())) {
        p->Close();
    }
    if (m_button)
        m_button->update();
}

void PaletteButton::popupClosed()
{
    m_open = false;
    if (m_button)
        m_button->update();
}

LRESULT PaletteButton::notify(plat::ui::NMHDR& header, UINT code)
{
    header.hwndFrom = hwnd();
    header.idFrom = std::uintptr_t(m_id);
    header.code = code;
    // An explicit target wins. Otherwise the search climbs the button's parents to the first one
    // that is a window with a handle.
    HWND target = m_notify;
    for (QObject* o = m_button ? m_button->parent() : nullptr; !target && o; o = o->parent())
        if (auto* w = dynamic_cast<plat::ui::Window*>(o); w && w->hwnd())
            target = w->hwnd();
    if (!target)
        return 0;
    // The message is sent, not posted: the header lives on the caller's stack and must stay valid
    // until the receiver returns.
    return plat::ui::sendMessage(target, WM_NOTIFY, WPARAM(m_id),
                                 reinterpret_cast<LPARAM>(&header));
}

void PaletteButton::drawFace(Canvas& dc, const RECT& rect, bool selected, bool enabled) const
{
    dc.setBkColor(GetSysColor(COLOR_BTNFACE));
    RECT inner = rect;
    if (m_open) {
        // Pressed in deeply while the pop-up is open.
        HBRUSH black = HBRUSH(getStockObject(BLACK_BRUSH));
        HBRUSH white = HBRUSH(getStockObject(WHITE_BRUSH));
        dc.fillRect(inner, black);
        // Each fill covers all but the edge of the last, leaving a black frame two pixels wide and
        // a white one of one pixel. A 60 by 20 face shrinks to (2, 2, 58, 18), then to (3, 3, 57,
        // 17).
        inner = {inner.left + 2, inner.top + 2, inner.right - 2, inner.bottom - 2};
        dc.fillRect(inner, white);
        inner = {inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
        HBRUSH back = createSolidBrush(dc.bkColor());
        dc.fillRect(inner, back);
        deleteObject(back);
    } else {
        dc.drawFrameControl(inner, DFC_BUTTON, DFCS_BUTTONPUSH | (selected ? DFCS_PUSHED : 0));
        const int cx = getSystemMetrics(SM_CXEDGE), cy = getSystemMetrics(SM_CYEDGE);
        inner = {inner.left + cx, inner.top + cy, inner.right - cx, inner.bottom - cy};
    }

    if (m_showValue) {
        // When the value differs there is no single one to show, so a cross-hatch takes its place.
        if (m_differs) {
            HBRUSH hatch = createHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
            HGDIOBJ old = dc.selectObject(hatch);
            dc.rectangle(inner.left, inner.top, inner.right, inner.bottom);
            // The old brush goes back first, since a GDI object must not be deleted while it is
            // selected into a canvas.
            dc.selectObject(old);
            deleteObject(hatch);
        } else {
            drawValue(dc, inner);
        }
    }

    const QString caption = m_button ? m_button->text() : QString();
    if (!caption.isEmpty()) {
        RECT r = rect;
        // Moves the caption one pixel right and down while the button is pressed, without changing
        // its size.
        if (selected)
            r = {r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        const QByteArray text = caption.toUtf8();
        HGDIOBJ oldFont = dc.selectObject(getStockObject(DEFAULT_GUI_FONT));
        dc.setBkMode(TRANSPARENT);
        dc.setTextColor(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        dc.drawText(std::string_view(text.constData(), std::size_t(text.size())), &r,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.selectObject(oldFont);
    }
}

bool PaletteButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_button && event->type() == QEvent::Paint) {
        Canvas dc(m_button.data(), 96, 96, DT_RASDISPLAY);
        const QRect r = m_button->rect();
        // QRect's right() and bottom() name the last pixel inside, while a RECT ends one past it:
        // a button 60 wide has right() 59 and needs 60 here.
        drawFace(dc, RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, m_button->isDown(),
                 m_button->isEnabled());
        // Stops the event here, so QPushButton does not paint its own face over this one.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

CColorButton::CColorButton(QPushButton* button, int controlId, unsigned titleId)
    : PaletteButton(button, controlId, PaletteKind::Color)
    , m_titleId(titleId)
{}

CColorButton::~CColorButton()
{
    closeWindow();
}

void CColorButton::SetColor(COLORREF colour, bool differs, bool notifyPopup)
{
    m_color = colour;
    setDiffers(differs);
    // Callers pass false for `notifyPopup` when the colour came from the pop-up itself, so the
    // choice is not echoed back to it.
    if (notifyPopup && isOpen()) {
        if (PalettePopup* p = popup(); p && p->IsOpenFor(hwnd()))
            p->SetCurrent(colour, differs);
    }
    if (button())
        button()->update();
}

void CColorButton::openPopup(PalettePopup& p)
{
    p.Open(hwnd(), button(), m_titleId, WM_COLORCHOSEN, WM_COLORPOPUPCLOSED);
    p.SetCurrent(m_color, differs());
}

void CColorButton::drawValue(Canvas& dc, const RECT& inner) const
{
    HBRUSH swatch = createSolidBrush(m_color);
    dc.fillRect(inner, swatch);
    deleteObject(swatch);
}

LRESULT CColorButton::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COLORCHOSEN: {
        // lParam carries the colour and wParam the new-choice value. The colour is stored before
        // the notification goes out, so a receiver that asks the button already sees it.
        SetColor(COLORREF(lParam), false, false);
        NMCOLORBUTTON nm;
        nm.colour = m_color;
        nm.newChoice = DWORD(wParam);
        notify(nm.hdr, kColorButtonNotify);
        return 0;
    }
    case WM_COLORPOPUPCLOSED:
        popupClosed();
        return 0;
    default:
        return 0;
    }
}

} // namespace qm::panes
