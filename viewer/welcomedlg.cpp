// SPDX-License-Identifier: MIT
#include "viewer/welcomedlg.h"

#include <QAbstractButton>

#include "platform/appfw/dataexchange.h"
#include "viewer/app.h"
#include "viewer/res/resources.h"

namespace qm::viewer {

// Carries the check box over to the application's setting. A click reads the box into m_dontShow
// through updateData and doDataExchange, then stores the opposite: 1, a checked box, turns the
// welcome window off. Without an application only the field changes.
CWelcomeDialog::CWelcomeDialog(QWidget* parent)
    : qm::CBitmapDialog(kWelcomeDialog, kWelcomeBitmap, parent)
{}

bool CWelcomeDialog::onInitDialog()
{
    if (auto* box = qobject_cast<QAbstractButton*>(item(kWelcomeDontShow)))
        QObject::connect(box, &QAbstractButton::clicked, this, [this] { onDontShowClicked(); });
    return qm::CBitmapDialog::onInitDialog();
}

void CWelcomeDialog::doDataExchange(plat::appfw::DataExchange& dx)
{
    dx.ddxCheck(kWelcomeDontShow, m_dontShow);
}

void CWelcomeDialog::onDontShowClicked()
{
    updateData(true);
    if (CDrifterApp* app = CDrifterApp::instance())
        app->SetShowWelcome(m_dontShow == 0);
}

} // namespace qm::viewer
