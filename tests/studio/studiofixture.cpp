// SPDX-License-Identifier: MIT
#include "tests/studio/studiofixture.h"

#include <cstdlib>
#include <memory>

#include <QApplication>

#include "platform/registry/registry.h"
#include "studio/settings.h"

namespace qmtest {

namespace {

const char* const kDesktopVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};

} // namespace

void writeInstallPaths(const std::filesystem::path& dataFolder)
{
    using namespace plat::registry;
    Key key;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, qm::studio::kInstallKey, 0, KEY_ALL_ACCESS, key.put()),
        ERROR_SUCCESS);
    const std::pair<const char*, std::string> values[] = {
        {"QMK30NETMAC Applet Path", (dataFolder / "applet/a.js").string()},
        {"QMK30 Applet Path", (dataFolder / "applet/b.js").string()},
        {"Support Files Path", (dataFolder / "support").string()},
        {"Color Palettes Path", (dataFolder / "palettes").string()},
        {"Image Palettes Path", (dataFolder / "imagepalettes").string()},
    };
    for (const auto& [name, value] : values)
        ASSERT_EQ(RegSetValueEx(key.get(), name, REG_SZ,
                                reinterpret_cast<const BYTE*>(value.c_str()),
                                DWORD(value.size() + 1)),
                  ERROR_SUCCESS);
}

StudioWorld::StudioWorld()
{
    for (const char* name : kDesktopVariables) {
        const char* old = std::getenv(name);
        m_savedEnv.emplace_back(name, old ? old : "");
        const auto folder = m_scratch.path() / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(name, folder.c_str(), 1);
    }
    writeInstallPaths(m_scratch.path() / "data");
}

StudioWorld::~StudioWorld()
{
    for (const auto& [name, value] : m_savedEnv) {
        if (value.empty())
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    }
}

QStringList StudioWorld::processEnvironment() const
{
    QStringList env;
    env << QStringLiteral("QT_QPA_PLATFORM=offscreen")
        << QStringLiteral("QUILLMAP_REGISTRY_DIR=") + QString::fromStdString(m_scratch.registry());
    for (const char* name : kDesktopVariables)
        env << QString::fromUtf8(name) + QLatin1Char('=') +
                   QString::fromStdString(m_scratch.path() / name);
    for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env << QString::fromUtf8(name) + QLatin1Char('=') + QString::fromUtf8(value);
    return env;
}

QStringList StudioWorld::boxTexts() const
{
    QStringList texts;
    for (const auto& box : presenter.boxes)
        texts << box.text;
    return texts;
}

Args::Args(const QStringList& args)
{
    m_strings.emplace_back("quillmap-studio");
    for (const QString& a : args)
        m_strings.push_back(a.toStdString());
    for (std::string& s : m_strings)
        m_pointers.push_back(s.data());
    m_pointers.push_back(nullptr);
    argc = int(m_strings.size());
}

} // namespace qmtest
