// SPDX-License-Identifier: MIT
#include "hostcommon/controlview.h"

#include <QWidget>

#include "arbrix/events.h"
#include "hostcommon/arx.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/dataexchange.h"
#include "platform/appfw/dialog.h"
#include "platform/gdi/canvas.h"
#include "platform/ole/embeddedcontrol.h"

namespace qm {

using plat::com::ComPtr;
using plat::com::Variant;

// Ties a form view to the tree control it hosts. The data exchange binds the control to m_arx,
// adviseControl connects a handler through ControlEventLink, and coverWithControl stretches the
// control over the view. Events reach the handler through a sink, and whatever the handler throws
// is turned into a command failure report instead of passing back into the control.
LONG eventLong(const Variant* arg)
{
    return arg->vt == (VT_BYREF | VT_I4) ? *arg->plVal : arg->lVal;
}

void reportCommandFailure(std::exception_ptr failure)
{
    class Rethrow : public plat::appfw::CommandTarget {
    public:
        explicit Rethrow(std::exception_ptr e)
        {
            // Throwing again from inside a command lets the router treat the stored exception like
            // that of a real command. The id 1 only has to match the execute call below, as this
            // router knows no other target.
            onCommand(1, [e] { std::rethrow_exception(e); });
        }
    } target(std::move(failure));
    plat::appfw::CommandRouter router(
        [&] { return std::vector<plat::appfw::CommandTarget*>{&target}; });
    router.execute(1);
}

ControlEventLink::~ControlEventLink()
{
    unadvise();
}

void ControlEventLink::advise(plat::ole::EmbeddedControl* control, std::span<const DISPID> heard,
                              Handler handler)
{
    // A second call keeps the first handler; unadvise must come before a new one can be connected.
    if (m_connection || !control)
        return;
    auto container = control->as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    if (!container || FAILED(container->FindConnectionPoint(arbrix::IID_IArEvents, point.put())))
        return;
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        arbrix::kArEventsTable, heard,
        [handler = std::move(handler)](const plat::com::DispEntry& event,
                                       std::span<Variant* const> args) -> HRESULT {
            try {
                handler(event.dispid, args);
            } catch (...) {
                reportCommandFailure(std::current_exception());
            }
            return S_OK;
        });
    // The members are set only after Advise succeeds, so m_connection being set means m_cookie is
    // valid for Unadvise.
    if (FAILED(point->Advise(sink.get(), &m_cookie)))
        return;
    m_sink = sink;
    m_connection = point;
}

// Resets all three members, so a repeated call does nothing and advise may connect again.
void ControlEventLink::unadvise()
{
    if (m_connection)
        m_connection->Unadvise(m_cookie);
    m_connection = nullptr;
    m_sink = nullptr;
    m_cookie = 0;
}

TreeFormView::TreeFormView(unsigned formId, int controlId)
    : FormView(formId)
    , m_controlId(controlId)
{}

void TreeFormView::doDataExchange(plat::appfw::DataExchange& dx)
{
    FormView::doDataExchange(dx);
    dx.ddxControl(m_controlId, m_arx);
}

void TreeFormView::onDraw(plat::gdi::Canvas& /*canvas*/) {}

void TreeFormView::onPrint(plat::gdi::Canvas& canvas, plat::appfw::PrintInfo& /*info*/)
{
    m_arx.PrintView(canvas.hdc(), Variant(LONG(0)), Variant(LONG(0)), Variant(LONG(0)),
                    Variant(LONG(0)));
}

void TreeFormView::onBeginPrinting(plat::gdi::Canvas& /*canvas*/, plat::appfw::PrintInfo& /*info*/)
{}

void TreeFormView::onEndPrinting(plat::gdi::Canvas& /*canvas*/, plat::appfw::PrintInfo& /*info*/) {}

void TreeFormView::adviseControl(std::span<const DISPID> heard, ControlEventLink::Handler handler)
{
    // Without a face the control is null, which advise ignores.
    m_events.advise(face() ? face()->embedded(m_controlId) : nullptr, heard, std::move(handler));
}

void TreeFormView::coverWithControl()
{
    QWidget* host = item(m_controlId);
    if (!host)
        return;
    host->setGeometry(rect());
    // The host takes the view's rectangle, while the control starts at 0,0 with the same size.
    m_arx.moveWindow(QRect(QPoint(0, 0), size()));
    host->raise();
    host->show();
}

} // namespace qm
