// SPDX-License-Identifier: MIT
// The studio's clipboard against other programs' widgets and real browser copies: a studio copy
// pasted into text editors, and their copies, file lists, links and two browsers' copies of a
// page pasted into the studio as nodes. The last test copies in one studio process and pastes in
// another, on a display of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "studio/app/undomanager.h"
#include "tests/studio/studiosession.h"
#include "tests/support/browsercopy.h"
#include "tests/support/peerprocess.h"

namespace {

using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::Variant;
namespace fs = std::filesystem;

// The commands are run by id through the frame's router, so that their enabled state is tested
// along with their work.
constexpr unsigned kCopy = 57634;
constexpr unsigned kPasteAsChild = 57637;
constexpr unsigned kPasteAsDuplicate = 32787;

QString qstr(const Bstr& b)
{
    return QString::fromStdU16String(std::u16string(b.view()));
}

class StudioClipboardTest : public testing::Test {
protected:
    // A failed ASSERT here makes the test framework skip the test's body, so the pointers below
    // are not used when the session did not start. Each test gets a new fixture and so a new
    // session and tree.
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        graph = s.doc->graph();
        data = s.doc->data();
        root = s.root();
    }

    // Adds a node below the parent and returns its id, so that calls can be nested into a tree.
    // The tag is where a node's link is kept; without one nothing is set, and the node has no link
    // to copy.
    NodeId add(NodeId parent, const QString& text, const QString& tag = QString())
    {
        NodeId child = 0;
        checkHr(graph->AddChild(parent, Variant(), &child));
        checkHr(data->put_Text(child, Bstr(text.toStdU16String())));
        if (!tag.isEmpty())
            checkHr(data->put_Tag(child, Bstr(tag.toStdU16String())));
        return child;
    }
    // The root's children as "text|tooltip|tag".
    QStringList children()
    {
        QStringList out;
        NodeId child = 0;
        checkHr(graph->get_FirstChild(root, &child));
        while (child) {
            Bstr text, tip, tag;
            checkHr(data->get_Text(child, &text));
            checkHr(data->get_ToolTipText(child, &tip));
            checkHr(data->get_Tag(child, &tag));
            out << qstr(text) + u'|' + qstr(tip) + u'|' + qstr(tag);
            // child is both the node to go on from and the place for the result. Zero after the
            // last child ends the loop.
            checkHr(graph->get_NextChild(root, child, &child));
        }
        return out;
    }
    // Pastes the clipboard under the root as the menu does; the root's children after it. The
    // paste is undone again, so each call starts from the same tree.
    QStringList pasteUnderRoot()
    {
        // The paste goes below the current node, so the root has to be made current first,
        // whatever the copy before it selected.
        s.doc->SetCurrentNode(root, 0, true, true);
        EXPECT_TRUE(s.frame->router().isEnabled(kPasteAsChild));
        EXPECT_TRUE(s.frame->router().execute(kPasteAsChild));
        // Read before the undo, which takes the pasted nodes away again.
        const QStringList out = children();
        // A paste that added nothing may leave nothing to undo.
        if (s.doc->undoManager().CanUndo())
            s.doc->undoManager().Undo();
        return out;
    }

    qmtest::StudioSession s;
    // Both are taken from the session's document and not owned here. They are good as long as s
    // is.
    arbrix::IArGraph2* graph = nullptr;
    arbrix::IArDataStandard* data = nullptr;
    NodeId root = 0;
};

} // namespace

TEST_F(StudioClipboardTest, TextEditorsTakeACopyAsIndentedLinesAndAsLinks)
{
    const NodeId a = add(root, QStringLiteral("Alpha & co"), QStringLiteral("http://q.example/a"));
    add(a, QStringLiteral("Be\r\nta"), QStringLiteral("b.html"));
    // Copying takes the current node with everything below it, so "Be ta" goes along although it
    // is not selected itself.
    s.doc->SetCurrentNode(a, root, true, true);
    ASSERT_TRUE(s.frame->router().execute(kCopy));

    QPlainTextEdit plain;
    plain.paste();
    // One line per node, with a tab for each level below the copied one. The line break inside the
    // second text must not start a new line: its two characters become two spaces, so "Be\r\nta"
    // gives "Be  ta".
    EXPECT_EQ(plain.toPlainText(), QStringLiteral("Alpha & co\n\tBe  ta\n"));

    QTextEdit rich;
    rich.paste();
    const QString html = rich.toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"http://q.example/a\""))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Alpha &amp; co"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"b.html\""))) << html.toStdString();
    // Only absolute links go as a URL list.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(),
              QList<QUrl>{QUrl(QStringLiteral("http://q.example/a"))});

    // Another program's copy takes the clipboard: Paste as Duplicate has nothing to follow.
    s.doc->SetCurrentNode(root, 0, true, true);
    const NodeId b = add(root, QStringLiteral("b"));
    s.doc->SetCurrentNode(b, root, true, true);
    // At this point the clipboard still holds the studio's own copy, which is what this command
    // needs.
    EXPECT_TRUE(s.frame->router().isEnabled(kPasteAsDuplicate));
    QLineEdit line(QStringLiteral("copied elsewhere"));
    line.selectAll();
    line.copy();
    EXPECT_FALSE(s.frame->router().isEnabled(kPasteAsDuplicate));
    // Plain text can still be pasted as nodes, so just the one command is lost.
    EXPECT_TRUE(s.frame->router().isEnabled(kPasteAsChild));
}

TEST_F(StudioClipboardTest, OtherProgramsCopiesBecomeNodes)
{
    const fs::path files = s.world.scratch().path() / "files";
    fs::create_directories(files);
    // The two sizes show that sizes are cut down to whole KB: 999 bytes must give 0, where
    // rounding would give 1, and 2500 give 2. Each stream is a temporary, closed at the end of its
    // line, so the sizes are final before the paste.
    std::ofstream(files / "small.txt", std::ios::binary) << std::string(999, 'x');
    std::ofstream(files / "large.bin", std::ios::binary) << std::string(2500, 'x');
    const QString dir = QString::fromStdString(files.string());

    // copy fills the clipboard as the other program would, and check gets the root's children as
    // text, tooltip and tag.
    struct Row {
        const char* what;
        std::function<void()> copy;
        std::function<void(const QStringList&)> check;
    };
    // Plain lines become siblings: the empty line is dropped, and the tab before "two" turns into
    // a space instead of a level. With no link to use, the line also fills tooltip and tag. When
    // the rich text holds anchors, they alone become nodes and the words around them are left out;
    // without any, its paragraphs are treated as lines.
    const Row rows[] = {
        {"a plain text editor's lines",
         [] {
             QPlainTextEdit edit(QStringLiteral("one\n\ttwo\n\nthree"));
             edit.selectAll();
             edit.copy();
         },
         [](const QStringList& got) {
             EXPECT_EQ(got,
                       (QStringList{QStringLiteral("one|one|one"), QStringLiteral(" two| two| two"),
                                    QStringLiteral("three|three|three")}));
         }},
        {"a rich text editor's anchors",
         [] {
             QTextEdit edit;
             edit.setHtml(QStringLiteral("<p>See <a href=\"http://q.example/x\">X site</a> and "
                                         "<a href=\"file:///tmp/y\">Y</a>.</p>"));
             edit.selectAll();
             edit.copy();
         },
         [](const QStringList& got) {
             EXPECT_EQ(got, (QStringList{QStringLiteral("X site|X site|http://q.example/x"),
                                         QStringLiteral("Y|Y|file:///tmp/y")}));
         }},
        {"a rich text editor's text without anchors",
         [] {
             QTextEdit edit;
             edit.setHtml(QStringLiteral("<p>first</p><p>second</p>"));
             edit.selectAll();
             edit.copy();
         },
         [](const QStringList& got) {
             EXPECT_EQ(got, (QStringList{QStringLiteral("first|first|first"),
                                         QStringLiteral("second|second|second")}));
         }},
        {"a file manager's file list",
         [&] {
             auto* mime = new QMimeData;
             mime->setUrls({QUrl::fromLocalFile(dir + QStringLiteral("/small.txt")),
                            QUrl::fromLocalFile(dir + QStringLiteral("/large.bin"))});
             // The clipboard takes ownership of the data, so it is not deleted here.
             QGuiApplication::clipboard()->setMimeData(mime);
         },
         [&](const QStringList& got) {
             // Guards the two indexes below. Inside the lambda it returns from this check alone,
             // and the remaining rows still run.
             ASSERT_EQ(got.size(), 2);
             // The date depends on when the file was written, so the text is checked up to it and,
             // for the first file, again after it.
             EXPECT_TRUE(got[0].startsWith(QStringLiteral("small.txt|Size: 0 KB, Last Modified: ")))
                 << got[0].toStdString();
             EXPECT_TRUE(
                 got[0].endsWith(QStringLiteral("|file://") + dir + QStringLiteral("/small.txt")));
             EXPECT_TRUE(got[1].startsWith(QStringLiteral("large.bin|Size: 2 KB, Last Modified: ")))
                 << got[1].toStdString();
         }},
        {"a browser's dragged link",
         [] {
             auto* mime = new QMimeData;
             mime->setUrls({QUrl(QStringLiteral("http://q.example/page?a=1"))});
             QGuiApplication::clipboard()->setMimeData(mime);
         },
         [](const QStringList& got) {
             // A bare link has no name of its own, so the address stands in for text and tooltip
             // as well.
             EXPECT_EQ(got, QStringList{QStringLiteral(
                                "http://q.example/page?a=1|http://q.example/page?a=1|"
                                "http://q.example/page?a=1")});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.copy();
        // The paste is undone before the check, so no row sees the nodes of the one before.
        row.check(pasteUnderRoot());
    }
    EXPECT_TRUE(s.world.boxTexts().isEmpty()) << s.world.boxTexts().join(u'\n').toStdString();
}

// Both browsers write their anchors resolved against the page; Firefox names only the page's
// origin as its source, which changes nothing for links already absolute. A title stands in for
// a link without text.
TEST_F(StudioClipboardTest, BrowserCopiesOfAPageBecomeItsLinks)
{
    // One list serves both browsers: their copies differ in form, but have to give the same nodes
    // in the same order. The addresses are complete, with "&" and the accented letter unescaped,
    // and the fragment and the closing slash kept.
    const QStringList links = {
        QStringLiteral("First page|First page|http://127.0.0.1:8765/docs/first.html"),
        QStringLiteral("Second & caf\u00e9|Second & caf\u00e9|"
                       "http://127.0.0.1:8765/up/second.html?x=1&y=2"),
        QStringLiteral("Absolute|Absolute|http://example.com/abs"),
        QStringLiteral("Only a title|Only a title|http://127.0.0.1:8765/docs/page.html#part"),
        QStringLiteral("Sub folder|Sub folder|http://127.0.0.1:8765/docs/sub/"),
    };
    for (const char* browser : {"firefox-esr", "chromium"}) {
        SCOPED_TRACE(browser);
        QMimeData* mime = qmtest::browserCopy(QString::fromUtf8(browser));
        ASSERT_NE(mime, nullptr);
        // The clipboard owns the data from here on, so each round needs a copy of its own.
        QGuiApplication::clipboard()->setMimeData(mime);
        EXPECT_EQ(pasteUnderRoot(), links);
    }
    EXPECT_TRUE(s.world.boxTexts().isEmpty());
}

// Copy in one studio process, paste in another, on a display of their own: the second finds the
// nodes, their links and their picture as the first had them.
TEST(StudioClipboardProcessTest, CopyInOneStudioPasteInAnother)
{
    // The peer program plays both studios, and the test judges them by the text it prints and its
    // exit code.
    const qmtest::PeerRun run =
        qmtest::runUnderXvfb(QStringLiteral(QM_STUDIO_CLIPBOARD_PEER), {QStringLiteral("pair")});
    // A machine without the tool skips the test. Once the tool is there, a run that doesn't start
    // or ends with an error is a failure.
    if (!run.available)
        GTEST_SKIP() << "xvfb-run is not installed";
    ASSERT_TRUE(run.ran) << run.output.toStdString();
    const QString& out = run.output;
    ASSERT_EQ(run.exitCode, 0) << out.toStdString();
    // The fields of a node are separated by bars. Beta's second one is empty because it has no
    // link, which shows that Alpha's was not carried over to it. The count at the end makes sure
    // that no message box came up on the way.
    EXPECT_TRUE(out.contains(QStringLiteral(
        "pasted: Alpha|http://q.example/a|photo.jpg|2; Beta||photo.jpg|2; boxes: 0")))
        << out.toStdString();
}
