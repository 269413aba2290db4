// SPDX-License-Identifier: MIT
// Wizards: a QWizard whose pages are dialog layouts. Each page builds its layout's controls, moves
// its values with doDataExchange, and says which of Back, Next and Finish it shows.
//
//   class NamePage : public plat::appfw::WizardPage {
//   public:
//       NamePage() : WizardPage(172) {}
//       QString name;
//   protected:
//       bool onSetActive() override { sheet()->setWizardButtons(PSWIZB_NEXT); return true; }
//       void doDataExchange(DataExchange& dx) override { dx.ddxText(1001, name); }
//   };
//   WizardSheet sheet(233, frame);
//   auto* page = new NamePage;
//   sheet.addPage(page);               // the sheet owns its pages
//   page->name = previousName;         // loaded into the controls when the page first shows
//   if (sheet.doModal() == ID_WIZFINISH) use(page->name);
#pragma once

#include <QWizard>
#include <QWizardPage>

#include "platform/appfw/dialog.h"
#include "platform/appfw/messagebox.h"

namespace plat::appfw {

class DataExchange;
class WizardSheet;

// The buttons a page shows (combined with |), and the answer of a finished wizard.
inline constexpr unsigned PSWIZB_BACK = 0x1;
inline constexpr unsigned PSWIZB_NEXT = 0x2;
inline constexpr unsigned PSWIZB_FINISH = 0x4;
inline constexpr int ID_WIZFINISH = 12325;

// One page: the controls of a dialog layout, made when the page joins a sheet and loaded from
// the page's members when it is first shown.
class WizardPage : public QWizardPage {
public:
    explicit WizardPage(unsigned templateId);
    ~WizardPage() override;

    QWidget* item(int id) const { return m_face.item(id); }
    DialogFace& face() { return m_face; }
    // Runs doDataExchange: loading the controls or saving them into the members. A failed
    // validation answers false (its message was shown).
    bool updateData(bool saveAndValidate = true);
    // The sheet the page is on (null before addPage).
    WizardSheet* sheet() const;

    // Called by the sheet: when the page is shown (the default shows Back and Next, or Back and
    // Finish on the last page, and answers true); on Next and on Finish (the defaults save the
    // page's values, answering false to stay on the page); on Back (the default answers true).
    virtual bool onSetActive();
    virtual bool onWizardNext();
    virtual bool onWizardBack();
    virtual bool onWizardFinish();

protected:
    // When the page is first shown, before onSetActive: loads the controls (updateData(false)).
    // Answers true.
    virtual bool onInitDialog();
    virtual void doDataExchange(DataExchange& dx);

    bool validatePage() override;
    // Going back keeps what the page shows.
    void cleanupPage() override {}

private:
    friend class WizardSheet;
    bool build();

    DialogFace m_face;
    unsigned m_templateId;
    bool m_built = false;
    bool m_initialized = false;
};

// The sheet: caption from the string table, pages in the order added, Cancel always shown. The
// page's layout gives the size of the page area.
class WizardSheet : public QWizard {
public:
    explicit WizardSheet(unsigned captionId, QWidget* parent = nullptr);
    ~WizardSheet() override;

    // Adds `page` (the sheet owns it) and makes its controls; false when its layout is missing
    // (the page is deleted then).
    bool addPage(WizardPage* page);
    // The buttons of the current page (PSWIZB_ flags): Back is disabled without its flag, Next
    // and Finish are shown only with theirs (Finish in Next's place).
    void setWizardButtons(unsigned flags);
    unsigned wizardButtons() const { return m_buttons; }

    // Shows the sheet on its first page and runs it: ID_WIZFINISH when it ended with Finish,
    // IDCANCEL otherwise.
    int doModal();
    // Shows the sheet on its first page without a loop of its own (tests drive it by its
    // buttons); the answer is then wizardResult().
    void showModeless();
    int wizardResult() const { return result() == QDialog::Accepted ? ID_WIZFINISH : IDCANCEL; }

    // Presses a button as the user would (does nothing when it is hidden or disabled).
    void pressButton(QWizard::WizardButton which);

    WizardPage* currentWizardPage() const;

protected:
    void done(int result) override;

private:
    friend class WizardPage;
    // Back to the first page, each page to be loaded again when it shows.
    void start();
    void activate(int id);
    void goBack();
    void applyButtons();

    unsigned m_buttons = PSWIZB_BACK | PSWIZB_NEXT;
    bool m_finishing = false;
    QSize m_pageSize;
};

} // namespace plat::appfw
