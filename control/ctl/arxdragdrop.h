// SPDX-License-Identifier: MIT
// ArXDragDrop: the control as the source of an OLE drag and as a drop target, over Qt's drag and
// drop.
#pragma once

class QEvent;

namespace arbrix {

class ArX;

class ArXDragDrop {
public:
    explicit ArXDragDrop(ArX& control);
    ~ArXDragDrop();
    ArXDragDrop(const ArXDragDrop&) = delete;
    ArXDragDrop& operator=(const ArXDragDrop&) = delete;

    // A drag-and-drop event of the control window; true when it was handled.
    bool handleEvent(QEvent* event);

private:
    ArX& m_control;
};

} // namespace arbrix
