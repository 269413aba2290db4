// SPDX-License-Identifier: MIT
// A per-test scratch folder that also holds the test's registry.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace qmtest {

// Sets an environment variable for its life and puts the old value back after.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};


// Makes a fresh folder for the running test (or process), points QUILLMAP_REGISTRY_DIR at its "registry"
// subfolder, and removes both when it goes.
class ScratchDir {
public:
    ScratchDir() {
        const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
        // Outside a running test (a helper process) the process id alone names it.
        std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "process";
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_path = std::filesystem::temp_directory_path() /
                 ("qmtest-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(registry());
        if (const char* old = std::getenv("QUILLMAP_REGISTRY_DIR"))
            m_oldRegistry = old;
        ::setenv("QUILLMAP_REGISTRY_DIR", registry().c_str(), 1);
    }
    ~ScratchDir() {
        if (m_oldRegistry.empty())
            ::unsetenv("QUILLMAP_REGISTRY_DIR");
        else
            ::setenv("QUILLMAP_REGISTRY_DIR", m_oldRegistry.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path registry() const { return m_path / "registry"; }

    // The names of the entries of `dir`.
    static std::set<std::string> entries(const std::filesystem::path& dir) {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            out.insert(e.path().filename().string());
        return out;
    }
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path m_path;
    std::string m_oldRegistry;
};

// While it lives, no file of this process can grow past `bytes`: writes beyond fail with EFBIG,
// which makes a save fail half-way even where folder permissions cannot (tests may run as root).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace qmtest
