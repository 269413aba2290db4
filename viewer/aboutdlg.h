// SPDX-License-Identifier: MIT
// The viewer's about box (dialog 100, bitmap 139): the program's version, its copyright notice
// from the version record, and links to the maker's home page (1002) and help pages (1003)
// opened through the application.
//
//   qm::viewer::CAboutDialog about(mainWindow);
//   about.doModal();
#pragma once

#include <QString>

#include "hostcommon/bitmapdialog.h"

namespace qm {
class CStaticLink;
}

namespace qm::viewer {

class CAboutDialog : public qm::CBitmapDialog {
public:
    // `programFile` is the file whose version record the box shows; empty: this program's own.
    explicit CAboutDialog(QWidget* parent = nullptr, QString programFile = {});

    // Link 1002 or 1003 once the box is built, else null. Owned by the box.
    CStaticLink* link(int id) const;

protected:
    bool onInitDialog() override;
    QWidget* createCustomControl(const plat::appfw::DialogControl& control,
                                 QWidget* parent) override;

private:
    QString m_programFile;
};

} // namespace qm::viewer
