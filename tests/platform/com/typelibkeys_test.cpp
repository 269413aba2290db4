// SPDX-License-Identifier: MIT
#include "platform/com/typelibkeys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/registry/registry.h"
#include "tests/platform/scratch.h"

namespace {

using namespace plat::com;
namespace reg = plat::registry;

// Checks the registry keys that registering a type library writes under HKEY_CLASSES_ROOT, and
// which of them unregistering takes away. One constant describes the library and another gives its
// key path, and the helpers look at the registry directly, so results are judged by the keys and
// not only by the returned status.
constexpr TypeLibKeys kLibrary{.libid = guid("6B1C2A10-0000-4000-8000-0000000002D0"),
                               .major = 2,
                               .minor = 10,
                               .locale = 1033,
                               .helpString = "Test 2.10 Type Library"};
// Must spell the same GUID as kLibrary.libid, or the checks would look at a key that the functions
// never touch.
const std::string kKey = "TypeLib\\{6B1C2A10-0000-4000-8000-0000000002D0}";

bool exists(const std::string& key)
{
    reg::Key k;
    return reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, key.c_str(), 0, reg::KEY_READ, k.put()) ==
           reg::ERROR_SUCCESS;
}

std::optional<std::string> text(const std::string& key)
{
    return reg::queryString(reg::HKEY_CLASSES_ROOT, key, "");
}

TEST(TypeLibKeys, RegisteringReplacesAStaleVersion)
{
    qmtest::ScratchDir scratch;
    // The stale entry sits under locale 0 while kLibrary writes 409, so overwriting alone would
    // leave it; registering has to clear the version's key.
    ASSERT_EQ(reg::setString(reg::HKEY_CLASSES_ROOT, kKey + "\\2.10\\0\\win32", "", "/old/lib.so"),
              reg::ERROR_SUCCESS);
    ASSERT_EQ(registerTypeLibKeys(kLibrary, "/opt/qm/modules/libtest.so"), S_OK);
    EXPECT_EQ(text(kKey + "\\2.10"), "Test 2.10 Type Library");
    EXPECT_EQ(text(kKey + "\\2.10\\FLAGS"), "0");
    EXPECT_EQ(text(kKey + "\\2.10\\HELPDIR"), "/opt/qm/modules");
    // The locale is written in hexadecimal, 1033 = 0x409, but the minor version 10 stays decimal.
    EXPECT_EQ(text(kKey + "\\2.10\\409\\win32"), "/opt/qm/modules/libtest.so");
    EXPECT_FALSE(exists(kKey + "\\2.10\\0"));
}

TEST(TypeLibKeys, UnregisteringKeepsTheLibraryWhileAnotherVersionIsThere)
{
    qmtest::ScratchDir scratch;
    ASSERT_EQ(reg::setString(reg::HKEY_CLASSES_ROOT, kKey + "\\1.0", "", "Older"),
              reg::ERROR_SUCCESS);
    ASSERT_EQ(registerTypeLibKeys(kLibrary, "/opt/qm/libtest.so"), S_OK);
    ASSERT_EQ(unregisterTypeLibKeys(kLibrary), S_OK);
    EXPECT_FALSE(exists(kKey + "\\2.10"));
    EXPECT_EQ(text(kKey + "\\1.0"), "Older");

    // With 1.0 gone, 2.10 is the last version, so unregistering must remove the library's key as
    // well, yet leave the TypeLib key that other libraries share.
    ASSERT_EQ(reg::RegDeleteTree(reg::HKEY_CLASSES_ROOT, (kKey + "\\1.0").c_str()),
              reg::ERROR_SUCCESS);
    ASSERT_EQ(registerTypeLibKeys(kLibrary, "/opt/qm/libtest.so"), S_OK);
    ASSERT_EQ(unregisterTypeLibKeys(kLibrary), S_OK);
    EXPECT_FALSE(exists(kKey));
    EXPECT_TRUE(exists("TypeLib"));
    // Nothing left to remove is no failure.
    EXPECT_EQ(unregisterTypeLibKeys(kLibrary), S_OK);
}

} // namespace
