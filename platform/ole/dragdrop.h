// SPDX-License-Identifier: MIT
// The drag driver: runs one drag with our data as its source until it is dropped or cancelled.
// On a display it is Qt's own drag loop (QDrag::exec). A platform without one (the offscreen
// platform ends QDrag::exec at once) plays a scripted path instead: while a ScriptedDrag lives,
// each drag walks its steps over the widgets under them, as the platform's loop would.
//
//   plat::ole::ScriptedDrag path({{overEmptySpace}, {overNode}});   // tests only
//   auto* drag = new QDrag(source);
//   drag->setMimeData(mime);
//   const Qt::DropAction done = plat::ole::DoDragDrop(*drag, Qt::CopyAction);
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <QPoint>
#include <QtCore/qnamespace.h>

class QDrag;

namespace plat::ole {

// Runs `drag`, offering `allowed`, and answers the action the target took (Qt::IgnoreAction when
// it was cancelled or refused). The caller keeps `drag`.
Qt::DropAction DoDragDrop(QDrag& drag, Qt::DropActions allowed);

// One point of a scripted path: where the pointer is (global pixels) and what is held there.
struct DragStep {
    QPoint global;
    Qt::KeyboardModifiers keys = {};
    Qt::MouseButtons buttons = Qt::LeftButton;
};

// A path that DoDragDrop plays while this object lives (the innermost one when they nest). At
// each step the widget under the point that takes drops (the point's widget or the nearest of its
// parents) gets DragEnter when the pointer came to it, DragLeave going to the one it left, then
// DragMove; a widget that refused the enter gets no moves. After the last step the widget under it
// gets Drop when its last move was accepted with an action (or, with `drop` false or none taken,
// DragLeave, and the drag is cancelled).
class ScriptedDrag {
public:
    // Told after every step: its index and the action the widget under it answered.
    using StepObserver = std::function<void(std::size_t step, Qt::DropAction answered)>;

    explicit ScriptedDrag(std::vector<DragStep> path, bool drop = true);
    ~ScriptedDrag();
    ScriptedDrag(const ScriptedDrag&) = delete;
    ScriptedDrag& operator=(const ScriptedDrag&) = delete;

    void setStepObserver(StepObserver observer) { m_observer = std::move(observer); }
    // How many drags played the path so far.
    int playCount() const { return m_plays; }

    // Plays the path for `drag` (DoDragDrop's part); answers the action taken.
    Qt::DropAction play(QDrag& drag, Qt::DropActions allowed);

private:
    std::vector<DragStep> m_path;
    bool m_drop;
    StepObserver m_observer;
    int m_plays = 0;
    ScriptedDrag* m_outer = nullptr;
};

} // namespace plat::ole
