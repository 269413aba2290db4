// SPDX-License-Identifier: MIT
// Window handles and window messages: posted (queued, delivered by the Qt event loop) and sent
// (delivered at once, the handler's answer returned).
//
//   class View : public QWidget, public plat::ui::Window {
//       LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override { ... return 0; }
//   };
//   View view;
//   HWND h = view.create();                       // a fresh handle, never used before
//   plat::ui::postMessage(h, WM_USER + 1, 0, 0);  // handled at the next turn of the event loop
//   LRESULT r = plat::ui::sendMessage(h, WM_USER + 3, node, reinterpret_cast<LPARAM>(&answer));
//   view.destroy();                               // its queued messages go; posts to h now fail
//
// Everything here runs on the thread that owns the QCoreApplication; nothing is locked. A handle
// is a number that names a live window in this layer's table, never an address, and numbers are
// not reused: a component that kept the handle of a destroyed window reaches nothing, it is told
// so (postMessage answers false, isWindow false) and never touches freed memory.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/com/types.h"

// Pointer-sized handle of a window; null names no window.
struct HWND__;
using HWND = HWND__*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// First message number free for a window class's own messages.
inline constexpr UINT WM_USER = 0x0400;
// First message number free for a program's own messages.
inline constexpr UINT WM_APP = 0x8000;
// Message numbers handed out by registerWindowMessage: 0xC000 to 0xFFFF.
inline constexpr UINT kFirstRegisteredMessage = 0xC000;
inline constexpr UINT kLastRegisteredMessage = 0xFFFF;

// Messages every window may receive. WM_SETFONT: wParam the font (an HFONT of platform/gdi, 0 for
// the default font), lParam TRUE to redraw at once.
inline constexpr UINT WM_SETFONT = 0x0030;
// A control tells its parent window of an event: wParam the control's id, lParam the address of
// an NMHDR (or of a larger structure that starts with one), valid for the call only; sent, never
// posted. The answer is the code's own (0 when it defines none).
inline constexpr UINT WM_NOTIFY = 0x004E;
// Mouse messages: wParam the buttons and keys held, lParam the point in the window's client
// coordinates (x in the low 16 bits, y in the high 16 bits, both signed).
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSELAST = 0x0209;

// peekMessage: leave the message queued, or take it out.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

namespace plat::ui {

// The header every WM_NOTIFY structure starts with.
struct NMHDR {
    HWND hwndFrom = nullptr;   // the control's window
    std::uintptr_t idFrom = 0; // the control's id
    UINT code = 0;             // the event, by the control's own numbering
};

// A queued message as peekMessage hands it back.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A message target. Derive from it (beside QWidget or on its own) and answer windowProc; the
// handle exists from create() to destroy(). Copying would share a handle, so it is not allowed.
class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Destroys the handle when it is still live. A derived class whose windowProc reads its own
    // members must call destroy() in its own destructor, before those members go.
    virtual ~Window();

    // Gives the window a new handle and answers it; a window that has one keeps it and answers it.
    HWND create();
    // Forgets the handle: the window's queued messages are dropped and messages to the old handle
    // are refused from now on. Nothing happens when the window has no handle.
    void destroy();
    // The live handle, or null before create() and after destroy().
    HWND hwnd() const { return m_hwnd; }

    // Handles one message and answers the value sendMessage hands back (posted messages' answers
    // are dropped). Runs on the application's thread, possibly inside another handler's call.
    virtual LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
    HWND m_hwnd = nullptr;
};

// True while `hwnd` names a live window.
bool isWindow(HWND hwnd);

// The window a live handle names, or null. The window keeps its own lifetime: do not keep the
// pointer past the current call.
Window* windowFromHandle(HWND hwnd);

// Queues the message for the window; it is delivered when the Qt event loop next runs (events
// processed, or an event loop's turn), in posting order with the thread's other posted messages.
// False, and nothing queued, when `hwnd` names no live window or there is no QCoreApplication.
bool postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the window's windowProc now and answers what it answered. 0 when `hwnd` names no live
// window (isWindow tells that apart from a handler's 0).
LRESULT sendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Looks for the oldest queued message for `hwnd` (null: any window) whose number lies in
// first..last (both 0: any number). Found: true, *msg filled (when msg is not null) and, with
// PM_REMOVE, the message taken out of the queue so it is never delivered. Sent messages are not
// queued and never found here.
bool peekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags);

// The number of the message named `name` (ASCII letters compared without case): the same number
// for the same name for the life of the process, from 0xC000 up. 0 for an empty name or when the
// range is used up.
UINT registerWindowMessage(std::string_view name);

} // namespace plat::ui
