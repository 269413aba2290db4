// SPDX-License-Identifier: MIT
#include "studio/data/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/platform/scratch.h"

namespace {

using namespace plat::registry;
using qm::studio::InstallPaths;
using qm::studio::StudioSettings;

// Stores a number as REG_DWORD, creating the key if needed. An ASSERT in a helper leaves only the
// helper, so after a failure here the calling test still goes on.
void setDword(HKEY root, const char* key, const char* name, std::uint32_t value)
{
    Key k;
    ASSERT_EQ(RegCreateKeyEx(root, key, 0, KEY_ALL_ACCESS, k.put()), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(k.get(), name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_SUCCESS);
}

// Stores the bytes exactly as given, under any type, which lets the tests write values that do not
// suit their type. The size passed is that of the string without its terminating zero; the length
// limits tested further down count that zero.
void setValue(HKEY root, const char* key, const char* name, DWORD type, const std::string& bytes)
{
    Key k;
    ASSERT_EQ(RegCreateKeyEx(root, key, 0, KEY_ALL_ACCESS, k.put()), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(k.get(), name, type, reinterpret_cast<const BYTE*>(bytes.data()),
                            DWORD(bytes.size())),
              ERROR_SUCCESS);
}

// With nothing stored, readSettings must leave the struct as its constructor filled it. The
// numbers below therefore pin the defaults themselves, and changing a default means changing it
// here.
TEST(StudioSettings, MissingKeyLeavesEveryDefault)
{
    qmtest::ScratchDir scratch;
    StudioSettings s;
    qm::studio::readSettings(s);
    EXPECT_EQ(s.rootColor, 0xFFu);
    EXPECT_EQ(s.backgroundColor, 0xFFFFFFu);
    EXPECT_EQ(s.maxUndoSteps, 100);
    EXPECT_TRUE(s.needSamplePage);
    EXPECT_TRUE(s.publishDestinationType);
    EXPECT_EQ(s.maxQuantityValue, 100);
    EXPECT_EQ(s.autoQuantityConvert, 1);
    EXPECT_EQ(s.importColorPalette, QStringLiteral("Web Named"));
}

TEST(StudioSettings, StoredValuesReplaceDefaultsAndUnreadableOnesDoNot)
{
    qmtest::ScratchDir scratch;
    const char* key = qm::studio::kSettingsKey;
    // The values are chosen to differ from the defaults, so that a setting that is never read
    // shows up: 7 against 100 undo steps, and 0 against a NeedSamplePage that starts as true.
    setDword(HKEY_CURRENT_USER, key, "MaxUndoSteps", 7);
    setDword(HKEY_CURRENT_USER, key, "RootColor", 0x00123456);
    setDword(HKEY_CURRENT_USER, key, "NeedSamplePage", 0);
    setDword(HKEY_CURRENT_USER, key, "ImportHasHeader", 5); // any non-zero number is true
    setDword(HKEY_CURRENT_USER, key, "Level5", 0xFFFFFFFF);
    // 8 bytes cannot be read as a 4-byte number: the default stays.
    setValue(HKEY_CURRENT_USER, key, "MinQuantityValue", REG_BINARY, std::string(8, '\1'));
    // A string is read whole, however long.
    const std::string longName(600, 'x');
    setValue(HKEY_CURRENT_USER, key, "FtpHostName", REG_SZ, longName);
    setValue(HKEY_CURRENT_USER, key, "ImportColorPalette", REG_SZ, std::string());

    StudioSettings s;
    qm::studio::readSettings(s);
    EXPECT_EQ(s.maxUndoSteps, 7);
    EXPECT_EQ(s.rootColor, 0x00123456u);
    EXPECT_FALSE(s.needSamplePage);
    EXPECT_TRUE(s.importHasHeader);
    // The registry number is unsigned but the field is signed, so 0xFFFFFFFF arrives as -1.
    EXPECT_EQ(s.level5, -1);
    // The stored bytes are all 1, so taking just the first four would give 0x01010101. Zero shows
    // that the oversized value was ignored as a whole.
    EXPECT_EQ(s.minQuantityValue, 0);
    EXPECT_EQ(s.ftpHostName, QString::fromStdString(longName));
    // An empty string that is stored counts as a value and replaces "Web Named"; only a missing or
    // unreadable one leaves the default.
    EXPECT_EQ(s.importColorPalette, QString());
}

// Records what writeSettings passes to its writer instead of going through the registry. The two
// lists grow together, so a position in `names` is also the position of its value.
TEST(StudioSettings, WriterGetsEveryValueButMaxUndoStepsInTheFixedOrder)
{
    StudioSettings s;
    // Set to something other than the default although no "MaxUndoSteps" may appear in the list
    // below.
    s.maxUndoSteps = 7;
    s.needSamplePage = true;
    s.importHasHeader = false;
    s.ftpUserName = QStringLiteral("ann");
    std::vector<std::string> names;
    std::vector<QString> values;
    // The first callback receives numbers and the second strings. Both append to the same lists,
    // which preserves the order of the calls across the two kinds.
    qm::studio::SettingsWriter writer{[&](const char* name, int v) {
                                          names.emplace_back(name);
                                          values.push_back(QString::number(v));
                                      },
                                      [&](const char* name, const QString& v) {
                                          names.emplace_back(name);
                                          values.push_back(v);
                                      }};
    qm::studio::writeSettings(s, writer);
    const std::vector<std::string> expected = {"AppletWindowParam",
                                               "PublishFrameType",
                                               "NeedSamplePage",
                                               "PublishDestinationType",
                                               "FtpUserName",
                                               "RemoteDirectory",
                                               "FtpHostName",
                                               "FtpDirectory",
                                               "RootColor",
                                               "BackgroundColor",
                                               "CaptionColor",
                                               "ImportFile",
                                               "ImportFormat",
                                               "ImportHasHeader",
                                               "TreeType",
                                               "NodeCol",
                                               "TooltipCol",
                                               "URLCol",
                                               "QuantityCol",
                                               "NodeClrCol",
                                               "TextClrCol",
                                               "LinkClrCol",
                                               "IconCol",
                                               "ThumbnailCol",
                                               "AutoQuantityConvert",
                                               "MinQuantityValue",
                                               "MaxQuantityValue",
                                               "ImportColorPalette",
                                               "ParentCol",
                                               "ChildCol",
                                               "Level1",
                                               "Level2",
                                               "Level3",
                                               "Level4",
                                               "Level5"};
    // Compares names, count and order at once, so a new setting has to be entered in the list at
    // the place where it is written. The positions used below shift with it.
    EXPECT_EQ(names, expected);
    // Booleans go through the number callback as 1 and 0: position 2 is NeedSamplePage and
    // position 13 is ImportHasHeader.
    EXPECT_EQ(values[2], QStringLiteral("1"));
    EXPECT_EQ(values[4], QStringLiteral("ann"));
    // RootColor was not touched above, so its default is written, as the decimal text "255".
    EXPECT_EQ(values[8], QString::number(0xFF));
    EXPECT_EQ(values[13], QStringLiteral("0"));
}

// The install paths come from HKEY_LOCAL_MACHINE, while the settings above are stored under
// HKEY_CURRENT_USER.
TEST(StudioInstallPaths, AllFiveStringsAreReadAndFoldersGetASeparator)
{
    qmtest::ScratchDir scratch;
    const char* key = qm::studio::kInstallKey;
    setValue(HKEY_LOCAL_MACHINE, key, "QMK30NETMAC Applet Path", REG_SZ, "/opt/qm/applet/a.js");
    setValue(HKEY_LOCAL_MACHINE, key, "QMK30 Applet Path", REG_SZ, "/opt/qm/applet/b.js");
    setValue(HKEY_LOCAL_MACHINE, key, "Support Files Path", REG_SZ, "/opt/qm/support");
    setValue(HKEY_LOCAL_MACHINE, key, "Color Palettes Path", REG_SZ, "/opt/qm/palettes/");
    setValue(HKEY_LOCAL_MACHINE, key, "Image Palettes Path", REG_SZ, "");
    std::optional<InstallPaths> paths = qm::studio::readInstallPaths();
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->netMacAppletPath, QStringLiteral("/opt/qm/applet/a.js"));
    EXPECT_EQ(paths->appletPath, QStringLiteral("/opt/qm/applet/b.js"));
    // The separator is added only where it is missing: "/opt/qm/support" gains one, while the
    // palettes folder, stored with a slash at the end, does not get a second. The two applet paths
    // name files and stay as they are.
    EXPECT_EQ(paths->supportFilesPath, QStringLiteral("/opt/qm/support/"));
    EXPECT_EQ(paths->colorPalettesPath, QStringLiteral("/opt/qm/palettes/"));
    EXPECT_EQ(paths->imagePalettesPath, QString());
}

// Breaks one of the five values at a time, in five ways, which gives 25 rounds. The other four are
// always good, so the outcome depends on the broken one alone.
TEST(StudioInstallPaths, AnyMissingWrongTypeOrOverlongValueFailsTheReading)
{
    const char* names[] = {"QMK30NETMAC Applet Path", "QMK30 Applet Path", "Support Files Path",
                           "Color Palettes Path", "Image Palettes Path"};
    // `what` only labels the failure message, and `readable` is the expected outcome of the whole
    // reading.
    struct Broken {
        const char* what;
        DWORD type; // REG_NONE: the value is left out
        std::string bytes;
        bool readable;
    };
    // The binary case holds the same bytes a good path could have, so only its type can make it
    // fail. The last two cases sit on either side of the limit: one slash, 258 letters and the
    // zero make 260 bytes, which still pass, and one letter more does not.
    const Broken cases[] = {
        {"missing", REG_NONE, {}, false},
        {"a number", REG_DWORD, std::string(4, '\0'), false},
        {"binary", REG_BINARY, "/opt", false},
        {"260 bytes with the zero", REG_SZ, "/" + std::string(258, 'p'), true},
        {"261 bytes with the zero", REG_SZ, "/" + std::string(259, 'p'), false},
    };
    for (const char* broken : names) {
        for (const Broken& c : cases) {
            SCOPED_TRACE(std::string(broken) + ": " + c.what);
            // Made anew in each round, because the "missing" case only means something if the
            // values of the round before are gone.
            qmtest::ScratchDir scratch;
            for (const char* name : names) {
                // Compares the characters, not the pointers. When the name is the broken one and
                // its type is REG_NONE, neither branch applies and nothing is stored.
                if (std::strcmp(name, broken) != 0)
                    setValue(HKEY_LOCAL_MACHINE, qm::studio::kInstallKey, name, REG_SZ, "/x");
                else if (c.type != REG_NONE)
                    setValue(HKEY_LOCAL_MACHINE, qm::studio::kInstallKey, name, c.type, c.bytes);
            }
            // The result is all or nothing: a single bad value leaves the optional empty, even
            // though the other four could be read.
            EXPECT_EQ(qm::studio::readInstallPaths().has_value(), c.readable);
        }
    }
    // Last case: none of the values has been stored at all.
    qmtest::ScratchDir empty;
    EXPECT_FALSE(qm::studio::readInstallPaths());
}

} // namespace
