// SPDX-License-Identifier: MIT
#include "platform/ui/messages.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

namespace plat::ui {

namespace {

// The messages themselves live in our own queue, so that one kind can be taken out for one
// window. Qt's queue carries one wake-up for the messages posted since the last one was handled:
// a burst of posts costs one Qt event, and the wake-up delivers, oldest first, every message
// that was queued when it arrived (messages posted meanwhile get a wake-up of their own).
struct Queued {
    std::uint64_t seq;
    MSG msg;
};

const QEvent::Type kWakeEvent = QEvent::Type(QEvent::registerEventType());

class WakeEvent : public QEvent {
public:
    WakeEvent()
        : QEvent(kWakeEvent)
    {}
};

void deliverQueued();

// Receives the wake-ups. A child of the application, so it goes with it.
class Dispatcher : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* e) override
    {
        if (e->type() != kWakeEvent)
            return QObject::event(e);
        deliverQueued();
        return true;
    }
};

struct State {
    std::unordered_map<HWND, Window*> windows;
    std::uintptr_t lastHandle = 0;
    // Ordered by seq: posting appends, removal keeps the order.
    std::deque<Queued> queue;
    std::uint64_t lastSeq = 0;
    // A wake-up is in Qt's queue and will deliver what is queued now.
    bool wakePending = false;
    // Registered message names in lower case; index i is message 0xC000 + i.
    std::vector<std::string> registered;
    QPointer<Dispatcher> dispatcher;
};

State& state()
{
    static State s;
    return s;
}

Window* windowOf(HWND hwnd)
{
    auto& windows = state().windows;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second;
}

Dispatcher* dispatcher()
{
    State& s = state();
    if (!s.dispatcher) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return nullptr;
        // Messages queued under an application that has gone lost their wake-ups with it: they
        // could never be delivered, so they must not be found either.
        s.queue.clear();
        s.wakePending = false;
        s.dispatcher = new Dispatcher(app);
    }
    return s.dispatcher;
}

void deliverQueued()
{
    State& s = state();
    s.wakePending = false;
    const std::uint64_t last = s.lastSeq;
    // A handler may post, peek, send or destroy windows: look at the queue afresh every time.
    while (!s.queue.empty() && s.queue.front().seq <= last) {
        MSG m = s.queue.front().msg;
        s.queue.pop_front();
        if (Window* w = windowOf(m.hwnd))
            w->windowProc(m.message, m.wParam, m.lParam);
    }
}

bool inRange(UINT message, UINT first, UINT last)
{
    return (first == 0 && last == 0) || (first <= message && message <= last);
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

} // namespace

Window::~Window()
{
    destroy();
}

HWND Window::create()
{
    if (m_hwnd)
        return m_hwnd;
    State& s = state();
    m_hwnd = reinterpret_cast<HWND>(++s.lastHandle);
    s.windows.emplace(m_hwnd, this);
    return m_hwnd;
}

void Window::destroy()
{
    if (!m_hwnd)
        return;
    State& s = state();
    s.windows.erase(m_hwnd);
    std::erase_if(s.queue, [h = m_hwnd](const Queued& q) { return q.msg.hwnd == h; });
    m_hwnd = nullptr;
}

bool isWindow(HWND hwnd)
{
    return hwnd && windowOf(hwnd);
}

Window* windowFromHandle(HWND hwnd)
{
    return hwnd ? windowOf(hwnd) : nullptr;
}

bool postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!isWindow(hwnd))
        return false;
    Dispatcher* d = dispatcher();
    if (!d)
        return false;
    State& s = state();
    const std::uint64_t seq = ++s.lastSeq;
    s.queue.push_back({seq, {hwnd, message, wParam, lParam}});
    if (!s.wakePending) {
        s.wakePending = true;
        QCoreApplication::postEvent(d, new WakeEvent);
    }
    return true;
}

LRESULT sendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = hwnd ? windowOf(hwnd) : nullptr;
    return w ? w->windowProc(message, wParam, lParam) : 0;
}

bool peekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags)
{
    auto& queue = state().queue;
    auto it = std::find_if(queue.begin(), queue.end(), [&](const Queued& q) {
        return (!hwnd || q.msg.hwnd == hwnd) && inRange(q.msg.message, first, last);
    });
    if (it == queue.end())
        return false;
    if (msg)
        *msg = it->msg;
    if (removeFlags & PM_REMOVE)
        queue.erase(it);
    return true;
}

UINT registerWindowMessage(std::string_view name)
{
    if (name.empty())
        return 0;
    auto& names = state().registered;
    const std::string key = lowerAscii(name);
    auto it = std::find(names.begin(), names.end(), key);
    const std::size_t index = std::size_t(it - names.begin());
    if (index > kLastRegisteredMessage - kFirstRegisteredMessage)
        return 0;
    if (it == names.end())
        names.push_back(key);
    return kFirstRegisteredMessage + UINT(index);
}

} // namespace plat::ui
