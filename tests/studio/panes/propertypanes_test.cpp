// SPDX-License-Identifier: MIT
// The node, global and caption property panes on the studio's main frame: every field typed or
// picked reaches the document as one undo step per gesture and undoes to the value before; the
// panes follow the selection, the document and its closing; refused values set nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "arbrix/graph.h"
#include "arbrix/typelib.h"
#include "control/ctl/arxinput.h"
#include "platform/com/variant.h"
#include "platform/gdi/fontsource.h"
#include "studio/app/mainframe.h"
#include "studio/panes/colorbutton.h"
#include "studio/panes/colorpalettepage.h"
#include "studio/panes/customcolordlg.h"
#include "studio/panes/icontab.h"
#include "studio/panes/imagebutton.h"
#include "studio/panes/notifyedit.h"
#include "studio/app/propertypanes.h"
#include "studio/panes/sizingbar.h"
#include "studio/app/findreplacedlg.h"
#include "studio/dialogs/progressdlg.h"
#include "studio/app/undomanager.h"
#include "studio/app/view.h"
#include "tests/studio/studiosession.h"

namespace {

using arbrix::NodeId;
using plat::com::Variant;
using qm::panes::CNodePropertiesPane;
using qm::studio::NodeProperties;

// Passed to the session's item(), which answers with the entry's label, a tab and its shortcut,
// plus "(off)" when the entry is disabled, as the expected strings below show.
constexpr unsigned kUndo = 57643;

// The control's wait for a second click, which the test ends at once.
class ClickWait final : public arbrix::ArXInput::WaitTimer {
public:
    // Keeps a reference to the caller's slot, not a copy, so the slot must outlive every timer
    // made from it.
    explicit ClickWait(std::function<void()>& due)
        : m_due(due)
    {}
    // The delay is ignored and nothing is scheduled: the callback waits in the slot until click()
    // runs it. A second start replaces the first, so at most one callback is pending.
    void start(int, std::function<void()> due) override { m_due = std::move(due); }
    // An empty slot means no wait is pending, and click() then runs nothing.
    void stop() override { m_due = nullptr; }

private:
    std::function<void()>& m_due;
};

// Each test gets a session of its own with "Apple" and "Banana" under the root, only Apple
// selected, and an undo list emptied after each node was added, so that step counts start from a
// known state.
class Panes : public ::testing::Test {
public:
    // The order matters: the session supplies the document and frame, the frame supplies the
    // panes, and the document has to be active before nodes are added and panes are read. A fatal
    // failure here keeps the test body from running on null pointers.
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        doc = s.doc;
        frame = dynamic_cast<qm::studio::CMainFrame*>(s.frame);
        ASSERT_NE(frame, nullptr);
        node = frame->nodePropertiesPane();
        global = frame->globalPropertiesPane();
        caption = frame->captionPropertiesPane();
        ASSERT_TRUE(node && global && caption);
        frame->SetActiveDocument(doc);
        a = add("Apple", s.root());
        b = add("Banana", s.root());
        frame->globalPropertiesBar()->show();
        frame->captionPropertiesBar()->show();
        s.frame->show();
        // The focus, mouse and geometry checks need a window that is really on the screen, so
        // setting up waits until it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(s.frame));
        // add() leaves the node it made as the current one, which would be Banana, so the
        // selection is put back on Apple.
        select({a});
    }

    // Creates the node directly in the graph, makes it current so that SetNodeText, which works on
    // the selection, reaches it, and then empties the undo list so that the set-up never counts as
    // a step.
    NodeId add(const char* text, NodeId parent)
    {
        NodeId made = 0;
        plat::appfw::checkHr(doc->graph()->AddChild(parent, Variant(), &made));
        doc->SetCurrentNode(made, parent, true, false);
        doc->SetNodeText(QString::fromUtf8(text), 0);
        doc->undoManager().clear();
        return made;
    }
    // The first node replaces the old selection and the later ones are added to it: select({a, b})
    // passes true for a and false for b. An empty list makes no call and so leaves the selection
    // as it was.
    void select(std::initializer_list<NodeId> nodes)
    {
        bool first = true;
        for (NodeId n : nodes) {
            doc->SetCurrentNode(n, doc->GetDisplayedParent(n), first, true);
            first = false;
        }
    }
    // The document's own merge of the selected nodes, read without going through the pane.
    // Comparing it with the pane's fields tells a value that was stored from one that is only
    // displayed.
    NodeProperties selected()
    {
        NodeProperties record;
        doc->GetSelectionProperties(record);
        return record;
    }
    QString undoText() { return s.item(kUndo); }
    // Read after a gesture to see how many steps it made; a field typed with several keys must
    // still give 1.
    int steps() { return doc->undoManager().counter(); }
    void undo() { doc->OnEditUndo(); }
    // Message texts in the order they were shown. They pile up until clearBoxes(), so a test that
    // expects an exact list clears first or counts the earlier ones in.
    QStringList boxes() const
    {
        QStringList out;
        for (const auto& box : s.world.presenter.boxes)
            out << box.text;
        return out;
    }
    void clearBoxes() { s.world.presenter.boxes.clear(); }
    QWidget* nodeItem(int id) const { return node->item(id); }
    void focus(QWidget* w)
    {
        // The window is activated before the widget takes the focus, and the events are processed
        // so that the focus change has reached the pane before the first key. The panes start a
        // new undo step when another field gets the focus.
        w->activateWindow();
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    // What the bars' idle update leaves enabled.
    void updateControls()
    {
        // The three panes have different classes, and a braced list needs one element type, hence
        // the casts to their common base.
        for (qm::panes::cdxCDynamicBarDlg* pane :
             {static_cast<qm::panes::cdxCDynamicBarDlg*>(node),
              static_cast<qm::panes::cdxCDynamicBarDlg*>(global),
              static_cast<qm::panes::cdxCDynamicBarDlg*>(caption)})
            pane->updateDialogControls(s.frame);
    }
    // A colour chosen from a button's pop-up, as the button tells its pane.
    template <class Pane>
    void chooseColor(Pane* pane, int id, COLORREF colour, bool newChoice)
    {
        // The record lives on the stack and only its address is sent. That works because
        // sendMessage returns after the pane has handled the message.
        qm::panes::NMCOLORBUTTON nm;
        nm.hdr.idFrom = std::uintptr_t(id);
        nm.hdr.code = qm::panes::kColorButtonNotify;
        nm.colour = colour;
        // 1 stands for a fresh press, which opens a new undo step, and 0 for a drag going on,
        // which changes the colour within the step already open.
        nm.newChoice = newChoice ? 1 : 0;
        plat::ui::sendMessage(pane->hwnd(), WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&nm));
    }

    // The tree's window.
    QWidget* control() const
    {
        // Gives the first widget inside the control's host, where mouse and key events must
        // arrive, or the host itself if it has no child. The result is null when there is no
        // active view.
        auto* view = dynamic_cast<qm::studio::CQuillmapView*>(frame->activeView());
        QWidget* host = view ? view->item(qm::studio::kControlId) : nullptr;
        QWidget* inner = host ? host->findChild<QWidget*>() : nullptr;
        return inner ? inner : host;
    }
    // A click on `n` (shown under `parent`) in the tree, as the user makes it.
    void click(NodeId n, NodeId parent, Qt::KeyboardModifiers mods)
    {
        auto* view = dynamic_cast<qm::studio::CQuillmapView*>(frame->activeView());
        ASSERT_NE(view, nullptr);
        // Redraws first, so that the position asked for next belongs to the present layout and not
        // to the one before the last change.
        view->arx().Refresh(Variant(true));
        float x = 0, y = 0;
        bool visible = false;
        // The position is asked for under one parent, since the place of a node on the screen
        // belongs to where it is shown. The click would land elsewhere if the node were not
        // visible, so that is asserted.
        view->arx().GetNodePosition(n, &x, &y, &visible, Variant(LONG(parent)));
        ASSERT_TRUE(visible);
        QWidget* w = control();
        const QPointF at(x, y);
        // On release the button is no longer among those held down, which is why the held buttons
        // are LeftButton for the press and NoButton for the release, as Qt itself reports them.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, mods);
            QApplication::sendEvent(w, &e);
        }
        // The slot is emptied before the callback runs, so a new wait started by the callback is
        // kept and not wiped out afterwards. Running it here completes the single click without
        // waiting for a possible second one.
        if (auto due = std::exchange(clickDue, nullptr))
            due();
    }
    // A key pressed in the tree's window.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        // Keys go to the focused widget of the active window, so both are set and the events
        // processed before the key is sent.
        QWidget* w = control();
        QApplication::setActiveWindow(s.frame);
        w->setFocus();
        QApplication::processEvents();
        QTest::keyClick(w, k, mods);
    }

    // Declared before the session, whose control holds a timer that refers to it.
    std::function<void()> clickDue;
    // Members are built from top to bottom and destroyed in reverse, so the override is in place
    // before the session exists and outlasts it.
    arbrix::ArXInput::WaitTimerOverride clickWait{
        [this] { return std::make_unique<ClickWait>(clickDue); }};
    qmtest::StudioSession s;
    // These pointers are borrowed from the session, which owns what they point to; SetUp fills
    // them in.
    qm::studio::CQuillmapDoc* doc = nullptr;
    qm::studio::CMainFrame* frame = nullptr;
    CNodePropertiesPane* node = nullptr;
    qm::panes::GlobalPropertiesPane* global = nullptr;
    qm::panes::CaptionPropertiesPane* caption = nullptr;
    // 0 stands for no node, the same value the tree gives when nothing is highlighted.
    NodeId a = 0;
    NodeId b = 0;
};

// ---------------------------------------------------------------- node pane

TEST_F(Panes, TypingInEachNodeEditIsOneStepAndUndoesToTheValueBefore)
{
    // The pointer to member lets one loop read a different field of the record for each row. The
    // expected value is the old value with the typed keys at its end: "Apple" and "ab" give
    // "Appleab".
    const struct {
        int id;
        const char* typed;
        const char* undo;
        QString NodeProperties::*value;
        const char* expected;
    } rows[] = {
        {1046, "ab", "&Undo Change Text", &NodeProperties::text, "Appleab"},
        {1162, "docs", "&Undo Change URL", &NodeProperties::url, "docs"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const QString before = selected().*row.value;
        auto* line = qobject_cast<QLineEdit*>(nodeItem(row.id));
        ASSERT_NE(line, nullptr);
        focus(line);
        // Moves the cursor to the end without selecting, so the keys append to the old text and do
        // not replace it.
        line->end(false);
        // Sends one key event per character, so "docs" changes the field four times and still has
        // to come out as a single step.
        QTest::keyClicks(line, QString::fromLatin1(row.typed));
        EXPECT_EQ(selected().*row.value, QString::fromLatin1(row.expected));
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(undoText(), QString::fromLatin1(row.undo) + QStringLiteral("\tCtrl+Z"));
        undo();
        EXPECT_EQ(selected().*row.value, before);
        // The pane's field must go back together with the document, otherwise the next key would
        // write the undone text again.
        EXPECT_EQ(line->text(), before);
        // Empties the list so that the next row counts its steps from zero.
        doc->undoManager().clear();
    }

    // The tooltip keeps its line break as CR LF.
    auto* tip = qobject_cast<QPlainTextEdit*>(nodeItem(1161));
    ASSERT_NE(tip, nullptr);
    focus(tip);
    QTest::keyClicks(tip, QStringLiteral("a"));
    // Return is an ordinary edit inside the tooltip field. It neither ends the gesture nor splits
    // the step, so three key events still make one step.
    QTest::keyClick(tip, Qt::Key_Return);
    QTest::keyClicks(tip, QStringLiteral("b"));
    EXPECT_EQ(selected().toolTip, QStringLiteral("a\r\nb"));
    EXPECT_EQ(steps(), 1);
    // Another edit focused opens a new step.
    auto* text = qobject_cast<QLineEdit*>(nodeItem(1046));
    focus(text);
    QTest::keyClicks(text, QStringLiteral("x"));
    EXPECT_EQ(steps(), 2);
    // The steps come off in reverse order: the first undo removes the "x" from the text, the
    // second the whole tooltip.
    undo();
    undo();
    EXPECT_EQ(selected().toolTip, QString());
    EXPECT_EQ(tip->toPlainText(), QString());
}

TEST_F(Panes, QuantityTextIsReadAsAPercentOrRefused)
{
    auto* quantity = qobject_cast<QLineEdit*>(nodeItem(1067));
    ASSERT_NE(quantity, nullptr);
    const QString integer = QStringLiteral("Please enter an integer.");
    const QString range = QStringLiteral("Please enter a number between 0 and 100.");
    // The stored quantity is the percent divided by 100, so " +7" gives 0.07. Empty text counts as
    // 0 but a lone space is no integer. 4294967296 is 2 to the 32nd and would wrap to 0 in 32
    // bits, yet it has to be refused as out of range.
    const struct {
        const char* text;
        double set; // -1: nothing set
        QString message;
    } rows[] = {
        {"100", 1.0, {}},          {"0", 0.0, {}},      {"", 0.0, {}},
        {" +7", 0.07, {}},         {"101", -1, range},  {"-1", -1, range},
        {"4294967296", -1, range}, {"5x", -1, integer}, {"abc", -1, integer},
        {" ", -1, integer},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Each row starts from 0.5, a value that no row sets, so both a change and an untouched
        // value can be told apart.
        doc->SetNodeQuantity(0.5, 0);
        doc->undoManager().clear();
        node->Refresh();
        clearBoxes();
        // The focus goes to another field and back, which closes the previous row's gesture, so
        // this row's edit starts a step of its own.
        focus(nodeItem(1046));
        focus(quantity);
        // The whole text replaced at once, as a paste does.
        quantity->selectAll();
        // Typed key by key, "101" would pass through 1 and 10, which are both valid and would
        // already have set a quantity before the refusal.
        quantity->insert(QString::fromLatin1(row.text));
        if (row.set >= 0) {
            EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
            EXPECT_NEAR(selected().quantity, row.set, 1e-6);
            EXPECT_EQ(steps(), 1);
            EXPECT_EQ(undoText(), QStringLiteral("&Undo Change Quantity\tCtrl+Z"));
            undo();
            EXPECT_NEAR(selected().quantity, 0.5, 1e-6);
        } else {
            EXPECT_EQ(boxes(), QStringList{row.message});
            EXPECT_NEAR(selected().quantity, 0.5, 1e-6);
            EXPECT_EQ(steps(), 0);
            // After a refusal the focus stays in the field, so the user can correct the text at
            // once.
            EXPECT_TRUE(quantity->hasFocus());
        }
    }
    // Shown truncated, never rounded, without losing a percent to the binary fraction.
    for (const auto& [value, shown] : {std::pair{0.456, "45"}, {0.29, "29"}, {0.58, "58"}}) {
        // In binary, 0.29 * 100 is 28.999999999999996 and 0.58 * 100 is slightly below 58, so bare
        // truncation would show 28 and 57. A real fraction is still cut off: 45.6 shows as 45.
        doc->SetNodeQuantity(value, 0);
        node->Refresh();
        EXPECT_EQ(quantity->text(), QString::fromLatin1(shown)) << value;
    }
}

TEST_F(Panes, ColourAndImageChoicesAreOneStepPerPressAndDrag)
{
    // A press on a swatch, then a drag over three more: one step, the last colour.
    chooseColor(node, 1174, 0x0000FF, true);
    chooseColor(node, 1174, 0x00FF00, false);
    chooseColor(node, 1174, 0xFF0000, false);
    chooseColor(node, 1174, 0x00FFFF, false);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Change Node Color\tCtrl+Z"));
    // The mask drops the top byte, which is not part of the red, green and blue values, so only
    // the colour is compared.
    EXPECT_EQ(selected().fillColor & 0xFFFFFF, 0x00FFFFu);
    const auto* button = node->colorButton(1174);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->color() & 0xFFFFFF, 0x00FFFFu);
    undo();
    EXPECT_NE(selected().fillColor & 0xFFFFFF, 0x00FFFFu);

    // An image file stores the file and its key; an unreadable one shows a message, no step.
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("dot.png"));
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    // A real picture is written to disk because the pane loads the chosen file. The folder and the
    // file vanish with QTemporaryDir at the end of the test.
    ASSERT_TRUE(dot.save(png));
    // Acts like an image button that reports a file chosen by the user. The name is passed as a
    // pointer, which stays valid because the message is handled before sendMessage returns.
    const auto chooseImage = [&](int id, const QString& name) {
        qm::panes::NMIMAGEBUTTON nm;
        nm.hdr.idFrom = std::uintptr_t(id);
        nm.hdr.code = qm::panes::kImageButtonNotify;
        nm.newChoice = 1;
        nm.fromFile = 1;
        nm.name = &name;
        plat::ui::sendMessage(node->hwnd(), WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&nm));
    };
    doc->undoManager().clear();
    clearBoxes();
    chooseImage(1177, dir.filePath(QStringLiteral("missing.png")));
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_EQ(steps(), 0);
    chooseImage(1177, png);
    // The key is the bare file name, without the folder it was loaded from.
    EXPECT_EQ(selected().thumbnail, QStringLiteral("dot.png")) << boxes().join(u'|').toStdString();
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Change Thumbnail\tCtrl+Z"));
    EXPECT_EQ(node->imageButton(1177)->imageName(), QStringLiteral("dot.png"));
}

// Each colour button opens the pop-up beside itself, titled for what it colours, with a size
// grip in its corner and its row of tabs drawn from the start.
TEST_F(Panes, EachColourButtonOpensItsTitledPopupBesideIt)
{
    // One pop-up serves the buttons of all three panes, so each row must check that it is open for
    // this very button and that its title has changed.
    qm::panes::ColorPalettePage* popup = frame->colorPalettePopup();
    ASSERT_NE(popup, nullptr);
    const struct {
        qm::panes::CColorButton* button;
        const char* title;
    } rows[] = {
        {node->colorButton(1174), "Select Node Color"},
        {node->colorButton(1175), "Select Text Color"},
        {node->colorButton(1173), "Select Link Color"},
        {node->colorButton(1181), "Select Quantity Color"},
        {global->colorButton(1203), "Select Highlight Color"},
        {global->colorButton(1204), "Select Background Color"},
        {caption->colorButton(), "Select Caption Color"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        ASSERT_NE(row.button, nullptr);
        QPushButton* push = row.button->button();
        ASSERT_TRUE(push->isVisible());
        QTest::mouseClick(push, Qt::LeftButton);
        ASSERT_TRUE(popup->IsOpenFor(row.button->hwnd()));
        qm::panes::cdxCDynamicDialog* window = popup->window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle().toStdString(), row.title);
        // Beside the button: level with its top, against its right or left side.
        const QRect at(push->mapToGlobal(QPoint(0, 0)), push->size());
        const QRect placed = window->frameGeometry();
        // QRect::right() is the last column inside the rectangle, so touching sides differ by one.
        // A button at left 100 with width 50 has right() 149, and the pop-up beside it starts at
        // 150.
        EXPECT_TRUE(placed.left() == at.right() + 1 || placed.right() == at.left() - 1)
            << placed.left() << "-" << placed.right() << " beside " << at.left() << "-"
            << at.right();
        EXPECT_LE(placed.top(), at.top()); // level with it, or moved up to stay on the screen
        EXPECT_GT(placed.bottom(), at.top());
        EXPECT_TRUE(window->screen()->availableGeometry().contains(placed));
        EXPECT_FALSE(placed.intersects(at));
        // The grip, and the tabs above the grid.
        ASSERT_NE(window->sizeGrip(), nullptr);
        EXPECT_TRUE(window->sizeGrip()->isVisible());
        QTabBar* tabs = popup->tabs()->tabBar();
        EXPECT_GT(tabs->height(), 0);
        EXPECT_GE(tabs->count(), 2);
        EXPECT_TRUE(tabs->tabRect(0).intersects(tabs->rect()));
        // Both positions are measured in the pop-up window, and the grid may begin no higher than
        // the lower edge of the tab row.
        EXPECT_GE(popup->grid()->geometry().top(),
                  popup->tabs()->mapTo(window, QPoint(0, tabs->height())).y());
        // A second click on the same button closes the pop-up, and window() is then null. The next
        // row relies on this, as its own click must open the pop-up anew.
        QTest::mouseClick(push, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(popup->window(), nullptr);
    }
}

// The hover frame follows the pointer over the tree and goes when the pointer leaves the view.
TEST_F(Panes, TheHoverFrameGoesWhenThePointerLeavesTheView)
{
    auto* view = dynamic_cast<qm::studio::CQuillmapView*>(frame->activeView());
    ASSERT_NE(view, nullptr);
    // The highlighting bit is added to the existing style, so the other style bits stay set.
    view->arx().SetStyle(view->arx().GetStyle() | arbrix::arHighlighting);
    view->arx().Refresh(Variant(true));
    float x = 0, y = 0;
    bool visible = false;
    view->arx().GetNodePosition(b, &x, &y, &visible, Variant(LONG(s.root())));
    ASSERT_TRUE(visible);
    QWidget* w = control();
    QTest::mouseMove(w, QPoint(int(x), int(y)));
    Variant parent;
    EXPECT_EQ(NodeId(view->arx().GetDropHighlight(&parent)), b);
    // The leave event is sent straight to the widget, so the result does not depend on where the
    // real pointer goes next.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    EXPECT_EQ(NodeId(view->arx().GetDropHighlight(&parent)), NodeId(0));
}

// Takes one pane through its states in turn: one node, two differing nodes, no node and no
// document. Each part starts from the state the part before it left behind.
TEST_F(Panes, TheNodePaneFollowsTheSelectionAndTheDocument)
{
    auto* text = qobject_cast<QLineEdit*>(nodeItem(1046));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Apple"));
    // Two nodes with differing texts: the grey placeholder, emptied on focus, back on leaving.
    select({a, b});
    const auto* edit = node->edit(1046);
    EXPECT_TRUE(edit->showsPlaceholder());
    EXPECT_EQ(text->placeholderText(), QStringLiteral("(multiple values)"));
    focus(text);
    EXPECT_FALSE(edit->showsPlaceholder());
    // Moving the focus to another field brings the placeholder back. Although the field was
    // emptied in between, nothing was typed, so the nodes keep their texts and no step is made.
    focus(nodeItem(1162));
    EXPECT_TRUE(edit->showsPlaceholder());
    EXPECT_EQ(steps(), 0);
    EXPECT_FALSE(text->isReadOnly());
    updateControls();
    EXPECT_TRUE(nodeItem(1174)->isEnabled());

    // None selected: read-only, buttons off.
    doc->ForEachSelectedNode([](NodeId) {}, true);
    // The callback above does nothing; the call matters for its effect on the selection. The panes
    // are then refreshed and the enabled state recomputed, since the checks below read both.
    doc->UpdatePanes();
    updateControls();
    EXPECT_TRUE(text->isReadOnly());
    for (int id : {1174, 1175, 1173, 1181, 1176, 1177})
        EXPECT_FALSE(nodeItem(id)->isEnabled()) << id;

    // No document: every control of the three panes off; the undo list and modified flag stay.
    select({a});
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("z"));
    // Remembered so that taking the document away and bringing it back can be shown to leave the
    // flag alone.
    const bool modified = doc->isModified();
    // The frame only lets go of the document here. The document itself lives on with its text and
    // its one undo step, both checked once it is active again.
    frame->SetActiveDocument(nullptr);
    updateControls();
    EXPECT_TRUE(text->text().isEmpty());
    EXPECT_TRUE(text->isReadOnly());
    for (int id : {1203, 1204, 1205, 1206, 1157, 1186, 1190})
        EXPECT_FALSE(global->item(id)->isEnabled()) << id;
    EXPECT_FALSE(caption->item(1156)->isEnabled());
    frame->SetActiveDocument(doc);
    EXPECT_EQ(text->text(), QStringLiteral("Applez"));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(doc->isModified(), modified);
}

// Every way the selection changes leaves the merge of the new selection in the node pane, and a
// refresh of the panes then touches neither the undo list nor the modified flag.
TEST_F(Panes, TheNodePaneShowsTheMergeOfEachNewSelection)
{
    const NodeId x = add("Pear", a);
    add("Plum", a);
    // Red for Apple and blue for Banana, so a selection holding both must show the cross-hatched
    // button. They are written straight to the tree's data, not through the pane.
    plat::appfw::checkHr(doc->data()->put_FillColor(a, 0x000000FF));
    plat::appfw::checkHr(doc->data()->put_FillColor(b, 0x00FF0000));
    auto* find = frame->findReplaceDialog();
    ASSERT_NE(find, nullptr);
    find->SetDocument(doc);
    // The text field as shown ("(multiple values)" when it differs, "-" when read-only), then
    // "#" when the fill button is cross-hatched.
    const auto shown = [&] {
        // Read-only is tested first, since a field without a selection has no text to merge. Only
        // after that does the placeholder or the text itself say what is shown.
        const auto* text = node->edit(1046);
        auto* line = qobject_cast<QLineEdit*>(nodeItem(1046));
        QString out = line->isReadOnly() ? QStringLiteral("-")
                      : text->differs()  ? line->placeholderText()
                                         : line->text();
        if (node->colorButton(1174)->differs())
            out += u'#';
        return out.toStdString();
    };
    // The rows form one session and depend on their order. The first Ctrl+click extends the
    // selection of the plain click before it, the second takes Apple out again and leaves Banana,
    // and Undo brings back the Pear that the row before it deleted.
    const struct {
        const char* gesture;
        std::function<void()> act;
        const char* shows;
    } rows[] = {
        {"click", [&] { click(a, s.root(), {}); }, "Apple"},
        {"Ctrl+click another", [&] { click(b, s.root(), Qt::ControlModifier); },
         "(multiple values)#"},
        {"Ctrl+click a selected one", [&] { click(a, s.root(), Qt::ControlModifier); }, "Banana"},
        {"F3",
         [&] {
             click(a, s.root(), {});
             key(Qt::Key_F3);
         },
         "(multiple values)"},
        {"F8", [&] { key(Qt::Key_F8); }, "Plum"},
        {"Find All",
         [&] {
             // Letter case is ignored, so "pl" finds Apple and Plum but neither Pear nor Banana.
             // Their texts and their fill colours differ, hence the placeholder and the "#".
             find->textPage()->findEdit->setText(QStringLiteral("pl"));
             find->textPage()->textBox->setChecked(true);
             // Brings the buttons up to date with the text just set. QPushButton::click() does
             // nothing on a disabled button.
             find->UpdateButtons();
             static_cast<QPushButton*>(find->item(3))->click();
         },
         "(multiple values)#"},
        {"Delete",
         [&] {
             click(x, a, {});
             key(Qt::Key_Delete);
         },
         "Apple"},
        {"Undo", [&] { key(Qt::Key_Z, Qt::ControlModifier); }, "Pear"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.gesture);
        row.act();
        EXPECT_EQ(shown(), row.shows);
        // The literal strings check what the user sees, and this comparison checks that the pane's
        // flags agree with the document's own merge of the same selection.
        const NodeProperties merged = selected();
        EXPECT_EQ(node->edit(1046)->differs(), merged.differs[NodeProperties::Text]);
        EXPECT_EQ(node->colorButton(1174)->differs(), merged.differs[NodeProperties::FillColor]);
        const QString undoBefore = undoText();
        const int stepsBefore = steps();
        const bool modified = doc->isModified();
        // A refresh writes values into the fields, and those writes must not be mistaken for
        // typing. Otherwise a mere selection change would add a step or mark the document as
        // modified.
        frame->UpdatePanes(0);
        frame->UpdatePanes(1);
        EXPECT_EQ(undoText(), undoBefore);
        EXPECT_EQ(steps(), stepsBefore);
        EXPECT_EQ(doc->isModified(), modified);
        EXPECT_EQ(shown(), row.shows);
    }
}

TEST_F(Panes, GoJoinsTheBaseContentUrl)
{
    const struct {
        const char* base;
        const char* url;
        const char* opened;
    } rows[] = {
        {"http://q.example/s", "docs/a.html", "http://q.example/s/docs/a.html"},
        {"http://q.example/s/", "/docs/a.html", "http://q.example/s/docs/a.html"},
        {"", "docs/a.html", "docs/a.html"},
        {"http://q.example/s", "http://o.example/", "http://o.example/"},
        {"http://q.example/s", "https://o.example/", "https://o.example/"},
        {"http://q.example/s", "www.o.example", "www.o.example"},
        {"http://q.example/s", "mailto:x@o.example", "mailto:x@o.example"},
        {"http://q.example/s", "file:///tmp/x", "file:///tmp/x"},
        {"http://q.example/s", "ftp://o.example/", "ftp://o.example/"},
        {"http://q.example/s", "///x", "///x"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(
            qm::panes::joinContentUrl(QString::fromLatin1(row.base), QString::fromLatin1(row.url)),
            QString::fromLatin1(row.opened))
            << row.base << " " << row.url;

    QStringList opened;
    // Records the URL in place of opening it, so the test sees exactly what the button would hand
    // over.
    node->setLinkOpener([&](const QString& url) { opened << url; });
    doc->SetBaseContentUrl(QStringLiteral("http://q.example/s"), 0);
    auto* url = qobject_cast<QLineEdit*>(nodeItem(1162));
    updateControls();
    EXPECT_FALSE(nodeItem(1163)->isEnabled());
    focus(url);
    QTest::keyClicks(url, QStringLiteral("docs/a.html"));
    // Typing alone does not switch the button on here; its state is worked out again in the idle
    // update, which the test has to call itself.
    updateControls();
    ASSERT_TRUE(nodeItem(1163)->isEnabled());
    QTest::mouseClick(qobject_cast<QPushButton*>(nodeItem(1163)), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://q.example/s/docs/a.html")});
    // Off while the selected nodes' URLs differ.
    select({a, b});
    // Apple now has "docs/a.html" while Banana has no URL, so there is no single address to open.
    updateControls();
    EXPECT_FALSE(nodeItem(1163)->isEnabled());
}

// ---------------------------------------------------------------- global and caption panes

TEST_F(Panes, GlobalListsSliderAndUrlSetTheirValuesInOneStepEach)
{
    // The length list's items stand for modes 2, 0, 1, 3, and a mode shows its item.
    auto* length = qobject_cast<QComboBox*>(global->item(1208));
    ASSERT_NE(length, nullptr);
    // Indexed by list position, so item 0 stands for mode 2 and item 1 for mode 0. A new item
    // needs its mode at the same place.
    const LONG modes[] = {2, 0, 1, 3};
    for (int i = 0; i < 4; ++i) {
        focus(length);
        // Starts on a neighbouring item so that the key really changes the selection. For i = 0
        // the list goes from 1 up to 0; for i = 3 it goes from 0 down three times.
        length->setCurrentIndex(i == 0 ? 1 : 0);
        QTest::keyClick(length, i == 0 ? Qt::Key_Up : Qt::Key_Down);
        for (int k = 1; k < i; ++k)
            QTest::keyClick(length, Qt::Key_Down);
        EXPECT_EQ(doc->GetGlobalProperties().textLength, modes[i]) << i;
        EXPECT_EQ(undoText(), QStringLiteral("&Undo Change Text Length\tCtrl+Z"));
        // Reads the mode back from the document, which checks the mapping in the other direction:
        // the stored mode must lead to the item that was picked.
        global->Refresh();
        EXPECT_EQ(length->currentIndex(), i);
    }
    // The other lists by index.
    for (const auto& [id, index] : {std::pair{1206, 3}, {1207, 1}, {1209, 1}}) {
        auto* list = qobject_cast<QComboBox*>(global->item(id));
        focus(list);
        // Setting the index from code only prepares the list; the key that follows is the user's
        // choice. For 1206 the list goes from 2 to 3.
        list->setCurrentIndex(index - 1);
        QTest::keyClick(list, Qt::Key_Down);
        const auto& g = doc->GetGlobalProperties();
        EXPECT_EQ(id == 1206   ? g.layout
                  : id == 1207 ? g.thumbnailPosition
                               : g.quantityStyle,
                  index)
            << id;
    }

    // A drag of the slider from 25 to 31 is one step.
    doc->SetStretchFactor(2.5, 0);
    doc->undoManager().clear();
    frame->UpdatePanes(0);
    QSlider* slider = global->slider();
    // The slider counts in tenths, so a factor of 2.5 stands at 25.
    EXPECT_EQ(slider->value(), 25);
    QStyleOptionSlider option;
    // The option is filled by hand because QSlider's own initStyleOption is protected. The style
    // needs it to tell where the handle is, and a press beside the handle would not start a drag.
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QPoint from =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    const int span = slider->width() - 20;
    // Six forty-fifths of the span in pixels, rounded up by adding 44 before the division. A span
    // of 200 gives 1244 / 45 = 27, so the handle does not fall short of its goal.
    const int dx = (6 * span + 44) / 45;
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 3; ++step)
        QTest::mouseMove(slider, from + QPoint(dx * step / 3, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, from + QPoint(dx, 0));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Change Stretch Factor\tCtrl+Z"));
    // Compared with the value the slider really reached and not with 31, since pixels and the
    // style's handle width may shift it slightly.
    EXPECT_DOUBLE_EQ(doc->GetGlobalProperties().stretchFactor, slider->value() * 0.1);
    EXPECT_GT(slider->value(), 25);
    undo();
    EXPECT_DOUBLE_EQ(doc->GetGlobalProperties().stretchFactor, 2.5);

    // Keys continue the step until the next release.
    doc->undoManager().clear();
    global->Refresh();
    focus(slider);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(steps(), 1);
    EXPECT_DOUBLE_EQ(doc->GetGlobalProperties().stretchFactor, 2.8);

    // Typing a base URL is one step.
    doc->undoManager().clear();
    auto* url = qobject_cast<QLineEdit*>(global->item(1157));
    focus(url);
    QTest::keyClicks(url, QStringLiteral("abc"));
    EXPECT_EQ(doc->baseContentUrl(), QStringLiteral("abc"));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Change Base URL\tCtrl+Z"));

    // A highlight colour press and drag: one step.
    doc->undoManager().clear();
    chooseColor(global, 1203, 0x0000FF, true);
    chooseColor(global, 1203, 0x00FF00, false);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(doc->GetGlobalProperties().highlightColor & 0xFFFFFF, 0x00FF00u);
}

TEST_F(Panes, FontPartsSetTheFontAndRefuseSizesOutOfRange)
{
    // A made-up font list keeps the test independent of the fonts installed on the machine.
    // "Empty" is given a face but no font below, so it has no sizes to list.
    plat::gdi::FakeFontSource fonts;
    const auto face = [&](const char* name, DWORD kind) {
        fonts.addFace({QString::fromLatin1(name), QStringLiteral("Western"), ANSI_CHARSET,
                       VARIABLE_PITCH, kind});
    };
    face("Sans", plat::gdi::kFontKindTrueType);
    face("Sans Wide", plat::gdi::kFontKindTrueType);
    face("Empty", plat::gdi::kFontKindTrueType);
    fonts.addFont(QStringLiteral("Sans"), {plat::gdi::kFontKindTrueType, 0, 0});
    fonts.addFont(QStringLiteral("Sans Wide"), {plat::gdi::kFontKindTrueType, 0, 0});

    qm::studio::FontAttributes font;
    font.name = QStringLiteral("Sans");
    // The size is a currency value, a whole number of ten-thousandths: 105000 / 10000 = 10.5.
    font.size.int64 = 105000; // 10.5 pt: no item of its own
    doc->SetTextFont(font);
    doc->SetCaptionFont(font);
    doc->undoManager().clear();
    global->setFontSource(&fonts);
    caption->setFontSource(&fonts);
    // Both panes use the same kind of font controls, so one loop covers the two. A size missing
    // from the list must still be shown as text and not be replaced by a listed one.
    for (qm::panes::PaneFontControls* part : {&global->fontControls(), &caption->fontControls()}) {
        EXPECT_EQ(part->faces()->currentText(), QStringLiteral("Sans"));
        EXPECT_EQ(part->sizes()->currentText(), QStringLiteral("10.5"));
    }
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();

    // Bold in either pane: one step each, the size kept.
    QTest::mouseClick(global->fontControls().box(1191), Qt::LeftButton);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Change Text Font\tCtrl+Z"));
    QTest::mouseClick(caption->fontControls().box(1191), Qt::LeftButton);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Change Caption Font \tCtrl+Z"));
    EXPECT_EQ(steps(), 2);
    for (const qm::studio::FontAttributes& set :
         {qm::studio::FontAttributes::of(doc->GetGlobalProperties().textFont.as<IFont>().get()),
          qm::studio::FontAttributes::of(doc->GetCaptionProperties().font.as<IFont>().get())}) {
        EXPECT_TRUE(set.bold);
        // The checkbox changes only the weight. If the size were taken from a list item, the
        // unlisted 10.5 would be lost here.
        EXPECT_EQ(set.size.int64, 105000);
        EXPECT_EQ(set.name, QStringLiteral("Sans"));
    }

    // A face change keeps a size the new face lists, else takes its first.
    QComboBox* faces = global->fontControls().faces();
    QComboBox* sizes = global->fontControls().sizes();
    const auto pick = [](QComboBox* list, const QString& text) {
        const int at = list->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        list->setCurrentIndex(at);
        // setCurrentIndex does not emit activated, the signal QComboBox keeps for choices made by
        // the user, so it is emitted by hand.
        emit list->activated(at);
    };
    pick(sizes, QStringLiteral("12"));
    pick(faces, QStringLiteral("Sans Wide"));
    EXPECT_EQ(sizes->currentText(), QStringLiteral("12"));
    const auto textFont = [&] {
        return qm::studio::FontAttributes::of(
            doc->GetGlobalProperties().textFont.as<IFont>().get());
    };
    EXPECT_EQ(textFont().name, QStringLiteral("Sans Wide"));
    EXPECT_EQ(textFont().size.int64, 120000);
    // The two bold clicks, the size and the face make four steps.
    EXPECT_EQ(steps(), 4);

    // Sizes of 0 and 2,250 pt are refused with the last valid size kept; a face without sizes
    // reads no number.
    clearBoxes();
    // 0 is below the lowest size, and 22500000 / 10000 = 2250 is above the highest, 1638. Each
    // refresh shows one message, and the list stays at the 12 picked earlier.
    for (long long size : {0LL, 22500000LL}) {
        font.size.int64 = size;
        doc->SetTextFont(font);
        frame->UpdatePanes(0);
        EXPECT_EQ(global->fontControls().sizes()->currentText(), QStringLiteral("12"));
    }
    font.name = QStringLiteral("Empty");
    font.size.int64 = 120000;
    doc->SetTextFont(font);
    doc->SetCaptionFont(font);
    frame->UpdatePanes(0);
    const QString range = QStringLiteral("The number must be between 1 and 1638.");
    // The caption pane refreshes first.
    EXPECT_EQ(boxes(),
              (QStringList{range, range, QStringLiteral("This is not a valid number."), range}));
}

TEST_F(Panes, CaptionTextIsOneStepAndACloseRequestHidesTheBar)
{
    QLineEdit* text = caption->textEdit();
    focus(text);
    text->end(false);
    const QString before = text->text();
    QTest::keyClicks(text, QStringLiteral("abc"));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Change Caption Text\tCtrl+Z"));
    EXPECT_EQ(doc->GetCaptionProperties().text, before + QStringLiteral("abc"));
    // Refreshing makes no step.
    frame->UpdatePanes(0);
    EXPECT_EQ(steps(), 1);
    undo();
    EXPECT_EQ(text->text(), before);

    chooseColor(caption, 1189, 0x00FF00, true);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo Change Caption Color\tCtrl+Z"));

    // Closing only hides the bar and keeps the pane, so toggling the bar brings back the same
    // field with its text.
    caption->close();
    EXPECT_TRUE(frame->captionPropertiesBar()->isHidden());
    frame->toggleBar(frame->captionPropertiesBar());
    EXPECT_EQ(text->text(), before);
}

// ---------------------------------------------------------------- with Find and Replace

class PanesAndFind : public Panes {
public:
    // The base set-up comes first, because the frame and the document used here are only known
    // after it.
    void SetUp() override
    {
        Panes::SetUp();
        find = frame->findReplaceDialog();
        ASSERT_NE(find, nullptr);
        find->SetDocument(doc);
        frame->OnFind();
    }
    // Sets every search option on the text page, so nothing carries over from an earlier search,
    // and always ignores letter case. The buttons are updated last, once the text and the boxes
    // they depend on are in place.
    void textSearch(const QString& text, bool nodeText, bool toolTip, bool url,
                    const QString& replace = {})
    {
        find->tabs()->SelectTab(0);
        auto* p = find->textPage();
        p->findEdit->setText(text);
        p->replaceEdit->setText(replace);
        p->textBox->setChecked(nodeText);
        p->toolTipBox->setChecked(toolTip);
        p->urlBox->setChecked(url);
        p->caseBox->setChecked(false);
        find->UpdateButtons();
    }
    // Goes through QPushButton::click(), so a disabled button does nothing, just as for a user.
    void press(int id) { static_cast<QPushButton*>(find->item(id))->click(); }
    // The text each of the node pane's three text fields has selected.
    std::vector<QString> paneSelections() const
    {
        // The order is text, tooltip, URL, the same in which the tests list their expected hits.
        auto* tip = qobject_cast<QPlainTextEdit*>(node->item(1161));
        return {qobject_cast<QLineEdit*>(node->item(1046))->selectedText(),
                tip->textCursor().selectedText(),
                qobject_cast<QLineEdit*>(node->item(1162))->selectedText()};
    }
    // Reads the tree's own data for one node, whatever is selected and whatever the pane shows.
    QString textOf(NodeId n)
    {
        plat::com::Bstr t;
        plat::appfw::checkHr(doc->data()->get_Text(n, &t));
        return qmtest::qstr(t);
    }

    qm::studio::FindReplaceDialog* find = nullptr;
};

// Find Next selects each hit in the pane's field; once the focus leaves the dialog for another
// window, the pane's fields have nothing selected.
TEST_F(PanesAndFind, AHitSelectedInThePaneIsClearedWhenTheFocusLeaves)
{
    plat::appfw::checkHr(
        doc->data()->put_ToolTipText(a, qmtest::bstr(QStringLiteral("tip apple"))));
    plat::appfw::checkHr(doc->data()->put_Tag(a, qmtest::bstr(QStringLiteral("x/apple"))));
    // With no current node, nothing is selected in the pane beforehand and the search does not
    // start from Apple's own selection.
    doc->SetCurrentNode(0, 0, true, false);
    textSearch(QStringLiteral("apple"), true, true, true);
    // One node holds three hits, and each Find Next moves to the next field. The selection covers
    // only the part that matches, as the document spells it: "Apple" in the text, and "apple"
    // without "x/" in the URL.
    const std::vector<std::vector<QString>> hits = {
        {QStringLiteral("Apple"), {}, {}},
        {{}, QStringLiteral("apple"), {}},
        {{}, {}, QStringLiteral("apple")},
    };
    for (const auto& hit : hits) {
        // The end of each round gives the focus to the main frame, so the dialog has to be
        // activated again before the next search.
        find->activateWindow();
        QApplication::processEvents();
        press(1);
        EXPECT_EQ(paneSelections(), hit);
        s.frame->activateWindow();
        QApplication::setActiveWindow(s.frame);
        QApplication::processEvents();
        EXPECT_EQ(paneSelections(), (std::vector<QString>(3))) << hit[0].toStdString();
    }
}

// A record failing part-way through a pane gesture or Replace All: one 20084, every value as
// before in the tree and the pane, and no step.
TEST_F(PanesAndFind, ARecordFailingAtItsSecondNodeLeavesAllAsBefore)
{
    const QString failed = QStringLiteral("The operation failed. Internal Application Error.");
    int applied = 0;
    // Lets the first application pass and fails the second. With two nodes selected, one has then
    // been handled already, so the test shows that a half-finished change is taken back and not
    // merely never begun.
    doc->undoManager().setApplyCheck([&] {
        if (++applied == 2)
            plat::appfw::checkHr(E_FAIL);
    });
    select({a, b});
    auto* text = qobject_cast<QLineEdit*>(nodeItem(1046));
    focus(text);
    clearBoxes();
    QTest::keyClicks(text, QStringLiteral("z"));
    EXPECT_EQ(boxes(), QStringList{failed});
    EXPECT_EQ(textOf(a), QStringLiteral("Apple"));
    EXPECT_EQ(textOf(b), QStringLiteral("Banana"));
    EXPECT_FALSE(doc->undoManager().CanUndo());
    EXPECT_EQ(undoText(), QStringLiteral("&Undo\tCtrl+Z(off)"));
    // The pane shows the tree's values again.
    EXPECT_TRUE(node->edit(1046)->differs());

    // The count must start over before each gesture, because the check fails only when it is
    // exactly 2.
    applied = 0;
    chooseColor(node, 1174, 0x00FF00, true);
    // The boxes were not cleared after the typing, so its message is still in the list in front of
    // this one.
    EXPECT_EQ(boxes(), (QStringList{failed, failed}));
    EXPECT_FALSE(doc->undoManager().CanUndo());
    EXPECT_NE(node->colorButton(1174)->color() & 0xFFFFFF, 0x00FF00u);

    applied = 0;
    clearBoxes();
    // Both "Apple" and "Banana" contain an "a" when case is ignored, so Replace All has a second
    // node at which to fail.
    textSearch(QStringLiteral("a"), true, false, false, QStringLiteral("o"));
    press(1025);
    EXPECT_EQ(boxes(), QStringList{failed});
    EXPECT_EQ(textOf(a), QStringLiteral("Apple"));
    EXPECT_EQ(textOf(b), QStringLiteral("Banana"));
    EXPECT_FALSE(doc->undoManager().CanUndo());
    // The check refers to a local variable of this test, so it is removed before that variable
    // goes away.
    doc->undoManager().setApplyCheck({});
}

// The Custom Color dialog of the find colour, cancelled after the colour was dragged: the edit
// made before in the node pane stays.
TEST_F(PanesAndFind, ACancelledCustomFindColourKeepsTheEditBefore)
{
    auto* text = qobject_cast<QLineEdit*>(nodeItem(1046));
    focus(text);
    text->end(false);
    QTest::keyClicks(text, QStringLiteral("z"));
    // This one step is what cancelling must leave in place. The colour dragged in the dialog
    // belongs to the search and not to the document, so taking it back must not undo the typed
    // "z".
    ASSERT_EQ(steps(), 1);
    const QString undoBefore = undoText();

    find->tabs()->SelectTab(1);
    QTest::mouseClick(find->colorPage()->findButton->button(), Qt::LeftButton);
    qm::panes::ColorPalettePage* popup = frame->colorPalettePopup();
    ASSERT_TRUE(popup && popup->window() && popup->window()->isVisible());
    auto* more =
        qobject_cast<QPushButton*>(popup->window()->item(qm::panes::CPalettePane::kMoreButton));
    ASSERT_NE(more, nullptr);
    bool cancelled = false;
    // The click on the button further down does not return until the dialog has ended. The timer
    // is therefore set beforehand and fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<qm::panes::CustomColorDialog*>(w); d && d->isVisible()) {
                qobject_cast<QLineEdit*>(d->item(1004))->setText(QStringLiteral("200"));
                // Lets the new colour value take effect before the dialog is cancelled, so there
                // really is a change to take back.
                QApplication::processEvents();
                d->endDialog(plat::appfw::IDCANCEL);
                cancelled = true;
            }
    });
    more->click();
    QApplication::processEvents();
    // Shows that the dialog was found and ended. Without it, the checks below would also pass if
    // no dialog had ever opened.
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(textOf(a), QStringLiteral("Applez"));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoText(), undoBefore);
}

// Fields of 10^5 characters: shown whole in the panes, a key typed appends to the whole text,
// and a find text that long finds and selects them.
TEST_F(PanesAndFind, FieldsAndFindTextsOf100000Characters)
{
    // QLineEdit cuts text at 32767 characters unless its limit is raised, so this length shows
    // whether a field would lose the rest.
    const QString run(100000, u'q');
    plat::appfw::checkHr(doc->data()->put_Text(b, qmtest::bstr(run)));
    plat::appfw::checkHr(doc->data()->put_ToolTipText(b, qmtest::bstr(run)));
    plat::appfw::checkHr(doc->data()->put_Tag(b, qmtest::bstr(run)));
    select({b});
    const struct {
        int id;
        QString NodeProperties::*value;
    } fields[] = {
        {1046, &NodeProperties::text},
        {1161, &NodeProperties::toolTip},
        {1162, &NodeProperties::url},
    };
    for (const auto& field : fields) {
        SCOPED_TRACE(field.id);
        // Compared whole, but never printed.
        EXPECT_TRUE(node->edit(field.id)->text() == run);
        QWidget* w = nodeItem(field.id);
        focus(w);
        // The tooltip is a multi-line field of another class, with its own way of moving the
        // cursor to the end.
        if (auto* line = qobject_cast<QLineEdit*>(w))
            line->end(false);
        else
            qobject_cast<QPlainTextEdit*>(w)->moveCursor(QTextCursor::End);
        QTest::keyClicks(w, QStringLiteral("!"));
        EXPECT_TRUE(selected().*field.value == run + u'!');
        // Undo has to bring back the full 100000 characters and not a shortened copy.
        undo();
        EXPECT_TRUE(selected().*field.value == run);
    }

    doc->SetBaseContentUrl(run, 0);
    doc->SetCaptionText(run, 0);
    frame->UpdatePanes(0);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(global->item(1157))->text() == run);
    EXPECT_TRUE(caption->textEdit()->text() == run);

    doc->SetCurrentNode(0, 0, true, false);
    textSearch(run, true, false, false, QStringLiteral("y"));
    clearBoxes();
    press(1);
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(find->searchNode(), b);
    EXPECT_EQ(paneSelections()[0].size(), run.size());
    // The whole text is a single match, so one replacement leaves just "y".
    press(1025);
    EXPECT_EQ(textOf(b), QStringLiteral("y"));
}

// While a progress window runs, the dialog takes no input, as the palettes' pop-ups.
TEST_F(PanesAndFind, TheDialogIsOffWhileAProgressWindowRuns)
{
    textSearch(QStringLiteral("apple"), true, false, false);
    doc->SetCurrentNode(0, 0, true, false);
    {
        // The inner block limits the life of the progress window, so the checks after it see the
        // dialog once the window is gone.
        qm::studio::CProgressDlg progress;
        ASSERT_TRUE(progress.create(s.frame));
        EXPECT_FALSE(find->isEnabled());
        EXPECT_FALSE(find->item(1)->isEnabled());
        // Qt does not pass mouse clicks to a disabled button, so no search runs and the search
        // node stays 0.
        QTest::mouseClick(static_cast<QPushButton*>(find->item(1)), Qt::LeftButton);
        EXPECT_EQ(find->searchNode(), 0);
        progress.destroyWindow();
    }
    EXPECT_TRUE(find->isEnabled());
    // The same search now succeeds, which shows that the earlier click failed because of the
    // progress window and not because of the search settings.
    press(1);
    EXPECT_EQ(find->searchNode(), a);
}

} // namespace
