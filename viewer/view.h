// SPDX-License-Identifier: MIT
// The viewer's view: form 101 whose control 1000 shows the tree and fills the view. It turns the
// control's mouse events into the viewer's behaviour: the URL of the node under the pointer in
// the status bar, opening a node's URL on a double-click, and the click, drag and double-click
// counts behind the usage tips. It also spotlights nodes by text, switches long and short node
// texts, centres the root and prints.
//
// A gesture: MouseDown starts it (a left press notes its point), a move of more than 2 pixels
// from the point in either direction makes it a drag, MouseUp counts it (a click or a drag, on
// space when no node is under the release) and notes the node; a DblClick opens that node's URL
// and keeps the release that follows from being counted.
#pragma once

#include "arbrix/typelib.h"
#include "hostcommon/arx.h"
#include "hostcommon/controlview.h"
#include "platform/appfw/formview.h"

namespace qm::viewer {

class CDrifterDoc;

// The form and its control.
inline constexpr unsigned kViewForm = 101;
inline constexpr int kViewControl = 1000;

// Commands of the view.
inline constexpr unsigned kCmdGoToRoot = 32781;
inline constexpr unsigned kCmdLongText = 32784;
inline constexpr unsigned kCmdShortText = 32785;
inline constexpr unsigned kCmdFilePrint = 57607;
inline constexpr unsigned kCmdFilePrintDirect = 57608;

class CDrifterView : public TreeFormView {
public:
    CDrifterView();
    ~CDrifterView() override;

    // The view's document (null before the template attaches one).
    CDrifterDoc* GetDocument() const;
    // After each new or opened document: listens to the control, fills the view with it, sets
    // UIMode 1 and AnimationSpeed 1, spotlights the spotlight box's text, applies the text
    // length and brings the root to its place in one step.
    void onInitialUpdate() override;

    // ---- the control's events (button 1 is the left one; x and y in pixels of the control)
    void onMouseDown(LONG button, LONG shift, LONG x, LONG y);
    void onMouseMove(LONG button, LONG shift, LONG x, LONG y);
    void onMouseUp(LONG button, LONG shift, LONG x, LONG y);
    void onDblClick();

    // The URL of `node`: its Tag trimmed of blanks, tabs and line ends, joined to the document's
    // base content URL; empty when the node has no Tag.
    QString GetNodeUrl(arbrix::NodeId node);
    // Spotlights (flag 64) the nodes whose Text or Text2 contains `text`, ignoring case, after
    // clearing every spotlight; an empty text only clears. Ends with a forced refresh.
    void Spotlight(const QString& text);
    // Long node texts (up to 50 characters) or short ones, then a forced refresh.
    void SetLongText(bool longText);
    bool isLongText() const { return m_longText; }
    // Moves the root to the middle of the control (three quarters down for layout styles 1 and
    // 2, one quarter for 3 and 4) in `steps` animation steps.
    void GoToRoot(LONG steps);

    // ---- gesture state
    LONG pressX() const { return m_pressX; }
    LONG pressY() const { return m_pressY; }
    bool isDrag() const { return m_drag; }
    bool isDoubleClick() const { return m_doubleClick; }
    // The node under the last release (0: none).
    arbrix::NodeId lastNode() const { return m_lastNode; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void advise();
    void placeControl();
    // The node under (x, y), 0 when none or when the control's hit test failed.
    arbrix::NodeId hitNode(LONG x, LONG y);
    // Whether the document has a path (the commands that need a tree).
    bool hasTree() const;

    bool m_longText = false;
    LONG m_pressX = -1;
    LONG m_pressY = -1;
    bool m_doubleClick = false;
    bool m_drag = false;
    arbrix::NodeId m_lastNode = 0;
};

} // namespace qm::viewer
