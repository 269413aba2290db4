// SPDX-License-Identifier: MIT
#include "platform/ui/tooltip.h"

#include <algorithm>

#include <QLabel>
#include <QObject>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include "platform/gdi/canvas.h"
#include "platform/gdi/objects.h"

namespace plat::ui {

namespace {

// Keeps a list of rectangular tools, each keyed by a window handle and an id, and shows one label
// as the tip of the tool under the pointer. Messages enter through windowProc, and relay() turns
// mouse events into a wait, a direct switch between tips, or a hide. A tool can be pending or
// showing, never both at once; a suppressed tool is one whose tip was dismissed and must not
// return while the pointer stays on it. One timer serves both the wait and the display limit, so
// starting either replaces the other, and hide() cancels both.
class QtDelayTimer final : public ToolTipWindow::DelayTimer {
public:
    QtDelayTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The callback may start the timer again.
            auto due = std::move(m_due);
            // A moved-from std::function has no guaranteed state, so it is emptied explicitly.
            // Running the local copy also keeps the callback alive when it calls stop(), as hide()
            // does.
            m_due = nullptr;
            if (due)
                due();
        });
    }
    void start(int ms, std::function<void()> due) override
    {
        m_due = std::move(due);
        m_timer.start(ms);
    }
    void stop() override
    {
        m_timer.stop();
        m_due = nullptr;
    }

private:
    QTimer m_timer;
    std::function<void()> m_due;
};

// Gives null for a null address or a structure of another size; the tool messages then answer
// FALSE without reading further.
const TOOLINFO* toolInfo(LPARAM lParam)
{
    auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
    return info && info->cbSize == kToolInfoSize ? info : nullptr;
}

// Right and bottom edges are outside: left 10 and right 20 cover x from 10 to 19, so adjoining
// tools never share a pixel.
bool contains(const RECT& r, LONG x, LONG y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool isButtonPress(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

} // namespace

ToolTipWindow::ToolTipWindow(QWidget* owner, std::unique_ptr<DelayTimer> timer)
    : m_timer(timer ? std::move(timer) : std::make_unique<QtDelayTimer>())
    , m_owner(owner)
{
    create();
}

// The handle goes first, so no message can arrive during the teardown. setFont(0, false) gives
// back the reference held on the current font.
ToolTipWindow::~ToolTipWindow()
{
    destroy();
    m_timer->stop();
    setFont(0, false);
    delete m_popup.data();
}

LRESULT ToolTipWindow::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case TTM_ACTIVATE:
        // Switching off also lifts the suppression, so the same tool can show its tip once the
        // window is active again. Tools can still be added or changed while it is inactive.
        m_active = wParam != 0;
        if (!m_active) {
            hide();
            m_suppressed.reset();
        }
        return 0;
    case TTM_ADDTOOL:
        if (const TOOLINFO* info = toolInfo(lParam))
            return addTool(*info);
        return FALSE;
    case TTM_DELTOOL:
        if (const TOOLINFO* info = toolInfo(lParam))
            return delTool(*info);
        return FALSE;
    case TTM_NEWTOOLRECT:
        if (const TOOLINFO* info = toolInfo(lParam)) {
            if (Tool* t = findTool({info->hwnd, info->uId})) {
                // Affects later hit tests and the check in showPending; a tip already on screen
                // neither moves nor hides.
                t->rect = info->rect;
                return TRUE;
            }
        }
        return FALSE;
    case TTM_UPDATETIPTEXT:
        if (const TOOLINFO* info = toolInfo(lParam)) {
            if (Tool* t = findTool({info->hwnd, info->uId})) {
                t->text = info->text;
                if (m_showing == t->key)
                    showText(*t);
                return TRUE;
            }
        }
        return FALSE;
    case TTM_RELAYEVENT:
        if (lParam)
            relay(*reinterpret_cast<const RelayedMouseEvent*>(lParam));
        return 0;
    case TTM_POP:
        hide();
        return 0;
    case WM_SETFONT:
        setFont(HFONT(wParam), lParam != 0);
        return 0;
    default:
        return 0;
    }
}

std::string ToolTipWindow::text() const
{
    if (!m_showing)
        return {};
    auto it = std::find_if(m_tools.begin(), m_tools.end(),
                           [this](const Tool& t) { return t.key == *m_showing; });
    return it == m_tools.end() ? std::string() : it->text;
}

const QWidget* ToolTipWindow::popup() const
{
    return m_popup.data();
}

// Adding a key that exists replaces its rectangle and text instead of making a duplicate, and
// refreshes the tip if it is on screen.
LRESULT ToolTipWindow::addTool(const TOOLINFO& info)
{
    const ToolKey key{info.hwnd, info.uId};
    Tool* t = findTool(key);
    if (!t)
        t = &m_tools.emplace_back(Tool{key, {}, {}});
    t->rect = info.rect;
    t->text = info.text;
    if (m_showing == key)
        showText(*t);
    return TRUE;
}

LRESULT ToolTipWindow::delTool(const TOOLINFO& info)
{
    const ToolKey key{info.hwnd, info.uId};
    auto it = std::find_if(m_tools.begin(), m_tools.end(),
                           [&key](const Tool& t) { return t.key == key; });
    if (it == m_tools.end())
        return FALSE;
    // Done before the erase, so neither the timer nor the popup is left working for a tool that is
    // gone.
    if (m_showing == key || m_pending == key)
        hide();
    if (m_suppressed == key)
        m_suppressed.reset();
    m_tools.erase(it);
    return TRUE;
}

// Order matters here: leaving a tool or entering another lifts the suppression before it is
// tested, and a press sets it after hide(). Clicking a tool therefore silences it until the
// pointer leaves, while its neighbour can still start a wait.
void ToolTipWindow::relay(const RelayedMouseEvent& e)
{
    if (e.message < WM_MOUSEFIRST || e.message > WM_MOUSELAST || !m_active)
        return;
    Tool* t = toolAt(e.hwnd, e.x, e.y);
    if (!t) {
        m_suppressed.reset();
        hide();
        return;
    }
    if (m_suppressed && !(*m_suppressed == t->key))
        m_suppressed.reset();
    if (isButtonPress(e.message)) {
        hide();
        m_suppressed = t->key;
        return;
    }
    if (m_suppressed || m_showing == t->key)
        return;
    if (m_showing) {
        // From one tool straight into another: no second wait.
        show(*t, e);
        return;
    }
    // The wait starts again whenever the pointer moves: the tip is for a pointer at rest.
    if (e.message == WM_MOUSEMOVE || m_pending != t->key) {
        m_pending = t->key;
        // Copied, because the event is read again when the timer fires, after the sender's call
        // has ended.
        m_pendingAt = e;
        m_timer->start(initialDelayMs, [this] { showPending(); });
    }
}

void ToolTipWindow::setFont(HFONT font, bool redraw)
{
    auto* fresh = gdi::GdiObject::fromHandleAs<gdi::FontObject>(font);
    // A non-null handle that names no font leaves the current one in place, while 0 passes through
    // and selects the default font.
    if (font && !fresh)
        return;
    // Hold the font: its creator may delete it while it is ours (a font object's handle
    // changes whenever one of its properties does).
    if (fresh)
        fresh->addRef();
    // Released only after the new reference is taken: setting the same font again goes up by one
    // and down by one, never through zero.
    if (auto* old = gdi::GdiObject::fromHandleAs<gdi::FontObject>(m_font))
        old->release();
    m_font = font;
    // Without redraw a visible tip keeps its old look until show() next applies the font.
    if (redraw && m_showing)
        applyFont();
}

ToolTipWindow::Tool* ToolTipWindow::findTool(const ToolKey& key)
{
    auto it = std::find_if(m_tools.begin(), m_tools.end(),
                           [&key](const Tool& t) { return t.key == key; });
    return it == m_tools.end() ? nullptr : &*it;
}

// Where rectangles overlap, the tool added first wins.
ToolTipWindow::Tool* ToolTipWindow::toolAt(HWND hwnd, LONG x, LONG y)
{
    auto it = std::find_if(m_tools.begin(), m_tools.end(), [&](const Tool& t) {
        return t.key.hwnd == hwnd && contains(t.rect, x, y);
    });
    return it == m_tools.end() ? nullptr : &*it;
}

void ToolTipWindow::showPending()
{
    if (!m_pending || !m_active)
        return;
    Tool* t = findTool(*m_pending);
    const RelayedMouseEvent at = m_pendingAt;
    m_pending.reset();
    // The tool may have moved away from the pointer while we waited.
    if (t && contains(t->rect, at.x, at.y))
        show(*t, at);
}

void ToolTipWindow::show(const Tool& tool, const RelayedMouseEvent& at)
{
    m_pending.reset();
    if (!m_popup) {
        // The bypass flag keeps the tip a window of its own even when the owner is embedded in a
        // graphics scene.
        m_popup = new QLabel(m_owner.data(), Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
        // Node texts are plain text: a '<' must not turn them into markup.
        m_popup->setTextFormat(Qt::PlainText);
        m_popup->setMargin(2);
        m_popup->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_popup->setPalette(QToolTip::palette());
        m_popup->setAutoFillBackground(true);
    }
    m_showing = tool.key;
    // The font precedes the text so that the size showText computes fits both.
    applyFont();
    showText(tool);
    QPoint point(at.x, at.y);
    // The point is in the coordinates of the window under the pointer.
    if (auto* over = dynamic_cast<QWidget*>(windowFromHandle(at.hwnd)))
        point = over->mapToGlobal(point);
    m_popup->move(point + QPoint(popupOffsetX, popupOffsetY));
    m_popup->show();
    // Replaces the wait with the display limit. When it runs out the tool is suppressed first, or
    // the next small move over it would bring the tip back.
    m_timer->start(autoPopMs, [this] {
        if (m_showing) {
            m_suppressed = m_showing;
            hide();
        }
    });
}

void ToolTipWindow::showText(const Tool& tool)
{
    if (!m_popup)
        return; // went with its owner
    m_popup->setText(QString::fromStdString(tool.text));
    m_popup->adjustSize();
}

void ToolTipWindow::hide()
{
    // Runs even when no tip is visible, because a tool may still be waiting for its delay.
    m_timer->stop();
    m_pending.reset();
    if (!m_showing)
        return;
    m_showing.reset();
    if (m_popup)
        m_popup->hide();
}

void ToolTipWindow::applyFont()
{
    if (!m_popup)
        return;
    auto* fo = gdi::GdiObject::fromHandleAs<gdi::FontObject>(m_font);
    // A screen canvas resolves a font at its own height (MM_TEXT, one pixel per unit).
    m_popup->setFont(fo ? gdi::Canvas::resolveFont(fo, fo->logFont.lfHeight) : QToolTip::font());
    if (m_showing)
        m_popup->adjustSize();
}

} // namespace plat::ui
