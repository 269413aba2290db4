// SPDX-License-Identifier: MIT
// What the studio's undo history costs: snapshot text of a 10^5-node tree written and read
// (nodes_per_s), a paste of a 10^4-node snapshot undone and redone in a studio document
// (undo_ms, redo_ms), and what a history of 100 one-node steps holds and takes in documents of
// 10^4 and 10^6 nodes (bytes_per_step, the time of the 100 steps).
//
// The document benchmarks run a studio in this process on the offscreen platform: the control's
// classes served in process, a registry and desktop folders of their own, message boxes
// recorded (a box shown fails the benchmark), the main window hidden and the view's animation
// cut to one frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "bench/benchstudio.h"
#include "bench/benchsupport.h"
#include "bench/heapcount.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "studio/app/doc.h"
#include "studio/data/arvreader.h"
#include "studio/data/arvwriter.h"
#include "studio/app/undomanager.h"

namespace {

using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using qm::studio::CQuillmapDoc;
using qm::studio::UndoRecord;
using Clock = std::chrono::steady_clock;

constexpr LONG kSnapshotNodes = 100000;
constexpr LONG kPasteNodes = 10000;
constexpr int kHistorySteps = 100;

// The graph's count of nodes; -1 when it cannot be read.
LONG nodeCount(arbrix::IArGraph* graph)
{
    ComPtr<arbrix::IArGraphNodes> nodes;
    LONG count = -1;
    if (graph->get_Nodes(nodes.put()) != S_OK || nodes->get_Count(&count) != S_OK)
        return -1;
    return count;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Gives the nodes of a tree made by addBreadthFirstTree their texts, a fill colour from a small
// palette on every third node and a thicker, coloured link to every fifth, so the snapshot's
// records and colour table carry what a user's tree does.
bool dressTree(arbrix::IArGraph* graph, arbrix::IArDataStandard* data,
               const std::vector<NodeId>& ids)
{
    static constexpr OLE_COLOR kPalette[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (data->put_Text(ids[i], Bstr::fromUtf8("Node " + std::to_string(i))) != S_OK)
            return false;
        if (i % 3 == 0 && data->put_FillColor(ids[i], kPalette[i % 5]) != S_OK)
            return false;
        if (i > 0 && i % 5 == 0) {
            arbrix::LinkId link = 0;
            if (graph->GetLinkBetween(ids[(i - 1) / 4], ids[i], &link) != S_OK ||
                data->put_LinkColor(link, kPalette[i % 4]) != S_OK ||
                data->put_LinkThickness(link, 2) != S_OK)
                return false;
        }
    }
    return graph->CommitEdits() == S_OK;
}

// The document's side of the snapshot reader and writer with nothing but the use counts.
class BareDocument : public qm::studio::ArvReaderDocument, public qm::studio::SnapshotDocument {
public:
    explicit BareDocument(arbrix::IArX* arx)
        : m_arx(arx)
    {}
    arbrix::IArX* arvControl() override { return m_arx; }
    arbrix::IArX* SnapshotControl() override { return m_arx; }
    void AddImageForKey(std::u16string_view) override {}
    void arvUseColor(OLE_COLOR color) override { ++m_colors[color]; }
    void arvReleaseColor(OLE_COLOR color) override { --m_colors[color]; }
    std::u16string arvUseImage(const std::u16string& key) override { return key; }
    void arvReleaseImage(const std::u16string&) override {}
    void arvUnadviseGraph() override {}
    void arvAdviseGraph() override {}

private:
    arbrix::IArX* m_arx;
    std::map<OLE_COLOR, int> m_colors;
};

// A control holding the dressed 10^5-node tree; null (the benchmark skipped) when it failed.
qmtest::TestControl* snapshotControl(benchmark::State& state)
{
    static qmtest::TestControl* control = [] {
        qmbench::ensureApplication("studio_undo_bench");
        auto* c = new qmtest::TestControl; // kept for the process: the application outlives it
        if (!c->ok())
            return c;
        const std::vector<NodeId> ids =
            qmbench::addBreadthFirstTree(c->graph.get(), kSnapshotNodes);
        if (ids.empty() || !dressTree(c->graph.get(), c->data.get(), ids))
            c->arx = nullptr;
        return c;
    }();
    if (!control->ok()) {
        state.SkipWithError("the control or its tree could not be made");
        return nullptr;
    }
    return control;
}

// The whole tree as snapshot text.
void BM_SnapshotWrite(benchmark::State& state)
{
    qmtest::TestControl* control = snapshotControl(state);
    if (!control)
        return;
    BareDocument doc(control->arx.get());
    for (auto _ : state) {
        HGLOBAL block = nullptr;
        try {
            block = qm::studio::WriteArvSnapshot(doc, 0, false);
        } catch (...) {
            state.SkipWithError("the write failed");
            break;
        }
        GlobalFree(block);
    }
    qmbench::setNodesPerSecond(state, kSnapshotNodes);
}
BENCHMARK(BM_SnapshotWrite)->Unit(benchmark::kMillisecond);

// That text read with fresh ids under the root of an otherwise empty tree.
void BM_SnapshotRead(benchmark::State& state)
{
    qmtest::TestControl* source = snapshotControl(state);
    if (!source)
        return;
    BareDocument from(source->arx.get());
    HGLOBAL block = qm::studio::WriteArvSnapshot(from, 0, false);
    qmtest::TestControl control;
    BareDocument doc(control.arx.get());
    // One read first, untimed: the control's tables grow once to the tree's size, as in a
    // document that has held such a tree, and every timed read finds them grown.
    try {
        NodeId root = 0;
        control.graph->get_Root(&root);
        qm::studio::ReadArvSnapshot(&doc, root, block, false);
    } catch (...) {
        state.SkipWithError("the read failed");
    }
    for (auto _ : state) {
        state.PauseTiming();
        NodeId root = 0;
        control.graph->Clear();
        control.graph->get_Root(&root);
        state.ResumeTiming();
        try {
            qm::studio::ReadArvSnapshot(&doc, root, block, false);
        } catch (...) {
            state.SkipWithError("the read failed");
            break;
        }
    }
    if (nodeCount(control.graph.get()) != kSnapshotNodes)
        state.SkipWithError("the read made another tree");
    GlobalFree(block);
    qmbench::setNodesPerSecond(state, kSnapshotNodes);
}
BENCHMARK(BM_SnapshotRead)->Unit(benchmark::kMillisecond);

// ---- the studio

// A new document in the studio, its tree grown to `nodes` dressed nodes, the main window hidden
// and the view's animation cut to one frame; null (the benchmark skipped) when it failed.
CQuillmapDoc* newDocument(benchmark::State& state, qmbench::Studio& s, LONG nodes,
                          std::vector<NodeId>& ids)
{
    CQuillmapDoc* doc = qmbench::newDocument(state, s);
    if (!doc)
        return nullptr;
    ids = qmbench::addBreadthFirstTree(doc->graph(), nodes);
    if (ids.empty() || !dressTree(doc->graph(), doc->data(), ids)) {
        state.SkipWithError("the document's tree could not be made");
        return nullptr;
    }
    doc->RecountUses();
    qm::studio::sharedAnimationSteps() = Variant(LONG(1));
    return doc;
}

// A paste: the snapshot read under a node with fresh ids; taking it back removes the nodes the
// read added there. The block stays the caller's.
class PasteRecord : public UndoRecord {
public:
    PasteRecord(NodeId target, HGLOBAL block)
        : m_target(target)
        , m_block(block)
    {}
    void Apply(CQuillmapDoc& doc) override
    {
        const std::vector<NodeId> before = children(doc, m_target);
        doc.ReadArvSnapshot(m_target, m_block, false);
        m_added.clear();
        for (NodeId child : children(doc, m_target))
            if (std::find(before.begin(), before.end(), child) == before.end())
                m_added.push_back(child);
    }
    void Revert(CQuillmapDoc& doc) override
    {
        for (NodeId child : m_added)
            plat::appfw::checkHr(doc.graph()->RemoveNode(child));
        plat::appfw::checkHr(doc.graph()->CommitEdits());
        m_added.clear();
    }

private:
    static std::vector<NodeId> children(CQuillmapDoc& doc, NodeId node)
    {
        std::vector<NodeId> out;
        NodeId child = 0;
        for (HRESULT hr = doc.graph()->get_FirstChild(node, &child); hr == S_OK && child != 0;
             hr = doc.graph()->get_NextChild(node, child, &child))
            out.push_back(child);
        return out;
    }

    NodeId m_target;
    HGLOBAL m_block;
    std::vector<NodeId> m_added;
};

// One step reading a 10^4-node snapshot under a node of a small document, undone and redone.
void BM_UndoPaste(benchmark::State& state)
{
    qmbench::Studio* s = qmbench::studio(state, "studio_undo_bench");
    if (!s)
        return;
    std::vector<NodeId> ids;
    CQuillmapDoc* doc = newDocument(state, *s, 16, ids);
    if (!doc)
        return;
    // The snapshot of a 10^4-node branch grown beside the tree, then taken out again. Its top
    // node carries the target's own fields, so the read leaves the target as it was.
    HGLOBAL block = nullptr;
    const NodeId target = ids.back();
    bool made = false;
    try {
        NodeId top = 0;
        plat::appfw::checkHr(doc->graph()->AddChild(ids.front(), Variant(), &top));
        Bstr text;
        OLE_COLOR fill = 0;
        plat::appfw::checkHr(doc->data()->get_Text(target, &text));
        plat::appfw::checkHr(doc->data()->get_FillColor(target, &fill));
        plat::appfw::checkHr(doc->data()->put_Text(top, text));
        plat::appfw::checkHr(doc->data()->put_FillColor(top, fill));
        std::vector<NodeId> branch{top};
        for (LONG i = 1; i < kPasteNodes; ++i) {
            NodeId child = 0;
            plat::appfw::checkHr(doc->graph()->AddChild(
                branch[static_cast<std::size_t>((i - 1) / 4)], Variant(), &child));
            plat::appfw::checkHr(
                doc->data()->put_Text(child, Bstr::fromUtf8("Pasted " + std::to_string(i))));
            branch.push_back(child);
        }
        plat::appfw::checkHr(doc->graph()->CommitEdits());
        block = doc->WriteArvSnapshot(top, false);
        plat::appfw::checkHr(doc->graph()->RemoveNode(top));
        plat::appfw::checkHr(doc->graph()->CommitEdits());
        doc->undoManager().BeginStep(185, 186);
        doc->undoManager().AddRecord(std::make_unique<PasteRecord>(target, block));
        made = true;
    } catch (...) {
        state.SkipWithError("the paste could not be made");
    }
    double undoMs = 0;
    double redoMs = 0;
    if (made) {
        qm::studio::UndoManager& undo = doc->undoManager();
        for (auto _ : state) {
            try {
                qm::studio::sharedAnimationSteps() = Variant(LONG(1));
                Clock::time_point start = Clock::now();
                undo.Undo();
                const double u = millisecondsSince(start);
                qm::studio::sharedAnimationSteps() = Variant(LONG(1));
                start = Clock::now();
                undo.Redo();
                const double r = millisecondsSince(start);
                undoMs += u;
                redoMs += r;
                state.SetIterationTime((u + r) / 1000);
            } catch (...) {
                state.SkipWithError("the undo or the redo failed");
                break;
            }
        }
        if (nodeCount(doc->graph()) != 16 + kPasteNodes - 1)
            state.SkipWithError("the redone paste made another tree");
    }
    const double n = std::max<double>(1, double(state.iterations()));
    state.counters["undo_ms"] = undoMs / n;
    state.counters["redo_ms"] = redoMs / n;
    qmbench::closeDocuments(state, *s);
    GlobalFree(block);
}
BENCHMARK(BM_UndoPaste)->UseManualTime()->Unit(benchmark::kMillisecond);

// Removes one leaf, keeping it as a one-node snapshot with its id reserved; taking it back
// brings it back under the same id and parent.
class RemoveLeafRecord : public UndoRecord {
public:
    explicit RemoveLeafRecord(NodeId leaf)
        : m_leaf(leaf)
    {}
    ~RemoveLeafRecord() override
    {
        if (m_block)
            GlobalFree(m_block);
    }
    void Apply(CQuillmapDoc& doc) override
    {
        plat::appfw::checkHr(doc.graph()->get_FirstParent(m_leaf, &m_parent));
        if (!m_block)
            m_block = doc.WriteArvSnapshot(m_leaf, true);
        plat::appfw::checkHr(doc.graph()->RemoveNode(m_leaf));
        plat::appfw::checkHr(doc.graph()->CommitEdits());
    }
    void Revert(CQuillmapDoc& doc) override
    {
        NodeId back = 0;
        plat::appfw::checkHr(doc.graph()->AddChildWithId(m_parent, m_leaf, Variant(), &back));
        doc.ReadArvSnapshot(m_leaf, m_block, true);
    }

private:
    NodeId m_leaf;
    NodeId m_parent = 0;
    HGLOBAL m_block = nullptr;
};

// 100 steps, each taking one leaf out of a document of `range(0)` nodes: their time, and the
// heap the history holds for them (what dropping the history frees, per step).
void BM_HistoryMemory(benchmark::State& state)
{
    qmbench::Studio* s = qmbench::studio(state, "studio_undo_bench");
    if (!s)
        return;
    const auto nodes = static_cast<LONG>(state.range(0));
    std::vector<NodeId> ids;
    CQuillmapDoc* doc = newDocument(state, *s, nodes, ids);
    if (!doc)
        return;
    qm::studio::UndoManager& undo = doc->undoManager();
    const std::vector<NodeId> leaves(ids.end() - kHistorySteps, ids.end());
    double bytesPerStep = 0;
    for (auto _ : state) {
        try {
            for (NodeId leaf : leaves) {
                undo.BeginStep(193, 194);
                undo.AddRecord(std::make_unique<RemoveLeafRecord>(leaf));
            }
            state.PauseTiming();
            // Undone, the steps wait in the redo list with all they hold; dropping the history
            // frees exactly that.
            for (int i = 0; i < kHistorySteps; ++i)
                undo.Undo();
            const std::int64_t held = qmbench::g_heapNow.load();
            undo.clear();
            bytesPerStep = double(held - qmbench::g_heapNow.load()) / kHistorySteps;
            for (NodeId leaf : leaves)
                doc->graph()->ReleaseNodeId(leaf);
            state.ResumeTiming();
        } catch (...) {
            state.SkipWithError("a step, or its undo, failed");
            break;
        }
    }
    if (nodeCount(doc->graph()) != nodes)
        state.SkipWithError("the undone steps left another tree");
    state.counters["bytes_per_step"] = bytesPerStep;
    qmbench::closeDocuments(state, *s);
}
BENCHMARK(BM_HistoryMemory)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

// The studio's windows must go before the application's statics do.
int main(int argc, char** argv)
{
    return qmbench::studioBenchMain(argc, argv);
}
