// SPDX-License-Identifier: MIT
// A studio running in a benchmark's process on the offscreen platform: the control's classes
// served in process, a registry and desktop folders of its own under a scratch folder, message
// boxes recorded (a box shown fails the benchmark) and the main window hidden.
//
//   qmbench::Studio* s = qmbench::studio(state, "my_bench");   // started once
//   CQuillmapDoc* doc = qmbench::newDocument(state, *s);
//   ...
//   qmbench::closeDocuments(state, *s);
//   // and main() is: return qmbench::studioBenchMain(argc, argv);
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>

#include "bench/benchsupport.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/messagebox.h"
#include "platform/registry/registry.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/data/settings.h"
#include "tools/support/controlfactory.h"

namespace qmbench {

struct Studio {
    QTemporaryDir scratch;
    plat::appfw::RecordingPresenter presenter;
    std::unique_ptr<plat::appfw::PresenterOverride> presenterUse;
    std::unique_ptr<qmtest::ControlClasses> classes;
    std::unique_ptr<qm::studio::CQuillmapStudioApp> app;
    bool ok = false;
};

inline Studio*& studioSlot()
{
    static Studio* s = nullptr;
    return s;
}

// The five install paths in the machine key, under `dataFolder`.
inline bool writeInstallPaths(const QString& dataFolder)
{
    using namespace plat::registry;
    Key key;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, qm::studio::kInstallKey, 0, KEY_ALL_ACCESS, key.put()) !=
        ERROR_SUCCESS)
        return false;
    const std::pair<const char*, const char*> values[] = {
        {"QMK30NETMAC Applet Path", "/applet/a.js"}, {"QMK30 Applet Path", "/applet/b.js"},
        {"Support Files Path", "/support"},          {"Color Palettes Path", "/palettes"},
        {"Image Palettes Path", "/imagepalettes"},
    };
    for (const auto& [name, sub] : values) {
        const std::string value = (dataFolder + QLatin1String(sub)).toStdString();
        if (RegSetValueEx(key.get(), name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD(value.size() + 1)) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

// The studio, started at the first call; null (the benchmark skipped) when it could not start.
inline Studio* studio(benchmark::State& state, const char* program)
{
    Studio*& slot = studioSlot();
    if (slot)
        return slot->ok ? slot : nullptr;
    ensureApplication(program);
    slot = new Studio; // endStudio() deletes it while the application still stands
    Studio* s = slot;
    const QString root = s->scratch.path();
    for (const char* sub : {"registry", "data", "config", "run", "files"})
        QDir().mkpath(root + u'/' + QLatin1String(sub));
    qputenv("QUILLMAP_REGISTRY_DIR", (root + QStringLiteral("/registry")).toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/run")).toUtf8());
    if (!writeInstallPaths(root + QStringLiteral("/data"))) {
        state.SkipWithError("the install paths could not be written");
        return nullptr;
    }
    s->presenterUse = std::make_unique<plat::appfw::PresenterOverride>(&s->presenter);
    s->classes = std::make_unique<qmtest::ControlClasses>(true);
    static int argc = 2;
    static char name[] = "quillmap-studio";
    static char noSplash[] = "--no-splash";
    static char* argv[] = {name, noSplash, nullptr};
    s->app = std::make_unique<qm::studio::CQuillmapStudioApp>(argc, argv);
    if (!s->classes->ok() || !s->app->initInstance()) {
        state.SkipWithError("the studio could not start");
        return nullptr;
    }
    s->ok = true;
    return s;
}

// A new document with the main window hidden; null (the benchmark skipped) when it failed.
inline qm::studio::CQuillmapDoc* newDocument(benchmark::State& state, Studio& s)
{
    auto* doc = dynamic_cast<qm::studio::CQuillmapDoc*>(
        s.app->docTemplates().front()->openDocumentFile(QString()));
    if (!doc || !doc->graph() || !doc->data()) {
        state.SkipWithError("no new document");
        return nullptr;
    }
    if (s.app->mainWindow())
        s.app->mainWindow()->hide();
    return doc;
}

// Closes the studio's documents unsaved; a message box shown meanwhile fails the benchmark.
inline void closeDocuments(benchmark::State& state, Studio& s)
{
    for (auto& t : s.app->docTemplates()) {
        for (plat::appfw::Document* d : t->documents())
            d->setModifiedFlag(false);
        t->closeAllDocuments();
    }
    // The windows and controls of closed documents go as the event loop would take them, so
    // one iteration's tree does not stay behind under the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!s.presenter.boxes.empty()) {
        const std::string said =
            "a message box was shown: " + s.presenter.boxes.front().text.toStdString();
        state.SkipWithError(said.c_str());
        s.presenter.boxes.clear();
    }
}

// Closes what is open and ends the studio; for main() after the benchmarks ran.
inline void endStudio()
{
    Studio*& slot = studioSlot();
    if (slot && slot->app) {
        for (auto& t : slot->app->docTemplates())
            t->closeAllDocuments();
        slot->app->exitInstance();
    }
    delete slot;
    slot = nullptr;
}

// The main() of a studio benchmark program: runs the benchmarks the command line names, then ends
// the studio while the application still stands.
inline int studioBenchMain(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    endStudio();
    benchmark::Shutdown();
    return 0;
}

} // namespace qmbench
