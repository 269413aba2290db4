// SPDX-License-Identifier: MIT
// What the publish tests share: tests/studio/dialogs/publishftp.py run for a test program (one
// server a program, started on first use and stopped at the program's exit), and the files a
// publish left in a folder.
//
//   qmtest::FtpServer& ftp = qmtest::ftpServer();
//   if (!ftp.ok())
//       GTEST_SKIP() << ftp.error();
//   ftp.reset();
//   publishTo(QStringLiteral("127.0.0.1"), ftp.port(), "writer", "secret");
//   EXPECT_TRUE(std::filesystem::exists(ftp.root() / "pub" / "Tree.qmk"));
//
// The program defines QM_TEST_PYTHON3, the Python that has pyftpdlib.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QString>

#include "tests/platform/scratch.h"

extern char** environ;

namespace qmtest {

inline QString q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Every file under `root` (relative path and bytes), so a comparison also sees a temporary left
// anywhere; empty when `root` does not exist.
inline std::map<std::string, std::string> filesUnder(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    if (!fs::exists(root))
        return out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            out[fs::relative(entry.path(), root).string()] = ScratchDir::read(entry.path());
    return out;
}

// The server over a folder of its own.
class FtpServer {
public:
    FtpServer()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qmpublishftp-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            m_error = "no temporary folder";
            return;
        }
        m_folder = pattern;
        std::filesystem::create_directories(root());
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            m_error = "no pipes";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string script = QM_SOURCE_DIR "/tests/studio/dialogs/publishftp.py";
        const std::string folder = root().string();
        char* argv[] = {const_cast<char*>(QM_TEST_PYTHON3), const_cast<char*>(script.c_str()),
                        const_cast<char*>(folder.c_str()), nullptr};
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_input = in[1];
        // "ftp PORT" and "ready", or nothing when the script fails (pyftpdlib missing).
        std::string said;
        char buffer[256];
        pollfd p{out[0], POLLIN, 0};
        while (m_pid > 0 && said.find("ready\n") == std::string::npos && ::poll(&p, 1, 30000) > 0) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        std::istringstream lines(said);
        std::string name;
        int port = 0;
        while (lines >> name && name != "ready")
            if (name == "ftp")
                lines >> port;
        m_port = said.find("ready\n") != std::string::npos ? static_cast<unsigned short>(port) : 0;
        if (!m_port)
            m_error =
                "the FTP server did not start (is pyftpdlib installed for " QM_TEST_PYTHON3 "?)";
    }
    ~FtpServer()
    {
        if (m_input >= 0)
            ::close(m_input); // the script ends when its input closes
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    bool ok() const { return m_port != 0; }
    const std::string& error() const { return m_error; }
    unsigned short port() const { return m_port; }
    std::filesystem::path root() const { return m_folder / "root"; }
    // The commands and logins since the last reset().
    std::vector<std::string> commands() const { return lines("commands.log"); }
    std::vector<std::string> logins() const { return lines("logins.log"); }

    // Empties the served folder but for "pub", and the logs.
    void reset() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(root()))
            std::filesystem::remove_all(entry.path());
        std::filesystem::create_directories(root() / "pub");
        std::filesystem::remove(m_folder / "commands.log");
        std::filesystem::remove(m_folder / "logins.log");
    }

private:
    std::vector<std::string> lines(const char* name) const
    {
        std::vector<std::string> out;
        std::ifstream in(m_folder / name);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    int m_input = -1;
    unsigned short m_port = 0;
    std::string m_error;
};

inline FtpServer& ftpServer()
{
    static FtpServer server;
    return server;
}

} // namespace qmtest
