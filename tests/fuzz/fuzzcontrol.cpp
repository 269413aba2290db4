// SPDX-License-Identifier: MIT
#include "tests/fuzz/fuzzcontrol.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>

namespace fuzzcontrol {

namespace {

// Holds the process-wide state of the fuzz targets: one control and one pair of scratch paths,
// each built on first request and handed out unchanged afterwards. The names given by later calls
// therefore have no effect.
std::string scratchPath(const char* prefix, const std::string& name)
{
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    // With the error_code overload a missing folder gives false instead of throwing. The process
    // id in the name keeps targets running side by side apart.
    const std::filesystem::path dir =
        std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    return (dir / (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + name)).string();
}

Scratch* g_scratch = nullptr;

void cleanUp()
{
    std::remove(g_scratch->input.c_str());
    std::remove(g_scratch->output.c_str());
}

} // namespace

qmtest::TestControl& control(const char* appName)
{
    static qmtest::TestControl* made = [appName] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QApplication keeps references to argc and argv, so both must outlive this lambda.
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(appName), nullptr};
        static QApplication* app =
            QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
        (void)app;
        auto* c = new qmtest::TestControl;
        if (!c->ok())
            __builtin_trap();
        return c;
    }();
    return *made;
}

const Scratch& scratch(const char* prefix, const char* extension)
{
    if (!g_scratch) {
        g_scratch = new Scratch{scratchPath(prefix, std::string("in") + extension),
                                scratchPath(prefix, std::string("out") + extension)};
        // Registered once, after g_scratch is set, because cleanUp dereferences it.
        std::atexit(cleanUp);
    }
    return *g_scratch;
}

void writeFile(const std::string& path, std::string_view bytes)
{
    // The stream closes on return, so a reader opening the path next finds the bytes flushed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace fuzzcontrol
