// SPDX-License-Identifier: MIT
// IArInputHandler: the component that turns the control's mouse and key events into view
// operations. The control passes its own IUnknown first in every call; the handler asks it for
// IArX and drives the view through IArX alone. What a gesture does is looked up in the handler's
// table of interactions (see interactions.h).
//
//   handler->ButtonDown(controlUnknown, arLeftButton, 0, x, y);   // remembers the pressed node
//   handler->MouseMove(controlUnknown, arLeftButton | arShift, x2, y2);   // drags the tree
//   handler->ButtonClick(controlUnknown, arLeftButton, 0, x2, y2);        // selects
//
// Coordinates are the control's container units. Mouse and key calls fail with 16386 when the
// first argument is null or has no IArX; a failing IArX call ends the handler's call with its
// HRESULT unless the member says otherwise.
#pragma once

#include "arbrix/typelib.h"
#include "platform/com/unknown.h"

namespace arbrix {

struct IArInputHandler : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EFA-E650-11D2-814A-00C04F6D8726");

    // A button released without a double click: the plus/minus box toggles expansion, else the
    // table's click action for (Btn 1: arLeftClick, any other: arRightClick; Flags) runs.
    virtual HRESULT ButtonClick(IUnknown* unkArX, LONG btn, LONG flags, float x, float y) = 0;
    // The table's arDoubleClick action for Flags runs, for every button.
    virtual HRESULT ButtonDblClick(IUnknown* unkArX, LONG btn, LONG flags, float x, float y) = 0;
    // Remembers the pressed node, its parent, the press point and the node's offset from it.
    virtual HRESULT ButtonDown(IUnknown* unkArX, LONG btn, LONG flags, float x, float y) = 0;
    // Does nothing.
    virtual HRESULT ButtonUp(IUnknown* unkArX, LONG btn, LONG flags, float x, float y) = 0;
    // F1 shows and F2 hides the duplicates of the selected node; other keys do nothing.
    virtual HRESULT KeyDown(IUnknown* unkArX, LONG keyCode, LONG repeatCount, LONG flags) = 0;
    // Does nothing.
    virtual HRESULT KeyPressed(IUnknown* unkArX, LONG keyCode, LONG repeatCount, LONG flags) = 0;
    // Does nothing.
    virtual HRESULT KeyUp(IUnknown* unkArX, LONG keyCode, LONG repeatCount, LONG flags) = 0;
    // Runs the table's arMouseMove action for Flags (drag the tree, OLE drag, stretch), then
    // moves the hover highlight when the control's Style has arHighlighting.
    virtual HRESULT MouseMove(IUnknown* unkArX, LONG flags, float x, float y) = 0;
    // Empties the table.
    virtual HRESULT InteractionClearAll() = 0;
    // Adds (action, mouse event, key state) to the table; 8211 for a refused combination, 8214
    // when the gesture has an action already. arNoInteraction with key state 0 removes every
    // record of the action instead.
    virtual HRESULT InteractionAdd(LONG action, LONG mouseEvent, LONG keyState) = 0;
};

} // namespace arbrix
