// SPDX-License-Identifier: MIT
// The control's about box (dialog 1219): the module's icon, its name, its release and the
// maker's notice, with an OK button.
#pragma once

#include <QDialog>

namespace arbrix {

class AboutDialog final : public QDialog {
public:
    // Dialog ids of the buttons; done() is called with them.
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    // The dialog's size in dialog units.
    static constexpr int kWidth = 186;
    static constexpr int kHeight = 95;

    // A modal box owned by `owner` (null: none). Escape ends it as Cancel.
    explicit AboutDialog(QWidget* owner);

protected:
    void reject() override;
};

} // namespace arbrix
