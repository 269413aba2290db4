// SPDX-License-Identifier: MIT
// Opening and saving a published container of 10^5 nodes with 100 node images through the
// studio's document (a new window with its view and control, the read with its image events and
// the pass over the tree; the write with the images' bytes), beside the bare read into a control
// and the bare write of the same file through the access object alone.
//
// The studio runs in this process on the offscreen platform with a registry of its own in which
// the modules and the install paths are registered as the install step does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "access/qmk/qmkarx.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "bench/benchsupport.h"
#include "platform/appfw/mdiframe.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/app/mainframe.h"
#include "tools/support/controlfactory.h"

namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

constexpr LONG kNodes = 100000;
constexpr int kImages = 100;

const QString kBin = QStringLiteral(QM_BINARY_DIR);

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The studio, started once, with the sample container it saved.
struct Studio {
    QTemporaryDir scratch;
    std::unique_ptr<qm::studio::CQuillmapStudioApp> app;
    QString sample;
    QString saved;
    bool ok = false;
};

Studio* g_studio = nullptr;

Studio* studio(benchmark::State& state)
{
    if (g_studio)
        return g_studio->ok ? g_studio : nullptr;
    qmbench::ensureApplication("document_bench");
    g_studio = new Studio; // main() deletes it while the application still stands
    Studio* s = g_studio;
    const QString root = s->scratch.path();
    for (const char* sub : {"registry", "data", "config", "run"})
        QDir().mkpath(root + u'/' + QLatin1String(sub));
    qputenv("QUILLMAP_REGISTRY_DIR", (root + QStringLiteral("/registry")).toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/run")).toUtf8());
    QStringList modules =
        QDir(kBin + QStringLiteral("/modules")).entryList({QStringLiteral("*.so")}, QDir::Files);
    for (QString& m : modules)
        m = kBin + QStringLiteral("/modules/") + m;
    const QString regsvr = kBin + QStringLiteral("/tools/qm-regsvr");
    if (!run(regsvr, modules) ||
        !run(regsvr, {QStringLiteral("--studio-install"), QStringLiteral(QM_SOURCE_DIR "/data")})) {
        state.SkipWithError("the modules could not be registered");
        return nullptr;
    }
    static int argc = 2;
    static char name[] = "quillmap-studio";
    static char noSplash[] = "--no-splash";
    static char* argv[] = {name, noSplash, nullptr};
    s->app = std::make_unique<qm::studio::CQuillmapStudioApp>(argc, argv);
    if (!s->app->initInstance() || !s->app->mainFrame()->executeCommand(57600)) {
        state.SkipWithError("the studio could not start");
        return nullptr;
    }
    auto* doc = dynamic_cast<qm::studio::CQuillmapDoc*>(s->app->mainFrame()->activeDocument());
    if (!doc || !doc->graph() || !doc->data()) {
        state.SkipWithError("no new document");
        return nullptr;
    }
    const std::vector<arbrix::NodeId> ids = qmbench::addBreadthFirstTree(doc->graph(), kNodes);
    if (ids.empty()) {
        state.SkipWithError("AddChild failed");
        return nullptr;
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        doc->data()->put_Text(ids[i], Bstr::fromUtf8("Node " + std::to_string(i)));
    // 100 images of 48 × 48 pixels, each the icon of ten nodes.
    for (int k = 0; k < kImages; ++k) {
        QImage image(48, 48, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(k * 360 / kImages, 200, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString stored = doc->AddImageBytes(QStringLiteral("image%1.png").arg(k), bytes, {});
        if (stored.isEmpty()) {
            state.SkipWithError("an image could not be stored");
            return nullptr;
        }
        for (int j = 0; j < 10; ++j)
            doc->data()->put_Icon(ids[std::size_t(1 + k * 10 + j)],
                                  Variant(Bstr(stored.toStdU16String())));
    }
    doc->graph()->CommitEdits();
    s->sample = root + QStringLiteral("/sample.qmk");
    s->saved = root + QStringLiteral("/saved.qmk");
    if (!doc->onSaveDocument(s->sample)) {
        state.SkipWithError("the sample could not be saved");
        return nullptr;
    }
    doc->setModifiedFlag(false);
    s->app->closeAllDocuments();
    s->ok = true;
    return s;
}

// The sample opened in a document window; null (and the benchmark skipped) when it failed.
qm::studio::CQuillmapDoc* openSample(benchmark::State& state, Studio& s)
{
    auto* doc = dynamic_cast<qm::studio::CQuillmapDoc*>(s.app->openDocumentFile(s.sample));
    if (!doc)
        state.SkipWithError("the open failed");
    return doc;
}

// A user's open: the document window, its view and control, the read and the pass over the tree.
void BM_DocumentOpen(benchmark::State& state)
{
    Studio* s = studio(state);
    if (!s)
        return;
    for (auto _ : state) {
        plat::appfw::Document* doc = s->app->openDocumentFile(s->sample);
        state.PauseTiming();
        if (!doc)
            state.SkipWithError("the open failed");
        s->app->closeAllDocuments();
        state.ResumeTiming();
    }
    qmbench::setNodesPerSecond(state, kNodes);
}
BENCHMARK(BM_DocumentOpen)->Unit(benchmark::kMillisecond);

// Runs `step` on the opened sample document each iteration; a false answer is `failure`.
template <class Step>
void onOpenSample(benchmark::State& state, const char* failure, Step step)
{
    Studio* s = studio(state);
    if (!s)
        return;
    qm::studio::CQuillmapDoc* doc = openSample(state, *s);
    if (!doc)
        return;
    for (auto _ : state) {
        if (!step(*doc, *s))
            state.SkipWithError(failure);
    }
    qmbench::setNodesPerSecond(state, kNodes);
    s->app->closeAllDocuments();
}

// The read alone: the container read again into a document whose window, view and control
// stand already (the contents cleared, the read with its image events, the pass over the tree
// and its refresh).
void BM_DocumentReadInPlace(benchmark::State& state)
{
    onOpenSample(state, "the read failed", [](qm::studio::CQuillmapDoc& doc, Studio& s) {
        return doc.onOpenDocument(s.sample);
    });
}
BENCHMARK(BM_DocumentReadInPlace)->Unit(benchmark::kMillisecond);

void BM_DocumentSave(benchmark::State& state)
{
    onOpenSample(state, "the save failed", [](qm::studio::CQuillmapDoc& doc, Studio& s) {
        return doc.onSaveDocument(s.saved);
    });
}
BENCHMARK(BM_DocumentSave)->Unit(benchmark::kMillisecond);

// The same file read into a fresh control by the access object alone (no images kept).
void BM_BareRead(benchmark::State& state)
{
    Studio* s = studio(state);
    if (!s)
        return;
    const Bstr path = Bstr::fromUtf8(s->sample.toStdString());
    for (auto _ : state) {
        state.PauseTiming();
        auto control = std::make_unique<qmtest::TestControl>();
        auto access = plat::com::makeObject<araccess::QmkArx>();
        access->putref_Ar(control->dispatch());
        state.ResumeTiming();
        if (access->ReadURL(path, 0, 0) != S_OK)
            state.SkipWithError("ReadURL failed");
        state.PauseTiming();
        access = nullptr;
        control.reset();
        plat::com::clearErrorInfo();
        state.ResumeTiming();
    }
    qmbench::setNodesPerSecond(state, kNodes);
}
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond);

// The tree read above written by the access object alone (no image bytes asked for).
void BM_BareWrite(benchmark::State& state)
{
    Studio* s = studio(state);
    if (!s)
        return;
    qmtest::TestControl control;
    auto access = plat::com::makeObject<araccess::QmkArx>();
    access->putref_Ar(control.dispatch());
    if (access->ReadURL(Bstr::fromUtf8(s->sample.toStdString()), 0, 0) != S_OK) {
        state.SkipWithError("ReadURL failed");
        return;
    }
    const Bstr path = Bstr::fromUtf8(s->saved.toStdString());
    for (auto _ : state) {
        if (access->WriteFile(path, 0, 0) != S_OK)
            state.SkipWithError("WriteFile failed");
    }
    qmbench::setNodesPerSecond(state, kNodes);
}
BENCHMARK(BM_BareWrite)->Unit(benchmark::kMillisecond);

} // namespace

// The studio's windows must go before the application's statics do.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (g_studio && g_studio->app)
        g_studio->app->closeAllDocuments();
    delete g_studio;
    benchmark::Shutdown();
    return 0;
}
