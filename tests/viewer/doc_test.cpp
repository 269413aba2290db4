// SPDX-License-Identifier: MIT
// The viewer's document on a real control and the real QmkArx: reading trees with their images
// and base URL, the status pane, bad files of every kind, Save As and Send.
#include "viewer/doc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <QFile>
#include <QUrl>

#include "access/qmk/bytestreams.h"
#include "access/qmk/containerwriter.h"
#include "access/qmk/payload.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "hostcommon/arx.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/resources.h"
#include "platform/com/variant.h"
#include "tests/viewer/docviewfixture.h"
#include "viewer/mainframe.h"
#include "viewer/view.h"

namespace {

using plat::com::Bstr;
using plat::com::Variant;
using qmtest::readBytes;
using qmtest::writeBytes;

const QString kFailedToOpen = QStringLiteral("Failed to open document.");

// A container holding `tree` as its tree text, without images.
QByteArray containerOf(const std::string& tree)
{
    using namespace araccess::qmk;
    StringSink sink;
    auto writer = ContainerWriter::open(sink, [] { return std::uint16_t(7); });
    PayloadWriter records(*writer);
    records.writeTreeStart();
    records.writeBytes(tree);
    EXPECT_EQ(writer->close(), ContainerStatus::Ok);
    return QByteArray::fromStdString(sink.bytes());
}

// Tree text of a root "R" with children "A" and "B", plus `extraNodes` unlinked.
std::string treeText(const std::string& links, const std::string& extraNodes = "")
{
    return "ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\nA,,,,,,,,,,\r\nB,,,,,,,,,,\r\n" + extraNodes +
           "[links]\r\n" + links + "[externalnodes]\r\n";
}

class ViewerDocTest : public qmtest::DocViewTest {
protected:
    // A tree "Root" with three children; the first carries image "pic.png" as its icon and the
    // second as its thumbnail.
    void writeSample(const QString& path)
    {
        startTree("Root");
        const arbrix::NodeId a = addChild(root(), "Alpha", "first", "a.html");
        const arbrix::NodeId b = addChild(root(), "Beta");
        addChild(root(), "Gamma");
        addImage(QStringLiteral("pic.png"), qmtest::pictureFile(0xFF2040));
        data()->put_Icon(a, Variant(Bstr(u"pic.png")));
        data()->put_Thumbnail(b, Variant(Bstr(u"pic.png")));
        writeTree(path, QStringLiteral("http://base.example/dir"));
    }
    QString status() { return doc()->StatusText().value_or(QStringLiteral("<disabled>")); }
};

TEST_F(ViewerDocTest, ReadsTheTreeWithItsImagesUnderBareKeysAndItsBaseUrl)
{
    EXPECT_EQ(status(), u"No file opened");
    writeSample(file("tree.qmk"));
    doc()->deleteContents();
    ASSERT_TRUE(imageKeys().isEmpty());

    ASSERT_EQ(open(file("tree.qmk")), doc()) << boxes().join(u'|').toStdString();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
    EXPECT_EQ(doc()->pathName(), file("tree.qmk"));
    EXPECT_FALSE(doc()->isModified());
    EXPECT_EQ(nodeCount(), 4);
    // "icons\pic.png" and "thumbnails\pic.png" both land under the name the nodes use.
    EXPECT_EQ(imageKeys(), QStringList{QStringLiteral("pic.png")});
    EXPECT_EQ(doc()->baseContentUrl(), u"http://base.example/dir");
    EXPECT_EQ(status(), u"4 nodes");
    view()->Spotlight(QStringLiteral("alp"));
    EXPECT_EQ(status(), u"4 nodes, 1 spotlighted");

    // A second file replaces the first: its graph, images and caption go before the read.
    view()->arx().SetCaption(QStringLiteral("First"));
    startTree("Other");
    addChild(root(), "Only");
    writeTree(file("other.qmk"));
    ASSERT_EQ(open(file("tree.qmk")), doc());
    view()->arx().SetCaption(QStringLiteral("Shown before"));
    ASSERT_EQ(open(file("other.qmk")), doc());
    EXPECT_EQ(nodeCount(), 2);
    EXPECT_TRUE(imageKeys().isEmpty());
    EXPECT_EQ(view()->arx().GetCaption(), QString());
    EXPECT_EQ(doc()->baseContentUrl(), QString());
    EXPECT_EQ(status(), u"2 nodes");
}

TEST_F(ViewerDocTest, AFileThatCannotBeOpenedLeavesTheTreeShown)
{
    writeSample(file("tree.qmk"));
    ASSERT_EQ(open(file("tree.qmk")), doc());
    std::filesystem::create_directory(file("folder.qmk").toStdString());
    writeBytes(file("locked.qmk"), readBytes(file("tree.qmk")));
    // Another open file description holds a write lock on the file.
    const int holder = ::open(QFile::encodeName(file("locked.qmk")).constData(), O_RDWR);
    ASSERT_GE(holder, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);

    for (const char* name : {"missing.qmk", "folder.qmk", "locked.qmk"}) {
        clearBoxes();
        EXPECT_EQ(open(file(name)), nullptr) << name;
        ASSERT_EQ(boxes().size(), 1) << name;
        EXPECT_TRUE(boxes()[0].startsWith(kFailedToOpen)) << boxes()[0].toStdString();
        EXPECT_EQ(doc()->pathName(), file("tree.qmk")) << name;
        EXPECT_EQ(nodeCount(), 4) << name;
        EXPECT_EQ(status(), u"4 nodes") << name;
    }
    ::close(holder);
    // Without the writer's lock the same file opens.
    clearBoxes();
    EXPECT_EQ(open(file("locked.qmk")), doc()) << boxes().join(u'|').toStdString();
}

// A good file and an access module that is not installed: the message names the module (and the
// viewer closes), it does not blame the file.
TEST_F(ViewerDocTest, AMissingAccessModuleIsNamedInsteadOfBlamingTheFile)
{
    writeSample(file("tree.qmk"));
    stopServingAccess();
    const QString gone = file("gone/libaraccessarx.so");
    qmtest::registerServer(qmtest::kAccessClsid, gone);

    EXPECT_EQ(open(file("tree.qmk")), nullptr);
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("Can't find the required ") + gone +
                                   QStringLiteral(".  Try re-installing Quillmap Viewer.")});
    EXPECT_EQ(doc()->pathName(), QString());
}

// One message each, the reader's own; the document then has no file.
TEST_F(ViewerDocTest, BadContentsShowTheReadersMessageOnceAndLeaveNoFileOpened)
{
    writeSample(file("tree.qmk"));
    const std::string prefix("\x18\x9C\x01\x00QMK", 7);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"v1.qmk", QByteArray::fromStdString(prefix + "00001" + std::string(40, '\0')),
         "Sorry, this file format is no longer supported."},
        {"v3.qmk", QByteArray::fromStdString(prefix + "00003" + std::string(40, '\0')),
         "To open this file, you will have to upgrade to the latest version of this program."},
        {"other.qmk", QByteArray("ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\n"), "Invalid ARV file"},
        {"badlink.qmk", containerOf(treeText("0,1,,,\r\n0,9,,,\r\n")), nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(open(file("tree.qmk")), doc());
        writeBytes(file(c.name), c.bytes);
        clearBoxes();
        EXPECT_EQ(open(file(c.name)), nullptr) << c.name;
        ASSERT_EQ(boxes().size(), 1) << c.name << ": " << boxes().join(u'|').toStdString();
        if (c.message)
            EXPECT_EQ(boxes()[0], QString::fromUtf8(c.message)) << c.name;
        else
            EXPECT_FALSE(boxes()[0].isEmpty()) << c.name;
        EXPECT_TRUE(doc()->pathName().isEmpty()) << c.name;
        EXPECT_EQ(status(), u"No file opened") << c.name;
    }
}

TEST_F(ViewerDocTest, OrphanedRecordsAreReportedButTheTreeOpensSilently)
{
    writeBytes(file("orphans.qmk"), containerOf(treeText("0,1,,,\r\n", "C,,,,,,,,,,\r\n")));
    EXPECT_EQ(open(file("orphans.qmk")), doc());
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
    EXPECT_EQ(nodeCount(), 2);
    EXPECT_EQ(status(), u"2 nodes");
}

// Every cut of a good file either fails with one message and no file open, or (when only bytes
// the reader does not check went) reads the whole tree.
TEST_F(ViewerDocTest, ATruncatedFileNeverOpensHalfAndAlwaysSaysWhy)
{
    writeSample(file("tree.qmk"));
    const QByteArray good = readBytes(file("tree.qmk"));
    ASSERT_GT(good.size(), 40);
    for (qsizetype length = 0; length < good.size(); ++length) {
        writeBytes(file("cut.qmk"), good.left(length));
        clearBoxes();
        if (open(file("cut.qmk"))) {
            EXPECT_TRUE(boxes().isEmpty()) << length;
            EXPECT_EQ(nodeCount(), 4) << length;
            EXPECT_EQ(imageKeys(), QStringList{QStringLiteral("pic.png")}) << length;
        } else {
            EXPECT_EQ(boxes().size(), 1) << length;
            EXPECT_EQ(status(), u"No file opened") << length;
        }
    }
}

TEST_F(ViewerDocTest, SaveAsCopiesTheBytesAlsoOntoTheOpenFile)
{
    writeSample(file("tree.qmk"));
    ASSERT_EQ(open(file("tree.qmk")), doc());
    const QByteArray bytes = readBytes(file("tree.qmk"));
    writeBytes(file("existing.qmk"), QByteArray("older and longer than nothing"));

    EXPECT_TRUE(doc()->doSave(file("existing.qmk")));
    EXPECT_EQ(readBytes(file("existing.qmk")), bytes);
    EXPECT_EQ(doc()->pathName(), file("existing.qmk"));
    // Onto itself: the file keeps its bytes.
    EXPECT_TRUE(doc()->doSave(file("existing.qmk")));
    EXPECT_EQ(readBytes(file("existing.qmk")), bytes);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
    EXPECT_FALSE(doc()->isModified());
}

// A copy that cannot be made is reported and changes nothing: no file, no new path.
TEST_F(ViewerDocTest, AFailedSaveAsSaysSoAndKeepsPathAndFiles)
{
    writeSample(file("tree.qmk"));
    ASSERT_EQ(open(file("tree.qmk")), doc());
    const QByteArray bytes = readBytes(file("tree.qmk"));
    std::filesystem::create_directory(file("sealed").toStdString());
    writeBytes(file("sealed/kept.qmk"), QByteArray("kept"));
    std::filesystem::permissions(file("sealed").toStdString(),
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_exec);
    std::filesystem::create_directory(file("folder.qmk").toStdString());

    std::vector<QString> targets = {file("folder.qmk"), file("nowhere/tree.qmk")};
    // Permissions do not hold back the superuser.
    if (::geteuid() != 0)
        targets.push_back(file("sealed/kept.qmk"));
    for (const QString& target : targets) {
        clearBoxes();
        EXPECT_FALSE(doc()->doSave(target)) << target.toStdString();
        ASSERT_EQ(boxes().size(), 1) << target.toStdString();
        EXPECT_TRUE(boxes()[0].startsWith(u"Failed to save document.")) << boxes()[0].toStdString();
        EXPECT_EQ(doc()->pathName(), file("tree.qmk"));
    }
    {
        // A copy that fails half-way leaves the target as it was.
        writeBytes(file("half.qmk"), QByteArray("before"));
        qmtest::FileSizeLimit limit(bytes.size() / 2);
        clearBoxes();
        EXPECT_FALSE(doc()->doSave(file("half.qmk")));
        EXPECT_EQ(boxes().size(), 1);
    }
    EXPECT_EQ(readBytes(file("half.qmk")), QByteArray("before"));
    EXPECT_EQ(readBytes(file("sealed/kept.qmk")), QByteArray("kept"));
    EXPECT_EQ(readBytes(file("tree.qmk")), bytes);
    EXPECT_EQ(doc()->pathName(), file("tree.qmk"));
    std::filesystem::permissions(file("sealed").toStdString(), std::filesystem::perms::owner_all);
}

TEST_F(ViewerDocTest, SendAndSaveAsNeedAFileAndSendAttachesIt)
{
    // A mail program that can take attachments.
    std::filesystem::create_directory(file("bin").toStdString());
    writeBytes(file("bin/xdg-email"), QByteArray("#!/bin/sh\nexit 0\n"));
    std::filesystem::permissions(file("bin/xdg-email").toStdString(),
                                 std::filesystem::perms::owner_all);
    qmtest::EnvVar path("PATH", file("bin").toStdString());

    plat::appfw::CommandRouter& router = frame()->router();
    EXPECT_FALSE(router.isEnabled(qm::viewer::kCmdSendToFriend));
    EXPECT_FALSE(router.isEnabled(qm::viewer::kCmdFileSaveAs));
    writeSample(file("tree.qmk"));
    ASSERT_EQ(open(file("tree.qmk")), doc());
    EXPECT_TRUE(router.isEnabled(qm::viewer::kCmdFileSaveAs));
    ASSERT_TRUE(router.isEnabled(qm::viewer::kCmdSendToFriend));

    ASSERT_TRUE(router.execute(qm::viewer::kCmdSendToFriend));
    ASSERT_EQ(m_launcher.requests.size(), 1u);
    const auto& request = m_launcher.requests[0];
    EXPECT_TRUE(request.target.endsWith(u"xdg-email")) << request.target.toStdString();
    ASSERT_EQ(request.arguments.size(), 3);
    EXPECT_EQ(request.arguments[0], u"--attach");
    EXPECT_EQ(request.arguments[1], file("tree.qmk"));
    EXPECT_TRUE(request.arguments[2].startsWith(u"mailto:?subject=Neat%20new%20way%20to%20see"))
        << request.arguments[2].toStdString();
    EXPECT_TRUE(request.arguments[2].contains(u"&body=")) << request.arguments[2].toStdString();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
}

// Without a mail program that takes attachments the body names the file, set off from the text
// that follows by two blanks.
TEST_F(ViewerDocTest, SendWithoutAttachingNamesTheFileBeforeTheBody)
{
    std::filesystem::create_directory(file("nomailer").toStdString());
    qmtest::EnvVar path("PATH", file("nomailer").toStdString());
    writeSample(file("tree.qmk"));
    ASSERT_EQ(open(file("tree.qmk")), doc());
    ASSERT_TRUE(frame()->router().execute(qm::viewer::kCmdSendToFriend));
    ASSERT_EQ(m_launcher.requests.size(), 1u);
    const QString url = m_launcher.requests[0].target;
    const qsizetype at = url.indexOf(u"&body=");
    ASSERT_GE(at, 0) << url.toStdString();
    const QString body = QUrl::fromPercentEncoding(url.mid(at + 6).toLatin1());
    EXPECT_EQ(body, QStringLiteral("[Don't forget to attach tree.qmk].  ") +
                        plat::appfw::loadString(133));
}

} // namespace
