// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as an ARV text file, read by ArvArx into a real control (offscreen).
// Whatever reads must write, and what was written must read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>

#include "access/arv/arvarx.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "tests/support/controlfactory.h"

namespace {

struct Harness {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<qmtest::TestControl> control;
    plat::com::ComPtr<araccess::ArvArx> access;
    std::string input;
    std::string output;
};

// Never destroyed: the application must outlive every static destructor that could reach it.
Harness& harness()
{
    static Harness* h = new Harness;
    return *h;
}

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
    std::remove(harness().input.c_str());
    std::remove(harness().output.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Harness& h = harness();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "qmfuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        h.app = std::make_unique<QApplication>(argc, argv);
    h.control = std::make_unique<qmtest::TestControl>();
    h.access = plat::com::makeObject<araccess::ArvArx>();
    if (!h.control->ok() || h.access->putref_Ar(h.control->dispatch()) != S_OK)
        __builtin_trap();
    h.input = scratchPath("in.arv");
    h.output = scratchPath("out.arv");
    std::atexit(cleanUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Harness& h = harness();
    {
        std::ofstream out(h.input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const plat::com::Bstr input = plat::com::Bstr::fromUtf8(h.input);
    const plat::com::Bstr output = plat::com::Bstr::fromUtf8(h.output);
    if (h.access->ReadURL(input, 0, 0) == S_OK) {
        if (h.access->WriteFile(output, 0, 0) != S_OK)
            __builtin_trap();
        if (h.access->ReadURL(output, 0, 0) != S_OK)
            __builtin_trap();
    }
    plat::com::clearErrorInfo();
    return 0;
}
