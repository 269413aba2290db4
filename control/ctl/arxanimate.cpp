// SPDX-License-Identifier: MIT
// The control's animations: the IArX animation methods and the frame loop that plays them.
#include "control/ctl/arxanimator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <QRect>
#include <QWidget>

#include "control/ctl/animationclock.h"
#include "control/ctl/arx.h"
#include "control/ctl/arxwindow.h"
#include "control/module/errors.h"
#include "platform/gdi/canvas.h"

namespace arbrix {

using plat::com::ComPtr;
using plat::com::Variant;

namespace {

ArXAnimator::ClockMaker& clockMaker()
{
    static ArXAnimator::ClockMaker maker;
    return maker;
}

// Where the root was anchored when a root move last drew a frame. One for the whole process:
// every control compares against the same point.
struct RootPosition {
    float x = 0;
    float y = 0;
};
RootPosition g_lastRoot;

} // namespace

ArXAnimator::ArXAnimator(ArX& control)
    : m_control(control)
{
    if (const ClockMaker& make = clockMaker())
        m_clock = make();
    else
        m_clock.reset(new (std::nothrow) AnimationClock);
}

ArXAnimator::~ArXAnimator() = default;

ArXAnimator::ClockMaker ArXAnimator::setClockMaker(ClockMaker maker)
{
    ClockMaker previous = std::move(clockMaker());
    clockMaker() = std::move(maker);
    return previous;
}

// ---------------------------------------------------------------- shared steps

HRESULT ArXAnimator::frameCount(const Variant* nsteps, LONG* frames) const
{
    *frames = 0;
    double n = nsteps ? ArX::readNumber(*nsteps) : 0.0;
    if (!(n >= 0))
        return m_control.error(arInvalidArg);
    if (n == 0) {
        // About half a second at AnimationSpeed 1 from the clock's average frame time, in the
        // clock's single precision (100 ms frames give exactly 5); 10 frames without a clock.
        // (A speed too high for a float's half second still asks for the fewest frames.)
        const float seconds =
            std::max(float(0.5 / m_control.m_animationSpeed), std::numeric_limits<float>::min());
        float rate = 0;
        if (m_clock && SUCCEEDED(m_clock->Rate(1.0f, seconds, &rate))) {
            rate = std::max(rate, 0.001f);
            n = std::max(1.0f / rate, 2.0f);
        } else {
            n = 10.0;
        }
    }
    *frames = n >= 2147483647.0 ? 2147483647 : LONG(n);
    return S_OK;
}

HRESULT ArXAnimator::writeBack(Variant* nsteps, LONG frames) const
{
    if (!nsteps || nsteps->isMissing())
        return S_OK;
    return m_control.writeNumber(nsteps, frames);
}

void ArXAnimator::changeStretch(double s)
{
    if (s != 0 && s != m_control.m_stretch) {
        m_control.m_events.fireStretchChanged(s);
        m_control.m_stretch = s;
    }
}

HRESULT ArXAnimator::prepare(RECT* view)
{
    ArX& c = m_control;
    HDC screen = plat::gdi::getScreenDC();
    HRESULT h = c.createFor(screen);
    plat::gdi::releaseDC(screen);
    if (FAILED(h))
        return h;
    if (!c.m_extentApplied) {
        h = c.SetExtent(DVASPECT_CONTENT, &c.m_extent);
        if (FAILED(h))
            return h;
    }
    return c.viewRect(view);
}

HRESULT ArXAnimator::viewCentre(float* x, float* y) const
{
    float vx = 0, vy = 0, vw = 0, vh = 0;
    tagSIZEL dot{1, 1};
    HRESULT h = m_control.m_components.wiring().walker->GetViewRect(&vx, &vy, &vw, &vh, &dot);
    if (FAILED(h))
        return h;
    *x = vx + vw * 0.5f;
    *y = vy + vh * 0.5f;
    return S_OK;
}

HRESULT ArXAnimator::checkWired() const
{
    const auto& w = m_control.m_components.wiring();
    return w.walker && w.graph ? S_OK : m_control.notInitialized();
}

bool ArXAnimator::isCaptured() const
{
    const ArXWindow* window = m_control.m_window;
    return window && QWidget::mouseGrabber() == window;
}

void ArXAnimator::present(const RECT& view)
{
    ArX& c = m_control;
    ArXWindow* window = c.m_window;
    // A paint cannot start inside a paint; the frame stays in the buffer.
    if (!window || c.m_painting)
        return;
    // The paint only copies the frame: a view invalidated meanwhile is redrawn after the
    // animation, never in the middle of it.
    const bool stale = c.m_dirty;
    c.m_dirty = false;
    window->repaint(QRect(view.left, view.top, view.right - view.left, view.bottom - view.top));
    c.m_dirty = c.m_dirty || stale;
}

HRESULT ArXAnimator::play(NextFrame next, LONG frames, const RECT& view, bool timed, bool stillRoot)
{
    ArX& c = m_control;
    // A host answering an event of the walker may replace the graph and with it the walker: the
    // animation ends on the one it began with.
    const ComPtr<IArWalker> walker = c.m_components.wiring().walker;
    HRESULT h = walker->SetInMotion(true);
    if (FAILED(h))
        return h;
    AnimationClock* clock = timed ? m_clock.get() : nullptr;
    for (LONG left = frames; left > 0; --left) {
        HDC memory = c.memoryDc();
        if (stillRoot) {
            TreeNodeId initial = 0;
            float rx = 0, ry = 0;
            h = walker->GetInitialNode(&initial, &rx, &ry);
            if (FAILED(h))
                return h;
            if (std::abs(std::trunc(rx - g_lastRoot.x)) < 1 &&
                std::abs(std::trunc(ry - g_lastRoot.y)) < 1) {
                LONG skip = -1;
                h = (walker.get()->*next)(memory, &skip);
                if (FAILED(h))
                    return h;
                continue;
            }
            g_lastRoot = RootPosition{rx, ry};
        }
        if (clock && FAILED(h = clock->FrameStart()))
            return h;
        c.clear();
        auto* canvas = plat::gdi::Canvas::fromHdc(memory);
        const int saved = canvas ? canvas->saveDC() : 0;
        h = walker->DrawBackground(memory);
        if (SUCCEEDED(h))
            h = (walker.get()->*next)(memory, &left);
        if (canvas)
            canvas->restoreDC(saved);
        if (FAILED(h))
            return h;
        // The walker has nothing more to draw (a host's call from one of its events began
        // another animation): the frame holds only the background and is not shown.
        if (h == S_FALSE || left <= 0)
            break;
        present(view);
        if (clock && FAILED(h = clock->FrameEnd()))
            return h;
    }
    return S_OK;
}

void ArXAnimator::abandon()
{
    // The frames drawn so far are not the view: it is drawn afresh at the next paint, with the
    // links of a tree at rest unless a drag or the host still holds it in motion.
    if (!isCaptured() && !m_hostMotion)
        m_control.m_components.wiring().walker->SetInMotion(false);
    m_control.invalidateView();
}

HRESULT ArXAnimator::finishMove(bool clearHighlight)
{
    ArX& c = m_control;
    if (isCaptured() || m_hostMotion) {
        // The drag or the host goes on moving the view: it ends the motion and redraws.
        c.invalidateView();
        return S_OK;
    }
    HRESULT h = c.m_components.wiring().walker->SetInMotion(false);
    if (FAILED(h))
        return h;
    if (clearHighlight) {
        // A highlight left from a drop over the node would be drawn at its old place.
        Variant noParent(LONG(0));
        c.put_DropHighlight(&noParent, 0);
    }
    return c.Refresh(Variant(true));
}

// ---------------------------------------------------------------- the animations

HRESULT ArXAnimator::animateEdits(Variant* nsteps)
{
    ArX& c = m_control;
    const ComPtr<ArX> self(&c);
    if (HRESULT h = checkWired(); FAILED(h))
        return h;
    c.endLabelEdit(true);
    LONG frames = 0;
    HRESULT h = frameCount(nsteps, &frames);
    if (FAILED(h))
        return h;
    RECT view;
    h = prepare(&view);
    if (FAILED(h))
        return h;
    const ComPtr<IArWalker> walker = c.m_components.wiring().walker;
    h = walker->AnimateEditsBegin(&frames);
    if (FAILED(h))
        return h;
    h = play(&IArWalker::AnimateEditsNext, frames, view, true, false);
    if (FAILED(h)) {
        abandon();
        return h;
    }
    h = walker->SetInMotion(false);
    if (FAILED(h))
        return h;
    h = c.Refresh(Variant(true));
    if (FAILED(h))
        return h;
    c.m_events.fireAfterTransition();
    return writeBack(nsteps, frames);
}

HRESULT ArXAnimator::animateNodeToPoint(NodeId node, float x, float y, const Variant& stretch,
                                        Variant* nsteps, const Variant& parent)
{
    ArX& c = m_control;
    const ComPtr<ArX> self(&c);
    if (HRESULT h = checkWired(); FAILED(h))
        return h;
    const double s = ArX::readNumber(stretch);
    // A stretch is a positive factor; the walker has no answer for another.
    if (!(s >= 0))
        return c.error(arInvalidArg);
    c.endLabelEdit(true);
    const ComPtr<IArGraph> graph = c.m_components.wiring().graph;
    HRESULT h = graph->CommitEdits();
    if (FAILED(h))
        return h;
    const POINTF to = c.containerToPixels(x, y);
    changeStretch(s);
    TreeNodeId treeNode = 0;
    h = c.treeNodeOf(node, parent, &treeNode);
    if (FAILED(h))
        return h;
    LONG frames = 0;
    h = frameCount(nsteps, &frames);
    if (FAILED(h))
        return h;
    RECT view;
    h = prepare(&view);
    if (FAILED(h))
        return h;
    const ComPtr<IArWalker> walker = c.m_components.wiring().walker;
    h = walker->AnimateNodeToPointBegin(treeNode, to.x, to.y, c.m_stretch, &frames);
    if (FAILED(h))
        return h;
    NodeId root = 0;
    h = graph->get_Root(&root);
    if (FAILED(h))
        return h;
    // A jump of one frame is no measure of how long frames take.
    h = play(&IArWalker::AnimateNodeToPointNext, frames, view, frames != 1, node == root);
    if (FAILED(h)) {
        abandon();
        return h;
    }
    h = finishMove(true);
    if (FAILED(h))
        return h;
    c.m_events.fireAfterTransition();
    return writeBack(nsteps, frames);
}

HRESULT ArXAnimator::animatePointToPoint(float x1, float y1, float x2, float y2,
                                         const Variant& stretch, Variant* nsteps)
{
    ArX& c = m_control;
    const ComPtr<ArX> self(&c);
    if (HRESULT h = checkWired(); FAILED(h))
        return h;
    const POINTF from = c.containerToPixels(x1, y1);
    const POINTF to = c.containerToPixels(x2, y2);
    const double s = ArX::readNumber(stretch);
    if (!(s >= 0))
        return c.error(arInvalidArg);
    changeStretch(s);
    c.endLabelEdit(true);
    HRESULT h = c.m_components.wiring().graph->CommitEdits();
    if (FAILED(h))
        return h;
    LONG frames = 0;
    h = frameCount(nsteps, &frames);
    if (FAILED(h))
        return h;
    RECT view;
    h = prepare(&view);
    if (FAILED(h))
        return h;
    const ComPtr<IArWalker> walker = c.m_components.wiring().walker;
    h = walker->AnimatePointToPointBegin(from.x, from.y, to.x, to.y, c.m_stretch, &frames);
    if (FAILED(h))
        return h;
    h = play(&IArWalker::AnimatePointToPointNext, frames, view, true, false);
    if (FAILED(h)) {
        abandon();
        return h;
    }
    h = finishMove(false);
    if (FAILED(h))
        return h;
    c.m_events.fireAfterTransition();
    return writeBack(nsteps, frames);
}

HRESULT ArXAnimator::centerNode(NodeId node, Variant* nsteps, const Variant& parent)
{
    if (HRESULT h = checkWired(); FAILED(h))
        return h;
    float x = 0, y = 0;
    HRESULT h = viewCentre(&x, &y);
    if (FAILED(h))
        return h;
    const POINTF centre = m_control.pixelsToContainer(x, y);
    return animateNodeToPoint(node, centre.x, centre.y, Variant(), nsteps, parent);
}

HRESULT ArXAnimator::centerPoint(float x, float y, Variant* nsteps)
{
    if (HRESULT h = checkWired(); FAILED(h))
        return h;
    float cx = 0, cy = 0;
    HRESULT h = viewCentre(&cx, &cy);
    if (FAILED(h))
        return h;
    const POINTF centre = m_control.pixelsToContainer(cx, cy);
    return animatePointToPoint(x, y, centre.x, centre.y, Variant(), nsteps);
}

HRESULT ArXAnimator::moveToCenter(NodeId node, LONG x, LONG y, const Variant& parent)
{
    ArX& c = m_control;
    const ComPtr<ArX> self(&c);
    if (HRESULT h = checkWired(); FAILED(h))
        return h;
    Variant steps;
    if (node != 0) {
        float cx = 0, cy = 0;
        HRESULT h = viewCentre(&cx, &cy);
        if (FAILED(h))
            return h;
        TreeNodeId treeNode = 0;
        h = c.treeNodeOf(node, parent, &treeNode);
        if (FAILED(h))
            return h;
        float nx = 0, ny = 0;
        double stretch = 0;
        h = c.m_components.wiring().walker->GetNodePosition(treeNode, &nx, &ny, &stretch);
        if (FAILED(h))
            return h;
        if (std::abs(std::trunc(nx - cx)) < 2 && std::abs(std::trunc(ny - cy)) < 2)
            return S_OK;
        Variant noParent(LONG(0));
        c.put_DropHighlight(&noParent, 0);
        c.ShowDuplicateNodes(node, VARIANT_FALSE, parent);
        const POINTF centre = c.pixelsToContainer(cx, cy);
        h = animateNodeToPoint(node, centre.x, centre.y, Variant(), &steps, parent);
        if (FAILED(h))
            return h;
    } else {
        centerPoint(float(x), float(y), &steps);
    }
    // What now stands under the click is where a drop would land: show it so.
    NodeId hit = 0, hitParent = 0;
    HRESULT h = c.nodeAtPoint(float(x), float(y), &hit, &hitParent);
    if (FAILED(h))
        return h;
    if (hit != 0) {
        Variant under{LONG(hitParent)};
        c.put_DropHighlight(&under, hit);
        c.ShowDuplicateNodes(hit, VARIANT_TRUE, under);
    }
    return S_OK;
}

HRESULT ArXAnimator::stretchDrag(float x, float y, float px, float py)
{
    ArX& c = m_control;
    const ComPtr<ArX> self(&c);
    if (HRESULT h = checkWired(); FAILED(h))
        return h;
    const POINTF at = c.containerToPixels(x, y);
    const POINTF from = c.containerToPixels(px, py);
    double s = 0;
    HRESULT h = c.m_components.wiring().walker->CalcStretch(at.x, at.y, from.x, from.y, &s);
    if (FAILED(h))
        return h;
    // A drag through the rim or the centre gives no usable factor: the stretch stays.
    if (s == s) {
        s = std::clamp(s, 0.05, 20.0);
        changeStretch(s);
    }
    c.invalidateView();
    return S_OK;
}

HRESULT ArXAnimator::setInMotion(VARIANT_BOOL inMotion)
{
    ArX& c = m_control;
    const ComPtr<ArX> self(&c);
    if (HRESULT h = checkWired(); FAILED(h))
        return h;
    HRESULT h = c.m_components.wiring().walker->SetInMotion(inMotion != VARIANT_FALSE);
    if (FAILED(h))
        return h;
    m_hostMotion = inMotion != VARIANT_FALSE;
    if (!m_hostMotion)
        return c.Refresh(Variant(true));
    return S_OK;
}

// ---------------------------------------------------------------- IArX

HRESULT ArX::AnimateEdits(Variant* NSteps)
{
    return m_animator->animateEdits(NSteps);
}

HRESULT ArX::AnimateNodeToPoint(NodeId Node, float X, float Y, const Variant& Stretch,
                                Variant* NSteps, const Variant& Parent)
{
    return m_animator->animateNodeToPoint(Node, X, Y, Stretch, NSteps, Parent);
}

HRESULT ArX::AnimatePointToPoint(float X1, float Y1, float X2, float Y2, const Variant& Stretch,
                                 Variant* NSteps)
{
    return m_animator->animatePointToPoint(X1, Y1, X2, Y2, Stretch, NSteps);
}

HRESULT ArX::CenterNode(NodeId Node, Variant* NSteps, const Variant& Parent)
{
    return m_animator->centerNode(Node, NSteps, Parent);
}

HRESULT ArX::CenterPoint(float X, float Y, Variant* NSteps)
{
    return m_animator->centerPoint(X, Y, NSteps);
}

HRESULT ArX::MoveToCenter(NodeId Node, LONG X, LONG Y, const Variant& Parent)
{
    return m_animator->moveToCenter(Node, X, Y, Parent);
}

HRESULT ArX::StretchDrag(float X, float Y, float PX, float PY)
{
    return m_animator->stretchDrag(X, Y, PX, PY);
}

HRESULT ArX::SetInMotion(VARIANT_BOOL InMotion)
{
    return m_animator->setInMotion(InMotion);
}

HRESULT ArX::AnimateRelayout(LONG, double, double, Variant*)
{
    // Relayouts are not animated: the host's call is accepted and the view stays as it is.
    return S_OK;
}

} // namespace arbrix
