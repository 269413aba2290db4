// SPDX-License-Identifier: MIT
// Publishing a tree of 10^5 nodes with 100 node images: the publish's files sent to a folder
// (the transfer, the scripts, the readme, the three sample pages built from the shipped
// templates and the tree, under the progress window), and the published page's first frame in
// headless Chromium, from the navigation's start (manual time; skipped without Chromium).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QBuffer>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "access/qmk/qmkarx.h"
#include "araccess/typelib.h"
#include "bench/benchstudio.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "studio/app/publish.h"
#include "studio/data/settings.h"
#include "studio/dialogs/publishtransfer.h"

namespace {

using plat::com::Bstr;
using plat::com::Variant;

constexpr int kImages = 100;
const QString kPublishData = QStringLiteral(QM_SOURCE_DIR "/data/publish/");

// The tree of `nodes` nodes, saved as Tree.qmk by the studio: breadth first, every node with a
// text, 100 images of 48 × 48 pixels each the icon of ten nodes. Empty (the benchmark skipped)
// when it could not be made.
QString sampleTree(benchmark::State& state, qmbench::Studio& s, LONG nodes)
{
    static std::map<LONG, QString> made;
    if (auto it = made.find(nodes); it != made.end())
        return it->second;
    // The container's writer served in this process.
    static plat::com::ClassRegistration writer(
        araccess::CLSID_QmkArx,
        plat::com::makeObject<plat::com::ClassFactory>(&araccess::createQmkArx));
    qm::studio::CQuillmapDoc* doc = qmbench::newDocument(state, s);
    if (!doc)
        return {};
    const std::vector<arbrix::NodeId> ids = qmbench::addBreadthFirstTree(doc->graph(), nodes);
    if (ids.size() < std::size_t(1 + kImages * 10)) {
        state.SkipWithError("AddChild failed");
        return {};
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        doc->data()->put_Text(ids[i], Bstr::fromUtf8("Node " + std::to_string(i)));
    for (int k = 0; k < kImages; ++k) {
        QImage image(48, 48, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(k * 360 / kImages, 200, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString key = doc->AddImageBytes(QStringLiteral("image%1.png").arg(k), bytes, {});
        for (int j = 0; j < 10; ++j)
            doc->data()->put_Icon(ids[std::size_t(1 + k * 10 + j)],
                                  Variant(Bstr(key.toStdU16String())));
    }
    doc->graph()->CommitEdits();
    const QString path = s.scratch.path() + QStringLiteral("/files/%1/Tree.qmk").arg(nodes);
    QDir().mkpath(QFileInfo(path).path());
    if (!doc->onSaveDocument(path)) {
        state.SkipWithError("the tree could not be saved");
        return {};
    }
    qmbench::closeDocuments(state, s);
    made[nodes] = path;
    return path;
}

// The shipped scripts and templates as the installed support files, all sample pages asked for.
void useShippedSupportFiles()
{
    qm::studio::InstallPaths& paths = qm::studio::installPaths();
    paths.netMacAppletPath = kPublishData + QStringLiteral("quillmap-inflate.js");
    paths.appletPath = kPublishData + QStringLiteral("quillmap-tree.js");
    paths.supportFilesPath = kPublishData;
    qm::studio::StudioSettings& settings = qm::studio::settings();
    settings.needSamplePage = true;
    settings.publishFrameType = 1;
    settings.appletWindowParam = 0;
}

// Publishes the tree at `tree` into the folder `site`, which is emptied first.
bool publishToFolder(const QString& tree, const QString& site)
{
    std::error_code error;
    std::filesystem::remove_all(site.toStdString(), error);
    qm::studio::PublishDestination destination;
    destination.type = 0;
    destination.directory = site;
    try {
        qm::studio::PublishFiles(destination, QStringLiteral("Tree"), tree, qm::studio::settings(),
                                 nullptr);
    } catch (const std::exception&) {
        return false;
    }
    return QFileInfo::exists(site + QStringLiteral("/Tree.qmk"));
}

void BM_PublishFolder(benchmark::State& state)
{
    qmbench::Studio* s = qmbench::studio(state, "publish_bench");
    if (!s)
        return;
    const QString tree = sampleTree(state, *s, LONG(state.range(0)));
    if (tree.isEmpty())
        return;
    useShippedSupportFiles();
    const QString site = s->scratch.path() + QStringLiteral("/site");
    for (auto _ : state) {
        if (!publishToFolder(tree, site))
            state.SkipWithError("the publish failed");
    }
    const auto bytes = QFileInfo(tree).size();
    state.counters["tree_bytes"] = double(bytes);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
    if (!s->presenter.boxes.empty())
        state.SkipWithError("a message box was shown");
}
BENCHMARK(BM_PublishFolder)->Arg(100000)->Unit(benchmark::kMillisecond);

// The page of the tree published above, opened in Chromium once per iteration with the cache
// off: the time from the navigation's start to the first frame that shows the tree, and when
// each step before it ended (the tree fetched, read, laid out, its pictures decoded, drawn).
void BM_PageFirstFrame(benchmark::State& state)
{
    qmbench::Studio* s = qmbench::studio(state, "publish_bench");
    if (!s)
        return;
    const QString tree = sampleTree(state, *s, LONG(state.range(0)));
    if (tree.isEmpty())
        return;
    useShippedSupportFiles();
    const QString site = s->scratch.path() + QStringLiteral("/page");
    if (!publishToFolder(tree, site)) {
        state.SkipWithError("the publish failed");
        return;
    }
    QProcess browser;
    browser.start(QStringLiteral(QM_PYTHON3),
                  {QStringLiteral(QM_SOURCE_DIR "/bench/page_first_frame.py"), site,
                   QStringLiteral("Tree.html"), QString::number(state.max_iterations)});
    if (!browser.waitForFinished(600000) || browser.exitStatus() != QProcess::NormalExit) {
        state.SkipWithError("the browser did not finish");
        return;
    }
    if (browser.exitCode() == 77) {
        state.SkipWithError("skipped: no Chromium installed");
        return;
    }
    const QList<QByteArray> lines = browser.readAllStandardOutput().trimmed().split('\n');
    if (browser.exitCode() != 0 || lines.size() != qsizetype(state.max_iterations)) {
        state.SkipWithError(
            ("the page was not shown: " + browser.readAllStandardError().right(300).toStdString())
                .c_str());
        return;
    }
    const char* phases[] = {"fetched", "read", "laidOut", "pictures", "drawn"};
    std::map<std::string, double> sums;
    qsizetype run = 0;
    for (auto _ : state) {
        const QJsonObject t = QJsonDocument::fromJson(lines[run++]).object();
        state.SetIterationTime(t.value(QStringLiteral("frame")).toDouble() / 1000.0);
        for (const char* phase : phases)
            sums[phase] += t.value(QLatin1String(phase)).toDouble();
    }
    for (const char* phase : phases)
        state.counters[std::string(phase) + "_ms"] = sums[phase] / double(run);
}
BENCHMARK(BM_PageFirstFrame)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// The studio's windows must go before the application's statics do.
int main(int argc, char** argv)
{
    return qmbench::studioBenchMain(argc, argv);
}
