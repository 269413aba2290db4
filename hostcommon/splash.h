// SPDX-License-Identifier: MIT
// The splash window: the program's splash bitmap in a window of its own while the main window
// comes up. It goes after its time or at the first key or button press, which it takes.
//
//   qm::CSplashWnd::EnableSplash(commandLine.showSplash);     // before the main window exists
//   qm::CSplashWnd::ShowSplash(mainFrame);                     // from the main frame's creation
//   // in the application's message filter, before anything else:
//   if (qm::CSplashWnd::PreTranslateAppMessage(watched, event))
//       return true;
#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

class QEvent;
class QObject;

namespace plat::appfw {
class ResourceTable;
}

namespace qm {

// How the window comes up. The defaults are the studio's; the viewer passes its bitmap 135,
// 1000 ms, centring over its main window and a callback that shows its welcome window.
struct SplashOptions {
    unsigned bitmapId = 105;        // the bitmap of the program's resources
    int intervalMs = 750;           // how long it stays
    bool centreOverParent = false;  // false: centred over the main window when it is shown,
                                    // else over the work area; true: over the main window's
                                    // rectangle (the screen without one) whether shown or not
    std::function<void()> onHidden; // runs after the splash has gone
    const plat::appfw::ResourceTable* resources = nullptr; // null: the program's table
};

class CSplashWnd : public QWidget {
public:
    using Options = SplashOptions;

    // Whether ShowSplash shows anything (process-wide; off until enabled).
    static void EnableSplash(bool enable = true);
    static bool isSplashEnabled();

    // Shows the splash owned by `mainWindow`, when enabled and none is showing. A bitmap that is
    // missing shows nothing.
    static void ShowSplash(QWidget* mainWindow, Options options = {});

    // The application's message filter: while the splash shows, a key press or a mouse button
    // press anywhere hides it and is consumed (answers true); everything else answers false.
    static bool PreTranslateAppMessage(QObject* watched, QEvent* event);

    // The splash showing now, or null. Owned by its main window.
    static CSplashWnd* instance();

    // Hides and destroys the splash, updates the main window and runs the callback.
    void HideSplash();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CSplashWnd(QWidget* mainWindow, const QImage& bitmap, Options options);

    QImage m_bitmap;
    Options m_options;
    QPointer<QWidget> m_mainWindow;
    int m_timer = 0;
};

} // namespace qm
