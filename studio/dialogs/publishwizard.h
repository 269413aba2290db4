// SPDX-License-Identifier: MIT
// The publish wizard: what to publish (the sample pages and how they show the tree) and where (a
// folder or an FTP server). The pages take their values from the settings and give them back
// only when the wizard ends with Finish.
//
//   CPublishWizardDlg wizard(mainWindow);
//   wizard.load(settings(), publishPassword());
//   if (wizard.doModal() == plat::appfw::ID_WIZFINISH)
//       wizard.store(settings(), publishPassword());
#pragma once

#include <QString>

#include "platform/appfw/wizard.h"

namespace qm::studio {

struct StudioSettings;

// "Web Page Samples" (172): the sample pages, the frame type and where a node's URL opens.
class CPublishPrototypesPage : public plat::appfw::WizardPage {
public:
    static constexpr int kIdNeedSamplePage = 1047;
    static constexpr int kIdOwnPage = 1146;
    static constexpr int kIdFrameOfPage = 1147;
    static constexpr int kIdNewWindow = 1148;
    static constexpr int kIdSameWindow = 1149;
    static constexpr int kIdOtherFrame = 1150;
    static constexpr int kIdTopWindow = 1151;

    CPublishPrototypesPage();

    int needSamplePage = 1;
    int publishFrameType = 0;  // 0 its own page, 1 a frame of a page
    int appletWindowParam = 0; // 0 new window, 1 same window, 2 other frame, 3 top window

protected:
    bool onInitDialog() override;
    bool onSetActive() override;
    void doDataExchange(plat::appfw::DataExchange& dx) override;

private:
    // Enables the radio buttons and texts while the pages are wanted; the two frame targets
    // only with a frame of a page.
    void updateControls();
    // "Its own page" chosen: a frame target falls back to a new window.
    void ownPageChosen();
};

// "Publish Destination" (169): a folder, or an FTP server with its login and directory.
class CPublishDestinationPage : public plat::appfw::WizardPage {
public:
    static constexpr int kIdFolder = 1030;
    static constexpr int kIdFtp = 1031;
    static constexpr int kIdDirectory = 1040;
    static constexpr int kIdBrowse = 1042;
    static constexpr int kIdHost = 1032;
    static constexpr int kIdUser = 1037;
    static constexpr int kIdPassword = 1038;
    static constexpr int kIdFtpDirectory = 1034;

    CPublishDestinationPage();

    int destinationType = 1; // 0 a folder, 1 FTP
    QString remoteDirectory;
    QString ftpHostName;
    QString ftpUserName;
    QString ftpPassword;
    QString ftpDirectory;

protected:
    bool onInitDialog() override;
    bool onSetActive() override;
    // Trims the host, the user and both directories; a folder copy without a directory shows
    // string 232 and stays; the folder is then made a full path.
    bool onWizardFinish() override;
    void doDataExchange(plat::appfw::DataExchange& dx) override;

private:
    // The folder's field and button, or the four FTP fields, by the chosen radio button.
    void updateControls();
    // Asks for a folder (string 231) starting at the directory's text and puts it there.
    void browse();
};

// The wizard (caption 233) with its two pages.
class CPublishWizardDlg : public plat::appfw::WizardSheet {
public:
    explicit CPublishWizardDlg(QWidget* parent = nullptr);

    CPublishPrototypesPage& samplesPage() { return *m_samples; }
    CPublishDestinationPage& destinationPage() { return *m_destination; }

    // Fills the pages from `from` and the password of the run.
    void load(const StudioSettings& from, const QString& password);
    // Takes the pages' values into `into` and `password`.
    void store(StudioSettings& into, QString& password) const;

private:
    CPublishPrototypesPage* m_samples;
    CPublishDestinationPage* m_destination;
};

} // namespace qm::studio
