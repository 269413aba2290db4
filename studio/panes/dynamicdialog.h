// SPDX-License-Identifier: MIT
// The panes' dialogs: a dialog from a layout whose registered controls follow its size
// (DialogLayout), which the user cannot make smaller than its layout, which translates keys
// with accelerator table 208 while it has the focus, and which keeps a pop-up's placement in the
// profile. A child dialog lives inside another window and keeps no placement; a bar dialog is
// the child a docking bar hosts, and Enter, Escape and a close request leave it open.
//
//   class PalettePane : public qm::panes::cdxCDynamicDialog {
//   public:
//       PalettePane(QWidget* owner) : cdxCDynamicDialog(202, owner, kFreedomBoth, 3) {}
//   protected:
//       bool onInitDialog() override {
//           cdxCDynamicDialog::onInitDialog();          // placement restored or centred
//           addControl(1001, LayoutMode::Stretch, LayoutMode::Stretch);
//           return true;
//       }
//   };
#pragma once

#include <QPoint>
#include <QString>

#include "platform/appfw/commands.h"
#include "platform/appfw/dialog.h"
#include "studio/panes/dynamiclayout.h"

namespace plat::appfw {
class FrameWnd;
}

namespace qm::panes {

class cdxCDynamicDialog : public plat::appfw::Dialog,
                          public DialogLayout,
                          public plat::appfw::CommandTarget {
public:
    // From layout `templateId` of the program's table; the placement key is "ID=0x%08x" of the
    // id (none for id 0).
    cdxCDynamicDialog(unsigned templateId, QWidget* parent, unsigned freedom = kFreedomBoth,
                      unsigned flags = 0);
    // From a layout the caller gives (copied), keyed by `templateId`.
    cdxCDynamicDialog(const plat::appfw::DialogTemplate& layout, unsigned templateId,
                      QWidget* parent, unsigned freedom = kFreedomBoth, unsigned flags = 0);
    // Saves the placement while the window still stands.
    ~cdxCDynamicDialog() override;

    unsigned templateId() const { return m_templateId; }
    // "ID=0x%08x", or empty for a child dialog.
    const QString& placementKey() const { return m_placementKey; }
    bool isChildDialog() const { return m_child; }

    // Writes the placement to the application's profile; false without key, profile or when
    // the registry refuses a value.
    bool savePlacement();
    // Puts the dialog where its stored placement says; without a valid one it is centred over
    // its owner and 10% larger. Does nothing for a dialog without key.
    void restorePlacement();

    // Updates the enabled and checked state of every control with an id: this dialog's update
    // handler first, then `frame`'s route (null: none); a control nobody handles keeps its
    // state.
    void updateDialogControls(plat::appfw::FrameWnd* frame);
    // Runs this dialog's handler of `id` (a button's click); false when it has none or its
    // update disables it.
    bool executeControlCommand(unsigned id);

protected:
    // The framework's initialisation, then the layout's (placement included), table 208 for
    // the keys and the buttons' commands.
    bool onInitDialog() override;
    QWidget* controlById(int id) const override;
    // Makes this a child dialog: no placement key, a plain child widget.
    void makeChild();

    void resizeEvent(QResizeEvent* event) override;
    // A left-button release on the dialog's own surface takes the focus.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void registerAccelerators();

    unsigned m_templateId;
    QString m_placementKey;
    bool m_child = false;
    bool m_initialised = false;
    QPoint m_lastTopLeft;
    QSize m_lastSize;
};

// A dynamic dialog inside another window: it never saves or restores a placement.
class cdxCDynamicChildDlg : public cdxCDynamicDialog {
public:
    cdxCDynamicChildDlg(unsigned templateId, QWidget* parent, unsigned freedom = kFreedomBoth,
                        unsigned flags = 0);
    cdxCDynamicChildDlg(const plat::appfw::DialogTemplate& layout, unsigned templateId,
                        QWidget* parent, unsigned freedom = kFreedomBoth, unsigned flags = 0);
};

// The dialog a docking bar hosts: OK and Cancel do nothing and a close request goes to Cancel,
// so Enter, Escape and closing leave the pane open. Its bar runs its control updates.
class cdxCDynamicBarDlg : public cdxCDynamicChildDlg {
public:
    cdxCDynamicBarDlg(unsigned templateId, QWidget* parent, unsigned freedom = kFreedomBoth,
                      unsigned flags = kLayoutNoFlicker);
    cdxCDynamicBarDlg(const plat::appfw::DialogTemplate& layout, unsigned templateId,
                      QWidget* parent, unsigned freedom = kFreedomBoth,
                      unsigned flags = kLayoutNoFlicker);

protected:
    void onOK() override {}
    void onCancel() override {}
    void closeEvent(QCloseEvent* event) override;
};

} // namespace qm::panes
