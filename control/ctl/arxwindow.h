// SPDX-License-Identifier: MIT
// ArXWindow: the control's window, a child widget of the host's. It owns no state of the view:
// paints, focus changes and window messages go to the control, which draws through its
// components and answers the messages.
#pragma once

#include <QWidget>

#include "platform/ui/messages.h"

namespace arbrix {

// Palette messages a host's frame forwards to the control.
inline constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
inline constexpr UINT WM_PALETTECHANGED = 0x0311;

class ArX;

class ArXWindow final : public QWidget, public plat::ui::Window {
public:
    // The name of the window class every control window belongs to (its cursor is shared).
    static constexpr const char* kClassName = "ArXWindowClass";

    // A child of `parent` with a fresh window handle. `control` must outlive the window or call
    // detach() first.
    ArXWindow(ArX* control, QWidget* parent);
    ~ArXWindow() override;

    // The control no longer hears from this window.
    void detach() { m_control = nullptr; }

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Input and drag-and-drop events go to the control.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ArX* m_control;
};

} // namespace arbrix
