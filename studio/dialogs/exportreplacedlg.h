// SPDX-License-Identifier: MIT
// Dialog 207 "Export XML": asks whether an existing file is replaced, with "Apply To All" for the
// files that follow.
//
//   ExportReplaceAnswer a = askExportReplace(text);   // Yes/No and the check box
#pragma once

#include <QString>

#include "platform/appfw/dialog.h"
#include "studio/res/resources.h"

namespace qm::studio {

// How the user answered for one file that exists already.
struct ExportReplaceAnswer {
    bool replace = false;    // Yes
    bool applyToAll = false; // "Apply To All" was ticked
};

inline constexpr int kExportReplaceText = 1230;
inline constexpr int kExportReplaceApplyToAll = 1229;

class CExportReplaceDlg : public plat::appfw::Dialog {
public:
    // `text` is the question shown.
    explicit CExportReplaceDlg(const QString& text, QWidget* parent = nullptr);

    QString m_text;
    int m_applyToAll = 0; // the check box, 1 when ticked

protected:
    void doDataExchange(plat::appfw::DataExchange& dx) override;
    // No (button 2) keeps the check box's state too, as Yes does.
    void onCancel() override;
};

// Shows the dialog modally over the main window: Yes (IDOK) replaces; either button reports the
// check box.
ExportReplaceAnswer askExportReplace(const QString& text);

} // namespace qm::studio
