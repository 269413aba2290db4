// SPDX-License-Identifier: MIT
#include "tests/fuzz/qmk_harness.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>

#include "access/qmk/qmkarx.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "tests/support/controlfactory.h"

namespace qmfuzz {

namespace {

struct Harness {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<qmtest::TestControl> control;
    plat::com::ComPtr<araccess::QmkArx> access;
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

// Scratch files in memory where the system has such a folder: the saves flush to disk.
std::string scratchPath(const char* name)
{
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path dir =
        std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    return (dir / ("qmfuzz-" + std::to_string(::getpid()) + "-" + name)).string();
}

void cleanUp()
{
    Harness& h = harness();
    std::remove(h.input.c_str());
    std::remove(h.output.c_str());
}

} // namespace

void initialise()
{
    Harness& h = harness();
    if (h.access)
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "qmfuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        h.app = std::make_unique<QApplication>(argc, argv);
    h.control = std::make_unique<qmtest::TestControl>();
    if (!h.control->ok())
        __builtin_trap();
    h.access = plat::com::makeObject<araccess::QmkArx>();
    h.access->setSeedSource([] { return std::uint16_t(0x1234); });
    if (h.access->putref_Ar(h.control->dispatch()) != S_OK)
        __builtin_trap();
    h.input = scratchPath("in.qmk");
    h.output = scratchPath("out.qmk");
    std::atexit(cleanUp);
}

HRESULT readContainer(std::string_view bytes)
{
    initialise();
    Harness& h = harness();
    {
        std::ofstream out(h.input, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const HRESULT read = h.access->ReadURL(plat::com::Bstr::fromUtf8(h.input), 0, 0);
    if (read == S_OK) {
        const HRESULT written = h.access->WriteFile(plat::com::Bstr::fromUtf8(h.output), 0, 0);
        if (written != S_OK && written != S_FALSE)
            __builtin_trap();
        if (h.access->ReadURL(plat::com::Bstr::fromUtf8(h.output), 0, 0) != S_OK)
            __builtin_trap();
    }
    plat::com::clearErrorInfo();
    return read;
}

} // namespace qmfuzz
