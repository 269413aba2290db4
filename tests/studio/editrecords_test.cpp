// SPDX-License-Identifier: MIT
// The structural undo records on a real studio: each row builds a small tree, runs steps of
// records through the undo history, then undoes them all, redoes them all and undoes them all
// again. Every state must dump (node ids included) as it did when it was made, and the
// document's colour and image use counts must equal a fresh count of the tree.
#include "studio/app/editrecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "arbrix/arx.h"
#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "hostcommon/arx.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/variant.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/data/imagecollection.h"
#include "studio/app/undomanager.h"
#include "tests/studio/studiofixture.h"
#include "tools/support/controlfactory.h"
#include "tools/qm-dump/dump.h"

namespace {

using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using qm::studio::CQuillmapDoc;
using qm::studio::UndoRecord;
using qmtest::bstr;
using qmtest::qstr;
using Nodes = std::map<std::string, NodeId>;

// The Undo and Redo labels the steps carry (Add Child's); the records do not look at them.
constexpr unsigned kUndoLabel = 187;

// What a row works on: the document and its named nodes.
struct Tree {
    // Both members are references: the fixture owns the document and the test body owns the map,
    // so a Tree must not outlive either.
    CQuillmapDoc& doc;
    // A name keeps pointing at the same id while undo and redo take its node out and bring it
    // back, which works because the states are compared with their ids. Looking up an unknown name
    // through operator[] adds it with id 0, and adding a second node under a used name replaces
    // the first one's entry.
    Nodes& n;

    arbrix::IArGraph2* graph() const { return doc.graph(); }
    arbrix::IArDataStandard* data() const { return doc.data(); }
    // Asks the graph at every call instead of keeping the id, since NewRootRecord and
    // DeleteRootNodeRecord change which node is the root in the middle of a row.
    NodeId root() const
    {
        NodeId r = 0;
        checkHr(graph()->get_Root(&r));
        return r;
    }
    // A new child of `parent` named `name`, its text the name.
    NodeId add(const std::string& name, NodeId parent)
    {
        // New children go behind the existing ones, so the order of the add calls in a builder is
        // the child order that the rows expect. A failed call throws through checkHr, before the
        // name is entered.
        NodeId made = 0;
        checkHr(graph()->AddChild(parent, Variant(), &made));
        checkHr(data()->put_Text(made, bstr(QString::fromStdString(name))));
        n[name] = made;
        return made;
    }
    // Gives an existing node a further parent. The link's id is dropped; linkStyle finds it again
    // from the two ends.
    void link(NodeId parent, NodeId child)
    {
        arbrix::LinkId l = 0;
        checkHr(graph()->AddLink(parent, child, &l));
    }
    void colours(NodeId node, OLE_COLOR fill, OLE_COLOR text, OLE_COLOR quantity)
    {
        checkHr(data()->put_FillColor(node, fill));
        checkHr(data()->put_TextColor(node, text));
        checkHr(data()->put_QuantityColor(node, quantity));
    }
    // A dotted link (style 1) keeps no thickness of its own in snapshot text: give it 1.
    void linkStyle(NodeId parent, NodeId child, OLE_COLOR color, LONG style, LONG thickness)
    {
        // The link is looked up by its two ends, so it must exist first. A node with two parents
        // has a link from each, and they can be styled apart, as sharedNode does for p to x and q
        // to x.
        arbrix::LinkId l = 0;
        checkHr(graph()->GetLinkBetween(parent, child, &l));
        checkHr(data()->put_LinkColor(l, color));
        checkHr(data()->put_LinkStyle(l, style));
        checkHr(data()->put_LinkThickness(l, thickness));
    }
    // Stores a small picture as image `name` and shows it as the node's icon or thumbnail.
    void image(NodeId node, const QString& name, bool icon, QRgb colour)
    {
        // An image already stored under the name is reused and `colour` is then ignored. That is
        // how x and c1 in sharedNode come to share thumb.png.
        if (!doc.images().Lookup(name)) {
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(colour);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            // The name handed back must be the one asked for, because the key below is made from
            // `name`. ASSERT_EQ needs a void function and leaves just this one on failure; the
            // builder that called it goes on.
            ASSERT_EQ(doc.AddImageBytes(name, bytes, QString()), name);
        }
        const Variant key(bstr(name));
        checkHr(icon ? data()->put_Icon(node, key) : data()->put_Thumbnail(node, key));
    }
    LONG childCount(NodeId node) const
    {
        LONG count = 0;
        checkHr(graph()->get_ChildCount(node, &count));
        return count;
    }
};

using Build = std::function<void(Tree&)>;
// One step: opens it and adds its records.
using Step = std::function<void(Tree&, qm::studio::UndoManager&)>;

// A row holds recipes, not nodes: the table is filled before a document exists, so its functions
// take the Tree when the test runs. A row without `check` relies on the comparison of dumps and
// counts alone.
struct Row {
    const char* name;
    Build build;
    std::vector<Step> steps;
    // Checks on the tree after the steps were first made.
    std::function<void(Tree&)> check = {};
};

// A step of one record made from the tree's names when the step runs.
template <class R>
Step record(std::function<std::unique_ptr<R>(Tree&)> make)
{
    // `make` runs after the step is opened and not when the table is built, so a later step sees
    // the tree as the earlier ones left it. In InsertParentOnTheRoot the second step's t.root() is
    // therefore the new root.
    return [make](Tree& t, qm::studio::UndoManager& undo) {
        undo.BeginStep(kUndoLabel, kUndoLabel + 1);
        undo.AddRecord(make(t));
    };
}

// a (b, c (d), e) under the root, with coloured nodes and styled links.
void smallTree(Tree& t)
{
    // Four of the nodes get colours of their own and b keeps the defaults, so a node restored with
    // another's colours shows in the dump.
    const NodeId root = t.root();
    const NodeId a = t.add("a", root);
    const NodeId b = t.add("b", a);
    const NodeId c = t.add("c", a);
    t.colours(t.add("d", c), 0x000000DD, 0x000000EE, 0x000000FF);
    const NodeId e = t.add("e", a);
    t.colours(a, 0x00112233, 0x00445566, 0x00778899);
    t.colours(c, 0x000000AA, 0x000000BB, 0x000000CC);
    t.colours(e, 0x00AA0000, 0x00BB0000, 0x00CC0000);
    t.linkStyle(root, a, 0x00010203, 0, 3);
    t.linkStyle(a, c, 0x00040506, 1, 1);
    t.linkStyle(a, e, 0x00070809, 0, 5);
    (void)b;
}

// p with the children a..e.
void fiveChildren(Tree& t)
{
    // The five children have equal colours, and ids and texts tell them apart. The link to e alone
    // is styled: e takes part in two of the InsertParent runs and in a move, so its link has to
    // come back with that style.
    const NodeId p = t.add("p", t.root());
    for (const char* name : {"a", "b", "c", "d", "e"})
        t.colours(t.add(name, p), 0x00102030, 0x00405060, 0x00708090);
    t.linkStyle(p, t.n["e"], 0x00ABCDEF, 0, 2);
}

// x under two parents p and q, with three children; an image only x uses.
void sharedNode(Tree& t)
{
    // The child lists end up as p: p1, x, p2; q: x, c2; x: c1, c2, c3. x sits between two siblings
    // under p, so a restored link must also find its place again.
    const NodeId root = t.root();
    const NodeId p = t.add("p", root);
    const NodeId q = t.add("q", root);
    t.add("p1", p);
    const NodeId x = t.add("x", p);
    t.add("p2", p);
    t.link(q, x);
    for (const char* name : {"c1", "c2", "c3"})
        t.add(name, x);
    t.link(q, t.n["c2"]); // q already reaches c2 itself
    t.colours(x, 0x00123456, 0x00654321, 0x00ABCDEF);
    // The two links into x differ in colour, style and thickness, and of x's own links c2's stays
    // plain. Links put back on the wrong pair of nodes would show.
    t.linkStyle(p, x, 0x00111111, 0, 4);
    t.linkStyle(q, x, 0x00222222, 1, 1);
    t.linkStyle(x, t.n["c1"], 0x00333333, 0, 2);
    t.linkStyle(x, t.n["c3"], 0x00444444, 0, 6);
    t.image(x, QStringLiteral("only.png"), true, qRgb(200, 10, 10));
    t.image(x, QStringLiteral("thumb.png"), false, qRgb(10, 200, 10));
    // thumb.png now has two users, x and c1, while only.png has one. Removing x alone must take
    // the first count from 2 to 1 and the second from 1 to 0.
    t.image(t.n["c1"], QStringLiteral("thumb.png"), false, qRgb(10, 200, 10));
}

// Names the node and the parent it is selected under. The pair is needed because a node with
// several parents is shown once under each. The names are resolved when the step runs.
std::unique_ptr<UndoRecord> select(Tree& t, const char* node, const char* parent)
{
    return std::make_unique<qm::studio::SelectNodeRecord>(t.n[node], t.n[parent]);
}

// Like record(), but `add` may put several records into the open step. They share one BeginStep,
// so a single Undo takes them back together and the row counts them as one state.
Step steps(std::function<void(Tree&, qm::studio::UndoManager&)> add)
{
    return [add](Tree& t, qm::studio::UndoManager& undo) {
        undo.BeginStep(kUndoLabel, kUndoLabel + 1);
        add(t, undo);
    };
}

// The snapshot is taken at the moment of the call, so it includes what earlier steps changed. The
// block goes straight to the paste record; the rows keep no handle to it.
HGLOBAL copyOf(Tree& t, const char* node)
{
    return t.doc.WriteArvSnapshot(t.n[node], false);
}

// Takes an id instead of a name, because the nodes that records make are not entered in the name
// map.
OLE_COLOR fillOf(Tree& t, NodeId node)
{
    OLE_COLOR c = 0;
    checkHr(t.data()->get_FillColor(node, &c));
    return c;
}

// Finds a node that a record has just appended, which has no name to look it up by.
NodeId lastChild(Tree& t, NodeId node)
{
    NodeId c = 0;
    checkHr(t.graph()->get_LastChild(node, &c));
    return c;
}

// Gives the texts in child order, which is what the insert, move and paste rows check. Nodes made
// without a text appear as empty strings.
std::vector<QString> childTexts(Tree& t, NodeId node)
{
    std::vector<QString> out;
    NodeId c = 0;
    checkHr(t.graph()->get_FirstChild(node, &c));
    while (c) {
        Bstr text;
        checkHr(t.data()->get_Text(c, &text));
        out.push_back(qstr(text));
        // The parent is passed along with the child because order belongs to the parent: x has p2
        // after it under p, but c2 under q. `c` is read before it is overwritten, and 0 ends the
        // walk.
        checkHr(t.graph()->get_NextChild(node, c, &c));
    }
    return out;
}

std::vector<QString> texts(std::initializer_list<const char*> names)
{
    std::vector<QString> out;
    for (const char* name : names)
        out.push_back(QString::fromUtf8(name));
    return out;
}

using namespace qm::studio;

// Built once, on the first call, and returned by reference.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        {"AddChildUnderLeaf",
         smallTree,
         {steps([](Tree& t, UndoManager& u) {
             // A raw pointer is kept because ownership moves to the undo manager. GetNode() is
             // asked after AddRecord, since adding the record is what makes the child; the
             // selection then goes into the same step.
             auto add = std::make_unique<AddChildRecord>(t.n["d"]);
             AddChildRecord* made = add.get();
             u.AddRecord(std::move(add));
             u.AddRecord(std::make_unique<SelectNodeRecord>(made->GetNode(), t.n["d"]));
         })},
         [](Tree& t) {
             // A leaf's child copies the leaf's colours and the link above it.
             const NodeId made = lastChild(t, t.n["d"]);
             // d's fill was set as 0x000000DD; the copy reads back with 02 in the top byte. In the
             // next row the root's 0x00FF00FF is not taken over: the child of a childless root
             // gets 0x02000000.
             EXPECT_EQ(fillOf(t, made), 0x020000DDu);
             NodeId current = 0, parent = 0;
             t.doc.GetCurrentNode(current, parent);
             EXPECT_EQ(current, made);
         }},
        {"AddChildUnderChildlessRoot",
         [](Tree& t) { t.colours(t.root(), 0x00FF00FF, 1, 2); },
         {record<AddChildRecord>(
             [](Tree& t) { return std::make_unique<AddChildRecord>(t.root()); })},
         [](Tree& t) { EXPECT_EQ(fillOf(t, lastChild(t, t.root())), 0x02000000u); }},
        {"AddChildWithTextsUnderParent",
         smallTree,
         {record<AddChildRecord>([](Tree& t) {
              // e is a's last child here with fill 0x00AA0000, so this node gets 0x02AA0000. It is
              // then the last child itself, and the second step copies the same value from it.
              return std::make_unique<AddChildRecord>(t.n["a"], QStringLiteral("file.txt"),
                                                      QStringLiteral("12 KB"),
                                                      QStringLiteral("file:///tmp/file.txt"));
          }),
          record<AddChildRecord>(
              [](Tree& t) { return std::make_unique<AddChildRecord>(t.n["a"]); })},
         [](Tree& t) {
             // Each copies the parent's last child of its time: e, then the first new node.
             EXPECT_EQ(fillOf(t, lastChild(t, t.n["a"])), 0x02AA0000u);
         }},
        {"InsertSibling",
         smallTree,
         {record<InsertSiblingRecord>(
              [](Tree& t) { return std::make_unique<InsertSiblingRecord>(t.n["c"], t.n["a"]); }),
          record<InsertSiblingRecord>([](Tree& t) {
              // Siblings go in front of the given node. From b, c, e the first step makes b, "",
              // c, e, and this one puts "line" before b.
              return std::make_unique<InsertSiblingRecord>(
                  t.n["b"], t.n["a"], QStringLiteral("line"), QString(), QString());
          })},
         [](Tree& t) {
             EXPECT_EQ(childTexts(t, t.n["a"]), texts({"line", "b", "", "c", "e"}));
         }},
        {"InsertParentOverThreeSiblings",
         fiveChildren,
         {steps([](Tree& t, UndoManager& u) {
             // The two nodes are the first and last of a run, both included: b, c and d move under
             // the new node, which takes their place between a and e.
             auto insert = std::make_unique<InsertParentRecord>(t.n["p"], t.n["b"], t.n["d"]);
             InsertParentRecord* made = insert.get();
             u.AddRecord(std::move(insert));
             u.AddRecord(std::make_unique<SelectNodeRecord>(made->GetNode(), t.n["p"]));
         })},
         [](Tree& t) {
             EXPECT_EQ(childTexts(t, t.n["p"]), texts({"a", "", "e"}));
         }},
        {"InsertParentOverRunEndingTheChildren",
         fiveChildren,
         {record<InsertParentRecord>([](Tree& t) {
             // The run reaches the last child, so no sibling follows it that undo could use as a
             // mark for where the children belong.
             return std::make_unique<InsertParentRecord>(t.n["p"], t.n["d"], t.n["e"]);
         })},
         [](Tree& t) {
             EXPECT_EQ(childTexts(t, t.n["p"]), texts({"a", "b", "c", ""}));
         }},
        // The ring run d, e, a: undo must give back a b c d e, not d e a b c.
        {"InsertParentOverRadialRingRun",
         fiveChildren,
         {record<InsertParentRecord>([](Tree& t) {
             // The run starts at d and wraps past the end to a. The new parent lands in front of
             // the remaining b and c, so the old order can't be told from its position alone.
             return std::make_unique<InsertParentRecord>(t.n["p"], t.n["d"], t.n["a"]);
         })},
         [](Tree& t) {
             EXPECT_EQ(childTexts(t, t.n["p"]), texts({"", "b", "c"}));
         }},
        {"InsertParentOnTheRoot",
         smallTree,
         {record<NewRootRecord>([](Tree&) { return std::make_unique<NewRootRecord>(); }),
          record<AddChildRecord>(
              [](Tree& t) { return std::make_unique<AddChildRecord>(t.root()); })},
         [](Tree& t) {
             // The old root, with its own id, is the new root's only child.
             EXPECT_EQ(t.childCount(t.root()), 2);
         }},
        {"DeleteOnlyNodeWithTwoParentsAndThreeChildren",
         sharedNode,
         {steps([](Tree& t, UndoManager& u) {
             // x's children take its place under both parents. Under p they go between p1 and p2.
             // q already has c2, so c1 and c3 go in where x was and c2 keeps its own single link
             // behind them.
             u.AddRecord(std::make_unique<DeleteNodeRecord>(t.n["x"]));
             u.AddRecord(select(t, "p", "root"));
         })},
         [](Tree& t) {
             EXPECT_EQ(childTexts(t, t.n["p"]), texts({"p1", "c1", "c2", "c3", "p2"}));
             EXPECT_EQ(childTexts(t, t.n["q"]), texts({"c1", "c3", "c2"}));
             // The image stays in the collection with a count of 0, so undo can give x its icon
             // back by name.
             EXPECT_EQ(t.doc.images().Lookup(QStringLiteral("only.png"))->useCount(), 0);
         }},
        {"DeleteOnlyTheRoot",
         smallTree,
         {record<DeleteRootNodeRecord>(
             [](Tree&) { return std::make_unique<DeleteRootNodeRecord>(); })},
         [](Tree& t) { EXPECT_EQ(t.root(), t.n["a"]); }},
        {"DeleteBranchWithDescendant",
         smallTree,
         {steps([](Tree& t, UndoManager& u) {
              // Takes out c together with d. The second step removes a with the remaining b and e,
              // so undoing it must bring those back with their ids before c can return to its
              // place between them.
              u.AddRecord(std::make_unique<DeleteBranchRecord>(t.n["c"]));
              u.AddRecord(select(t, "e", "a"));
          }),
          record<DeleteBranchRecord>(
              [](Tree& t) { return std::make_unique<DeleteBranchRecord>(t.n["a"]); })},
         [](Tree& t) { EXPECT_EQ(t.childCount(t.root()), 0); }},
        {"DeleteBranchOfSharedNode", sharedNode, {record<DeleteBranchRecord>([](Tree& t) {
             // x hangs under p and q, and c2 also under q, so this branch holds nodes with links
             // from outside it. Undo has to restore those links too.
             return std::make_unique<DeleteBranchRecord>(t.n["x"]);
         })}},
        {"DeleteBranchOfTheRoot",
         sharedNode,
         {steps([](Tree& t, UndoManager& u) {
             // Clearing the tree leaves the root without children. The selection of 0, 0 names no
             // node, as the nodes that could be selected before are gone.
             u.AddRecord(std::make_unique<ClearTreeRecord>());
             u.AddRecord(std::make_unique<SelectNodeRecord>(0, 0));
         })},
         [](Tree& t) { EXPECT_EQ(t.childCount(t.root()), 0); }},
        {"CutOfTheRootWithHandedSnapshot", smallTree, {record<ClearTreeRecord>([](Tree& t) {
             // The snapshot is written before the record is made, while the nodes still exist, and
             // passed in. The row above uses the constructor without one; both forms must undo to
             // the same tree.
             return std::make_unique<ClearTreeRecord>(t.doc.WriteArvSnapshot(t.root(), true));
         })}},
        {"CutWithHandedSnapshot", smallTree, {record<DeleteBranchRecord>([](Tree& t) {
             // The same handed-in snapshot for a branch below the root: c with its child d, which
             // has to return between b and e.
             return std::make_unique<DeleteBranchRecord>(t.n["c"],
                                                         t.doc.WriteArvSnapshot(t.n["c"], true));
         })}},
        {"PasteThreeSubtreesAsChildrenAndAsSibling",
         sharedNode,
         {steps([](Tree& t, UndoManager& u) {
              // One step with three records. Each paste goes behind the previous one, giving x,
              // p1, q under p2. The copies get ids of their own, and the name map still points at
              // the originals.
              for (const char* node : {"x", "p1", "q"})
                  u.AddRecord(std::make_unique<PasteChildRecord>(t.n["p2"], copyOf(t, node)));
          }),
          steps([](Tree& t, UndoManager& u) {
              // This copy of p2 is taken after the first step, so it holds the three pasted
              // branches as well. It is placed before p1, and p then has two children with the
              // text p2.
              u.AddRecord(
                  std::make_unique<PasteSiblingRecord>(t.n["p1"], t.n["p"], copyOf(t, "p2")));
          })},
         [](Tree& t) {
             EXPECT_EQ(childTexts(t, t.n["p2"]), texts({"x", "p1", "q"}));
             EXPECT_EQ(childTexts(t, t.n["p"]), texts({"p2", "p1", "x", "p2"}));
         }},
        {"PasteWithSurrogateOutsideTheCopy",
         [](Tree& t) {
             smallTree(t);
             ComPtr<arbrix::IArSurrogateNodes> surrogates;
             checkHr(t.doc.SnapshotControl()->get_SurrogateNodes(surrogates.put()));
             // The surrogate is on b, while the row copies c, so the paste must leave an entry
             // that belongs to neither the copied branch nor its target e.
             checkHr(surrogates->Add(t.n["b"], bstr(QStringLiteral("other.qmk")), 0, Variant()));
         },
         {record<PasteChildRecord>(
             [](Tree& t) { return std::make_unique<PasteChildRecord>(t.n["e"], copyOf(t, "c")); })},
         [](Tree& t) { EXPECT_EQ(childTexts(t, t.n["e"]), texts({"c"})); }},
        // d gets a second parent, then a goes under its own descendant d. (A snapshot that
        // holds the cycle's link cannot be read back yet: the control refuses to unfold it.)
        {"DuplicateMakingMultiParentNodeAndCycle",
         smallTree,
         {record<DuplicateRecord>(
              [](Tree& t) { return std::make_unique<DuplicateRecord>(t.n["e"], t.n["d"]); }),
          record<DuplicateRecord>(
              [](Tree& t) { return std::make_unique<DuplicateRecord>(t.n["d"], t.n["a"]); }),
          record<DeleteBranchRecord>(
              [](Tree& t) { return std::make_unique<DeleteBranchRecord>(t.n["b"]); }),
          record<DeleteNodeRecord>(
              [](Tree& t) { return std::make_unique<DeleteNodeRecord>(t.n["e"]); })},
         [](Tree& t) {
             // After the second step there is a cycle a, c, d, a. The later deletions work inside
             // it: b goes, and then e gives its place under a to its child d, which makes a's
             // children c, d.
             EXPECT_EQ(childTexts(t, t.n["d"]), texts({"a"}));
             EXPECT_EQ(childTexts(t, t.n["a"]), texts({"c", "d"}));
         }},
        {"UnlinkOneOfTwoParents",
         sharedNode,
         {steps([](Tree& t, UndoManager& u) {
             // Only the link from p goes; x lives on under q. The selection therefore names q as
             // the parent, the one place where x can still be shown.
             u.AddRecord(std::make_unique<UnlinkRecord>(t.n["p"], t.n["x"]));
             u.AddRecord(select(t, "x", "q"));
         })},
         [](Tree& t) {
             EXPECT_EQ(childTexts(t, t.n["p"]), texts({"p1", "p2"}));
         }},
        {"MoveChildren",
         fiveChildren,
         {record<MoveChildRecord>(
              [](Tree& t) { return std::make_unique<MoveChildRecord>(t.n["p"], t.n["b"], 0); }),
          record<MoveChildRecord>([](Tree& t) {
              // The last argument is the child to move in front of, with 0 meaning the end. a b c
              // d e becomes a c d e b after the first step, and then e a c d b.
              return std::make_unique<MoveChildRecord>(t.n["p"], t.n["e"], t.n["a"]);
          })},
         [](Tree& t) {
             EXPECT_EQ(childTexts(t, t.n["p"]), texts({"e", "a", "c", "d", "b"}));
         }},
        {"ImportBranchOnLoneRoot", [](Tree&) {}, {steps([](Tree& t, UndoManager& u) {
             // The import builds its branch, then records it.
             const NodeId top = t.add("imported", t.root());
             // These edits go straight to the graph and the data, with no record behind them. The
             // use counts have to take the branch in through CollectTreeUses before the step is
             // compared with a fresh count.
             t.colours(t.add("one", top), 0x00090807, 0x00060504, 0x00030201);
             t.add("two", top);
             t.linkStyle(t.root(), top, 0x00FEDCBA, 0, 7);
             t.doc.CollectTreeUses(top, t.root());
             // The nodes exist before the record does, so making this step adds nothing to the
             // tree; undo has to remove the branch and redo has to bring it back with the same
             // ids.
             u.AddRecord(std::make_unique<ImportBranchRecord>(top));
         })}},
    };
    return table;
}

// GoogleTest finds this by argument lookup when it prints a parameter. Without it a Row would be
// shown as raw bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// Starts a whole studio with one new document for each test. Plain TEST_F tests use the fixture as
// well, so its members must not call GetParam().
class EditRecordsTest : public testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        // The control classes must be in place before the application starts, as the document
        // holds a control. A failed assertion here skips the test body but not TearDown.
        ASSERT_TRUE(m_classes.ok());
        ASSERT_TRUE(m_app.initInstance());
        m_doc =
            dynamic_cast<CQuillmapDoc*>(m_app.docTemplates().front()->openDocumentFile(QString()));
        ASSERT_NE(m_doc, nullptr);
    }
    void TearDown() override
    {
        // The template list can be empty when SetUp stopped early, and front() on an empty list is
        // undefined. Documents are closed before the application shuts down.
        if (!m_app.docTemplates().empty())
            m_app.docTemplates().front()->closeAllDocuments();
        m_app.exitInstance();
    }

    // The tree with its ids, less what snapshot text does not keep (records that take nodes out
    // bring them back through it): the flags of values that follow the globals, a null text
    // against an empty one, and which of a node's parents shows it expanded.
    QJsonObject dump()
    {
        QJsonObject tree = qm::dump::describeControl(m_doc->SnapshotControl(), true);
        QJsonArray nodes = tree[QStringLiteral("nodes")].toArray();
        for (auto&& value : nodes) {
            QJsonObject node = value.toObject();
            node.remove(QStringLiteral("UseGlobals"));
            // The non-const operator[] creates a missing key as null, so an absent text, too, ends
            // up as an empty string.
            for (const char* key : {"Text", "Text2", "ToolTipText", "Tag"})
                if (node[QLatin1String(key)].isNull())
                    node[QLatin1String(key)] = QString();
            QJsonArray links = node[QStringLiteral("links")].toArray();
            for (auto&& l : links) {
                QJsonObject link = l.toObject();
                link.remove(QStringLiteral("UseGlobals"));
                // `child` is an index into the node array, not a node id. Looking at entries the
                // loop has already rewritten is fine, because "parents" is left alone.
                const int child = link[QStringLiteral("child")].toInt();
                if (nodes[child].toObject()[QStringLiteral("parents")].toArray().size() > 1)
                    link.remove(QStringLiteral("Expanded"));
                // toObject() and toArray() give copies, so each level is written back into the one
                // that holds it: link, links, node, nodes. Leaving one out would lose the removals
                // below it.
                l = link;
            }
            node[QStringLiteral("links")] = links;
            value = node;
        }
        tree[QStringLiteral("nodes")] = nodes;
        return tree;
    }
    // Colours and images share one map, keyed by hex value and by name. Images with a count of 0
    // are left out, since an edit may leave an unused image in the collection.
    std::map<std::string, long> uses()
    {
        std::map<std::string, long> out;
        for (const auto& [colour, count] : m_doc->colorUses())
            out[qm::dump::hex(colour).toStdString()] = count;
        const qm::studio::CImageCollection& images = m_doc->images();
        for (int i = 0; i < images.GetCount(); ++i)
            if (const qm::studio::CImageEntry* e = images.GetAt(i); e && e->useCount())
                out[e->name().toStdString()] = e->useCount();
        return out;
    }
    // The counts kept along the edits equal a fresh count of the tree.
    void expectCounts(const std::string& when)
    {
        // The kept counts must be read first, because RecountUses replaces them. The fresh counts
        // stay in place, so a drift is reported at the state where it arose and not again at the
        // later ones.
        SCOPED_TRACE(when);
        const auto kept = uses();
        m_doc->RecountUses();
        EXPECT_EQ(kept, uses());
    }
    // The tree is compared before the counts, and both are non-fatal, so one wrong state still
    // lets the following ones be reported.
    void expectState(const QJsonObject& want, const std::string& when)
    {
        const QJsonObject got = dump();
        if (got != want)
            ADD_FAILURE() << when << ": the tree differs\n" << difference(want, got);
        expectCounts(when);
    }
    // The lines of the two dumps around the first that differs.
    static std::string difference(const QJsonObject& want, const QJsonObject& got)
    {
        const QList<QByteArray> a = QJsonDocument(want).toJson().split('\n');
        const QList<QByteArray> b = QJsonDocument(got).toJson().split('\n');
        // Stops at the end of the shorter text if one is a prefix of the other. With the first
        // difference at index 20, indices 8 to 25 of each are shown; at index 5 it is 0 to 10.
        qsizetype at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        const auto lines = [at](const QList<QByteArray>& from) {
            std::string out;
            for (qsizetype i = std::max<qsizetype>(0, at - 12); i < std::min(from.size(), at + 6);
                 ++i)
                out += from[i].toStdString() + "\n";
            return out;
        };
        return "want:\n" + lines(a) + "got:\n" + lines(b);
    }

    // Declaration order matters: m_app is built from m_args, so the arguments must come first and,
    // as members are destroyed in reverse, outlive the application.
    qmtest::StudioWorld m_world;
    qmtest::ControlClasses m_classes{true};
    qmtest::Args m_args{{QStringLiteral("--no-splash")}};
    qm::studio::CQuillmapStudioApp m_app{m_args.argc, m_args.argv()};
    CQuillmapDoc* m_doc = nullptr;
};

TEST_P(EditRecordsTest, UndoAndRedoGiveBackEveryStateWithItsIds)
{
    const Row& row = GetParam();
    Nodes names;
    Tree tree{*m_doc, names};
    // "root" stands for id 0 here, so select(t, "p", "root") passes 0 as the parent. Code that
    // needs the root's real id calls t.root().
    names["root"] = 0;
    row.build(tree);
    // The builder changes the tree without records, so the counts are brought up to date once
    // before the steps start to keep them.
    m_doc->RecountUses();
    // states[0] is the built tree and states[i + 1] the tree after step i, so a row of two steps
    // has three states.
    std::vector<QJsonObject> states{dump()};
    UndoManager& undo = m_doc->undoManager();
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
        ASSERT_NO_THROW(row.steps[i](tree, undo)) << "step " << i;
        states.push_back(dump());
        expectCounts("made step " + std::to_string(i));
    }
    // A record that fails may report it in a message box, so an unexpected box ends the test
    // before the checks read the tree.
    ASSERT_TRUE(m_world.boxTexts().isEmpty()) << m_world.boxTexts().join(u'\n').toStdString();
    if (row.check)
        row.check(tree);
    // The second round undoes again after a redo, which catches a record whose redo restores the
    // tree but leaves the record itself unfit for another undo. It stops before a second redo.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = row.steps.size(); i > 0; --i) {
            ASSERT_NO_THROW(undo.Undo());
            expectState(states[i - 1], "undo to " + std::to_string(i - 1));
        }
        // The steps must be the whole history: neither the builder nor the steps may have left
        // anything else to undo.
        EXPECT_FALSE(undo.CanUndo());
        if (round == 1)
            break;
        for (std::size_t i = 1; i <= row.steps.size(); ++i) {
            ASSERT_NO_THROW(undo.Redo());
            expectState(states[i], "redo to " + std::to_string(i));
        }
        EXPECT_FALSE(undo.CanRedo());
    }
    EXPECT_TRUE(m_world.boxTexts().isEmpty()) << m_world.boxTexts().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, EditRecordsTest, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique in the table and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// A paste whose block is no snapshot leaves neither its holder node nor a step behind.
TEST_F(EditRecordsTest, FailedPasteLeavesTreeAndHistoryAsTheyWere)
{
    Nodes names;
    Tree tree{*m_doc, names};
    smallTree(tree);
    m_doc->RecountUses();
    const QJsonObject before = dump();
    const QByteArray text("not a snapshot\r\n");
    // The block is asked for at exactly the length of the text, 16 bytes, without a closing zero.
    // For a fixed block GlobalLock returns the address itself and needs no matching unlock.
    HGLOBAL block = ::GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, std::size_t(text.size()));
    ASSERT_NE(block, nullptr);
    std::memcpy(::GlobalLock(block), text.constData(), std::size_t(text.size()));
    UndoManager& undo = m_doc->undoManager();
    undo.BeginStep(kUndoLabel, kUndoLabel + 1);
    // The step is already open when the record throws, so the manager has to drop it; the CanUndo
    // check below covers that.
    EXPECT_THROW(undo.AddRecord(std::make_unique<PasteChildRecord>(names["e"], block)),
                 plat::appfw::UserException);
    // The failure is told to the user exactly once, with this text.
    EXPECT_EQ(m_world.boxTexts(),
              QStringList{QStringLiteral("The operation failed. Internal Application Error.")});
    EXPECT_FALSE(undo.CanUndo());
    // Compares the counts too, so whatever the paste had begun to count must have been taken back.
    expectState(before, "after the failed paste");
}

// A root that gave way to its only child comes back on undo following the globals it followed.
TEST_F(EditRecordsTest, RootBroughtBackFollowsItsGlobals)
{
    Nodes names;
    Tree tree{*m_doc, names};
    const NodeId root = tree.root();
    LONG before = 0;
    checkHr(tree.data()->get_UseGlobals(root, 0, &before));
    // With a value of 0 the comparison at the end could pass without the flags having been
    // restored. dump() leaves UseGlobals out, so they are read directly here.
    ASSERT_NE(before, 0);
    tree.add("only", root);
    m_doc->RecountUses();
    UndoManager& undo = m_doc->undoManager();
    undo.BeginStep(kUndoLabel, kUndoLabel + 1);
    ASSERT_NO_THROW(undo.AddRecord(std::make_unique<DeleteRootNodeRecord>()));
    // Shows that the root was really replaced by its only child; otherwise the undo would have
    // nothing to bring back.
    ASSERT_NE(tree.root(), root);
    ASSERT_NO_THROW(undo.Undo());
    ASSERT_EQ(tree.root(), root);
    LONG after = 0;
    checkHr(tree.data()->get_UseGlobals(root, 0, &after));
    EXPECT_EQ(after, before);
    expectCounts("after the undo");
}

TEST(LinkPairKey, JoinsParentAndChildIds)
{
    // The parent's id comes first, so 12_7 and 7_12 are different links, and the separator keeps
    // pairs such as 1, 27 and 12, 7 apart.
    EXPECT_EQ(qm::studio::DeleteNodeRecord::linkPairKey(12, 7), u"12_7");
}

} // namespace
