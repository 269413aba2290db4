// SPDX-License-Identifier: MIT
#include "studio/panes/dynamiclayout.h"

#include <QTimer>
#include <QWidget>

namespace qm::panes {

// The pair holds the shares of the window's growth taken by the near edge (left or top) and the
// far edge (right or bottom). Equal shares move a control without resizing it; Stretch holds the
// near edge and moves the far one.
std::pair<std::uint8_t, std::uint8_t> modePercents(LayoutMode mode)
{
    switch (mode) {
    case LayoutMode::Fixed:
        return {0, 0};
    case LayoutMode::Stretch:
        return {0, 100};
    case LayoutMode::Move:
        return {100, 100};
    case LayoutMode::Relative:
        return {50, 50};
    }
    return {0, 0};
}

// Works from the recorded rectangle and the total growth since the start, so rounding errors don't
// add up over many resizes. With Stretch, edges 10 and 110 and dx 50 give 10 and 160. With
// Relative, dx -5 shifts both edges by -2.
QRect layoutRect(const ControlRecord& r, int dx, int dy)
{
    // Integer division truncates towards zero, also for a shrinking window.
    int left = r.left + r.leftPercent * dx / 100;
    int right = r.right + r.rightPercent * dx / 100;
    int top = r.top + r.topPercent * dy / 100;
    int bottom = r.bottom + r.bottomPercent * dy / 100;
    // A control that would shrink to its minimum or below is parked outside the window instead of
    // being squeezed. With edges 10 and 110, Stretch and a minimum of 40, dx -59 leaves a width of
    // 41, but dx -60 puts it at -50 to -10. Each axis is tested separately, and the control
    // returns once the window grows again.
    if (left + r.minWidth >= right) {
        right = -10;
        left = -10 - r.minWidth;
    }
    if (top + r.minHeight >= bottom) {
        bottom = -10;
        top = -10 - r.minHeight;
    }
    // The edges are half-open, so the plain differences are the width and height.
    return QRect(left, top, right - left, bottom - top);
}

cdxCSizeIconCtrl::cdxCSizeIconCtrl(QWidget* parent)
    : QSizeGrip(parent)
{
    setObjectName(QStringLiteral("sizeGrip"));
    setProperty("controlId", kSizeGripId);
    setCursor(Qt::SizeFDiagCursor);
}

// m_watch is the context object of every connection made here. Destroying it cuts them, so no
// lambda can run with a dangling `this`.
DialogLayout::DialogLayout(unsigned freedom, unsigned flags)
    : m_freedom(freedom)
    , m_flags(flags)
    , m_watch(std::make_unique<QObject>())
{
    m_controls.rehash(17);
    auto* timer = new QTimer(m_watch.get());
    timer->setSingleShot(true);
    // The timer belongs to m_watch and dies with it. Being single-shot, it restarts on each
    // start(), so it fires only after the sizing has paused for the full delay.
    QObject::connect(timer, &QTimer::timeout, m_watch.get(), [this] { onRedrawTimer(); });
    m_startTimer = [timer](int, int ms) { timer->start(ms); };
}

DialogLayout::~DialogLayout()
{
    detachLayout();
}

// Call this while the window still has its design size, because every later offset is measured
// from it. addControl, addAllControls and layoutControls do nothing until it has run.
void DialogLayout::initLayout(QWidget* window)
{
    if (!window)
        return;
    m_window = window;
    m_initialSize = window->size();
    m_minimumSize = m_initialSize;
    if (m_flags & kLayoutSizeIcon) {
        m_grip = new cdxCSizeIconCtrl(window);
        const QSize grip = m_grip->sizeHint();
        // Placed in the bottom right corner before it is registered, since addControl records the
        // geometry it finds. Move on both axes then keeps it in that corner.
        m_grip->setGeometry(QRect(
            QPoint(m_initialSize.width() - grip.width(), m_initialSize.height() - grip.height()),
            grip));
        m_grip->show();
        addControl(m_grip, LayoutMode::Move, LayoutMode::Move);
    }
    m_redrawSuspended = false;
    // A nonzero id also opens onSizing, which returns early as long as it is 0.
    m_timerId = kRedrawTimerId;
    // The bits to go back to after sizing are saved once here, so repeated onSizing calls can't
    // overwrite them with their temporary style.
    m_savedRedrawBits = m_classStyle & (CS_HREDRAW | CS_VREDRAW);
    applyTrackingSize();
    layoutControls();
}

// The current geometry is taken as the place at the initial window size, so register a control
// before it has been moved. Registering it again replaces its record. A null control, or a call
// before initLayout, is ignored.
void DialogLayout::addControl(QWidget* control, LayoutMode x, LayoutMode y, QSize minimum,
                              bool repositionNow)
{
    if (!control || !m_window)
        return;
    const QRect g = control->geometry();
    ControlRecord r;
    r.left = g.x();
    r.top = g.y();
    // x plus width, not QRect::right(), which lies one pixel less; layoutRect counts on this
    // exclusive edge.
    r.right = g.x() + g.width();
    r.bottom = g.y() + g.height();
    std::tie(r.leftPercent, r.rightPercent) = modePercents(x);
    std::tie(r.topPercent, r.bottomPercent) = modePercents(y);
    // A default QSize is -1 by -1, so the clamp turns "no minimum given" into 0.
    r.minWidth = std::max(0, minimum.width());
    r.minHeight = std::max(0, minimum.height());
    const bool known = m_controls.contains(control);
    m_controls[control] = r;
    // Connected on first registration only, so replacing a record doesn't add a second connection.
    // Erasing the record when the control dies keeps dangling pointers out of the map.
    if (!known)
        QObject::connect(control, &QObject::destroyed, m_watch.get(),
                         [this, control] { m_controls.erase(control); });
    if (repositionNow)
        layoutControls();
}

// An unknown id gives a null control, which the other overload ignores.
void DialogLayout::addControl(int id, LayoutMode x, LayoutMode y, QSize minimum, bool repositionNow)
{
    addControl(controlById(id), x, y, minimum, repositionNow);
}

// Takes only direct children that aren't windows and keeps the records of those already
// registered, the size grip included. Repositioning is held back until all are in, so every one is
// measured before anything moves.
void DialogLayout::addAllControls(LayoutMode x, LayoutMode y)
{
    if (!m_window)
        return;
    for (QObject* child : m_window->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && !m_controls.contains(w))
            addControl(w, x, y, {}, false);
    }
    layoutControls();
}

// The control stays where the last layout put it. Dropping the connection too lets a later
// addControl start fresh.
void DialogLayout::removeControl(QWidget* control)
{
    if (m_controls.erase(control))
        QObject::disconnect(control, &QObject::destroyed, m_watch.get(), nullptr);
}

bool DialogLayout::isRegistered(const QWidget* control) const
{
    return m_controls.contains(const_cast<QWidget*>(control));
}

const ControlRecord* DialogLayout::record(const QWidget* control) const
{
    const auto it = m_controls.find(const_cast<QWidget*>(control));
    return it == m_controls.end() ? nullptr : &it->second;
}

// Without a window the current size is -1 by -1 and the offsets mean nothing; layoutControls
// checks for a window before it uses them.
cdxCDynamicLayoutInfo DialogLayout::layoutInfo() const
{
    cdxCDynamicLayoutInfo info;
    info.current = m_window ? m_window->size() : QSize();
    info.initial = m_initialSize;
    info.dx = info.current.width() - m_initialSize.width();
    info.dy = info.current.height() - m_initialSize.height();
    info.controls = int(m_controls.size());
    return info;
}

// Safe to repeat: targets depend only on the records and the window's current size, and controls
// already in place are skipped. A minimised window is left alone, as its size would push controls
// off the edge.
void DialogLayout::layoutControls()
{
    if (m_disabled > 0 || !m_window || m_window->isMinimized())
        return;
    const cdxCDynamicLayoutInfo info = layoutInfo();
    // The controls move in the window's child order, as one batch would move them.
    for (QObject* child : m_window->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        const auto it = w ? m_controls.find(w) : m_controls.end();
        if (it == m_controls.end())
            continue;
        const QRect target = layoutRect(it->second, info.dx, info.dy);
        if (w->geometry() != target)
            w->setGeometry(target);
    }
}

// Does something only with kLayoutNoFlicker and after initLayout. The style set here is temporary;
// each call restarts the delay, and onRedrawTimer puts the saved bits back.
void DialogLayout::onSizing(SizingEdge edge)
{
    if (!(m_flags & kLayoutNoFlicker) || !m_window || m_timerId == 0)
        return;
    // Growing at the right or bottom keeps what is drawn; any other edge shifts the contents,
    // which must then be drawn anew.
    const bool keep =
        edge == SizingEdge::Right || edge == SizingEdge::Bottom || edge == SizingEdge::BottomRight;
    std::uint32_t style = m_classStyle & ~(CS_HREDRAW | CS_VREDRAW);
    if (!keep)
        style |= CS_HREDRAW | CS_VREDRAW;
    setClassStyle(style);
    m_redrawSuspended = true;
    if (m_startTimer)
        m_startTimer(m_timerId, kRedrawDelayMs);
}

void DialogLayout::onRedrawTimer()
{
    if (!m_redrawSuspended)
        return;
    // Only the two redraw bits are restored; any other style bits keep their present value.
    m_redrawSuspended = false;
    setClassStyle((m_classStyle & ~(CS_HREDRAW | CS_VREDRAW)) | m_savedRedrawBits);
}

// Qt has no class style, so the bits are turned into WA_StaticContents: the attribute is off only
// when both redraw bits are set, and then a resize repaints the whole window.
void DialogLayout::setClassStyle(std::uint32_t style)
{
    m_classStyle = style;
    if (m_window)
        m_window->setAttribute(Qt::WA_StaticContents,
                               (style & (CS_HREDRAW | CS_VREDRAW)) != (CS_HREDRAW | CS_VREDRAW));
}

// May be called before initLayout: the size is kept and applied once there is a window. A width or
// height of 0 or less means no limit on that axis.
void DialogLayout::setMaximumClientSize(QSize size)
{
    m_maximumSize = size;
    applyTrackingSize();
}

// A locked axis gets a maximum equal to its minimum. A requested maximum below the minimum is
// raised to it: with an initial width of 300, asking for 200 gives 300.
void DialogLayout::applyTrackingSize()
{
    if (!m_window)
        return;
    // Qt's limits are of the client area, so the frame's own size needs no adding.
    QSize maximum(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (!(m_freedom & kFreedomHorizontal))
        maximum.setWidth(m_minimumSize.width());
    else if (m_maximumSize.width() > 0)
        maximum.setWidth(std::max(m_maximumSize.width(), m_minimumSize.width()));
    if (!(m_freedom & kFreedomVertical))
        maximum.setHeight(m_minimumSize.height());
    else if (m_maximumSize.height() > 0)
        maximum.setHeight(std::max(m_maximumSize.height(), m_minimumSize.height()));
    m_window->setMinimumSize(m_minimumSize);
    m_window->setMaximumSize(maximum);
}

// The base class knows no ids, so adding controls by id works only where a derived class overrides
// this.
QWidget* DialogLayout::controlById(int) const
{
    return nullptr;
}

// Can run twice, as it does when a dialog's destructor is followed by this class's own: the second
// call finds no records and no window. The counter is never lowered here, so layoutControls stays
// off from then on.
void DialogLayout::detachLayout()
{
    ++m_disabled;
    // Disconnected before the records go and the grip is deleted, so no destroyed signal reaches
    // the map while it is being emptied.
    for (auto& [control, record] : m_controls)
        QObject::disconnect(control, &QObject::destroyed, m_watch.get(), nullptr);
    m_controls.clear();
    if (m_grip && m_window)
        delete m_grip.data();
    m_grip = nullptr;
    m_window = nullptr;
}

} // namespace qm::panes
