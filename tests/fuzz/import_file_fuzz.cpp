// SPDX-License-Identifier: MIT
// Fuzz target: any bytes imported as a delimited file under a node of a real studio document
// (offscreen, its boxes and launches answered and recorded). The first byte chooses the import:
// bit 0 a relationship tree (else a level tree), bit 1 tab (else comma) fields, bit 2 a header
// line, bit 3 quantities scaled between the smallest and largest read, bits 4-5 the node imported
// under (the root, a child, a leaf, a childless root: a second document holding a lone root),
// bit 6 keys only (no text, colour, quantity or image columns), bit 7 equal quantity bounds.
// Cells name a small picture beside the file ("p.png") and colours of the "Web Named" palette.
//
// Whatever the bytes, the import ends without a crash; when it recorded a step, Undo brings back
// the tree as qm-dump describes it (node ids included), and so do Redo then Undo again. When it
// recorded none, the tree is as it was. A lone root that gives way to the one node imported comes
// back as far as snapshot text keeps a node (an empty text for a null one, no flags of values
// that follow the globals).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <QImage>
#include <QJsonDocument>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "studio/app/importcomponent.h"
#include "studio/app/undomanager.h"
#include "tests/fuzz/fuzzcontrol.h"
#include "tests/studio/studiosession.h"
#include "tests/studio/treedump.h"
#include "tools/qm-dump/dump.h"

namespace {

namespace fs = std::filesystem;
using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::Variant;
using qm::studio::CQuillmapDoc;

struct World {
    qmtest::StudioSession session;
    CQuillmapDoc* loneRoot = nullptr;
    NodeId targets[3] = {};
    fs::path file;
};

World* g_world = nullptr;

void removeScratch()
{
    std::error_code error;
    fs::remove_all(g_world->session.world.scratch().path(), error);
}

NodeId addNode(CQuillmapDoc& doc, NodeId parent, const char16_t* text, OLE_COLOR fill)
{
    NodeId node = 0;
    if (doc.graph()->AddChild(parent, Variant(), &node) != S_OK ||
        doc.data()->put_Text(node, Bstr(text)) != S_OK ||
        doc.data()->put_FillColor(node, fill) != S_OK)
        __builtin_trap();
    return node;
}

// The document's tree as qm-dump describes it, with the nodes' ids.
std::string describe(CQuillmapDoc& doc)
{
    return QJsonDocument(qm::dump::describeControl(doc.SnapshotControl(), true))
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

std::string describeKept(CQuillmapDoc& doc)
{
    return qmtest::snapshotDump(doc.SnapshotControl(), true).toStdString();
}

qm::studio::ImportChoices choices(std::uint8_t how)
{
    qm::studio::ImportChoices c;
    c.file = QString::fromStdString(g_world->file.string());
    c.treeType = how & 1 ? 1 : 0;
    c.format = how & 2 ? 1 : 0;
    c.hasHeader = how & 4;
    c.autoQuantity = how & 8;
    const bool keysOnly = how & 64;
    int next = 1;
    if (c.treeType == 1) {
        c.childCol = next++;
        c.parentCol = next++;
        if (!keysOnly)
            c.nodeCol = next++;
    } else {
        for (int& level : c.levelCol)
            level = next++;
    }
    if (!keysOnly) {
        c.tooltipCol = next++;
        c.urlCol = next++;
        c.quantityCol = next++;
        c.nodeClrCol = next++;
        c.textClrCol = next++;
        c.linkClrCol = next++;
        c.thumbnailCol = next++;
        c.iconCol = next++;
    }
    if (how & 128)
        c.under = c.over = 5;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_world = new World;
    qmtest::StudioSession& s = g_world->session;
    if (!s.start())
        __builtin_trap();
    std::atexit(removeScratch);
    const fs::path scratch = s.world.scratch().path();
    const fs::path palettes = scratch / "data/palettes";
    fs::create_directories(palettes);
    fs::copy_file(fs::path(QM_SOURCE_DIR) / "data/color-palettes/Web Named.qmp",
                  palettes / "Web Named.qmp", fs::copy_options::overwrite_existing);
    const fs::path in = scratch / "in";
    fs::create_directories(in);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    if (!picture.save(QString::fromStdString((in / "p.png").string())))
        __builtin_trap();
    g_world->file = in / "input.csv";

    // The root, a child with a leaf below it, and a second child.
    CQuillmapDoc& doc = *s.doc;
    const NodeId root = s.root();
    const NodeId child = addNode(doc, root, u"child", 0x020000FF);
    const NodeId leaf = addNode(doc, child, u"leaf", 0x02008000);
    addNode(doc, root, u"other", 0x02800000);
    g_world->targets[0] = root;
    g_world->targets[1] = child;
    g_world->targets[2] = leaf;

    g_world->loneRoot =
        dynamic_cast<CQuillmapDoc*>(s.app.docTemplates().front()->openDocumentFile(QString()));
    if (!g_world->loneRoot)
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    qmtest::StudioSession& s = g_world->session;
    const std::uint8_t how = data[0];
    const int targetChoice = (how >> 4) & 3;
    CQuillmapDoc& doc = targetChoice == 3 ? *g_world->loneRoot : *s.doc;
    NodeId target = 0;
    if (targetChoice == 3)
        doc.graph()->get_Root(&target);
    else
        target = g_world->targets[targetChoice];
    NodeId parent = 0;
    doc.graph()->get_FirstParent(target, &parent);
    fuzzcontrol::writeFile(g_world->file.string(),
                           std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    // The history starts empty: a step after the import is the import's.
    doc.undoManager().clear();
    doc.SetCurrentNode(target, parent, true, true);
    const bool lone = targetChoice == 3;
    const auto state = [&] { return lone ? describeKept(doc) : describe(doc); };
    const std::string before = state();

    {
        qm::studio::CImportComponent component;
        component.Apply(doc, choices(how));
        try {
            component.Import();
        } catch (const plat::appfw::Exception&) {
            // Reported to the user already; the tree must be as it was.
        }
    }
    if (doc.undoManager().CanUndo()) {
        doc.undoManager().Undo();
        if (state() != before)
            std::abort();
        doc.undoManager().Redo();
        doc.undoManager().Undo();
    }
    if (state() != before)
        std::abort();

    s.world.presenter.boxes.clear();
    s.world.launcher.requests.clear();
    plat::com::clearErrorInfo();
    return 0;
}
