// SPDX-License-Identifier: MIT
// ArXAnimator: the control's animations. It owns the animation clock, chooses the number of
// frames, and plays the walker's frames into the buffer and the window one after another.
//
//   Variant steps;                          // empty: about half a second's worth of frames
//   animator.centerNode(node, &steps, Variant());
//   // back when the node stands at the centre; steps holds the frames played (VT_I4)
//
// Each animation runs to its end inside the call: frames are drawn into the control's buffer and
// shown in its window at once, without a turn of the event loop. The IArX animation methods of
// the control hand their work to it, with the same arguments and answers.
#pragma once

#include <functional>
#include <memory>

#include "arbrix/typelib.h"
#include "control/interfaces/walker.h"
#include "platform/com/variant.h"

namespace arbrix {

class AnimationClock;
class ArX;

class ArXAnimator {
public:
    // Makes the clock of a new control; an empty maker makes the usual one. A maker may answer
    // null: the control then animates without a clock (10 frames when none are asked for).
    using ClockMaker = std::function<std::unique_ptr<AnimationClock>()>;

    // Makes the control's clock; `control` owns the animator.
    explicit ArXAnimator(ArX& control);
    ~ArXAnimator();
    ArXAnimator(const ArXAnimator&) = delete;
    ArXAnimator& operator=(const ArXAnimator&) = delete;

    // Replaces the maker the clocks of controls made from now on come from (for tests); answers
    // the previous one.
    static ClockMaker setClockMaker(ClockMaker maker);

    // The IArX animation methods. Coordinates are container units; NSteps (in/out, may be null
    // or omitted) asks for a number of frames (0 or empty: about half a second's worth at
    // AnimationSpeed 1, negative: 87) and receives the number the walker played, in its own
    // numeric type (16389 when it holds none). A failing walker, graph or redraw ends the call
    // with its failure, and then no AfterTransition is fired and nothing is written back.

    // Plays the edits since the last commit: what was removed shrinks, then what was added grows.
    HRESULT animateEdits(plat::com::Variant* nsteps);
    // Moves the node (under Parent) to (x, y); a non-zero Stretch becomes the stretch (negative
    // or not a number: 87).
    HRESULT animateNodeToPoint(NodeId node, float x, float y, const plat::com::Variant& stretch,
                               plat::com::Variant* nsteps, const plat::com::Variant& parent);
    // Drags the tree so that what is under (x1, y1) comes to (x2, y2).
    HRESULT animatePointToPoint(float x1, float y1, float x2, float y2,
                                const plat::com::Variant& stretch, plat::com::Variant* nsteps);
    // Moves the node, or the point, to the centre of the view.
    HRESULT centerNode(NodeId node, plat::com::Variant* nsteps, const plat::com::Variant& parent);
    HRESULT centerPoint(float x, float y, plat::com::Variant* nsteps);
    // Centres the node unless it stands within 2 pixels of the centre already (then nothing
    // happens at all); node 0 centres the point (x, y). Then the node under (x, y) becomes the
    // drop highlight, its duplicates shown.
    HRESULT moveToCenter(NodeId node, LONG x, LONG y, const plat::com::Variant& parent);
    // Sets the stretch a drag from (px, py) to (x, y) gives, held within 0.05 to 20, and
    // invalidates the view; no frames.
    HRESULT stretchDrag(float x, float y, float px, float py);
    // The host's motion: while declared, animations leave the view in motion and only
    // invalidate it; ending it redraws the view.
    HRESULT setInMotion(VARIANT_BOOL inMotion);

    // The control's clock (null when none could be made). Owned by the animator.
    AnimationClock* clock() const { return m_clock.get(); }
    bool hostMotion() const { return m_hostMotion; }

private:
    using NextFrame = HRESULT (IArWalker::*)(HDC, LONG*);

    // The number of frames asked for by `nsteps`: its number, or the clock's choice for 0.
    HRESULT frameCount(const plat::com::Variant* nsteps, LONG* frames) const;
    // Writes the played count into `nsteps` unless it is null or omitted.
    HRESULT writeBack(plat::com::Variant* nsteps, LONG frames) const;
    // Makes the stretch `s` current (telling the host) when it is non-zero and new.
    void changeStretch(double s);
    // The buffer exists and is sized for the view, and the view rectangle in pixels.
    HRESULT prepare(RECT* view);
    // Plays `frames` frames of `next`, timed by the clock when `timed`; `stillRoot` skips the
    // frames in which the root has not moved a pixel since the last one drawn.
    HRESULT play(NextFrame next, LONG frames, const RECT& view, bool timed, bool stillRoot);
    // Shows the buffer's view rectangle in the window now.
    void present(const RECT& view);
    // The end of a node-to-point or point-to-point move.
    HRESULT finishMove(bool clearHighlight);
    // After a failed frame: the view leaves motion (unless a drag or the host holds it) and is
    // drawn again at the next paint.
    void abandon();
    // S_OK while the control has its components, else 8193 with error information.
    HRESULT checkWired() const;
    // Whether the control window holds the mouse (a drag is in progress).
    bool isCaptured() const;
    // The centre of the view rectangle in pixels.
    HRESULT viewCentre(float* x, float* y) const;

    ArX& m_control;
    std::unique_ptr<AnimationClock> m_clock;
    bool m_hostMotion = false;
};

} // namespace arbrix
