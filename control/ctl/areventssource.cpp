// SPDX-License-Identifier: MIT
#include "control/ctl/areventssource.h"

#include <array>

namespace arbrix {

namespace {

// The locale events are fired with (the user's default).
constexpr LCID kEventLocale = 1024;

} // namespace

ArEventsSource::ArEventsSource(IConnectionPointContainer* control)
    : m_point(control, IID_IArEvents, &kArEventsTable)
{}

ArEventsSource::Arg ArEventsSource::value(LONG v)
{
    Arg a{VT_I4, {}};
    a.l = v;
    return a;
}
ArEventsSource::Arg ArEventsSource::boolValue(VARIANT_BOOL v)
{
    Arg a{VT_BOOL, {}};
    a.b = v;
    return a;
}
ArEventsSource::Arg ArEventsSource::value(double v)
{
    Arg a{VT_R8, {}};
    a.d = v;
    return a;
}
ArEventsSource::Arg ArEventsSource::value(IDispatch* v)
{
    Arg a{VT_DISPATCH, {}};
    a.disp = v;
    return a;
}
ArEventsSource::Arg ArEventsSource::byRef(LONG* p)
{
    Arg a{VT_BYREF | VT_I4, {}};
    a.ref = p;
    return a;
}
ArEventsSource::Arg ArEventsSource::byRefBool(VARIANT_BOOL* p)
{
    Arg a{VT_BYREF | VT_BOOL, {}};
    a.ref = p;
    return a;
}
ArEventsSource::Arg ArEventsSource::byRef(plat::com::Bstr* p)
{
    Arg a{VT_BYREF | VT_BSTR, {}};
    a.ref = p;
    return a;
}

void ArEventsSource::fire(DISPID dispid, std::initializer_list<Arg> args)
{
    using plat::com::Variant;
    // An event no sink acts on is not built: a tree being read expands every link it adds, and
    // hosts mostly hear none of those.
    if (!m_point.listens(dispid))
        return;
    const int n = int(args.size());
    // The array lives on the stack: firing never fails for want of memory. Its entries only
    // borrow: by-reference ones point at the caller's variables and Data is lent without a
    // reference of its own, so nothing in it may be cleared when it goes.
    std::array<Variant, kMaxEventArgs> rg;
    const Arg* in = args.begin();
    m_point.forEachListening<IDispatch>(dispid, [&](IDispatch* sink) {
        // Filled again for every sink: one that scribbled over a by-value entry does not pass
        // its scribbles on; by-reference entries still lead to the same variables.
        for (int i = 0; i < n; ++i) {
            Variant& v = rg[std::size_t(n - 1 - i)];
            const Arg& a = in[i];
            v.vt = a.vt;
            switch (a.vt) {
            case VT_I4:
                v.lVal = a.l;
                break;
            case VT_BOOL:
                v.boolVal = a.b;
                break;
            case VT_R8:
                v.dblVal = a.d;
                break;
            case VT_DISPATCH:
                v.pdispVal = a.disp;
                break;
            default:
                v.byref = a.ref;
                break;
            }
        }
        DISPPARAMS dp;
        dp.rgvarg = n ? rg.data() : nullptr;
        dp.cArgs = UINT(n);
        // A sink's answer does not matter: the next one hears the event all the same.
        sink->Invoke(dispid, GUID_NULL, kEventLocale, DISPATCH_METHOD, &dp, nullptr, nullptr,
                     nullptr);
    });
    // Forget, do not clear: what the entries point at stays the caller's.
    for (Variant& v : rg)
        v.vt = VT_EMPTY;
}

void ArEventsSource::fireAfterLabelEdit(LONG* cancel, plat::com::Bstr* newString)
{
    fire(dispidEventAfterLabelEdit, {byRef(cancel), byRef(newString)});
}
void ArEventsSource::fireAfterTransition()
{
    fire(dispidEventAfterTransition);
}
void ArEventsSource::fireAfterStretched()
{
    fire(dispidEventAfterStretched);
}
void ArEventsSource::fireBeforeLabelEdit(LONG* cancel)
{
    fire(dispidEventBeforeLabelEdit, {byRef(cancel)});
}
void ArEventsSource::fireClick()
{
    fire(dispidEventClick);
}
void ArEventsSource::fireCollapse(LONG node, LONG parent)
{
    fire(dispidEventCollapse, {value(node), value(parent)});
}
void ArEventsSource::fireDblClick()
{
    fire(dispidEventDblClick);
}
void ArEventsSource::fireExpand(LONG node, LONG parent)
{
    fire(dispidEventExpand, {value(node), value(parent)});
}
void ArEventsSource::fireKeyDown(LONG* keyCode, LONG shift)
{
    fire(dispidEventKeyDown, {byRef(keyCode), value(shift)});
}
void ArEventsSource::fireKeyPress(LONG* keyAscii)
{
    fire(dispidEventKeyPress, {byRef(keyAscii)});
}
void ArEventsSource::fireKeyUp(LONG* keyCode, LONG shift)
{
    fire(dispidEventKeyUp, {byRef(keyCode), value(shift)});
}
void ArEventsSource::fireMouseDown(LONG button, LONG shift, LONG x, LONG y)
{
    fire(dispidEventMouseDown, {value(button), value(shift), value(x), value(y)});
}
void ArEventsSource::fireMouseMove(LONG button, LONG shift, LONG x, LONG y)
{
    fire(dispidEventMouseMove, {value(button), value(shift), value(x), value(y)});
}
void ArEventsSource::fireMouseUp(LONG button, LONG shift, LONG x, LONG y)
{
    fire(dispidEventMouseUp, {value(button), value(shift), value(x), value(y)});
}
void ArEventsSource::fireNodeClick(LONG node, LONG parent)
{
    fire(dispidEventNodeClick, {value(node), value(parent)});
}
void ArEventsSource::fireNodeSelected(LONG node, VARIANT_BOOL selected)
{
    fire(dispidEventNodeSelected, {value(node), boolValue(selected)});
}
void ArEventsSource::fireOLECompleteDrag(LONG effect)
{
    fire(dispidEventOLECompleteDrag, {value(effect)});
}
void ArEventsSource::fireOLEDragDrop(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x,
                                     LONG y)
{
    fire(dispidEventOLEDragDrop,
         {value(data), byRef(effect), value(button), value(shift), value(x), value(y)});
}
void ArEventsSource::fireOLEDragOver(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x,
                                     LONG y, LONG state)
{
    fire(dispidEventOLEDragOver, {value(data), byRef(effect), value(button), value(shift), value(x),
                                  value(y), value(state)});
}
void ArEventsSource::fireOLEGiveFeedback(LONG effect, VARIANT_BOOL* defaultCursors)
{
    fire(dispidEventOLEGiveFeedback, {value(effect), byRefBool(defaultCursors)});
}
void ArEventsSource::fireOLEStartDrag(IDispatch* data, LONG* allowedEffect)
{
    fire(dispidEventOLEStartDrag, {value(data), byRef(allowedEffect)});
}
void ArEventsSource::fireStretchChanged(double newStretchFactor)
{
    fire(dispidEventStretchChanged, {value(newStretchFactor)});
}
void ArEventsSource::fireRemovingNode(LONG node, VARIANT_BOOL* cancel)
{
    fire(dispidEventRemovingNode, {value(node), byRefBool(cancel)});
}
void ArEventsSource::fireProvideChildren(LONG node, VARIANT_BOOL* providedChildren)
{
    fire(dispidEventProvideChildren, {value(node), byRefBool(providedChildren)});
}
void ArEventsSource::fireNodeOrphaned(LONG node)
{
    fire(dispidEventNodeOrphaned, {value(node)});
}
void ArEventsSource::fireLoadSurrogateNode(LONG node, LONG externalFlags)
{
    fire(dispidEventLoadSurrogateNode, {value(node), value(externalFlags)});
}
void ArEventsSource::fireDataLocatorChanged()
{
    fire(dispidEventDataLocatorChanged);
}

} // namespace arbrix
