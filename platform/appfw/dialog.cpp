// SPDX-License-Identifier: MIT
#include "platform/appfw/dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcutEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "platform/appfw/dataexchange.h"
#include "platform/appfw/dialogunits.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/com/persist.h"
#include "platform/ole/embeddedcontrol.h"

namespace plat::appfw {

namespace {

// Builds dialogs out of layout tables and runs them. A Dialog finds its layout, has its DialogFace
// turn the controls into child widgets on the first doModal() or create(), and then moves data
// between members and controls through doDataExchange(). The face keeps its own copy of the layout
// and a widget list with the same indexes, which is how the lookups by id work. The OK and Cancel
// buttons, Enter and Escape lead to onOK() and onCancel(), and from there to endDialog(). One
// shared event filter handles label mnemonics for dialogs docked in a main window.
QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// "&Name" shown without its mnemonic marker ("&&" is a plain '&').
QString withoutMnemonic(const QString& text)
{
    // The character after a marker is copied without being examined, so "R&&D &List" becomes "R&D
    // List". A '&' at the very end has nothing to mark and is kept.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// Steps over "&&" as a pair, so that its second '&' is not taken for a marker: "R&&D" answers
// false, "R&&&D" true. A lone '&' at the end does not count.
bool hasMnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            if (text[i + 1] != u'&')
                return true;
            ++i;
        }
    }
    return false;
}

// A static text's mnemonic is a shortcut of its whole window. A dialog that lies inside a main
// window (a pane docked beside the documents) would so take the key from the window's menu bar
// ("&Quantity" against "&Quillmap"), wherever the focus is. There the mnemonic acts only while
// the focus is inside the dialog, and then before the menu bar's; elsewhere the key opens the
// menu bar's item with the same mnemonic, as it does without the pane.
class DockedMnemonics final : public QObject {
public:
    static DockedMnemonics& instance()
    {
        // The filter holds no state, so one object serves labels and faces alike.
        // installEventFilter() does not take ownership of it.
        static DockedMnemonics filter;
        return filter;
    }

    // The main window a dialog on `face` lies in, or null when it is a window of its own.
    static QMainWindow* dockedIn(const QWidget* face)
    {
        return face && !face->isWindow() ? qobject_cast<QMainWindow*>(face->window()) : nullptr;
    }

protected:
    // Watches two kinds of object: the face, for keys passed up from the focus widget, and the
    // labels with a buddy, for the shortcut event Qt sends them. Answering true stops the event
    // there.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
            return keyInside(watched, static_cast<QKeyEvent*>(event));
        if (event->type() != QEvent::Shortcut)
            return false;
        auto* label = qobject_cast<QLabel*>(watched);
        QWidget* face = label ? label->parentWidget() : nullptr;
        QMainWindow* main = dockedIn(face);
        if (!main)
            return false;
        const QWidget* focus = QApplication::focusWidget();
        // With the focus inside the dialog the label handles its own shortcut and moves the focus
        // to its buddy.
        if (focus && face->isAncestorOf(focus))
            return false;
        const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
        if (auto* bar = qobject_cast<QMenuBar*>(main->menuWidget()))
            for (QAction* action : bar->actions())
                if (action->isVisible() && action->isEnabled() &&
                    QKeySequence::mnemonic(action->text()) == key) {
                    bar->setActiveAction(action);
                    break;
                }
        // The event is consumed even when no menu item matches, otherwise the label would pull the
        // focus into the pane from outside.
        return true;
    }

private:
    // A key pressed with the focus inside the docked dialog `watched` (it reaches the dialog as
    // the focus widget passes it on): when it is one of the dialog's own mnemonics, it is taken
    // here as the window asks whether anyone overrides its shortcuts, and moves the focus to the
    // label's buddy; the key press that follows is swallowed.
    static bool keyInside(QObject* watched, QKeyEvent* key)
    {
        auto* face = qobject_cast<QWidget*>(watched);
        if (!dockedIn(face) || !(key->modifiers() & Qt::AltModifier))
            return false;
        // The combination includes the modifiers and a mnemonic is Alt plus one key, so
        // Alt+Shift+Q does not match "&Quantity".
        const QKeySequence pressed(key->keyCombination());
        // Direct children are enough, because makeWidget() parents its labels to the face's parent
        // widget itself.
        for (QLabel* label : face->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            QWidget* buddy = label->buddy();
            if (!buddy || !buddy->isEnabled() || !buddy->isVisible() ||
                QKeySequence::mnemonic(label->text()) != pressed)
                continue;
            // Accepting the override tells Qt to deliver the key as an ordinary key press instead
            // of trying shortcuts. The focus moves in this first step alone; the key press that
            // follows takes the same path and is just consumed.
            key->accept();
            if (key->type() == QEvent::ShortcutOverride)
                buddy->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        return false;
    }
};

// Loads the layout's property stream into a new control, or starts it fresh when there is none.
HRESULT loadInitialProperties(IUnknown* object, const std::vector<std::uint8_t>& data)
{
    com::ComPtr<IPersistStreamInit> persist =
        com::ComPtr<IUnknown>(object).as<IPersistStreamInit>();
    // A control that cannot load properties is acceptable as long as the layout has none for it.
    if (!persist)
        return data.empty() ? S_OK : E_NOINTERFACE;
    if (data.empty())
        return persist->InitNew();
    const com::ComPtr<IStream> stream = com::makeMemoryStream(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return persist->Load(stream.get());
}

// Tests the Tab bit, which strong and wheel focus also contain; click focus alone does not
// qualify. Null answers false, so gaps in m_widgets can be passed.
bool takesFocus(const QWidget* w)
{
    return w && (w->focusPolicy() & Qt::TabFocus);
}

} // namespace

// ---- DialogFace

DialogFace::DialogFace(QWidget* parent)
    : m_parent(parent)
{}

DialogFace::~DialogFace()
{
    // The embeddings go before the parent's widgets, while the host widgets still stand.
    m_embedded.clear();
}

HRESULT DialogFace::build(const DialogTemplate& layout, const ResourceTable* resources,
                          CustomFactory custom)
{
    // The stored layout doubles as the mark that build() has run, so a build with a failed control
    // cannot be repeated on the same face.
    if (m_layout || !m_parent)
        return E_UNEXPECTED;
    // The face works on its own copy, since control() hands out pointers into it long after the
    // caller's layout may be gone.
    m_layout = std::make_unique<DialogTemplate>(layout);
    const ResourceTable& table = resources ? *resources : programResources();
    HRESULT result = S_OK;
    QWidget* previousFocus = nullptr;
    for (const DialogControl& c : m_layout->controls) {
        HRESULT failure = S_OK;
        QWidget* w = makeWidget(c, table, custom, failure);
        // A failure does not stop the loop; the first one is kept for the answer and later ones
        // are dropped.
        if (FAILED(failure) && SUCCEEDED(result))
            result = failure;
        // A null widget is stored too. Index i must mean the same control in m_widgets and in the
        // layout, and a skipped entry would shift the lookups after it.
        m_widgets.emplace_back(w);
        if (!w)
            continue;
        if (c.style & WS_DISABLED)
            w->setEnabled(false);
        // Without a tab stop the widget leaves the Tab chain but can still get the focus by a
        // click. This must come before takesFocus(), which reads the changed policy.
        if (!c.tabStop && (w->focusPolicy() & Qt::TabFocus))
            w->setFocusPolicy(Qt::ClickFocus);
        if (takesFocus(w)) {
            if (previousFocus)
                QWidget::setTabOrder(previousFocus, w);
            previousFocus = w;
        }
        // Qt leaves a child hidden when it is added to a parent that is already visible, so it is
        // shown explicitly.
        w->show();
    }
    // A static text's mnemonic moves the focus to the next control that takes it.
    const auto& controls = m_layout->controls;
    // This needs a second pass because a buddy comes later in the layout than its label and must
    // exist first. Labels with SS_NOPREFIX are passed over and keep their '&' as written.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(m_widgets[i].data());
        if (!label || controls[i].kind != DialogControl::Kind::Static ||
            (controls[i].style & SS_NOPREFIX))
            continue;
        QWidget* buddy = nullptr;
        // For "&Name" followed by a group box and an edit field, the group box fails takesFocus()
        // and the edit becomes the buddy. A control without a tab stop is passed over in the same
        // way.
        if (hasMnemonic(label->text()))
            for (std::size_t j = i + 1; j < controls.size() && !buddy; ++j)
                if (takesFocus(m_widgets[j]))
                    buddy = m_widgets[j];
        // QLabel interprets '&' as a marker once it has a buddy. Without one it would show the
        // marker, so the text is stripped.
        if (buddy) {
            label->setBuddy(buddy);
            label->installEventFilter(&DockedMnemonics::instance());
        } else
            label->setText(withoutMnemonic(label->text()));
    }
    // The keys pressed inside the dialog reach it as its widgets pass them on.
    m_parent->installEventFilter(&DockedMnemonics::instance());
    return result;
}

QWidget* DialogFace::makeWidget(const DialogControl& c, const ResourceTable& resources,
                                const CustomFactory& custom, HRESULT& failure)
{
    using Kind = DialogControl::Kind;
    const QRect rect = dluRect(c.x, c.y, c.cx, c.cy);
    const QString text = fromUtf8(c.text);
    QWidget* w = nullptr;
    switch (c.kind) {
    case Kind::Static: {
        auto* label = new QLabel(m_parent);
        // The low five bits hold one type value, not separate flags. Style 0x82 gives type 2,
        // right aligned, with SS_NOPREFIX masked out.
        const std::uint32_t type = c.style & 0x1F;
        Qt::Alignment align = Qt::AlignLeft;
        if (type == SS_CENTER)
            align = Qt::AlignHCenter;
        else if (type == SS_RIGHT)
            align = Qt::AlignRight;
        label->setAlignment(align | Qt::AlignTop);
        // Types 0 to 2, the left, centred and right texts, wrap; higher types stay on one line.
        label->setWordWrap(type <= SS_RIGHT);
        label->setTextFormat(Qt::PlainText);
        // A label shows '&' as written; the pass after the controls reads the markers.
        label->setText(text);
        w = label;
        break;
    }
    case Kind::Picture: {
        auto* label = new QLabel(m_parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (const QImage* image = resources.bitmap(c.resource))
            label->setPixmap(QPixmap::fromImage(*image));
        w = label;
        break;
    }
    case Kind::GroupBox:
        w = new QGroupBox(text, m_parent);
        w->setFocusPolicy(Qt::NoFocus);
        break;
    case Kind::PushButton:
    case Kind::DefPushButton: {
        auto* button = new QPushButton(text, m_parent);
        button->setDefault(c.kind == Kind::DefPushButton);
        w = button;
        break;
    }
    case Kind::CheckBox: {
        auto* box = new QCheckBox(text, m_parent);
        const std::uint32_t type = c.style & 0xF;
        box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        w = box;
        break;
    }
    case Kind::RadioButton: {
        auto* radio = new QRadioButton(text, m_parent);
        // makeWidget() runs before its result is appended, so back() is the control just before
        // this one. Any other control or a gap in between ends the group: radio, radio, label,
        // radio gives groups of two and one.
        const bool continues = !c.group && !m_widgets.empty() &&
                               qobject_cast<QRadioButton*>(m_widgets.back().data()) &&
                               !m_radioGroups.empty();
        if (!continues) {
            m_radioGroups.emplace_back();
            // All radio buttons share one parent, and Qt would treat them as a single exclusive
            // set. A button group for each run keeps the runs independent.
            m_buttonGroup = new QButtonGroup(m_parent);
            m_buttonGroup->setExclusive(true);
        }
        m_radioGroups.back().push_back(radio);
        m_buttonGroup->addButton(radio);
        w = radio;
        break;
    }
    case Kind::Edit:
        if (c.style & ES_MULTILINE) {
            auto* edit = new QPlainTextEdit(m_parent);
            edit->setPlainText(text);
            edit->setReadOnly(c.style & ES_READONLY);
            edit->setLineWrapMode((c.style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                             : QPlainTextEdit::WidgetWidth);
            // Tab would otherwise insert a tab character and hold the focus in the field, breaking
            // the dialog's tab order.
            edit->setTabChangesFocus(true);
            w = edit;
        } else {
            auto* edit = new QLineEdit(text, m_parent);
            edit->setReadOnly(c.style & ES_READONLY);
            if (c.style & ES_PASSWORD)
                edit->setEchoMode(QLineEdit::Password);
            const std::uint32_t align = c.style & 0x3;
            edit->setAlignment(align == ES_CENTER  ? Qt::AlignHCenter | Qt::AlignVCenter
                               : align == ES_RIGHT ? Qt::AlignRight | Qt::AlignVCenter
                                                   : Qt::AlignLeft | Qt::AlignVCenter);
            w = edit;
        }
        break;
    case Kind::ComboBox: {
        auto* combo = new QComboBox(m_parent);
        // The low two bits are one value, so the comparison is for equality: CBS_SIMPLE (1) and
        // CBS_DROPDOWN (2) are editable, CBS_DROPDOWNLIST (3) is not.
        combo->setEditable((c.style & 0x3) != CBS_DROPDOWNLIST);
        for (const std::string& entry : c.items)
            combo->addItem(QString::fromStdString(entry));
        w = combo;
        break;
    }
    case Kind::ListBox: {
        auto* list = new QListWidget(m_parent);
        for (const std::string& entry : c.items)
            list->addItem(QString::fromStdString(entry));
        w = list;
        break;
    }
    case Kind::Slider:
        w = new QSlider((c.style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, m_parent);
        break;
    case Kind::ActiveX: {
        w = new QWidget(m_parent);
        // The host gets its size before the control is created in it. The control's rectangle
        // starts at 0, 0 because it lies inside the host.
        w->setGeometry(rect);
        auto control = std::make_unique<ole::EmbeddedControl>();
        const std::vector<std::uint8_t>& data = c.initData;
        const HRESULT hr = control->create(
            c.clsid, w, RECT{0, 0, rect.width(), rect.height()},
            [&data](IUnknown* object) { return loadInitialProperties(object, data); });
        // On failure the embedding is destroyed at the end of this case and embedded() finds
        // nothing, while the host widget keeps its place in the layout.
        if (FAILED(hr)) {
            failure = hr;
        } else {
            control->setFillParent(true);
            m_embedded[c.id] = std::move(control);
        }
        break;
    }
    case Kind::Custom:
        if (custom)
            w = custom(c, m_parent);
        break;
    }
    if (!w)
        return nullptr;
    w->setGeometry(rect);
    if (c.kind == Kind::ComboBox) {
        // A drop-down's layout height includes its list; the box itself keeps its own height.
        w->resize(rect.width(), std::min(rect.height(), w->sizeHint().height()));
    }
    return w;
}

QWidget* DialogFace::item(int id) const
{
    if (!m_layout)
        return nullptr;
    for (std::size_t i = 0; i < m_layout->controls.size(); ++i)
        if (m_layout->controls[i].id == id)
            return m_widgets[i];
    return nullptr;
}

const DialogControl* DialogFace::control(int id) const
{
    if (!m_layout)
        return nullptr;
    // The pointer leads into the face's own copy of the layout and is valid as long as the face.
    for (const DialogControl& c : m_layout->controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

ole::EmbeddedControl* DialogFace::embedded(int id) const
{
    const auto it = m_embedded.find(id);
    return it == m_embedded.end() ? nullptr : it->second.get();
}

std::vector<QAbstractButton*> DialogFace::radioGroup(int firstId) const
{
    const QWidget* first = item(firstId);
    // Matches the first button of a group only, so the id of a later member answers an empty list.
    // An unknown id makes `first` null, which equals no button.
    for (const auto& group : m_radioGroups)
        if (!group.empty() && group.front() == first)
            return group;
    return {};
}

// ---- Dialog

Dialog::Dialog(unsigned templateId, QWidget* parent)
    : QDialog(parent)
    , m_face(this)
    , m_templateId(templateId)
{}

Dialog::Dialog(const DialogTemplate& layout, QWidget* parent)
    : QDialog(parent)
    , m_face(this)
    , m_layout(std::make_unique<DialogTemplate>(layout))
{}

// Members are destroyed before the QDialog base, so m_face closes its embeddings while the child
// widgets still exist.
Dialog::~Dialog() = default;

// Runs from doModal() or create() and not from the constructor, because createCustomControl() is
// virtual and the derived class must be complete to answer it.
bool Dialog::buildFace()
{
    if (m_built)
        return false;
    const DialogTemplate* layout =
        m_layout ? m_layout.get() : programResources().dialog(m_templateId);
    if (!layout)
        return false;
    setWindowTitle(fromUtf8(layout->title));
    setFixedSize(dluToPixelsX(layout->cx), dluToPixelsY(layout->cy));
    const HRESULT hr =
        m_face.build(*layout, nullptr, [this](const DialogControl& c, QWidget* parent) {
            return createCustomControl(c, parent);
        });
    // Set even when a control failed, since the face cannot be built again; a later create() or
    // doModal() then fails at once.
    m_built = true;
    for (int id : {IDOK, IDCANCEL}) {
        auto* button = qobject_cast<QAbstractButton*>(m_face.item(id));
        if (!button)
            continue;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, id] {
            if (id == IDOK)
                onOK();
            else
                onCancel();
        });
    }
    // A control that could not be made fails the dialog, as its creation would.
    return SUCCEEDED(hr);
}

int Dialog::doModal()
{
    if (!buildFace())
        return -1;
    onInitDialog();
    return exec();
}

bool Dialog::create()
{
    if (!buildFace())
        return false;
    onInitDialog();
    return true;
}

void Dialog::endDialog(int result)
{
    // Calls the base's done() directly. Going through accept() or reject() would lead back to
    // onOK() or onCancel().
    QDialog::done(result);
}

bool Dialog::updateData(bool saveAndValidate)
{
    // A UserException ends the exchange at the field that threw it. Values moved before that are
    // not rolled back, so after a failed save the members may be partly updated. Other exceptions
    // pass through to the caller.
    DataExchange dx(m_face, saveAndValidate);
    try {
        doDataExchange(dx);
    } catch (const UserException&) {
        return false;
    }
    return true;
}

bool Dialog::onInitDialog()
{
    updateData(false);
    return true;
}

void Dialog::onOK()
{
    // When validation fails the dialog stays open for the user to correct the input.
    if (updateData(true))
        endDialog(IDOK);
}

void Dialog::onCancel()
{
    endDialog(IDCANCEL);
}

void Dialog::doDataExchange(DataExchange&) {}

QWidget* Dialog::createCustomControl(const DialogControl&, QWidget*)
{
    return nullptr;
}

void Dialog::accept()
{
    onOK();
}

// QDialog calls this for Escape and for the window's close button, so an override of onCancel()
// covers both as well as the Cancel button.
void Dialog::reject()
{
    onCancel();
}

} // namespace plat::appfw
