// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/net/urlstream.h"
#include "tests/control/graph/hangguard.h"
#include "tests/servers/netservers.h"

namespace {

using plat::com::ComPtr;
using plat::net::openUrlStream;

std::string readAll(IStream* s)
{
    std::string out;
    char buffer[4096];
    for (;;) {
        ULONG got = 0;
        if (FAILED(s->Read(buffer, sizeof buffer, &got)) || got == 0)
            return out;
        out.append(buffer, got);
    }
}

// Every byte value, CR LF and a lone CR, over several reads' worth.
std::string sample()
{
    std::string s;
    for (int i = 0; i < 70000; ++i)
        s += static_cast<char>((i * 7) & 0xff);
    return s + "\r\nlast line\r";
}

// A port of 127.0.0.1 that refuses connections: bound, never listening, for the object's life.
class RefusedPort {
public:
    RefusedPort()
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~RefusedPort() { ::close(m_fd); }
    std::string url(const char* scheme) const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + "/tree.arv";
    }
    unsigned short port() const { return m_port; }

private:
    int m_fd;
    unsigned short m_port = 0;
};

class UrlStream : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(servers.ok()) << servers.error();
        servers.put("tree.arv", sample());
    }
    // `path` as a file URL, each byte but the plain ones escaped.
    static std::string fileUrl(const std::string& path)
    {
        std::string url = "file://";
        for (unsigned char c : path) {
            if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
                url += static_cast<char>(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                url += hex;
            }
        }
        return url;
    }

    qmtest::NetServers& servers = qmtest::sharedNetServers();
};

TEST_F(UrlStream, ReadsPathsAndUrlsOfEveryScheme)
{
    const std::string path = (servers.root() / "tree.arv").string();
    const std::string odd = (servers.root() / "odd name %41 \xc3\xa9.arv").string();
    servers.put("odd name %41 \xc3\xa9.arv", sample());
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"path", path},
        {"file URL", "file://" + path},
        {"file URL, localhost", "FILE://LocalHost" + path + "?query#fragment"},
        {"file URL, one slash", "file:" + path},
        {"file URL, escapes", fileUrl(odd)},
        {"http", servers.http("tree.arv")},
        {"https", servers.https("tree.arv")},
        {"ftp", servers.ftp("tree.arv")},
        {"ftp with a login",
         "ftp://writer:secret@127.0.0.1:" + std::to_string(servers.ftpPort()) + "/tree.arv"},
        {"http, redirected ten times", servers.http("redirect/9/tree.arv")},
        {"https, redirected", servers.https("redirect/1/tree.arv")},
        {"http redirected to ftp", servers.http("to-scheme/" + servers.ftp("tree.arv"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IStream> s;
        ASSERT_EQ(openUrlStream(c.url, s.put()), S_OK) << c.url;
        EXPECT_EQ(readAll(s.get()), sample());
    }
}

TEST_F(UrlStream, TheStreamSeeksClonesAndIsReadOnly)
{
    ComPtr<IStream> s;
    ASSERT_EQ(openUrlStream(servers.https("tree.arv"), s.put()), S_OK);
    char two[2] = {};
    ASSERT_EQ(s->Read(two, 2, nullptr), S_OK);
    ULARGE_INTEGER pos;
    ASSERT_EQ(s->Seek(LARGE_INTEGER{-2}, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, sample().size() - 2);
    EXPECT_EQ(readAll(s.get()), "e\r");
    ASSERT_EQ(s->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), S_OK);
    ComPtr<IStream> clone;
    ASSERT_EQ(s->Clone(clone.put()), S_OK);
    EXPECT_EQ(readAll(clone.get()), sample());
    EXPECT_EQ(readAll(s.get()), sample());
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, sample().size());
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    EXPECT_EQ(openUrlStream(servers.http("tree.arv"), nullptr), E_POINTER);
}

TEST_F(UrlStream, FailuresAnswerTheirCodes)
{
    // Never opening a FIFO for reading is what keeps this from waiting for ever.
    qmtest::HangGuard guard("UrlStream.FailuresAnswerTheirCodes", std::chrono::seconds(60));
    const RefusedPort refused;
    ASSERT_NE(refused.port(), 0);
    const std::filesystem::path fifo = servers.root() / "fifo";
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string path = (servers.root() / "tree.arv").string();
    const std::string ftpLogin =
        "ftp://writer:wrong@127.0.0.1:" + std::to_string(servers.ftpPort()) + "/tree.arv";
    const struct {
        const char* name;
        std::string url;
        HRESULT expected;
    } cases[] = {
        {"http 404", servers.http("missing.arv"), INET_E_OBJECT_NOT_FOUND},
        {"https 404", servers.https("missing.arv"), INET_E_OBJECT_NOT_FOUND},
        {"ftp, no such file", servers.ftp("missing.arv"), INET_E_OBJECT_NOT_FOUND},
        {"missing path", path + ".missing", INET_E_OBJECT_NOT_FOUND},
        {"missing file URL", "file://" + path + ".missing", INET_E_OBJECT_NOT_FOUND},
        {"refused http port", refused.url("http"), INET_E_CANNOT_CONNECT},
        {"refused ftp port", refused.url("ftp"), INET_E_CANNOT_CONNECT},
        {"unknown scheme", "foo://h/x", INET_E_UNKNOWN_PROTOCOL},
        {"scheme not offered", "gopher://127.0.0.1:1/x", INET_E_UNKNOWN_PROTOCOL},
        // A server must not make us read local files.
        {"redirect to a file", servers.http("to-scheme/file://" + path), INET_E_UNKNOWN_PROTOCOL},
        {"redirect loop", servers.http("loop"), INET_E_REDIRECT_FAILED},
        {"eleven redirects", servers.http("redirect/10/tree.arv"), INET_E_REDIRECT_FAILED},
        {"redirect going nowhere", servers.http("status/302"), INET_E_REDIRECT_FAILED},
        {"http 401", servers.http("status/401"), INET_E_AUTHENTICATION_REQUIRED},
        {"http 403", servers.http("status/403"), INET_E_DATA_NOT_AVAILABLE},
        {"http 500", servers.http("status/500"), INET_E_DATA_NOT_AVAILABLE},
        {"ftp login refused", ftpLogin, INET_E_AUTHENTICATION_REQUIRED},
        {"body over the limit", servers.http("huge"), INET_E_CANNOT_LOAD_DATA},
        {"folder", servers.root().string(), INET_E_OBJECT_NOT_FOUND},
        {"FIFO", fifo.string(), INET_E_OBJECT_NOT_FOUND},
        {"device", "/dev/zero", INET_E_OBJECT_NOT_FOUND},
        {"file URL of another host", "file://elsewhere" + path, INET_E_RESOURCE_NOT_FOUND},
        {"file URL, bad escape", "file:///tmp/a%zz", INET_E_INVALID_URL},
        {"file URL, escaped NUL", "file:///tmp/a%00b", INET_E_INVALID_URL},
        {"file URL, relative", "file:tree.arv", INET_E_INVALID_URL},
        {"empty", "", INET_E_INVALID_URL},
        {"malformed http", "http://[127.0.0.1/x", INET_E_INVALID_URL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IStream> s;
        EXPECT_EQ(openUrlStream(c.url, s.put()), c.expected) << c.url;
        EXPECT_EQ(s, nullptr);
    }
    std::filesystem::remove(fifo);

    // A local file over the limit is refused before it is read (a sparse file costs nothing).
    const std::filesystem::path big = servers.root() / "big.arv";
    {
        std::ofstream(big, std::ios::binary) << "x";
    }
    std::filesystem::resize_file(big, plat::net::kMaxUrlBytes + 1);
    ComPtr<IStream> s;
    EXPECT_EQ(openUrlStream(big.string(), s.put()), INET_E_CANNOT_LOAD_DATA);
    std::filesystem::remove(big);
}

TEST_F(UrlStream, HttpsTrustsOnlyWhatItCanVerify)
{
    // Without the test certificate among the trusted ones the server cannot be verified.
    const std::string certificate = servers.certificate();
    ::unsetenv("QUILLMAP_CA_FILE");
    ComPtr<IStream> s;
    EXPECT_EQ(openUrlStream(servers.https("tree.arv"), s.put()), INET_E_SECURITY_PROBLEM);
    EXPECT_EQ(s, nullptr);
    ::setenv("QUILLMAP_CA_FILE", certificate.c_str(), 1);
    EXPECT_EQ(openUrlStream(servers.https("tree.arv"), s.put()), S_OK);
}

} // namespace
