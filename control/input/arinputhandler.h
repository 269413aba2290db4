// SPDX-License-Identifier: MIT
// ArInputHandler: the input handler component (class CLSID_ArInputHandler). It offers
// IArInputHandler and ISupportErrorInfo and keeps the interaction table, the press point, the
// pressed node and the text-click timer between calls.
//
//   ComPtr<IArInputHandler> handler;
//   createArInputHandler(IArInputHandler::iid, handler.putVoid());
//
// The table starts empty with the cached UI mode arClientMode, so a control in the Windows or
// Tessel mode gets that mode's default table at its first event, and a control in client mode
// keeps exactly what the host adds.
#pragma once

#include <functional>

#include "arbrix/arx.h"
#include "control/input/inputhandler.h"
#include "control/input/interactions.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace arbrix {

// The millisecond tick the text-click timer reads: 32 bits, wrapping.
using TickSource = std::function<DWORD()>;
// The desktop's tick: milliseconds truncated to 32 bits (plat::ui::desktop()).
DWORD systemTickCount();

class ArInputHandler final
    : public plat::com::Object<ArInputHandler, IArInputHandler, ISupportErrorInfo> {
public:
    ArInputHandler();

    // ---- ISupportErrorInfo: S_OK for IArInputHandler, S_FALSE for any other interface.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // ---- IArInputHandler
    HRESULT ButtonClick(IUnknown* unkArX, LONG btn, LONG flags, float x, float y) override;
    HRESULT ButtonDblClick(IUnknown* unkArX, LONG btn, LONG flags, float x, float y) override;
    HRESULT ButtonDown(IUnknown* unkArX, LONG btn, LONG flags, float x, float y) override;
    HRESULT ButtonUp(IUnknown* unkArX, LONG btn, LONG flags, float x, float y) override;
    HRESULT KeyDown(IUnknown* unkArX, LONG keyCode, LONG repeatCount, LONG flags) override;
    HRESULT KeyPressed(IUnknown* unkArX, LONG keyCode, LONG repeatCount, LONG flags) override;
    HRESULT KeyUp(IUnknown* unkArX, LONG keyCode, LONG repeatCount, LONG flags) override;
    HRESULT MouseMove(IUnknown* unkArX, LONG flags, float x, float y) override;
    HRESULT InteractionClearAll() override;
    HRESULT InteractionAdd(LONG action, LONG mouseEvent, LONG keyState) override;

    // Replaces the tick the text-click timer reads (tests drive it by hand).
    void setTickSource(TickSource source) { m_tick = std::move(source); }
    const InteractionList& interactions() const { return m_list; }

private:
    // Queries IArX and loads the default table when the control's UI mode changed.
    HRESULT begin(IUnknown* unkArX, plat::com::ComPtr<IArX>& arx);
    void loadTable(std::span<const InteractionRecord> rows);
    // Hit-tests (x, y) into the current node, its parent and `hitFlags`.
    HRESULT hitCurrent(IArX* arx, float x, float y, LONG* hitFlags);
    HRESULT clickAction(IArX* arx, LONG mouseEvent, LONG flags, LONG hitFlags, float x, float y);
    HRESULT selectionStep(IArX* arx, LONG hitFlags);
    HRESULT toggleExpansion(IArX* arx);
    HRESULT hoverHighlight(IArX* arx, float x, float y);
    void armTextClick();
    HRESULT fail(LONG id);

    InteractionList m_list;
    LONG m_uiMode = arClientMode;
    float m_pressX = 0, m_pressY = 0;
    float m_offsetX = 0, m_offsetY = 0;
    NodeId m_node = 0;
    plat::com::Variant m_parent;
    DWORD m_textClickTime = 0; // 0: not armed
    TickSource m_tick = &systemTickCount;
};

// Makes an ArInputHandler and answers its interface `riid` in *ppv (the caller owns the
// reference). E_NOINTERFACE for an interface it does not offer, E_POINTER for a null `ppv`.
HRESULT createArInputHandler(REFIID riid, void** ppv);

} // namespace arbrix
