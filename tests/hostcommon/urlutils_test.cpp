// SPDX-License-Identifier: MIT
#include "hostcommon/urlutils.h"

#include <gtest/gtest.h>

#include "tests/hostcommon/utilsfixture.h"

namespace {

using plat::shell::RecordingLauncher;
using qmtest::UtilsTest;

// Checks how addresses are joined, brought into canonical form and opened. Joining and
// canonicalizing only turn strings into strings, so plain tests with tables of input and expected
// output are enough. Opening needs the launcher of UtilsTest, which records each request and
// whether it was treated as an address or a file. A new special case usually belongs in one of the
// tables as another row.
TEST(JoinUrl, Table)
{
    struct Row {
        // Spaces, tabs and line breaks around the base are dropped, and a blank base yields the
        // relative part alone. A base that already ends in a slash or backslash gets no further
        // one.
        const char* base;
        // An address with a recognised scheme, in either case, replaces the base. The name alone
        // is not enough: "httpx/p" has no scheme and "ssh:x" has one that is not recognised, so
        // both are joined.
        const char* relative;
        // An empty relative part gives an empty result, not the base.
        const char* joined;
    } rows[] = {
        {"http://h/d", "p.html", "http://h/d/p.html"},
        {"http://h/d/", "p.html", "http://h/d/p.html"},
        {"\\\\srv\\site\\", "p.html", "\\\\srv\\site\\p.html"},
        {" \t\nhttp://h/d \n", "p.html", "http://h/d/p.html"},
        {"", "p.html", "p.html"},
        {" \t", "p.html", "p.html"},
        {"http://h/d", "", ""},
        {"http://h/d", "MAILTO:someone@example.org", "MAILTO:someone@example.org"},
        {"http://h/d", "ftp://f/x", "ftp://f/x"},
        {"http://h/d", "File:///tmp/x", "File:///tmp/x"},
        {"http://h/d", "gopher:x", "gopher:x"},
        // Regression: a secure address was joined to the base as if it were relative.
        {"http://h/d", "https://e/p", "https://e/p"},
        {"http://h/d", "HTTPS://e/p", "HTTPS://e/p"},
        {"http://h/d", "httpx/p", "http://h/d/httpx/p"},
        {"http://h/d", "ssh:x", "http://h/d/ssh:x"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(qm::JoinUrl(QString::fromUtf8(row.base), QString::fromUtf8(row.relative)),
                  QString::fromUtf8(row.joined))
            << row.base << " + " << row.relative;
}

TEST(CanonicalizeUrl, Table)
{
    struct Row {
        // Spaces are escaped in the path, the query and the fragment, but make the URL fail in the
        // host. A percent sign that starts no escape becomes %25, and non-ASCII text is escaped as
        // UTF-8 bytes.
        const char* url;
        const char* canonical; // null: fails
    } rows[] = {
        {"http://h/a b.html", "http://h/a%20b.html"},
        {"http://h/a/./b/../c.html", "http://h/a/c.html"},
        {"http://h/a/..", "http://h/"},
        {"my tree.html", "my%20tree.html"},
        {"a/../b", "b"},
        {"100%.html", "100%25.html"},
        {"http://h/x?q=a b#f g", "http://h/x?q=a%20b#f%20g"},
        {"file:///tmp/x/../y z", "file:///tmp/y%20z"},
        {"http://h/\xC3\xA4", "http://h/%C3%A4"},
        {"", nullptr},
        {"http://exa mple.org/", nullptr},
        {"http://[::1/", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        QString result = QStringLiteral("unchanged");
        EXPECT_EQ(qm::CanonicalizeUrl(QString::fromUtf8(row.url), result),
                  row.canonical != nullptr);
        EXPECT_EQ(result,
                  row.canonical ? QString::fromUtf8(row.canonical) : QStringLiteral("unchanged"));
    }

    // Longer than the first buffer of 2084 characters: still whole.
    const QString longUrl =
        QStringLiteral("http://h/") + QString(3000, u'a') + QStringLiteral(" b");
    // The input has 9 + 3000 + 2 = 3011 characters and the result 3013, since the one space grows
    // to three. The escape at the very end shows that nothing was cut off.
    QString result;
    ASSERT_TRUE(qm::CanonicalizeUrl(longUrl, result));
    EXPECT_EQ(result, QStringLiteral("http://h/") + QString(3000, u'a') + QStringLiteral("%20b"));
}

TEST(RemoveDotSegments, Rfc3986Examples)
{
    // The single dot vanishes, the first ".." removes c and the second removes b, which leaves
    // /a/g.
    EXPECT_EQ(qm::internal::removeDotSegments(QStringLiteral("/a/b/c/./../../g")), u"/a/g");
    // A path without a leading slash does not gain one.
    EXPECT_EQ(qm::internal::removeDotSegments(QStringLiteral("mid/content=5/../6")), u"mid/6");
    // A ".." at the root has nothing to remove and is dropped. A final dot leaves its slash
    // behind.
    EXPECT_EQ(qm::internal::removeDotSegments(QStringLiteral("/../../x/.")), u"/x/");
}

TEST_F(UtilsTest, ShellOpenTellsAddressesFromFiles)
{
    using Kind = RecordingLauncher::Request::Kind;
    struct Row {
        const char* target;
        // A scheme needs more than a colon: the single letter in "C:" is taken as a drive, and in
        // "./a:b" the colon comes after a slash. Both therefore count as files.
        Kind kind;
    } rows[] = {
        {"http://h/p.html", Kind::Url},   {"mailto:someone@example.org", Kind::Url},
        {"file:///tmp/a.txt", Kind::Url}, {"svn+ssh://h/x", Kind::Url},
        {"/tmp/a b.txt", Kind::File},     {"notes.txt", Kind::File},
        {"C:\\notes.txt", Kind::File},    {"./a:b", Kind::File},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        launcher.requests.clear();
        EXPECT_TRUE(qm::ShellOpen(QString::fromUtf8(row.target)));
        ASSERT_EQ(launcher.requests.size(), 1u);
        EXPECT_EQ(launcher.requests[0].kind, row.kind);
        // The target is handed on unchanged, so the space in "/tmp/a b.txt" is not escaped.
        EXPECT_EQ(launcher.requests[0].target, QString::fromUtf8(row.target));
    }
    // The same answer makes both kinds of request fail, so the two checks below cover the address
    // and the file route.
    launcher.answer = plat::shell::kLaunchFailed;
    EXPECT_FALSE(qm::ShellOpen(QStringLiteral("http://h/")));
    EXPECT_FALSE(qm::ShellOpen(QStringLiteral("/tmp/x")));
}

} // namespace
