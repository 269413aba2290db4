// SPDX-License-Identifier: MIT
#include "studio/dialogs/publishwizard.h"

#include <QAbstractButton>
#include <QLineEdit>

#include "hostcommon/fileutils.h"
#include "platform/appfw/dataexchange.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "studio/dialogs/dialoghelpers.h"
#include "studio/res/ids.h"
#include "studio/res/resources.h"
#include "studio/data/settings.h"

namespace qm::studio {

namespace {

using plat::appfw::PSWIZB_BACK;
using plat::appfw::PSWIZB_FINISH;
using plat::appfw::PSWIZB_NEXT;

// Runs the two pages of the publish wizard and moves their values between the settings, the page
// members and the controls. The sheet's load fills the members before the wizard is shown,
// doDataExchange ties them to the controls, and store copies them out after Finish. On each page,
// clicks lead to updateControls, which works out what is enabled from the radio buttons and check
// box as they stand, not from the members. The destination page checks and tidies its input in
// onWizardFinish, so store sees the cleaned values.
constexpr int kIdDisplayedInText = 1210; // "In the samples, would you like ..."
constexpr int kIdOpenedInText = 1211;    // "When a user double-clicks on a node, ..."
constexpr int kIdCustomisingNote = 1212;

// Accepts null, so a control that item() does not find is passed over.
void enable(QWidget* w, bool on)
{
    if (w)
        w->setEnabled(on);
}

} // namespace

// ---- CPublishPrototypesPage

CPublishPrototypesPage::CPublishPrototypesPage()
    : WizardPage(kPublishSamplesDialog)
{}

bool CPublishPrototypesPage::onInitDialog()
{
    WizardPage::onInitDialog();
    onClick(item(kIdNeedSamplePage), this, [this] { updateControls(); });
    // This button has its own handler because choosing it may also have to move the window choice.
    onClick(item(kIdOwnPage), this, [this] { ownPageChosen(); });
    onClick(item(kIdFrameOfPage), this, [this] { updateControls(); });
    // No click has happened yet, so the enabled state is set once here to match the initial
    // choices.
    updateControls();
    return true;
}

bool CPublishPrototypesPage::onSetActive()
{
    // This is the first page, so it offers Next without Back.
    sheet()->setWizardButtons(PSWIZB_NEXT);
    return true;
}

void CPublishPrototypesPage::doDataExchange(plat::appfw::DataExchange& dx)
{
    dx.ddxCheck(kIdNeedSamplePage, needSamplePage);
    // Only the first button of each radio group is named; the value is the position in the group.
    // For the window group, 0 is kIdNewWindow and 2 is kIdOtherFrame.
    dx.ddxRadio(kIdOwnPage, publishFrameType);
    dx.ddxRadio(kIdNewWindow, appletWindowParam);
}

void CPublishPrototypesPage::updateControls()
{
    const bool pages = isChecked(item(kIdNeedSamplePage));
    const bool frame = isChecked(item(kIdFrameOfPage));
    for (int id : {kIdOwnPage, kIdFrameOfPage, kIdNewWindow, kIdSameWindow, kIdDisplayedInText,
                   kIdOpenedInText, kIdCustomisingNote})
        enable(item(id), pages);
    // Both conditions are needed: with the sample pages switched off, the frame targets stay
    // disabled even if the frame option is still checked.
    for (int id : {kIdOtherFrame, kIdTopWindow})
        enable(item(id), pages && frame);
}

void CPublishPrototypesPage::ownPageChosen()
{
    // Must run before updateControls disables the two frame targets, or a disabled button would
    // remain the chosen one.
    if (isChecked(item(kIdOtherFrame)) || isChecked(item(kIdTopWindow)))
        if (auto* newWindow = qobject_cast<QAbstractButton*>(item(kIdNewWindow)))
            newWindow->setChecked(true);
    updateControls();
}

// ---- CPublishDestinationPage

CPublishDestinationPage::CPublishDestinationPage()
    : WizardPage(kPublishDestinationDialog)
{}

bool CPublishDestinationPage::onInitDialog()
{
    WizardPage::onInitDialog();
    onClick(item(kIdFolder), this, [this] { updateControls(); });
    onClick(item(kIdFtp), this, [this] { updateControls(); });
    onClick(item(kIdBrowse), this, [this] { browse(); });
    updateControls();
    return true;
}

bool CPublishDestinationPage::onSetActive()
{
    sheet()->setWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return true;
}

bool CPublishDestinationPage::onWizardFinish()
{
    // Brings the typed text into the members through doDataExchange; the checks below work on the
    // members.
    if (!updateData(true))
        return false;
    // Trimming comes before the empty check, so a directory of blanks counts as none. The password
    // is left as typed, since blanks may belong to it.
    TrimBlanks(ftpHostName);
    TrimBlanks(ftpUserName);
    TrimBlanks(remoteDirectory);
    TrimBlanks(ftpDirectory);
    // Only a folder destination is held back here. An empty FTP host passes and is reported by
    // FtpTransfer::Connect when the transfer runs.
    if (destinationType == 0 && remoteDirectory.isEmpty()) {
        plat::appfw::messageBox(kIdsNoDirectory);
        if (QWidget* field = item(kIdDirectory))
            field->setFocus();
        return false;
    }
    if (!remoteDirectory.isEmpty())
        MakeFullPath(remoteDirectory); // too long a path stays as typed
    return true;
}

void CPublishDestinationPage::doDataExchange(plat::appfw::DataExchange& dx)
{
    // The folder button comes first in its group, which gives 0 for a folder and 1 for FTP, the
    // same values PublishDestination::type uses.
    dx.ddxRadio(kIdFolder, destinationType);
    dx.ddxText(kIdDirectory, remoteDirectory);
    dx.ddxText(kIdHost, ftpHostName);
    dx.ddxText(kIdUser, ftpUserName);
    dx.ddxText(kIdPassword, ftpPassword);
    dx.ddxText(kIdFtpDirectory, ftpDirectory);
}

void CPublishDestinationPage::updateControls()
{
    // Each button is read by itself, so if neither is checked both sets of fields are disabled.
    const bool folder = isChecked(item(kIdFolder));
    const bool ftp = isChecked(item(kIdFtp));
    enable(item(kIdDirectory), folder);
    enable(item(kIdBrowse), folder);
    for (int id : {kIdHost, kIdUser, kIdPassword, kIdFtpDirectory})
        enable(item(id), ftp);
}

void CPublishDestinationPage::browse()
{
    auto* field = qobject_cast<QLineEdit*>(item(kIdDirectory));
    if (!field)
        return;
    // BrowseForFolder gets the current text as its starting point and writes the choice back into
    // the same string; the field changes only when it answers true.
    QString folder = field->text();
    if (BrowseForFolder(folder, this, plat::appfw::loadString(kIdsPublishBrowseTitle)))
        field->setText(folder);
}

// ---- CPublishWizardDlg

CPublishWizardDlg::CPublishWizardDlg(QWidget* parent)
    : WizardSheet(kIdsPublishCaption, parent)
    , m_samples(new CPublishPrototypesPage)
    , m_destination(new CPublishDestinationPage)
{
    // The order matters: the samples page offers only Next and the destination page has Finish, so
    // the destination page must come last.
    addPage(m_samples);
    addPage(m_destination);
}

// Call this before the wizard is shown, as it sets only the page members and not the controls.
void CPublishWizardDlg::load(const StudioSettings& from, const QString& password)
{
    m_samples->needSamplePage = from.needSamplePage ? 1 : 0;
    m_samples->publishFrameType = from.publishFrameType;
    m_samples->appletWindowParam = from.appletWindowParam;
    // The setting is a yes or no value, while the radio exchange needs an index, so it is turned
    // into exactly 0 or 1.
    m_destination->destinationType = from.publishDestinationType ? 1 : 0;
    m_destination->remoteDirectory = from.remoteDirectory;
    m_destination->ftpHostName = from.ftpHostName;
    m_destination->ftpUserName = from.ftpUserName;
    m_destination->ftpPassword = password;
    m_destination->ftpDirectory = from.ftpDirectory;
}

// Copies whatever the members hold without checking how the wizard ended, so the caller must call
// it only after Finish.
void CPublishWizardDlg::store(StudioSettings& into, QString& password) const
{
    into.needSamplePage = m_samples->needSamplePage != 0;
    into.publishFrameType = m_samples->publishFrameType;
    into.appletWindowParam = m_samples->appletWindowParam;
    into.publishDestinationType = m_destination->destinationType != 0;
    into.remoteDirectory = m_destination->remoteDirectory;
    into.ftpHostName = m_destination->ftpHostName;
    into.ftpUserName = m_destination->ftpUserName;
    // The password goes back through its own parameter and is not written into the settings here.
    password = m_destination->ftpPassword;
    into.ftpDirectory = m_destination->ftpDirectory;
}

} // namespace qm::studio
