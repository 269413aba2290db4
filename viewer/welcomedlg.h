// SPDX-License-Identifier: MIT
// The welcome window shown after the splash: bitmap 102 with an OK button and the check box
// "Do not show this message again." (1010), whose every click is stored at once.
//
//   auto* welcome = new qm::viewer::CWelcomeDialog(mainWindow);
//   welcome->ShowModeless();         // made once; closing only hides it
#pragma once

#include "hostcommon/bitmapdialog.h"

namespace qm::viewer {

class CWelcomeDialog : public qm::CBitmapDialog {
public:
    explicit CWelcomeDialog(QWidget* parent = nullptr);

    // The check box's state as last read (0 at construction).
    bool dontShowAgain() const { return m_dontShow != 0; }

protected:
    bool onInitDialog() override;
    void doDataExchange(plat::appfw::DataExchange& dx) override;

private:
    // The check box was clicked: its state goes to the application's setting at once.
    void onDontShowClicked();

    int m_dontShow = 0;
};

} // namespace qm::viewer
