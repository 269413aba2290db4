// SPDX-License-Identifier: MIT
// ArXDragDrop: the control as the source of an OLE drag and as a drop target, over Qt's drag and
// drop.
//
// As a source (IArX::OLEDrag) it offers a fresh data object that the host fills during
// OLEStartDrag, runs a QDrag with that data as MIME data and reports the proposed effect through
// OLEGiveFeedback and the outcome through OLECompleteDrag. As a target it turns the control
// window's drag events into OLEDragOver (enter 0, over 2, leave 1) and OLEDragDrop, with the
// incoming MIME data readable through the control's IVBDataObject; the host's Effect decides what
// Qt is told.
#pragma once

#include <functional>

#include <QtCore/qnamespace.h>

#include "platform/com/types.h"

class QDrag;
class QDragMoveEvent;
class QDropEvent;
class QEvent;

namespace arbrix {

class ArX;

class ArXDragDrop {
public:
    explicit ArXDragDrop(ArX& control);
    ~ArXDragDrop();
    ArXDragDrop(const ArXDragDrop&) = delete;
    ArXDragDrop& operator=(const ArXDragDrop&) = delete;

    // A drag-and-drop event of the control window; true when it was handled. Any event of a live
    // window makes it a drop site, so drags over it always reach the control.
    bool handleEvent(QEvent* event);

    // Runs a drag with the control as its source and returns when it has ended (dropped or
    // cancelled); Qt's nested event loop keeps every window's drop events flowing meanwhile.
    // E_OUTOFMEMORY when no data object could be made.
    HRESULT drag();

    // How a drag runs once it is set up: the default is plat::ole::DoDragDrop, Qt's nested loop
    // until the drop or the cancel (or a scripted path where the platform has no drag loop),
    // answering the action taken; tests may put a runner of their own. Answers the previous
    // runner; an empty runner restores the default.
    using Runner = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed)>;
    static Runner setRunner(Runner runner);

private:
    struct SourceDrag;
    // Drops are taken only in manual drop mode on an enabled control.
    bool acceptsDrops() const;
    // Attaches the event's data to the control's data object; false when none could be made.
    bool attach(const QDropEvent& event);
    void enter(QDragMoveEvent& event);
    void over(QDragMoveEvent& event);
    void leave();
    void drop(QDropEvent& event);
    // The event's keys and position as the host's arguments: button and shift masks, and the
    // point in container units, truncated.
    void eventArgs(const QDropEvent& event, LONG* button, LONG* shift, LONG* x, LONG* y) const;
    // Tells Qt what the host left in Effect.
    static void answer(QDropEvent& event, LONG effect);
    // OLEGiveFeedback when the proposed effect differs from the one last reported.
    void feedback(SourceDrag& drag, LONG effect);

    ArX& m_control;
    SourceDrag* m_source = nullptr; // the drag this control runs as its source, if any
};

} // namespace arbrix
