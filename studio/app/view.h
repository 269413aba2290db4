// SPDX-License-Identifier: MIT
// The studio's view: form 101 holding the tree-view control, which it keeps filling the view.
// It turns the control's mouse events into the current node, the selection, the context menu,
// opening a node's URL and the start of a node drag; passes the control's drag events to the
// drop action of the moment; and prints through the control.
//
// The mouse rules: a left press notes the point and the node under it; a move of more than
// 2 pixels from it (in either direction) pans the tree, and with Alt alone drags the pressed node
// among its siblings (the root has none); a release without such a move makes the node under it
// current (Shift extends the selection, Ctrl toggles the node); a right release sets the current
// node by the rules in onMouseUp and shows the context menu; a double-click opens the URL of the
// node hit by the previous release.
#pragma once

#include <memory>

#include "arbrix/typelib.h"
#include "hostcommon/arx.h"
#include "hostcommon/controlview.h"
#include "platform/appfw/formview.h"
#include "platform/ui/messages.h"

class QMenu;

namespace qm::studio {

class CQuillmapDoc;

// One drag over the view: data dragged in from outside, or a node moved among its siblings.
class CDropAction {
public:
    virtual ~CDropAction() = default;
    // The drag starts from the control (OLEStartDrag): sets the effects allowed.
    virtual void Start(IDispatch* data, LONG* allowedEffects) = 0;
    // The pointer moves over the control at (x, y): sets the effect the drop would have.
    virtual void DragOver(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x,
                          LONG y) = 0;
    // The data is dropped at (x, y).
    virtual void Drop(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x, LONG y) = 0;
};

class CQuillmapView : public TreeFormView {
public:
    CQuillmapView();
    ~CQuillmapView() override;

    // The view's document (null before the template attaches one).
    CQuillmapDoc* GetDocument() const;
    // Binds and sets up the control, listens to its events and makes it fill the view.
    void onInitialUpdate() override;
    // Hands the document to the main frame when this view becomes active.
    void onActivateView(bool activate, plat::appfw::View* activated,
                        plat::appfw::View* deactivated) override;

    // ---- the control's events (button 1 left, 2 right; shift 4 Shift, 8 Ctrl, 32 Alt)
    void onMouseDown(LONG button, LONG shift, LONG x, LONG y);
    void onMouseMove(LONG button, LONG shift, LONG x, LONG y);
    void onMouseUp(LONG button, LONG shift, LONG x, LONG y);
    void onDblClick();
    void onOLEStartDrag(IDispatch* data, LONG* allowedEffects);
    void onOLEDragOver(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x, LONG y,
                       LONG state);
    void onOLEDragDrop(IDispatch* data, LONG* effect, LONG button, LONG shift, LONG x, LONG y);

    // The drop or drag action of the moment (null when none).
    CDropAction* currentAction() const { return m_action.get(); }
    // The context menu while it is shown (null otherwise). Owned by the view.
    QMenu* contextMenu() const { return m_contextMenu; }
    // The node under the control's point (x, y) and the parent it is shown under (0 for none or
    // the root).
    void hitTest(LONG x, LONG y, arbrix::NodeId& node, arbrix::NodeId& parent);
    // The control's point (x, y) in the view's pixels.
    QPoint controlToView(LONG x, LONG y);
    // The view's window handle, as the owner of what its document puts on the clipboard; made
    // on first use, gone with the view.
    HWND hwnd();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A press on the view itself: in the caption band it moves the focus to the caption's text.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void advise();
    void startNodeDrag();
    void showContextMenu();
    bool inCaptionBand(int globalY);

    LONG m_pressX = -1;
    LONG m_pressY = -1;
    bool m_moved = false;
    bool m_doubleClick = false;
    LONG m_buttonsDown = 0; // the buttons whose press the control reported, until their release
    arbrix::NodeId m_releaseNode = 0;
    arbrix::NodeId m_releaseParent = 0;
    arbrix::NodeId m_pressNode = 0;
    arbrix::NodeId m_pressParent = 0;
    std::unique_ptr<CDropAction> m_action;
    bool m_internalMove = false;

    QMenu* m_contextMenu = nullptr;
    std::unique_ptr<plat::ui::Window> m_handle;
};

} // namespace qm::studio
