// SPDX-License-Identifier: MIT
// Runs a fuzz target's function over files without libFuzzer: every file named on the command
// line, and every file inside a folder named there, in name order. The sanitizers of the build
// catch what the function does wrong; the program fails when an argument cannot be read.
//
// As under libFuzzer, -rss_limit_mb=N and -timeout=S bound each input: a process whose resident
// memory passes N MiB, or an input that runs longer than S seconds, stops the run with a failure
// that names the input. A reader that lost one of its bounds on hostile input fails here.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

// The input being run, for the messages of the watchdogs (a fixed buffer: the signal handler
// and the memory watcher read it without locks).
char g_current[4096];

void writeStderr(const char* text)
{
    const std::size_t n = std::strlen(text);
    if (::write(STDERR_FILENO, text, n) < 0) {
    }
}

void onAlarm(int)
{
    writeStderr("replay: timeout on ");
    writeStderr(g_current);
    writeStderr("\n");
    std::_Exit(70);
}

// Resident memory of the process in MiB, from /proc (0 when it cannot be read).
std::size_t residentMiB()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int got = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    if (got != 2)
        return 0;
    return static_cast<std::size_t>(resident * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) >> 20);
}

// A thread that stops the process once its resident memory passes `limitMiB`.
void watchMemory(std::size_t limitMiB)
{
    std::thread([limitMiB] {
        for (;;) {
            const std::size_t rss = residentMiB();
            if (rss > limitMiB) {
                std::fprintf(stderr, "replay: out of memory (%zu MiB used, limit %zu MiB) on %s\n",
                             rss, limitMiB, g_current);
                std::_Exit(71);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }).detach();
}

bool numberFlag(const char* arg, const char* name, unsigned long& value)
{
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    value = std::strtoul(arg + n + 1, nullptr, 10);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    unsigned long timeout = 0;
    unsigned long rssLimit = 0;
    for (int i = 1; i < argc; ++i) {
        if (numberFlag(argv[i], "-timeout", timeout) || numberFlag(argv[i], "-rss_limit_mb", rssLimit))
            continue;
        std::error_code error;
        if (fs::is_directory(argv[i], error)) {
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (fs::is_regular_file(argv[i], error)) {
            files.emplace_back(argv[i]);
        } else {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    if (timeout > 0)
        std::signal(SIGALRM, onAlarm);
    if (rssLimit > 0)
        watchMemory(rssLimit);
    for (const fs::path& file : files) {
        std::snprintf(g_current, sizeof g_current, "%s", file.c_str());
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (timeout > 0)
            ::alarm(static_cast<unsigned>(timeout));
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ::alarm(0);
    }
    std::printf("%zu inputs replayed\n", files.size());
    return files.empty() ? 1 : 0;
}
