// SPDX-License-Identifier: MIT
// The document's paste and drop parsers on a real studio: text lines, links, HTML anchors and
// dropped files become nodes through the open undo step; data that cannot be read shows one
// message and leaves the tree and the history as they were.
#include "studio/app/pastedata.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QStringList>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/variant.h"
#include "platform/ole/dataobject.h"
#include "platform/text/dates.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/app/undomanager.h"
#include "tests/studio/studiofixture.h"
#include "tools/support/controlfactory.h"

namespace {

using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::Variant;
using qm::studio::CQuillmapDoc;
using qmtest::qstr;
namespace fs = std::filesystem;

// 2026-12-13 23:50 UTC: already Monday in the zone the tests use.
constexpr std::int64_t kFileTime = 1797205800;
// kFileTime plus the fixture's 3600 second zone shift is 00:50 on the next day, so this text
// matches only if the parser formats times in the local zone. In UTC it would still be Sunday the
// 13th.
const QString kFileDay = QStringLiteral("Monday, December 14, 2026");

QStringList list(const std::vector<const char*>& texts)
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// Allocates one byte more than the content and writes a NUL there, so parsers that stop at a
// terminator find one even for empty input. The caller owns the block; the tests hand it to
// step(), which frees it.
HGLOBAL bytesBlock(const QByteArray& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, std::size_t(bytes.size()) + 1);
    std::memcpy(GlobalLock(block), bytes.constData(), std::size_t(bytes.size()));
    static_cast<char*>(GlobalLock(block))[bytes.size()] = 0;
    return block;
}

// Writes each UTF-16 unit low byte first, whatever the host's byte order: U+00E9 becomes the bytes
// E9 00.
HGLOBAL unicodeBlock(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xff);
        bytes += char(c.unicode() >> 8);
    }
    bytes += '\0'; // with bytesBlock's own: a UTF-16 NUL
    return bytesBlock(bytes);
}

HGLOBAL dropBlock(const std::vector<fs::path>& paths)
{
    std::vector<std::u16string> names;
    for (const fs::path& p : paths)
        names.push_back(p.u16string());
    return plat::ole::createDropFiles(names);
}

// The stream is a temporary, so the file is flushed and closed when the statement ends. A
// setTime() that follows is therefore not overwritten by a late write.
void writeFile(const fs::path& path, std::size_t size)
{
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// Sets the last change of `path` (of a link itself, not what it names).
void setTime(const fs::path& path, std::int64_t seconds)
{
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Each test starts with a root whose only child is "x". That node is made outside any undo step,
// and expectRefused() relies on the history being empty and the document unmodified at that point.
class DocParsersTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_classes.ok());
        ASSERT_TRUE(m_app.initInstance());
        m_doc =
            dynamic_cast<CQuillmapDoc*>(m_app.docTemplates().front()->openDocumentFile(QString()));
        ASSERT_NE(m_doc, nullptr);
        checkHr(m_doc->graph()->get_Root(&m_root));
        checkHr(m_doc->graph()->AddChild(m_root, Variant(), &m_x));
        checkHr(m_doc->data()->put_Text(m_x, qmtest::bstr(QStringLiteral("x"))));
        m_files = m_world.scratch().path() / "files";
        fs::create_directories(m_files);
    }
    // Runs even when an assertion in SetUp() failed, hence the check for an empty template list.
    // Documents are closed while the application is still up, before exitInstance().
    void TearDown() override
    {
        if (!m_app.docTemplates().empty())
            m_app.docTemplates().front()->closeAllDocuments();
        m_app.exitInstance();
    }

    // The children of `parent`: "text|tooltip|tag" each.
    QStringList children(NodeId parent)
    {
        QStringList out;
        NodeId child = 0;
        checkHr(m_doc->graph()->get_FirstChild(parent, &child));
        // Id 0 ends the walk. The strings are declared inside the loop, so each child fills fresh
        // ones. Only direct children are listed; a node with text alone gives "x||".
        while (child) {
            Bstr text, tip, tag;
            checkHr(m_doc->data()->get_Text(child, &text));
            checkHr(m_doc->data()->get_ToolTipText(child, &tip));
            checkHr(m_doc->data()->get_Tag(child, &tag));
            out << qstr(text) + u'|' + qstr(tip) + u'|' + qstr(tag);
            checkHr(m_doc->graph()->get_NextChild(parent, child, &child));
        }
        return out;
    }
    // Runs `parse` in a "Drop" step on `block`, then frees the block; true when it went through,
    // false when the command was abandoned.
    template <class Parse>
    bool step(HGLOBAL block, Parse parse)
    {
        // This helper only opens the step and never closes it. The tests read the undo history
        // afterwards to see whether a parse left a step behind.
        m_doc->undoManager().BeginStep(20082, 20083);
        bool done = true;
        try {
            parse(block);
        } catch (const plat::appfw::UserException&) {
            done = false;
        }
        // Reached after success and after a UserException alike. The block belongs to this helper,
        // so a parser must not free it or keep a pointer into it.
        GlobalFree(block);
        return done;
    }
    bool pasteText(const QString& text, bool asSibling = false)
    {
        // The second argument is the target's parent: the root for "x", 0 for the root itself. As
        // a sibling the new nodes land before "x"; otherwise they are added under the root, after
        // "x".
        return step(unicodeBlock(text), [&](HGLOBAL b) {
            m_doc->PasteText(asSibling ? m_x : m_root, asSibling ? m_root : 0, b, asSibling);
        });
    }
    int pasteHtml(const QByteArray& html)
    {
        // Stays -1 when PasteHtml() throws, which keeps a refused paste apart from 0, the result
        // for markup without anchors.
        int count = -1;
        step(bytesBlock(html), [&](HGLOBAL b) { count = m_doc->PasteHtml(m_root, 0, b, false); });
        return count;
    }
    bool drop(const std::vector<fs::path>& paths)
    {
        return step(dropBlock(paths), [&](HGLOBAL b) { m_doc->DropFiles(m_root, 0, b, false); });
    }
    // Checks that the command showed `message` alone and changed neither tree nor history.
    void expectRefused(const QString& message)
    {
        // Comparing the whole list also catches a second message. The boxes are cleared at the end
        // so that a test can check several refusals in a row.
        EXPECT_EQ(m_world.boxTexts(), QStringList{message});
        EXPECT_EQ(children(m_root), list({"x||"}));
        EXPECT_FALSE(m_doc->undoManager().CanUndo());
        EXPECT_FALSE(m_doc->isModified());
        m_world.presenter.boxes.clear();
    }

    // Members are built in this order and destroyed in reverse: the application needs m_args and
    // goes before the world does, and m_zoneUse points at m_zone, which must outlive it.
    qmtest::StudioWorld m_world;
    qmtest::ControlClasses m_classes{true};
    qmtest::Args m_args{{QStringLiteral("--no-splash")}};
    qm::studio::CQuillmapStudioApp m_app{m_args.argc, m_args.argv()};
    plat::text::FixedTimeZone m_zone{3600};
    plat::text::TimeZoneOverride m_zoneUse{&m_zone};
    CQuillmapDoc* m_doc = nullptr;
    NodeId m_root = 0;
    NodeId m_x = 0;
    fs::path m_files;
};

} // namespace

TEST_F(DocParsersTest, TextMakesANodePerLineAndUndoesAsOneStep)
{
    // Covers all three line breaks: CR LF after "a", a lone CR after "c" and a lone LF at the end.
    // The empty second line and the end of the text make no node, and the tab becomes a space,
    // which leaves three nodes.
    ASSERT_TRUE(pasteText(QStringLiteral("a\r\n\r\nb\tc\rd\n"), true));
    const QStringList pasted = list({"a|a|a", "b c|b c|b c", "d|d|d", "x||"});
    EXPECT_EQ(children(m_root), pasted);
    EXPECT_EQ(m_doc->undoManager().GetUndoText(), u"&Undo Drop\tCtrl+Z");
    NodeId first = 0;
    checkHr(m_doc->graph()->get_FirstChild(m_root, &first));

    m_doc->undoManager().Undo();
    EXPECT_EQ(children(m_root), list({"x||"}));
    m_doc->undoManager().Redo();
    EXPECT_EQ(children(m_root), pasted);
    // Redo must bring the node back under its old id, not just with equal text, so that ids held
    // elsewhere still name it.
    NodeId again = 0;
    checkHr(m_doc->graph()->get_FirstChild(m_root, &again));
    EXPECT_EQ(again, first);

    // Nothing but line breaks adds nothing and leaves no step.
    ASSERT_TRUE(pasteText(QStringLiteral("\r\n\n")));
    EXPECT_EQ(m_doc->undoManager().GetUndoText(), u"&Undo Drop\tCtrl+Z");
    EXPECT_EQ(children(m_x), QStringList());
}

TEST_F(DocParsersTest, ALinkIsOneNodeAsItStands)
{
    // Unlike pasted text, a link is neither trimmed nor split nor escaped: the leading space, the
    // trailing tab and the accented letter all reach text, tooltip and tag.
    ASSERT_TRUE(step(unicodeBlock(QStringLiteral(" http://h/a b?c=\u00e9\t")),
                     [&](HGLOBAL b) { m_doc->PasteUrl(m_x, m_root, b, false); }));
    EXPECT_EQ(children(m_x),
              list({" http://h/a b?c=\u00e9\t| http://h/a b?c=\u00e9\t| http://h/a b?c=\u00e9\t"}));
    m_doc->PasteUrl(m_x, m_root, nullptr, false); // a null block does nothing
    EXPECT_EQ(children(m_x).size(), 1);
}

TEST_F(DocParsersTest, HtmlAnchorsWithTheirBase)
{
    struct Case {
        const char* name;
        const char* html;
        int count;
        // In the malformed case each invalid byte becomes U+FFFD, and a new anchor closes the open
        // one. The div inside the second anchor makes the repair split it, which yields an extra
        // empty node with the same link. The last anchor has neither link nor text, so all its
        // fields are empty: four nodes in total.
        std::vector<const char*> nodes;
    } cases[] = {
        {"a page name is cut from the source URL",
         "Version:0.9\r\nSourceURL:http://h/d/p.html\r\n<html><HEAD></HEAD><body>"
         "<a href=\"x.html\">X</a><a href=\"/r\" title=\"R\"> </a></body></html>",
         2,
         {"X|X|http://h/d/x.html", "R|R|http://h/r"}},
        {"a folder URL stays whole",
         "SourceURL:http://h/d/\r\n<a href=\"x.html\">X</a>",
         1,
         {"X|X|http://h/d/x.html"}},
        {"a last part without '?', '.' or '=' stays whole",
         "SourceURL:http://h/d/page\r\n<a href=\"#top\">T</a>",
         1,
         {"T|T|http://h/d/page#top"}},
        {"the page's own BASE wins",
         "SourceURL:http://h/d/p.html\r\n<base href=\"http://o/\"><a href=y>Y</a>",
         1,
         {"Y|Y|http://o/y"}},
        {"no text and no title: the document's title",
         "<title>The Page</title><a href=\"http://h/\"><img src=i></a>",
         1,
         {"The Page|The Page|http://h/"}},
        {"malformed markup is repaired as browsers repair it",
         "SourceURL:http://h/\r\n<a href=a>\xff\xfe<b>A<a href=b>B<div><a>",
         4,
         {"\xef\xbf\xbd\xef\xbf\xbd"
          "A|\xef\xbf\xbd\xef\xbf\xbd"
          "A|http://h/a",
          "B|B|http://h/b", "||http://h/b", "||"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pasteHtml(QByteArray(c.html)), c.count);
        QStringList want = list({"x||"});
        want += list(c.nodes);
        EXPECT_EQ(children(m_root), want);
        // Takes the case's nodes away again, so the next case starts from "x" alone and the
        // history is empty for the last check.
        m_doc->undoManager().Undo();
    }
    EXPECT_TRUE(m_world.boxTexts().isEmpty());
    // Without anchors: nothing added, 0 for the caller's fall-back, no step.
    EXPECT_EQ(pasteHtml("SourceURL:http://h/\r\n<p>text only</p>"), 0);
    EXPECT_FALSE(m_doc->undoManager().CanUndo());
}

TEST_F(DocParsersTest, FilesFoldersAndLinks)
{
    // 999 bytes must show as 0 KB and 2500 as 2 KB: sizes are cut down, not rounded.
    writeFile(m_files / "small.txt", 999);
    writeFile(m_files / "big 100%#?.bin", 2500);
    fs::create_directory(m_files / "folder");
    // Large enough to show up if a folder's content were counted; the folder must still report 0
    // KB. Creating this entry also changes the folder's own time, so it has to come before
    // setTime().
    writeFile(m_files / "folder" / "inside", 5000);
    fs::create_symlink("big 100%#?.bin", m_files / "link");
    // This link names itself and the next one names nothing, so neither can be followed. Both must
    // still become nodes, with 0 KB and the link's own date, whereas "link" reports the 2 KB of
    // its target.
    fs::create_symlink("loop", m_files / "loop");
    fs::create_symlink("nowhere", m_files / "dangling");
    for (const char* name : {"small.txt", "big 100%#?.bin", "folder", "link", "loop", "dangling"})
        setTime(m_files / name, kFileTime);

    ASSERT_TRUE(drop({m_files / "small.txt", m_files / "big 100%#?.bin", m_files / "folder",
                      m_files / "link", m_files / "loop", m_files / "dangling", "/"}));
    const QString dir = QString::fromStdString(m_files.string());
    // The caller passes the file name already escaped for the tag: '%', '#' and '?' are encoded,
    // spaces are not. The directory goes in as it is, so the scratch path must not contain
    // characters that need escaping.
    const auto row = [&](const char* name, int kb, const char* tagName) {
        const QString tag = QStringLiteral("file://") + dir + u'/' + QString::fromUtf8(tagName);
        return QString::fromUtf8(name) + u'|' +
               QStringLiteral("Size: %1 KB, Last Modified: ").arg(kb) + kFileDay + u'|' + tag;
    };
    const QStringList got = children(m_root);
    // "x" plus seven dropped entries, in drop order. Asserted because the lines below index into
    // the list.
    ASSERT_EQ(got.size(), 8);
    EXPECT_EQ(got[1], row("small.txt", 0, "small.txt"));
    EXPECT_EQ(got[2], row("big 100%#?.bin", 2, "big 100%25%23%3F.bin"));
    EXPECT_EQ(got[3], row("folder", 0, "folder"));
    EXPECT_EQ(got[4], row("link", 2, "link"));
    EXPECT_EQ(got[5], row("loop", 0, "loop"));
    EXPECT_EQ(got[6], row("dangling", 0, "dangling"));
    // The test does not set the time of "/", so only the text around the date is compared.
    EXPECT_TRUE(got[7].startsWith(QStringLiteral("/|Size: 0 KB, Last Modified: ")))
        << got[7].toStdString();
    EXPECT_TRUE(got[7].endsWith(QStringLiteral("|file:///")));
    EXPECT_EQ(children(m_x), QStringList()); // nothing of the folder's content
}

TEST_F(DocParsersTest, UnreadableDataIsRefusedWithOneMessage)
{
    // The readable file comes first in the drop, so this also proves that one missing entry
    // refuses the whole drop, including entries before it.
    writeFile(m_files / "there", 10);
    ASSERT_FALSE(drop({m_files / "there", m_files / "gone"}));
    expectRefused(QString::fromStdString((m_files / "gone").string()) +
                  QStringLiteral(" can not be added to the Quillmap.\nNo such file or directory"));

    const QString tooLarge = QStringLiteral("The data can not be added: it is larger than 64 MB "
                                            "or would make more than 100,000 nodes.");
    // One byte over the limit. The block is all zeros and would otherwise read as empty text,
    // which is accepted, so the refusal comes from the size alone.
    ASSERT_FALSE(step(GlobalAlloc(GMEM_ZEROINIT, qm::studio::kMaxPasteBytes + 1),
                      [&](HGLOBAL b) { m_doc->PasteText(m_root, 0, b, false); }));
    expectRefused(tooLarge);
    // 100,001 lines take only about 400 KB, so the node limit is what refuses them.
    ASSERT_FALSE(pasteText(QStringLiteral("a\n").repeated(100001)));
    expectRefused(tooLarge);

    // About 500 KB of unclosed nested elements with one good anchor in front. Neither size nor
    // node count is exceeded; the depth makes the parse fail, and the anchor must not be left in
    // the tree.
    std::string deep = "SourceURL:http://h/\r\n<a href=a>A</a>";
    for (int i = 0; i < 100000; ++i)
        deep += "<div>";
    EXPECT_EQ(pasteHtml(QByteArray::fromStdString(deep)), -1);
    expectRefused(QStringLiteral("The operation failed. Internal Application Error."));
}

TEST(PasteData, TextPiecesAndTheNodeLimit)
{
    EXPECT_EQ(qm::studio::textNodes(QStringLiteral("a\r\rb")).nodes.size(), 2u);
    // Exactly 100,000 lines are accepted, and the final line break does not count as another one.
    // The single "x" added below is the 100,001st piece.
    QString lines;
    for (int i = 0; i < 100000; ++i)
        lines += QStringLiteral("l\r\n");
    EXPECT_EQ(qm::studio::textNodes(lines).status, qm::studio::PasteStatus::Ok);
    EXPECT_EQ(qm::studio::textNodes(lines + u'x').status, qm::studio::PasteStatus::TooLarge);
}

TEST(PasteData, SourceBaseInsertion)
{
    // The element goes right after an upper-case <HEAD>. Without one it goes in at offset 5,
    // whatever stands there, as in "Versi" and "on:1"; the lower-case <head> is not taken. Text
    // without a source line comes back unchanged.
    struct Case {
        const char* html;
        const char* result;
    } cases[] = {
        {"<HEAD>SourceURL:http://h/d/p.html\r\n",
         "<HEAD><BASE HREF=\"http://h/d/\" />SourceURL:http://h/d/p.html\r\n"},
        {"Version:1\nSourceURL:http://h/q?x=1\n<head>",
         "Versi<BASE HREF=\"http://h/\" />on:1\nSourceURL:http://h/q?x=1\n<head>"},
        {"xxxxxSourceURL:http://h/d/", "xxxxx<BASE HREF=\"http://h/d/\" />SourceURL:http://h/d/"},
        {"SourceURL:a=b", "Sourc<BASE HREF=\"a=b\" />eURL:a=b"},
        {"<HEAD>no source line", "<HEAD>no source line"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::studio::withSourceBase(QString::fromUtf8(c.html)),
                  QString::fromUtf8(c.result))
            << c.html;
}

// A folder the process may not search hides its entries: the lookup's error names the cause.
// Root searches any folder, so the check runs as nobody in a child process then.
TEST(PasteData, AnEntryOfAnUnsearchableFolderIsMissing)
{
    const fs::path top = fs::temp_directory_path() / ("qmtest-parsers-" + std::to_string(getpid()));
    fs::create_directories(top / "locked");
    writeFile(top / "locked" / "file", 1);
    // Opens the upper folder to everyone, so that the child process running as nobody is stopped
    // by "locked" and not already here.
    fs::permissions(top, fs::perms::all);
    fs::permissions(top / "locked", fs::perms::none);
    const std::u16string path = (top / "locked" / "file").u16string();
    int error = 0;
    if (::geteuid() != 0) {
        error = qm::studio::fileNodes({path}).error;
    } else {
        // Giving up root cannot be undone, so it happens in a child and the test process keeps its
        // rights for the clean-up.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group must change first: once the user id is no longer root, setgid() would be
            // refused.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(100);
            // The error number travels back as the exit status, which has room for EACCES. 100 and
            // 101 stand for a failed change of user and a wrong list status; both differ from
            // EACCES, so the final check fails on them.
            const qm::studio::PasteList list = qm::studio::fileNodes({path});
            ::_exit(list.status == qm::studio::PasteStatus::EntryMissing ? list.error : 101);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        error = WEXITSTATUS(status);
    }
    // Permissions come back before the removal, since an owner other than root could not list or
    // empty the locked folder.
    fs::permissions(top / "locked", fs::perms::owner_all);
    fs::remove_all(top);
    EXPECT_EQ(error, EACCES);
}
