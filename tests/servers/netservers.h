// SPDX-License-Identifier: MIT
// NetServers: the HTTP, HTTPS and FTP servers of tests/servers/netservers.py, run for a test
// program on 127.0.0.1 over a folder of its own.
//
//   qmtest::NetServers& servers = qmtest::sharedNetServers();
//   ASSERT_TRUE(servers.ok()) << servers.error();
//   servers.put("tree.arv", bytes);
//   openUrlStream(servers.https("tree.arv"), stream.put());
//
// The program needs QM_SOURCE_DIR and QM_TEST_PYTHON3 (a Python 3 with pyftpdlib) defined.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace qmtest {

class NetServers {
public:
    // Starts the servers and waits for them to say where they listen (at most 30 s). While the
    // object lives, $QUILLMAP_CA_FILE names their certificate and no proxy is used for
    // 127.0.0.1; ok() is false and error() says why when they did not start.
    NetServers()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qmnet-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            m_error = "no temporary folder";
            return;
        }
        m_folder = pattern;
        std::filesystem::create_directories(root());
        for (const char* name : {"no_proxy", "NO_PROXY"})
            ::setenv(name, "127.0.0.1,localhost", 1);
        start();
        if (ok()) {
            if (const char* old = std::getenv("QUILLMAP_CA_FILE"))
                m_oldCaFile = old;
            ::setenv("QUILLMAP_CA_FILE", m_certificate.c_str(), 1);
        }
    }
    ~NetServers()
    {
        if (m_input >= 0)
            ::close(m_input); // the script ends when its input closes
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            ::close(m_output);
        if (m_oldCaFile.empty())
            ::unsetenv("QUILLMAP_CA_FILE");
        else
            ::setenv("QUILLMAP_CA_FILE", m_oldCaFile.c_str(), 1);
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }
    NetServers(const NetServers&) = delete;
    NetServers& operator=(const NetServers&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    // The folder the three servers serve.
    std::filesystem::path root() const { return m_folder / "root"; }
    // The servers' certificate (PEM).
    const std::string& certificate() const { return m_certificate; }
    unsigned short ftpPort() const { return m_ftp; }

    // URLs of `path` (relative to root()) on each server.
    std::string http(const std::string& path) const { return url("http", m_http, path); }
    std::string https(const std::string& path) const { return url("https", m_https, path); }
    std::string ftp(const std::string& path) const { return url("ftp", m_ftp, path); }

    // Writes `bytes` as root()/`path`, making its folders.
    void put(const std::string& path, const std::string& bytes) const
    {
        const std::filesystem::path file = root() / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

private:
    static std::string url(const char* scheme, unsigned short port, const std::string& path)
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/" + path;
    }

    void start()
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            m_error = "no pipes";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string script = QM_SOURCE_DIR "/tests/servers/netservers.py";
        const std::string folder = root().string();
        char* argv[] = {const_cast<char*>(QM_TEST_PYTHON3), const_cast<char*>(script.c_str()),
                        const_cast<char*>(folder.c_str()), nullptr};
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_input = in[1];
        m_output = out[0];
        if (spawned != 0) {
            m_pid = -1;
            m_error = std::string("cannot run ") + QM_TEST_PYTHON3;
            return;
        }
        readAnnouncement();
    }

    // Reads "name value" lines up to "ready", waiting no longer than the deadline.
    void readAnnouncement()
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        std::string text;
        while (text.find("ready\n") == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{m_output, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                m_error = "the servers did not start in time; they said: " + text;
                return;
            }
            char buffer[512];
            const ssize_t n = ::read(m_output, buffer, sizeof buffer);
            if (n <= 0) {
                m_error = "the servers ended before they were ready (is pyftpdlib installed "
                          "for " QM_TEST_PYTHON3 "?); they said: " +
                          text;
                return;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        std::istringstream lines(text);
        std::string name, value;
        while (lines >> name && name != "ready" && lines >> value) {
            if (name == "http")
                m_http = static_cast<unsigned short>(std::stoi(value));
            else if (name == "https")
                m_https = static_cast<unsigned short>(std::stoi(value));
            else if (name == "ftp")
                m_ftp = static_cast<unsigned short>(std::stoi(value));
            else if (name == "cert")
                m_certificate = value;
        }
        if (!m_http || !m_https || !m_ftp || m_certificate.empty())
            m_error = "the servers' announcement is incomplete: " + text;
    }

    std::filesystem::path m_folder;
    std::string m_error;
    std::string m_certificate;
    std::string m_oldCaFile;
    pid_t m_pid = -1;
    int m_input = -1;  // the script's standard input
    int m_output = -1; // its standard output
    unsigned short m_http = 0, m_https = 0, m_ftp = 0;
};

// The servers shared by the tests of one program: started by the first call, stopped at exit.
inline NetServers& sharedNetServers()
{
    static NetServers servers;
    return servers;
}

} // namespace qmtest
