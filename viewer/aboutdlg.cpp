// SPDX-License-Identifier: MIT
#include "viewer/aboutdlg.h"

#include <QLabel>

#include "hostcommon/staticlink.h"
#include "hostcommon/versionutils.h"
#include "platform/appfw/format.h"
#include "platform/appfw/resources.h"
#include "viewer/app.h"
#include "viewer/res/resources.h"

namespace qm::viewer {

// Fills the about box from a file's version record and wires its two web links.
// createCustomControl makes the link widgets for the two link ids; onInitDialog finds them again
// through link() and gives each an address and an opener, then lets the base class finish.
CAboutDialog::CAboutDialog(QWidget* parent, QString programFile)
    : qm::CBitmapDialog(kAboutDialog, kAboutBitmap, parent)
    , m_programFile(std::move(programFile))
{}

CStaticLink* CAboutDialog::link(int id) const
{
    // The cast also gives null when the id belongs to a control that is not a link.
    return dynamic_cast<CStaticLink*>(item(id));
}

QWidget* CAboutDialog::createCustomControl(const plat::appfw::DialogControl& control,
                                           QWidget* parent)
{
    if (control.id != kAboutLinkHome && control.id != kAboutLinkHelp)
        return nullptr;
    return new CStaticLink(QString::fromUtf8(control.text), parent);
}

bool CAboutDialog::onInitDialog()
{
    ModuleVersion self = GetModuleVersion(m_programFile);
    if (auto* version = qobject_cast<QLabel*>(item(kAboutVersionText)))
        version->setText(plat::appfw::formatString1(plat::appfw::loadString(kIdsVersionLine),
                                                    FormatFileVersion(self, kIdsVersionFormat)));
    QString legal;
    GetModuleVersionString(self, "LegalCopyright", legal);
    if (auto* notice = qobject_cast<QLabel*>(item(kAboutLegalText)))
        notice->setText(legal);
    FreeModuleVersion(self);

    // Both links open through the application's browser access.
    const std::pair<int, unsigned> links[] = {{kAboutLinkHome, kIdsWebHome},
                                              {kAboutLinkHelp, kIdsWebHelpHome}};
    for (const auto& [id, urlString] : links) {
        if (CStaticLink* l = link(id)) {
            l->setUrl(plat::appfw::loadString(urlString));
            // The application is looked up when the link is opened, not captured here; without one
            // the opener answers 0.
            l->setOpener([](const QString& url) {
                CDrifterApp* app = CDrifterApp::instance();
                return app ? app->OpenLinkThroughApp(url) : 0;
            });
        }
    }
    return qm::CBitmapDialog::onInitDialog();
}

} // namespace qm::viewer
