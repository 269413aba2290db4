// SPDX-License-Identifier: MIT
// The host-side wrapper of the tree-view control: every member calls one dispatch member of the
// control's IArX by its dispatch id. A form binds it to the control of its layout by data
// exchange; code without a form creates the control itself.
//
//   qm::CArX arx;                                    // or dx.ddxControl(1020, m_arx) in a form
//   if (!arx.Create(parentWidget, QRect(0, 0, 640, 480), 1020))
//       return false;
//   arx.SetUIMode(2);
//   plat::com::ComPtr<IDispatch> graph = arx.GetGraph();   // the caller's reference
//   plat::com::Variant parent(LONG(0));
//   LONG node = 0;
//   if (arx.HitTest(x, y, &node, &parent) >= 0 && node)
//       arx.CenterNode(node, plat::com::Variant(SHORT(0)), parent);
//
// Names: Get, Set or SetRef and the property's name for a property's get, put and putref; the
// method's own name for a method. Strings come and go as QString; a returned object comes with
// a reference the caller owns. A trailing VARIANT parameter the caller leaves out passes
// "missing" (VT_ERROR, DISP_E_PARAMNOTFOUND); a null VARIANT* does the same.
//
// Every call that fails raises plat::appfw::DispatchException carrying the control's code (its
// exception info's scode, e.g. 0x80042002 for an invalid node id, else the HRESULT of Invoke),
// description and source. A call before the wrapper has a control raises it with E_UNEXPECTED.
#pragma once

#include <memory>
#include <span>

#include <QPointer>
#include <QRect>
#include <QString>

#include "arbrix/typelib.h"
#include "hostcommon/arxdrivers.h"
#include "platform/appfw/dataexchange.h"
#include "platform/gdi/gdi.h"

namespace plat::ole {
class EmbeddedControl;
}

namespace qm {

class CArX : public plat::appfw::BindableControl, private DispatchDriver {
public:
    // The control's class.
    static constexpr CLSID kClassId = arbrix::CLSID_ArX;
    // Window style bits Create honours: without kStyleVisible the control starts hidden.
    static constexpr DWORD kStyleChild = 0x40000000;
    static constexpr DWORD kStyleVisible = 0x10000000;

    CArX();
    // Releases the control; a control that Create made is closed and destroyed.
    ~CArX() override;
    CArX(const CArX&) = delete;
    CArX& operator=(const CArX&) = delete;

    // Makes the control by its class id as a child of `parent` at `rect` (pixels of the parent),
    // with the control id `id`. The wrapper owns the embedding. False, and no control, when the
    // control could not be made, `parent` is null or the wrapper holds a control already.
    bool Create(QWidget* parent, const QRect& rect, int id,
                DWORD style = kStyleChild | kStyleVisible);

    // Binds to a form's control: `control` stays the form's (it must outlive the wrapper's use of
    // it) and `widget` is the widget that shows it (null: the control's own window). A control
    // that Create made is closed first.
    void bindControl(plat::ole::EmbeddedControl& control, QWidget* widget) override;
    // Whether the wrapper holds a control, bound or created.
    bool isBound() const override { return m_embedding != nullptr; }

    // The control's IDispatch, null before creation or binding; the wrapper keeps its reference.
    using DispatchDriver::dispatch;
    // The embedding of the control (the wrapper's own or the form's), null when none.
    plat::ole::EmbeddedControl* embedding() const { return m_embedding; }
    // The widget that shows the control, null when none (or when it has been destroyed).
    QWidget* widget() const { return m_widget.data(); }
    // The control id given to Create (0 for a bound control).
    int controlId() const { return m_id; }
    // Moves and sizes the control to `rect` (pixels of its parent) through its embedding, so the
    // control learns its new extent. False when there is no control or the control refused.
    bool moveWindow(const QRect& rect);

    // The rows the members call, one per accessor.
    static std::span<const DispatchCall* const> dispatchCalls();

    // ---- Methods
    // Plays the structural edits made since the last call; the step count comes back in `steps`.
    void AnimateEdits(plat::com::Variant* steps = nullptr);
    void AnimateNodeToPoint(LONG node, float x, float y,
                            const plat::com::Variant& stretch = plat::com::Variant::missing(),
                            plat::com::Variant* steps = nullptr,
                            const plat::com::Variant& parent = plat::com::Variant::missing());
    void AnimatePointToPoint(float x1, float y1, float x2, float y2,
                             const plat::com::Variant& stretch = plat::com::Variant::missing(),
                             plat::com::Variant* steps = nullptr);
    void AnimateRelayout(LONG style, const plat::com::Variant& orientation,
                         const plat::com::Variant& angleWidth, plat::com::Variant* steps = nullptr);
    // Makes the node visible; true when the view changed.
    bool EnsureVisible(LONG node, const plat::com::Variant& parent = plat::com::Variant::missing());
    // The drawn node nearest to the point.
    LONG GetNearestNode(float x, float y, plat::com::Variant* parent);
    void GetNodePosition(LONG node, float* x, float* y, bool* visible,
                         const plat::com::Variant& parent = plat::com::Variant::missing());
    void GetNodeArea(LONG node, float* x, float* y, float* w, float* h,
                     const plat::com::Variant& parent = plat::com::Variant::missing());
    void GetViewState(LONG* node, float* x, float* y, double* stretch, plat::com::Variant* parent);
    // The node under the point (0: none) and the parent it is shown under; answers the hit
    // flags (negative: failure).
    LONG HitTest(float x, float y, LONG* node, plat::com::Variant* parent);
    // Starts an OLE drag with the control as the source; returns when it has ended.
    void OLEDrag();
    // Prints the current view onto the printer device context `dc`.
    void PrintView(HDC dc, const plat::com::Variant& x = plat::com::Variant::missing(),
                   const plat::com::Variant& y = plat::com::Variant::missing(),
                   const plat::com::Variant& w = plat::com::Variant::missing(),
                   const plat::com::Variant& h = plat::com::Variant::missing());
    // Commits pending edits; a true `force` repaints at once.
    void Refresh(const plat::com::Variant& force = plat::com::Variant::missing());
    void SetViewState(LONG node, float x, float y, double stretch,
                      const plat::com::Variant& parent = plat::com::Variant::missing());
    void StartLabelEdit(const plat::com::Variant& node,
                        const plat::com::Variant& parent = plat::com::Variant::missing());
    void DoProperties();
    void CenterNode(LONG node, const plat::com::Variant& steps = plat::com::Variant::missing(),
                    const plat::com::Variant& parent = plat::com::Variant::missing());
    void CenterPoint(float x, float y, plat::com::Variant* steps = nullptr);
    void InteractionClearAll();
    void InteractionAdd(LONG action, LONG triggerEvent, LONG keyState);
    void StretchDrag(float x, float y, float px, float py);
    void SetInMotion(bool inMotion);
    LONG HitTestVariant(float x, float y, plat::com::Variant* node,
                        plat::com::Variant* parent = nullptr);
    void GetNodePositionVariant(LONG node, plat::com::Variant* x, plat::com::Variant* y,
                                bool* visible,
                                const plat::com::Variant& parent = plat::com::Variant::missing());
    void GetNodeAreaVariant(LONG node, plat::com::Variant* x, plat::com::Variant* y,
                            plat::com::Variant* w, plat::com::Variant* h,
                            const plat::com::Variant& parent = plat::com::Variant::missing());
    void GetViewStateVariant(plat::com::Variant* node, plat::com::Variant* x, plat::com::Variant* y,
                             plat::com::Variant* stretch, plat::com::Variant* parent);
    void AboutBox();

    // ---- Properties
    double GetAnimationSpeed();
    void SetAnimationSpeed(double value);
    // The node data component; the caller owns the reference.
    plat::com::ComPtr<IDispatch> GetData();
    QString GetDataLocator();
    void SetDataLocator(const QString& value);
    // The node highlighted for a drop and, in `parent`, the parent it is shown under.
    LONG GetDropHighlight(plat::com::Variant* parent);
    void SetDropHighlight(plat::com::Variant* parent, LONG node);
    bool GetExpanded(LONG node, const plat::com::Variant& parent = plat::com::Variant::missing());
    void SetExpanded(LONG node, const plat::com::Variant& parent, bool value);
    QString GetFullPath(LONG node);
    // The graph component; the caller owns the reference.
    plat::com::ComPtr<IDispatch> GetGraph();
    void SetRefGraph(IDispatch* value);
    bool GetHideSelection();
    void SetHideSelection(bool value);
    LONG GetLabelEdit();
    void SetLabelEdit(LONG value);
    bool GetLayoutFirstToLast();
    void SetLayoutFirstToLast(bool value);
    double GetLayoutFraction();
    void SetLayoutFraction(double value);
    double GetLayoutOrientation();
    void SetLayoutOrientation(double value);
    LONG GetLayoutStyle();
    void SetLayoutStyle(LONG value);
    LONG GetLinkShape();
    void SetLinkShape(LONG value);
    LONG GetLinkStyle();
    void SetLinkStyle(LONG value);
    LONG GetOLEDragMode();
    void SetOLEDragMode(LONG value);
    LONG GetOLEDropMode();
    void SetOLEDropMode(LONG value);
    // The painter component; the caller owns the reference.
    plat::com::ComPtr<IDispatch> GetPainter();
    QString GetPathSeparator();
    void SetPathSeparator(const QString& value);
    bool GetSelected(LONG node);
    void SetSelected(LONG node, bool value);
    LONG GetSelectedItem();
    void SetSelectedItem(LONG node);
    // The selection collection (attach a CArSelectedNodesDriver); the caller owns the reference.
    plat::com::ComPtr<IDispatch> GetSelectedNodes();
    LONG GetSpotlighted(LONG node);
    void SetSpotlighted(LONG node, LONG flags);
    // The spotlight collection (CArSpotlightedNodesDriver); the caller owns the reference.
    plat::com::ComPtr<IDispatch> GetSpotlightedNodes();
    LONG GetStyle();
    void SetStyle(LONG value);
    bool GetToolTips();
    void SetToolTips(bool value);
    bool GetVisibleNode(LONG node,
                        const plat::com::Variant& parent = plat::com::Variant::missing());
    OLE_COLOR GetQuantityColor();
    void SetQuantityColor(OLE_COLOR value);
    LONG GetUIMode();
    void SetUIMode(LONG value);
    LONG GetTextSizeMode();
    void SetTextSizeMode(LONG value);
    double GetStretchFactor();
    void SetStretchFactor(double value);
    // The surrogate-node collection (CArSurrogateNodesDriver); the caller owns the reference.
    plat::com::ComPtr<IDispatch> GetSurrogateNodes();
    OLE_COLOR GetBackColor();
    void SetBackColor(OLE_COLOR value);
    LONG GetBorderStyle();
    void SetBorderStyle(LONG value);
    OLE_COLOR GetFillColor();
    void SetFillColor(OLE_COLOR value);
    // The font object; the caller owns the reference. Put hands the font itself, putref a font
    // the control keeps a clone of.
    plat::com::ComPtr<IDispatch> GetFont();
    void SetFont(IDispatch* value);
    void SetRefFont(IDispatch* value);
    OLE_COLOR GetForeColor();
    void SetForeColor(OLE_COLOR value);
    bool GetEnabled();
    void SetEnabled(bool value);
    // The handle of the control's window (pointer-sized; 0 while it has none).
    std::uintptr_t GetWindow();
    bool GetTabStop();
    void SetTabStop(bool value);
    QString GetCaption();
    void SetCaption(const QString& value);
    LONG GetAppearance();
    void SetAppearance(LONG value);
    LONG GetMousePointer();
    void SetMousePointer(LONG value);
    // The custom mouse icon (a picture object); the caller owns the reference.
    plat::com::ComPtr<IDispatch> GetMouseIcon();
    void SetRefMouseIcon(IDispatch* value);

private:
    // Calls the row `C`, which must be one of dispatchCalls().
    template <const DispatchCall& C, class R = void, class... A>
    R call(A... args);
    // The widget of the control's window, found through its window handle.
    QWidget* controlWindow();

    std::unique_ptr<plat::ole::EmbeddedControl> m_owned;
    plat::ole::EmbeddedControl* m_embedding = nullptr;
    QPointer<QWidget> m_widget;
    int m_id = 0;
};

} // namespace qm
