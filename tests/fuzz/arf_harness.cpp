// SPDX-License-Identifier: MIT
#include "tests/fuzz/arf_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/object.h"
#include "tests/support/controlfactory.h"
#include "tools/qm-dump/dump.h"

namespace arffuzz {

namespace {

struct Harness {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<qmtest::TestControl> control;
    std::string input;
    std::string output;
};

// Never destroyed: the application must outlive every static destructor that could reach it,
// and what stays reachable is no leak.
Harness& harness()
{
    static Harness* h = new Harness;
    return *h;
}

// Scratch files in memory where the system has such a folder.
std::string scratchPath(const char* name)
{
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path dir =
        std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    return (dir / ("arffuzz-" + std::to_string(::getpid()) + "-" + name)).string();
}

void cleanUp()
{
    std::remove(harness().input.c_str());
    std::remove(harness().output.c_str());
}

} // namespace

void initialise()
{
    Harness& h = harness();
    if (h.control)
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "arffuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        h.app = std::make_unique<QApplication>(argc, argv);
    h.control = std::make_unique<qmtest::TestControl>();
    if (!h.control->ok())
        __builtin_trap();
    h.input = scratchPath("in.qmf");
    h.output = scratchPath("out.qmf");
    std::atexit(cleanUp);
}

const std::string& writeInput(std::string_view bytes)
{
    Harness& h = harness();
    std::ofstream out(h.input, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return h.input;
}

const std::string& outputPath()
{
    return harness().output;
}

long rootNode()
{
    arbrix::NodeId root = 0;
    harness().control->graph->get_Root(&root);
    return long(root);
}

std::string snapshot(araccess::ArfArx* access)
{
    QJsonObject all = qm::dump::describeControl(harness().control->arx.get());
    const QJsonObject arf = qm::dump::describeArf(static_cast<araccess::IArAccess*>(access),
                                                  harness().control->arx.get());
    for (auto it = arf.begin(); it != arf.end(); ++it)
        all[it.key()] = it.value();
    // The file's count of dirty elements is the writer's count from its own last read, which
    // may name elements that read never kept: it says nothing of the tree.
    QJsonObject summary = all[QStringLiteral("summary")].toObject();
    summary.remove(QStringLiteral("NumberOfDirtyElements"));
    all[QStringLiteral("summary")] = summary;
    using A = araccess::IArAccess;
    const std::pair<const char*, HRESULT (A::*)(plat::com::Bstr*)> texts[] = {
        {"Title", &A::get_Title},
        {"Description", &A::get_Description},
        {"Author", &A::get_Author},
        {"Version", &A::get_Version},
        {"Date", &A::get_Date},
        {"BaseContentURL", &A::get_BaseContentURL},
        {"BaseImageURL", &A::get_BaseImageURL},
        {"CharEncoding", &A::get_CharEncoding},
    };
    for (auto [name, get] : texts) {
        plat::com::Bstr value;
        (access->*get)(&value);
        all[QLatin1String(name)] = qm::dump::json(value);
    }
    return QJsonDocument(all).toJson(QJsonDocument::Compact).toStdString();
}

plat::com::ComPtr<araccess::ArfArx> freshAccess(std::uint8_t answers)
{
    Harness& h = harness();
    h.control->graph->Clear();
    auto access = plat::com::makeObject<araccess::ArfArx>();
    if (access->putref_Ar(h.control->dispatch()) != S_OK)
        __builtin_trap();
    // The sink lives as long as the object holds it.
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        araccess::kArfArxEventsTable,
        [answers](const plat::com::DispEntry& e, std::span<plat::com::Variant* const> args) {
            if (e.dispid == araccess::dispidErrorReading)
                *args[4]->pboolVal = (answers & 1) ? VARIANT_TRUE : VARIANT_FALSE;
            else if (e.dispid == araccess::dispidLoadArImage)
                *args[1]->pboolVal = (answers & 2) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    plat::com::ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (FAILED(access->FindConnectionPoint(araccess::IID_IArfArxEvents, point.put())) ||
        FAILED(point->Advise(sink->identity(), &cookie)))
        __builtin_trap();
    return access;
}

} // namespace arffuzz
