// SPDX-License-Identifier: MIT
// ArEventsSource: the control's connection point for IArEvents and the code that fires each event.
//
//   class Control : public plat::com::Object<Control, ..., ConnectionPointContainerImpl> {
//   public:
//       Control() { addConnectionPoint(&m_events.point()); }
//       bool mayEdit()
//       {
//           LONG cancel = 0;
//           m_events.fireBeforeLabelEdit(&cancel);
//           return cancel == 0; // what the last sink left
//       }
//   private:
//       arbrix::ArEventsSource m_events{this};
//   };
//
// Firing is synchronous, on the control's thread: every connected sink is called in slot order
// through IDispatch::Invoke, and what a sink answers (even a failure or an exception) never stops
// the next one. A by-reference argument points at the caller's own variable, shared by the sinks
// in turn: each sees what the one before wrote, and the caller reads the last value after the call.
// A sink may call back into the control, advise or unadvise any sink, or drop the last reference
// to the control while an event is being fired.
#pragma once

#include "arbrix/events.h"
#include "platform/com/connectionpoint.h"

namespace arbrix {

class ArEventsSource {
public:
    // `control` is the object that embeds this source; the point's references are its own.
    explicit ArEventsSource(IConnectionPointContainer* control);
    ArEventsSource(const ArEventsSource&) = delete;
    ArEventsSource& operator=(const ArEventsSource&) = delete;

    // The connection point for IID_IArEvents, for the control's container to list. Sinks that
    // answer IID_IArEvents or IDispatch connect through its Advise.
    plat::com::ConnectionPoint& point() { return m_point; }

    // One operation per event. They return nothing: a by-reference argument holds the answer.
    // `data` is lent to the sinks for the call: it is neither AddRef'd nor released here.
    void fireAfterLabelEdit(LONG* cancel, plat::com::Bstr* newString);
    void fireAfterTransition();
    void fireAfterStretched();
    void fireBeforeLabelEdit(LONG* cancel);
    void fireClick();
    void fireCollapse(LONG node, LONG parent);
    void fireDblClick();
    void fireExpand(LONG node, LONG parent);
    void fireKeyDown(LONG* keyCode, LONG shift);
    void fireKeyPress(LONG* keyAscii);
    void fireKeyUp(LONG* keyCode, LONG shift);
    void fireMouseDown(LONG button, LONG shift, LONG x, LONG y);
    void fireMouseMove(LONG button, LONG shift, LONG x, LONG y);
    void fireMouseUp(LONG button, LONG shift, LONG x, LONG y);
    void fireNodeClick(LONG node, LONG parent);
    void fireNodeSelected(LONG node, VARIANT_BOOL selected);
    void fireOLECompleteDrag(LONG effect);
    void fireOLEDragDrop(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x, LONG y);
    void fireOLEDragOver(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x, LONG y,
                         LONG state);
    void fireOLEGiveFeedback(LONG effect, VARIANT_BOOL* defaultCursors);
    void fireOLEStartDrag(IDispatch* data, LONG* allowedEffect);
    void fireStretchChanged(double newStretchFactor);
    void fireRemovingNode(LONG node, VARIANT_BOOL* cancel);
    void fireProvideChildren(LONG node, VARIANT_BOOL* providedChildren);
    void fireNodeOrphaned(LONG node);
    void fireLoadSurrogateNode(LONG node, LONG externalFlags);
    void fireDataLocatorChanged();

private:
    // One argument as the caller hands it over: its declared type and the value or address.
    struct Arg {
        VARTYPE vt;
        union {
            LONG l;
            VARIANT_BOOL b;
            double d;
            IDispatch* disp;
            void* ref;
        };
    };
    static Arg value(LONG v);
    static Arg boolValue(VARIANT_BOOL v);
    static Arg value(double v);
    static Arg value(IDispatch* v);
    static Arg byRef(LONG* p);
    static Arg byRefBool(VARIANT_BOOL* p);
    static Arg byRef(plat::com::Bstr* p);

    // `args` in declaration order.
    void fire(DISPID dispid, std::initializer_list<Arg> args = {});

    plat::com::ConnectionPoint m_point;
};

} // namespace arbrix
