// SPDX-License-Identifier: MIT
#include "studio/dialogs/exportreplacedlg.h"

#include "platform/appfw/application.h"
#include "platform/appfw/dataexchange.h"
#include "platform/appfw/mdiframe.h"
#include "platform/appfw/messagebox.h"

namespace qm::studio {

// Asks one question with a check box and returns both answers by value. askExportReplace runs the
// dialog over the main window, or without a parent when there is no application object, and reads
// m_applyToAll after it closes. doDataExchange ties the members to the controls.
CExportReplaceDlg::CExportReplaceDlg(const QString& text, QWidget* parent)
    : Dialog(kExportReplaceDialog, parent)
    , m_text(text)
{}

void CExportReplaceDlg::doDataExchange(plat::appfw::DataExchange& dx)
{
    Dialog::doDataExchange(dx);
    dx.ddxText(kExportReplaceText, m_text);
    dx.ddxCheck(kExportReplaceApplyToAll, m_applyToAll);
}

void CExportReplaceDlg::onCancel()
{
    // Must come before the base call, which ends the dialog.
    updateData(true);
    Dialog::onCancel();
}

ExportReplaceAnswer askExportReplace(const QString& text)
{
    auto* app = plat::appfw::Application::instance();
    CExportReplaceDlg dialog(text, app ? app->mainWindow() : nullptr);
    const int result = dialog.doModal();
    return {result == plat::appfw::IDOK, dialog.m_applyToAll != 0};
}

} // namespace qm::studio
