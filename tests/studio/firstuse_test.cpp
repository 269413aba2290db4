// SPDX-License-Identifier: MIT
// The studio as a person uses it in the first minutes, on the real frame, view, dialogs and
// toolbar: keys typed into Find and Replace and the palette pop-ups stay there, a click on a node
// turns the toolbar on at once, Redo shows in the tree what it put there, and a drag that starts
// outside the disc leaves the selection alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "control/ctl/arxinput.h"
#include "hostcommon/arx.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/variant.h"
#include "studio/app/mainframe.h"
#include "studio/panes/colorbutton.h"
#include "studio/panes/colorpalettepage.h"
#include "studio/panes/dynamicdialog.h"
#include "studio/app/propertypanes.h"
#include "studio/res/resources.h"
#include "studio/app/findreplacedlg.h"
#include "studio/app/undomanager.h"
#include "studio/app/view.h"
#include "tests/studio/studiosession.h"

namespace {

using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::Variant;
using qmtest::bstr;
using qmtest::qstr;

constexpr unsigned kAddChild = 32785;
constexpr int kNodeFill = 1174;

// The wait for a second click, ended by the test where the program's timer would end it.
class ManualTimer final : public arbrix::ArXInput::WaitTimer {
public:
    void start(int, std::function<void()> due) override { m_due = std::move(due); }
    void stop() override { m_due = nullptr; }
    void fire()
    {
        auto due = std::move(m_due);
        m_due = nullptr;
        if (due)
            due();
    }

private:
    std::function<void()> m_due;
};

// Root "R" with children "Apple" and "Banana", the frame maximised and active.
class FirstUse : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        doc = s.doc;
        frame = dynamic_cast<qm::studio::CMainFrame*>(s.frame);
        ASSERT_NE(frame, nullptr);
        view = dynamic_cast<qm::studio::CQuillmapView*>(doc->views().front());
        ASSERT_NE(view, nullptr);
        r = s.root();
        checkHr(doc->data()->put_Text(r, bstr(QStringLiteral("R"))));
        a = add("Apple");
        b = add("Banana");
        frame->showMaximized();
        QApplication::setActiveWindow(frame);
        doc->arx()->Refresh(Variant(true));
        QApplication::processEvents();
    }

    NodeId add(const char* text)
    {
        NodeId made = 0;
        checkHr(doc->graph()->AddChild(r, Variant(), &made));
        checkHr(doc->data()->put_Text(made, bstr(QString::fromUtf8(text))));
        return made;
    }
    LONG childCount(NodeId n)
    {
        LONG count = 0;
        checkHr(doc->graph()->get_ChildCount(n, &count));
        return count;
    }
    LONG nodeCount() { return 1 + childCount(r) + childCount(a) + childCount(b); }
    NodeId current()
    {
        NodeId node = 0, parent = 0;
        doc->GetCurrentNode(node, parent);
        return node;
    }
    QString text(NodeId n)
    {
        Bstr t;
        checkHr(doc->data()->get_Text(n, &t));
        return qstr(t);
    }
    // The control's window, where a person's clicks and keys land.
    QWidget* control() const
    {
        QWidget* host = view->item(qm::studio::kControlId);
        QWidget* inner = host->findChild<QWidget*>();
        return inner ? inner : host;
    }
    // A point of the control where `node` is hit.
    QPoint pointOf(NodeId node)
    {
        QWidget* w = control();
        for (int y = 2; y < w->height(); y += 3)
            for (int x = 2; x < w->width(); x += 3) {
                LONG hit = 0;
                Variant parent;
                view->arx().HitTest(float(x), float(y), &hit, &parent);
                if (hit == node)
                    return QPoint(x, y);
            }
        ADD_FAILURE() << "node " << node << " is not shown";
        return {};
    }
    // A click as the program sees it: press and release, the event loop turns, then the wait
    // for a second click runs out.
    void click(QPoint p)
    {
        QTest::mousePress(control(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(control(), Qt::LeftButton, {}, p);
        QApplication::processEvents();
        timer->fire();
        QApplication::processEvents();
    }
    QToolButton* toolButton(unsigned id)
    {
        QAction* action = frame->actions().find(id);
        return action ? qobject_cast<QToolButton*>(frame->toolBar()->widgetForAction(action))
                      : nullptr;
    }
    QImage shot() { return control()->grab().toImage(); }

    ManualTimer* timer = nullptr;
    arbrix::ArXInput::WaitTimerOverride useTimer{[this] {
        auto made = std::make_unique<ManualTimer>();
        timer = made.get();
        return made;
    }};
    qmtest::StudioSession s;
    qm::studio::CQuillmapDoc* doc = nullptr;
    qm::studio::CMainFrame* frame = nullptr;
    qm::studio::CQuillmapView* view = nullptr;
    NodeId r = 0, a = 0, b = 0;
};

// Find and Replace is a dialog of its own: Delete, Backspace, Home, End, the arrows and the
// clipboard, select-all and undo keys edit its box, and the tree behind it stays as it was.
TEST_F(FirstUse, KeysTypedIntoFindAndReplaceEditItsBoxAndNeverTheTree)
{
    click(pointOf(a));
    ASSERT_EQ(current(), a);
    control()->setFocus();
    QTest::keyClick(control(), Qt::Key_F, Qt::ControlModifier);
    qm::studio::FindReplaceDialog* find = frame->findReplaceDialog();
    ASSERT_TRUE(find->isVisible());
    QLineEdit* box = find->textPage()->findEdit;
    QApplication::setActiveWindow(find);
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("apple"));

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        const char* selected;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    const Step steps[] = {
        {Qt::Key_Home, none, "apple", ""}, {Qt::Key_Delete, none, "pple", ""},
        {Qt::Key_End, none, "pple", ""},   {Qt::Key_Backspace, none, "ppl", ""},
        {Qt::Key_Left, none, "ppl", ""},   {Qt::Key_Right, none, "ppl", ""},
        {Qt::Key_A, ctrl, "ppl", "ppl"},   {Qt::Key_C, ctrl, "ppl", "ppl"},
        {Qt::Key_X, ctrl, "", ""},         {Qt::Key_Z, ctrl, "ppl", "ppl"},
        {Qt::Key_End, none, "ppl", ""},    {Qt::Key_V, ctrl, "pplppl", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        QTest::keyClick(box, step.key, step.modifiers);
        EXPECT_EQ(box->text(), QString::fromLatin1(step.text));
        EXPECT_EQ(box->selectedText(), QString::fromLatin1(step.selected));
    }
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ppl"));
    EXPECT_EQ(nodeCount(), 3);
    EXPECT_EQ(text(a), QStringLiteral("Apple"));
    EXPECT_FALSE(doc->undoManager().CanUndo());
}

// Find and Replace searches a document: with none open its command is off, and Ctrl+F in the
// empty frame opens nothing.
TEST_F(FirstUse, FindAndReplaceNeedsAnOpenDocument)
{
    constexpr unsigned kFind = 57636, kReplace = 57641;
    EXPECT_TRUE(frame->router().isEnabled(kFind));
    s.app.docTemplates().front()->closeAllDocuments();
    QApplication::processEvents();
    EXPECT_FALSE(frame->router().isEnabled(kFind));
    EXPECT_FALSE(frame->router().isEnabled(kReplace));
    QApplication::setActiveWindow(frame);
    frame->setFocus();
    QTest::keyClick(frame, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(frame, Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(frame->findReplaceDialog()->isVisible());
}

// The palette pop-ups translate only the panes' table, which leaves the keys their own controls
// use to them: none of those reaches the tree.
TEST_F(FirstUse, EditingKeysInAPalettePopupNeverReachTheTree)
{
    click(pointOf(a));
    auto* fill = qobject_cast<QPushButton*>(frame->nodePropertiesPane()->item(kNodeFill));
    ASSERT_NE(fill, nullptr);
    frame->updateControlBars();
    QTest::mouseClick(fill, Qt::LeftButton);
    qm::panes::ColorPalettePage* popup = frame->colorPalettePopup();
    ASSERT_TRUE(popup && popup->window() && popup->window()->isVisible());
    QWidget* window = popup->window();
    QApplication::setActiveWindow(window);
    window->setFocus();
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Home, Qt::Key_End, Qt::Key_Left,
                        Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(focus, key);
    }
    for (Qt::Key key : {Qt::Key_C, Qt::Key_V, Qt::Key_X}) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(focus, key, Qt::ControlModifier);
    }
    EXPECT_EQ(nodeCount(), 3);
    EXPECT_EQ(current(), a);
    EXPECT_FALSE(doc->undoManager().CanUndo());
}

// The control reports a click when the wait for a second one runs out, after the release's own
// update pass: the selection's change brings the toolbar and the status bar up to date itself,
// so the first click on Add Child adds the child.
TEST_F(FirstUse, AClickOnANodeTurnsTheToolbarOnAndTheFirstButtonClickCounts)
{
    doc->SetCurrentNode(0, 0, true, true);
    frame->updateControlBars();
    QToolButton* addChild = toolButton(kAddChild);
    ASSERT_NE(addChild, nullptr);
    ASSERT_FALSE(addChild->isEnabled());
    const QString before = frame->pane(qm::studio::kDocumentPane)->text();

    click(pointOf(a));
    ASSERT_EQ(current(), a);
    EXPECT_TRUE(addChild->isEnabled());
    EXPECT_NE(frame->pane(qm::studio::kDocumentPane)->text(), before);

    QTest::mouseClick(addChild, Qt::LeftButton);
    EXPECT_EQ(childCount(a), 1);
}

// How far apart two pictures of the view are by their colours, wherever they stand: the view
// that Undo and Redo move back may stand a pixel off where it stood.
long colourDistance(const QImage& one, const QImage& other)
{
    std::map<QRgb, long> count;
    for (const auto& [image, sign] : {std::pair{&one, 1L}, std::pair{&other, -1L}}) {
        const QImage rgb = image->convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                count[rgb.pixel(x, y)] += sign;
    }
    long distance = 0;
    for (const auto& [colour, n] : count)
        distance += std::abs(n);
    return distance;
}

// Undo and Redo of a property change leave the view showing what the tree holds: after Redo
// the view looks as after the change, after Undo as before it.
TEST_F(FirstUse, RedoOfAPropertyChangeShowsInTheTree)
{
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"text", [this] { doc->SetNodeText(QStringLiteral("Apricot and more"), 0); }},
        {"fill colour", [this] { doc->SetNodeFillColor(0x0200C000, 0); }},
        {"text colour", [this] { doc->SetNodeTextColor(0x020000E0, 0); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        click(pointOf(a));
        const QImage unchanged = shot();
        change.make();
        QApplication::processEvents();
        const QImage changed = shot();
        ASSERT_GT(colourDistance(changed, unchanged), 0);

        control()->setFocus();
        QTest::keyClick(control(), Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        const QImage undone = shot();
        EXPECT_LT(colourDistance(undone, unchanged), colourDistance(undone, changed));
        QTest::keyClick(control(), Qt::Key_Y, Qt::ControlModifier);
        QApplication::processEvents();
        const QImage redone = shot();
        EXPECT_LT(colourDistance(redone, changed), colourDistance(redone, unchanged));
    }
}

// A press outside the disc belongs to the view around the control; the release that ends the
// drag inside the disc is no click, on a node or on empty space.
TEST_F(FirstUse, ADragFromOutsideTheDiscKeepsTheSelection)
{
    click(pointOf(a));
    ASSERT_EQ(current(), a);
    ASSERT_TRUE(doc->IsSelected(a));
    const QPoint corner(3, 3);
    const QPoint centre = control()->rect().center();
    for (QPoint end : {pointOf(b), QPoint(centre.x(), control()->height() - 40)}) {
        QTest::mousePress(control(), Qt::LeftButton, {}, corner);
        QTest::mouseMove(control(), (corner + end) / 2);
        QTest::mouseMove(control(), end);
        QTest::mouseRelease(control(), Qt::LeftButton, {}, end);
        QApplication::processEvents();
        timer->fire();
        QApplication::processEvents();
        EXPECT_EQ(current(), a);
        EXPECT_TRUE(doc->IsSelected(a));
        EXPECT_FALSE(doc->IsSelected(b));
    }
    // A click of its own still selects.
    click(pointOf(b));
    EXPECT_EQ(current(), b);
}

} // namespace
