// SPDX-License-Identifier: MIT
#include "tests/support/desktopworld.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "platform/registry/registry.h"

namespace qmtest {

namespace {

// Builds the surroundings in which a test, or a program the test starts, runs under one scratch
// root. DesktopFolders creates the folders and points this process's variables at them.
// programEnvironment spells out the same variables with the same folder names for a child process
// but creates nothing, so DesktopFolders has to be made on the same root first. The other
// functions are separate helpers for files, box texts, registry entries and argv.
const char* const kDesktopVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};

void pointAt(std::vector<std::unique_ptr<EnvVar>>& env, const std::filesystem::path& root,
             const char* name)
{
    const auto folder = root / name;
    std::filesystem::create_directories(folder);
    // Desktop programs expect XDG_RUNTIME_DIR to be open to its owner alone; create_directories by
    // itself leaves the mode to the umask.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    env.push_back(std::make_unique<EnvVar>(name, folder.string()));
}

} // namespace

QByteArray pictureFile(QRgb colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT returns from this helper only: the test is marked failed, but its caller
    // runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

DesktopFolders::DesktopFolders(const std::filesystem::path& root, bool withHome)
{
    for (const char* name : kDesktopVariables)
        pointAt(m_env, root, name);
    if (withHome)
        pointAt(m_env, root, "HOME");
}

DesktopFolders::~DesktopFolders() = default;

QStringList programEnvironment(const ScratchDir& scratch)
{
    QStringList env;
    env << QStringLiteral("QT_QPA_PLATFORM=offscreen")
        << QStringLiteral("QUILLMAP_REGISTRY_DIR=") +
               QString::fromStdString(scratch.registry().string());
    for (const char* name : kDesktopVariables)
        env << QString::fromUtf8(name) + QLatin1Char('=') +
                   QString::fromStdString((scratch.path() / name).string());
    // A variable that is not set is left out, not passed on as empty. HOME is read at this moment,
    // so a HOME set by DesktopFolders goes along.
    for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env << QString::fromUtf8(name) + QLatin1Char('=') + QString::fromUtf8(value);
    return env;
}

QStringList boxTexts(const plat::appfw::RecordingPresenter& presenter)
{
    QStringList texts;
    for (const auto& box : presenter.boxes)
        texts << box.text;
    return texts;
}

void registerServer(const char* clsid, const QString& library)
{
    using namespace plat::registry;
    const std::string key = std::string("CLSID\\") + clsid + "\\InprocServer32";
    // The empty value name selects the key's default value.
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, key.c_str(), "", library.toStdString()), ERROR_SUCCESS);
}

ProgramArgs::ProgramArgs(const char* program, const QStringList& args)
{
    m_strings.emplace_back(program);
    for (const QString& a : args)
        m_strings.push_back(a.toStdString());
    // Pointers are taken only once m_strings is complete: a later growth could move the strings
    // and leave the pointers dangling.
    for (std::string& s : m_strings)
        m_pointers.push_back(s.data());
    // argv ends with a null pointer, which argc does not count.
    m_pointers.push_back(nullptr);
    argc = int(m_strings.size());
}

} // namespace qmtest
