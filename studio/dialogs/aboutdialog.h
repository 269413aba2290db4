// SPDX-License-Identifier: MIT
// The studio's about box (layout 100): the program's name and file version, its copyright notice
// from the version record, and a link to the maker's about page.
//
//   qm::AboutDialog about(mainFrame);
//   about.doModal();
#pragma once

#include <QString>

#include "platform/appfw/dialog.h"

namespace qm {

class CStaticLink;

class AboutDialog : public plat::appfw::Dialog {
public:
    // `programFile` is the file whose version record the box shows; empty: this program's own.
    explicit AboutDialog(QWidget* parent = nullptr, QString programFile = {});

    // The link (control 1154) once the box is built, else null. Owned by the box.
    CStaticLink* link() const;

protected:
    bool onInitDialog() override;
    QWidget* createCustomControl(const plat::appfw::DialogControl& control,
                                 QWidget* parent) override;

private:
    QString m_programFile;
};

} // namespace qm
