// SPDX-License-Identifier: MIT
#include "hostcommon/splash.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include "platform/appfw/resources.h"
#include "platform/shell/workarea.h"

namespace qm {

namespace {

// Looked at only when a splash is about to be shown; switching it off leaves one already on the
// screen alone.
bool g_enabled = false;
// The main window owns the splash and may delete it first; the QPointer then turns null by itself,
// so the message filter and instance() never hold a dead pointer.
QPointer<CSplashWnd> g_splash;

QRect screenRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

void CSplashWnd::EnableSplash(bool enable)
{
    g_enabled = enable;
}

bool CSplashWnd::isSplashEnabled()
{
    return g_enabled;
}

CSplashWnd* CSplashWnd::instance()
{
    return g_splash.data();
}

void CSplashWnd::ShowSplash(QWidget* mainWindow, Options options)
{
    if (!g_enabled || g_splash)
        return;
    const plat::appfw::ResourceTable& table =
        options.resources ? *options.resources : plat::appfw::programResources();
    const QImage* bitmap = table.bitmap(options.bitmapId);
    // Returning here means no window was made, so onHidden does not run either; a caller that
    // relies on the callback must allow for that.
    if (!bitmap || bitmap->isNull())
        return;
    auto* splash = new CSplashWnd(mainWindow, *bitmap, std::move(options));
    g_splash = splash;
    splash->show();
    // Paints at once instead of queueing an update, because the event loop may not be running yet
    // while the program starts.
    splash->repaint();
    // Its time runs from the moment it is on the screen.
    splash->m_timer = splash->startTimer(splash->m_options.intervalMs);
}

CSplashWnd::CSplashWnd(QWidget* mainWindow, const QImage& bitmap, Options options)
    : QWidget(mainWindow, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_bitmap(bitmap)
    , m_options(std::move(options))
    , m_mainWindow(mainWindow)
{
    // Qt no longer clears the background, so paintEvent has to cover the whole window; the fixed
    // size, equal to the bitmap's, sees to that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    setFixedSize(m_bitmap.size());

    QRect reference;
    if (m_options.centreOverParent)
        reference = mainWindow ? mainWindow->frameGeometry() : screenRect();
    else if (mainWindow && mainWindow->isVisible() && !mainWindow->isMinimized())
        reference = mainWindow->frameGeometry();
    else
        reference = plat::shell::workArea();
    // Catches a main window or work area without a usable rectangle, which would otherwise centre
    // the splash around a meaningless point.
    if (reference.isEmpty())
        reference = screenRect();
    QRect frame(QPoint(0, 0), size());
    // For a reference of 1000x800 at (0, 0) and a 400x300 bitmap the centre is (499, 399), and the
    // window goes to (300, 250).
    frame.moveCenter(reference.center());
    move(frame.topLeft());
}

bool CSplashWnd::PreTranslateAppMessage(QObject*, QEvent* event)
{
    if (!g_splash)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        // This clears g_splash, so only the first press is consumed and the next one reaches the
        // program.
        g_splash->HideSplash();
        return true;
    case QEvent::ShortcutOverride:
        // The key press that follows hides the splash; no accelerator may take it first.
        return true;
    default:
        return false;
    }
}

void CSplashWnd::HideSplash()
{
    // Stopped first, so that no late timer event hides the splash and runs the callback a second
    // time.
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    // Cleared by hand because deletion is deferred: until then the QPointer would stay set, and
    // ShowSplash would refuse a new splash, even from the callback.
    if (g_splash == this)
        g_splash = nullptr;
    hide();
    // Deleted once control is back in the event loop: this may run inside its own timer event.
    deleteLater();
    if (m_mainWindow)
        m_mainWindow->update();
    if (m_options.onHidden)
        m_options.onHidden();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_bitmap);
}

void CSplashWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer)
        HideSplash();
    else
        QWidget::timerEvent(event);
}

} // namespace qm
