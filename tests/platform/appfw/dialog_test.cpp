// SPDX-License-Identifier: MIT
// Dialog faces from layouts, dialogs and data exchange.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/appfw/dataexchange.h"
#include "platform/appfw/dialog.h"
#include "platform/appfw/dialogunits.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/com/activation.h"
#include "platform/com/classfactory.h"
#include "platform/com/object.h"
#include "platform/com/persist.h"
#include "platform/ole/embeddedcontrol.h"

using namespace plat::appfw;
using Kind = DialogControl::Kind;

namespace {

// An embeddable control that keeps the property stream it was loaded from.
class FakeActiveX
    : public plat::com::Object<FakeActiveX, IOleObject, IOleInPlaceObject, IPersistStreamInit> {
public:
    // Points to the newest object while it lives, so a test can see its destruction after the
    // pointers to it are gone.
    static inline FakeActiveX* last = nullptr;
    std::string loaded;
    bool initNew = false;

    FakeActiveX() { last = this; }
    ~FakeActiveX() override
    {
        // An older object that goes later must not clear the pointer of a newer one.
        if (last == this)
            last = nullptr;
    }

    // Keeps a reference on the site until another site, or null, replaces it.
    HRESULT SetClientSite(IOleClientSite* s) override
    {
        m_site = s;
        return S_OK;
    }
    HRESULT GetClientSite(IOleClientSite** s) override { return m_site.copyTo(s); }
    HRESULT Close(DWORD) override { return S_OK; }
    HRESULT DoVerb(LONG, IOleClientSite*, QWidget*, const RECT*) override { return S_OK; }
    HRESULT SetExtent(DWORD, const SIZEL*) override { return S_OK; }
    HRESULT GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    HRESULT GetMiscStatus(DWORD, DWORD* status) override
    {
        *status = 0;
        return S_OK;
    }
    HRESULT Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT SetObjectRects(const RECT*, const RECT*) override { return S_OK; }
    HRESULT InPlaceDeactivate() override { return S_OK; }

    HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT IsDirty() override { return S_FALSE; }
    // Reads once, up to 64 bytes, which is plenty for the five the test stores. Any success code
    // is reported as S_OK, so a short read does not look special to the caller.
    HRESULT Load(IStream* stream) override
    {
        char buffer[64];
        // Starts at 0 so that a read that fails without setting it leaves an empty string.
        ULONG read = 0;
        const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
        loaded.assign(buffer, read);
        return FAILED(hr) ? hr : S_OK;
    }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // Sets a flag so a test can tell an object started fresh from one that was given a stream
    // through Load.
    HRESULT InitNew() override
    {
        initNew = true;
        return S_OK;
    }

private:
    plat::com::ComPtr<IOleClientSite> m_site;
};

constexpr CLSID CLSID_FakeActiveX = plat::com::guid("0C4B7A1E-5D2F-4E86-9B13-7F6A2C8D4E10");

// Position and size are in dialog units, not pixels. Setting group makes the control the first of
// a new radio group.
DialogControl control(Kind kind, int id, const char* text, int x, int y, int cx, int cy,
                      std::uint32_t style = 0, bool group = false)
{
    DialogControl c;
    c.kind = kind;
    c.id = id;
    c.text = text;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.style = style;
    c.group = group;
    return c;
}

// The layout used by the face and exchange tests.
DialogTemplate sampleLayout()
{
    DialogTemplate t;
    t.title = "Sample";
    t.cx = 320;
    t.cy = 232;
    // The order counts. A label with a mnemonic serves the control after it, and a radio group
    // runs from a button marked as group up to the next mark, so 1010 and 1011 belong together and
    // 1012 stands alone.
    t.controls = {
        control(Kind::Static, -1, "&Name:", 7, 7, 50, 8, SS_RIGHT),
        control(Kind::Edit, 1001, "", 60, 5, 120, 14, ES_AUTOHSCROLL),
        control(Kind::Edit, 1002, "", 60, 23, 40, 14),
        control(Kind::Edit, 1003, "", 7, 40, 173, 50, ES_MULTILINE),
        control(Kind::CheckBox, 1004, "&Apply", 7, 95, 60, 10, BS_AUTO3STATE),
        control(Kind::GroupBox, -1, "Side", 7, 108, 100, 50),
        control(Kind::RadioButton, 1010, "Left", 13, 120, 50, 10, 0, true),
        control(Kind::RadioButton, 1011, "Right", 13, 132, 50, 10),
        control(Kind::RadioButton, 1012, "Up", 13, 144, 50, 10, 0, true),
        control(Kind::ComboBox, 1020, "", 120, 108, 80, 100, CBS_DROPDOWNLIST),
        control(Kind::ListBox, 1021, "", 210, 108, 80, 40),
        control(Kind::Slider, 1022, "", 210, 150, 80, 15),
        control(Kind::DefPushButton, IDOK, "OK", 263, 7, 50, 14),
        control(Kind::PushButton, IDCANCEL, "Cancel", 263, 24, 50, 14, WS_DISABLED),
        control(Kind::PushButton, 1030, "&Other", 263, 41, 50, 14),
        control(Kind::Custom, 1040, "", 7, 170, 30, 20),
    };
    return t;
}

// Its members are the values being exchanged, and their initial values are what the first load
// must show in the controls.
class SampleDialog : public Dialog {
public:
    explicit SampleDialog(const DialogTemplate& layout)
        : Dialog(layout)
    {}
    QString name = QStringLiteral("Ann");
    int number = 42;
    QString notes = QStringLiteral("line 1\nline 2");
    // Uses the framework's numbers: 0 is clear, 1 is checked and 2 is the third state.
    int apply = 2;
    // An index into the group that starts at 1010, so 0 is Left and 1 is Right; -1 means that none
    // is chosen.
    int side = 1;
    int choice = 1;

protected:
    // One list serves both directions: the exchange object decides whether a line fills the
    // control or reads it back.
    void doDataExchange(DataExchange& dx) override
    {
        dx.ddxText(1001, name);
        dx.ddxText(1002, number);
        dx.ddxText(1003, notes);
        dx.ddxCheck(1004, apply);
        dx.ddxRadio(1010, side);
        dx.ddxCbIndex(1020, choice);
    }
    QWidget* createCustomControl(const DialogControl& c, QWidget* parent) override
    {
        auto* w = new QLabel(QString::fromStdString(c.className), parent);
        // The name lets a test find this widget with findChild and check where it was placed.
        w->setObjectName(QStringLiteral("custom"));
        return w;
    }
};

} // namespace

TEST(DialogFace, PlacesEachControlAtItsPixelRect)
{
    // This fixes the scale for the whole test: 320 * 1.5 = 480 across and 232 * 1.625 = 377 down.
    EXPECT_EQ(dluRect(0, 0, 320, 232).size(), QSize(480, 377));
    QWidget parent;
    DialogFace face(&parent);
    DialogTemplate layout = sampleLayout();
    ASSERT_EQ(face.build(layout, nullptr,
                         [](const DialogControl&, QWidget* p) { return new QWidget(p); }),
              S_OK);
    // A face can be built only once; a second call is refused.
    EXPECT_EQ(face.build(layout), E_UNEXPECTED);

    struct Row {
        int id;
        const char* className;
        QRect rect;
    };
    // Each edge is rounded to the nearest pixel, with halves going up. For 1001 at 60, 5, 120, 14
    // that is 90, 8.125 to 8, 180 and 22.75 to 23. For 1003 the left edge 7 gives 10.5 and so 11.
    const Row rows[] = {
        {1001, "QLineEdit", QRect(90, 8, 180, 23)},
        {1003, "QPlainTextEdit", QRect(11, 65, 260, 81)},
        {1004, "QCheckBox", QRect(11, 154, 90, 16)},
        {1011, "QRadioButton", QRect(20, 215, 75, 16)},
        {1021, "QListWidget", QRect(315, 176, 120, 65)},
        {1022, "QSlider", QRect(315, 244, 120, 24)},
        {IDOK, "QPushButton", QRect(395, 11, 75, 23)},
        {1040, "QWidget", QRect(11, 276, 45, 33)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        QWidget* w = face.item(row.id);
        ASSERT_NE(w, nullptr);
        // Controls are direct children of the parent, even the radio buttons drawn inside the
        // group box, so their coordinates all start at the same corner.
        EXPECT_EQ(w->parentWidget(), &parent);
        EXPECT_STREQ(w->metaObject()->className(), row.className);
        EXPECT_EQ(w->geometry(), row.rect);
    }
    // A drop-down's layout height counts its list; the box keeps its own height.
    QWidget* combo = face.item(1020);
    EXPECT_EQ(combo->geometry().topLeft(), QPoint(180, 176));
    EXPECT_EQ(combo->width(), 120);
    // The layout gives 100 units, about 162 pixels, most of it meant for the open list.
    EXPECT_LT(combo->height(), dluToPixelsY(100));

    // The layout has a single static text, so the first label found is the right one.
    auto* label = qobject_cast<QLabel*>(parent.findChildren<QLabel*>().value(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), QRect(11, 11, 75, 13));
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    EXPECT_EQ(label->buddy(), face.item(1001)); // "&Name:" focuses the next control
    EXPECT_TRUE(qobject_cast<QPushButton*>(face.item(IDOK))->isDefault());
    EXPECT_FALSE(face.item(IDCANCEL)->isEnabled());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(face.item(1004))->isTristate());
    EXPECT_FALSE(qobject_cast<QComboBox*>(combo)->isEditable());

    // Two radio groups: {1010, 1011} and {1012}, each exclusive on its own.
    ASSERT_EQ(face.radioGroup(1010).size(), 2u);
    ASSERT_EQ(face.radioGroup(1012).size(), 1u);
    EXPECT_TRUE(face.radioGroup(1011).empty());
    // All radio buttons share one parent, and Qt would by default treat them as a single exclusive
    // set. Checking 1012 would then clear 1011, so the face has to group them itself.
    qobject_cast<QRadioButton*>(face.item(1011))->setChecked(true);
    qobject_cast<QRadioButton*>(face.item(1012))->setChecked(true);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(face.item(1011))->isChecked());
    // An unknown id gives null instead of failing.
    EXPECT_EQ(face.item(4242), nullptr);
}

TEST(DialogFace, ActiveXControlsAreMadeByClassWithTheirPropertyStream)
{
    // The class can be created only while this registration lives, so it has to outlast the face.
    plat::com::ClassRegistration reg(CLSID_FakeActiveX, plat::com::makeClassFactory<FakeActiveX>());
    ASSERT_EQ(reg.result(), S_OK);
    DialogTemplate layout;
    layout.cx = 200;
    layout.cy = 100;
    DialogControl loaded = control(Kind::ActiveX, 1100, "", 10, 10, 100, 60);
    loaded.clsid = CLSID_FakeActiveX;
    // With stored properties the control must be loaded from them; with none, as in the copy
    // below, it must be initialised as new.
    loaded.initData = {'p', 'r', 'o', 'p', 's'};
    DialogControl fresh = loaded;
    fresh.id = 1101;
    fresh.initData.clear();
    DialogControl missing = control(Kind::ActiveX, 1102, "", 0, 0, 10, 10);
    // Differs from the registered class id in its last digit, so creating this control fails.
    missing.clsid = plat::com::guid("0C4B7A1E-5D2F-4E86-9B13-7F6A2C8D4E11");
    layout.controls = {loaded, fresh, missing, control(Kind::Edit, 1103, "", 0, 80, 50, 14)};

    QWidget parent;
    {
        // The inner block ends the face and the interface pointers before the final check. A
        // reference still held there would keep the control alive.
        DialogFace face(&parent);
        // The failure is reported, but it does not stop the build: the edit listed after the
        // missing control exists.
        EXPECT_EQ(face.build(layout), REGDB_E_CLASSNOTREG); // the others are still made
        EXPECT_NE(face.item(1103), nullptr);
        EXPECT_EQ(face.embedded(1102), nullptr);
        // Asserted, since the pointers are used directly below.
        ASSERT_NE(face.embedded(1100), nullptr);
        ASSERT_NE(face.embedded(1101), nullptr);
        auto first = face.embedded(1100)->as<IPersistStreamInit>();
        auto second = face.embedded(1101)->as<IPersistStreamInit>();
        // The cast is valid because FakeActiveX is the class behind this interface; the test
        // registered it itself.
        EXPECT_EQ(static_cast<FakeActiveX*>(first.get())->loaded, "props");
        EXPECT_FALSE(static_cast<FakeActiveX*>(first.get())->initNew);
        EXPECT_TRUE(static_cast<FakeActiveX*>(second.get())->initNew);
        EXPECT_EQ(face.item(1100)->geometry(), dluRect(10, 10, 100, 60));
        // The position is in pixels: 100 units across make 150.
        const RECT at = face.embedded(1100)->position();
        EXPECT_EQ(at.right - at.left, dluToPixelsX(100));

        // The wrapper is bound on the first exchange only.
        struct Wrapper : BindableControl {
            int binds = 0;
            QWidget* widget = nullptr;
            void bindControl(plat::ole::EmbeddedControl&, QWidget* w) override
            {
                ++binds;
                widget = w;
            }
            bool isBound() const override { return binds > 0; }
        } wrapper;
        // The second argument is the direction: false loads the controls, true saves from them.
        DataExchange load(face, false), save(face, true);
        load.ddxControl(1100, wrapper);
        // isBound now answers true, so the second exchange leaves the wrapper alone.
        save.ddxControl(1100, wrapper);
        EXPECT_EQ(wrapper.binds, 1);
        EXPECT_EQ(wrapper.widget, face.item(1100));
        Wrapper other;
        // The layout does name 1102, but nothing was embedded for it, so there is no control to
        // bind.
        EXPECT_THROW(load.ddxControl(1102, other), ResourceException);
    }
    // The face closed its embeddings when it went.
    EXPECT_EQ(FakeActiveX::last, nullptr);
}

TEST(DataExchange, LoadsWithoutSignalsAndSavesWithValidation)
{
    // Records the validation message, which would otherwise open a real box and wait for an
    // answer.
    RecordingPresenter rec;
    PresenterOverride use(&rec);
    SampleDialog dlg(sampleLayout());
    ASSERT_TRUE(dlg.create());
    // Creating the dialog a second time is refused.
    EXPECT_FALSE(dlg.create());
    EXPECT_EQ(dlg.size(), QSize(480, 377));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Sample"));
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("custom"))->geometry(),
              dluRect(7, 170, 30, 20));

    auto* name = qobject_cast<QLineEdit*>(dlg.item(1001));
    auto* number = qobject_cast<QLineEdit*>(dlg.item(1002));
    auto* notes = qobject_cast<QPlainTextEdit*>(dlg.item(1003));
    auto* apply = qobject_cast<QCheckBox*>(dlg.item(1004));
    auto* right = qobject_cast<QRadioButton*>(dlg.item(1011));
    auto* combo = qobject_cast<QComboBox*>(dlg.item(1020));
    // The box starts empty, so the items must be there before the load for index 1 to select
    // anything.
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    ASSERT_TRUE(dlg.updateData(false));
    EXPECT_EQ(name->text(), QStringLiteral("Ann"));
    EXPECT_EQ(number->text(), QStringLiteral("42"));
    EXPECT_EQ(notes->toPlainText(), dlg.notes);
    // The numbers differ from Qt's: 2 here is the third state, while Qt::PartiallyChecked has the
    // value 1.
    EXPECT_EQ(apply->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(right->isChecked());
    EXPECT_EQ(combo->currentIndex(), 1);

    // No load looks like the user's change.
    int notices = 0;
    // Every connected control gets a new value in the next load, so a single signal that slips out
    // is counted.
    QObject::connect(name, &QLineEdit::textChanged, [&] { ++notices; });
    QObject::connect(notes, &QPlainTextEdit::textChanged, [&] { ++notices; });
    QObject::connect(apply, &QCheckBox::stateChanged, [&] { ++notices; });
    QObject::connect(right, &QRadioButton::toggled, [&] { ++notices; });
    QObject::connect(combo, &QComboBox::currentIndexChanged, [&] { ++notices; });
    dlg.name = QStringLiteral("Bo");
    dlg.notes.clear();
    dlg.apply = 0;
    // Qt does not let the checked button of an exclusive group be unchecked in the ordinary way,
    // so loading -1 needs special handling to clear them both.
    dlg.side = -1;
    dlg.choice = 2;
    ASSERT_TRUE(dlg.updateData(false));
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(right->isChecked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(dlg.item(1010))->isChecked());

    // Saving reads the controls back.
    name->setText(QStringLiteral("Cy"));
    // Spaces around the number are allowed; the loop further down shows that a space inside it is
    // not.
    number->setText(QStringLiteral("  -17 "));
    apply->setCheckState(Qt::Checked);
    qobject_cast<QRadioButton*>(dlg.item(1010))->setChecked(true);
    combo->setCurrentIndex(0);
    ASSERT_TRUE(dlg.updateData(true));
    EXPECT_EQ(dlg.name, QStringLiteral("Cy"));
    EXPECT_EQ(dlg.number, -17);
    // Qt::Checked has the value 2 but is saved as 1, so the state cannot simply be cast.
    EXPECT_EQ(dlg.apply, 1);
    EXPECT_EQ(dlg.side, 0);
    EXPECT_EQ(dlg.choice, 0);
    EXPECT_TRUE(rec.boxes.empty());

    // A bad number fails the exchange with the framework's message and the focus on the edit.
    dlg.show();
    // A widget reports focus only in an active window, so the dialog must be shown and activated
    // before the focus checks.
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // The cases are trailing letters, no text, a number too large for a 32-bit int, and a space
    // between digits.
    for (const char* bad : {"5x", "", "99999999999", "1 2"}) {
        SCOPED_TRACE(bad);
        rec.boxes.clear();
        // Puts the focus elsewhere first; otherwise the check below would pass without the
        // exchange having moved it.
        name->setFocus();
        number->setText(QString::fromUtf8(bad));
        EXPECT_FALSE(dlg.updateData(true));
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.boxes[0].text, QStringLiteral("Please enter an integer."));
        EXPECT_TRUE(number->hasFocus());
        // A failed exchange leaves the member at the value last saved.
        EXPECT_EQ(dlg.number, -17);
    }
}

TEST(Dialog, DoModalAnswersTheButtonThatEndedIt)
{
    RecordingPresenter rec;
    PresenterOverride use(&rec);
    {
        SampleDialog dlg(sampleLayout());
        // doModal blocks, so the user's actions are queued beforehand and run inside its event
        // loop, by which time the controls exist.
        QTimer::singleShot(0, &dlg, [&] {
            qobject_cast<QLineEdit*>(dlg.item(1001))->setText(QStringLiteral("Dee"));
            qobject_cast<QPushButton*>(dlg.item(IDOK))->click();
        });
        EXPECT_EQ(dlg.doModal(), IDOK);
        EXPECT_EQ(dlg.name, QStringLiteral("Dee"));
    }
    {
        // OK with a bad number keeps the dialog open; Escape then cancels it.
        SampleDialog dlg(sampleLayout());
        QTimer::singleShot(0, &dlg, [&] {
            qobject_cast<QLineEdit*>(dlg.item(1002))->setText(QStringLiteral("x"));
            qobject_cast<QPushButton*>(dlg.item(IDOK))->click();
            // The click has already been handled here, so the dialog is still open because the
            // save was refused.
            EXPECT_TRUE(dlg.isVisible());
            // Escape cancels even though the layout disables the Cancel button.
            QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        EXPECT_EQ(dlg.doModal(), IDCANCEL);
        EXPECT_EQ(dlg.number, 42);
        // One box, from the OK attempt: cancelling does not validate, and the number keeps its old
        // value.
        EXPECT_EQ(rec.boxes.size(), 1u);
    }
    {
        SampleDialog dlg(sampleLayout());
        QTimer::singleShot(0, &dlg, [&] {
            // Any id can end the dialog, and doModal returns it unchanged.
            QObject::connect(qobject_cast<QPushButton*>(dlg.item(1030)), &QPushButton::clicked,
                             &dlg, [&] { dlg.endDialog(1030); });
            qobject_cast<QPushButton*>(dlg.item(1030))->click();
        });
        EXPECT_EQ(dlg.doModal(), 1030);
    }
    // No layout is registered under this id, so doModal returns -1 instead of a button id.
    Dialog missing(31999u);
    EXPECT_EQ(missing.doModal(), -1);
}

// The system's file dialogs, used as a person does: a folder, a file, then Open.
// A dialog asked without a path of its own opens in the folder chosen last.
TEST(SystemFileDialogs, OpenInTheFolderUsedLast)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // Taken in absolute form, because it is compared as text with the paths the dialog returns.
    const QString folder = QDir(dir.filePath(QStringLiteral("sub"))).absolutePath();
    QFile file(folder + QStringLiteral("/x.tst"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Acts on the dialog once it shows.
    std::function<void(QFileDialog&)> pending;
    // fileDialog does not return until its dialog closes, so a timer that keeps firing inside the
    // dialog's own loop does the user's part.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The timer may fire before the dialog is up or after it has closed; those ticks do
        // nothing.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !pending)
            return;
        // Emptied before the call, so a tick that arrives while the action is still running cannot
        // start it again.
        std::exchange(pending, nullptr)(*dialog);
    });
    poll.start();
    const auto onDialog = [&](std::function<void(QFileDialog&)> act) { pending = std::move(act); };
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::Open;
    request.fileMustExist = true;
    onDialog([&](QFileDialog& dialog) {
        // The user goes to the folder, picks the file and presses Open.
        dialog.setDirectory(folder);
        // The file was created above because the request only accepts one that exists.
        dialog.selectFile(QStringLiteral("x.tst"));
        auto* box = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        QAbstractButton* open = box->button(QDialogButtonBox::Open);
        ASSERT_NE(open, nullptr);
        QTest::mouseClick(open, Qt::LeftButton);
        if (dialog.isVisible())
            dialog.reject(); // never left hanging
    });
    EXPECT_EQ(presenter().fileDialog(nullptr, request), folder + QStringLiteral("/x.tst"));

    QString opened;
    onDialog([&](QFileDialog& dialog) {
        // The request names no path, so this folder can only be the one remembered from the first
        // dialog.
        opened = dialog.directory().absolutePath();
        dialog.reject();
    });
    // A dismissed dialog answers with no value rather than an empty path.
    EXPECT_EQ(presenter().fileDialog(nullptr, request), std::nullopt);
    EXPECT_EQ(opened, folder);
    // A save proposing a bare name proposes it there too.
    request.mode = FileDialogRequest::Mode::Save;
    // A name without a folder must not reset the starting place to the working directory.
    request.initialPath = QStringLiteral("Untitled1.tst");
    onDialog([&](QFileDialog& dialog) {
        opened = dialog.directory().absolutePath();
        dialog.reject();
    });
    EXPECT_EQ(presenter().fileDialog(nullptr, request), std::nullopt);
    EXPECT_EQ(opened, folder);
}
