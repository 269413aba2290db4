// SPDX-License-Identifier: MIT
// Sizing docking bars: dock widgets that keep a size for each way they can stand (docked along
// the top or bottom, docked at the left or right, floating), never get smaller than their
// minimum, and keep those sizes in the profile. CSizingControlBarG adds a band with a gripper
// and a close button, CSizingControlBarCF a caption with the bar's title instead of the gripper,
// cdxCDynamicBar hosts a bar dialog and can never be made smaller than it.
//
//   auto* bar = new cdxCDynamicBar(new CNodePropertiesPane(nullptr));
//   bar->Create(loadString(145), frame, 59424);        // the dialog is made and measured here
//   bar->EnableDocking(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
//   frame->addDockWidget(Qt::BottomDockWidgetArea, bar);
//   bar->LoadState(profile, QStringLiteral("BarState"));   // "BarState-SCBar-59424"
#pragma once

#include <QDockWidget>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "studio/panes/dynamicdialog.h"

class QMainWindow;

namespace plat::appfw {
class FrameWnd;
class Profile;
} // namespace plat::appfw

namespace qm::panes {

class BarCaption;

// How a bar stands: docked along the top or bottom, docked at the left or right, floating.
enum class BarMode { Horizontal, Vertical, Floating };

// The sides a bar docks at, as the dock state records them.
enum class BarSide { Top = 0, Bottom = 1, Left = 2, Right = 3 };

inline constexpr int kBarEdgeWidth = 5; // the sizing edge between bars (the separator)
inline constexpr int kGripperBand = 12; // the gripper's band
inline constexpr int kCaptionBand = 14; // the caption's band, room for the 8.5 pt title
inline constexpr int kCloseButtonSize = 11;
inline constexpr int kFloatingFrame = 3; // the floating frame's border

// Turns the system's gradient captions on or off for every bar (on by default).
void setGradientCaptions(bool on);
bool gradientCaptions();

class CSizingControlBar : public QDockWidget {
public:
    CSizingControlBar();
    ~CSizingControlBar() override;

    // Makes the bar the child of `parent` with `title` and control id `id`; a valid `size` sets
    // the three sizes. The bar is not docked yet. Answers false without a parent.
    bool Create(const QString& title, QMainWindow* parent, QSize size, unsigned id);
    // Allows docking at `areas`.
    void EnableDocking(Qt::DockWidgetAreas areas);
    // Reads the six sizes of section "<profileName>-SCBar-<id>": a missing or non-integer value
    // keeps the current size, a smaller one gives the minimum, a larger one than the work area
    // the work area.
    void LoadState(const plat::appfw::Profile& profile, const QString& profileName);
    // Writes the six sizes; false when the registry refuses one.
    bool SaveState(plat::appfw::Profile& profile, const QString& profileName) const;
    // SaveState on every sizing bar of `frame`; false when any failed.
    static bool SaveAllStates(QMainWindow* frame, plat::appfw::Profile& profile,
                              const QString& profileName);
    // "<profileName>-SCBar-<id>".
    static QString stateSection(const QString& profileName, unsigned id);

    unsigned barId() const { return m_id; }
    // How the bar stands now (docked at an unknown place counts as horizontal).
    BarMode barMode() const;
    // The side it is docked at; Bottom for a floating bar.
    BarSide side() const;

    QSize sizeFor(BarMode state) const;
    void setSizeFor(BarMode state, QSize size);
    QSize minimumFor(BarMode state) const;
    void setMinimumFor(BarMode state, QSize size);
    // What the bar adds around its client area when standing `state`.
    QMargins nonClientMargins(BarMode state) const;

    // Fits the bar to how it stands now (band side, margins, limits).
    void updateStateLayout();
    // The band widget (the dock widget's title bar). Owned by the bar.
    BarCaption* caption() const { return m_caption; }
    // The band's thickness: 0 for a bare bar.
    virtual int bandWidth() const { return 0; }
    // Whether the band shows the title on a caption (else a gripper, or nothing when bare).
    virtual bool hasCaption() const { return false; }
    // Whether the band has a close button.
    virtual bool hasCloseButton() const { return false; }

protected:
    // The widget holding the contents. Owned by the bar.
    QWidget* client() const;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Client;
    QSize& sizeRef(BarMode state);
    QSize& minimumRef(BarMode state);
    QSize clientHint() const;

    unsigned m_id = 0;
    QSize m_horz{200, 200};
    QSize m_vert{200, 200};
    QSize m_float{200, 200};
    QSize m_minHorz{33, 32};
    QSize m_minVert{33, 32};
    QSize m_minFloat{37, 32};
    Client* m_client = nullptr;
    BarCaption* m_caption = nullptr;
};

// A bar with a band holding a gripper and a close button that hides it.
class CSizingControlBarG : public CSizingControlBar {
public:
    int bandWidth() const override { return kGripperBand; }
    bool hasCloseButton() const override { return true; }
};

// A bar whose band is a caption with its title, drawn active while the focus is inside.
class CSizingControlBarCF : public CSizingControlBarG {
public:
    CSizingControlBarCF();
    // "Tahoma" when installed, else "Arial".
    QString captionFace() const { return m_face; }
    bool isActive() const { return m_active; }
    // Looks where the focus is; repaints the caption when that changed.
    void updateActive();

    int bandWidth() const override { return kCaptionBand; }
    bool hasCaption() const override { return true; }

protected:
    bool event(QEvent* event) override;

private:
    QString m_face;
    bool m_active = false;
};

// A bar hosting a bar dialog, which fills it; it can never be made smaller than the dialog.
class cdxCDynamicBar : public CSizingControlBarCF {
public:
    // Takes `dialog` (owned by the bar from now on).
    explicit cdxCDynamicBar(cdxCDynamicBarDlg* dialog);
    // Creates the bar, then the dialog inside it; the three sizes and minimums become the
    // dialog's size plus the bar's edges. False when the dialog's layout is missing.
    bool Create(const QString& title, plat::appfw::FrameWnd* parent, unsigned id);
    cdxCDynamicBarDlg* dialog() const { return m_dialog; }

private:
    QPointer<cdxCDynamicBarDlg> m_dialog;
};

// The band along one side of a bar (the dock widget's title bar): caption or gripper and the
// close button. Presses elsewhere than on the close button go to the dock widget, which drags
// the bar and floats or docks it on a double-click.
class BarCaption : public QWidget {
public:
    explicit BarCaption(CSizingControlBar* bar);

    // The band's rectangle and the close button's (empty when none), in this widget.
    QRect bandRect() const;
    QRect closeButtonRect() const;
    // Whether the band runs up the bar's left side (docked at the top or bottom).
    bool isVertical() const;
    bool isCloseHot() const { return m_hot; }
    bool isClosePushed() const { return m_pushed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int thickness() const;

    CSizingControlBar* m_bar;
    bool m_hot = false;
    bool m_pushed = false;
};

} // namespace qm::panes
