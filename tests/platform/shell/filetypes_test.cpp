// SPDX-License-Identifier: MIT
#include "platform/shell/filetypes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <QStandardPaths>

#include "platform/shell/launcher.h"
#include "tests/platform/scratch.h"
#include "tests/platform/shell/shelltest.h"

namespace {

using namespace plat::shell;
using namespace plat::registry;
namespace fs = std::filesystem;

// Registers a document type and checks the three places it reaches: class keys in the registry, a
// MIME package and a desktop entry. Tests start from the sample type and change only the fields
// they are about. The fixture sends both the registry and XDG_DATA_HOME to a scratch folder, so
// expected files can be read back from there. Besides the content, the tests check when files are
// left alone, how texts are escaped and when the desktop tools run.
constexpr char kExe[] = "/opt/quillmap/bin/quillmap-studio";

FileType studioType()
{
    FileType t;
    t.executable = QString::fromUtf8(kExe);
    t.extension = QStringLiteral(".qmk");
    t.typeName = QStringLiteral("QuillmapStudio.Document");
    t.description = QStringLiteral("Quillmaps");
    t.iconIndex = 1;
    t.mimeType = QStringLiteral("application/x-quillmap-tree");
    t.mimePackage = QStringLiteral("quillmap-studio");
    t.desktopEntry = QStringLiteral("quillmap-studio");
    t.applicationName = QStringLiteral("Quillmap Studio");
    // Off by default, so that a test starts outside programs only when it asks for them and has a
    // recorder in place.
    t.runDesktopTools = false;
    return t;
}

// Reads a class key's default value, the one with the empty name. It gives no value where there is
// none, which lets tests check that a key was not written.
std::optional<std::string> classesValue(const char* key)
{
    return queryString(HKEY_CLASSES_ROOT, key, "");
}

// The registry and $XDG_DATA_HOME of the test live in its scratch folder.
class FileTypes : public testing::Test {
protected:
    // Must be declared before m_dataHome, whose initialiser uses its path. Members are destroyed
    // in reverse, so the variable is restored before the folder is removed.
    qmtest::ScratchDir m_scratch;
    qmtest::EnvVar m_dataHome{"XDG_DATA_HOME", (m_scratch.path() / "data").string()};

    fs::path mimeFile() const
    {
        return m_scratch.path() / "data/mime/packages/quillmap-studio.xml";
    }
    fs::path desktopFile() const
    {
        return m_scratch.path() / "data/applications/quillmap-studio.desktop";
    }
};

TEST_F(FileTypes, WritesKeysAndDesktopFiles)
{
    const FileTypeResult r = registerFileType(studioType());
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.mimeFileWritten);
    EXPECT_TRUE(r.desktopFileWritten);

    // The icon value is the program's path, a comma and iconIndex. In the commands the program and
    // each placeholder have quotes of their own, so a path with spaces stays one argument.
    const struct {
        const char* key;
        const char* value;
    } keys[] = {
        {".qmk", "QuillmapStudio.Document"},
        {"QuillmapStudio.Document", "Quillmaps"},
        {"QuillmapStudio.Document\\DefaultIcon", "/opt/quillmap/bin/quillmap-studio,1"},
        {"QuillmapStudio.Document\\shell\\open\\command",
         "\"/opt/quillmap/bin/quillmap-studio\" \"%1\""},
        {"QuillmapStudio.Document\\shell\\print\\command",
         "\"/opt/quillmap/bin/quillmap-studio\" -p \"%1\""},
        {"QuillmapStudio.Document\\shell\\printto\\command",
         "\"/opt/quillmap/bin/quillmap-studio\" -pt \"%1\" \"%2\""},
    };
    for (const auto& k : keys)
        EXPECT_EQ(classesValue(k.key), k.value) << k.key;

    // Compared as a whole, so an extra or missing line fails too. The glob is the extension with a
    // star in front: ".qmk" gives "*.qmk".
    EXPECT_EQ(qmtest::ScratchDir::read(mimeFile()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"application/x-quillmap-tree\">\n"
              "    <comment>Quillmaps</comment>\n"
              "    <glob pattern=\"*.qmk\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    // The sample type sets no icon, so there is no Icon line here; a later test adds one.
    EXPECT_EQ(qmtest::ScratchDir::read(desktopFile()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Quillmap Studio\n"
              "Exec=\"/opt/quillmap/bin/quillmap-studio\" %f\n"
              "MimeType=application/x-quillmap-tree;\n");
}

TEST_F(FileTypes, UnchangedFilesAreNotRewritten)
{
    ASSERT_TRUE(registerFileType(studioType()).ok());
    struct stat mimeBefore {
    }, desktopBefore{};
    ASSERT_EQ(::stat(mimeFile().c_str(), &mimeBefore), 0);
    ASSERT_EQ(::stat(desktopFile().c_str(), &desktopBefore), 0);

    // The same registration again must succeed and report neither file as written, since their
    // content already matches.
    FileTypeResult again = registerFileType(studioType());
    EXPECT_TRUE(again.ok());
    EXPECT_FALSE(again.mimeFileWritten);
    EXPECT_FALSE(again.desktopFileWritten);

    // An icon changes the desktop entry only; a save replaces the file, so its inode changes.
    FileType withIcon = studioType();
    withIcon.icon = QStringLiteral("quillmap-studio");
    again = registerFileType(withIcon);
    EXPECT_FALSE(again.mimeFileWritten);
    EXPECT_TRUE(again.desktopFileWritten);
    struct stat mimeAfter {
    }, desktopAfter{};
    ASSERT_EQ(::stat(mimeFile().c_str(), &mimeAfter), 0);
    ASSERT_EQ(::stat(desktopFile().c_str(), &desktopAfter), 0);
    // An equal inode shows that the file was not replaced, and the equal time below that it was
    // not rewritten in place either.
    EXPECT_EQ(mimeAfter.st_ino, mimeBefore.st_ino);
    EXPECT_EQ(mimeAfter.st_mtim.tv_nsec, mimeBefore.st_mtim.tv_nsec);
    EXPECT_NE(desktopAfter.st_ino, desktopBefore.st_ino);
    EXPECT_NE(qmtest::ScratchDir::read(desktopFile()).find("\nIcon=quillmap-studio\n"),
              std::string::npos);

    // A file someone shortened or lengthened is put right.
    qmtest::ScratchDir::write(mimeFile(), qmtest::ScratchDir::read(mimeFile()) + "\n");
    // The added line break alone makes the content differ, so the file is written again although
    // the registration itself did not change.
    EXPECT_TRUE(registerFileType(withIcon).mimeFileWritten);
}

// The viewer's registration: open only, and an extension another program holds is left to it.
TEST_F(FileTypes, KeepsAnotherProgramsExtensionAndCanLeaveOutPrinting)
{
    // The extension already belongs to another type before the viewer registers.
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, ".qmk", "", "Other.Document"), ERROR_SUCCESS);
    FileType viewer = studioType();
    viewer.typeName = QStringLiteral("Quillmap.Document");
    viewer.printCommands = false;
    ASSERT_TRUE(registerFileType(viewer).ok());
    EXPECT_EQ(classesValue(".qmk"), "Other.Document");
    // The viewer's own type is still registered in full; only the link from the extension is left
    // alone.
    EXPECT_EQ(classesValue("Quillmap.Document\\shell\\open\\command"),
              "\"/opt/quillmap/bin/quillmap-studio\" \"%1\"");
    EXPECT_FALSE(classesValue("Quillmap.Document\\shell\\print\\command"));
    EXPECT_FALSE(classesValue("Quillmap.Document\\shell\\printto\\command"));
}

// Texts reach the files as data: a name cannot add lines or keys, a path cannot add arguments
// or field codes.
TEST_F(FileTypes, EscapesTextsAndPaths)
{
    FileType t = studioType();
    // Holds the characters that need care in an Exec line: space, double quote, dollar, backtick,
    // percent and backslash.
    t.executable = QStringLiteral("/opt/my \"q\" $HOME `x` 100%\\bin/studio");
    t.applicationName = QStringLiteral("Studio\nExec=evil");
    t.description = QStringLiteral("Trees & <maps>");
    ASSERT_TRUE(registerFileType(t).ok());
    const std::string desktop = qmtest::ScratchDir::read(desktopFile());
    // The line break becomes a backslash and an "n", so "Exec=evil" stays part of the name and
    // does not start a line of its own.
    EXPECT_NE(desktop.find("\nName=Studio\\nExec=evil\n"), std::string::npos) << desktop;
    // Two layers of escaping apply. Quoting puts a backslash before a quote, dollar, backtick or
    // backslash, and the file's string rules then double each backslash. A quote thus ends up
    // behind two backslashes, and one backslash becomes four. The percent sign is doubled so that
    // it is not read as a field code, unlike the real %f at the end.
    EXPECT_NE(desktop.find("\nExec=\"/opt/my \\\\\"q\\\\\" \\\\$HOME \\\\`x\\\\` 100%%\\\\\\\\bin/"
                           "studio\" %f\n"),
              std::string::npos)
        << desktop;
    EXPECT_NE(
        qmtest::ScratchDir::read(mimeFile()).find("<comment>Trees &amp; &lt;maps&gt;</comment>"),
        std::string::npos);
}

TEST_F(FileTypes, DesktopToolsRunAfterAChangeOnly)
{
    // Declared before the override that points to it, so it outlives the override.
    RecordingLauncher recorder;
    LauncherOverride use(&recorder);
    FileType t = studioType();
    t.runDesktopTools = true;
    ASSERT_TRUE(registerFileType(t).ok());

    std::vector<std::pair<QString, QStringList>> expected;
    const QString data = QString::fromStdString((m_scratch.path() / "data").string());
    // The order counts, because the lists are compared as they stand: first the MIME tool, then
    // the desktop one, each with its own folder as the only argument.
    for (const auto& [tool, folder] :
         {std::pair{QStringLiteral("update-mime-database"), data + QStringLiteral("/mime")},
          std::pair{QStringLiteral("update-desktop-database"),
                    data + QStringLiteral("/applications")}}) {
        // A tool that is not installed is not expected to run, so the test also passes on machines
        // that lack one or both.
        const QString program = QStandardPaths::findExecutable(tool);
        if (!program.isEmpty())
            expected.emplace_back(program, QStringList{folder});
    }
    std::vector<std::pair<QString, QStringList>> ran;
    for (const auto& request : recorder.requests) {
        EXPECT_EQ(request.kind, RecordingLauncher::Request::Kind::Start);
        ran.emplace_back(request.target, request.arguments);
    }
    EXPECT_EQ(ran, expected);

    // Cleared so that only requests from the second, unchanged registration would show up.
    recorder.requests.clear();
    ASSERT_TRUE(registerFileType(t).ok());
    EXPECT_TRUE(recorder.requests.empty());

    // Turned off, nothing runs even after a change.
    t.runDesktopTools = false;
    t.applicationName = QStringLiteral("Renamed");
    // Confirms that the new name really changed the desktop entry; otherwise the empty list below
    // would prove nothing about the switch.
    ASSERT_TRUE(registerFileType(t).desktopFileWritten);
    EXPECT_TRUE(recorder.requests.empty());
}

} // namespace
