// SPDX-License-Identifier: MIT
#include "studio/dialogs/aboutdialog.h"

#include <QLabel>
#include <QPixmap>

#include "hostcommon/staticlink.h"
#include "hostcommon/versionutils.h"
#include "platform/appfw/format.h"
#include "platform/appfw/resources.h"
#include "studio/res/ids.h"
#include "studio/res/resources.h"

namespace qm {

using studio::kIdsAboutUrl;
using studio::kIdsVersionLine;

namespace {
// Fills the about box from a program file's version record and from string resources. The
// constructor keeps the file name, createCustomControl supplies the link widget for its control
// number, and link() finds that widget again by the same number. onInitDialog then sets the texts,
// the link's address and the picture. Each control is looked up with a checked cast, so one that
// is absent or of another type is skipped.
constexpr int kVersionText = 1152;
constexpr int kLegalText = 1153;
constexpr int kLink = 1154;
} // namespace

AboutDialog::AboutDialog(QWidget* parent, QString programFile)
    : plat::appfw::Dialog(studio::kAboutDialog, parent)
    , m_programFile(std::move(programFile))
{}

CStaticLink* AboutDialog::link() const
{
    return dynamic_cast<CStaticLink*>(item(kLink));
}

QWidget* AboutDialog::createCustomControl(const plat::appfw::DialogControl& control,
                                          QWidget* parent)
{
    // Null for every other control: only the link gets a widget of its own from here.
    if (control.id != kLink)
        return nullptr;
    return new CStaticLink(QString::fromUtf8(control.text), parent);
}

bool AboutDialog::onInitDialog()
{
    const ModuleVersion self = GetModuleVersion(m_programFile);
    if (auto* version = qobject_cast<QLabel*>(item(kVersionText)))
        version->setText(plat::appfw::formatString1(plat::appfw::loadString(kIdsVersionLine),
                                                    FormatFileVersion(self)));
    QString legal;
    GetModuleVersionString(self, "LegalCopyright", legal);
    if (auto* notice = qobject_cast<QLabel*>(item(kLegalText)))
        notice->setText(legal);
    if (CStaticLink* l = link())
        l->setUrl(plat::appfw::loadString(kIdsAboutUrl));

    // The picture shows the program icon, which lives among the icons rather than the bitmaps.
    const QImage* icon = plat::appfw::programResources().icon(studio::kMainFrame);
    // The icon pointer is tested as well because it is dereferenced below; without an icon the
    // label keeps its present content.
    if (auto* picture = qobject_cast<QLabel*>(item(-1)); picture && icon)
        picture->setPixmap(QPixmap::fromImage(*icon));

    return plat::appfw::Dialog::onInitDialog();
}

} // namespace qm
