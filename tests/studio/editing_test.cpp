// SPDX-License-Identifier: MIT
// The studio's edit commands on a real control, through the main frame's router as menus and
// keys reach them: enabling by tree, selection and clipboard, the clipboard's private block (its
// layout, shared images, pastes into another document, damaged blocks), the selection and
// navigation commands, and whole edit sequences undone and redone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QBuffer>
#include <QUrl>
#include <QMimeData>
#include <QGuiApplication>
#include <QClipboard>
#include <QImage>
#include <QJsonDocument>

#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "hostcommon/arx.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/ole/clipboard.h"
#include "platform/text/numbers.h"
#include "studio/app/editrecords.h"
#include "studio/data/imagecollection.h"
#include "studio/app/undomanager.h"
#include "tests/studio/studiosession.h"
#include "tests/studio/treedump.h"

namespace {

using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using qm::studio::CQuillmapDoc;
namespace fs = std::filesystem;

QByteArray imageBytes(Qt::GlobalColor color)
{
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::uint32_t le32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void putLe32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

UINT studioFormat()
{
    return RegisterClipboardFormat(u"Quillmap Studio 3.0");
}

// The private block on the clipboard now (empty when none).
QByteArray clipboardBlock()
{
    QByteArray out;
    if (!OpenClipboard(nullptr))
        return out;
    if (HANDLE h = GetClipboardData(studioFormat())) {
        auto block = reinterpret_cast<HGLOBAL>(h);
        out = QByteArray(static_cast<const char*>(GlobalLock(block)),
                         static_cast<qsizetype>(GlobalSize(block)));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return out;
}

// Puts `bytes` on the clipboard as the private block, for no window.
void putBlock(const QByteArray& bytes)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, std::size_t(bytes.size()));
    std::memcpy(GlobalLock(block), bytes.constData(), std::size_t(bytes.size()));
    GlobalUnlock(block);
    ASSERT_NE(SetClipboardData(studioFormat(), reinterpret_cast<HANDLE>(block)), HANDLE(0));
    CloseClipboard();
}

class StudioEditingTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        doc = s.doc;
        graph = doc->graph();
        data = doc->data();
        root = s.root();
    }

    NodeId add(NodeId parent, const char* text)
    {
        NodeId child = 0;
        checkHr(graph->AddChild(parent, Variant(), &child));
        checkHr(data->put_Text(child, Bstr(QString::fromUtf8(text).toStdU16String())));
        return child;
    }
    std::vector<NodeId> children(NodeId node)
    {
        std::vector<NodeId> out;
        NodeId c = 0;
        checkHr(graph->get_FirstChild(node, &c));
        while (c) {
            out.push_back(c);
            checkHr(graph->get_NextChild(node, c, &c));
        }
        return out;
    }
    QString text(NodeId node)
    {
        Bstr t;
        checkHr(data->get_Text(node, &t));
        return QString::fromStdU16String(std::u16string(t.view()));
    }
    QString dump(CQuillmapDoc* d = nullptr)
    {
        d = d ? d : doc;
        return qmtest::snapshotDump(d->SnapshotControl(), true);
    }
    // Selects exactly `nodes`, the first as the current node under `parent`.
    void select(NodeId parent, std::initializer_list<NodeId> nodes)
    {
        bool first = true;
        for (NodeId n : nodes) {
            doc->SetCurrentNode(n, first ? parent : 0, first, true);
            first = false;
        }
        if (nodes.size() > 1) {
            // SetCurrentNode moved the current node along; put the first back as current.
            NodeId f = *nodes.begin();
            doc->SetCurrentNode(f, parent, false, true);
        }
    }
    bool run(unsigned id) { return s.frame->router().execute(id); }
    bool enabled(unsigned id) { return s.frame->router().isEnabled(id); }
    std::pair<NodeId, NodeId> current()
    {
        NodeId n = 0, p = 0;
        doc->GetCurrentNode(n, p);
        return {n, p};
    }

    qmtest::StudioSession s;
    CQuillmapDoc* doc = nullptr;
    arbrix::IArGraph2* graph = nullptr;
    arbrix::IArDataStandard* data = nullptr;
    NodeId root = 0;
};

// ---- enabling

TEST_F(StudioEditingTest, CommandsAreEnabledByTreeSelectionAndClipboard)
{
    const NodeId a = add(root, "a");
    const NodeId b = add(root, "b");
    const NodeId c = add(root, "c");
    add(root, "d"); // a and c are no neighbours even in the radial ring
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();

    struct Row {
        const char* what;
        std::function<void()> setUp;
        std::vector<std::pair<unsigned, bool>> expect;
    };
    const Row rows[] = {
        {"nothing selected",
         [&] { doc->SetCurrentNode(0, 0, true, true); },
         {{57635, false},
          {57634, false},
          {32789, false},
          {32785, false},
          {32786, false},
          {32774, false},
          {32776, false},
          {32782, true},
          {32791, true},
          {57637, false}}},
        {"the root",
         [&] { doc->SetCurrentNode(root, 0, true, true); },
         {{57635, true},
          {32785, true},
          {32786, false},
          {32807, true},
          {32774, false},
          {32778, true},
          {32823, false},
          {57637, false}}},
        {"a leaf under the root",
         [&] { doc->SetCurrentNode(b, root, true, true); },
         {{32786, true}, {32807, true}, {32774, true}, {32787, false}}},
        {"two siblings in a row",
         [&] {
             select(root, {a, b});
         },
         {{32807, true}, {32774, true}, {57634, true}}},
        {"two siblings apart",
         [&] {
             select(root, {a, c});
         },
         {{32807, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.setUp();
        for (const auto& [id, on] : row.expect)
            EXPECT_EQ(enabled(id), on) << id;
    }
}

TEST_F(StudioEditingTest, UndoItemNamesTheStepAndPasteAsDuplicateFollowsTheCopiedNodes)
{
    const NodeId a = add(root, "a");
    const NodeId b = add(root, "b");
    const NodeId x = add(b, "x");
    doc->SetCurrentNode(x, b, true, true);
    ASSERT_TRUE(run(57634)); // Copy
    EXPECT_EQ(doc->copiedNodes(), std::vector<NodeId>{x});

    doc->SetCurrentNode(a, root, true, true);
    EXPECT_TRUE(enabled(32787));
    ASSERT_TRUE(run(32787));
    EXPECT_EQ(s.item(57643), QStringLiteral("&Undo Paste as Duplicates\tCtrl+Z"));
    LONG parents = 0;
    checkHr(graph->get_ParentCount(x, &parents));
    EXPECT_EQ(parents, 2);
    // Off again: x is a child of a now; off on the copied node itself and on the root.
    EXPECT_FALSE(enabled(32787));
    doc->SetCurrentNode(x, b, true, true);
    EXPECT_FALSE(enabled(32787));
    doc->SetCurrentNode(root, 0, true, true);
    EXPECT_FALSE(enabled(32787));

    // Another owner of the clipboard turns it off.
    doc->SetCurrentNode(b, root, true, true);
    ASSERT_TRUE(run(57643));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    plat::ole::setClipboardMimeData(QStringLiteral("text/plain"), "other");
    CloseClipboard();
    doc->SetCurrentNode(a, root, true, true);
    EXPECT_FALSE(enabled(32787));
}

// A cut whose copy cannot reach the clipboard removes nothing: the branch is not lost.
TEST_F(StudioEditingTest, CutKeepsTheBranchWhenTheClipboardCannotBeOpened)
{
    const NodeId a = add(root, "a");
    add(a, "a1");
    const QString before = dump();
    const QString undo = s.item(57643);
    doc->SetCurrentNode(a, root, true, true);
    // Another window holds the clipboard open.
    ASSERT_TRUE(OpenClipboard(reinterpret_cast<HWND>(std::uintptr_t(0x5150))));
    run(57635);
    CloseClipboard();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(s.item(57643), undo); // no step
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(current(), std::make_pair(a, root));
    // Once it is free, the same cut goes through.
    ASSERT_TRUE(run(57635));
    EXPECT_EQ(children(root), std::vector<NodeId>{});
    EXPECT_FALSE(clipboardBlock().isEmpty());
}

// A child made under a childless node of several parents copies the link above the node from
// the parent that shows it unfolded; when none does, the node is shown under no parent in
// particular: the new link keeps the control's own attributes and the fill is the default.
TEST_F(StudioEditingTest, AddChildUnderALeafOfTwoParentsCopiesOnlyALinkThatShowsIt)
{
    const NodeId p = add(root, "p");
    const NodeId q = add(root, "q");
    const NodeId m = add(p, "m");
    arbrix::LinkId fromQ = 0, fromP = 0;
    checkHr(graph->AddLink(q, m, &fromQ));
    checkHr(graph->GetLinkBetween(p, m, &fromP));
    checkHr(data->put_LinkColor(fromP, 0x020000FF));
    checkHr(data->put_LinkColor(fromQ, 0x0200FF00));
    checkHr(data->put_FillColor(m, 0x02FF0000));
    // The link a new child gets from the control.
    const NodeId plain = add(root, "plain");
    OLE_COLOR plainLink = 0;
    arbrix::LinkId l = 0;
    checkHr(graph->GetLinkBetween(root, plain, &l));
    checkHr(data->get_LinkColor(l, &plainLink));
    checkHr(graph->CommitEdits());
    doc->RecountUses();

    struct Row {
        const char* what;
        NodeId unfoldedUnder; // 0: folded under both parents
        OLE_COLOR link, fill;
    } rows[] = {
        {"unfolded under q", q, 0x0200FF00, 0x02FF0000},
        {"folded under both", 0, plainLink, 0x02000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (NodeId parent : {p, q}) {
            doc->arx()->SetExpanded(m, Variant(LONG(parent)), parent == row.unfoldedUnder);
            ASSERT_EQ(doc->arx()->GetExpanded(m, Variant(LONG(parent))),
                      parent == row.unfoldedUnder);
        }
        // The record itself: Add Child unfolds the node in its context first, the paste
        // parsers' and drop actions' records do not.
        doc->SetCurrentNode(m, q, true, true);
        doc->undoManager().BeginStep(187, 188);
        doc->undoManager().AddRecord(std::make_unique<qm::studio::AddChildRecord>(m));
        const std::vector<NodeId> made = children(m);
        ASSERT_EQ(made.size(), 1u);
        OLE_COLOR link = 0, fill = 0;
        checkHr(graph->GetLinkBetween(m, made[0], &l));
        checkHr(data->get_LinkColor(l, &link));
        checkHr(data->get_FillColor(made[0], &fill));
        EXPECT_EQ(link, row.link);
        EXPECT_EQ(fill, row.fill);
        // Undo, redo and undo again give the same node and leave the counts as they were.
        const auto uses = doc->colorUses();
        ASSERT_TRUE(run(57643));
        ASSERT_TRUE(run(57644));
        EXPECT_EQ(children(m), made);
        EXPECT_EQ(doc->colorUses(), uses);
        ASSERT_TRUE(run(57643));
        EXPECT_TRUE(children(m).empty());
    }
}

// ---- the private block

TEST_F(StudioEditingTest, ALeafCopiesAsOneSnapshotWithoutImages)
{
    const NodeId leaf = add(root, "leaf");
    doc->SetCurrentNode(leaf, root, true, true);
    ASSERT_TRUE(run(57634));
    const QByteArray block = clipboardBlock();
    ASSERT_GE(block.size(), 12);
    HGLOBAL own = doc->WriteArvSnapshot(leaf, false);
    const QByteArray snapshot(static_cast<const char*>(GlobalLock(own)),
                              static_cast<qsizetype>(GlobalSize(own)));
    GlobalUnlock(own);
    GlobalFree(own);
    EXPECT_EQ(le32(block, 0), std::uint32_t(8 + 0 + 4 + snapshot.size()));
    EXPECT_EQ(le32(block, 4), 0u);
    EXPECT_EQ(le32(block, 8), std::uint32_t(snapshot.size()));
    EXPECT_EQ(block.mid(12, snapshot.size()), snapshot);
}

TEST_F(StudioEditingTest, ImagesTravelOnceAndMapOnClashesInAnotherDocument)
{
    ASSERT_EQ(doc->AddImageBytes(QStringLiteral("photo.jpg"), imageBytes(Qt::blue), {}),
              QStringLiteral("photo.jpg"));
    const NodeId a = add(root, "a");
    const NodeId b = add(root, "b");
    checkHr(data->put_Icon(a, Variant(u"photo.jpg")));
    checkHr(data->put_Thumbnail(b, Variant(u"photo.jpg")));
    doc->RecountUses();
    select(root, {a, b});
    ASSERT_TRUE(run(57634));
    const QByteArray block = clipboardBlock();
    const std::uint32_t images = le32(block, 4);
    // One record: name length, "photo.jpg\0", byte count, the bytes.
    EXPECT_EQ(images, 4 + 10 + 4 + std::uint32_t(imageBytes(Qt::blue).size()));

    // A second document holds another photo.jpg: the pasted one comes in as photo1.jpg.
    auto* other =
        dynamic_cast<CQuillmapDoc*>(s.app.docTemplates().front()->openDocumentFile(QString()));
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->AddImageBytes(QStringLiteral("photo.jpg"), imageBytes(Qt::red), {}),
              QStringLiteral("photo.jpg"));
    NodeId otherRoot = 0;
    checkHr(other->graph()->get_Root(&otherRoot));
    other->SetCurrentNode(otherRoot, 0, true, true);
    other->undoManager().BeginStep(185, 186);
    other->PasteFromClipboard(false);
    std::vector<NodeId> pasted;
    NodeId c = 0;
    checkHr(other->graph()->get_FirstChild(otherRoot, &c));
    while (c) {
        pasted.push_back(c);
        checkHr(other->graph()->get_NextChild(otherRoot, c, &c));
    }
    ASSERT_EQ(pasted.size(), 2u);
    Variant icon;
    checkHr(other->data()->get_Icon(pasted[0], &icon));
    EXPECT_EQ(Bstr(icon.bstrVal).view(), std::u16string_view(u"photo1.jpg"));
    EXPECT_EQ(other->images().Lookup(QStringLiteral("photo1.jpg"))->useCount(), 2);

    // Pasted again: equal bytes are found under photo1.jpg, nothing new is stored.
    const int stored = other->images().entryCount();
    other->undoManager().BeginStep(185, 186);
    other->PasteFromClipboard(false);
    EXPECT_EQ(other->images().entryCount(), stored);
}

TEST_F(StudioEditingTest, DamagedBlocksAreRefusedWithOneMessageAndChangeNothing)
{
    const NodeId a = add(root, "a");
    add(a, "a1");
    const NodeId b = add(root, "b");
    select(root, {a, b});
    ASSERT_TRUE(run(57634));
    const QByteArray good = clipboardBlock();
    ASSERT_GT(good.size(), 20);
    doc->SetCurrentNode(b, root, true, true);
    const QString before = dump();
    const QString undo = s.item(57643);

    std::vector<std::pair<std::string, QByteArray>> rows;
    QByteArray longTotal = good;
    putLe32(longTotal, 0, std::uint32_t(good.size() + 1));
    rows.emplace_back("total past the bytes", longTotal);
    QByteArray longImages = good;
    putLe32(longImages, 4, std::uint32_t(good.size()));
    rows.emplace_back("image block past the total", longImages);
    QByteArray longSnapshot = good;
    putLe32(longSnapshot, 8, le32(good, 8) + 1000);
    rows.emplace_back("snapshot past the total", longSnapshot);
    QByteArray badImage = good;
    putLe32(badImage, 4, 8);
    rows.emplace_back("image records that are snapshot text", badImage);
    QByteArray badSecond = good;
    const qsizetype second = 12 + qsizetype(le32(good, 8));
    badSecond[second + 4] = 'X'; // "ARV=1.0" becomes "XRV=1.0"
    rows.emplace_back("a bad second snapshot", badSecond);
    for (qsizetype cut = 0; cut < good.size(); cut += 7) {
        QByteArray shortBlock = good.left(cut);
        rows.emplace_back("cut at " + std::to_string(cut), shortBlock);
    }
    for (const auto& [what, bytes] : rows) {
        SCOPED_TRACE(what);
        const int boxes = s.world.boxTexts().size();
        putBlock(bytes);
        run(57637);
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(s.item(57643), undo);
        if (!bytes.isEmpty()) {
            EXPECT_EQ(s.world.boxTexts().size(), boxes + 1);
        }
    }
}

// ---- selection and navigation

TEST_F(StudioEditingTest, NavigationKeysMoveTheCurrentPairAndTheSelection)
{
    const NodeId a = add(root, "a");
    const NodeId b = add(root, "b");
    const NodeId a1 = add(a, "a1");
    const NodeId a2 = add(a, "a2");
    const NodeId b1 = add(b, "b1");
    const NodeId b11 = add(b1, "b11");

    doc->SetCurrentNode(a2, a, true, true);
    run(32780); // F8 past the last child: the first node of that depth in the next branch
    EXPECT_EQ(current(), std::make_pair(b1, b));
    run(32780); // F8 at the last node of the depth wraps
    EXPECT_EQ(current(), std::make_pair(a1, a));
    run(32811); // Shift+F8 adds
    EXPECT_EQ(current(), std::make_pair(a2, a));
    EXPECT_TRUE(doc->IsSelected(a1));
    EXPECT_EQ(doc->GetSelectionCount(), 2);

    doc->SetCurrentNode(root, 0, true, true);
    run(32778); // F5 on the root does nothing
    EXPECT_EQ(current(), std::make_pair(root, NodeId(0)));

    // F6 goes below the node selected last, not the current one.
    doc->SetCurrentNode(a, root, true, true);
    doc->SetCurrentNode(b1, b, false, true);
    doc->SetCurrentNode(a, root, false, true);
    ASSERT_TRUE(doc->IsSelected(b1));
    run(32779); // a was selected first and stays first: b1 is the last selected
    EXPECT_EQ(current(), std::make_pair(b11, b1));

    // F3 on a lone leaf leaves nothing selected and no current node.
    doc->SetCurrentNode(b11, b1, true, true);
    run(32776);
    EXPECT_EQ(current(), std::make_pair(NodeId(0), NodeId(0)));
    EXPECT_EQ(doc->GetSelectionCount(), 0);

    // F4 selects a branch once even where a node has two parents.
    arbrix::LinkId extra = 0;
    checkHr(graph->AddLink(a1, b11, &extra));
    doc->SetCurrentNode(root, 0, true, true);
    run(32777);
    EXPECT_EQ(doc->GetSelectionCount(), 7);

    // Shift+F2 selects and centres the root.
    run(32782);
    EXPECT_EQ(current(), std::make_pair(root, NodeId(0)));
    EXPECT_EQ(doc->GetSelectionCount(), 1);
}

TEST_F(StudioEditingTest, SelectBranchAddsEachChildThenItsChildren)
{
    // A: B (D), C (E). The selection reads as the branch does, so F6 and F2, which take the
    // node selected last, act on E.
    const NodeId a = add(root, "A");
    const NodeId b = add(a, "B");
    const NodeId c = add(a, "C");
    const NodeId d = add(b, "D");
    const NodeId e = add(c, "E");
    doc->SetCurrentNode(a, root, true, true);
    ASSERT_TRUE(run(32777));
    std::vector<NodeId> order;
    doc->ForEachSelectedNode([&](NodeId n) { order.push_back(n); }, false);
    EXPECT_EQ(order, (std::vector<NodeId>{a, b, d, c, e}));
    EXPECT_EQ(doc->GetLastSelectedNode(), e);
    EXPECT_EQ(current(), std::make_pair(a, root)); // the current node stays
}

TEST_F(StudioEditingTest, ShiftClickSelectsTheSiblingsBetween)
{
    std::vector<NodeId> kids;
    for (const char* t : {"1", "2", "3", "4", "5"})
        kids.push_back(add(root, t));
    // Radial layout: from the fourth forward round to the second.
    doc->arx()->SetLayoutStyle(0);
    doc->SetCurrentNode(kids[3], root, true, true);
    doc->ExtendSelectionTo(kids[1], root);
    for (std::size_t i : {3u, 4u, 0u, 1u})
        EXPECT_TRUE(doc->IsSelected(kids[i])) << i;
    EXPECT_FALSE(doc->IsSelected(kids[2]));
    // Another layout: the siblings between, in either order.
    doc->arx()->SetLayoutStyle(1);
    doc->SetCurrentNode(kids[3], root, true, true);
    doc->ExtendSelectionTo(kids[1], root);
    EXPECT_EQ(doc->GetSelectionCount(), 3);
    EXPECT_FALSE(doc->IsSelected(kids[4]));
}

// ---- sequences undone and redone

TEST_F(StudioEditingTest, EditSequencesUndoAndRedoToEveryStateTheyMade)
{
    const NodeId a = add(root, "a");
    const NodeId b = add(root, "b");
    const NodeId c = add(root, "c");
    add(a, "a1");
    add(b, "b1");
    doc->RecountUses();
    std::vector<QString> states{dump()};
    auto step = [&](const std::function<void()>& edit) {
        edit();
        states.push_back(dump());
    };
    step([&] {
        doc->SetCurrentNode(a, root, true, true);
        ASSERT_TRUE(run(32785)); // Add Child
    });
    step([&] {
        doc->SetCurrentNode(b, root, true, true);
        ASSERT_TRUE(run(32786)); // Insert Sibling
    });
    step([&] {
        const NodeId inserted = current().first; // before b
        select(root, {inserted, b});
        ASSERT_TRUE(run(32807)); // Insert Parent over a run
    });
    step([&] {
        doc->SetCurrentNode(c, root, true, true);
        ASSERT_TRUE(run(57635)); // Cut
    });
    step([&] {
        doc->SetCurrentNode(root, 0, true, true);
        ASSERT_TRUE(run(57637)); // Paste as Child
    });
    step([&] {
        doc->SetCurrentNode(root, 0, true, true);
        ASSERT_TRUE(run(32807)); // a new root
    });
    step([&] {
        NodeId top = s.root();
        NodeId only = children(top).front();
        doc->SetCurrentNode(only, top, true, true);
        ASSERT_TRUE(run(32789)); // Delete Branch
    });
    const std::size_t steps = states.size() - 1;
    for (std::size_t i = steps; i > 0; --i) {
        ASSERT_TRUE(run(57643));
        EXPECT_EQ(dump(), states[i - 1]) << "undo to " << i - 1;
    }
    for (std::size_t i = 1; i <= steps; ++i) {
        ASSERT_TRUE(run(57644));
        EXPECT_EQ(dump(), states[i]) << "redo to " << i;
    }
    const auto counts = doc->colorUses();
    doc->RecountUses();
    EXPECT_EQ(doc->colorUses(), counts);
}

// Equal dumps, else the lines that differ.
testing::AssertionResult sameDump(const QString& got, const QString& want)
{
    if (got == want)
        return testing::AssertionSuccess();
    const QStringList a = got.split(u'\n');
    const QStringList b = want.split(u'\n');
    testing::AssertionResult out = testing::AssertionFailure();
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QString();
        const QString y = i < b.size() ? b[i] : QString();
        if (x != y)
            out << "\n  got:  " << x.toStdString() << "\n  want: " << y.toStdString();
    }
    return out;
}

// Runs each edit as a step of `d`, then undoes them all and redoes them all: every state dumps
// (node ids included) as when it was made, and the use counts equal a fresh count.
void checkSequence(CQuillmapDoc* d,
                   const std::vector<std::pair<const char*, std::function<void()>>>& edits)
{
    // Each edit animates in one frame.
    qm::studio::sharedAnimationSteps() = Variant(LONG(1));
    std::vector<QString> states{qmtest::snapshotDump(d->SnapshotControl(), true)};
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        edit();
        states.push_back(qmtest::snapshotDump(d->SnapshotControl(), true));
        EXPECT_NE(states.back(), states[states.size() - 2]) << "nothing changed";
    }
    const auto colors = d->colorUses();
    for (std::size_t i = edits.size(); i > 0; --i) {
        d->undoManager().Undo();
        EXPECT_TRUE(sameDump(qmtest::snapshotDump(d->SnapshotControl(), true), states[i - 1]))
            << "undo of " << edits[i - 1].first;
    }
    for (std::size_t i = 1; i <= edits.size(); ++i) {
        d->undoManager().Redo();
        EXPECT_TRUE(sameDump(qmtest::snapshotDump(d->SnapshotControl(), true), states[i]))
            << "redo of " << edits[i - 1].first;
    }
    EXPECT_EQ(d->colorUses(), colors);
    auto imageUses = [d] {
        std::vector<long> uses;
        for (const char* name : {"solo.png", "shared.png"}) {
            const qm::studio::CImageEntry* entry = d->images().Lookup(QString::fromUtf8(name));
            uses.push_back(entry ? entry->useCount() : -1);
        }
        return uses;
    };
    const std::vector<long> images = imageUses();
    d->RecountUses();
    EXPECT_EQ(d->colorUses(), colors);
    EXPECT_EQ(imageUses(), images);
}

TEST_F(StudioEditingTest, AChildlessRootTakesChildrenAndAnImportReplacesALoneRoot)
{
    checkHr(data->put_FillColor(root, 0x02000000));
    doc->RecountUses();
    checkSequence(doc, {
                           {"Add Child under a childless root",
                            [&] {
                                doc->SetCurrentNode(root, 0, true, true);
                                ASSERT_TRUE(run(32785));
                            }},
                           {"Add Child under a leaf",
                            [&] {
                                ASSERT_TRUE(run(32785)); // the new child is current
                            }},
                       });

    // An import into a lone root: the one imported branch becomes the tree.
    auto* other =
        dynamic_cast<CQuillmapDoc*>(s.app.docTemplates().front()->openDocumentFile(QString()));
    ASSERT_NE(other, nullptr);
    NodeId lone = 0;
    checkHr(other->graph()->get_Root(&lone));
    other->RecountUses();
    const QString before = qmtest::snapshotDump(other->SnapshotControl(), true);
    NodeId top = 0, leaf = 0;
    checkHr(other->graph()->AddChild(lone, Variant(), &top));
    checkHr(other->data()->put_Text(top, Bstr(u"imported")));
    checkHr(other->graph()->AddChild(top, Variant(), &leaf));
    checkHr(other->graph()->CommitEdits());
    other->RecordImport(lone, 0, 1, 1);
    NodeId newRoot = 0;
    checkHr(other->graph()->get_Root(&newRoot));
    EXPECT_EQ(newRoot, top);
    const QString imported = qmtest::snapshotDump(other->SnapshotControl(), true);
    other->undoManager().Undo();
    EXPECT_EQ(qmtest::snapshotDump(other->SnapshotControl(), true), before);
    other->undoManager().Redo();
    EXPECT_EQ(qmtest::snapshotDump(other->SnapshotControl(), true), imported);
}

// The lone root giving way to an import's top node, kept in memory, leaves the tree, the colour
// uses and, after Undo and Redo, the trees a snapshot written and read back leaves (everything
// the control shows, ids included), on three branches, each in two new documents:
// - a shared node, dotted and thick links, client data, a quantity that is not in hundredths,
//   an icon, a surrogate;
// - no image and no client data, with colours of its own on nodes and links, a colour from the
//   defaults, a dotted link and a shared node;
// - a node met first through a later parent, breadth first, below its first parent's level.
// Beside the uses, the document's colour table and image list after the step are in the order
// and with the counts that counting the whole tree from scratch gives.
TEST_F(StudioEditingTest, ARootGivingWayLeavesWhatItsSnapshotReadBackLeaves)
{
    struct Result {
        QString after, undone, redone;
        std::map<OLE_COLOR, int> uses, undoneUses;
        QString table, recounted;
    };
    struct Maker {
        CQuillmapDoc* d;
        arbrix::IArGraph2* g;
        arbrix::IArDataStandard* v;
        NodeId make(NodeId parent, const char16_t* text)
        {
            NodeId n = 0;
            checkHr(g->AddChild(parent, Variant(), &n));
            checkHr(v->put_Text(n, Bstr(text)));
            return n;
        }
        arbrix::LinkId link(NodeId parent, NodeId child)
        {
            arbrix::LinkId l = 0;
            checkHr(g->GetLinkBetween(parent, child, &l));
            return l;
        }
    };
    struct Row {
        const char* name;
        std::function<void(Maker&, NodeId lone)> build;
    };
    const Row rows[] = {
        {"images, client data and a surrogate",
         [](Maker& m, NodeId lone) {
             const NodeId top = m.make(lone, u"top, with a comma\r\nand a line");
             const NodeId a = m.make(top, u"a");
             const NodeId b = m.make(top, u"b");
             const NodeId x = m.make(a, u"x");
             arbrix::LinkId link = 0;
             checkHr(m.g->AddLink(b, x, &link));
             link = m.link(top, a);
             checkHr(m.v->put_LinkThickness(link, 3));
             checkHr(m.v->put_LinkColor(link, 0x00102030));
             checkHr(m.v->put_ClientLinkData(link, Variant(LONG(17))));
             checkHr(m.v->put_LinkStyle(m.link(top, b), arbrix::arDotted));
             checkHr(m.v->put_QuantityValue(top, 1.0 / 3));
             checkHr(m.v->put_FillColor(top, 0x00445566));
             checkHr(m.v->put_ToolTipText(a, Bstr(u"tip")));
             checkHr(m.v->put_Tag(b, Bstr(u"b.html")));
             checkHr(m.v->put_ClientNodeData(b, Variant(LONG(5))));
             checkHr(m.v->put_Icon(x, Variant(Bstr(u"icon.png"))));
             ComPtr<arbrix::IArSurrogateNodes> surrogates;
             checkHr(m.d->SnapshotControl()->get_SurrogateNodes(surrogates.put()));
             checkHr(surrogates->Add(m.make(b, u"far"), Bstr(u"other.qmk"), 2, Variant()));
         }},
        {"colours of its own, no image",
         [](Maker& m, NodeId lone) {
             const NodeId top = m.make(lone, u"top");
             checkHr(m.v->put_FillColor(top, 0x000000ff));
             const NodeId a = m.make(top, u"a");
             const NodeId b = m.make(top, u"b");
             const NodeId x = m.make(a, u"x");
             const NodeId y = m.make(b, u"y");
             arbrix::LinkId link = 0;
             checkHr(m.g->AddLink(b, x, &link));
             checkHr(m.v->put_LinkColor(link, 0x00010203));
             checkHr(m.v->put_FillColor(x, 0x00aa0000));
             checkHr(m.v->put_TextColor(x, 0x0000bb00));
             checkHr(m.v->put_QuantityColor(y, 0x000000cc));
             checkHr(m.v->put_FillColor(b, 0x00aa0000));
             checkHr(m.v->put_LinkColor(m.link(a, x), 0x00dd0000));
             checkHr(m.v->put_LinkStyle(m.link(top, b), arbrix::arDotted));
             checkHr(m.v->put_LinkThickness(m.link(b, y), 4));
             checkHr(m.v->put_QuantityValue(y, 0.25));
             checkHr(m.v->put_ToolTipText(y, Bstr(u"")));
             checkHr(m.v->put_Text2(a, Bstr(u"second")));
         }},
        {"a node met first through a later parent",
         [](Maker& m, NodeId lone) {
             const NodeId top = m.make(lone, u"top");
             checkHr(m.v->put_FillColor(top, 0x000000ff));
             const NodeId a = m.make(top, u"a");
             const NodeId b = m.make(top, u"b");
             const NodeId c = m.make(a, u"c");
             const NodeId x = m.make(c, u"x");
             arbrix::LinkId link = 0;
             checkHr(m.g->AddLink(b, x, &link));
             checkHr(m.v->put_LinkColor(link, 0x00000011));
             checkHr(m.v->put_FillColor(x, 0x00000022));
             checkHr(m.v->put_TextColor(x, 0x00000033));
             checkHr(m.v->put_FillColor(c, 0x00000044));
             checkHr(m.v->put_LinkColor(m.link(c, x), 0x00000055));
             checkHr(m.v->put_FillColor(b, 0x00000066));
         }},
    };
    // The colour table in its order and the image list in its, each entry with its uses.
    auto table = [](CQuillmapDoc* d) {
        QString out;
        const qm::studio::ColorPalettes& colors = d->colors();
        for (int i = 0; i < colors.count(); ++i)
            out += QStringLiteral("%1:%2 ")
                       .arg(colors.at(i).color, 8, 16, QLatin1Char('0'))
                       .arg(colors.at(i).useCount);
        qm::studio::CImageCollection& images = d->images();
        for (int i = 0; i < images.GetCount(); ++i)
            out += images.GetAt(i)->name() + QLatin1Char(':') +
                   QString::number(images.GetAt(i)->useCount()) + QLatin1Char(' ');
        return out;
    };
    auto runOn = [&](const Row& row, std::unique_ptr<qm::studio::UndoRecord> record) {
        auto* d = dynamic_cast<CQuillmapDoc*>(
            s.app.docTemplates().front()->openDocumentFile(QString()));
        EXPECT_NE(d, nullptr);
        if (!d)
            return Result();
        EXPECT_EQ(d->AddImageBytes(QStringLiteral("icon.png"), imageBytes(Qt::green), {}),
                  QStringLiteral("icon.png"));
        Maker m{d, d->graph(), d->data()};
        NodeId lone = 0;
        checkHr(m.g->get_Root(&lone));
        row.build(m, lone);
        checkHr(m.g->CommitEdits());
        d->RecountUses();
        qm::studio::UndoManager& undo = d->undoManager();
        undo.BeginStep(179, 180);
        undo.AddRecord(std::move(record));
        // Everything the control shows of the tree, ids included.
        auto all = [&] {
            return QString::fromUtf8(
                QJsonDocument(qm::dump::describeControl(d->SnapshotControl(), true)).toJson());
        };
        Result r;
        r.after = all();
        r.uses = d->colorUses();
        r.table = table(d);
        d->RecountUses();
        r.recounted = table(d);
        undo.Undo();
        r.undone = all();
        r.undoneUses = d->colorUses();
        undo.Redo();
        r.redone = all();
        return r;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result read = runOn(row, std::make_unique<qm::studio::DeleteRootNodeRecord>());
        const Result kept = runOn(row, std::make_unique<qm::studio::RootGivesWayRecord>());
        ASSERT_FALSE(read.after.isEmpty());
        EXPECT_TRUE(read.after.contains(QStringLiteral("\"top")));
        EXPECT_EQ(kept.after, read.after);
        EXPECT_EQ(kept.uses, read.uses);
        EXPECT_EQ(kept.table, kept.recounted);
        EXPECT_EQ(kept.undone, read.undone);
        EXPECT_EQ(kept.undoneUses, read.undoneUses);
        EXPECT_EQ(kept.redone, read.redone);
        EXPECT_EQ(kept.redone, kept.after);
    }
}

// The kept quantity is the one the snapshot text's round trip gives, bit for bit: exact
// hundredths, ties in the exact binary value (away from zero), values a hair either side of a
// tie, the floats the node data keeps, and large values where the product by 100 is inexact.
TEST(StudioKeptQuantity, IsWhatTheSnapshotTextReadsBack)
{
    const auto viaText = [](double q) {
        return plat::text::parseDouble(plat::text::formatFixed(q, 2)).value;
    };
    std::vector<double> values = {0.0,
                                  0.01,
                                  0.125,
                                  0.375,
                                  0.005,
                                  0.015,
                                  0.335,
                                  0.1f,
                                  0.3f,
                                  1.0,
                                  1e-9,
                                  0.994999,
                                  0.995,
                                  2.675,
                                  1e3 + 0.125,
                                  0x1p38 + 0.125,
                                  0x1p44 + 0.125,
                                  0x1p50 + 0.75,
                                  0x1p53,
                                  1e300};
    for (double tie = 0.005; tie < 2; tie += 0.01) {
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 10.0));
    }
    std::mt19937_64 random(35);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(double(float(unit(random))));
        values.push_back(unit(random) * 1e6);
    }
    for (double q : values) {
        const double kept = qm::studio::internal::keptQuantity(q);
        const double text = viaText(q);
        EXPECT_EQ(std::memcmp(&kept, &text, sizeof kept), 0)
            << std::hexfloat << q << " kept as " << kept << ", the text gives " << text;
    }
}

TEST_F(StudioEditingTest, EveryEditOfATreeUndoesAndRedoesToItsState)
{
    ASSERT_EQ(doc->AddImageBytes(QStringLiteral("solo.png"), imageBytes(Qt::green), {}),
              QStringLiteral("solo.png"));
    ASSERT_EQ(doc->AddImageBytes(QStringLiteral("shared.png"), imageBytes(Qt::red), {}),
              QStringLiteral("shared.png"));
    std::vector<NodeId> k;
    for (int i = 0; i < 8; ++i)
        k.push_back(add(root, ("k" + std::to_string(i)).c_str()));
    // m: two parents, three children, the only user of solo.png.
    const NodeId m = add(k[0], "m");
    arbrix::LinkId link = 0;
    checkHr(graph->AddLink(k[1], m, &link));
    for (const char* t : {"m1", "m2", "m3"})
        add(m, t);
    checkHr(data->put_Icon(m, Variant(u"solo.png")));
    checkHr(data->put_FillColor(m, 0x00336699));
    const NodeId s1 = add(k[2], "s1");
    const NodeId y = add(k[3], "y");
    checkHr(data->put_Thumbnail(k[3], Variant(u"shared.png")));
    checkHr(data->put_Icon(y, Variant(u"shared.png")));
    // w: under k5 and k6; a copy of k5 names k6 only as a node outside it.
    const NodeId w = add(k[5], "w");
    checkHr(graph->AddLink(k[6], w, &link));
    checkHr(graph->CommitEdits());
    checkHr(doc->SnapshotControl()->put_Expanded(w, Variant(LONG(k[6])), VARIANT_TRUE));
    doc->RecountUses();

    const fs::path file = s.world.scratch().path() / "dropped.txt";
    std::ofstream(file) << "x";
    auto clip = [](QMimeData* mime) { QGuiApplication::clipboard()->setMimeData(mime); };
    auto lastChildren = [&](NodeId parent, std::size_t n) {
        const std::vector<NodeId> all = children(parent);
        return std::vector<NodeId>(all.end() - std::ptrdiff_t(n), all.end());
    };

    // A paste unfolds the node it pastes under and undo leaves it unfolded, as it leaves the view
    // where it is: the rows paste under nodes with every link unfolded. A link read back shows its
    // node under that parent: nothing cut has a node with another parent.
    checkSequence(
        doc,
        {
            {"Insert Parent over a run around the radial ring",
             [&] {
                 select(root, {k[7], k[0]});
                 ASSERT_TRUE(run(32807));
             }},
            {"Insert Parent over three siblings",
             [&] {
                 select(root, {k[1], k[2], k[3]});
                 ASSERT_TRUE(run(32807));
             }},
            {"Insert Parent over a run ending the children",
             [&] {
                 const std::vector<NodeId> last = lastChildren(root, 2);
                 select(root, {last[0], last[1]});
                 ASSERT_TRUE(run(32807));
             }},
            {"Delete Branch of a node with its descendant",
             [&] {
                 doc->SetCurrentNode(k[2], 0, true, true);
                 doc->SetCurrentNode(s1, k[2], false, true);
                 ASSERT_TRUE(run(32789));
             }},
            {"Cut of three subtrees",
             [&] {
                 doc->SetCurrentNode(k[4], 0, true, true);
                 doc->SetCurrentNode(y, 0, false, true);
                 doc->SetCurrentNode(k[7], 0, false, true);
                 ASSERT_TRUE(run(57635));
             }},
            {"Paste as Child",
             [&] {
                 doc->SetCurrentNode(k[0], 0, true, true);
                 ASSERT_TRUE(run(57637));
             }},
            {"Paste as Sibling",
             [&] {
                 const NodeId parent = children(k[0]).empty() ? 0 : k[0];
                 ASSERT_NE(parent, NodeId(0));
                 doc->SetCurrentNode(children(k[0]).front(), k[0], true, true);
                 ASSERT_TRUE(run(32773));
             }},
            {"Paste as Duplicate",
             [&] {
                 doc->SetCurrentNode(w, k[5], true, true);
                 ASSERT_TRUE(run(57634));
                 doc->SetCurrentNode(k[0], 0, true, true);
                 ASSERT_TRUE(run(32787));
             }},
            {"Remove Duplicate from its first parent",
             [&] {
                 doc->SetCurrentNode(w, k[5], true, true);
                 ASSERT_TRUE(run(32823));
             }},
            {"Remove Duplicate from its last parent",
             [&] {
                 doc->SetCurrentNode(w, k[0], true, true);
                 ASSERT_TRUE(run(32823));
             }},
            {"a move among siblings",
             [&] {
                 const std::vector<NodeId> kids = children(k[0]);
                 ASSERT_GE(kids.size(), 2u);
                 doc->MoveSibling(kids.back(), k[0], kids.front());
             }},
            {"a copy naming a node outside it, pasted",
             [&] {
                 doc->SetCurrentNode(k[5], 0, true, true);
                 ASSERT_TRUE(run(57634));
                 doc->SetCurrentNode(k[0], 0, true, true);
                 ASSERT_TRUE(run(57637));
             }},
            {"text lines pasted",
             [&] {
                 auto* mime = new QMimeData;
                 mime->setText(QStringLiteral("p\nq"));
                 clip(mime);
                 doc->SetCurrentNode(k[0], 0, true, true);
                 ASSERT_TRUE(run(57637));
             }},
            {"HTML anchors pasted",
             [&] {
                 auto* mime = new QMimeData;
                 mime->setHtml(QStringLiteral("<a href=\"http://q.example/h\">h</a>"));
                 clip(mime);
                 ASSERT_TRUE(run(57637));
             }},
            {"a link pasted",
             [&] {
                 auto* mime = new QMimeData;
                 mime->setUrls({QUrl(QStringLiteral("http://q.example/u"))});
                 clip(mime);
                 ASSERT_TRUE(run(57637));
             }},
            {"a file pasted",
             [&] {
                 auto* mime = new QMimeData;
                 mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
                 clip(mime);
                 ASSERT_TRUE(run(57637));
             }},
            {"Delete Only of a node with two parents and three children",
             [&] {
                 doc->SetCurrentNode(m, k[0], true, true);
                 ASSERT_TRUE(run(32774));
             }},
        });
}

// Edits of the whole tree keep it as snapshot text, which holds no folds: the tree has none.
TEST_F(StudioEditingTest, EditsOfTheWholeTreeUndoAndRedoToTheirStates)
{
    const NodeId a = add(root, "a");
    add(a, "a1");
    add(root, "b");
    checkHr(data->put_FillColor(a, 0x00112233));
    doc->RecountUses();
    checkSequence(
        doc,
        {
            {"Insert Parent over the root",
             [&] {
                 doc->SetCurrentNode(s.root(), 0, true, true);
                 ASSERT_TRUE(run(32807));
             }},
            {"Delete Only of the root",
             [&] {
                 doc->SetCurrentNode(s.root(), 0, true, true);
                 ASSERT_TRUE(run(32774));
             }},
            {"Delete Branch of the root",
             [&] {
                 doc->SetCurrentNode(s.root(), 0, true, true);
                 ASSERT_TRUE(run(32789));
             }},
        });
}

TEST_F(StudioEditingTest, DeleteBranchLeavesTheLowestUnselectedAncestorCurrent)
{
    const NodeId a = add(root, "a");
    const NodeId b = add(a, "b");
    const NodeId c = add(b, "c");
    doc->SetCurrentNode(c, b, true, true);
    ASSERT_TRUE(run(32789));
    EXPECT_EQ(current(), std::make_pair(b, a));
    doc->SetCurrentNode(b, a, true, true);
    doc->SetCurrentNode(a, root, false, true);
    doc->SetCurrentNode(b, a, false, true);
    ASSERT_TRUE(run(32789)); // a and b selected: a's branch goes once
    EXPECT_EQ(current(), std::make_pair(root, NodeId(0)));
    EXPECT_TRUE(children(root).empty());
}

TEST_F(StudioEditingTest, ACycleMadeByPasteAsDuplicateIsRemovedAndBroughtBack)
{
    const NodeId a = add(root, "a");
    const NodeId x = add(a, "x");
    add(x, "y");
    doc->SetCurrentNode(a, root, true, true);
    ASSERT_TRUE(run(57634));
    doc->SetCurrentNode(x, a, true, true);
    ASSERT_TRUE(run(32787)); // a under x: a cycle
    LONG parents = 0;
    checkHr(graph->get_ParentCount(a, &parents));
    ASSERT_EQ(parents, 2);
    const QString cyclic = dump();
    run(32777); // F4 ends although the branch leads back to itself
    doc->SetCurrentNode(x, a, true, true);
    ASSERT_TRUE(run(32789)); // Delete Branch of x
    ASSERT_TRUE(run(57643));
    EXPECT_EQ(dump(), cyclic);
    ASSERT_TRUE(run(57644));
    ASSERT_TRUE(run(57643));
    EXPECT_EQ(dump(), cyclic);
}

} // namespace
