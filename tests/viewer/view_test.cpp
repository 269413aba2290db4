// SPDX-License-Identifier: MIT
// The viewer's view and main frame on a real control: the status pane under the pointer, the
// gestures and what they count, double-clicks on node URLs, spotlighting, long and short texts,
// the root's place, printing, and the spotlight bar.
#include "viewer/view.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QDir>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/painter.h"
#include "hostcommon/arx.h"
#include "hostcommon/browseraccess.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/printing.h"
#include "platform/com/variant.h"
#include "platform/gdi/canvas.h"
#include "tests/viewer/docviewfixture.h"
#include "viewer/app.h"
#include "viewer/doc.h"
#include "viewer/mainframe.h"
#include "viewer/spotlightbar.h"

namespace {

using arbrix::NodeId;

// Drives the viewer through its real view, document and frame, and checks what comes out: boxes
// shown, requests to the launcher, click counters, node flags and drawn pixels. ViewerViewTest
// builds a six-node tree, saves it and opens it, so its tests start from a loaded document.
// Gestures are direct calls to the view's mouse handlers, at points that at() and space() have
// checked by hit test. Requests, boxes and counters pile up, so a test clears them or keeps a
// value from before. ViewerSampleTest opens the bundled sample instead.
void writeFile(const QString& path, const char* text)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
}

using plat::com::Bstr;
using plat::com::Variant;

// The node ids kept here belong to the tree that SetUp opens. A test that opens another file has
// to look its nodes up again with findNode.
class ViewerViewTest : public qmtest::DocViewTest {
protected:
    void SetUp() override
    {
        // The base comes first because the tree, the document and the view are reached through it.
        // A fatal failure there only returns from the base's SetUp, so it is asked for before
        // anything else is used.
        qmtest::DocViewTest::SetUp();
        if (HasFatalFailure())
            return;
        // A root with four children: without Tag, a relative Tag, an absolute one and a mail
        // address; the second texts carry what only spotlighting finds.
        startTree("Root");
        addChild(root(), "Plain", "has xABCx inside");
        addChild(root(), "Relative", "", " \tpage.html\n");
        addChild(root(), "Absolute", "", "https://x");
        addChild(root(), "Mail", "", "MAILTO:someone@quillmap.example");
        m_localFile = file("a.txt");
        // The scheme is in capitals so that finding it cannot depend on case. The file itself is
        // not there yet; the double-click test writes it when it needs it.
        addChild(root(), "File", "", ("FILE://" + m_localFile.toStdString()).c_str());
        writeTree(file("tree.qmk"), QStringLiteral("http://base.example/dir"));
        ASSERT_EQ(open(file("tree.qmk")), doc()) << boxes().join(u'|').toStdString();
        m_plain = findNode("Plain");
        m_relative = findNode("Relative");
        m_absolute = findNode("Absolute");
        m_mail = findNode("Mail");
        m_file = findNode("File");
        ASSERT_NE(m_file, 0);
        // What building and opening the tree left in the recorder is dropped, so that a test can
        // count requests from zero.
        m_launcher.requests.clear();
        view()->GoToRoot(0);
        clearBoxes();
    }

    // Where `node` is drawn, in pixels of the control; fails the test when it cannot be hit.
    QPoint at(NodeId node)
    {
        float x = 0, y = 0;
        bool visible = false;
        view()->arx().GetNodePosition(node, &x, &y, &visible);
        // The position comes as fractions while the mouse handlers take whole pixels. The cut-off
        // point is the one hit-tested below, so the point returned is exactly the point checked.
        const QPoint p{int(x), int(y)};
        LONG hit = 0;
        Variant parent;
        view()->arx().HitTest(float(p.x()), float(p.y()), &hit, &parent);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; a missed
        // node marks the test as failed and the point is still returned.
        EXPECT_EQ(hit, node) << "node " << node << " not under (" << p.x() << "," << p.y() << ")";
        return p;
    }
    // A point of the control where no node is drawn.
    QPoint space()
    {
        // The point is fixed near the corner and relies on the layout leaving it free. A hit of 0
        // means no node, and a tree grown over the corner fails here.
        LONG hit = 0;
        Variant parent;
        view()->arx().HitTest(2, 2, &hit, &parent);
        EXPECT_EQ(hit, 0);
        return QPoint(2, 2);
    }
    // A whole gesture of press, one move and release. The move is sent even when `release` equals
    // `p`, so a plain click and a drag differ only in the distance covered.
    void click(QPoint p, QPoint release)
    {
        view()->onMouseDown(1, 0, p.x(), p.y());
        view()->onMouseMove(1, 0, release.x(), release.y());
        view()->onMouseUp(1, 0, release.x(), release.y());
    }
    void doubleClick(QPoint p)
    {
        // The control reports the second press as the double-click itself.
        click(p, p);
        // onDblClick takes no point, so in this sequence the node can only come from the click
        // made just before it. Leaving that click out would leave the view with an earlier
        // gesture's node.
        view()->onDblClick();
        view()->onMouseUp(1, 0, p.x(), p.y());
    }
    // Gives the control's whole value; the tests look at bit 64 alone, so other bits may be set
    // without disturbing them.
    LONG spotlightFlag(NodeId node) { return view()->arx().GetSpotlighted(node); }

    // Zero stands for no node, as it does in a hit test and in the view's lastNode().
    NodeId m_plain = 0, m_relative = 0, m_absolute = 0, m_mail = 0, m_file = 0;
    QString m_localFile;
};

TEST_F(ViewerViewTest, TheMessagePaneShowsTheUrlUnderThePointer)
{
    struct Case {
        const char* name;
        QPoint point;
        QString text;
    } cases[] = {
        {"no Tag", at(m_plain), QStringLiteral("This node does not have a URL")},
        {"relative Tag", at(m_relative), QStringLiteral("http://base.example/dir/page.html")},
        {"absolute Tag", at(m_absolute), QStringLiteral("https://x")},
        {"space", space(), QString()},
    };
    for (const Case& c : cases) {
        // A known text goes in before each move, so that no case can pass on what the one before
        // it left behind. Over space the text expected is empty.
        frame()->setMessageText(QStringLiteral("before"));
        view()->onMouseMove(0, 0, c.point.x(), c.point.y());
        EXPECT_EQ(frame()->nodeUrlText(), c.text) << c.name;
    }
}

TEST_F(ViewerViewTest, TwoPixelsAreAClickAndThreeADrag)
{
    // A copy, since the application goes on counting in its own counters. Only differences are
    // compared below, so the starting values do not matter.
    const qm::viewer::ClickCounters before = app().clickCounters();
    const QPoint p = at(m_plain);
    // Two pixels on both axes at once are still a click, though together they make 4. The limit is
    // therefore not on the sum of the two.
    click(p, p + QPoint(2, -2));
    EXPECT_FALSE(view()->isDrag());
    EXPECT_EQ(view()->lastNode(), m_plain);
    // Three pixels along one axis are enough for a drag, even with no movement on the other.
    click(p, p + QPoint(0, 3));
    EXPECT_TRUE(view()->isDrag());
    click(space(), space() + QPoint(3, 0));
    click(space(), space());
    // A press on space resets the last node to 0 instead of keeping the one pressed before.
    EXPECT_EQ(view()->lastNode(), 0);
    const qm::viewer::ClickCounters& after = app().clickCounters();
    // Of the four gestures, the first and last stay within two pixels and count as clicks, the
    // middle two as drags, and the last two also count as on space. A gesture on space thus adds
    // to two counters, which is why the three differences come to 6 and not 4.
    EXPECT_EQ(after.clicksToCenter - before.clicksToCenter, 2);
    EXPECT_EQ(after.clicksAndDrag - before.clicksAndDrag, 2);
    EXPECT_EQ(after.clicksOnSpace - before.clicksOnSpace, 2);
    EXPECT_EQ(after.doubleClicks - before.doubleClicks, 0);
}

TEST_F(ViewerViewTest, ADoubleClickOpensTheNodesUrlByItsKind)
{
    const qm::viewer::ClickCounters before = app().clickCounters();
    // On space: nothing opens and only the first click counts.
    doubleClick(space());
    EXPECT_TRUE(m_launcher.requests.empty());
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(app().clickCounters().clicksToCenter - before.clicksToCenter, 1);
    EXPECT_EQ(app().clickCounters().doubleClicks, before.doubleClicks);

    // Without URL: message 114.
    doubleClick(at(m_plain));
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].startsWith(u"This node does not have a related URL to open."))
        << boxes()[0].toStdString();
    EXPECT_TRUE(m_launcher.requests.empty());
    // The click total stays at 1, which is the click on space above, while the double-click total
    // goes from 0 to 1.
    EXPECT_EQ(app().clickCounters().doubleClicks - before.doubleClicks, 1);
    // Neither the release that ends the double-click nor its first press counts as a click.
    EXPECT_EQ(app().clickCounters().clicksToCenter - before.clicksToCenter, 1);
    clearBoxes();

    // "mailto:" and "file:" in any case go to the shell, the rest to the browser; offscreen both
    // end at the desktop's launcher, with the URL as the view made it.
    const std::pair<NodeId, const char*> cases[] = {
        {m_mail, "MAILTO:someone@quillmap.example"},
        {m_relative, "http://base.example/dir/page.html"},
        {m_absolute, "https://x"},
    };
    for (const auto& [node, url] : cases) {
        // Cleared in each turn, so that a size of 1 speaks for this node alone.
        m_launcher.requests.clear();
        doubleClick(at(node));
        ASSERT_EQ(m_launcher.requests.size(), 1u) << url;
        EXPECT_EQ(m_launcher.requests[0].target, QString::fromUtf8(url));
    }
    // One double-click on Plain and three in the loop make 4. The one without a URL counts as
    // well, the one on space does not.
    EXPECT_EQ(app().clickCounters().doubleClicks - before.doubleClicks, 4);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();

    // A file of this computer opens only after the user said Yes, as a "file:" address.
    writeFile(m_localFile, "text");
    // The file has to exist by now, because a link to a missing file brings another message and no
    // question. The answer is set afresh in each turn, and No goes first to show that the same
    // question then leaves the launcher untouched.
    for (const int answer : {plat::appfw::IDNO, plat::appfw::IDYES}) {
        m_launcher.requests.clear();
        clearBoxes();
        m_presenter.boxAnswers = {answer};
        doubleClick(at(m_file));
        ASSERT_EQ(boxes().size(), 1);
        EXPECT_EQ(boxes()[0], QStringLiteral("This link opens a file on this computer:\n%1\nDo "
                                             "you want to open it?")
                                  .arg(m_localFile));
        ASSERT_EQ(m_launcher.requests.size(), answer == plat::appfw::IDYES ? 1u : 0u);
        if (answer == plat::appfw::IDYES) {
            // The expected address is built from the path, so the capitals of the Tag's "FILE:" do
            // not reach the launcher. A web or mail address, by contrast, keeps its spelling.
            EXPECT_EQ(m_launcher.requests[0].target, QUrl::fromLocalFile(m_localFile).toString());
        }
    }
    clearBoxes();

    // A refused address: nothing more is shown by the view.
    m_launcher.answer = plat::shell::kLaunchFailed;
    m_launcher.requests.clear();
    clearBoxes();
    doubleClick(at(m_mail));
    // The failed launch is recorded too. Exactly one request means the view does not try a second
    // time.
    EXPECT_EQ(m_launcher.requests.size(), 1u);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
}

// A tree from elsewhere hands its links to the desktop: only web, FTP and mail addresses go;
// a local file after a question, never a program; a relative link is taken inside the tree's
// folder when the tree has no base, never against the viewer's working folder.
TEST_F(ViewerViewTest, ADoubleClickNeverHandsAProgramOrAStrangeSchemeToTheDesktop)
{
    // The tree gets a folder of its own below the scratch folder, so that a path resolved against
    // any other folder would show up in the target or the message.
    const QString folder = file("trees/deeper");
    QDir().mkpath(folder);
    const QString page = folder + QStringLiteral("/page.html");
    writeFile(page, "<p>");
    // A new tree with a single node takes the place of the one from SetUp. It is written without a
    // base, which leaves the tree's own folder as the starting point for relative links.
    startTree("Root");
    addChild(root(), "Link");
    writeTree(folder + QStringLiteral("/nobase.qmk"));
    ASSERT_EQ(open(folder + QStringLiteral("/nobase.qmk")), doc())
        << boxes().join(u'|').toStdString();
    const NodeId node = findNode("Link");
    ASSERT_NE(node, 0);
    view()->GoToRoot(0);

    // Opened and Asked end in one launcher request, Asked with a question before it. Refused,
    // Program and Missing end in one message each and no request.
    enum Seen { Opened, Asked, Refused, Program, Missing };
    struct Case {
        const char* url;
        Seen seen;
        QString target; // what reaches the launcher, or the path a message names
    };
    // Some pairs differ in a single detail. A mail address opens, but not with an attach field
    // behind it. "-e /bin/sh" and "--help" look like options, yet are taken as file names in the
    // tree's folder and reported missing there. Ten steps up must still end at /bin/sh and be
    // known as a program. Refused cases leave the target empty because their message quotes the
    // URL itself.
    const Case cases[] = {
        {"javascript:alert(1)", Refused, {}},
        {"vbscript:msgbox(1)", Refused, {}},
        {"data:text/html,<script>alert(1)</script>", Refused, {}},
        {"smb://server/share/x.exe", Refused, {}},
        {"ssh://host/", Refused, {}},
        {"telnet://host/", Refused, {}},
        {"mailto:ann@example.org?attach=/etc/passwd", Refused, {}},
        {"file:///bin/sh", Program, QStringLiteral("/bin/sh")},
        {"/bin/sh", Program, QStringLiteral("/bin/sh")},
        {"../../../../../../../../../../bin/sh", Program, QStringLiteral("/bin/sh")},
        {"-e /bin/sh", Missing, folder + QStringLiteral("/-e /bin/sh")},
        {"--help", Missing, folder + QStringLiteral("/--help")},
        {"page.html", Asked, QUrl::fromLocalFile(page).toString()},
        {"https://example.org/a b", Opened, QStringLiteral("https://example.org/a b")},
        {"HTTP://example.org/", Opened, QStringLiteral("HTTP://example.org/")},
        {"ftp://example.org/f", Opened, QStringLiteral("ftp://example.org/f")},
        {"mailto:ann@example.org", Opened, QStringLiteral("mailto:ann@example.org")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The same node gets each URL in turn in the loaded document, so the tree need not be
        // written and opened again for every case.
        ASSERT_EQ(data()->put_Tag(node, Bstr::fromUtf8(c.url)), S_OK);
        m_launcher.requests.clear();
        clearBoxes();
        // Yes stands ready in every case, not only for Asked. A link that wrongly led to the
        // question would then be launched, and the request count would show it.
        m_presenter.boxAnswers = {plat::appfw::IDYES};
        doubleClick(at(node));
        const bool launched = c.seen == Opened || c.seen == Asked;
        ASSERT_EQ(m_launcher.requests.size(), launched ? 1u : 0u);
        if (launched) {
            EXPECT_EQ(m_launcher.requests[0].target, c.target);
            // Even the local page goes out as an address, so the launcher is never asked for it in
            // another way.
            EXPECT_EQ(m_launcher.requests[0].kind,
                      plat::shell::RecordingLauncher::Request::Kind::Url);
        }
        // Joining the texts makes the exact comparisons below also prove that there was only one
        // box: a second would add a bar and its text.
        const QString said = boxes().join(u'|');
        switch (c.seen) {
        case Opened:
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
            break;
        case Asked:
            EXPECT_TRUE(said.startsWith(u"This link opens a file on this computer:"))
                << said.toStdString();
            break;
        case Refused:
            EXPECT_EQ(said, QStringLiteral("This link is not opened: %1\nOnly web, FTP and mail "
                                           "addresses and files on this computer open from a link.")
                                .arg(QString::fromUtf8(c.url)));
            break;
        case Program:
            EXPECT_EQ(said, QStringLiteral("This link names a program, and programs are never "
                                           "started from a link:\n%1")
                                .arg(c.target));
            break;
        case Missing:
            EXPECT_EQ(said,
                      QStringLiteral("The file this link names does not exist:\n%1").arg(c.target));
            break;
        }
    }
}

TEST_F(ViewerViewTest, SpotlightingMarksTextOrSecondTextAndClears)
{
    qm::viewer::CSpotlightBar* bar = frame()->spotlightBar();
    ASSERT_NE(bar, nullptr);
    // Plain has "xABCx" in its second text only. The mark shows that this text is searched, that
    // case is ignored and that a match may lie inside a word. Setting the text is enough to start
    // the search.
    bar->edit()->setText(QStringLiteral("abc"));
    EXPECT_EQ(spotlightFlag(m_plain) & 64, 64);
    EXPECT_EQ(spotlightFlag(m_relative) & 64, 0);
    // A new text replaces the old search: the root is marked and Plain loses its mark.
    bar->edit()->setText(QStringLiteral("ROOT"));
    EXPECT_EQ(spotlightFlag(root()) & 64, 64);
    EXPECT_EQ(spotlightFlag(m_plain) & 64, 0);
    // The six nodes are the root and its five children. The part after the comma is there only
    // while something is marked.
    EXPECT_EQ(doc()->StatusText().value_or(QString()), u"6 nodes, 1 spotlighted");
    bar->edit()->clear();
    for (NodeId n : {root(), m_plain, m_relative, m_absolute, m_mail, m_file})
        EXPECT_EQ(spotlightFlag(n) & 64, 0) << n;
    EXPECT_EQ(doc()->StatusText().value_or(QString()), u"6 nodes");
}

// The keys a person edits the spotlight box with edit the box: those the frame's table holds
// (the clipboard keys and Undo) reach it through their commands, the others directly.
TEST_F(ViewerViewTest, TheSpotlightBoxTakesItsEditingKeys)
{
    QLineEdit* box = frame()->spotlightBar()->edit();
    frame()->show();
    QApplication::setActiveWindow(frame());
    // The keys held in the frame's table act on the box only while it has the focus, so the window
    // is shown and made active before this.
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("xABCx"));
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    // The steps form one chain, each starting from what the last one left. Home and Delete take
    // the first x, End and Backspace the last, which leaves "ABC". Cut empties the box, Undo
    // brings "ABC" back still selected, and End drops the selection so that Paste adds to the text
    // instead of replacing it, giving "ABCABC".
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        const char* selected;
    } steps[] = {
        {Qt::Key_Home, none, "xABCx", ""}, {Qt::Key_Delete, none, "ABCx", ""},
        {Qt::Key_End, none, "ABCx", ""},   {Qt::Key_Backspace, none, "ABC", ""},
        {Qt::Key_Left, none, "ABC", ""},   {Qt::Key_A, ctrl, "ABC", "ABC"},
        {Qt::Key_C, ctrl, "ABC", "ABC"},   {Qt::Key_X, ctrl, "", ""},
        {Qt::Key_Z, ctrl, "ABC", "ABC"},   {Qt::Key_End, none, "ABC", ""},
        {Qt::Key_V, ctrl, "ABCABC", ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        QTest::keyClick(box, step.key, step.modifiers);
        EXPECT_EQ(box->text(), QString::fromLatin1(step.text));
        EXPECT_EQ(box->selectedText(), QString::fromLatin1(step.selected));
    }
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ABC"));
}

TEST_F(ViewerViewTest, LongAndShortTexts)
{
    plat::appfw::CommandRouter& router = frame()->router();
    auto painter = view()->arx().GetPainter().as<arbrix::IArPainterStandard>();
    ASSERT_TRUE(painter);
    ASSERT_TRUE(router.execute(qm::viewer::kCmdLongText));
    // Both start at -1, a value not expected below, so a call that leaves them unwritten cannot
    // pass.
    LONG mode = -1, maxChars = -1;
    painter->get_TextSizeMode(&mode);
    painter->get_MaxChars(&maxChars);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(maxChars, 50);
    // The update fills in the state that a menu or button would show. The command for the current
    // mode has to carry the check, first for long texts and then for short ones.
    plat::appfw::CmdUI longUi(qm::viewer::kCmdLongText);
    router.update(longUi);
    EXPECT_TRUE(longUi.isEnabled());
    EXPECT_EQ(longUi.check(), 1);
    ASSERT_TRUE(router.execute(qm::viewer::kCmdShortText));
    painter->get_TextSizeMode(&mode);
    EXPECT_EQ(mode, 2);
    EXPECT_FALSE(view()->isLongText());
    plat::appfw::CmdUI shortUi(qm::viewer::kCmdShortText);
    router.update(shortUi);
    EXPECT_EQ(shortUi.check(), 1);
}

TEST_F(ViewerViewTest, GoToRootPlacesTheRootByLayout)
{
    QWidget* control = view()->arx().widget();
    ASSERT_NE(control, nullptr);
    // The frame changes by what the control lacks, so bars and borders keep their size. With a
    // control of 380 by 250, for example, the frame grows by 20 and 50.
    frame()->resize(frame()->size() + QSize(400, 300) - control->size());
    // The points below are worked out for exactly this size, so the test stops here if the frame
    // could not reach it.
    ASSERT_EQ(control->size(), QSize(400, 300));
    // In a control of 400 by 300 the root is always at half the width, 200. Style 0 puts it at
    // half the height, 150, style 1 at three quarters, 225, and style 3 at one quarter, 75.
    struct Case {
        LONG style;
        QPoint point;
    } cases[] = {{0, {200, 150}}, {1, {200, 225}}, {3, {200, 75}}};
    for (const Case& c : cases) {
        view()->arx().SetLayoutStyle(c.style);
        ASSERT_TRUE(frame()->router().execute(qm::viewer::kCmdGoToRoot)) << c.style;
        float x = 0, y = 0;
        bool visible = false;
        view()->arx().GetNodePosition(root(), &x, &y, &visible);
        // One pixel of play allows for fractions and rounding in the placement.
        EXPECT_NEAR(x, c.point.x(), 1.0) << c.style;
        EXPECT_NEAR(y, c.point.y(), 1.0) << c.style;
    }
}

TEST_F(ViewerViewTest, PrintWritesOnePageAndPrintViewDrawsTheTree)
{
    // No printer: the job asks for a PDF file.
    m_presenter.fileAnswers.push_back(file("tree.pdf"));
    // The command asks for the file name while it runs, so the answer has to be queued before it.
    ASSERT_TRUE(frame()->router().execute(qm::viewer::kCmdFilePrint));
    const QByteArray pdf = qmtest::readBytes(file("tree.pdf"));
    ASSERT_TRUE(pdf.startsWith("%PDF")) << boxes().join(u'|').toStdString();
    // The character after "/Page" is part of each search because "/Type /Pages", the node that
    // lists a PDF's pages, would otherwise be counted too.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page>") +
                  pdf.count("/Type /Page "),
              1);

    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The canvas lives in a block of its own so that it is gone before the pixels of `page`
        // are read.
        plat::gdi::Canvas canvas(&page, 96, 96, DT_RASPRINTER);
        plat::appfw::PrintInfo info;
        view()->onPrint(canvas, info);
    }
    // Counts the pixels that are no longer white. More than 100 of the 120000 rules out an empty
    // page without tying the test to a font or an exact layout.
    int drawn = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            drawn += page.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(drawn, 100);
}

TEST_F(ViewerViewTest, TheCommandsThatNeedATreeAreOffWithoutOne)
{
    plat::appfw::CommandRouter& router = frame()->router();
    // The commands are first shown to be on with a tree, otherwise finding them off afterwards
    // would prove nothing.
    for (unsigned id :
         {qm::viewer::kCmdGoToRoot, qm::viewer::kCmdLongText, qm::viewer::kCmdShortText,
          qm::viewer::kCmdFilePrint, qm::viewer::kExplainSpotlighting})
        EXPECT_TRUE(router.isEnabled(id)) << id;
    doc()->deleteContents();
    for (unsigned id :
         {qm::viewer::kCmdGoToRoot, qm::viewer::kCmdLongText, qm::viewer::kCmdShortText,
          qm::viewer::kCmdFilePrint, qm::viewer::kExplainSpotlighting})
        EXPECT_FALSE(router.isEnabled(id)) << id;
    EXPECT_TRUE(router.isEnabled(qm::viewer::kLogoButton));
    EXPECT_EQ(doc()->StatusText().value_or(QString()), u"No file opened");
}

TEST_F(ViewerViewTest, TheSpotlightBarHoldsTheBoxAndTheLogo)
{
    qm::viewer::CSpotlightBar* bar = frame()->spotlightBar();
    QToolBar* toolBar = frame()->toolBar();
    ASSERT_NE(toolBar, nullptr);
    // The widths follow the average character width of the bar's font, so the checks below are
    // written in it and hold for other fonts.
    const int w = bar->averageCharWidth();
    QWidget* room = frame()->toolBarSeparatorWidget(qm::viewer::kSpotlightEdit);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->width(), 27 * w);
    EXPECT_EQ(bar->edit()->parentWidget(), room);
    EXPECT_EQ(bar->edit()->geometry().left(), 2 * w + 1);
    // The box keeps the same margin on both sides. With w = 6 the room is 162 wide, the margin 13
    // and the box 162 - 26 = 136.
    EXPECT_EQ(bar->edit()->geometry().width(), 27 * w - 2 * (2 * w + 1));
    for (unsigned id : {32788u, 32789u}) {
        QWidget* gap = frame()->toolBarSeparatorWidget(id);
        ASSERT_NE(gap, nullptr) << id;
        EXPECT_EQ(gap->width(), 5 * w) << id;
    }
    toolBar->resize(700, toolBar->height());
    // At a width of 700 the logo starts at 612 and covers 87 pixels up to 698, which leaves one
    // column free at the right edge.
    EXPECT_EQ(bar->logo()->geometry(), QRect(700 - 88, 1, 87, toolBar->height()));

    // The logo opens the home page through the browser.
    m_launcher.requests.clear();
    bar->logo()->click();
    ASSERT_EQ(m_launcher.requests.size(), 1u);
    EXPECT_TRUE(m_launcher.requests[0].target.contains(u"quillmap.example"))
        << m_launcher.requests[0].target.toStdString();
}

TEST_F(ViewerViewTest, TheBoxsEditCommandsActOnlyWhenItHasTheFocus)
{
    qm::viewer::CSpotlightBar* bar = frame()->spotlightBar();
    plat::appfw::CommandRouter& router = frame()->router();
    frame()->show();
    frame()->activateWindow();
    // Activation and focus arrive as events, so they are let through before the test relies on
    // them.
    QCoreApplication::processEvents();
    bar->edit()->setText(QStringLiteral("Relative"));
    bar->edit()->selectAll();
    view()->setFocus();
    // All the text is selected, so Cut has something to take; it is off only because the view has
    // the focus.
    EXPECT_FALSE(router.isEnabled(qm::viewer::kCmdEditCut));
    bar->edit()->setFocus();
    QCoreApplication::processEvents();
    // Some platforms give a test window no focus. The rest cannot be tried there, so the test is
    // skipped and not failed.
    if (!bar->edit()->hasFocus())
        GTEST_SKIP() << "the platform gives no focus";
    ASSERT_TRUE(router.isEnabled(qm::viewer::kCmdEditCut));
    ASSERT_TRUE(router.execute(qm::viewer::kCmdEditCut));
    EXPECT_EQ(bar->edit()->text(), QString());
    // Cutting changes the text like typing does, so the search runs again and the mark goes. Paste
    // brings both back.
    EXPECT_EQ(spotlightFlag(m_relative) & 64, 0);
    ASSERT_TRUE(router.isEnabled(qm::viewer::kCmdEditPaste));
    ASSERT_TRUE(router.execute(qm::viewer::kCmdEditPaste));
    EXPECT_EQ(bar->edit()->text(), u"Relative");
    EXPECT_EQ(spotlightFlag(m_relative) & 64, 64);
    // Undo takes back the paste alone. It ends at the empty box that Cut left, and the mark
    // follows the text once more.
    ASSERT_TRUE(router.isEnabled(qm::viewer::kCmdEditUndo));
    ASSERT_TRUE(router.execute(qm::viewer::kCmdEditUndo));
    EXPECT_EQ(bar->edit()->text(), QString());
    EXPECT_EQ(spotlightFlag(m_relative) & 64, 0);
}

} // namespace

namespace {

TEST_F(ViewerViewTest, TheFrameShowsTitleAndCountsOnlyWithAFileAndAnswersWhetherItHasOne)
{
    // The panes are brought up to date by this call, so it comes before reading the counts here
    // and again after the document is emptied. The title is checked without it and has to follow
    // the document by itself.
    frame()->updateControlBars();
    ASSERT_NE(frame()->pane(qm::viewer::kNodesPane), nullptr);
    EXPECT_EQ(frame()->pane(qm::viewer::kNodesPane)->text(), u"6 nodes");
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("tree.qmk - ") + frame()->frameTitle());
    EXPECT_TRUE(frame()->OnIsOpened(file("tree.qmk")));
    EXPECT_FALSE(frame()->OnIsOpened(file("other.qmk")));

    // Explaining spotlighting shows message 110.
    ASSERT_TRUE(frame()->router().execute(qm::viewer::kExplainSpotlighting));
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].startsWith(u"To spotlight, enter the text")) << boxes()[0].toStdString();

    doc()->deleteContents();
    EXPECT_EQ(frame()->windowTitle(), frame()->frameTitle());
    frame()->updateControlBars();
    EXPECT_EQ(frame()->pane(qm::viewer::kNodesPane)->text(), u"No file opened");
    // The same path is no longer reported as opened, so the answer depends on the loaded document
    // and not on the file being there.
    EXPECT_FALSE(frame()->OnIsOpened(file("tree.qmk")));
}

// The bundled sample is the first tree a user meets: a word typed into the spotlight box marks
// the nodes that hold it, and the marks are drawn.
class ViewerSampleTest : public qmtest::DocViewTest {};

TEST_F(ViewerSampleTest, TypingAWordSpotlightsItInTheBundledSample)
{
    ASSERT_EQ(open(QStringLiteral(QM_SOURCE_DIR "/data/sample.qmk")), doc())
        << boxes().join(u'|').toStdString();
    view()->GoToRoot(0);
    qm::viewer::CSpotlightBar* bar = frame()->spotlightBar();
    QWidget* control = view()->arx().widget();
    ASSERT_NE(control, nullptr);
    // Replaces the box's text by key presses, lets waiting events run and returns a picture of the
    // control. The spotlight box is not in that picture, so two pictures differ by what the tree
    // shows and not by the text typed. With an empty text it only clears the box.
    const auto typed = [&](const QString& text) {
        bar->edit()->selectAll();
        QTest::keyClick(bar->edit(), Qt::Key_Backspace);
        QTest::keyClicks(bar->edit(), text);
        QCoreApplication::processEvents();
        return control->grab().toImage();
    };
    // A word no node holds marks nothing; one the root holds marks it and shows the mark.
    const QImage nothing = typed(QStringLiteral("zzz"));
    EXPECT_FALSE(doc()->StatusText().value_or(QString()).contains(u"spotlighted"));
    const QImage kitchen = typed(QStringLiteral("kitchen"));
    EXPECT_EQ(view()->arx().GetSpotlighted(root()) & 64, 64);
    EXPECT_TRUE(doc()->StatusText().value_or(QString()).endsWith(u"spotlighted"))
        << doc()->StatusText().value_or(QString()).toStdString();
    // Images of different size would also be unequal, so the sizes are compared first; a
    // difference must then lie in the pixels.
    ASSERT_EQ(nothing.size(), kitchen.size());
    EXPECT_TRUE(nothing != kitchen) << "the spotlight mark is not drawn";
    // Clearing the box takes the mark away again.
    EXPECT_EQ(typed(QString()), nothing);
}

} // namespace
