// SPDX-License-Identifier: MIT
#include "hostcommon/mail.h"

#include <sys/stat.h>

#include <QDir>

#include "platform/appfw/resources.h"
#include "tests/hostcommon/utilsfixture.h"

namespace {

using Kind = plat::shell::RecordingLauncher::Request::Kind;

// Checks how a message becomes a mailto URL and whether it then goes out as a plain URL or through
// xdg-email. SetUp loads the texts with ids 134 and 135, the failure message and the attachment
// reminder, and makes the bin folder that is the whole PATH. Whether xdg-email can be found thus
// depends only on installXdgEmail. Requests and message boxes land in the recorders of UtilsTest,
// so no real mail program starts. They pile up within a test, so tests clear them before counting
// again.
constexpr qm::MailStrings kStrings{134, 135};
// One constant both fills the string table and serves as the expected box text, so the two cannot
// drift apart.
const char* const kUnable = "Quillmap Studio is unable to access your email system.  You will have "
                            "to send the message from your email program.";

// The base class is built first, so its scratch folder already exists when m_path is initialised
// from it, and it is still there when m_path is destroyed.
class MailTest : public qmtest::UtilsTest {
protected:
    // PATH holds only a folder of the test, with or without a fake "xdg-email".
    qmtest::EnvVar m_path{"PATH", (scratch.path() / "bin").string()};

    void SetUp() override
    {
        plat::appfw::ResourceTable& res = plat::appfw::programResources();
        res.addString(134, kUnable);
        res.addString(135, "[Don't forget to attach %1].");
        // The folder must exist before a script is written into it. Left empty, it makes the
        // search for xdg-email fail.
        ASSERT_TRUE(QDir().mkpath(scratchPath(QStringLiteral("bin"))));
    }

    void installXdgEmail()
    {
        const std::filesystem::path script = scratch.path() / "bin" / "xdg-email";
        // The script only has to be found. The recording launcher notes the start request, so the
        // script's own result plays no part.
        qmtest::ScratchDir::write(script, "#!/bin/sh\nexit 0\n");
        // The execute bit matters because a search of PATH normally passes over files that cannot
        // be run.
        ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    }
};

TEST_F(MailTest, MailtoUrlsAreEscapedPartByPart)
{
    const QString support = QStringLiteral("support@quillmap.example");
    const QString subject = QStringLiteral("Feedback on Quillmap Studio 3.0.0.1");
    const QString feedback = QStringLiteral("Quillmap Studio [3.0.0.1, 2.1.0.0, ]\n\nMy comments:");
    const QString send = QStringLiteral("Neat new way to see information!");
    // These characters have a meaning of their own in a URL or lie outside ASCII. Left bare, the &
    // would start a new field and the # would cut the rest off as a fragment.
    const QString odd = QStringLiteral("a&b=c?d#e%f +ü");
    const QString file = QStringLiteral("/home/u/My maps/Plan & more.qmk");
    // %1 becomes the last part of the file's path only, so the expected URLs show "Plan &
    // more.qmk" without its folders.
    const QString reminder = QStringLiteral("[Don't forget to attach %1].");
    struct Row {
        const char* name;
        const QString* to;
        const QString* subject;
        const QString* body;
        const QString* attachment;
        const char* url;
    };
    // A null pointer leaves its field out. The first field present follows "?" and later ones
    // follow "&", so an attachment alone starts with "?body=". When there is also a body, the
    // reminder is put in front of it with nothing in between.
    const Row rows[] = {
        {"feedback without attachment", &support, &subject, &feedback, nullptr,
         "mailto:support@quillmap.example?subject=Feedback%20on%20Quillmap%20Studio%203.0.0.1"
         "&body=Quillmap%20Studio%20%5B3.0.0.1%2C%202.1.0.0%2C%20%5D%0A%0AMy%20comments%3A"},
        {"send without recipient", nullptr, &send, &odd, &file,
         "mailto:?subject=Neat%20new%20way%20to%20see%20information%21&body=%5BDon%27t%20forget%20"
         "to%20attach%20Plan%20%26%20more.qmk%5D.a%26b%3Dc%3Fd%23e%25f%20%2B%C3%BC"},
        {"attachment alone", nullptr, nullptr, nullptr, &file,
         "mailto:?body=%5BDon%27t%20forget%20to%20attach%20Plan%20%26%20more.qmk%5D."},
        {"nothing", nullptr, nullptr, nullptr, nullptr, "mailto:"},
        {"odd address", &odd, nullptr, nullptr, nullptr,
         "mailto:a%26b%3Dc%3Fd%23e%25f%20%2B%C3%BC"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qm::internal::mailtoUrl(row.to, nullptr, row.subject, row.body, row.attachment,
                                          reminder),
                  QString::fromUtf8(row.url));
    }
    // The @ of the recipient stays as it is, but in the cc field it is escaped: x@y becomes x%40y.
    const QString cc = QStringLiteral("x@y");
    EXPECT_EQ(qm::internal::mailtoUrl(&support, &cc, &send, nullptr, nullptr, reminder),
              QStringLiteral("mailto:support@quillmap.example?cc=x%40y&subject=Neat%20new%20way%20"
                             "to%20see%20information%21"));
}

TEST_F(MailTest, AttachmentGoesToTheMailerOrIsNamedInTheBody)
{
    const QString subject = QStringLiteral("Maps");
    const QString file = QStringLiteral("/home/u/tree.qmk");

    // Without "xdg-email" the URL alone is opened, reminding the user to attach the file.
    qm::SendMailWithAttachment(kStrings, nullptr, &subject, nullptr, &file);
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].kind, Kind::Url);
    EXPECT_EQ(launcher.requests[0].target,
              QStringLiteral("mailto:?subject=Maps&body=%5BDon%27t%20forget%20to%20attach%20tree."
                             "qmk%5D."));

    // With it the file travels as an attachment.
    installXdgEmail();
    // Requests from the send above must go, or the count of one below would be wrong.
    launcher.requests.clear();
    qm::SendMailWithAttachment(kStrings, nullptr, &subject, nullptr, &file);
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].kind, Kind::Start);
    EXPECT_EQ(launcher.requests[0].target, scratchPath(QStringLiteral("bin/xdg-email")));
    // With the file attached the reminder is dropped, yet an empty "&body=" remains. The send
    // without a file, further down, yields no body field.
    EXPECT_EQ(launcher.requests[0].arguments,
              (QStringList{QStringLiteral("--attach"), file,
                           QStringLiteral("mailto:?subject=Maps&body=")}));

    // A message without a file never needs it.
    launcher.requests.clear();
    // The fake xdg-email is still installed here, so the URL request shows that the missing file
    // decides the route, not a missing mailer.
    qm::SendMailWithAttachment(kStrings, nullptr, &subject, nullptr, nullptr);
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].kind, Kind::Url);
    EXPECT_EQ(launcher.requests[0].target, QStringLiteral("mailto:?subject=Maps"));
    EXPECT_TRUE(presenter.boxes.empty());
}

// A mail program that moves the current folder and then fails.
class FolderMovingLauncher : public plat::shell::RecordingLauncher {
public:
    QString folder;
    // The folder is changed before the request is recorded, so the caller gets control back in a
    // different current folder along with the answer set in the launcher.
    int openUrl(const QString& url) override
    {
        QDir::setCurrent(folder);
        return RecordingLauncher::openUrl(url);
    }
};

TEST_F(MailTest, NoMailProgramShowsOneMessageAndKeepsTheFolder)
{
    const QString folder = QDir::currentPath();
    const QString to = QStringLiteral("a@b");
    const QString file = QStringLiteral("/tmp/t.qmk");
    {
        // The block limits the override: after it, requests go to the fixture's launcher again.
        // The moving launcher is declared before the override that points to it, so it is
        // destroyed after it.
        FolderMovingLauncher moving;
        moving.folder = scratchPath(QStringLiteral("bin"));
        moving.answer = plat::shell::kLaunchFailed;
        plat::shell::LauncherOverride use(&moving);
        qm::SendMailWithAttachment(kStrings, &to, nullptr, nullptr, nullptr);
        EXPECT_EQ(moving.requests.size(), 1u);
    }
    // The folder must be put back even though the launch failed. Otherwise relative paths used
    // later by the program would resolve against the bin folder.
    EXPECT_EQ(QDir::currentPath(), folder);
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(kUnable)});
    EXPECT_EQ(presenter.boxes[0].flags, plat::appfw::MB_OK);

    installXdgEmail();
    // This time the mailer is found but cannot be started. The fixture's launcher has seen nothing
    // so far, since the first send went to the other one, so only the boxes need clearing.
    launcher.startAnswer = false;
    presenter.boxes.clear();
    qm::SendMailWithAttachment(kStrings, &to, nullptr, nullptr, &file);
    EXPECT_EQ(launcher.requests.size(), 1u); // the mailer only: no second road
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8(kUnable)});
}

} // namespace
