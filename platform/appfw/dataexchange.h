// SPDX-License-Identifier: MIT
// Dialog data exchange: one doDataExchange() moves values between members and the controls of a
// dialog or form, both ways. Loading writes under QSignalBlocker, so no program change looks
// like the user's; saving validates, and a failed validation shows its message, puts the focus
// on the field and ends the exchange (updateData() answers false).
//
//   void MyDialog::doDataExchange(DataExchange& dx) {
//       dx.ddxText(1046, m_text);
//       dx.ddxCheck(1229, m_applyToAll);
//       dx.ddxControl(1020, m_arx);          // binds the wrapper to the form's control once
//   }
#pragma once

#include <QString>

class QWidget;

namespace plat::ole {
class EmbeddedControl;
}

namespace plat::appfw {

class DialogFace;

// A wrapper that drives an embedded control of a dialog (the control wrapper, say). The
// exchange binds it on the first ddxControl; later exchanges leave it alone.
class BindableControl {
public:
    virtual ~BindableControl() = default;
    // Takes the dialog's control: its embedding (owned by the dialog, which outlives the
    // binding) and the widget that shows it.
    virtual void bindControl(plat::ole::EmbeddedControl& control, QWidget* widget) = 0;
    // Whether bindControl has run.
    virtual bool isBound() const = 0;
};

class DataExchange {
public:
    DataExchange(DialogFace& face, bool saveAndValidate)
        : m_face(face)
        , m_save(saveAndValidate)
    {}
    bool isSaving() const { return m_save; }
    DialogFace& face() const { return m_face; }

    // Edit or static text. The int form validates a whole number ("Please enter an integer.").
    void ddxText(int id, QString& value);
    void ddxText(int id, int& value);
    // Check box: 0, 1 or 2 (indeterminate).
    void ddxCheck(int id, int& value);
    // The first radio button of a group: the index of the checked one in the group, -1 when none.
    void ddxRadio(int id, int& value);
    // Combo box: the index of the selected item, -1 when none.
    void ddxCbIndex(int id, int& value);
    // Binds `wrapper` to the ActiveX control `id` when it is not bound yet; throws
    // ResourceException when the face has no such control (it failed or is missing).
    void ddxControl(int id, BindableControl& wrapper);

    // Ends a failed validation of control `id`: shows `message`, focuses the control and throws
    // UserException (which updateData() turns into false).
    [[noreturn]] void fail(int id, const QString& message);

private:
    DialogFace& m_face;
    bool m_save;
};

} // namespace plat::appfw
