// SPDX-License-Identifier: MIT
#include "control/ctl/arxwindow.h"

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
    setFocusPolicy(Qt::ClickFocus);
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
    if (m_control)
        m_control->onFocusChange(false, false);
}

} // namespace arbrix
