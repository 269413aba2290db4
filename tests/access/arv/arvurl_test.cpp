// SPDX-License-Identifier: MIT
// ArvArx reading over the network from servers on 127.0.0.1: the same tree as from the local
// file, whatever the line ends and encoding, and the URL service's failures as messages.
#include "tests/access/arvfixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/text/utf16le.h"
#include "platform/text/windows1252.h"
#include "tests/servers/netservers.h"

namespace araccess::test {
namespace {

// Saves one rich tree and serves its bytes in three forms over three schemes. Each of the nine
// loads goes into a new control, and its describe text must equal that of the source tree.
TEST_F(ArvTest, ReadsOverHttpHttpsAndFtpAsFromTheLocalFile)
{
    qmtest::NetServers& servers = qmtest::sharedNetServers();
    ASSERT_TRUE(servers.ok()) << servers.error();
    buildRichTree(*m_control, false);
    ASSERT_EQ(write(file("tree.arv")), S_OK);
    // This has to come after the save: the file must carry the lone CR and LF, while the expected
    // text must have the CR LF they read back as.
    normaliseBreaks(*m_control, false);
    const std::string expected = describe(*m_control);
    const std::string crlf = contents("tree.arv");
    std::string lf;
    // Drops a CR only when an LF follows, so "a\r\nb" becomes "a\nb" and a lone CR would stay.
    for (std::size_t i = 0; i < crlf.size(); ++i)
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n'))
            lf.push_back(crlf[i]);
    servers.put("crlf.arv", crlf);
    servers.put("lf.arv", lf);
    servers.put("utf16.arv", plat::text::encodeUtf16le(plat::text::ansiToUtf16(crlf), true));
    for (const char* name : {"crlf.arv", "lf.arv", "utf16.arv"}) {
        for (const std::string& url :
             {servers.http(name), servers.https(name), servers.ftp(name)}) {
            SCOPED_TRACE(url);
            qmtest::TestControl target;
            ComPtr<ArvArx> reader = makeAccess(target);
            ASSERT_EQ(reader->ReadURL(Bstr::fromUtf8(url), 0, 0), S_OK);
            EXPECT_EQ(describe(target), expected);
        }
    }
}

// Each failing read must return its code, raise the matching description and leave the tree as it
// was.
TEST_F(ArvTest, UrlFailuresBecomeTheirMessages)
{
    qmtest::NetServers& servers = qmtest::sharedNetServers();
    ASSERT_TRUE(servers.ok()) << servers.error();
    // A port that refuses connections: bound, never listening.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 from the zeroed address lets the system pick a free port, and getsockname reads back
    // which one. The socket stays open until the loop is over, so the port stays taken.
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/t.arv";
    struct Case {
        std::string url;
        HRESULT result;
        const char* description;
    } cases[] = {
        {servers.http("missing.arv"), HRESULT(0x8004009A), "The object was not found."},
        {refused, HRESULT(0x80040098), "The attempt to connect to the Internet has failed."},
        {"foo://h/x", HRESULT(0x800400A1),
         "The protocol is not known and no pluggable protocols have been entered that match."},
    };
    // A marker for the tree: shape gives exactly "Kept" only while the root has this text and no
    // children.
    m_control->data->put_Text(root(), Bstr(u"Kept"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(read(c.url), c.result);
        RaisedError e = takeError();
        EXPECT_EQ(e.description, c.description);
        EXPECT_EQ(e.source, "ArAccessArx.ArvArx.1");
        EXPECT_EQ(shape(*m_control), "Kept");
    }
    ::close(fd);
}

} // namespace
} // namespace araccess::test
