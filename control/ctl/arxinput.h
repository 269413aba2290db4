// SPDX-License-Identifier: MIT
// ArXInput: the control's mouse, keyboard, tooltip and label-editing side. The control window
// hands it its input events; it raises the control's events and calls the input handler.
#pragma once

#include "platform/com/variant.h"

class QEvent;
class QWidget;

namespace arbrix {

class ArX;

class ArXInput {
public:
    explicit ArXInput(ArX& control);
    ~ArXInput();
    ArXInput(const ArXInput&) = delete;
    ArXInput& operator=(const ArXInput&) = delete;

    // An input event of the control window (mouse, keys); true when it was handled.
    bool handleEvent(QEvent* event);
    // The window was made (the label editor goes into it) or is going.
    void windowCreated(QWidget* window);
    void windowDestroyed();

    // Label editing: open the editor over a node's text, end it (storing the text and raising
    // AfterLabelEdit on commit), park it around a redraw and show it again after.
    HRESULT startLabelEdit(const plat::com::Variant& node, const plat::com::Variant& parent);
    void endLabelEdit(bool commit);
    void park();
    void showAgain();
    // The node being edited (0: none).
    LONG editedNode() const;

private:
    ArX& m_control;
};

} // namespace arbrix
