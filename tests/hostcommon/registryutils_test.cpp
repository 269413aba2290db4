// SPDX-License-Identifier: MIT
#include "hostcommon/registryutils.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/hostcommon/utilsfixture.h"

namespace {

using namespace plat::registry;
using qmtest::UtilsTest;

// Checks the helpers that read numbers, strings, paths and class defaults from the registry, above
// all what they leave behind when a value is missing or unsuitable. SetUp opens a key, and set and
// setDword then store raw bytes under a freely chosen type, so a test can make values whose type
// or size does not fit the reader. The number and string readers answer a failure with the
// caller's fallback. The path and class readers report it in their result and leave the caller's
// variable alone.
class RegistryUtilsTest : public UtilsTest {
protected:
    Key key;

    void SetUp() override
    {
        // The assertion ends a test here if the key cannot be made, so the test bodies can rely on
        // an open key.
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane\\Test", 0, KEY_ALL_ACCESS,
                                 key.put()),
                  ERROR_SUCCESS);
    }
    // Exactly the bytes of the string are stored, without a closing zero. Callers whose bytes
    // include zeros, or that want a fixed size, pass a counted string.
    void set(const char* name, DWORD type, const std::string& bytes)
    {
        ASSERT_EQ(RegSetValueEx(key.get(), name, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                DWORD(bytes.size())),
                  ERROR_SUCCESS);
    }
    // The value is stored as its four bytes in memory order, the layout the number reader gets
    // back.
    void setDword(const char* name, DWORD value)
    {
        set(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value));
    }
};

TEST_F(RegistryUtilsTest, Dword)
{
    setDword("Count", 7);
    set("Wide", REG_BINARY, std::string(8, '\1'));
    set("Short", REG_BINARY, std::string("\x05\x01", 2));
    set("Text", REG_SZ, std::string("abc", 3));
    EXPECT_EQ(qm::ReadRegistryDword(key.get(), "Count", 99), 7u);
    // Value names are matched without regard to case.
    EXPECT_EQ(qm::ReadRegistryDword(key.get(), "COUNT", 99), 7u);
    EXPECT_EQ(qm::ReadRegistryDword(key.get(), "Missing", 99), 99u);
    EXPECT_EQ(qm::ReadRegistryDword(key.get(), "Wide", 99), 99u); // longer than 4 bytes
    // Two bytes are enough: 05 01 fill the low half, lowest byte first, and the upper half is
    // zero, which gives 0x0105.
    EXPECT_EQ(qm::ReadRegistryDword(key.get(), "Short", 99), 0x105u);
    EXPECT_EQ(qm::ReadRegistryDword(key.get(), "Text", 99),
              0x00636261u); // the type is not looked at
}

TEST_F(RegistryUtilsTest, String)
{
    set("Name", REG_SZ, "Quillmap \xC3\xA4");
    set("Empty", REG_SZ, "");
    const QString fallback = QStringLiteral("none");
    EXPECT_EQ(qm::ReadRegistryString(key.get(), "name", fallback), u"Quillmap \u00e4");
    // A value that exists but is empty is returned as empty. The fallback is only for a missing
    // value.
    EXPECT_EQ(qm::ReadRegistryString(key.get(), "Empty", fallback), QString());
    EXPECT_EQ(qm::ReadRegistryString(key.get(), "Missing", fallback), fallback);
}

TEST_F(RegistryUtilsTest, Path)
{
    // This is the longest path accepted: 259 characters and the zero make 260 bytes. TooLong has
    // one character more and fails.
    const std::string longest(259, 'p'); // 260 bytes with its zero
    set("Plain", REG_SZ, "/opt/quillmap");
    set("Ended", REG_SZ, "/opt/quillmap/");
    set("Longest", REG_SZ, longest);
    set("TooLong", REG_SZ, longest + 'p');
    set("Binary", REG_BINARY, "/opt/quillmap");
    // Number and Binary fail because of their type. Binary holds the same bytes as Plain, so here,
    // unlike with the number reader, the type counts.
    setDword("Number", 3);
    struct Row {
        const char* name;
        // A separator is added only where none stands at the end: Plain gains one, while Ended
        // keeps its single one.
        bool addSeparator;
        const char* path; // null: fails
    } rows[] = {
        {"Plain", true, "/opt/quillmap/"}, {"plain", false, "/opt/quillmap"},
        {"Ended", true, "/opt/quillmap/"}, {"Longest", false, longest.c_str()},
        {"TooLong", false, nullptr},       {"Binary", false, nullptr},
        {"Number", true, nullptr},         {"Missing", true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The marker is set anew for each row, so a path left by an earlier row cannot hide a
        // change made on failure.
        QString path = QStringLiteral("unchanged");
        EXPECT_EQ(qm::ReadRegistryPath(key.get(), row.name, path, row.addSeparator),
                  row.path != nullptr);
        EXPECT_EQ(path, row.path ? QString::fromUtf8(row.path) : QStringLiteral("unchanged"));
    }
}

TEST_F(RegistryUtilsTest, ClassesRootDefault)
{
    const char* withDefault = "CLSID\\{E21EE2E3-E606-11d2-814A-00C04F6D8726}\\InprocServer32";
    const char* withoutDefault = "CLSID\\{E21EE2E3-E606-11d2-814A-00C04F6D8726}\\Version";
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, withDefault, "", "/usr/lib/quillmap/libarbrix.so"),
              ERROR_SUCCESS);
    // This key exists but holds only a value named Other, so it has no default value.
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, withoutDefault, "Other", "x"), ERROR_SUCCESS);

    QString value = QStringLiteral("unchanged");
    // The path is written in another case than when it was stored, which shows that key names
    // match regardless of case.
    EXPECT_EQ(qm::ReadClassesRootDefault("clsid\\{E21EE2E3-E606-11D2-814A-00C04F6D8726}"
                                         "\\InprocServer32",
                                         value),
              ERROR_SUCCESS);
    EXPECT_EQ(value, u"/usr/lib/quillmap/libarbrix.so");
    // A key without a default value still counts as success and empties the variable. Only a
    // missing key, tested below, leaves it unchanged.
    EXPECT_EQ(qm::ReadClassesRootDefault(withoutDefault, value), ERROR_SUCCESS);
    EXPECT_EQ(value, QString());
    // The call above emptied the variable, so the marker must be restored before the next check
    // can prove anything.
    value = QStringLiteral("unchanged");
    EXPECT_EQ(qm::ReadClassesRootDefault("CLSID\\{00000000-0000-0000-0000-000000000000}", value),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(value, u"unchanged");
}

} // namespace
