// SPDX-License-Identifier: MIT
// Accelerator keys through the application filter, with real edit widgets in a main window and
// in a registered pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include "platform/appfw/accelerators.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/resources.h"

using namespace plat::appfw;

namespace {

constexpr unsigned kNew = 57600, kUndo = 57643, kSelectAll = 57642, kCopy = 57634,
                   kDeleteBranch = 32789;

class Handlers : public CommandTarget {
public:
    std::vector<unsigned> ran;
    bool undoEnabled = true;
    Handlers()
    {
        for (unsigned id : {kNew, kSelectAll, kCopy, kDeleteBranch})
            onCommand(id, [this, id] { ran.push_back(id); });
        onCommand(
            kUndo, [this] { ran.push_back(kUndo); }, [this](CmdUI& ui) { ui.enable(undoEnabled); });
    }
};

struct Fixture {
    ResourceTable res;
    Handlers handlers;
    CommandRouter router{[this] { return std::vector<CommandTarget*>{&handlers}; }};
    bool activeDocument = true;
    QWidget main;
    QLineEdit* mainEdit = new QLineEdit(&main);
    QWidget pane; // a floating pane dialog
    QLineEdit* paneEdit = new QLineEdit(&pane);
    AcceleratorTranslator keys{&main, router, [this] { return activeDocument ? 115u : 114u; },
                               &res};

    Fixture()
    {
        const auto ctrl = Qt::ControlModifier;
        res.addAccelerators(114, {{Qt::Key_N, ctrl, kNew}});
        res.addAccelerators(115, {{Qt::Key_N, ctrl, kNew},
                                  {Qt::Key_Z, ctrl, kUndo},
                                  {Qt::Key_A, ctrl, kSelectAll},
                                  {Qt::Key_C, ctrl, kCopy},
                                  {Qt::Key_Delete, Qt::NoModifier, kDeleteBranch},
                                  {Qt::Key_Tab, Qt::ShiftModifier, kNew}});
        res.addAccelerators(208, {{Qt::Key_Z, ctrl, kUndo}}); // no clipboard keys
        keys.registerPane(&pane);
    }

    // Types `text` into `edit` (so the edit has an undo step) with the window active.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        QWidget* window = edit->window();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        edit->setFocus();
        QTest::keyClicks(edit, text);
        ASSERT_EQ(edit->text(), text);
    }
};

} // namespace

TEST(Accelerators, APaneTakesItsTableKeysAndLeavesTheClipboardKeysToTheEdit)
{
    Fixture f;
    Fixture::typeInto(f.paneEdit, QStringLiteral("hello"));

    QTest::keyClick(f.paneEdit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.handlers.ran, std::vector<unsigned>{kUndo});
    EXPECT_EQ(f.paneEdit->text(), QStringLiteral("hello")); // the edit never saw Ctrl+Z

    // Disabled, the key is still taken: nothing runs and the edit does not undo either.
    f.handlers.undoEnabled = false;
    QTest::keyClick(f.paneEdit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.handlers.ran, std::vector<unsigned>{kUndo});
    EXPECT_EQ(f.paneEdit->text(), QStringLiteral("hello"));

    // Ctrl+C is not in table 208 (though it is in the frame's): the edit copies.
    QApplication::clipboard()->clear();
    f.paneEdit->selectAll();
    QTest::keyClick(f.paneEdit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    EXPECT_EQ(f.handlers.ran, std::vector<unsigned>{kUndo});
}

TEST(Accelerators, TheMainTableFollowsTheActiveDocument)
{
    Fixture f;
    Fixture::typeInto(f.mainEdit, QStringLiteral("abc"));

    QTest::keyClick(f.mainEdit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.handlers.ran, std::vector<unsigned>{kSelectAll});
    EXPECT_FALSE(f.mainEdit->hasSelectedText()); // taken from the edit
    QTest::keyClick(f.mainEdit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.handlers.ran, (std::vector<unsigned>{kSelectAll, kNew}));

    // Without a document table 114 holds no Ctrl+Z: the edit undoes its typing.
    f.activeDocument = false;
    f.handlers.ran.clear();
    QTest::keyClick(f.mainEdit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(f.handlers.ran.empty());
    EXPECT_NE(f.mainEdit->text(), QStringLiteral("abc"));
    // A key of the table overrides any Qt shortcut on the same key.
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), &f.main);
    int shortcutRuns = 0;
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++shortcutRuns; });
    QTest::keyClick(f.mainEdit, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(f.handlers.ran, std::vector<unsigned>{kNew});
    EXPECT_EQ(shortcutRuns, 0);

    // A widget outside the main window and its panes is left alone.
    QLineEdit stray;
    EXPECT_EQ(f.keys.tableFor(&stray), 0u);
    EXPECT_EQ(f.keys.tableFor(f.paneEdit), 208u);
    EXPECT_EQ(f.keys.commandFor(115, Qt::Key_Z, Qt::ControlModifier | Qt::KeypadModifier), kUndo);
}

// A modeless dialog of the main window handles its own keys, as a dialog does: what its edit
// box uses never runs one of the frame's commands. A bar floating out of the frame is still the
// frame's.
TEST(Accelerators, AModelessDialogKeepsItsKeysForItsControls)
{
    Fixture f;
    f.main.show();
    QDialog dialog(&f.main);
    auto* edit = new QLineEdit(&dialog);
    Fixture::typeInto(edit, QStringLiteral("hello"));

    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("ello"));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("ello"));
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ello"));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("hello"));
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(f.handlers.ran.empty());
    EXPECT_EQ(f.keys.tableFor(edit), 0u);

    QDockWidget bar(&f.main);
    auto* barEdit = new QLineEdit(&bar);
    bar.setWidget(barEdit);
    bar.setFloating(true);
    ASSERT_TRUE(bar.isWindow());
    EXPECT_EQ(f.keys.tableFor(barEdit), 115u);
}
