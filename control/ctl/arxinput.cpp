// SPDX-License-Identifier: MIT
// The control's mouse, keyboard and tooltips. Label editing is in labeleditor.cpp.
#include "control/ctl/arxinput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "control/ctl/arx.h"
#include "control/ctl/arxwindow.h"
#include "control/ctl/labeleditor.h"
#include "control/module/errors.h"
#include "platform/text/windows1252.h"
#include "platform/ui/desktop.h"
#include "platform/ui/tooltip.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Key-state bits: the buttons (MK_LBUTTON 1, MK_RBUTTON 2, MK_MBUTTON 16) and the shift keys
// (MK_SHIFT 4, MK_CONTROL 8, and 32 for Alt).
constexpr LONG kButtonBits = arLeftButton | arRightButton | arMiddleButton;
constexpr LONG kShiftBits = arShift | arCtrl | arAlt;
// Parts of a node whose tool-tip text shows: all but the node area and the plus/minus box.
constexpr LONG kToolTipHits = 0xEE;
// Parts of a node a click on which is a NodeClick: text, icon, thumbnail, quantity, spotlight.
constexpr LONG kNodeClickHits = 0x6E;
// The longest tool-tip text, in characters.
constexpr std::size_t kMaxToolTipChars = 1023;

// The hover highlight follows the pointer: once the pointer has left the window, no node is
// under it. A drop target's highlight is left alone (a drag leaves by its own event).
void clearHoverHighlight(ArX& arx)
{
    LONG style = 0;
    if (FAILED(arx.get_Style(&style)) || (style & arHighlighting) == 0)
        return;
    Variant parent(LONG(0));
    NodeId node = 0;
    if (FAILED(arx.get_DropHighlight(&parent, &node)) || node == 0)
        return;
    Variant none(LONG(0));
    if (SUCCEEDED(arx.put_DropHighlight(&none, 0)))
        arx.ShowDuplicateNodes(node, VARIANT_FALSE, Variant::missing());
}

ArXInput::WaitTimerFactory& timerFactory()
{
    static ArXInput::WaitTimerFactory factory;
    return factory;
}

// The wait measured by a Qt timer. A host may let the control, and so this object, go from
// inside the timer's own signal: the timer is then deleted once the signal is over.
class QtWaitTimer final : public ArXInput::WaitTimer {
public:
    QtWaitTimer()
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, [this] {
            std::function<void()> due = std::move(m_due);
            m_due = nullptr;
            if (!due)
                return;
            // `this` may be gone when `due` returns; the flag lives in the timer.
            QTimer* timer = m_timer;
            timer->setProperty(kFiring, true);
            due();
            timer->setProperty(kFiring, false);
        });
    }
    ~QtWaitTimer() override
    {
        m_timer->stop();
        if (m_timer->property(kFiring).toBool())
            m_timer->deleteLater();
        else
            delete m_timer;
    }
    void start(int ms, std::function<void()> due) override
    {
        m_due = std::move(due);
        m_timer->start(ms);
    }
    void stop() override
    {
        m_timer->stop();
        m_due = nullptr;
    }

private:
    static constexpr const char* kFiring = "firing";
    QTimer* m_timer;
    std::function<void()> m_due;
};

LONG buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return arLeftButton;
    case Qt::RightButton:
        return arRightButton;
    case Qt::MiddleButton:
        return arMiddleButton;
    default:
        return 0;
    }
}

UINT messageOf(QEvent::Type type, LONG button)
{
    // WM_LBUTTONDOWN, WM_RBUTTONDOWN and WM_MBUTTONDOWN are three apart, each followed by its up
    // and double-click message.
    const UINT base = button == arLeftButton    ? WM_LBUTTONDOWN
                      : button == arRightButton ? WM_RBUTTONDOWN
                                                : WM_MBUTTONDOWN;
    switch (type) {
    case QEvent::MouseButtonPress:
        return base;
    case QEvent::MouseButtonRelease:
        return base + 1;
    case QEvent::MouseButtonDblClick:
        return base + 2;
    default:
        return WM_MOUSEMOVE;
    }
}

bool isMouseEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

// The first `maxChars` characters of UTF-8 text, never cutting a character in two.
std::string truncatedUtf8(std::string_view text, std::size_t maxChars)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == maxChars)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

// The code the system gives a key it has no virtual-key code for.
constexpr LONG kNoMapping = 0xFF;

// The codes of keys the ASCII table leaves out: the letters and signs of national layouts, which
// sit on the OEM keys of the layout they belong to (German, Nordic, French, Spanish), dead keys,
// AltGr, and the media, browser and launch keys.
LONG nationalOrSpecialKey(int key)
{
    switch (key) {
    case Qt::Key_Udiaeresis:
    case Qt::Key_sterling:
    case Qt::Key_currency:
        return 0xBA;
    case Qt::Key_Ccedilla:
        return 0xBF;
    case Qt::Key_Odiaeresis:
    case Qt::Key_AE:
    case Qt::Key_Ntilde:
    case Qt::Key_Ugrave:
    case Qt::Key_Dead_Tilde:
        return 0xC0;
    case Qt::Key_ssharp:
    case Qt::Key_questiondown:
        return 0xDB;
    case Qt::Key_section:
    case Qt::Key_degree:
    case Qt::Key_mu:
    case Qt::Key_masculine:
    case Qt::Key_Dead_Circumflex:
        return 0xDC;
    case Qt::Key_Aring:
    case Qt::Key_acute:
    case Qt::Key_diaeresis:
    case Qt::Key_exclamdown:
    case Qt::Key_Dead_Acute:
    case Qt::Key_Dead_Grave:
    case Qt::Key_Dead_Diaeresis:
        return 0xDD;
    case Qt::Key_Adiaeresis:
    case Qt::Key_Ooblique:
    case Qt::Key_twosuperior:
        return 0xDE;
    // AltGr is Ctrl and Alt to the system, its key the Alt key.
    case Qt::Key_AltGr:
        return 0x12;
    case Qt::Key_Super_L:
        return 0x5B;
    case Qt::Key_Super_R:
        return 0x5C;
    case Qt::Key_Cancel:
        return 0x03;
    case Qt::Key_Select:
        return 0x29;
    case Qt::Key_Printer:
        return 0x2A;
    case Qt::Key_Execute:
        return 0x2B;
    case Qt::Key_Sleep:
        return 0x5F;
    case Qt::Key_Back:
        return 0xA6;
    case Qt::Key_Forward:
        return 0xA7;
    case Qt::Key_Refresh:
        return 0xA8;
    case Qt::Key_Stop:
        return 0xA9;
    case Qt::Key_Search:
        return 0xAA;
    case Qt::Key_Favorites:
        return 0xAB;
    case Qt::Key_HomePage:
        return 0xAC;
    case Qt::Key_VolumeMute:
        return 0xAD;
    case Qt::Key_VolumeDown:
        return 0xAE;
    case Qt::Key_VolumeUp:
        return 0xAF;
    case Qt::Key_MediaNext:
        return 0xB0;
    case Qt::Key_MediaPrevious:
        return 0xB1;
    case Qt::Key_MediaStop:
        return 0xB2;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause:
        return 0xB3;
    case Qt::Key_LaunchMail:
        return 0xB4;
    case Qt::Key_LaunchMedia:
        return 0xB5;
    case Qt::Key_Launch0:
        return 0xB6;
    case Qt::Key_Launch1:
        return 0xB7;
    case Qt::Key_Play:
        return 0xFA;
    case Qt::Key_Zoom:
        return 0xFB;
    default:
        // The other dead keys, as the layouts' spare OEM key.
        if (key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay)
            return 0xDF;
        return 0;
    }
}

} // namespace

namespace internal {

LONG shiftMask(Qt::KeyboardModifiers modifiers)
{
    LONG mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= arShift;
    if (modifiers & Qt::ControlModifier)
        mask |= arCtrl;
    if (modifiers & Qt::AltModifier)
        mask |= arAlt;
    return mask;
}

LONG virtualKey(const QKeyEvent& event)
{
    const int key = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return LONG(key); // 'A'..'Z'
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? 0x60 + (key - Qt::Key_0) : LONG(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Clear:
        return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Print:
        return 0x2C;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Help:
        return 0x2F;
    case Qt::Key_Meta:
        return 0x5B;
    case Qt::Key_Menu:
        return 0x5D;
    case Qt::Key_NumLock:
        return 0x90;
    case Qt::Key_ScrollLock:
        return 0x91;
    // Shifted digits of a US keyboard arrive as their symbols; the key is the digit's.
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_ParenRight:
        return '0';
    case Qt::Key_Asterisk:
        return keypad ? 0x6A : '8';
    case Qt::Key_Plus:
        return keypad ? 0x6B : 0xBB;
    case Qt::Key_Minus:
        return keypad ? 0x6D : 0xBD;
    case Qt::Key_Period:
        return keypad ? 0x6E : 0xBE;
    case Qt::Key_Slash:
        return keypad ? 0x6F : 0xBF;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 0xBA;
    case Qt::Key_Equal:
        return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 0xBC;
    case Qt::Key_Underscore:
        return 0xBD;
    case Qt::Key_Greater:
        return 0xBE;
    case Qt::Key_Question:
        return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 0xDE;
    default:
        break;
    }
    if (const LONG code = nationalOrSpecialKey(key))
        return code;
    // Any other key that types a character (a letter of another script, a sign typed with AltGr)
    // is the character's upper case; a key that types none is the system's "no mapping" code.
    QString text = event.text();
    if (text.isEmpty() && key > 0 && key < Qt::Key_Escape)
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&key), 1);
    if (!text.isEmpty() && !text.at(0).isNull()) {
        const QString upper = text.toUpper();
        const char32_t c = upper.at(0).isHighSurrogate() && upper.size() > 1
                               ? QChar::surrogateToUcs4(upper.at(0), upper.at(1))
                               : char32_t(upper.at(0).unicode());
        if (c >= 0x20)
            return LONG(c);
    }
    return kNoMapping;
}

} // namespace internal

ArXInput::WaitTimerOverride::WaitTimerOverride(WaitTimerFactory factory)
    : m_previous(std::exchange(timerFactory(), std::move(factory)))
{}

ArXInput::WaitTimerOverride::~WaitTimerOverride()
{
    timerFactory() = std::move(m_previous);
}

ArXInput::ArXInput(ArX& control)
    : m_control(control)
    , m_makeTimer(timerFactory())
{}

ArXInput::WaitTimer& ArXInput::waitTimer()
{
    // Made at the first wait: a control that never sees a click needs no timer (nor a Qt
    // application).
    if (!m_waitTimer && m_makeTimer)
        m_waitTimer = m_makeTimer();
    if (!m_waitTimer)
        m_waitTimer = std::make_unique<QtWaitTimer>();
    return *m_waitTimer;
}

ArXInput::~ArXInput() = default;

IUnknown* ArXInput::controlUnknown() const
{
    return m_control.identity();
}

bool ArXInput::hasCapture() const
{
    return m_control.m_window && QWidget::mouseGrabber() == m_control.m_window;
}

// ---------------------------------------------------------------- events in and held back

bool ArXInput::handleEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Paint) {
        // A paint commits the graph's edits, which may raise events: none before the waiting
        // release's. The window is painted once the wait is over.
        if (!m_pending)
            return false;
        m_paintHeld = true;
        return true;
    }
    if (type == QEvent::Leave) {
        // The tip belongs to a point inside the window.
        if (m_control.m_toolTip)
            plat::ui::sendMessage(m_control.m_toolTip->hwnd(), TTM_POP, 0, 0);
        clearHoverHighlight(m_control);
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && !isMouseEvent(type))
        return false;
    // Buttons beyond the three are not the control's.
    if (isMouseEvent(type) && type != QEvent::MouseMove &&
        buttonOf(static_cast<QMouseEvent*>(event)->button()) == 0)
        return false;
    if (!m_pending && !m_replaying)
        return dispatch(event);
    // A release waits (or held input is being replayed): this event comes after those.
    const bool secondPress =
        m_pending && type == QEvent::MouseButtonDblClick &&
        buttonOf(static_cast<QMouseEvent*>(event)->button()) == m_pending->button;
    m_held.emplace_back(event->clone());
    if (secondPress)
        endWait(true);
    return true;
}

bool ArXInput::dispatch(QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        return keyEvent(*static_cast<QKeyEvent*>(event));
    const auto& e = *static_cast<QMouseEvent*>(event);
    Mouse m;
    m.button = e.type() == QEvent::MouseMove ? 0 : buttonOf(e.button());
    m.message = messageOf(e.type(), m.button);
    const Qt::MouseButtons held = e.buttons();
    if (held & Qt::LeftButton)
        m.flags |= arLeftButton;
    if (held & Qt::RightButton)
        m.flags |= arRightButton;
    if (held & Qt::MiddleButton)
        m.flags |= arMiddleButton;
    m.flags |= internal::shiftMask(e.modifiers());
    m.x = int(std::floor(e.position().x()));
    m.y = int(std::floor(e.position().y()));
    switch (e.type()) {
    case QEvent::MouseButtonPress:
        buttonDown(e, m);
        break;
    case QEvent::MouseButtonRelease:
        buttonUp(m);
        break;
    case QEvent::MouseButtonDblClick:
        doubleClick(e, m);
        break;
    default:
        mouseMove(m);
        break;
    }
    return true;
}

void ArXInput::endWait(bool doubleClickFollows)
{
    if (!m_pending)
        return;
    // A host may let the control go in one of the events.
    ComPtr<ArX> self(&m_control);
    waitTimer().stop();
    const Mouse m = *m_pending;
    m_pending.reset();
    if (doubleClickFollows)
        m_pressed = 0;
    finishButtonUp(m, true, doubleClickFollows);
    replayHeld();
}

void ArXInput::replayHeld()
{
    if (m_replaying)
        return;
    m_replaying = true;
    while (!m_pending && !m_held.empty()) {
        std::unique_ptr<QEvent> event = std::move(m_held.front());
        m_held.pop_front();
        dispatch(event.get());
    }
    m_replaying = false;
    if (!m_pending && m_paintHeld) {
        m_paintHeld = false;
        if (m_control.m_window)
            m_control.m_window->update();
    }
}

void ArXInput::purgeHeldMoves()
{
    std::erase_if(m_held,
                  [](const std::unique_ptr<QEvent>& e) { return e->type() == QEvent::MouseMove; });
    if (m_control.m_window)
        QCoreApplication::removePostedEvents(m_control.m_window, QEvent::MouseMove);
}

void ArXInput::windowCreated(QWidget* window)
{
    // Moves without a button pressed drive the tooltips and the hover highlight.
    window->setMouseTracking(true);
    m_editor = new LabelEditor(
        window, LabelEditor::Keys{[this] { editorCommit(); }, [this] { editorCancel(); },
                                  [this](LONG* key) { editorKeyPress(key); }});
    m_editor->hide();
}

void ArXInput::windowDestroyed()
{
    if (m_waitTimer)
        m_waitTimer->stop();
    m_pending.reset();
    m_held.clear();
    m_paintHeld = false;
    m_pressed = 0;
    m_dragFlags = 0;
    m_tool = Tool();
    // An open edit ends without storing anything; the editor goes with its window.
    const Edit edit = std::exchange(m_edit, Edit());
    restoreText(edit.node, edit.stored, edit.original);
    m_editor = nullptr;
}

// ---------------------------------------------------------------- mouse

bool ArXInput::insideDisc(int x, int y) const
{
    float vx = 0, vy = 0, vw = 0, vh = 0;
    tagSIZEL dot{1, 1};
    if (FAILED(m_control.m_components.wiring().walker->GetViewRect(&vx, &vy, &vw, &vh, &dot)) ||
        vw <= 0 || vh <= 0)
        return false;
    // The point as the unsigned halves of a message's position.
    const double px = double(WORD(x)), py = double(WORD(y));
    const double dx = (px - (vx + vw / 2.0)) / (vw / 2.0);
    const double dy = (py - (vy + vh / 2.0)) / (vh / 2.0);
    return dx * dx + dy * dy <= 1.0;
}

void ArXInput::postToParent(const QMouseEvent& event, const Mouse& m)
{
    QWidget* parent = m_control.m_window ? m_control.m_window->parentWidget() : nullptr;
    if (!parent)
        return;
    // The parent gets the point in container units, as the control's events carry it.
    const POINTF c = m_control.pixelsToContainer(float(m.x), float(m.y));
    QCoreApplication::postEvent(parent, new QMouseEvent(event.type(), QPointF(LONG(c.x), LONG(c.y)),
                                                        event.globalPosition(), event.button(),
                                                        event.buttons(), event.modifiers(),
                                                        event.pointingDevice()));
}

HRESULT ArXInput::hitTest(float x, float y, NodeId* node, NodeId* parent, LONG* hitFlags) const
{
    *node = 0;
    *parent = 0;
    Variant parentOut(LONG(0));
    HRESULT h = m_control.HitTest(x, y, node, &parentOut, hitFlags);
    if (FAILED(h)) {
        *node = 0;
        return h;
    }
    *parent = NodeId(ArX::readNumber(parentOut));
    return h;
}

void ArXInput::buttonDown(const QMouseEvent& event, const Mouse& m)
{
    if (!insideDisc(m.x, m.y)) {
        postToParent(event, m);
        return;
    }
    if (!m_control.m_enabled)
        return;
    relayToolTip(m);
    if (ArXWindow* window = m_control.m_window) {
        window->setFocus(Qt::MouseFocusReason);
        window->grabMouse();
    }
    m_pressed |= m.button;
    m_lastX = m.x;
    m_lastY = m.y;
    purgeHeldMoves();
    const POINTF c = m_control.pixelsToContainer(float(m.x), float(m.y));
    m_control.m_events.fireMouseDown(m.button, m.flags & kShiftBits, LONG(c.x), LONG(c.y));
    if (ComPtr<IArInputHandler> handler = m_control.m_components.wiring().inputHandler)
        handler->ButtonDown(controlUnknown(), m.button, m.flags, c.x, c.y);
    if (m_edit.editing)
        endLabelEdit(true);
}

void ArXInput::mouseMove(Mouse m)
{
    if (!m_control.m_enabled || !m_control.m_window ||
        !plat::ui::desktop().isForeground(m_control.m_window))
        return;
    if (m_pressed) {
        // Jitter right after a press is no move; the first real move ends the press.
        if (std::abs(m.x - m_lastX) < 2 && std::abs(m.y - m_lastY) < 2)
            return;
        m_pressed = 0;
    }
    if ((m.flags & kButtonBits) == arLeftButton)
        m_dragFlags = m.flags;
    if (!hasCapture()) {
        relayToolTip(m);
        if ((m.flags & kButtonBits) == arLeftButton)
            m.flags = 0;
    }
    const POINTF c = m_control.pixelsToContainer(float(m.x), float(m.y));
    m_control.m_events.fireMouseMove(m.flags & kButtonBits, m.flags & kShiftBits, LONG(c.x),
                                     LONG(c.y));
    if (ComPtr<IArInputHandler> handler = m_control.m_components.wiring().inputHandler)
        handler->MouseMove(controlUnknown(), m.flags, c.x, c.y);
    m_lastX = m.x;
    m_lastY = m.y;
}

void ArXInput::buttonUp(const Mouse& m)
{
    if (!m_control.m_enabled)
        return;
    relayToolTip(m);
    m_tool.node = 0;
    if (hasCapture())
        m_control.m_window->releaseMouse();
    m_control.m_components.wiring().walker->SetInMotion(false);
    m_control.Refresh(Variant(true));
    const bool wasPressed = (m_pressed & m.button) != 0;
    m_pressed &= ~m.button;
    if (!wasPressed) {
        finishButtonUp(m, false, false);
        return;
    }
    // The second press of a double click may be waiting among the held events already.
    const bool secondPressHeld =
        std::any_of(m_held.begin(), m_held.end(), [&m](const std::unique_ptr<QEvent>& e) {
            return e->type() == QEvent::MouseButtonDblClick &&
                   buttonOf(static_cast<const QMouseEvent&>(*e).button()) == m.button;
        });
    if (secondPressHeld) {
        m_pressed = 0;
        finishButtonUp(m, true, true);
        return;
    }
    m_pending = m;
    const UINT wait = UINT(std::trunc(double(plat::ui::desktop().doubleClickTime()) * 5.0 / 12.0));
    waitTimer().start(int(wait), [this] { endWait(false); });
}

void ArXInput::finishButtonUp(const Mouse& m, bool wasPressed, bool doubleClickFollows)
{
    if (m.button == arLeftButton && (m_dragFlags & arAlt)) {
        m_control.m_events.fireAfterStretched();
        m_dragFlags = 0;
    }
    purgeHeldMoves();
    const POINTF c = m_control.pixelsToContainer(float(m.x), float(m.y));
    m_control.m_events.fireMouseUp(m.button, m.flags & kShiftBits, LONG(c.x), LONG(c.y));
    if (ComPtr<IArInputHandler> handler = m_control.m_components.wiring().inputHandler)
        handler->ButtonUp(controlUnknown(), m.button, m.flags, c.x, c.y);
    if (!wasPressed)
        return;
    NodeId node = 0, parent = 0;
    LONG hits = 0;
    if (FAILED(hitTest(c.x, c.y, &node, &parent, &hits)))
        node = 0;
    if (!doubleClickFollows) {
        if (ComPtr<IArInputHandler> handler = m_control.m_components.wiring().inputHandler)
            handler->ButtonClick(controlUnknown(), m.button, m.flags, c.x, c.y);
    }
    if (node != 0 && (hits & arHitSurrogateCue)) {
        LONG external = 0;
        if (ComPtr<IArSurrogateNodes> surrogates = m_control.m_components.wiring().surrogateNodes)
            surrogates->get_ExternalFlags(node, &external);
        m_control.m_events.fireLoadSurrogateNode(node, external);
    }
    if (node != 0 && (hits & kNodeClickHits))
        m_control.m_events.fireNodeClick(node, parent);
    m_control.m_events.fireClick();
}

void ArXInput::doubleClick(const QMouseEvent& event, const Mouse& m)
{
    if (!insideDisc(m.x, m.y)) {
        postToParent(event, m);
        return;
    }
    if (!m_control.m_enabled)
        return;
    relayToolTip(m);
    m_control.m_events.fireDblClick();
    const POINTF c = m_control.pixelsToContainer(float(m.x), float(m.y));
    if (ComPtr<IArInputHandler> handler = m_control.m_components.wiring().inputHandler)
        handler->ButtonDblClick(controlUnknown(), m.button, m.flags, c.x, c.y);
}

// ---------------------------------------------------------------- keys

bool ArXInput::keyEvent(const QKeyEvent& event)
{
    // A disabled control leaves its keys to the window (Tab moves the focus on).
    if (!m_control.m_enabled)
        return false;
    const bool press = event.type() == QEvent::KeyPress;
    // The system repeats a held key as presses alone.
    if (!press && event.isAutoRepeat())
        return true;
    // The shift keys' own presses and releases already count in the state they change.
    LONG shift = internal::shiftMask(event.modifiers());
    const LONG own = event.key() == Qt::Key_Shift     ? arShift
                     : event.key() == Qt::Key_Control ? arCtrl
                     : event.key() == Qt::Key_Alt     ? arAlt
                                                      : 0;
    shift = press ? (shift | own) : (shift & ~own);
    const LONG repeat = std::max(1, event.count());
    // The key message's flags: Alt held (bit 13), key down before (14), key going up (15); no
    // scan code. Sign-extended from 16 bits.
    LONG flags = 0;
    if (shift & arAlt)
        flags |= 0x2000;
    if (!press || event.isAutoRepeat())
        flags |= 0x4000;
    if (!press)
        flags |= 0x8000;
    flags = LONG(SHORT(flags));

    LONG keyCode = internal::virtualKey(event);
    if (!press) {
        m_control.m_events.fireKeyUp(&keyCode, shift);
        if (ComPtr<IArInputHandler> handler = m_control.m_components.wiring().inputHandler)
            handler->KeyUp(controlUnknown(), keyCode, repeat, flags);
        return true;
    }
    m_control.m_events.fireKeyDown(&keyCode, shift);
    if (ComPtr<IArInputHandler> handler = m_control.m_components.wiring().inputHandler)
        handler->KeyDown(controlUnknown(), keyCode, repeat, flags);
    // The characters the key typed; Delete types none.
    if (event.key() == Qt::Key_Delete)
        return true;
    const QString text = event.text();
    for (QChar ch : text) {
        // Characters in the system's code page as their byte, others as their UTF-16 unit.
        const int ansi = plat::text::utf16ToAnsiByte(ch.unicode());
        LONG code = ansi >= 0 ? LONG(ansi) : LONG(ch.unicode());
        m_control.m_events.fireKeyPress(&code);
        if (ComPtr<IArInputHandler> handler = m_control.m_components.wiring().inputHandler)
            handler->KeyPressed(controlUnknown(), code, repeat, flags);
    }
    return true;
}

// ---------------------------------------------------------------- tooltips

void ArXInput::relayToolTip(const Mouse& m)
{
    plat::ui::ToolTipWindow* tip = m_control.m_toolTip.get();
    ArXWindow* window = m_control.m_window;
    if (!m_control.m_toolTips || !tip || !window || m.message < WM_MOUSEFIRST ||
        m.message > WM_MOUSELAST)
        return;
    const HWND owner = window->hwnd();
    const POINTF c = m_control.pixelsToContainer(float(m.x), float(m.y));
    NodeId node = 0, parent = 0;
    LONG hits = 0;
    if (FAILED(hitTest(c.x, c.y, &node, &parent, &hits)))
        node = 0;

    plat::ui::TOOLINFO tool;
    tool.hwnd = owner;
    tool.rect = RECT{m.x - 10, m.y - 10, m.x + 10, m.y + 10};
    const auto toolMessage = [&](UINT message) {
        plat::ui::sendMessage(tip->hwnd(), message, 0, reinterpret_cast<LPARAM>(&tool));
    };
    if (node != 0 && (hits & kToolTipHits)) {
        if (node == m_tool.node && hits == m_tool.hitFlags && parent == m_tool.parent) {
            toolMessage(TTM_NEWTOOLRECT);
        } else {
            toolMessage(TTM_DELTOOL);
            m_tool = Tool{node, hits, parent};
            Bstr text;
            if (ComPtr<IArNodeText> texts = m_control.m_components.wiring().nodeText)
                texts->GetToolTipText(node, &text);
            if (!text.empty()) {
                tool.text = truncatedUtf8(text.bytes(), kMaxToolTipChars);
                toolMessage(TTM_ADDTOOL);
            }
        }
    } else if (m_tool.node != 0) {
        toolMessage(TTM_DELTOOL);
        m_tool.node = 0;
        m_tool.parent = 0;
    }
    plat::ui::RelayedMouseEvent relayed{owner, m.message, m.x, m.y};
    plat::ui::sendMessage(tip->hwnd(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

HRESULT ArX::StartLabelEdit(const Variant& Node, const Variant& Parent)
{
    return m_input->startLabelEdit(Node, Parent);
}

} // namespace arbrix
