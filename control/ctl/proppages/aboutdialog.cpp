// SPDX-License-Identifier: MIT
#include "control/ctl/proppages/aboutdialog.h"

#include <QLabel>
#include <QPushButton>

#include "control/arbrix/resources.h"
#include "platform/ole/dialogs.h"

namespace arbrix {

using plat::ole::dialogRect;

AboutDialog::AboutDialog(QWidget* owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("About Arbrix"));
    setFont(plat::ole::dialogFont());
    setModal(true);
    setFixedSize(dialogRect(0, 0, kWidth, kHeight).size());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(QPixmap::fromImage(moduleIcon(kAboutIcon, 32)));
    icon->setGeometry(QRect(dialogRect(11, 12, 0, 0).topLeft(), QSize(32, 32)));

    auto text = [this](const QString& s, QRect r) {
        auto* label = new QLabel(s, this);
        label->setGeometry(r);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    text(QStringLiteral("Arbrix"), dialogRect(40, 12, 135, 9));
    text(QStringLiteral("Release 2.1.0.35"), dialogRect(40, 25, 135, 9));
    text(QStringLiteral("Copyright (C) Corvane. All rights reserved."),
         dialogRect(40, 38, 135, 18));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(dialogRect(129, 74, 50, 14));
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, this, [this] { done(kOk); });
}

void AboutDialog::reject()
{
    done(kCancel);
}

} // namespace arbrix
