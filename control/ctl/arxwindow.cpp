// SPDX-License-Identifier: MIT
#include "control/ctl/arxwindow.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPaintEvent>

#include "control/ctl/arx.h"
#include "platform/gdi/canvas.h"
#include "platform/ui/cursor.h"

namespace arbrix {

ArXWindow::ArXWindow(ArX* control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    // The buffer covers every pixel, so the background is never erased before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // The control takes the focus itself, on a press inside its disc; a press outside the disc
    // belongs to the host's window and a disabled control takes none.
    setFocusPolicy(Qt::NoFocus);
    plat::ui::registerClassWidget(kClassName, this);
    plat::ui::Window::create();
}

ArXWindow::~ArXWindow()
{
    // Messages to this handle are refused from here on.
    plat::ui::Window::destroy();
    if (m_control)
        m_control->onWindowDestroyed();
}

LRESULT ArXWindow::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_control ? m_control->windowMessage(message, wParam, lParam) : 0;
}

bool ArXWindow::event(QEvent* event)
{
    // Key events go to the control before QWidget::event would use Tab and Backtab to move the
    // focus: the control wants every key, Tab and the arrows included.
    if (m_control && m_control->windowEvent(event))
        return true;
    return QWidget::event(event);
}

void ArXWindow::paintEvent(QPaintEvent* event)
{
    if (!m_control)
        return;
    plat::gdi::Canvas target(static_cast<QPaintDevice*>(this), logicalDpiX(), logicalDpiY(),
                             DT_RASDISPLAY);
    const QRect r = rect();
    m_control->onDraw(target.hdc(), RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    target.flush();
    event->accept();
}

void ArXWindow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_control)
        m_control->onFocusChange(true, false);
}

void ArXWindow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The focus moving into the label editor, a child of this window, keeps the edit open.
    const QWidget* next = QApplication::focusWidget();
    if (m_control)
        m_control->onFocusChange(false, next && next != this && isAncestorOf(next));
}

} // namespace arbrix
