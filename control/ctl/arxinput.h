// SPDX-License-Identifier: MIT
// ArXInput: the control's mouse, keyboard, tooltip and label-editing side. The control window
// hands it its input events; it raises the control's events (MouseDown ... AfterLabelEdit), calls
// the input handler and keeps the tooltip's tool on the node under the pointer.
//
// Hosts rely on the order of the click events: a click fires MouseDown, MouseUp, NodeClick (on a
// part of a node), Click; a double click MouseDown, MouseUp, NodeClick, Click, DblClick, MouseUp.
// So a release of a recorded press is held back until it is known whether a double click follows:
// until the second press of the same button arrives, or 5/12 of the double-click time has passed
// (measured by a WaitTimer, which tests replace). Every input event that arrives meanwhile is held
// and replayed in order after the release's events; moves among them are dropped.
//
//   ArXInput::WaitTimerOverride use([] { return std::make_unique<ManualTimer>(); });
//   ... controls made now measure the wait with ManualTimer; fire it to end the wait
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QtCore/qnamespace.h>

#include "arbrix/typelib.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace arbrix {

class ArX;
class LabelEditor;

namespace internal {
// Shift, Ctrl and Alt as the events' shift mask: arShift 4, arCtrl 8, arAlt 32.
LONG shiftMask(Qt::KeyboardModifiers modifiers);
// The system's virtual-key code of a key event (letters and digits as their upper-case ASCII
// code, F1 0x70, Escape 0x1B, Enter 0x0D, arrows 0x25-0x28, the OEM codes of punctuation and of
// the letters of national layouts, media keys ...); a key with none of these is the character it
// types in upper case, or 0xFF when it types none. Never 0: every key a person presses counts.
LONG virtualKey(const QKeyEvent& event);
} // namespace internal

class ArXInput {
public:
    // Calls `due` once after `ms` milliseconds; a second start replaces the first request, stop
    // cancels it. Never calls `due` from inside start or stop.
    class WaitTimer {
    public:
        virtual ~WaitTimer() = default;
        virtual void start(int ms, std::function<void()> due) = 0;
        virtual void stop() = 0;
    };
    using WaitTimerFactory = std::function<std::unique_ptr<WaitTimer>()>;
    // While alive, the double-click wait of every control's input made from then on is measured
    // by timers from `factory` (a Qt timer otherwise). Overrides nest.
    class WaitTimerOverride {
    public:
        explicit WaitTimerOverride(WaitTimerFactory factory);
        ~WaitTimerOverride();
        WaitTimerOverride(const WaitTimerOverride&) = delete;
        WaitTimerOverride& operator=(const WaitTimerOverride&) = delete;

    private:
        WaitTimerFactory m_previous;
    };

    explicit ArXInput(ArX& control);
    ~ArXInput();
    ArXInput(const ArXInput&) = delete;
    ArXInput& operator=(const ArXInput&) = delete;

    // An event of the control window: mouse and key events are handled (true); paints are held
    // back while a release waits for a double click; anything else is left to the window (false).
    bool handleEvent(QEvent* event);
    // The window was made (the label editor goes into it) or is going: an open edit ends without
    // storing anything, held input is dropped.
    void windowCreated(QWidget* window);
    void windowDestroyed();

    // Label editing (labeleditor.cpp). Opens the editor over the node's text, after
    // BeforeLabelEdit (any non-zero Cancel keeps it closed: S_OK). A missing node means the first
    // selected one; none: 8208. The tree-node lookup's and the text rectangle's failures are
    // answered; an empty text rectangle opens nothing (S_OK).
    HRESULT startLabelEdit(const plat::com::Variant& node, const plat::com::Variant& parent);
    // Ends the open edit. With commit: AfterLabelEdit(Cancel, NewString) and NewString stored
    // unless cancelled. Whatever was not committed leaves the node's text as it was at the start,
    // even when a redraw stored the edited text meanwhile.
    void endLabelEdit(bool commit);
    // Around a redraw: park hides the editor and stores its text in the node so the drawing
    // shows it; showAgain puts the editor back over the node's new text rectangle (an empty one
    // ends the edit).
    void park();
    void showAgain();
    // The node being edited (0: none).
    LONG editedNode() const { return m_edit.node; }

private:
    // A mouse event reduced to what the handlers use.
    struct Mouse {
        UINT message = 0; // WM_xBUTTONDOWN ... WM_MOUSEMOVE
        LONG button = 0;  // 1, 2 or 16 (0 for moves)
        LONG flags = 0;   // MK_ bits, 32 for Alt
        int x = 0;        // control pixels
        int y = 0;
    };
    // ---- mouse (arxinput.cpp)
    WaitTimer& waitTimer();
    bool dispatch(QEvent* event);
    void buttonDown(const QMouseEvent& event, const Mouse& m);
    void mouseMove(Mouse m);
    void buttonUp(const Mouse& m);
    void finishButtonUp(const Mouse& m, bool wasPressed, bool doubleClickFollows);
    void doubleClick(const QMouseEvent& event, const Mouse& m);
    // Ends the wait: the release's remaining steps run, then the held events.
    void endWait(bool doubleClickFollows);
    void replayHeld();
    void purgeHeldMoves();
    bool insideDisc(int x, int y) const;
    void postToParent(const QMouseEvent& event, const Mouse& m);
    HRESULT hitTest(float x, float y, NodeId* node, NodeId* parent, LONG* hitFlags) const;
    bool hasCapture() const;
    IUnknown* controlUnknown() const;
    // ---- keys
    bool keyEvent(const QKeyEvent& event);
    // ---- tooltips
    void relayToolTip(const Mouse& m);

    // ---- label editing (labeleditor.cpp)
    // What a key in the editor asks for.
    void editorCommit();
    void editorCancel();
    void editorKeyPress(LONG* keyCode);
    // Fills, places, shows and focuses the editor over the tree node's text; false when the
    // text rectangle is empty or unknown.
    bool openEditorOver(NodeId node, TreeNodeId treeNode);
    void hideEditor();
    // The editor's text, at most 1023 characters.
    plat::com::Bstr editorText() const;
    // Puts back the text the node had at the start when the edit stored another one.
    void restoreText(NodeId node, bool stored, const plat::com::Bstr& original);

    ArX& m_control;

    // Mouse state.
    LONG m_pressed = 0; // buttons pressed in the control and not yet released or moved
    int m_lastX = 0;    // pixels of the last press or move
    int m_lastY = 0;
    LONG m_dragFlags = 0; // flags of the last move with only the left button down
    WaitTimerFactory m_makeTimer;
    std::unique_ptr<WaitTimer> m_waitTimer;
    std::optional<Mouse> m_pending; // a release waiting to learn whether a double click follows
    std::deque<std::unique_ptr<QEvent>> m_held;
    bool m_replaying = false;
    bool m_paintHeld = false;

    // The tooltip's current tool.
    struct Tool {
        NodeId node = 0;
        LONG hitFlags = 0;
        NodeId parent = 0;
    } m_tool;

    // Label editing.
    QPointer<LabelEditor> m_editor;
    struct Edit {
        NodeId node = 0;      // 0: no edit
        NodeId parent = 0;    // the parent the host named (0: the node's first parent)
        bool editing = false; // opened by startLabelEdit and not committed
        bool reshowPending = false;
        bool stored = false;      // a park wrote the edited text into the node
        plat::com::Bstr original; // the node's text when the edit started
    } m_edit;
};

} // namespace arbrix
