// SPDX-License-Identifier: MIT
#include "tests/viewer/viewerfixture.h"

#include <QDir>

#include "access/qmk/qmkarx.h"
#include "araccess/typelib.h"
#include "platform/com/activation.h"
#include "platform/com/classfactory.h"
#include "platform/com/object.h"
#include "platform/registry/registry.h"

namespace qmtest {

// Sets up the surroundings a viewer test runs in and reads and writes registry values for it. The
// constructor makes the library folder, registers the two module files and then serves QmkArx from
// this process; the destructor withdraws that class before the other members go.
std::optional<std::uint32_t> queryDword(plat::registry::HKEY root, const char* key,
                                        const char* name)
{
    using namespace plat::registry;
    Key k;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, k.put()) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD value = 0;
    // The size goes in as the room available and comes back as the length found, so a shorter
    // value is told apart below.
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
    // A failure here leaves only this function; the calling test runs on, marked as failed.
    ASSERT_EQ(RegCreateKeyEx(root, key, 0, KEY_ALL_ACCESS, k.put()), ERROR_SUCCESS);
    const DWORD v = value;
    ASSERT_EQ(RegSetValueEx(k.get(), name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v),
              ERROR_SUCCESS);
}

ViewerWorld::ViewerWorld()
{
    QDir().mkpath(library());
    registerServer(kControlClsid, QStringLiteral(QM_TEST_CONTROL_MODULE));
    registerServer(kAccessClsid, QStringLiteral(QM_TEST_ACCESS_MODULE));
    m_accessClasses.push_back(std::make_unique<plat::com::ClassRegistration>(
        araccess::CLSID_QmkArx,
        plat::com::makeObject<plat::com::ClassFactory>(&araccess::createQmkArx)));
    // EXPECT, because ASSERT would need to return from a constructor.
    EXPECT_TRUE(m_controlClasses.ok());
}

ViewerWorld::~ViewerWorld()
{
    m_accessClasses.clear();
}

QString ViewerWorld::file(const QString& name) const
{
    return QString::fromStdString(m_scratch.path().string()) + QLatin1Char('/') + name;
}

QStringList ViewerWorld::processEnvironment() const
{
    return programEnvironment(m_scratch);
}

QStringList ViewerWorld::boxTexts() const
{
    return qmtest::boxTexts(presenter);
}

} // namespace qmtest
