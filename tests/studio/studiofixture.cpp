// SPDX-License-Identifier: MIT
#include "tests/studio/studiofixture.h"

#include <string>
#include <utility>

#include "platform/registry/registry.h"
#include "studio/settings.h"

namespace qmtest {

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
    writeInstallPaths(m_scratch.path() / "data");
}

StudioWorld::~StudioWorld() = default;

QStringList StudioWorld::processEnvironment() const
{
    return programEnvironment(m_scratch);
}

QStringList StudioWorld::boxTexts() const
{
    return qmtest::boxTexts(presenter);
}

} // namespace qmtest
