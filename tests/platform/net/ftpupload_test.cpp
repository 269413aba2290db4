// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/net/ftpupload.h"
#include "tests/servers/netservers.h"

namespace {

using plat::net::ftpCreateDirectory;
using plat::net::FtpReply;
using plat::net::FtpSite;
using plat::net::ftpUpload;

std::string read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FtpUpload : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(servers.ok()) << servers.error(); }
    FtpSite site(const char* user = "writer", const char* password = "secret") const
    {
        return {"127.0.0.1", servers.ftpPort(), user, password};
    }

    qmtest::NetServers& servers = qmtest::sharedNetServers();
};

TEST_F(FtpUpload, StoresTheFileMakingTheFoldersOnTheWay)
{
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>(i * 13);
    const struct {
        const char* remote;
        std::filesystem::path local; // under the served folder
        std::string bytes;
    } cases[] = {
        {"up/load/tree.qmk", "up/load/tree.qmk", bytes},
        {"up/load/tree.qmk", "up/load/tree.qmk", "shorter"}, // replaces
        {"/from/root.bin", "from/root.bin", "x"},
        {"odd %41 name.bin", "odd %41 name.bin", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote);
        FtpReply reply;
        ASSERT_EQ(ftpUpload(site(), c.remote, c.bytes, &reply), S_OK);
        EXPECT_EQ(reply.code, 226);
        EXPECT_EQ(reply.text.substr(0, 4), "226 ");
        EXPECT_EQ(read(servers.root() / c.local), c.bytes);
    }
}

TEST_F(FtpUpload, CreatesFoldersThatMayExistAlready)
{
    for (int round = 0; round < 2; ++round) {
        FtpReply reply;
        ASSERT_EQ(ftpCreateDirectory(site(), "made/for/publishing", &reply), S_OK) << round;
        EXPECT_TRUE(std::filesystem::is_directory(servers.root() / "made/for/publishing"));
        EXPECT_NE(reply.code, 0);
    }
}

TEST_F(FtpUpload, FailuresKeepTheServersLastReply)
{
    const struct {
        const char* name;
        FtpSite site;
        std::string remote;
        HRESULT expected;
        long code; // of the last reply
    } cases[] = {
        {"wrong password", site("writer", "wrong"), "denied.bin", INET_E_AUTHENTICATION_REQUIRED,
         530},
        {"anonymous may not write", site("", ""), "anonymous.bin", INET_E_INVALID_REQUEST, 550},
        {"refused port", FtpSite{"127.0.0.1", 1, "writer", "secret"}, "x.bin",
         INET_E_CANNOT_CONNECT, 0},
        {"no host", FtpSite{"", servers.ftpPort(), "writer", "secret"}, "x.bin", INET_E_INVALID_URL,
         0},
        {"host with a path", FtpSite{"127.0.0.1/x", servers.ftpPort(), "writer", "secret"}, "x.bin",
         INET_E_INVALID_URL, 0},
        {"no file name", site(), "folder/", INET_E_INVALID_URL, 0},
        {"empty path", site(), "", INET_E_INVALID_URL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtpReply reply{999, "stale"};
        EXPECT_EQ(ftpUpload(c.site, c.remote, "bytes", &reply), c.expected);
        EXPECT_EQ(reply.code, c.code);
        if (c.code)
            EXPECT_EQ(reply.text.substr(0, 4), std::to_string(c.code) + " ");
        else
            EXPECT_EQ(reply.text, "");
    }
    EXPECT_FALSE(std::filesystem::exists(servers.root() / "denied.bin"));
    EXPECT_FALSE(std::filesystem::exists(servers.root() / "anonymous.bin"));
}

} // namespace
