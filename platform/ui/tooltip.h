// SPDX-License-Identifier: MIT
// A tooltip window: tools (rectangles of owner windows with a text) and a popup that shows a
// tool's text when the pointer rests in its rectangle. It is driven by messages, like any window.
//
//   plat::ui::ToolTipWindow tip(control);        // has its handle from construction on
//   plat::ui::TOOLINFO tool;                     // cbSize is set already
//   tool.hwnd = control.hwnd();
//   tool.rect = {x - 10, y - 10, x + 10, y + 10};
//   tool.text = "Node text";
//   plat::ui::sendMessage(tip.hwnd(), TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
//   plat::ui::RelayedMouseEvent e{control.hwnd(), WM_MOUSEMOVE, x, y};
//   plat::ui::sendMessage(tip.hwnd(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&e));
//
// The tip appears after initialDelayMs of resting in a tool (the window's DelayTimer, which tests
// replace), stays while the pointer moves inside the same tool, and goes when the pointer leaves
// it, a button is pressed, TTM_POP arrives or it has shown for autoPopMs. After a button press or
// the automatic hiding it does not come back until the pointer has left the tool.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/gdi/gdi.h"
#include "platform/ui/messages.h"

class QLabel;
class QWidget;

// Messages of the tooltip window. Those with a tool take lParam = const TOOLINFO* (read during
// the call, not kept) and answer TRUE when the record was accepted and (except for TTM_ADDTOOL)
// its tool found, else FALSE; a null lParam or a cbSize other than kToolInfoSize is refused.

// wParam TRUE activates the window, FALSE deactivates it and hides the tip; an inactive window
// never shows a tip. Active at creation. Answers 0.
inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;
// Adds the tool, or replaces the tool of the same owner window and id.
inline constexpr UINT TTM_ADDTOOL = WM_USER + 2;
// Removes the tool named by owner window and id; hides the tip when it showed that tool.
inline constexpr UINT TTM_DELTOOL = WM_USER + 3;
// Gives the tool named by owner window and id the record's rectangle.
inline constexpr UINT TTM_NEWTOOLRECT = WM_USER + 4;
// lParam = const RelayedMouseEvent*: the pointer's movement or button over an owner window.
// Answers 0.
inline constexpr UINT TTM_RELAYEVENT = WM_USER + 5;
// Gives the tool named by owner window and id the record's text; a showing tip shows it at once.
inline constexpr UINT TTM_UPDATETIPTEXT = WM_USER + 6;
// Hides the tip now. The next movement inside a tool shows it again after the delay. Answers 0.
inline constexpr UINT TTM_POP = WM_USER + 7;

namespace plat::ui {

// The size callers put in TOOLINFO::cbSize; records of any other size are refused.
inline constexpr UINT kToolInfoSize = 44;

// One tool. A tool is named by its owner window and id.
struct TOOLINFO {
    UINT cbSize = kToolInfoSize;
    UINT uFlags = 0;        // kept, not interpreted
    HWND hwnd = nullptr;    // the owner window
    std::uintptr_t uId = 0; // the owner's id of the tool
    RECT rect;              // in the owner's client coordinates; right and bottom excluded
    std::string text;       // UTF-8, shown as plain text
};

// A mouse message over an owner window, as TTM_RELAYEVENT takes it. Messages outside
// WM_MOUSEFIRST..WM_MOUSELAST are ignored.
struct RelayedMouseEvent {
    HWND hwnd = nullptr; // the window the pointer is over
    UINT message = 0;
    LONG x = 0; // in that window's client coordinates
    LONG y = 0;
};

class ToolTipWindow : public Window {
public:
    // Calls `due` once after a time; a second start replaces the first request. The window owns
    // its timer and stops it before it goes.
    class DelayTimer {
    public:
        virtual ~DelayTimer() = default;
        virtual void start(int ms, std::function<void()> due) = 0;
        virtual void stop() = 0;
    };

    static constexpr int initialDelayMs = 500;
    static constexpr int autoPopMs = 5000;
    // Where the popup's top-left corner goes, from the pointer (below the pointer's image).
    static constexpr int popupOffsetX = 0;
    static constexpr int popupOffsetY = 20;

    // A window with its handle (create() is called here), active, without tools. The popup
    // belongs to `owner` (not owned; may be null): it goes with the owner's top-level window and
    // is deleted with the owner if the owner goes first. With no timer given it uses a Qt timer.
    // Needs a QApplication once a tip shows.
    explicit ToolTipWindow(QWidget* owner = nullptr, std::unique_ptr<DelayTimer> timer = nullptr);
    // Destroys the handle, deletes the popup and lets the font go.
    ~ToolTipWindow() override;

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ---- state, for the window's users and tests
    bool isActive() const { return m_active; }
    bool isShowing() const { return m_showing.has_value(); }
    // The text of the tip showing, or empty when none shows.
    std::string text() const;
    // The font set by WM_SETFONT, or 0 for the default font. The window holds a reference to the
    // font object, so the handle stays valid while it is the window's font, even if its creator
    // deleted it.
    HFONT font() const { return m_font; }
    int toolCount() const { return int(m_tools.size()); }
    // The popup, or null before the first tip showed. Owned by the window (or its owner).
    const QWidget* popup() const;

private:
    struct ToolKey {
        HWND hwnd = nullptr;
        std::uintptr_t id = 0;
        friend bool operator==(const ToolKey&, const ToolKey&) = default;
    };
    struct Tool {
        ToolKey key;
        RECT rect;
        std::string text;
    };

    LRESULT addTool(const TOOLINFO& info);
    LRESULT delTool(const TOOLINFO& info);
    void relay(const RelayedMouseEvent& e);
    void setFont(HFONT font, bool redraw);

    Tool* findTool(const ToolKey& key);
    Tool* toolAt(HWND hwnd, LONG x, LONG y);
    // Shows the pending tool if it is still there and still under the pointer.
    void showPending();
    // Shows the tool's tip near the point and starts the automatic hiding.
    void show(const Tool& tool, const RelayedMouseEvent& at);
    // Puts the tool's text in the popup that shows it.
    void showText(const Tool& tool);
    void hide();
    void applyFont();

    std::unique_ptr<DelayTimer> m_timer;
    bool m_active = true;
    std::vector<Tool> m_tools;
    HFONT m_font = 0;
    // The tool waiting for the delay, and the last point seen over it.
    std::optional<ToolKey> m_pending;
    RelayedMouseEvent m_pendingAt;
    // The tool whose tip shows.
    std::optional<ToolKey> m_showing;
    // A tool that shows no tip until the pointer leaves it.
    std::optional<ToolKey> m_suppressed;
    QPointer<QWidget> m_owner;
    // Made at the first tip; a child of the owner, so it may go before this window does.
    QPointer<QLabel> m_popup;
};

} // namespace plat::ui
