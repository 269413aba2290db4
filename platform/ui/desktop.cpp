// SPDX-License-Identifier: MIT
#include "platform/ui/desktop.h"

#include <chrono>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace plat::ui {

namespace {

// Answers time, double-click and foreground queries from the system, unless an override has put
// another object in this pointer.
const Desktop* g_override = nullptr;

std::uint64_t nanosecondsNow()
{
    using namespace std::chrono;
    return std::uint64_t(
        duration_cast<std::chrono::nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// Steps of 100 ns make 10 MHz: 1,500 ns reads as 15.
std::uint64_t SystemDesktop::performanceCounter() const
{
    return nanosecondsNow() / 100;
}

DWORD SystemDesktop::tickCount() const
{
    return DWORD(nanosecondsNow() / 1'000'000);
}

// The interval belongs to QApplication; under a plain core or GUI application, or none, 500 is
// used.
UINT SystemDesktop::doubleClickTime() const
{
    const int ms = qobject_cast<QApplication*>(QCoreApplication::instance())
                       ? QApplication::doubleClickInterval()
                       : 500;
    return ms > 0 ? UINT(ms) : 500;
}

bool SystemDesktop::isForeground(const QWidget* widget) const
{
    if (!widget || !widget->isVisible())
        return false;
    // Without a window system nothing is ever activated; a shown window is the user's.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return true;
    return widget->isActiveWindow();
}

// A null replacement also selects the system's desktop.
const Desktop& desktop()
{
    static const SystemDesktop system;
    return g_override ? *g_override : system;
}

DesktopOverride::DesktopOverride(const Desktop* replacement)
    : m_previous(g_override)
{
    g_override = replacement;
}

// Restores what was in use at construction, so nested overrides must end in reverse order.
DesktopOverride::~DesktopOverride()
{
    g_override = m_previous;
}

} // namespace plat::ui
