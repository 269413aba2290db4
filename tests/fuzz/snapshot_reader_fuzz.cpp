// SPDX-License-Identifier: MIT
// Fuzz target: snapshot text read by the studio's snapshot reader into a real control
// (offscreen), through a small document that keeps the use counts of colours and images. The
// first byte chooses the call: bit 0 reads with the ids the text names, reserved as undo reads
// them, instead of fresh ones; ((byte >> 1) & 3) % 3 the node read under: 0 (the tree replaced),
// the root or the root's child; with bit 0, bit 3 reserves the text's ids before the read, as the
// removal that undo takes back has. The rest is the text.
//
// Every input starts from the same small tree and counts. A read that fails must leave the
// control (as qm-dump describes it, node ids included) and the counts as they were; with target 0
// a failure after the tree was cleared may leave its fresh root alone instead. A read that succeeds
// must write, and what was written must read back with fresh ids.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include <QImage>
#include <QJsonDocument>

#include "arbrix/images.h"
#include "platform/com/errorinfo.h"
#include "platform/com/variant.h"
#include "platform/gdi/picture.h"
#include "platform/ole/globalstream.h"
#include "platform/text/numbers.h"
#include "studio/data/arvreader.h"
#include "studio/data/arvwriter.h"
#include "tests/fuzz/fuzzcontrol.h"
#include "tools/qm-dump/dump.h"

namespace {

using arbrix::NodeId;
using plat::com::ComPtr;
using plat::com::Variant;

// The document's side: the control, and use counts kept as the reader reports them.
class CountingDocument : public qm::studio::ArvReaderDocument, public qm::studio::SnapshotDocument {
public:
    arbrix::IArX* arvControl() override { return arx; }
    arbrix::IArX* SnapshotControl() override { return arx; }
    void AddImageForKey(std::u16string_view) override {}
    void arvUseColor(OLE_COLOR color) override { count(colors, color, 1); }
    void arvReleaseColor(OLE_COLOR color) override { count(colors, color, -1); }
    std::u16string arvUseImage(const std::u16string& key) override
    {
        count(images, key, 1);
        return key;
    }
    void arvReleaseImage(const std::u16string& key) override { count(images, key, -1); }
    void arvUnadviseGraph() override { listening = false; }
    void arvAdviseGraph() override { listening = true; }

    arbrix::IArX* arx = nullptr;
    std::map<OLE_COLOR, int> colors;
    std::map<std::u16string, int> images;
    bool listening = true;

private:
    template <class Key>
    static void count(std::map<Key, int>& counts, const Key& key, int by)
    {
        if ((counts[key] += by) == 0)
            counts.erase(key);
    }
};

// Every input's starting tree, read with the ids it names under root 1: a root, its child (whose
// text colour follows the painter's) and a leaf below that, with colours, an image, a dotted
// link, link data and an external node.
constexpr std::string_view kStartTree = "ARV=1.0\r\n"
                                        "colormap=255,65280,16711680\r\n"
                                        "[nodes]\r\n"
                                        "1,root,tip,,0,,,,1,2,,\r\n"
                                        "2,child,,,1,0.25,photo.jpg,,,2,,7\r\n"
                                        "3,leaf,,,2,,,photo.jpg,1,0,x,\r\n"
                                        "[links]\r\n"
                                        "1,2,1,2,\r\n"
                                        "2,3,0,0,data\r\n"
                                        "[externalnodes]\r\n"
                                        "3,http://q.example/x.qmk,0\r\n";
constexpr NodeId kRoot = 1;
constexpr NodeId kChild = 2;

qmtest::TestControl& control()
{
    return fuzzcontrol::control("snapshotfuzz");
}

CountingDocument& document()
{
    static auto* doc = new CountingDocument;
    return *doc;
}

ComPtr<arbrix::IArGraph2> graph()
{
    return control().graph.as<arbrix::IArGraph2>();
}

ComPtr<IStream> streamOf(std::string_view bytes)
{
    ComPtr<IStream> stream;
    if (CreateStreamOnHGlobal(nullptr, TRUE, stream.put()) != S_OK)
        __builtin_trap();
    ULONG written = 0;
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Reads `bytes` under `target`; the reader's code, or -1 when it read.
long read(std::string_view bytes, NodeId target, bool keptIds)
{
    qm::studio::CArvReader reader(&document());
    reader.setKeptIds(keptIds);
    reader.setReserve(keptIds);
    try {
        reader.ReadFromStream(streamOf(bytes).get(), target);
    } catch (const qm::studio::CQMMemException& e) {
        return static_cast<long>(e.code());
    }
    return -1;
}

// The control as qm-dump describes it, with the nodes' ids when `ids`.
std::string describe(bool ids)
{
    return QJsonDocument(qm::dump::describeControl(control().arx.get(), ids))
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// The control as a cleared tree leaves it: its fresh root alone.
const std::string& clearedTree()
{
    static const std::string* described = [] {
        graph()->Clear();
        return new std::string(describe(false));
    }();
    return *described;
}

// Reserves the ids of the text's node records, as a removal that undo will take back does
// before the read; nothing for a text that does not parse.
void reserveIds(std::string_view text)
{
    qm::studio::CArvReader::Snapshot snapshot;
    try {
        snapshot = qm::studio::CArvReader::parse(streamOf(text).get());
    } catch (const qm::studio::CQMMemException&) {
        return;
    }
    for (const auto& record : snapshot.nodes) {
        std::string id;
        for (char16_t c : record.front())
            id += c < 0x80 ? static_cast<char>(c) : '?';
        graph()->ReserveNodeId(plat::text::parseLong(id, 0).value);
    }
}

// The starting tree and counts.
void reset()
{
    CountingDocument& doc = document();
    if (graph()->ResetToRoot(kRoot) != S_OK)
        __builtin_trap();
    doc.colors.clear();
    doc.images.clear();
    reserveIds(kStartTree);
    if (read(kStartTree, kRoot, true) != -1)
        __builtin_trap();
    // Inputs start without the reservations.
    qm::studio::CArvReader reader(&doc);
    reader.ReleaseNodeIds(streamOf(kStartTree).get());
}

// A text is refused before the control is touched: the tree was not cleared.
bool refusedAsText(long code)
{
    return code >= 1 && code <= 6;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qmtest::TestControl& c = control();
    document().arx = c.arx.get();
    ComPtr<arbrix::IArImages> images;
    if (c.data->get_Images(images.put()) != S_OK)
        __builtin_trap();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ComPtr<IPicture> picture;
    if (plat::gdi::createPictureFromImage(image, picture.put()) != S_OK ||
        images->Add(Variant(picture.as<IPictureDisp>().get()), Variant(u"photo.jpg")) != S_OK)
        __builtin_trap();
    clearedTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool keptIds = data[0] & 1;
    const NodeId targets[] = {0, kRoot, kChild};
    const NodeId target = targets[((data[0] >> 1) & 3) % 3];
    const bool reservedFirst = keptIds && (data[0] & 8);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    reset();
    CountingDocument& doc = document();
    const std::string before = describe(true);
    const auto colors = doc.colors;
    const auto images = doc.images;
    if (reservedFirst)
        reserveIds(text);

    const long code = read(text, target, keptIds);
    if (!doc.listening)
        std::abort();
    NodeId root = 0;
    control().graph->get_Root(&root);
    if (code != -1) {
        const bool asBefore = describe(true) == before;
        const bool cleared =
            target == 0 && !refusedAsText(code) && describe(false) == clearedTree();
        if ((!asBefore && !cleared) || doc.colors != colors || doc.images != images)
            std::abort();
    } else {
        // What was read writes, and the text written reads back under a new node.
        HGLOBAL block = nullptr;
        try {
            block = qm::studio::WriteArvSnapshot(doc, target == 0 ? root : target, false);
        } catch (...) {
            std::abort();
        }
        NodeId under = 0;
        if (control().graph->AddChild(root, Variant(), &under) != S_OK)
            std::abort();
        try {
            qm::studio::ReadArvSnapshot(&doc, under, block, false);
        } catch (...) {
            std::abort();
        }
        GlobalFree(block);
    }
    if (keptIds) {
        // Reserved ids stay out of reuse across inputs otherwise.
        qm::studio::CArvReader reader(&doc);
        try {
            reader.ReleaseNodeIds(streamOf(text).get());
        } catch (const qm::studio::CQMMemException&) {
        }
        graph()->ReleaseNodeId(target == 0 ? root : target);
    }
    plat::com::clearErrorInfo();
    return 0;
}
