// SPDX-License-Identifier: MIT
// The property panes' colour and image buttons: a dialog's push button drawn by its owner, which
// opens a palette pop-up beside itself, stays pressed while the pop-up is open, and tells its
// dialog of each choice by WM_NOTIFY.
//
//   auto* node = new qm::panes::CColorButton(dialog.item(1170), 1170, 300);   // "Select Node
//   Color" node->SetColor(record.fill, record.fillDiffers, false); node->ShowValue(true);
//   // The dialog (a plat::ui::Window) gets WM_NOTIFY code 1 with an NMCOLORBUTTON per choice.
#pragma once

#include <QObject>
#include <QPointer>
#include <QPushButton>

#include "platform/gdi/gdi.h"
#include "platform/ui/messages.h"
#include "studio/panes/palettepopup.h"

namespace plat::gdi {
class Canvas;
}

namespace qm::panes {

// What the owner drawing of both buttons shares.
class PaletteButton : public QObject, public plat::ui::Window {
public:
    ~PaletteButton() override;

    // The push button drawn (the object lives as long as the button: it is its child).
    QPushButton* button() const { return m_button; }
    int controlId() const { return m_id; }
    bool isOpen() const { return m_open; }
    bool differs() const { return m_differs; }
    bool showsValue() const { return m_showValue; }

    // Stores whether the value is shown, and repaints.
    void ShowValue(bool show);

    // The pop-up clicks open, which must outlive the button; null (the default) asks the main
    // frame for its pop-up.
    void setPalettePopup(PalettePopup* popup) { m_popup = popup; }
    // The window told of choices; null (the default) is the nearest enclosing plat::ui::Window.
    void setNotifyWindow(HWND window) { m_notify = window; }

    // Draws the button's face into `rect` of `canvas`: `selected` while the mouse holds it
    // down, `enabled` as the button is.
    void drawFace(plat::gdi::Canvas& canvas, const RECT& rect, bool selected, bool enabled) const;

    // A click: toggles the open flag; opens the pop-up beside the button, or closes it. Without
    // a pop-up to open the button stays raised.
    void click();

protected:
    PaletteButton(QPushButton* button, int controlId, PaletteKind kind);

    PalettePopup* popup() const;
    // Opens `popup` for this button and marks the button's value in it.
    virtual void openPopup(PalettePopup& popup) = 0;
    // Draws the value (not differing) into the inner area.
    virtual void drawValue(plat::gdi::Canvas& canvas, const RECT& inner) const = 0;
    // Sends WM_NOTIFY with `header` (the start of a larger structure) filled in; the answer.
    LRESULT notify(plat::ui::NMHDR& header, UINT code);
    // The pop-up closed: the button rises.
    void popupClosed();
    void setDiffers(bool differs) { m_differs = differs; }
    // Closes a pop-up still open for the button and destroys its window; each derived class
    // calls it first thing in its destructor, while its message handler can still run.
    void closeWindow();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QPushButton> m_button;
    int m_id;
    PaletteKind m_kind;
    PalettePopup* m_popup = nullptr;
    HWND m_notify = nullptr;
    bool m_open = false;
    bool m_differs = false;
    bool m_showValue = false;
};

class CColorButton : public PaletteButton {
public:
    // Draws `button` (control `controlId` of its dialog); its pop-up is titled with string
    // `titleId`.
    CColorButton(QPushButton* button, int controlId, unsigned titleId);
    ~CColorButton() override;

    COLORREF color() const { return m_color; }
    unsigned titleId() const { return m_titleId; }
    // Stores the colour and the differs flag; with `notifyPopup`, an open pop-up marks the
    // colour. Repaints.
    void SetColor(COLORREF colour, bool differs, bool notifyPopup);

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void openPopup(PalettePopup& popup) override;
    void drawValue(plat::gdi::Canvas& canvas, const RECT& inner) const override;

private:
    COLORREF m_color = 0;
    unsigned m_titleId;
};

} // namespace qm::panes
