// SPDX-License-Identifier: MIT
// Find and Replace on a real studio: Find Next's hits over a small tree with shared nodes, Find
// All's selection, Replace one hit at a time and Replace All in one undo step, the buttons
// following the ticked boxes, and Escape and the close box hiding the window.
#include "studio/app/findreplacedlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "arbrix/data.h"
#include "hostcommon/arx.h"
#include "arbrix/graph.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/variant.h"
#include "studio/app/mainframe.h"
#include "studio/panes/colorbutton.h"
#include "studio/panes/icontab.h"
#include "studio/app/undomanager.h"
#include "tests/studio/studiosession.h"
#include "tools/qm-dump/dump.h"

namespace {

using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::Variant;
using qm::studio::FindReplaceDialog;
using qmtest::bstr;
using qmtest::qstr;

// Drives the Find and Replace dialog through its own buttons and checks what it finds, selects and
// changes in a small live document. The fixture builds the tree, opens the dialog from the main
// frame and keeps a letter for each node, so that results read as short strings. A test fills a
// page, presses a button by id, then reads the dialog's search position, the document's selection
// or the newest message box. Undo tests compare full dumps of the document or the texts
// themselves. The search position lives in the dialog and document between presses, so the order
// of presses matters.
constexpr OLE_COLOR kRed = 0x000000FF;
constexpr OLE_COLOR kBlue = 0x00FF0000;
// The tests write colours without this bit and read them back with it, so expected values are
// or-ed with it.
constexpr OLE_COLOR kStored = 0x02000000;
constexpr unsigned kUndo = 57643;
constexpr unsigned kRedo = 57644;

// Under root R: A "Apple pie" (tooltip "Green APPLE", fill and text colour red), C "Banana"
// (URL "http://q.example/apple", fill red), F "pineapple Apple" (text colour red); B "apple"
// under A (text and quantity colour red); D "" and E "Cherry" under C, E also under A (the link
// C-E red).
class Find : public ::testing::Test {
public:
    // The dialog gets its document before the tree is built and is shown last, so a test starts
    // with it open over the finished tree.
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        doc = s.doc;
        frame = dynamic_cast<qm::studio::CMainFrame*>(s.frame);
        ASSERT_TRUE(frame);
        dlg = frame->findReplaceDialog();
        ASSERT_TRUE(dlg);
        dlg->SetDocument(doc);
        r = s.root();
        checkHr(doc->data()->put_Text(r, bstr(QStringLiteral("R"))));
        // The root must not be red: it comes first in the walk and would otherwise be the first
        // hit of the colour tests.
        checkHr(doc->data()->put_FillColor(r, 0x00FFFFFF));
        a = add("Apple pie", r);
        c = add("Banana", r);
        f = add("pineapple Apple", r);
        b = add("apple", a);
        d = add("", c);
        e = add("Cherry", c);
        arbrix::LinkId link = 0;
        // E now hangs under A and C, so a walk meets it twice, each time by another link.
        checkHr(doc->graph()->AddLink(a, e, &link));
        checkHr(doc->data()->put_ToolTipText(a, bstr(QStringLiteral("Green APPLE"))));
        checkHr(doc->data()->put_Tag(c, bstr(QStringLiteral("http://q.example/apple"))));
        for (NodeId n : {a, c})
            checkHr(doc->data()->put_FillColor(n, kRed));
        for (NodeId n : {a, f, b})
            checkHr(doc->data()->put_TextColor(n, kRed));
        checkHr(doc->data()->put_QuantityColor(b, kRed));
        // This overwrites the id of the A-E link, so only the link from C turns red and E is a
        // link hit under C alone.
        checkHr(doc->graph()->GetLinkBetween(c, e, &link));
        checkHr(doc->data()->put_LinkColor(link, kRed));
        names = {{r, "R"}, {a, "A"}, {b, "B"}, {c, "C"}, {d, "D"}, {e, "E"}, {f, "F"}};
        frame->OnFind();
    }

    // Nodes added by a test after SetUp get no entry in names, so next() shows them with an empty
    // name and selected() doesn't look at them.
    NodeId add(const char* text, NodeId parent)
    {
        NodeId made = 0;
        checkHr(doc->graph()->AddChild(parent, Variant(), &made));
        checkHr(doc->data()->put_Text(made, bstr(QString::fromUtf8(text))));
        return made;
    }
    QString text(NodeId n)
    {
        Bstr t;
        checkHr(doc->data()->get_Text(n, &t));
        return qstr(t);
    }
    // The text page's find text and boxes.
    void textSearch(const QString& find, bool nodeText, bool toolTip, bool url, bool matchCase,
                    const QString& replace = {})
    {
        dlg->tabs()->SelectTab(0);
        auto* p = dlg->textPage();
        p->findEdit->setText(find);
        p->replaceEdit->setText(replace);
        p->textBox->setChecked(nodeText);
        p->toolTipBox->setChecked(toolTip);
        p->urlBox->setChecked(url);
        p->caseBox->setChecked(matchCase);
        // click() does nothing on a disabled button, so the buttons must match the boxes before
        // the next press.
        dlg->UpdateButtons();
    }
    // The ids used here are 1 for Find Next, 3 for Find All, 1024 for Replace and 1025 for Replace
    // All. The cast is unchecked, so an id must belong to a push button.
    void press(int id) { static_cast<QPushButton*>(dlg->item(id))->click(); }
    // Find Next, answered as "A@0" (node and position), "A tooltip@6", "A node" (a colour
    // field) or the message shown.
    std::string next()
    {
        // Messages pile up in the presenter, so only a count that grows during this press tells a
        // new message from an old one.
        const int before = int(s.world.presenter.boxes.size());
        press(1);
        if (int(s.world.presenter.boxes.size()) > before)
            return s.world.presenter.boxes.back().text.toStdString();
        const std::string node = names[dlg->searchNode()];
        if (dlg->colorPageShown()) {
            // The colour field counts from 1, hence the empty first entry.
            static const char* fields[] = {"", "text", "node", "link", "quantity"};
            return node + " " + fields[dlg->colorField()];
        }
        const char* field = dlg->textField() == 2 ? " tooltip" : "";
        return node + field + "@" + std::to_string(dlg->textPosition());
    }
    // The answer follows this fixed list, not the tree or the order of selection, so expected
    // lists must run from R to F too.
    std::vector<std::string> selected()
    {
        std::vector<std::string> out;
        for (NodeId n : {r, a, b, c, d, e, f})
            if (doc->IsSelected(n))
                out.push_back(names[n]);
        return out;
    }
    // The whole document as one string, so that a comparison after Undo or Redo also catches
    // changes in nodes the test doesn't name.
    std::string dump()
    {
        return QJsonDocument(qm::dump::describeControl(doc->SnapshotControl(), true))
            .toJson()
            .toStdString();
    }

    // The session comes before the bare pointers, which own nothing and are set in SetUp.
    qmtest::StudioSession s;
    qm::studio::CQuillmapDoc* doc = nullptr;
    qm::studio::CMainFrame* frame = nullptr;
    FindReplaceDialog* dlg = nullptr;
    NodeId r = 0, a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    std::map<NodeId, std::string> names;
};

TEST_F(Find, FindNextWalksTheTreeInOrder)
{
    struct Row {
        const char* find;
        bool text, toolTip, url, matchCase;
        std::vector<std::string> hits;
    };
    // "pineapple Apple" matches at 4 and 10, and the fifth press wraps to A. With text and tooltip
    // ticked, B is still a hit although it has no tooltip: Find Next takes a match in one field. A
    // repeated entry means the walk came round to the only hit, and -2 is the position given for
    // an empty field that matches an empty find text.
    const Row rows[] = {
        {"apple", true, false, false, false, {"A@0", "B@0", "F@4", "F@10", "A@0"}},
        {"apple", true, true, false, false, {"A@0", "A tooltip@6", "B@0", "F@4"}},
        {"APPLE", true, false, false, true, {"No match found.", "No match found."}},
        {"APPLE", true, true, false, true, {"A tooltip@6", "A tooltip@6"}},
        {"", true, false, false, false, {"D@-2", "D@-2"}},
        {"apple", false, false, true, false, {"C@17"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.find);
        // Clears the current node so that each row starts at the top and not where the row before
        // it stopped.
        doc->SetCurrentNode(0, 0, true, false);
        textSearch(QString::fromUtf8(row.find), row.text, row.toolTip, row.url, row.matchCase);
        std::vector<std::string> hits;
        for (size_t i = 0; i < row.hits.size(); ++i)
            hits.push_back(next());
        EXPECT_EQ(hits, row.hits);
    }
}

TEST_F(Find, FindNextOnTheColorPage)
{
    dlg->tabs()->SelectTab(1);
    auto* p = dlg->colorPage();
    p->findButton->SetColor(kRed, false, false);
    for (QCheckBox* box : {p->textColorBox, p->nodeColorBox, p->linkColorBox, p->quantityColorBox})
        box->setChecked(true);
    std::vector<std::string> hits;
    for (int i = 0; i < 7; ++i)
        hits.push_back(next());
    // Within a node the fields come in the order text, node, link, quantity. E is passed without a
    // hit under A, whose link to it isn't red, and is found later under C.
    EXPECT_EQ(hits, (std::vector<std::string>{"A text", "A node", "B text", "B quantity", "C node",
                                              "E link", "F text"}));
}

// E gets a child G: the walk climbs from G to E's first parent C and never reaches C or D.
TEST_F(Find, FindNextFindsWhatFindAllFinds)
{
    add("G", e);
    textSearch(QStringLiteral("banana"), true, false, false, false);
    // The walk goes A, B, E, G and must then go back up through A, the parent it came down by, to
    // arrive at C. Going up through C instead would continue behind E and skip both C and D.
    EXPECT_EQ(next(), "C@0");
    press(3);
    EXPECT_EQ(selected(), std::vector<std::string>{"C"});
}

TEST_F(Find, FindAllSelectsEveryMatchingNode)
{
    textSearch(QStringLiteral("apple"), true, false, false, false);
    press(3);
    EXPECT_EQ(selected(), (std::vector<std::string>{"A", "B", "F"}));
    // The nodes were made in the order A, C, F, B, D, E, so B is the last match made, although F
    // comes last in the tree and in selected().
    NodeId current = 0, parent = 0;
    doc->GetCurrentNode(current, parent);
    // The last node the collection lists (in the order the nodes were made) stays current.
    EXPECT_EQ(current, b);
    const auto boxes = s.world.presenter.boxes.size();
    // Find All wants a match in every ticked field: A, B and F have no URL, and C has "apple" in
    // its URL but not in its text. So nothing is found and one message appears.
    textSearch(QStringLiteral("apple"), true, false, true, false);
    press(3);
    ASSERT_EQ(s.world.presenter.boxes.size(), boxes + 1);
    EXPECT_EQ(s.world.presenter.boxes.back().text, QStringLiteral("No match found."));
}

// Find All over several batches of the node collection: a hit is a field's own, never one
// spanning the end of one field and the start of the next, with and without case and with two
// fields ticked; an empty find text finds the empty fields.
TEST_F(Find, FindAllOverManyNodes)
{
    EXPECT_EQ(qm::studio::foldCase(QString::fromUtf8("AbZ\xC3\x87\xF0\x90\x90\x80\xC4\xB0")),
              QString::fromUtf8("abz\xC3\xA7\xF0\x90\x90\xA8i"));
    std::vector<NodeId> many;
    // The first test that fits wins, so k = 0 is empty although 50 divides it too. That gives 7
    // empty nodes (0, 97 to 582) and 11 with "APPLE" (50 to 550).
    for (int k = 0; k < 600; ++k) {
        // Neighbours "xap" and "plex" spell the find text across their boundary only.
        const std::string text = k % 97 == 0   ? ""
                                 : k % 50 == 0 ? "APPLE" + std::to_string(k)
                                 : k % 2       ? "xap"
                                               : "plex";
        many.push_back(add(text.c_str(), d));
        // Node 0 gets the tooltip but has an empty text, so the row that searches both fields must
        // leave it out and find just 100, 200, 300, 400 and 500.
        if (k % 100 == 0)
            checkHr(doc->data()->put_ToolTipText(many.back(), bstr(QStringLiteral("apple"))));
    }
    struct Row {
        const char* find;
        bool toolTip;
        bool matchCase;
        std::vector<std::string> fixture; // of A-F
        // A plain function pointer, so the lambdas in the rows can't capture anything.
        bool (*hit)(int k);               // of the added nodes
    };
    const Row rows[] = {
        {"apple", false, false, {"A", "B", "F"}, [](int k) { return k % 97 && k % 50 == 0; }},
        {"APPLE", false, true, {}, [](int k) { return k % 97 && k % 50 == 0; }},
        {"apple", true, false, {"A"}, [](int k) { return k % 97 && k % 100 == 0; }},
        {"", false, false, {"D"}, [](int k) { return k % 97 == 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.find + std::string(row.toolTip ? " +tooltip" : "") +
                     (row.matchCase ? " case" : ""));
        textSearch(QString::fromUtf8(row.find), true, row.toolTip, false, row.matchCase);
        press(3);
        EXPECT_EQ(selected(), row.fixture);
        std::vector<int> want;
        std::vector<int> got;
        for (int k = 0; k < int(many.size()); ++k) {
            if (row.hit(k))
                want.push_back(k);
            if (doc->IsSelected(many[std::size_t(k)]))
                got.push_back(k);
        }
        // Comparing the full lists shows nodes wrongly selected as well as nodes missed.
        EXPECT_EQ(got, want);
    }
}

TEST_F(Find, ReplaceOneHitAtATime)
{
    textSearch(QStringLiteral("APPLE"), true, false, false, false, QStringLiteral("pear"));
    std::vector<std::string> seen;
    // The first press only finds A; each later one replaces the hit shown and moves to the next.
    // After "pineapple" becomes "pinepear" the second hit in F starts at 9, no longer at 10. The
    // fifth press replaces that one and finds nothing more.
    for (int i = 0; i < 5; ++i) {
        const auto boxes = s.world.presenter.boxes.size();
        press(1024);
        std::string step = names[dlg->searchNode()] + "@" + std::to_string(dlg->textPosition());
        if (s.world.presenter.boxes.size() > boxes)
            step = s.world.presenter.boxes.back().text.toStdString();
        seen.push_back(step);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A@0", "B@0", "F@4", "F@9", "No match found."}));
    EXPECT_EQ(text(a), QStringLiteral("pear pie"));
    EXPECT_EQ(text(b), QStringLiteral("pear"));
    EXPECT_EQ(text(f), QStringLiteral("pinepear pear"));
    EXPECT_EQ(s.item(kUndo), QStringLiteral("&Undo Replace Text\tCtrl+Z"));
    // Four hits were replaced, two of them in F, and each is an undo step of its own.
    for (int i = 0; i < 4; ++i)
        frame->router().execute(kUndo);
    EXPECT_EQ(text(f), QStringLiteral("pineapple Apple"));
    EXPECT_EQ(text(a), QStringLiteral("Apple pie"));
}

TEST_F(Find, ReplaceAllIsOneStepOfOnePass)
{
    struct Row {
        const char* before;
        const char* find;
        const char* replace;
        const char* after;
    };
    const Row rows[] = {
        {"cat cat", "cat", "cats", "cats cats"},
        {"catCat", "cat", "dog", "dogdog"},
        {"\xC4\xB0STANBUL!", "istanbul", "x", "x!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before);
        checkHr(doc->data()->put_Text(d, bstr(QString::fromUtf8(row.before))));
        textSearch(QString::fromUtf8(row.find), true, false, false, false,
                   QString::fromUtf8(row.replace));
        press(1025);
        EXPECT_EQ(text(d), QString::fromUtf8(row.after));
    }
    // Taken after the rows above have changed D, so that Undo is measured against the state just
    // before this Replace All.
    const std::string before = dump();
    textSearch(QStringLiteral("apple"), true, false, false, false, QStringLiteral("pear"));
    const long steps = doc->undoManager().counter();
    press(1025);
    // Three nodes change, A, B and F, yet the counter goes up by one.
    EXPECT_EQ(doc->undoManager().counter(), steps + 1);
    EXPECT_EQ(text(f), QStringLiteral("pinepear pear"));
    const std::string after = dump();
    frame->router().execute(kUndo);
    EXPECT_EQ(dump(), before);
    frame->router().execute(kRedo);
    EXPECT_EQ(dump(), after);
}

TEST_F(Find, ReplaceAllColorsSetsEveryParentsLink)
{
    dlg->tabs()->SelectTab(1);
    auto* p = dlg->colorPage();
    p->findButton->SetColor(kRed, false, false);
    p->replaceButton->SetColor(kBlue, false, false);
    for (QCheckBox* box : {p->textColorBox, p->nodeColorBox, p->linkColorBox, p->quantityColorBox})
        box->setChecked(true);
    const std::string before = dump();
    press(1025);
    EXPECT_EQ(s.item(kUndo), QStringLiteral("&Undo Replace Color\tCtrl+Z"));
    // Only the link from C was red. E matches through it, and the replacement then colours its
    // link from A as well.
    for (NodeId parent : {a, c}) {
        arbrix::LinkId link = 0;
        checkHr(doc->graph()->GetLinkBetween(parent, e, &link));
        OLE_COLOR colour = 0;
        checkHr(doc->data()->get_LinkColor(link, &colour));
        EXPECT_EQ(colour, kBlue | kStored);
    }
    // C is red in its fill alone, so with four boxes ticked a node is recoloured without matching
    // in all of them.
    OLE_COLOR fill = 0;
    checkHr(doc->data()->get_FillColor(c, &fill));
    EXPECT_EQ(fill, kBlue | kStored);
    frame->router().execute(kUndo);
    EXPECT_EQ(dump(), before);
}

TEST_F(Find, ButtonsFollowTheTickedBoxes)
{
    textSearch(QStringLiteral("x"), false, false, false, false);
    for (int id : {1, 3, 1024, 1025})
        EXPECT_FALSE(dlg->item(id)->isEnabled()) << id;
    // A real click, so the dialog has to react by itself; textSearch() updates the buttons
    // explicitly.
    QTest::mouseClick(dlg->textPage()->toolTipBox, Qt::LeftButton);
    for (int id : {1, 3, 1024, 1025})
        EXPECT_TRUE(dlg->item(id)->isEnabled()) << id;
    // The tooltip box on the text page is still ticked, so the buttons must follow the page in
    // front. Find Next can only turn off here if the node colour box was the page's one ticked box
    // and this click clears it.
    dlg->tabs()->SelectTab(1);
    for (QCheckBox* box : {dlg->colorPage()->nodeColorBox})
        QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(dlg->item(1)->isEnabled());
}

// Find Next shows the hit in the middle of the view; a dialog standing there moves off it.
TEST_F(Find, FindNextMovesTheDialogOffTheHit)
{
    s.frame->resize(900, 700);
    s.frame->show();
    // Positions on the screen mean little until the window is really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.frame));
    QWidget* view = doc->arx()->widget();
    ASSERT_NE(view, nullptr);
    // The dialog over the middle of the view, where the hit will be.
    const QPoint middle = view->mapToGlobal(view->rect().center());
    dlg->move(middle - QPoint(dlg->frameGeometry().width() / 2, dlg->frameGeometry().height() / 2));
    // Without this overlap the final check would pass even if the dialog never moved.
    ASSERT_TRUE(dlg->frameGeometry().contains(middle));
    dlg->tabs()->SelectTab(0);
    dlg->textPage()->findEdit->clear();
    QTest::keyClicks(dlg->textPage()->findEdit, QStringLiteral("Cherry"));
    QTest::mouseClick(static_cast<QPushButton*>(dlg->item(1)), Qt::LeftButton);
    ASSERT_TRUE(doc->IsSelected(e));
    NodeId node = 0, parent = 0;
    doc->GetCurrentNode(node, parent);
    float x = 0, y = 0;
    bool shown = false;
    // E stands in two places, so its parent is passed along to get the position of the one that
    // was found.
    doc->arx()->GetNodePosition(e, &x, &y, &shown, Variant(LONG(parent)));
    ASSERT_TRUE(shown);
    // The position is relative to the view, while the dialog's frame is in screen coordinates.
    const QPoint hit = view->mapToGlobal(QPoint(int(x), int(y)));
    EXPECT_FALSE(dlg->frameGeometry().contains(hit))
        << hit.x() << "," << hit.y() << " under " << dlg->frameGeometry().top() << "-"
        << dlg->frameGeometry().bottom();
    // Moving off the hit must not be done by hiding.
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(Find, EscapeAndCloseHideKeepingTheSearch)
{
    textSearch(QStringLiteral("apple"), true, false, false, false);
    EXPECT_EQ(next(), "A@0");
    ASSERT_TRUE(dlg->isVisible());
    QTest::keyClick(dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    frame->OnFind();
    EXPECT_TRUE(dlg->isVisible());
    // Either answer from close() is accepted as long as the dialog ends up hidden. It must not be
    // destroyed, because the same pointer is used again below.
    EXPECT_TRUE(dlg->close() == false || !dlg->isVisible());
    EXPECT_FALSE(dlg->isVisible());
    frame->OnFind();
    // The search goes on behind A, so hiding the dialog twice lost neither the find text nor the
    // place reached.
    EXPECT_EQ(next(), "B@0");
}

// A search node taken out of the tree behind the search, and fields and find texts of 10^5
// characters: at most one message, and the search goes on.
TEST_F(Find, RemovedNodesAndLongFields)
{
    textSearch(QStringLiteral("apple"), true, false, false, false);
    EXPECT_EQ(next(), "A@0");
    EXPECT_EQ(next(), "B@0");
    // B is the node the search stands on, so the next press has to cope with a search node that is
    // gone.
    checkHr(doc->graph()->RemoveNode(b));
    checkHr(doc->graph()->CommitEdits());
    const auto boxes = s.world.presenter.boxes.size();
    press(1);
    // Both a hit and a single message are accepted.
    EXPECT_LE(s.world.presenter.boxes.size(), boxes + 1);

    const QString run(100000, u'q');
    // The leading "x" puts the match at 1, and replacing the whole run with "y" leaves "xy".
    checkHr(doc->data()->put_Text(d, bstr(QStringLiteral("x") + run)));
    textSearch(run, true, false, false, false, QStringLiteral("y"));
    doc->SetCurrentNode(0, 0, true, false);
    EXPECT_EQ(next(), "D@1");
    press(3);
    EXPECT_EQ(selected(), std::vector<std::string>{"D"});
    press(1025);
    EXPECT_EQ(text(d), QStringLiteral("xy"));
}

} // namespace
