// SPDX-License-Identifier: MIT
// The studio's command table walked through a running studio: for every id of menus 114, 115 and
// 147, toolbar 114 and the accelerator tables, its texts, keys, prompt and tooltip, the target
// that handles it and whether it is enabled with a document in a fixed state and with none, as
// golden rows (tests/studio/data/commandwalk.golden; QM_UPDATE_GOLDEN=1 writes them afresh). Then
// every key of each table reaches the router with its command.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "platform/appfw/commands.h"
#include "platform/appfw/resources.h"
#include "platform/com/bstr.h"
#include "studio/app/app.h"
#include "studio/app/childframe.h"
#include "studio/app/mainframe.h"
#include "studio/app/propertypanes.h"
#include "studio/panes/sizingbar.h"
#include "studio/res/resources.h"
#include "studio/app/undomanager.h"
#include "studio/app/view.h"
#include "tests/studio/studiosession.h"

namespace {

using arbrix::NodeId;
using plat::appfw::AcceleratorTable;
using plat::appfw::CommandRouter;
using plat::appfw::MenuEntry;
using plat::com::Bstr;
using plat::com::Variant;

const std::string kGolden = std::string(QM_SOURCE_DIR) + "/tests/studio/data/commandwalk.golden";

// Records every id the router is asked to run, and runs none of them.
class Executed {
public:
    Executed()
        : m_previous(CommandRouter::setExecuteObserver([this](unsigned id) {
            ids.push_back(id);
            return m_run.count(id) != 0;
        }))
    {}
    ~Executed() { CommandRouter::setExecuteObserver(std::move(m_previous)); }
    // Lets `id` run when it comes.
    void allow(unsigned id) { m_run.insert(id); }

    std::vector<unsigned> ids;

private:
    std::set<unsigned> m_run;
    CommandRouter::ExecuteObserver m_previous;
};

void collect(const std::vector<MenuEntry>& entries, std::map<unsigned, std::string>& out)
{
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Popup)
            collect(e.entries, out);
        else if (e.kind == MenuEntry::Kind::Command)
            out.emplace(e.id, e.text);
    }
}

std::map<unsigned, std::string> menuTexts(unsigned id)
{
    std::map<unsigned, std::string> out;
    if (const auto* menu = plat::appfw::programResources().menu(id))
        collect(*menu, out);
    return out;
}

const AcceleratorTable& table(unsigned id)
{
    static const AcceleratorTable none;
    const AcceleratorTable* t = plat::appfw::programResources().accelerators(id);
    return t ? *t : none;
}

std::string keyName(const plat::appfw::Accelerator& a)
{
    return QKeySequence(QKeyCombination(a.modifiers, Qt::Key(a.key)))
        .toString(QKeySequence::PortableText)
        .toStdString();
}

std::string keysOf(unsigned table, unsigned id)
{
    std::string out;
    for (const auto& a : ::table(table))
        if (a.command == id)
            out += (out.empty() ? "" : " ") + keyName(a);
    return out.empty() ? "-" : out;
}

std::string escaped(std::string s)
{
    std::string out;
    for (char c : s) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

class CommandWalk : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        s.frame->showMaximized();
        QApplication::processEvents();
        view = dynamic_cast<qm::studio::CQuillmapView*>(s.doc->views().front());
        ASSERT_NE(view, nullptr);
        // The fixed state: a root with two children, the first current and selected.
        for (const char16_t* text : {u"A", u"B"}) {
            NodeId node = 0;
            ASSERT_EQ(s.doc->graph()->AddChild(s.root(), Variant(), &node), S_OK);
            ASSERT_EQ(s.doc->data()->put_Text(node, Bstr(text)), S_OK);
            children.push_back(node);
        }
        s.doc->SetCurrentNode(children[0], s.root(), true, true);
        QApplication::processEvents();
    }

    // The name of the target of the route that handles `id`; "none" when no target does.
    std::string targetOf(unsigned id)
    {
        for (plat::appfw::CommandTarget* t : s.frame->commandRoute()) {
            const plat::appfw::CommandHandler* h = t ? t->findHandler(id) : nullptr;
            if (!h)
                continue;
            std::string name = dynamic_cast<qm::studio::CQuillmapView*>(t)  ? "view"
                               : dynamic_cast<qm::studio::CQuillmapDoc*>(t) ? "document"
                               : dynamic_cast<qm::studio::CChildFrame*>(t)  ? "child frame"
                               : dynamic_cast<qm::studio::CMainFrame*>(t)   ? "main frame"
                               : dynamic_cast<plat::appfw::Application*>(t) ? "application"
                                                                            : "other";
            return h->run ? name : name + " (update only)";
        }
        return "none";
    }
    // The tree's control, given the keyboard focus in the active frame; null when there is none.
    QWidget* focusedControl()
    {
        QWidget* control = view->item(qm::studio::kControlId)->findChild<QWidget*>();
        if (!control)
            return nullptr;
        QApplication::setActiveWindow(s.frame);
        control->setFocus();
        QApplication::processEvents();
        return control;
    }
    bool enabled(unsigned id)
    {
        plat::appfw::CmdUI ui(id);
        s.frame->router().update(ui);
        return ui.isEnabled();
    }
    // The ids reaching the router when `key` is pressed in `w`.
    std::vector<unsigned> press(QWidget* w, const plat::appfw::Accelerator& a, Executed& executed)
    {
        executed.ids.clear();
        QTest::keyClick(w, Qt::Key(a.key), a.modifiers);
        return executed.ids;
    }

    qmtest::StudioSession s;
    qm::studio::CQuillmapView* view = nullptr;
    std::vector<NodeId> children;
};

TEST_F(CommandWalk, EveryCommandHasItsTextsKeysTargetAndStateAsWritten)
{
    const auto texts115 = menuTexts(qm::studio::kDocType);
    const auto texts114 = menuTexts(qm::studio::kMainFrame);
    const auto textsCtx = menuTexts(qm::studio::kContextMenu);
    const auto* toolbar = plat::appfw::programResources().toolbar(qm::studio::kMainFrame);
    ASSERT_NE(toolbar, nullptr);
    std::set<unsigned> ids;
    for (const auto* m : {&texts115, &texts114, &textsCtx})
        for (const auto& [id, text] : *m)
            ids.insert(id);
    for (unsigned id : toolbar->buttons)
        if (id)
            ids.insert(id);
    for (unsigned t : {qm::studio::kDocType, qm::studio::kMainFrame, qm::studio::kPaneAccelerators})
        for (const auto& a : table(t))
            ids.insert(a.command);

    std::map<unsigned, std::string> rows;
    for (unsigned id : ids) {
        auto text = [id](const std::map<unsigned, std::string>& m) {
            auto it = m.find(id);
            return it == m.end() ? std::string("-") : escaped(it->second);
        };
        const QString string = plat::appfw::loadString(id);
        const qsizetype nl = string.indexOf(u'\n');
        const std::string prompt = string.isEmpty() ? "-" : escaped(string.left(nl).toStdString());
        const std::string tip = nl < 0 ? "-" : escaped(string.mid(nl + 1).toStdString());
        const bool onBar = std::find(toolbar->buttons.begin(), toolbar->buttons.end(), id) !=
                           toolbar->buttons.end();
        std::ostringstream row;
        row << id << " | 115 " << text(texts115) << " | 114 " << text(texts114) << " | ctx "
            << text(textsCtx) << " | bar " << (onBar ? "yes" : "no") << " | keys 115 "
            << keysOf(qm::studio::kDocType, id) << "; 114 " << keysOf(qm::studio::kMainFrame, id)
            << "; 208 " << keysOf(qm::studio::kPaneAccelerators, id) << " | prompt " << prompt
            << " | tip " << tip << " | target " << targetOf(id) << " | with document "
            << (enabled(id) ? "on" : "off");
        rows[id] = row.str();
    }
    s.app.docTemplates().front()->closeAllDocuments();
    QApplication::processEvents();
    for (unsigned id : ids)
        rows[id] += std::string(" | without ") + (enabled(id) ? "on" : "off");

    std::string all;
    for (const auto& [id, row] : rows)
        all += row + "\n";
    if (qEnvironmentVariableIsSet("QM_UPDATE_GOLDEN")) {
        std::ofstream(kGolden) << all;
        GTEST_SKIP() << "wrote " << kGolden;
    }
    std::ifstream in(kGolden);
    ASSERT_TRUE(in) << kGolden;
    std::stringstream golden;
    golden << in.rdbuf();
    // Row by row, so a difference names its command.
    std::istringstream want(golden.str()), got(all);
    std::string w, g;
    for (;;) {
        const bool more = bool(std::getline(want, w)) | bool(std::getline(got, g));
        if (!more)
            break;
        EXPECT_EQ(g, w);
        w.clear();
        g.clear();
    }
}

TEST_F(CommandWalk, EveryKeyOfEachTableReachesTheRouterWithItsCommand)
{
    Executed executed;
    QWidget* control = focusedControl();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), control);
    for (const auto& a : table(qm::studio::kDocType)) {
        SCOPED_TRACE(keyName(a));
        EXPECT_EQ(press(control, a, executed), std::vector<unsigned>{a.command});
    }
    // Shift+F3 and Shift+F5 to Shift+F8 run although no menu item shows them, and do their work.
    const std::pair<Qt::Key, unsigned> hidden[] = {{Qt::Key_F3, 32820},
                                                   {Qt::Key_F5, 32809},
                                                   {Qt::Key_F6, 32810},
                                                   {Qt::Key_F7, 32808},
                                                   {Qt::Key_F8, 32811}};
    for (const auto& [key, id] : hidden) {
        executed.ids.clear();
        QTest::keyClick(control, key, Qt::ShiftModifier);
        EXPECT_EQ(executed.ids, std::vector<unsigned>{id});
    }
    executed.allow(32780); // F8: the next sibling
    QTest::keyClick(control, Qt::Key_F8);
    NodeId current = 0, parent = 0;
    s.doc->GetCurrentNode(current, parent);
    EXPECT_EQ(current, children[1]);

    // In a pane's edit box table 208 holds: Ctrl+Z undoes, Ctrl+C stays with the edit.
    auto* frame = dynamic_cast<qm::studio::CMainFrame*>(s.frame);
    ASSERT_NE(frame, nullptr);
    QLineEdit* edit = frame->nodePropertiesBar()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    frame->nodePropertiesBar()->show();
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    for (const auto& a : table(qm::studio::kPaneAccelerators)) {
        SCOPED_TRACE(keyName(a));
        EXPECT_EQ(press(edit, a, executed), std::vector<unsigned>{a.command});
    }
    // The edit is the node's Text field: its text is the current node's, kept by the Undo.
    edit->setText(QStringLiteral("abc"));
    s.doc->undoManager().clear();
    s.doc->MoveSibling(children[1], s.root(), children[0]);
    executed.allow(qm::studio::kCmdEditUndo);
    edit->selectAll();
    executed.ids.clear();
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(executed.ids, std::vector<unsigned>{qm::studio::kCmdEditUndo});
    EXPECT_FALSE(s.doc->undoManager().CanUndo());
    executed.ids.clear();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(executed.ids.empty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc"));

    // Without a document, table 114.
    s.app.docTemplates().front()->closeAllDocuments();
    QApplication::processEvents();
    s.frame->setFocus();
    for (const auto& a : table(qm::studio::kMainFrame)) {
        SCOPED_TRACE(keyName(a));
        EXPECT_EQ(press(s.frame, a, executed), std::vector<unsigned>{a.command});
    }
}

// A count of six digits with a selection is wider than the document's status pane was made
// for: the pane widens to show it whole, and takes its own width again for a short one.
TEST_F(CommandWalk, TheStatusPaneShowsALongCountWhole)
{
    QLabel* pane = s.frame->pane(qm::studio::kDocumentPane);
    ASSERT_NE(pane, nullptr);
    const int own = pane->width();
    const auto shownWhole = [&] {
        return pane->width() >= pane->fontMetrics().horizontalAdvance(pane->text());
    };
    EXPECT_TRUE(shownWhole()) << pane->text().toStdString();

    arbrix::IArGraph* graph = s.doc->graph();
    NodeId node = 0;
    for (int i = 0; i < 99997; ++i)
        ASSERT_EQ(graph->AddChild(children[1], Variant(), &node), S_OK);
    graph->CommitEdits();
    QWidget* control = focusedControl();
    ASSERT_NE(control, nullptr);
    QTest::keyClick(control, Qt::Key_F8); // the next sibling
    QApplication::processEvents();
    ASSERT_EQ(pane->text(), QStringLiteral("100000 nodes, 1 selected"));
    EXPECT_TRUE(shownWhole()) << pane->width();

    ASSERT_EQ(graph->RemoveDescendents(children[1]), S_OK);
    graph->CommitEdits();
    QTest::keyClick(control, Qt::Key_F8);
    QApplication::processEvents();
    EXPECT_EQ(pane->width(), own) << pane->text().toStdString();
}

// Add Child puts the focus into the Node Properties pane's Text field: what is typed there
// names the new child.
TEST_F(CommandWalk, AddChildThenTypingNamesTheNewChild)
{
    QWidget* control = focusedControl();
    ASSERT_NE(control, nullptr);
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    QApplication::processEvents();
    NodeId current = 0, parent = 0;
    s.doc->GetCurrentNode(current, parent);
    ASSERT_EQ(parent, children[0]);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, QStringLiteral("Frost"));
    QApplication::processEvents();
    plat::com::Bstr text;
    ASSERT_EQ(s.doc->data()->get_Text(current, &text), S_OK);
    EXPECT_EQ(text, plat::com::Bstr(u"Frost"));
    ASSERT_EQ(s.doc->data()->get_Text(children[0], &text), S_OK);
    EXPECT_EQ(text, plat::com::Bstr(u"A"));
}

// Alt+Q opens the Quillmap menu from the tree, each time, although the Node Properties pane
// docked beside it has a "&Quantity" label; inside the pane the label's key moves the focus to
// its field, each time, and opens no menu.
TEST_F(CommandWalk, AMenuMnemonicIsTheMenusWhileTheFocusIsOutsideThePane)
{
    auto* frame = dynamic_cast<qm::studio::CMainFrame*>(s.frame);
    ASSERT_NE(frame, nullptr);
    QWidget* control = focusedControl();
    ASSERT_NE(control, nullptr);
    auto* pane = frame->nodePropertiesPane();
    ASSERT_NE(pane, nullptr);
    auto* quantity = qobject_cast<QLineEdit*>(pane->item(qm::studio::kNodeQuantityField));
    auto* text = qobject_cast<QLineEdit*>(pane->item(qm::studio::kNodeTextField));
    ASSERT_TRUE(quantity && text);
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        focusedControl();
        ASSERT_EQ(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Q, Qt::AltModifier);
        QApplication::processEvents();
        QAction* open = frame->menuBar()->activeAction();
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->text(), QStringLiteral("&Quillmap"));
        EXPECT_NE(QApplication::focusWidget(), quantity);
        if (QMenu* menu = open->menu())
            menu->close();
        frame->menuBar()->setActiveAction(nullptr);
        QApplication::processEvents();
    }

    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        text->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), text);
        // Through the window, as the keyboard sends it: the press goes where the focus is by
        // then.
        QTest::keyClick(s.frame->windowHandle(), Qt::Key_Q, Qt::AltModifier);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), quantity);
        EXPECT_EQ(frame->menuBar()->activeAction(), nullptr);
    }
    QTest::keyClick(s.frame->windowHandle(), Qt::Key_X, Qt::AltModifier); // "Te&xt"
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), text);
}

} // namespace
