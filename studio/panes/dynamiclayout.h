// SPDX-License-Identifier: MIT
// The layout manager of the panes' dialogs: registered controls follow the window's size by
// fixed percentages of the change, the window cannot be made smaller than it started, a size
// grip may sit in the bottom-right corner, and redrawing is held back while an edge is dragged.
//
//   DialogLayout layout(kFreedomBoth, kLayoutSizeIcon);
//   layout.initLayout(window);                       // the window's size now is the minimum
//   layout.addControl(edit, LayoutMode::Stretch, LayoutMode::Fixed);
//   window->resize(window->width() + 40, window->height());   // the edit is 40 px wider
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include <QPointer>
#include <QRect>
#include <QSizeGrip>

class QObject;
class QWidget;

namespace qm::panes {

// How a control follows one axis of the size change.
enum class LayoutMode {
    Fixed = 0,    // keeps position and size
    Stretch = 1,  // keeps the left or top edge, follows with the other
    Move = 2,     // follows with both edges
    Relative = 3, // moves by half the change
};

// The axes the user may size the window along.
inline constexpr unsigned kFreedomHorizontal = 1;
inline constexpr unsigned kFreedomVertical = 2;
inline constexpr unsigned kFreedomBoth = 3;

// Layout flags.
inline constexpr unsigned kLayoutSizeIcon = 1;  // a size grip in the bottom-right corner
inline constexpr unsigned kLayoutNoFlicker = 2; // no full redraw while an edge is dragged
inline constexpr unsigned kLayoutCopyBits = 4;  // moved controls keep their pixels

// The size grip's control id and the timer that gives the window its redraw bits back.
inline constexpr int kSizeGripId = 0xEA20;
inline constexpr int kRedrawTimerId = 29028;
inline constexpr int kRedrawDelayMs = 120;

// The window class's redraw bits and one other bit the flicker suppression must leave alone.
inline constexpr std::uint32_t CS_VREDRAW = 0x1;
inline constexpr std::uint32_t CS_HREDRAW = 0x2;
inline constexpr std::uint32_t CS_DBLCLKS = 0x8;

// The edge of the window being dragged.
enum class SizingEdge { Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// One registered control: its rectangle at registration (right and bottom exclusive), how far
// each edge follows the size change in percent, and the size below which it leaves the view.
struct ControlRecord {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::uint8_t leftPercent = 0, topPercent = 0, rightPercent = 0, bottomPercent = 0;
    int minWidth = 0;
    int minHeight = 0;
};

// The percentages a mode gives an axis's first and second edge.
std::pair<std::uint8_t, std::uint8_t> modePercents(LayoutMode mode);
// Where a control goes for the size change (dx, dy). One too small for its minimum goes out of
// sight: right (bottom) −10, left (top) −10 − the minimum.
QRect layoutRect(const ControlRecord& record, int dx, int dy);

// The sizes one layout pass works with.
struct cdxCDynamicLayoutInfo {
    QSize current;
    QSize initial;
    int dx = 0;
    int dy = 0;
    int controls = 0;
    bool scrolling = false; // the studio's dialogs never scroll
    QPoint scrollPosition;
};

// The size grip: the system's grip at the bottom-right, the diagonal sizing cursor, nothing
// while the window is maximised.
class cdxCSizeIconCtrl : public QSizeGrip {
public:
    explicit cdxCSizeIconCtrl(QWidget* parent);
    bool hideWhenMaximised() const { return true; }
};

class DialogLayout {
public:
    using TimerStarter = std::function<void(int timerId, int milliseconds)>;

    DialogLayout(unsigned freedom, unsigned flags);
    virtual ~DialogLayout();
    DialogLayout(const DialogLayout&) = delete;
    DialogLayout& operator=(const DialogLayout&) = delete;

    // Takes `window` (not owned) and its size as the initial and minimum size, makes the grip
    // with kLayoutSizeIcon, saves the redraw bits and lays out once.
    void initLayout(QWidget* window);
    // Registers `control` (a child of the window) with its rectangle now; a second registration
    // replaces the first. Ignored before initLayout or for null.
    void addControl(QWidget* control, LayoutMode x, LayoutMode y, QSize minimum = {},
                    bool repositionNow = true);
    // The child of `id` (see controlById); an id naming no child is ignored.
    void addControl(int id, LayoutMode x, LayoutMode y, QSize minimum = {},
                    bool repositionNow = true);
    // Registers every direct child widget not registered yet.
    void addAllControls(LayoutMode x, LayoutMode y);
    // Forgets `control` (also done when it is destroyed).
    void removeControl(QWidget* control);
    bool isRegistered(const QWidget* control) const;
    const ControlRecord* record(const QWidget* control) const;

    // Puts every registered control where the window's size says. Skipped while disabled,
    // without a window or when it is minimised.
    void layoutControls();
    cdxCDynamicLayoutInfo layoutInfo() const;

    // Tells that the user drags `edge` (flicker suppression with kLayoutNoFlicker).
    void onSizing(SizingEdge edge);
    // The redraw timer fired: the saved redraw bits come back.
    void onRedrawTimer();
    // Replaces the redraw timer (tests run it by hand through onRedrawTimer).
    void setTimerStarter(TimerStarter starter) { m_startTimer = std::move(starter); }

    QWidget* window() const { return m_window; }
    unsigned freedom() const { return m_freedom; }
    unsigned flags() const { return m_flags; }
    QSize initialClientSize() const { return m_initialSize; }
    QSize minimumClientSize() const { return m_minimumSize; }
    // 0 in either dimension: unlimited.
    void setMaximumClientSize(QSize size);
    QSize maximumClientSize() const { return m_maximumSize; }
    // The grip, null without kLayoutSizeIcon or before initLayout. Owned by the window.
    cdxCSizeIconCtrl* sizeGrip() const { return m_grip; }
    int redrawTimerId() const { return m_timerId; }
    // The window class style the flicker suppression changes (starts with double-clicks and both
    // redraw bits); WA_StaticContents stands for the two redraw bits cleared.
    std::uint32_t classStyle() const { return m_classStyle; }
    void setClassStyle(std::uint32_t style);

    // While it is above zero, no layout runs.
    void disableLayout() { ++m_disabled; }
    void enableLayout() { --m_disabled; }

protected:
    // The window's child with control id `id`; null when none. The default finds none.
    virtual QWidget* controlById(int id) const;
    // Drops the table and the grip and lets go of the window (its destruction).
    void detachLayout();
    // Applies the tracking limits to the window (its minimum and maximum size).
    void applyTrackingSize();

private:
    QPointer<QWidget> m_window;
    unsigned m_freedom;
    unsigned m_flags;
    QSize m_initialSize;
    QSize m_minimumSize;
    QSize m_maximumSize;
    std::unordered_map<QWidget*, ControlRecord> m_controls;
    QPointer<cdxCSizeIconCtrl> m_grip;
    int m_timerId = 0;
    bool m_redrawSuspended = false;
    std::uint32_t m_classStyle = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    std::uint32_t m_savedRedrawBits = CS_HREDRAW | CS_VREDRAW;
    int m_disabled = 0;
    TimerStarter m_startTimer;
    std::unique_ptr<QObject> m_watch; // owns the connections and the default timer
};

} // namespace qm::panes
