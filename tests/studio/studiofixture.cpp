// SPDX-License-Identifier: MIT
#include "tests/studio/studiofixture.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/registry/registry.h"
#include "studio/app/installlayout.h"
#include "studio/data/settings.h"

namespace qmtest {

// Registers five install paths below a data folder in the machine's install key and ties that to
// the life of a test world. StudioWorld's constructor body runs after its members are built, so
// the scratch folder exists before its data path is written. The same folder later supplies the
// environment of a studio process.
void writeInstallPaths(const std::filesystem::path& dataFolder)
{
    using namespace plat::registry;
    Key key;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, qm::studio::kInstallKey, 0, KEY_ALL_ACCESS, key.put()),
        ERROR_SUCCESS);
    // The palette folders where the installation puts them; the publishing files apart from one
    // another, so the publishing tests can tell each one's use.
    const auto installed = [&](std::string_view valueName) {
        for (const qm::studio::InstallLayoutEntry& entry : qm::studio::kInstallLayout)
            if (valueName == entry.valueName)
                return (dataFolder / entry.relative).string();
        // A non-fatal failure, since a fatal assertion can't return from a lambda that yields a
        // string; the empty path is then written and the run goes on.
        ADD_FAILURE() << valueName;
        return std::string();
    };
    const std::pair<const char*, std::string> values[] = {
        {"QMK30NETMAC Applet Path", (dataFolder / "applet/a.js").string()},
        {"QMK30 Applet Path", (dataFolder / "applet/b.js").string()},
        {"Support Files Path", (dataFolder / "support").string()},
        {"Color Palettes Path", installed("Color Palettes Path")},
        {"Image Palettes Path", installed("Image Palettes Path")},
    };
    // The size counts the terminating null, as REG_SZ data requires: a 10-character path is stored
    // as 11 bytes. The first failed write ends the function.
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
