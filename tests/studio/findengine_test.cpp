// SPDX-License-Identifier: MIT
// The Find and Replace engine on a real document without its window: which nodes each set of
// match options finds, the walk's order and its wrap past the end, and Replace All as one step
// that Undo takes back whole.
#include "studio/app/findreplace.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/variant.h"
#include "studio/app/undomanager.h"
#include "tests/studio/studiosession.h"

namespace {

using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::Variant;
using qm::studio::ColorQuery;
using qm::studio::FindReplaceEngine;
using qm::studio::TextQuery;
using qmtest::bstr;
using qmtest::qstr;

constexpr OLE_COLOR kRed = 0x000000FF;
constexpr OLE_COLOR kStored = 0x02000000;

// What the engine shows, as "A@0" (node, field 1, position), "A tooltip@6", "A url@17" and
// "no match".
class RecordingDisplay : public qm::studio::FindReplaceDisplay {
public:
    void showTextHit(int field, int pos, int length) override
    {
        static const char* fields[] = {"", "", " tooltip", " url"};
        shown.push_back(std::string(fields[field]) + "@" + std::to_string(pos) + "+" +
                        std::to_string(length));
    }
    void noMatch() override { shown.push_back("no match"); }
    void passBegins() override { ++passes; }
    void passEnds() override { --passes; }

    std::vector<std::string> shown;
    int passes = 0;
};

// Under root R (filled white): A "Apple pie" (tooltip "Green APPLE", fill red), C "Banana" (URL
// "http://q.example/apple", fill and text colour red), B "apple" under A, D "" under C, and E
// "Cherry" under C and A.
class FindEngine : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        doc = s.doc;
        r = s.root();
        checkHr(doc->data()->put_Text(r, bstr(QStringLiteral("R"))));
        // A new tree's root is filled red.
        checkHr(doc->data()->put_FillColor(r, 0x00FFFFFF));
        a = add("Apple pie", r);
        c = add("Banana", r);
        b = add("apple", a);
        d = add("", c);
        e = add("Cherry", c);
        arbrix::LinkId link = 0;
        checkHr(doc->graph()->AddLink(a, e, &link));
        checkHr(doc->data()->put_ToolTipText(a, bstr(QStringLiteral("Green APPLE"))));
        checkHr(doc->data()->put_Tag(c, bstr(QStringLiteral("http://q.example/apple"))));
        for (NodeId n : {a, c})
            checkHr(doc->data()->put_FillColor(n, kRed));
        checkHr(doc->data()->put_TextColor(c, kRed));
        names = {{r, "R"}, {a, "A"}, {b, "B"}, {c, "C"}, {d, "D"}, {e, "E"}};
        engine.setDocument(doc);
        doc->SetCurrentNode(0, 0, true, false);
    }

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
    std::string selected()
    {
        std::string out;
        for (NodeId n : {r, a, b, c, d, e})
            if (doc->IsSelected(n))
                out += names[n];
        return out;
    }
    // Find Next, answered as the current node followed by what the display was shown.
    std::string next()
    {
        display.shown.clear();
        engine.findNextText();
        NodeId node = 0, parent = 0;
        doc->GetCurrentNode(node, parent);
        std::string out = names[node];
        for (const std::string& shown : display.shown)
            out += shown == "no match" ? " no match" : shown;
        return out;
    }

    qmtest::StudioSession s;
    qm::studio::CQuillmapDoc* doc = nullptr;
    RecordingDisplay display;
    FindReplaceEngine engine{&display};
    NodeId r = 0, a = 0, b = 0, c = 0, d = 0, e = 0;
    std::map<NodeId, std::string> names;
};

TEST_F(FindEngine, FindAllSelectsTheNodesEveryFieldSearchedMatches)
{
    struct Row {
        const char* find;
        bool text, toolTip, url, matchCase;
        const char* selected;
    };
    const Row rows[] = {
        {"apple", true, false, false, false, "AB"},
        {"APPLE", true, false, false, true, ""},
        {"APPLE", false, true, false, true, "A"},
        {"apple", true, true, false, false, "A"}, // B has no tooltip to match
        {"apple", false, false, true, false, "C"},
        {"", true, false, false, false, "D"},
        {"an", true, false, false, false, "C"},
        {"apple", false, false, false, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.find) + (row.matchCase ? " case" : ""));
        TextQuery query;
        query.findText = QString::fromUtf8(row.find);
        query.searchText = row.text;
        query.searchToolTip = row.toolTip;
        query.searchUrl = row.url;
        query.matchCase = row.matchCase;
        engine.setTextQuery(query);
        display.shown.clear();
        engine.findAll(false);
        EXPECT_EQ(selected(), row.selected);
        EXPECT_EQ(display.shown.empty(), *row.selected != 0);
        EXPECT_EQ(display.passes, 0);
    }

    ColorQuery colors;
    colors.findColor = kRed;
    engine.setColorQuery(colors);
    engine.findAll(true);
    EXPECT_EQ(selected(), "AC");
    colors.searchTextColor = true;
    engine.setColorQuery(colors);
    engine.findAll(true);
    EXPECT_EQ(selected(), "C");
}

// Find Next walks down from the current node, each shared child under each of its parents, and
// after the last node starts again at the root; a search that finds nothing says so each time
// and leaves the current node alone.
TEST_F(FindEngine, FindNextWalksInOrderAndWrapsAround)
{
    TextQuery query;
    query.findText = QStringLiteral("e");
    query.searchToolTip = true;
    engine.setTextQuery(query);
    std::vector<std::string> hits;
    for (int i = 0; i < 8; ++i)
        hits.push_back(next());
    EXPECT_EQ(hits, (std::vector<std::string>{"A@4+1", "A@8+1", "A tooltip@2+1", "A tooltip@3+1",
                                              "A tooltip@10+1", "B@4+1", "E@2+1", "E@2+1"}));
    // A hit in E under A, then in E under C, then round again from R.
    NodeId node = 0, parent = 0;
    doc->GetCurrentNode(node, parent);
    EXPECT_EQ(parent, c);
    EXPECT_EQ(next(), "A@4+1");

    doc->SetCurrentNode(b, a, true, false);
    query.findText = QStringLiteral("kiwi");
    engine.setTextQuery(query);
    EXPECT_EQ(next(), "B no match");
    EXPECT_EQ(next(), "B no match");
}

TEST_F(FindEngine, ReplaceAllIsOneStepThatUndoTakesBack)
{
    TextQuery query;
    query.findText = QStringLiteral("APPLE");
    query.replaceText = QStringLiteral("pear");
    query.searchToolTip = true;
    engine.setTextQuery(query);
    const long steps = doc->undoManager().counter();
    engine.replaceAllText();
    EXPECT_EQ(doc->undoManager().counter(), steps + 1);
    EXPECT_EQ(text(a), QStringLiteral("pear pie"));
    Bstr tip;
    checkHr(doc->data()->get_ToolTipText(a, &tip));
    EXPECT_EQ(qstr(tip), QStringLiteral("Green pear"));
    // B matches in its text but has no tooltip: a node is replaced only where every field
    // searched matches.
    EXPECT_EQ(text(b), QStringLiteral("apple"));
    doc->undoManager().Undo();
    EXPECT_EQ(text(a), QStringLiteral("Apple pie"));
    checkHr(doc->data()->get_ToolTipText(a, &tip));
    EXPECT_EQ(qstr(tip), QStringLiteral("Green APPLE"));

    ColorQuery colors;
    colors.findColor = kRed;
    colors.replaceColor = 0x00FF00;
    engine.setColorQuery(colors);
    engine.replaceAllColor();
    EXPECT_EQ(doc->undoManager().counter(), steps + 1);
    OLE_COLOR fill = 0;
    for (NodeId n : {a, c}) {
        checkHr(doc->data()->get_FillColor(n, &fill));
        EXPECT_EQ(fill, 0x00FF00 | kStored);
    }
    doc->undoManager().Undo();
    for (NodeId n : {a, c}) {
        checkHr(doc->data()->get_FillColor(n, &fill));
        EXPECT_EQ(fill, kRed | kStored);
    }

    // Nothing to replace: no step (the undone one stays to redo), and the display says so.
    query.findText = QStringLiteral("kiwi");
    engine.setTextQuery(query);
    display.shown.clear();
    engine.replaceAllText();
    EXPECT_EQ(display.shown, std::vector<std::string>{"no match"});
    EXPECT_EQ(doc->undoManager().counter(), steps);
    EXPECT_TRUE(doc->undoManager().CanRedo());
}

} // namespace
