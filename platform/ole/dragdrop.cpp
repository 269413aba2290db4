// SPDX-License-Identifier: MIT
#include "platform/ole/dragdrop.h"

#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

namespace plat::ole {

namespace {

// Returned by reference so that ScriptedDrag can set it; null means that drags are real.
ScriptedDrag*& currentScript()
{
    static ScriptedDrag* script = nullptr;
    return script;
}

// The widget that takes drops at `global`: the one under it or the nearest parent that accepts
// drops; null over no window or none that takes drops.
QWidget* dropSiteAt(QPoint global)
{
    for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget()) {
        if (w->acceptDrops())
            return w;
        // Stops at the window's edge: a dialog can have a parent widget, which must not receive
        // drops aimed at the dialog.
        if (w->isWindow())
            break;
    }
    return nullptr;
}

struct Answer {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Delivers one event at once and reads the widget's answer from it. The position is mapped to the
// receiver's own coordinates; a leave carries none and has no answer.
Answer send(QWidget* to, QEvent::Type type, QDrag& drag, const DragStep& step,
            Qt::DropActions allowed)
{
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(to, &leave);
        return {};
    }
    const QPoint at = to->mapFromGlobal(step.global);
    const QMimeData* mime = drag.mimeData();
    std::unique_ptr<QDropEvent> e;
    if (type == QEvent::DragEnter)
        e = std::make_unique<QDragEnterEvent>(at, allowed, mime, step.buttons, step.keys);
    else if (type == QEvent::DragMove)
        e = std::make_unique<QDragMoveEvent>(at, allowed, mime, step.buttons, step.keys);
    else
        e = std::make_unique<QDropEvent>(QPointF(at), allowed, mime, Qt::NoButton, step.keys);
    QCoreApplication::sendEvent(to, e.get());
    // The action counts only when the event was accepted, so a refusal reads as IgnoreAction.
    return {e->isAccepted(), e->isAccepted() ? e->dropAction() : Qt::IgnoreAction};
}

} // namespace

Qt::DropAction DoDragDrop(QDrag& drag, Qt::DropActions allowed)
{
    if (ScriptedDrag* script = currentScript())
        return script->play(drag, allowed);
    return drag.exec(allowed);
}

ScriptedDrag::ScriptedDrag(std::vector<DragStep> path, bool drop)
    : m_path(std::move(path))
    , m_drop(drop)
    , m_outer(currentScript())
{
    // The newest script plays the drags; the destructor brings back the outer one, so scripts must
    // end in reverse order.
    currentScript() = this;
}

ScriptedDrag::~ScriptedDrag()
{
    currentScript() = m_outer;
}

Qt::DropAction ScriptedDrag::play(QDrag& drag, Qt::DropActions allowed)
{
    ++m_plays;
    // A widget may go while the drag runs (a drop that closes its window).
    QPointer<QWidget> under;
    bool entered = false;
    Qt::DropAction shown = Qt::IgnoreAction;
    for (std::size_t i = 0; i < m_path.size(); ++i) {
        const DragStep& step = m_path[i];
        QWidget* site = dropSiteAt(step.global);
        // A widget that refused the enter stays in `under`, so it is not asked again at each step,
        // and gets no move, leave or drop. If the widget is destroyed, `under` turns null.
        if (site != under) {
            if (under && entered)
                send(under, QEvent::DragLeave, drag, step, allowed);
            under = site;
            entered = site && send(site, QEvent::DragEnter, drag, step, allowed).accepted;
        }
        Answer now;
        // Sent on the entering step too, so the action shown comes from the move and not from the
        // enter.
        if (under && entered)
            now = send(under, QEvent::DragMove, drag, step, allowed);
        // Signals changes only; as `shown` starts at IgnoreAction, a path that is refused
        // throughout emits nothing.
        if (now.action != shown) {
            shown = now.action;
            emit drag.actionChanged(shown);
        }
        if (m_observer)
            m_observer(i, now.action);
    }
    // No widget is inside a drag here, so no leave is due.
    if (!under || !entered)
        return Qt::IgnoreAction;
    // `shown` holds the answer to the last step. If that was a refusal, letting go ends in a leave
    // instead of a drop.
    if (!m_drop || shown == Qt::IgnoreAction || m_path.empty()) {
        send(under, QEvent::DragLeave, drag, m_path.empty() ? DragStep{} : m_path.back(), allowed);
        return Qt::IgnoreAction;
    }
    // The drop's own answer is the result: if the last move showed a copy and the drop handler
    // sets a move, the caller gets MoveAction.
    const Answer dropped = send(under, QEvent::Drop, drag, m_path.back(), allowed);
    return dropped.accepted ? dropped.action : Qt::IgnoreAction;
}

} // namespace plat::ole
