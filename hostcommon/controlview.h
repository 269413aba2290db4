// SPDX-License-Identifier: MIT
// What the programs' views share around the tree control they host: a form view the control
// covers, the link to the control's events, the reading of an event's arguments and the report
// of a failed handler.
//
//   class MyView : public qm::TreeFormView {
//   public:
//       MyView() : TreeFormView(kForm, kControl) {}
//       ~MyView() override { m_events.unadvise(); }
//       void onInitialUpdate() override
//       {
//           FormView::onInitialUpdate();
//           adviseControl(kMouseEvents,
//                         [this](DISPID e, auto args) { forwardMouseEvent(*this, e, args); });
//           coverWithControl();
//       }
//       void onMouseDown(LONG button, LONG shift, LONG x, LONG y); // and Move, Up, onDblClick
//   };
#pragma once

#include <exception>
#include <functional>
#include <span>

#include "arbrix/events.h"
#include "hostcommon/arx.h"
#include "platform/appfw/formview.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/variant.h"

namespace plat::ole {
class EmbeddedControl;
}

namespace qm {

// A LONG argument of an event, passed by value or by reference.
LONG eventLong(const plat::com::Variant* arg);

// Reports `failure` as a failed command is reported (a user exception silently, a failed control
// call with its description, anything else as an internal error) and returns.
void reportCommandFailure(std::exception_ptr failure);

// The link from the tree control's events to a handler. An exception the handler throws never
// goes back into the control: it ends that event's handling and is reported as a failed command
// is.
class ControlEventLink {
public:
    using Handler = std::function<void(DISPID event, std::span<plat::com::Variant* const> args)>;

    ControlEventLink() = default;
    ControlEventLink(const ControlEventLink&) = delete;
    ControlEventLink& operator=(const ControlEventLink&) = delete;
    ~ControlEventLink();

    // Connects `handler` to the events `heard` of `control`; the control calls it for those
    // alone, and builds no other event for it. Does nothing when already connected, when
    // `control` is null or when it offers no tree events.
    void advise(plat::ole::EmbeddedControl* control, std::span<const DISPID> heard,
                Handler handler);
    // Disconnects; harmless when not connected.
    void unadvise();
    bool isAdvised() const { return bool(m_connection); }

private:
    plat::com::ComPtr<plat::com::EventSink> m_sink;
    plat::com::ComPtr<IConnectionPoint> m_connection;
    DWORD m_cookie = 0;
};

// The events forwardMouseEvent hands on.
inline constexpr DISPID kMouseEvents[] = {arbrix::dispidEventMouseDown,
                                          arbrix::dispidEventMouseMove, arbrix::dispidEventMouseUp,
                                          arbrix::dispidEventDblClick};

// Hands the control's MouseDown, MouseMove and MouseUp (button, shift, x, y) and DblClick to the
// like-named members of `view`; answers false for any other event.
template <class View>
bool forwardMouseEvent(View& view, DISPID event, std::span<plat::com::Variant* const> args)
{
    switch (event) {
    case arbrix::dispidEventMouseDown:
        view.onMouseDown(eventLong(args[0]), eventLong(args[1]), eventLong(args[2]),
                         eventLong(args[3]));
        return true;
    case arbrix::dispidEventMouseMove:
        view.onMouseMove(eventLong(args[0]), eventLong(args[1]), eventLong(args[2]),
                         eventLong(args[3]));
        return true;
    case arbrix::dispidEventMouseUp:
        view.onMouseUp(eventLong(args[0]), eventLong(args[1]), eventLong(args[2]),
                       eventLong(args[3]));
        return true;
    case arbrix::dispidEventDblClick:
        view.onDblClick();
        return true;
    default:
        return false;
    }
}

// A form view whose control `controlId` is the tree control and covers it: the control is bound
// to arx(), the view draws nothing itself and prints through the control.
class TreeFormView : public plat::appfw::FormView {
public:
    TreeFormView(unsigned formId, int controlId);

    // The control wrapper, bound by the data exchange.
    CArX& arx() { return m_arx; }

    void doDataExchange(plat::appfw::DataExchange& dx) override;
    void onDraw(plat::gdi::Canvas& canvas) override;
    // The control prints its current view on the page.
    void onPrint(plat::gdi::Canvas& canvas, plat::appfw::PrintInfo& info) override;
    void onBeginPrinting(plat::gdi::Canvas& canvas, plat::appfw::PrintInfo& info) override;
    void onEndPrinting(plat::gdi::Canvas& canvas, plat::appfw::PrintInfo& info) override;

protected:
    // Connects `handler` to the control's events `heard` (see ControlEventLink); nothing when
    // the form has no control.
    void adviseControl(std::span<const DISPID> heard, ControlEventLink::Handler handler);
    // The control's host widget and the control itself take the whole view, on top; nothing
    // when the form has no control.
    void coverWithControl();

    CArX m_arx;
    ControlEventLink m_events;

private:
    int m_controlId;
};

} // namespace qm
