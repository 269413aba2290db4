// SPDX-License-Identifier: MIT
#include "tests/viewer/viewerfixture.h"

#include <cstdlib>

#include <QDir>

#include "access/qmk/qmkarx.h"
#include "araccess/typelib.h"
#include "platform/com/activation.h"
#include "platform/com/classfactory.h"
#include "platform/com/object.h"
#include "platform/registry/registry.h"

namespace qmtest {

namespace {

const char* const kDesktopVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};

} // namespace

void registerServer(const char* clsid, const QString& library)
{
    using namespace plat::registry;
    const std::string key = std::string("CLSID\\") + clsid + "\\InprocServer32";
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, key.c_str(), "", library.toStdString()), ERROR_SUCCESS);
}

std::optional<std::uint32_t> queryDword(plat::registry::HKEY root, const char* key,
                                        const char* name)
{
    using namespace plat::registry;
    Key k;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, k.put()) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (RegQueryValueEx(k.get(), name, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        size != sizeof value)
        return std::nullopt;
    return value;
}

void setDword(plat::registry::HKEY root, const char* key, const char* name, std::uint32_t value)
{
    using namespace plat::registry;
    Key k;
    ASSERT_EQ(RegCreateKeyEx(root, key, 0, KEY_ALL_ACCESS, k.put()), ERROR_SUCCESS);
    const DWORD v = value;
    ASSERT_EQ(RegSetValueEx(k.get(), name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v),
              ERROR_SUCCESS);
}

ViewerWorld::ViewerWorld()
{
    for (const char* name : kDesktopVariables) {
        const char* old = std::getenv(name);
        m_savedEnv.emplace_back(name, old ? old : "");
        const auto folder = m_scratch.path() / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(name, folder.c_str(), 1);
    }
    QDir().mkpath(library());
    registerServer(kControlClsid, QStringLiteral(QM_TEST_CONTROL_MODULE));
    registerServer(kAccessClsid, QStringLiteral(QM_TEST_ACCESS_MODULE));
    m_accessClasses.push_back(std::make_unique<plat::com::ClassRegistration>(
        araccess::CLSID_QmkArx,
        plat::com::makeObject<plat::com::ClassFactory>(&araccess::createQmkArx)));
    EXPECT_TRUE(m_controlClasses.ok());
}

ViewerWorld::~ViewerWorld()
{
    m_accessClasses.clear();
    for (const auto& [name, value] : m_savedEnv) {
        if (value.empty())
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    }
}

QString ViewerWorld::file(const QString& name) const
{
    return QString::fromStdString(m_scratch.path().string()) + QLatin1Char('/') + name;
}

QStringList ViewerWorld::processEnvironment() const
{
    QStringList env;
    env << QStringLiteral("QT_QPA_PLATFORM=offscreen")
        << QStringLiteral("QUILLMAP_REGISTRY_DIR=") +
               QString::fromStdString(m_scratch.registry().string());
    for (const char* name : kDesktopVariables)
        env << QString::fromUtf8(name) + QLatin1Char('=') +
                   QString::fromStdString((m_scratch.path() / name).string());
    for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env << QString::fromUtf8(name) + QLatin1Char('=') + QString::fromUtf8(value);
    return env;
}

QStringList ViewerWorld::boxTexts() const
{
    QStringList texts;
    for (const auto& box : presenter.boxes)
        texts << box.text;
    return texts;
}

Args::Args(const QStringList& args)
{
    m_strings.emplace_back("quillmap-viewer");
    for (const QString& a : args)
        m_strings.push_back(a.toStdString());
    for (std::string& s : m_strings)
        m_pointers.push_back(s.data());
    m_pointers.push_back(nullptr);
    argc = int(m_strings.size());
}

} // namespace qmtest
