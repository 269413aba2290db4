// SPDX-License-Identifier: MIT
// The desktop's clocks and answers: the high-resolution counter (64-bit, 10 MHz), the 32-bit
// millisecond tick, the double-click time and whether a window is in the foreground. One object
// answers them all; tests put their own in its place and drive time by hand.
//
//   const plat::ui::Desktop& d = plat::ui::desktop();
//   std::uint64_t start = d.performanceCounter();
//   ...
//   double ms = double(d.performanceCounter() - start) * 1000.0 / d.performanceFrequency();
//
//   plat::ui::ManualDesktop fake;                  // in a test
//   plat::ui::DesktopOverride use(&fake);          // desktop() answers `fake` in this scope
//   fake.advanceMs(250);
#pragma once

#include <cstdint>

#include "platform/com/types.h"

class QWidget;

namespace plat::ui {

class Desktop {
public:
    virtual ~Desktop() = default;
    // Counts of the high-resolution counter since some start; it never goes back.
    virtual std::uint64_t performanceCounter() const = 0;
    // Counts per second: always 10,000,000.
    std::uint64_t performanceFrequency() const { return 10'000'000; }
    // Milliseconds since some start, truncated to 32 bits (it wraps after 49.7 days).
    virtual DWORD tickCount() const = 0;
    // The longest time between the clicks of a double click, in milliseconds.
    virtual UINT doubleClickTime() const = 0;
    // Whether `widget` belongs to the window the user works in now. A shown widget on a platform
    // without a window system (offscreen) counts as foreground.
    virtual bool isForeground(const QWidget* widget) const = 0;
};

// The system's desktop: a monotonic clock, the platform's double-click interval and the active
// window.
class SystemDesktop : public Desktop {
public:
    std::uint64_t performanceCounter() const override;
    DWORD tickCount() const override;
    UINT doubleClickTime() const override;
    bool isForeground(const QWidget* widget) const override;
};

// A desktop whose time moves only when told. Its counter starts at `startCounter` (10 MHz
// counts), so a test can put the low 32 bits near their wrap.
class ManualDesktop : public Desktop {
public:
    explicit ManualDesktop(std::uint64_t startCounter = 0)
        : m_counter(startCounter)
    {}
    std::uint64_t performanceCounter() const override { return m_counter; }
    DWORD tickCount() const override { return DWORD(m_counter / 10'000); }
    UINT doubleClickTime() const override { return m_doubleClick; }
    bool isForeground(const QWidget*) const override { return m_foreground; }

    void advanceMs(double ms) { m_counter += std::uint64_t(ms * 10'000.0); }
    void advanceCounts(std::uint64_t counts) { m_counter += counts; }
    void setDoubleClickTime(UINT ms) { m_doubleClick = ms; }
    void setForeground(bool foreground) { m_foreground = foreground; }

private:
    std::uint64_t m_counter;
    UINT m_doubleClick = 500;
    bool m_foreground = true;
};

// The desktop in use: the system's unless a DesktopOverride is alive.
const Desktop& desktop();

// Puts `replacement` (not owned) in use for the life of the object; overrides nest.
class DesktopOverride {
public:
    explicit DesktopOverride(const Desktop* replacement);
    ~DesktopOverride();
    DesktopOverride(const DesktopOverride&) = delete;
    DesktopOverride& operator=(const DesktopOverride&) = delete;

private:
    const Desktop* m_previous;
};

} // namespace plat::ui
