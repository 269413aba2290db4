// SPDX-License-Identifier: MIT
// Publishing through the studio's wizard on a real document: the files and pages a publish
// writes to a folder or an FTP server, the page builders and the wizard's rules.
#include "studio/app/publish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include "hostcommon/fileutils.h"
#include "platform/appfw/resources.h"
#include "platform/fs/systemerror.h"
#include "studio/dialogs/publishwizard.h"
#include "studio/data/settings.h"
#include "studio/dialogs/publishtransfer.h"
#include "tests/platform/scratch.h"
#include "tests/studio/studiosession.h"
#include "tests/studio/dialogs/publishftpserver.h"

namespace {

namespace fs = std::filesystem;
using plat::appfw::PSWIZB_BACK;
using plat::appfw::PSWIZB_FINISH;
using plat::appfw::PSWIZB_NEXT;
using qm::studio::CPublishDestinationPage;
using qm::studio::CPublishPrototypesPage;
using qm::studio::CPublishWizardDlg;
using qm::studio::PublishDestination;
using qm::studio::PublishTransfer;
using qmtest::filesUnder;
using qmtest::q;
using qmtest::ScratchDir;

// A folder copy that notes the name of every file it sends, in order.
class RecordingFolderTransfer : public qm::studio::FolderTransfer {
public:
    // The list is held by reference, so it must outlive the transfer. The fixture passes its own
    // member, which lasts for the whole test.
    explicit RecordingFolderTransfer(std::vector<std::string>& sent)
        : m_sent(sent)
    {}

protected:
    // The name is taken from the target, so a renamed file is noted as it is published, such as
    // Tree_readme.txt for readme.txt. It is noted before the copy, so a file whose copy fails is
    // in the list as well.
    bool PutFile(const QString& source, const QString& target, const Step& step) override
    {
        m_sent.push_back(qm::GetFileNamePart(target).toStdString());
        return FolderTransfer::PutFile(source, target, step);
    }

private:
    std::vector<std::string>& m_sent;
};

QAbstractButton* button(plat::appfw::WizardPage& page, int id)
{
    // The cast gives null when the control is not a button, and the tests use the result
    // unchecked, so the id must belong to a button of that page.
    return qobject_cast<QAbstractButton*>(page.item(id));
}

QLineEdit* field(plat::appfw::WizardPage& page, int id)
{
    return qobject_cast<QLineEdit*>(page.item(id));
}

class PublishTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings and the password live outside the fixture and outlast a test. Both are
        // reset before the session starts, so that the choices of one test don't become the
        // starting state of the next.
        qm::studio::settings() = qm::studio::StudioSettings{};
        qm::studio::publishPassword().clear();
        ASSERT_TRUE(s.start());
        data = s.world.scratch().path() / "data";
        fs::create_directories(data / "applet");
        fs::create_directories(data / "support");
        // The contents are short and distinct, so a test can tell from the bytes that each script
        // arrived under its own name.
        ScratchDir::write(data / "applet/a.js", "inflate();");
        ScratchDir::write(data / "applet/b.js", "tree();");
        ScratchDir::write(data / "support/readme.txt", "read me");
        writeTemplates();
        site = s.world.scratch().path() / "site";
        temp = s.world.scratch().path() / "temp";
        fs::create_directories(temp);
        // Temporary files now land in a folder of the test's own, which lets a test prove by
        // listing it that no built page was left behind.
        qputenv("TMPDIR", QFile::encodeName(q(temp)));
    }
    // The environment belongs to the process, so the path into this test's scratch folder must not
    // stay set once the test is over.
    void TearDown() override { qunsetenv("TMPDIR"); }

    // Templates that show each replacement.
    void writeTemplates() const
    {
        // The brackets make the target visible even when it is empty: "[]" means replaced by
        // nothing, while "[$TARGET]" means not replaced at all.
        ScratchDir::write(data / "support/sample.html", "S $SAMPLE $MACNE [$TARGET]");
        ScratchDir::write(data / "support/netmac.html", "N $SAMPLE $MACNE [$TARGET]");
        ScratchDir::write(data / "support/frameset.html", "F $SAMPLE");
    }

    // Saves the document as `name` in a folder of its own.
    void saveAs(const std::string& name)
    {
        // A folder apart from the data and the site keeps the saved document out of the listings
        // that the tests compare.
        const fs::path folder = s.world.scratch().path() / "docs";
        fs::create_directories(folder);
        // A failed assertion here leaves this helper but not the test that called it, which goes
        // on with the failure recorded.
        ASSERT_TRUE(s.doc->doSave(q(folder / name)));
    }

    // Runs Publish with `drive` working the wizard once it shows; answers whether the command
    // ended normally. The transfers are folder copies that note what they send and FTP
    // transfers to the test's server.
    bool publish(const std::function<void(CPublishWizardDlg&)>& drive)
    {
        qm::studio::PublishTransferFactoryOverride factory(
            [this](const PublishDestination& d) -> std::unique_ptr<PublishTransfer> {
                // A destination is noted when the command asks for a transfer, so an empty list
                // after a publish means that it never got that far.
                destinations.push_back(d);
                if (d.type == 0)
                    return std::make_unique<RecordingFolderTransfer>(sent);
                // The port comes from the test's server, not from the destination, which lets the
                // wizard's fields hold a plain host name or address.
                return std::make_unique<qm::studio::FtpTransfer>(d.host, d.user, d.password,
                                                                 qmtest::ftpServer().port());
            });
        bool shown = false;
        QTimer timer;
        // The command blocks while its wizard is open, so the wizard has to be worked from inside
        // the event loop. A timer with interval zero fires whenever that loop has nothing else to
        // do.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // The cast gives null while no modal window is up or while it is another kind of
            // dialog; the tick then does nothing and a later one tries again.
            auto* wizard = dynamic_cast<CPublishWizardDlg*>(QApplication::activeModalWidget());
            if (!wizard || shown)
                return;
            // Set before the drive runs, so that any later tick returns early and the wizard is
            // worked once.
            shown = true;
            drive(*wizard);
            // A drive that doesn't finish the wizard amounts to Cancel. Without this the modal
            // loop would go on and the test would hang.
            if (wizard->isVisible())
                wizard->reject();
        });
        timer.start();
        const bool ran = s.frame->router().execute(qm::studio::kCmdPublish);
        // Catches a command that ended before its wizard, in which case the drive never ran. Tests
        // that expect such an end call the router directly instead of this helper.
        EXPECT_TRUE(shown);
        return ran;
    }

    // Fills the samples page and goes on to the destination page.
    static void choose(CPublishWizardDlg& w, bool pages, int frameType, int target)
    {
        CPublishPrototypesPage& p = w.samplesPage();
        // A click toggles, so it is made only when the box differs from what is wanted, whatever
        // state the page opened in.
        if (button(p, 1047)->isChecked() != pages)
            button(p, 1047)->click();
        if (pages) {
            // The frame type goes first because 1150 and 1151 are enabled only while 1147 is
            // checked, and a click on a disabled button does nothing. Frame type 1 with target 2
            // clicks 1147, then 1150.
            button(p, frameType ? 1147 : 1146)->click();
            // Targets 0 to 3 are the consecutive ids 1148 to 1151, so a target outside that range
            // would reach some other control or none.
            button(p, 1148 + target)->click();
        }
        w.pressButton(QWizard::NextButton);
    }
    static void toFolder(CPublishWizardDlg& w, const QString& folder)
    {
        CPublishDestinationPage& d = w.destinationPage();
        button(d, 1030)->click();
        field(d, 1040)->setText(folder);
        w.pressButton(QWizard::FinishButton);
    }
    static void toFtp(CPublishWizardDlg& w, const QString& user, const QString& directory)
    {
        CPublishDestinationPage& d = w.destinationPage();
        button(d, 1031)->click();
        // The blanks around the address are deliberate: the test expects the destination to hold
        // the bare 127.0.0.1.
        field(d, 1032)->setText(QStringLiteral(" 127.0.0.1\t"));
        field(d, 1037)->setText(user);
        field(d, 1038)->setText(QStringLiteral("secret"));
        field(d, 1034)->setText(directory);
        w.pressButton(QWizard::FinishButton);
    }

    qmtest::StudioSession s;
    fs::path data;
    fs::path site;
    fs::path temp;
    // Names pile up over several publishes, so a test that compares the order clears the list
    // before each run.
    std::vector<std::string> sent;
    // Not cleared between publishes of one test; the last entry is the latest publish.
    std::vector<PublishDestination> destinations;
};

// Each row saves the document under a new name, publishes it to an emptied site and checks the
// order of sending, the files that arrived and the text of chosen pages. The rows share one
// session, so the wizard's choices carry over from row to row.
TEST_F(PublishTest, PublishToAFolderThroughTheWizard)
{
    struct Row {
        const char* title;
        bool pages;
        int frameType;
        int target;
        // The names in the order they must be sent: scripts, support file, pages, and the document
        // last.
        std::vector<std::string> sent;
        std::map<std::string, std::string> pageTexts;
        // Defaulted so that rows with their templates in place can leave it out.
        bool templatesMissing = false;
    };
    const std::vector<std::string> scripts = {"a.js", "b.js"};
    // Puts the two scripts in front of the row's own names, since they lead every publish here.
    auto files = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = scripts;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // Support files and pages take the document's name and an underscore, but a name that already
    // ends in one gets no second: Tree gives Tree_readme.txt, x_ gives x_readme.txt. The frameset
    // page appears just in the rows with frame type 1.
    const Row rows[] = {
        {"Tree.qmk",
         true,
         0,
         0,
         files({"Tree_readme.txt", "Tree.html", "Tree_netmac.html", "Tree.qmk"}),
         {{"Tree.html", "S Tree Tree_netmac []"}, {"Tree_netmac.html", "N Tree $MACNE []"}}},
        // No page is built, so the missing templates are never read.
        {"Tree.qmk", false, 1, 0, files({"Tree_readme.txt", "Tree.qmk"}), {}, true},
        {"x_.qmk", false, 0, 0, files({"x_readme.txt", "x_.qmk"}), {}},
        {"My Tree.qmk",
         true,
         1,
         2,
         files({"My Tree_readme.txt", "My Tree.html", "My Tree_netmac.html",
                "My Tree_frameset.html", "My Tree.qmk"}),
         {{"My Tree.html", "S My Tree My%20Tree_netmac [TheOtherFrame]"},
          {"My Tree_frameset.html", "F My%20Tree"}}},
        // The links of both pages reach their files whatever the name holds.
        {"T#1? 5%.qmk",
         true,
         1,
         0,
         files({"T#1? 5%_readme.txt", "T#1? 5%.html", "T#1? 5%_netmac.html",
                "T#1? 5%_frameset.html", "T#1? 5%.qmk"}),
         {{"T#1? 5%.html", "S T#1? 5% T%231%3F%205%25_netmac []"},
          {"T#1? 5%_frameset.html", "F T%231%3F%205%25"}}},
        // The placeholders are replaced in turn: the name's "$TARGET" becomes the target too.
        {"$TARGET.qmk",
         true,
         0,
         1,
         files({"$TARGET_readme.txt", "$TARGET.html", "$TARGET_netmac.html", "$TARGET.qmk"}),
         {{"$TARGET.html", "S _self _self_netmac [_self]"},
          {"$TARGET_netmac.html", "N _self $MACNE [_self]"}}},
        {"a&b.qmk",
         true,
         1,
         3,
         files({"a&b_readme.txt", "a&b.html", "a&b_netmac.html", "a&b_frameset.html", "a&b.qmk"}),
         {{"a&b.html", "S a&amp;b a&amp;b_netmac [_top]"}, {"a&b_frameset.html", "F a&amp;b"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.title) + (row.pages ? " pages" : " no pages"));
        // The folder itself goes too, not just its contents, so each row also shows that the
        // publish creates a site that doesn't exist.
        fs::remove_all(site);
        sent.clear();
        // Written again for each row because a row may have deleted them; the rows after the
        // second one need them back.
        writeTemplates();
        if (row.templatesMissing)
            for (const char* name : {"sample.html", "netmac.html", "frameset.html"})
                fs::remove(data / "support" / name);
        // The document must be saved and unmodified before the command, or Publish would first ask
        // whether to save it.
        saveAs(row.title);
        EXPECT_TRUE(publish([&](CPublishWizardDlg& w) {
            choose(w, row.pages, row.frameType, row.target);
            toFolder(w, q(site));
        }));
        EXPECT_EQ(sent, row.sent);
        const auto published = filesUnder(site);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : published)
            names.push_back(name);
        std::vector<std::string> expected = row.sent;
        // The listing is ordered by name and the sending order is not, so the expected names are
        // sorted before the two are compared.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        // Looking up a missing name would throw and hide the clearer mismatch above, so an empty
        // site skips these checks.
        if (!names.empty()) {
            EXPECT_EQ(published.at("a.js"), "inflate();");
            EXPECT_EQ(published.at("b.js"), "tree();");
        }
        for (const auto& [name, text] : row.pageTexts)
            EXPECT_EQ(published.count(name) ? published.at(name) : "<missing>", text) << name;
        EXPECT_TRUE(s.world.boxTexts().isEmpty()) << s.world.boxTexts().join(u'|').toStdString();
        // The pages were built in the temporary folder and went with their sending.
        EXPECT_TRUE(filesUnder(temp).empty());
    }
    // The destination was the folder typed, made full; the settings kept the choices.
    ASSERT_FALSE(destinations.empty());
    // These values come from the last row, a&b.qmk, whose target is 3; a row added at the end
    // changes what is expected here.
    EXPECT_EQ(destinations.back().type, 0);
    EXPECT_EQ(destinations.back().directory, q(site));
    EXPECT_EQ(qm::studio::settings().appletWindowParam, 3);
    EXPECT_EQ(qm::studio::settings().remoteDirectory, q(site));
}

// Calls the page builders directly, without the wizard, so that targets the wizard can't produce
// can be tried too.
TEST_F(PublishTest, PageBuilders)
{
    struct Row {
        QString name;
        bool netmac;
        int target;
        std::string text;
    };
    // Targets 7 and -1 lie outside 0 to 3 and leave $TARGET standing. In the netmac address the
    // name is percent-encoded and the result escaped for the markup: a space becomes %20 and <
    // becomes %3C, while & is not percent-encoded and ends as &amp;.
    const Row rows[] = {
        {QStringLiteral("T"), false, 0, "S T T_netmac []"},
        {QStringLiteral("T"), false, 1, "S T T_netmac [_self]"},
        {QStringLiteral("T"), true, 2, "N T $MACNE [TheOtherFrame]"},
        {QStringLiteral("T"), false, 3, "S T T_netmac [_top]"},
        {QStringLiteral("T"), true, 7, "N T $MACNE [$TARGET]"},
        {QStringLiteral("T"), false, -1, "S T T_netmac [$TARGET]"},
        // Pages are UTF-8; the name cannot break the markup, spaces stay as they are; the netmac
        // page's address is a URL.
        {QStringLiteral("B\u00e4ume <\"a\" & 'b'>"), false, 0,
         "S B\xc3\xa4ume &lt;&quot;a&quot; &amp; &#39;b&#39;&gt; "
         "B%C3%A4ume%20%3C%22a%22%20&amp;%20&#39;b&#39;%3E_netmac []"},
        {QStringLiteral("a#b?c%d:e\\f"), false, 0,
         "S a#b?c%d:e\\f a%23b%3Fc%25d%3Ae%5Cf_netmac []"},
    };
    // One file serves every row. The whole text is compared, so a write that left part of the
    // longer page before it would show.
    const fs::path page = temp / "page.html";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString() + " " + std::to_string(row.target));
        qm::studio::WritePublishPage(row.name, q(page), row.netmac, row.target);
        EXPECT_EQ(ScratchDir::read(page), row.text);
    }
    // The frameset builder puts the name in as given: %20 does not turn into %2520. Encoding is
    // therefore the caller's part.
    qm::studio::WriteFramesetPage(QStringLiteral("My%20Tree"), q(page));
    EXPECT_EQ(ScratchDir::read(page), "F My%20Tree");
    EXPECT_EQ(qm::studio::PublishedName(QStringLiteral("Tree.qmk")), QStringLiteral("Tree"));
    EXPECT_EQ(qm::studio::PublishedName(QStringLiteral("Tree")), QStringLiteral("Tree"));
    // The extension is matched by case, so .QMK counts as part of the name and stays.
    EXPECT_EQ(qm::studio::PublishedName(QStringLiteral("Tree.QMK")), QStringLiteral("Tree.QMK"));
    // A template that cannot be read is the framework's file error, naming it.
    fs::remove(data / "support/netmac.html");
    try {
        qm::studio::WritePublishPage(QStringLiteral("T"), q(page), true, 0);
        ADD_FAILURE() << "no exception";
    } catch (const plat::appfw::FileException& e) {
        // Code 2 is the system's "no such file" error.
        EXPECT_EQ(e.systemCode(), 2u);
        EXPECT_EQ(e.path(), (data / "support/netmac.html").string());
    }
}

// A file that cannot be read ends the publish with its message: nothing is published and no
// temporary page is left.
TEST_F(PublishTest, AMissingSupportFileEndsThePublish)
{
    fs::remove(data / "support/readme.txt");
    saveAs("Tree.qmk");
    fs::create_directories(site);
    // An older copy at the destination shows whether the failed publish touched anything: it must
    // keep its bytes.
    ScratchDir::write(site / "Tree.qmk", "old");
    EXPECT_FALSE(publish([&](CPublishWizardDlg& w) {
        // Pages and frames are asked for so that the check of the temporary folder covers a
        // publish that has pages to build.
        choose(w, true, 1, 0);
        toFolder(w, q(site));
    }));
    EXPECT_EQ(s.world.boxTexts(),
              QStringList{QString::fromStdString(plat::fs::systemErrorText(ENOENT))});
    // Not even a.js is there, although it goes first in a publish that succeeds.
    EXPECT_EQ(filesUnder(site), (std::map<std::string, std::string>{{"Tree.qmk", "old"}}));
    EXPECT_TRUE(filesUnder(temp).empty());
}

// Publish saves first: a document never saved or modified asks 267; anything but a save that
// succeeds ends the command before the wizard.
TEST_F(PublishTest, SavesBeforePublishing)
{
    const QString question = plat::appfw::loadString(267);
    // Answering No ends the command normally, so the router still reports true; only the wizard is
    // left out.
    s.world.presenter.boxAnswers = {plat::appfw::IDNO};
    EXPECT_TRUE(s.frame->router().execute(qm::studio::kCmdPublish));
    // No file answer is queued, which makes the save dialog act as cancelled. The document still
    // has no path afterwards.
    s.world.presenter.boxAnswers = {plat::appfw::IDYES}; // and the save dialog is cancelled
    EXPECT_TRUE(s.frame->router().execute(qm::studio::kCmdPublish));
    EXPECT_EQ(s.world.boxTexts(), QStringList({question, question}));
    EXPECT_TRUE(destinations.empty());
    EXPECT_TRUE(s.doc->pathName().isEmpty());

    // Yes with a name saves, then the wizard runs; its Cancel changes no setting.
    s.world.presenter.boxAnswers = {plat::appfw::IDYES};
    const fs::path saved = s.world.scratch().path() / "Saved.qmk";
    s.world.presenter.fileAnswers = {q(saved)};
    // A copy, not a reference: the comparison below needs the values from before the wizard ran.
    const qm::studio::StudioSettings before = qm::studio::settings();
    // This drive never presses Finish, so the helper rejects the wizard once it returns. What is
    // typed here must then reach neither the settings nor the stored password.
    publish([&](CPublishWizardDlg& w) {
        choose(w, false, 1, 1);
        // The page speaks of folders, as this platform does.
        EXPECT_EQ(button(w.destinationPage(), 1030)->text(),
                  QStringLiteral("&Copy the files to a folder"));
        QStringList labels;
        for (const QLabel* l : w.destinationPage().findChildren<QLabel*>())
            labels << l->text();
        EXPECT_TRUE(labels.contains(QStringLiteral("&Folder:"))) << labels.join(u'|').toStdString();
        button(w.destinationPage(), 1030)->click();
        field(w.destinationPage(), 1040)->setText(QStringLiteral("/elsewhere"));
        field(w.destinationPage(), 1038)->setText(QStringLiteral("pw"));
    });
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_TRUE(destinations.empty());
    const qm::studio::StudioSettings& after = qm::studio::settings();
    EXPECT_EQ(after.needSamplePage, before.needSamplePage);
    EXPECT_EQ(after.publishDestinationType, before.publishDestinationType);
    EXPECT_EQ(after.remoteDirectory, before.remoteDirectory);
    EXPECT_EQ(qm::studio::publishPassword(), QString());
}

// Over FTP with the user whose login directory is /pub: an empty directory publishes to the
// server's root, a relative one below /pub.
TEST_F(PublishTest, PublishOverFtpThroughTheWizard)
{
    qmtest::FtpServer& ftp = qmtest::ftpServer();
    // Without a running server there is nothing to publish to, so the test is skipped rather than
    // failed.
    if (!ftp.ok())
        GTEST_SKIP() << ftp.error();
    saveAs("Tree.qmk");
    // In byte order, as the listing gives them: capitals come before small letters, and a dot
    // before an underscore.
    const std::vector<std::string> published = {"Tree.html",       "Tree.qmk", "Tree_netmac.html",
                                                "Tree_readme.txt", "a.js",     "b.js"};
    for (const char* directory : {"", " www\n"}) {
        SCOPED_TRACE(std::string("directory '") + directory + "'");
        ftp.reset();
        EXPECT_TRUE(publish([&](CPublishWizardDlg& w) {
            choose(w, true, 0, 0);
            toFtp(w, QStringLiteral("writer "), QString::fromUtf8(directory));
        }));
        EXPECT_TRUE(s.world.boxTexts().isEmpty()) << s.world.boxTexts().join(u'|').toStdString();
        // An empty string starts with its terminating zero, so the test picks the server's root
        // for it. The blanks around www must be gone by the time the folder is made.
        const fs::path where = *directory ? ftp.root() / "pub" / "www" : ftp.root();
        std::vector<std::string> names;
        for (const auto& [name, bytes] : filesUnder(where))
            if (name.find('/') == std::string::npos)
                names.push_back(name);
        EXPECT_EQ(names, published);
        EXPECT_EQ(ScratchDir::read(where / "Tree.html"), "S Tree Tree_netmac []");
        // Taking the last element of an empty vector is undefined, so the test stops here if no
        // transfer was made.
        ASSERT_FALSE(destinations.empty());
        EXPECT_EQ(destinations.back().host, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(destinations.back().user, QStringLiteral("writer"));
        EXPECT_EQ(destinations.back().password, QStringLiteral("secret"));
    }
    // The password lives for the run only: it is offered again, and never written.
    EXPECT_EQ(qm::studio::publishPassword(), QStringLiteral("secret"));
    QStringList written;
    // The settings go out through two callbacks, one for numbers and one for texts. Texts are
    // noted with their values, so the password would be found under whatever entry it was written.
    qm::studio::writeSettings(qm::studio::settings(),
                              {[&](const char* entry, int) { written << QString::fromUtf8(entry); },
                               [&](const char* entry, const QString& value) {
                                   written << QString::fromUtf8(entry) + QLatin1Char('=') + value;
                               }});
    EXPECT_TRUE(written.contains(QStringLiteral("FtpUserName=writer")));
    EXPECT_FALSE(written.join(u'|').contains(QStringLiteral("secret")));
}

// Works the wizard without the Publish command: it is loaded from settings, shown modeless so that
// the test can press its buttons in turn, and stored into fresh settings at the end. The steps
// build on each other, so their order matters.
TEST_F(PublishTest, WizardRules)
{
    qm::studio::StudioSettings defaults;
    defaults.remoteDirectory = QStringLiteral("/was/here");
    CPublishWizardDlg w(s.frame);
    w.load(defaults, QStringLiteral("pw"));
    // The window has to be shown before the checks below, since a child of a hidden window doesn't
    // count as visible.
    w.showModeless();
    CPublishPrototypesPage& p = w.samplesPage();
    CPublishDestinationPage& d = w.destinationPage();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Publish"));
    // Gives one digit per id in the order asked, so a whole page compares as one string:
    // "111100111" for the samples means that 1150 and 1151 are disabled.
    auto enabled = [](plat::appfw::WizardPage& page, std::vector<int> ids) {
        std::string out;
        for (int id : ids)
            out += page.item(id)->isEnabled() ? '1' : '0';
        return out;
    };
    const std::vector<int> samples = {1146, 1147, 1148, 1149, 1150, 1151, 1210, 1211, 1212};
    auto checked = [&] {
        std::string out;
        for (int id : {1047, 1146, 1147, 1148, 1149, 1150, 1151})
            out += button(p, id)->isChecked() ? '1' : '0';
        return out;
    };
    // The samples page shows Next alone.
    EXPECT_EQ(w.wizardButtons(), PSWIZB_NEXT);
    EXPECT_FALSE(w.button(QWizard::BackButton)->isEnabled());
    EXPECT_TRUE(w.button(QWizard::NextButton)->isVisible());
    EXPECT_FALSE(w.button(QWizard::FinishButton)->isVisible());
    // Read in the order of the ids above: 1047, 1146 and 1148 are checked, the rest are not.
    EXPECT_EQ(checked(), "1101000");
    EXPECT_EQ(enabled(p, samples), "111100111");
    button(p, 1047)->click();
    EXPECT_EQ(enabled(p, samples), "000000000");
    button(p, 1047)->click();
    button(p, 1147)->click();
    EXPECT_EQ(enabled(p, samples), "111111111");
    button(p, 1151)->click();
    button(p, 1146)->click(); // a frame target falls back to a new window
    EXPECT_EQ(checked(), "1101000");
    EXPECT_EQ(enabled(p, samples), "111100111");
    button(p, 1147)->click();
    button(p, 1149)->click();
    button(p, 1146)->click(); // the same window stays
    EXPECT_EQ(checked(), "1100100");
    button(p, 1147)->click();
    button(p, 1150)->click();

    w.pressButton(QWizard::NextButton);
    ASSERT_EQ(w.currentWizardPage(), &d);
    // The page's fields take the buttons' state when Next leaves it: 1147 gives frame type 1 and
    // 1150 gives target 2, its distance from 1148.
    EXPECT_EQ(p.publishFrameType, 1);
    EXPECT_EQ(p.appletWindowParam, 2);
    EXPECT_EQ(w.wizardButtons(), PSWIZB_BACK | PSWIZB_FINISH);
    EXPECT_TRUE(w.button(QWizard::BackButton)->isEnabled());
    EXPECT_FALSE(w.button(QWizard::NextButton)->isVisible());
    EXPECT_TRUE(w.button(QWizard::FinishButton)->isVisible());
    // The first two ids belong to the folder choice and the other four to FTP, so switching the
    // destination flips the whole string.
    const std::vector<int> destination = {1040, 1042, 1032, 1037, 1038, 1034};
    EXPECT_EQ(enabled(d, destination), "001111"); // FTP by default
    EXPECT_EQ(field(d, 1038)->text(), QStringLiteral("pw"));
    EXPECT_EQ(field(d, 1038)->echoMode(), QLineEdit::Password);
    button(d, 1030)->click();
    EXPECT_EQ(enabled(d, destination), "110000");

    // The browse button starts at the typed folder and puts the chosen one in its place.
    s.world.presenter.fileAnswers = {QStringLiteral("/chosen")};
    button(d, 1042)->click();
    ASSERT_EQ(s.world.presenter.fileRequests.size(), 1u);
    EXPECT_EQ(s.world.presenter.fileRequests[0].title, plat::appfw::loadString(231));
    EXPECT_EQ(s.world.presenter.fileRequests[0].initialPath, QStringLiteral("/was/here"));
    EXPECT_EQ(field(d, 1040)->text(), QStringLiteral("/chosen"));
    button(d, 1042)->click(); // cancelled: the text stays
    EXPECT_EQ(field(d, 1040)->text(), QStringLiteral("/chosen"));

    // Back keeps both pages as they were.
    w.pressButton(QWizard::BackButton);
    ASSERT_EQ(w.currentWizardPage(), &p);
    EXPECT_EQ(checked(), "1010010");
    w.pressButton(QWizard::NextButton);
    EXPECT_EQ(field(d, 1040)->text(), QStringLiteral("/chosen"));

    // A folder copy needs a folder: blanks are none.
    field(d, 1040)->setText(QStringLiteral(" \t\n"));
    // Finish is refused with message 232 and the wizard stays open, so the same window can be
    // filled in properly below.
    w.pressButton(QWizard::FinishButton);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(s.world.boxTexts(), QStringList{plat::appfw::loadString(232)});

    // Finish trims the host, the user and both directories; only the folder is made full.
    field(d, 1040)->setText(QStringLiteral(" out/site\t"));
    // The FTP fields are filled although a folder copy is chosen; they are trimmed and stored all
    // the same.
    field(d, 1032)->setText(QStringLiteral("\thost.example "));
    field(d, 1037)->setText(QStringLiteral(" me\n"));
    field(d, 1034)->setText(QStringLiteral(" www/x "));
    w.pressButton(QWizard::FinishButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.wizardResult(), plat::appfw::ID_WIZFINISH);
    qm::studio::StudioSettings stored;
    QString password;
    w.store(stored, password);
    EXPECT_EQ(stored.publishDestinationType, false);
    // The relative out/site is joined to the current directory, while the FTP directory www/x
    // stays relative.
    EXPECT_EQ(stored.remoteDirectory, QDir::currentPath() + QStringLiteral("/out/site"));
    EXPECT_EQ(stored.ftpHostName, QStringLiteral("host.example"));
    EXPECT_EQ(stored.ftpUserName, QStringLiteral("me"));
    EXPECT_EQ(stored.ftpDirectory, QStringLiteral("www/x"));
    EXPECT_EQ(stored.publishFrameType, 1);
    EXPECT_EQ(stored.appletWindowParam, 2);
    // The password comes back through its own parameter, unchanged from what was loaded at the
    // start.
    EXPECT_EQ(password, QStringLiteral("pw"));
}

} // namespace
