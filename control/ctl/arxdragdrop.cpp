// SPDX-License-Identifier: MIT
// The control as an OLE drag source and drop target.
#include "control/ctl/arxdragdrop.h"

#include <cmath>
#include <utility>

#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "control/ctl/arx.h"
#include "control/ctl/arxinput.h"
#include "control/ctl/arxwindow.h"
#include "control/ctl/dataobject.h"
#include "control/ctl/oledataobject.h"
#include "control/module/errors.h"
#include "platform/ole/dragdrop.h"
#include "platform/ole/mimedata.h"

namespace arbrix {

using plat::com::ComPtr;

// One drag run with the control as its source.
struct ArXDragDrop::SourceDrag {
    QPointer<QDrag> drag;
    LONG reported = -1; // the effect OLEGiveFeedback last told, -1 before the first
    LONG answered = 0;  // what this control's own drop target last answered during the drag
};

namespace {

// The buttons held during a drag as the events' Button mask (left 1, right 2, middle 16).
LONG buttonMask(Qt::MouseButtons buttons)
{
    LONG mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= arLeftButton;
    if (buttons & Qt::RightButton)
        mask |= arRightButton;
    if (buttons & Qt::MiddleButton)
        mask |= arMiddleButton;
    return mask;
}

// OLE's effects and Qt's actions share their bits: copy 1, move 2, link 4; other bits are
// dropped.
LONG effectOf(Qt::DropActions actions)
{
    return LONG(actions.toInt() & (Qt::CopyAction | Qt::MoveAction | Qt::LinkAction));
}

Qt::DropActions actionsOf(LONG effect)
{
    return Qt::DropActions::fromInt(effect & (Qt::CopyAction | Qt::MoveAction | Qt::LinkAction));
}

// The one action an effect stands for: the proposed action when the effect includes it, else
// the first of copy, move and link that it names; Qt::IgnoreAction for none.
Qt::DropAction actionOf(LONG effect, Qt::DropAction proposed)
{
    const Qt::DropActions actions = actionsOf(effect);
    if (proposed != Qt::IgnoreAction && actions.testFlag(proposed))
        return proposed;
    for (Qt::DropAction a : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
        if (actions.testFlag(a))
            return a;
    return Qt::IgnoreAction;
}

void refuse(QDropEvent& event)
{
    event.setDropAction(Qt::IgnoreAction);
    event.ignore();
}

// Qt hands a drag whose enter nobody accepted on to the widgets behind, and sends no moves after
// it. The control window keeps every drag that comes over it, as a drop target registered for a
// window does: its enter is taken without an action, and the moves say whether a drop may
// happen. So a host that answers "none" on entering can still take the drop further on, and a
// control that takes no drops shows the no-drop cursor instead of the host's answer.
void keep(QDropEvent& event)
{
    event.setDropAction(Qt::IgnoreAction);
    event.accept();
}

ArXDragDrop::Runner& runner()
{
    static ArXDragDrop::Runner current;
    return current;
}

} // namespace

ArXDragDrop::Runner ArXDragDrop::setRunner(Runner next)
{
    return std::exchange(runner(), std::move(next));
}

ArXDragDrop::ArXDragDrop(ArX& control)
    : m_control(control)
{}

ArXDragDrop::~ArXDragDrop() = default;

// ---------------------------------------------------------------- drop target

bool ArXDragDrop::handleEvent(QEvent* event)
{
    // The window is a drop site for its whole life, whatever the drop mode: a drag over a
    // control that takes no drops shows the no-drop cursor rather than reaching the host behind.
    if (QWidget* window = m_control.m_window.data(); window && !window->acceptDrops())
        window->setAcceptDrops(true);
    switch (event->type()) {
    case QEvent::DragEnter:
        enter(*static_cast<QDragEnterEvent*>(event));
        return true;
    case QEvent::DragMove:
        over(*static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::DragLeave:
        leave();
        return true;
    case QEvent::Drop:
        drop(*static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}

bool ArXDragDrop::acceptsDrops() const
{
    return m_control.m_oleDropMode == arOleDropManual && m_control.m_enabled;
}

bool ArXDragDrop::attach(const QDropEvent& event)
{
    if (!m_control.m_dataObject || !event.mimeData())
        return false;
    ComPtr<IDataObject> incoming = plat::ole::dataObjectFromMimeData(*event.mimeData());
    if (!incoming)
        return false;
    m_control.m_dataObject->attach(incoming.get());
    return true;
}

void ArXDragDrop::eventArgs(const QDropEvent& event, LONG* button, LONG* shift, LONG* x,
                            LONG* y) const
{
    *button = buttonMask(event.buttons());
    *shift = internal::shiftMask(event.modifiers());
    const QPointF at = event.position();
    const POINTF container = m_control.pixelsToContainer(float(at.x()), float(at.y()));
    *x = LONG(std::trunc(container.x));
    *y = LONG(std::trunc(container.y));
}

void ArXDragDrop::answer(QDropEvent& event, LONG effect)
{
    const Qt::DropAction action = actionOf(effect, event.proposedAction());
    if (action == Qt::IgnoreAction) {
        refuse(event);
        return;
    }
    event.setDropAction(action);
    event.accept();
}

void ArXDragDrop::enter(QDragMoveEvent& event)
{
    ComPtr<ArX> self(&m_control);
    if (!acceptsDrops() || !attach(event)) {
        keep(event);
        return;
    }
    LONG button = 0, shift = 0, x = 0, y = 0;
    eventArgs(event, &button, &shift, &x, &y);
    // Effect arrives as what the source allows and leaves as what the host chose.
    LONG effect = effectOf(event.possibleActions());
    m_control.m_events.fireOLEDragOver(m_control.m_dataObject.get(), &effect, button, shift, x, y,
                                       arEnter);
    answer(event, effect);
    if (!event.isAccepted())
        keep(event);
    if (m_source)
        m_source->answered = effectOf(event.dropAction());
}

void ArXDragDrop::over(QDragMoveEvent& event)
{
    ComPtr<ArX> self(&m_control);
    if (!acceptsDrops()) {
        refuse(event);
        return;
    }
    LONG button = 0, shift = 0, x = 0, y = 0;
    eventArgs(event, &button, &shift, &x, &y);
    LONG effect = effectOf(event.possibleActions());
    m_control.m_events.fireOLEDragOver(m_control.m_dataObject.get(), &effect, button, shift, x, y,
                                       arOver);
    answer(event, effect);
    if (m_source)
        m_source->answered = event.isAccepted() ? effectOf(event.dropAction()) : 0;
}

void ArXDragDrop::leave()
{
    ComPtr<ArX> self(&m_control);
    if (!acceptsDrops())
        return;
    LONG scratch = arDropEffectNone;
    m_control.m_events.fireOLEDragOver(m_control.m_dataObject.get(), &scratch, 0, 0, 0, 0, arLeave);
    if (m_control.m_dataObject)
        m_control.m_dataObject->detach();
}

void ArXDragDrop::drop(QDropEvent& event)
{
    ComPtr<ArX> self(&m_control);
    if (!acceptsDrops() || !attach(event)) {
        refuse(event);
        return;
    }
    LONG button = 0, shift = 0, x = 0, y = 0;
    eventArgs(event, &button, &shift, &x, &y);
    LONG effect = effectOf(event.possibleActions());
    m_control.m_events.fireOLEDragDrop(m_control.m_dataObject.get(), &effect, button, shift, x, y);
    if (m_control.m_dataObject)
        m_control.m_dataObject->detach();
    answer(event, effect);
}

// ---------------------------------------------------------------- drag source

void ArXDragDrop::feedback(SourceDrag& run, LONG effect)
{
    if (effect == run.reported)
        return;
    run.reported = effect;
    VARIANT_BOOL defaultCursors = VARIANT_TRUE;
    m_control.m_events.fireOLEGiveFeedback(effect, &defaultCursors);
    if (!run.drag)
        return;
    // A host that clears DefaultCursors has put up a cursor of its own, as the application's
    // cursor. Qt puts its drag cursor back at every move unless the drag's cursor for the action
    // is that very picture; a cursor of a standard shape has none, and stays until Qt's next
    // cursor change.
    QPixmap own;
    if (defaultCursors == VARIANT_FALSE)
        if (const QCursor* cursor = QGuiApplication::overrideCursor();
            cursor && cursor->shape() == Qt::BitmapCursor)
            own = cursor->pixmap();
    run.drag->setDragCursor(own, actionOf(effect, Qt::IgnoreAction));
}

HRESULT ArXDragDrop::drag()
{
    ArX& c = m_control;
    ComPtr<ArX> self(&c);
    ComPtr<ArOleDataObject> offered = createArOleDataObject();
    if (!offered || !c.m_dataObject)
        return E_OUTOFMEMORY;
    c.m_dataObject->attach(offered.get());
    LONG allowed = arDropEffectCopy | arDropEffectMove;
    c.m_events.fireOLEStartDrag(c.m_dataObject.get(), &allowed);
    c.m_components.wiring().walker->SetInMotion(false);

    SourceDrag run;
    run.drag = new QDrag(c.m_window.data());
    run.drag->setMimeData(plat::ole::mimeDataFromDataObject(offered.get()).release());
    // What listens to this drag ends with it, even when Qt leaves the drag object alive.
    QObject listener;
    QObject::connect(run.drag.data(), &QDrag::actionChanged, &listener,
                     [this, &run](Qt::DropAction action) { feedback(run, effectOf(action)); });
    // Qt tells a proposed action only when it differs from the one its previous drag ended
    // with; the first turn of the drag's loop tells the start in any case.
    QTimer::singleShot(0, &listener, [this, &run] {
        if (run.reported < 0)
            feedback(run, run.answered);
    });
    SourceDrag* outer = std::exchange(m_source, &run);
    const Qt::DropActions actions = actionsOf(allowed);
    const Qt::DropAction result =
        runner() ? runner()(*run.drag, actions) : plat::ole::DoDragDrop(*run.drag, actions);
    m_source = outer;
    // Qt lets its own drag objects go the same way.
    if (run.drag)
        run.drag->deleteLater();
    c.m_events.fireOLECompleteDrag(effectOf(result));
    return S_OK;
}

HRESULT ArX::OLEDrag()
{
    return m_dragDrop->drag();
}

} // namespace arbrix
