// SPDX-License-Identifier: MIT
#include "platform/appfw/wizard.h"

#include <QAbstractButton>
#include <QPushButton>

#include "platform/appfw/dataexchange.h"
#include "platform/appfw/dialogunits.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/format.h"
#include "platform/appfw/messagebox.h"

namespace plat::appfw {

// ---- WizardPage

WizardPage::WizardPage(unsigned templateId)
    : m_face(this)
    , m_templateId(templateId)
{}

WizardPage::~WizardPage() = default;

bool WizardPage::build()
{
    if (m_built)
        return true;
    const DialogTemplate* layout = programResources().dialog(m_templateId);
    if (!layout)
        return false;
    m_built = true;
    setFixedSize(dluToPixelsX(layout->cx), dluToPixelsY(layout->cy));
    // A failure here makes addPage delete the page, just as a missing layout does.
    return SUCCEEDED(m_face.build(*layout));
}

bool WizardPage::updateData(bool saveAndValidate)
{
    DataExchange dx(m_face, saveAndValidate);
    try {
        // A failed validation leaves by exception, which skips the rest of the exchange. Members
        // saved before the throw keep their new values.
        doDataExchange(dx);
    } catch (const UserException&) {
        return false;
    }
    return true;
}

WizardSheet* WizardPage::sheet() const
{
    // Null too when the page sits in a QWizard that is not a WizardSheet.
    return dynamic_cast<WizardSheet*>(wizard());
}

bool WizardPage::onSetActive()
{
    WizardSheet* s = sheet();
    if (!s)
        return true;
    // QWizard lists its ids in ascending order, so the last one is the final page. With ids 0, 1
    // and 2, page 2 gets Back and Finish (0x5), the others Back and Next (0x3).
    const bool last = s->pageIds().isEmpty() || s->pageIds().back() == s->currentId();
    s->setWizardButtons(PSWIZB_BACK | (last ? PSWIZB_FINISH : PSWIZB_NEXT));
    return true;
}

bool WizardPage::onWizardNext()
{
    return updateData(true);
}

bool WizardPage::onWizardBack()
{
    return true;
}

bool WizardPage::onWizardFinish()
{
    return updateData(true);
}

bool WizardPage::onInitDialog()
{
    updateData(false);
    return true;
}

void WizardPage::doDataExchange(DataExchange&) {}

bool WizardPage::validatePage()
{
    WizardSheet* s = sheet();
    // Qt calls this one hook for both Next and Finish; the flag that done() sets tells them apart.
    return s && s->m_finishing ? onWizardFinish() : onWizardNext();
}

// ---- WizardSheet

WizardSheet::WizardSheet(unsigned captionId, QWidget* parent)
    : QWizard(parent)
{
    setWindowTitle(loadString(captionId));
    // The pages draw their own texts: no banner, no side picture, no help button.
    setWizardStyle(QWizard::ClassicStyle);
    setOptions(QWizard::WizardOptions());
    setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                     QWizard::FinishButton, QWizard::CancelButton});
    // Back asks the page first; going back never runs the page's validation.
    QAbstractButton* back = button(QWizard::BackButton);
    // Qt's own connection would go back without asking the page, so it is cut before goBack takes
    // its place.
    QObject::disconnect(back, nullptr, this, nullptr);
    QObject::connect(back, &QAbstractButton::clicked, this, [this] { goBack(); });
    // Next, Back and restart all emit this signal, so one connection prepares the page in each
    // case.
    QObject::connect(this, &QWizard::currentIdChanged, this, [this](int id) { activate(id); });
}

WizardSheet::~WizardSheet() = default;

bool WizardSheet::addPage(WizardPage* page)
{
    // Built before it joins the wizard, so a page without controls never gets an id.
    if (!page->build()) {
        delete page;
        return false;
    }
    QWizard::addPage(page);
    return true;
}

void WizardSheet::setWizardButtons(unsigned flags)
{
    m_buttons = flags;
    applyButtons();
}

void WizardSheet::applyButtons()
{
    QAbstractButton* back = button(QWizard::BackButton);
    QAbstractButton* next = button(QWizard::NextButton);
    QAbstractButton* finish = button(QWizard::FinishButton);
    back->setVisible(true);
    // The flag alone is not enough: on the start page Back stays disabled even with PSWIZB_BACK
    // set.
    back->setEnabled((m_buttons & PSWIZB_BACK) && currentId() != startId());
    const bool showFinish = (m_buttons & PSWIZB_FINISH) != 0;
    // Finish wins when both flags are set: 0x6 hides Next and shows Finish.
    next->setVisible(!showFinish && (m_buttons & PSWIZB_NEXT));
    // nextId() is -1 when no page follows, so a visible Next is greyed there.
    next->setEnabled(nextId() != -1);
    finish->setVisible(showFinish);
    finish->setEnabled(showFinish);
    if (auto* b = qobject_cast<QPushButton*>(showFinish ? finish : next))
        b->setDefault(true);
}

void WizardSheet::activate(int id)
{
    auto* p = dynamic_cast<WizardPage*>(page(id));
    // Qt sends -1 when the wizard is reset, and no page has that id.
    if (!p)
        return;
    if (!p->m_initialized) {
        p->m_initialized = true;
        p->onInitDialog();
    }
    p->onSetActive();
    // Applied again because an overridden onSetActive may set no flags; the flags of the previous
    // page then stay in force.
    applyButtons();
}

void WizardSheet::goBack()
{
    WizardPage* p = currentWizardPage();
    if (!p || p->onWizardBack())
        back();
}

void WizardSheet::start()
{
    m_finishing = false;
    // Until the user finishes, wizardResult() must answer IDCANCEL, also when an earlier run ended
    // with Finish.
    setResult(QDialog::Rejected);
    // Cleared before restart(), which activates the first page at once and would otherwise skip
    // its onInitDialog.
    for (int id : pageIds())
        if (auto* p = dynamic_cast<WizardPage*>(page(id)))
            p->m_initialized = false;
    restart(); // shows the first page, which activate() prepares
}

int WizardSheet::doModal()
{
    start();
    return exec() == QDialog::Accepted ? ID_WIZFINISH : IDCANCEL;
}

void WizardSheet::showModeless()
{
    start();
    show();
}

void WizardSheet::pressButton(QWizard::WizardButton which)
{
    QAbstractButton* b = button(which);
    // isVisible() is also false while the sheet itself is hidden, so a press works only once the
    // sheet is shown.
    if (b && b->isVisible() && b->isEnabled())
        b->click();
}

WizardPage* WizardSheet::currentWizardPage() const
{
    return dynamic_cast<WizardPage*>(currentPage());
}

void WizardSheet::done(int result)
{
    // Set before the base call, because QWizard::done validates the current page on Accepted and
    // validatePage reads this flag.
    m_finishing = result == QDialog::Accepted;
    QWizard::done(result);
    // The page may have refused and kept the sheet open; a later Next must then run onWizardNext
    // again.
    m_finishing = false;
}

} // namespace plat::appfw
