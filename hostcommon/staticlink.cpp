// SPDX-License-Identifier: MIT
#include "hostcommon/staticlink.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>

#include "platform/shell/launcher.h"

namespace qm {

QColor colorFromColorref(std::uint32_t colorref)
{
    // Red sits in the lowest byte, the reverse of the usual RRGGBB order: 0xFF0000 gives red 0,
    // green 0, blue 255.
    return QColor(int(colorref & 0xFF), int(colorref >> 8 & 0xFF), int(colorref >> 16 & 0xFF));
}

CStaticLink::CStaticLink(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setAutoFillBackground(false);
    // Keeps QLabel from reading markup in the text, so what is shown is exactly what open() uses
    // when no URL is set.
    setTextFormat(Qt::PlainText);
    applyColor();
}

QColor CStaticLink::textColor() const
{
    return colorFromColorref(m_visited ? kVisitedColor : kUnvisitedColor);
}

void CStaticLink::open()
{
    const QString target = m_url.isEmpty() ? text() : m_url;
    bool opened;
    // The two roads report success differently: an opener by any non-zero answer, the launcher by
    // one above 32.
    if (m_opener)
        opened = m_opener(target) != 0;
    else
        opened = plat::shell::launcher().openUrl(target) > 32;
    if (!opened) {
        if (m_beeper)
            m_beeper();
        else
            QApplication::beep();
        // m_visited is left alone, so a link opened earlier stays visited after a later failure.
        return;
    }
    // Set before applyColor, which picks the colour from it.
    m_visited = true;
    applyColor();
    update();
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing the button outside the label opens nothing, so a press can be taken back by
    // dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CStaticLink::applyColor()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, textColor());
    setPalette(p);
}

} // namespace qm
