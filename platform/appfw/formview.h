// SPDX-License-Identifier: MIT
// A form view: a view whose face is a dialog layout (its controls, ActiveX controls embedded with
// their initial property streams), exchanging data like a dialog. A form view never scrolls: it
// follows its frame's size.
//
//   class TreeView : public plat::appfw::FormView {
//   public:
//       TreeView() : FormView(101) {}
//       void doDataExchange(DataExchange& dx) override { dx.ddxControl(1020, m_arx); }
//   };
#pragma once

#include <memory>

#include <QPointer>

#include "platform/appfw/view.h"

namespace plat::appfw {

class DataExchange;
class DialogFace;

class FormView : public View {
public:
    // A form from dialog layout `dialogId` of the program's resources; the face is built by
    // onCreate(), which the template calls before the document is made new or loaded.
    explicit FormView(unsigned dialogId, QWidget* parent = nullptr);
    ~FormView() override;

    unsigned dialogId() const { return m_dialogId; }
    // Builds the controls of the layout (once). False (the view cannot be made) when the layout
    // is missing or an ActiveX control could not be made.
    bool createFace();
    // The built face, null before createFace.
    DialogFace* face() const { return m_face.get(); }
    // The control `id`, null when none.
    QWidget* item(int id) const;

    // Moves data between the members and the controls (saving validates); false when a
    // validation failed.
    bool updateData(bool saveAndValidate = true);
    // The exchanges of this form. Default: none.
    virtual void doDataExchange(DataExchange& dx);

    // Builds the face (createFace()).
    bool onCreate() override;
    // updateData(false).
    void onInitialUpdate() override;
    // Activated: the focus returns to the control that had it, else goes to the first control
    // that takes it. Deactivated: remembers the control that has it.
    void onActivateView(bool activate, View* activated, View* deactivated) override;
    // The layout's size in pixels.
    QSize sizeHint() const override;

private:
    unsigned m_dialogId;
    std::unique_ptr<DialogFace> m_face;
    QPointer<QWidget> m_lastFocus;
};

} // namespace plat::appfw
