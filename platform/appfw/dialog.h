// SPDX-License-Identifier: MIT
// Dialogs from dialog layouts (resources.h). DialogFace builds a layout's controls as widgets
// into any parent widget (a Dialog, a form view); Dialog is a QDialog made from a layout id.
//
//   class FindDialog : public plat::appfw::Dialog {
//   public:
//       explicit FindDialog(QWidget* parent) : Dialog(163, parent) {}
//       QString text;
//   protected:
//       void doDataExchange(DataExchange& dx) override { dx.ddxText(1001, text); }
//   };
//   FindDialog dlg(frame);
//   if (dlg.doModal() == IDOK) find(dlg.text);
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "platform/appfw/resources.h"
#include "platform/com/types.h"

class QAbstractButton;
class QButtonGroup;

namespace plat::ole {
class EmbeddedControl;
}

namespace plat::appfw {

class DataExchange;

// Style bits the face reads from a layout's controls.
inline constexpr std::uint32_t SS_CENTER = 0x1;
inline constexpr std::uint32_t SS_RIGHT = 0x2;
inline constexpr std::uint32_t SS_NOPREFIX = 0x80;
inline constexpr std::uint32_t ES_CENTER = 0x1;
inline constexpr std::uint32_t ES_RIGHT = 0x2;
inline constexpr std::uint32_t ES_MULTILINE = 0x4;
inline constexpr std::uint32_t ES_PASSWORD = 0x20;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x80;
inline constexpr std::uint32_t ES_READONLY = 0x800;
inline constexpr std::uint32_t BS_3STATE = 0x5;
inline constexpr std::uint32_t BS_AUTO3STATE = 0x6;
inline constexpr std::uint32_t CBS_SIMPLE = 0x1;
inline constexpr std::uint32_t CBS_DROPDOWN = 0x2;
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 0x3;
inline constexpr std::uint32_t TBS_VERT = 0x2;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;

// The widgets of one dialog layout inside a parent widget. The parent owns the widgets; the face
// owns the embeddings of ActiveX controls and closes them when it goes, so it must not outlive
// the parent.
class DialogFace {
public:
    // Makes the widget of a Custom control (parented to `parent`), or null to leave a gap.
    using CustomFactory = std::function<QWidget*(const DialogControl& control, QWidget* parent)>;

    explicit DialogFace(QWidget* parent);
    ~DialogFace();
    DialogFace(const DialogFace&) = delete;
    DialogFace& operator=(const DialogFace&) = delete;

    // Makes every control of `layout` as a child of the parent at its dluRect, in layout order
    // (which is the tab order): Static QLabel, Picture QLabel with bitmap `resource` of
    // `resources` (null: the program's table), GroupBox QGroupBox, PushButton/DefPushButton
    // QPushButton, CheckBox QCheckBox, RadioButton QRadioButton (one exclusive group from each
    // `group` radio button to the next control that is not one), Edit QLineEdit (ES_MULTILINE:
    // QPlainTextEdit), ComboBox QComboBox, ListBox QListWidget, Slider QSlider, ActiveX a host
    // widget with the control made by class id and its `initData` loaded (empty: InitNew),
    // Custom through `custom`. Answers S_OK, or the first failure of an ActiveX control (whose
    // host widget stays empty; the other controls are made). Building twice answers
    // E_UNEXPECTED.
    HRESULT build(const DialogTemplate& layout, const ResourceTable* resources = nullptr,
                  CustomFactory custom = {});

    QWidget* parent() const { return m_parent; }
    // The layout built (null before build()).
    const DialogTemplate* layout() const { return m_layout.get(); }
    // The widget of control `id` (the first with that id); null when none. For an ActiveX
    // control it is the host widget the control fills. Owned by the parent.
    QWidget* item(int id) const;
    // The layout entry of control `id`; null when none.
    const DialogControl* control(int id) const;
    // The embedding of ActiveX control `id`; null when there is none or it failed. Owned by
    // the face.
    plat::ole::EmbeddedControl* embedded(int id) const;
    // The radio buttons of the group that starts at control `firstId`, in layout order; empty
    // when `firstId` is not a radio button.
    std::vector<QAbstractButton*> radioGroup(int firstId) const;

private:
    QWidget* makeWidget(const DialogControl& c, const ResourceTable& resources,
                        const CustomFactory& custom, HRESULT& failure);

    QPointer<QWidget> m_parent;
    std::unique_ptr<DialogTemplate> m_layout;
    std::vector<QPointer<QWidget>> m_widgets; // one per layout control, in order
    std::map<int, std::unique_ptr<plat::ole::EmbeddedControl>> m_embedded;
    std::vector<std::vector<QAbstractButton*>> m_radioGroups;
    QButtonGroup* m_buttonGroup = nullptr; // the group radio buttons join now (the parent's)
};

// A QDialog made from a dialog layout. The controls exist from doModal()/create() on; the
// buttons IDOK and IDCANCEL run onOK() and onCancel(), and so do Enter on the default button,
// Escape and the window's close button.
class Dialog : public QDialog {
public:
    // From layout `templateId` of the program's table.
    explicit Dialog(unsigned templateId, QWidget* parent = nullptr);
    // From a layout the caller gives (copied).
    explicit Dialog(const DialogTemplate& layout, QWidget* parent = nullptr);
    ~Dialog() override;

    // Builds the face, runs onInitDialog() and the modal loop. Answers the code given to
    // endDialog() (IDOK 1, IDCANCEL 2 or a button id), or -1 when the layout is missing.
    int doModal();
    // Builds the face and runs onInitDialog() without showing the dialog (show() it then).
    // Answers false when the layout is missing or was built already.
    bool create();
    // Ends the dialog with `result` (modal: doModal answers it; modeless: the dialog hides).
    void endDialog(int result);

    // Runs doDataExchange: loading the controls (`saveAndValidate` false) or saving them into
    // the members. A failed validation answers false (its message was shown).
    bool updateData(bool saveAndValidate = true);

    QWidget* item(int id) const { return m_face.item(id); }
    DialogFace& face() { return m_face; }
    const DialogFace& face() const { return m_face; }

protected:
    // After the controls are made: loads them (updateData(false)). Answers true.
    virtual bool onInitDialog();
    // updateData(true); on success endDialog(IDOK).
    virtual void onOK();
    // endDialog(IDCANCEL).
    virtual void onCancel();
    // Moves the dialog's members to and from its controls; the default does nothing.
    virtual void doDataExchange(DataExchange& dx);
    // Makes the widget of a Custom control; the default makes none.
    virtual QWidget* createCustomControl(const DialogControl& control, QWidget* parent);

    void accept() override;
    void reject() override;

private:
    bool buildFace();

    DialogFace m_face;
    unsigned m_templateId = 0;
    std::unique_ptr<DialogTemplate> m_layout;
    bool m_built = false;
};

} // namespace plat::appfw
