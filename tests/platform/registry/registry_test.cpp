// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/registry/keytree.h"
#include "platform/registry/registry.h"
#include "tests/platform/scratch.h"

namespace {

using namespace plat::registry;
using qmtest::ScratchDir;

// Runs a file-backed registry through its public calls and checks both the answers and the files
// left on disk. The Registry tests each begin with a ScratchDir, which points
// QUILLMAP_REGISTRY_DIR at a private folder, so it has to exist before the first registry call.
// Small helpers set a dword, read a value back with its type, and list subkeys or value names, so
// that tests can compare whole results at once. The last test skips the handles and feeds text
// straight to the parser.
const BYTE* bytes(const std::string& s)
{
    return reinterpret_cast<const BYTE*>(s.data());
}

// Passes the four bytes of `v` in the machine's own order, so expectations such as "\2\0\0\0" for
// 2 assume a little-endian host.
LONG setDword(HKEY key, const char* name, DWORD v)
{
    return RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}

// The value's type and bytes, or the query's error code in `type`.
std::pair<DWORD, std::string> query(HKEY key, const char* name)
{
    DWORD type = 0, size = 0;
    // With no data buffer the call only reports type and size. A failure travels back in the type
    // slot: a missing value gives ERROR_FILE_NOT_FOUND paired with "error".
    if (LONG r = RegQueryValueEx(key, name, &type, nullptr, &size))
        return {static_cast<DWORD>(r), "error"};
    // The reported size counts the zero that ends a string, so "abc" comes back as four bytes and
    // expectations must include that zero.
    std::string data(size, '\0');
    RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    return {type, data};
}

// Lists the names in the registry's own order, which callers compare directly. The list ends at
// the first answer other than success, so test names have to fit the buffer together with their
// zero.
std::vector<std::string> subkeys(HKEY key)
{
    std::vector<std::string> out;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // `len` is the buffer's capacity going in and the name's length without its zero coming
        // out, so it must be reset on each pass. Otherwise a short name would shrink the room for
        // the next one.
        DWORD len = sizeof name;
        if (RegEnumKeyEx(key, i, name, &len) != ERROR_SUCCESS)
            break;
        out.emplace_back(name, len);
    }
    return out;
}

// Works as subkeys() does, but for values. The three null arguments leave out type, data and size,
// so a value with large data cannot stop the listing with ERROR_MORE_DATA.
std::vector<std::string> valueNames(HKEY key)
{
    std::vector<std::string> out;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        if (RegEnumValue(key, i, name, &len, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        out.emplace_back(name, len);
    }
    return out;
}

// `data` and `queried` differ where a string is stored without its closing zero: "abc" goes in as
// 3 bytes and is answered as 4. A string that already ends in zero, such as the 8 bytes of
// "Corvane\0", gets no second one.
struct TypedValue {
    const char* what;
    std::string name;
    DWORD type;
    std::string data;    // as set
    std::string queried; // as RegQueryValueEx answers it
};

// Names and data that the text form must escape, and every kind of value.
const std::vector<TypedValue>& typedValues()
{
    // Rows with zero bytes give an explicit length, because building a std::string from a plain
    // literal stops at the first zero. Row order matters too: the values are set in this order and
    // the enumeration is later compared with it. The dword has its top bit set, so a signed
    // reading on the way through the text would show up.
    static const std::vector<TypedValue> rows = {
        {"default value", "", REG_SZ, std::string("Corvane\0", 8), std::string("Corvane\0", 8)},
        {"string without zero", "Plain", REG_SZ, "abc", std::string("abc\0", 4)},
        {"empty string", "Empty", REG_SZ, "", std::string(1, '\0')},
        {"quotes and escapes", "q\"uo\\te\n", REG_SZ, "a\"b\\c\r\n\t\x01\x7f",
         std::string("a\"b\\c\r\n\t\x01\x7f\0", 11)},
        {"UTF-8 and stray bytes", "caf\xc3\xa9", REG_SZ, "\xc3\xa9t\xc3\xa9 \xff\xc3",
         std::string("\xc3\xa9t\xc3\xa9 \xff\xc3\0", 9)},
        {"embedded zero", "Zero", REG_SZ, std::string("a\0b", 3), std::string("a\0b\0", 4)},
        {"dword", "Count", REG_DWORD, std::string("\x2a\0\0\x80", 4),
         std::string("\x2a\0\0\x80", 4)},
        {"binary", "Blob", REG_BINARY, std::string("\0\xff\x10", 3), std::string("\0\xff\x10", 3)},
        {"empty binary", "NoBytes", REG_BINARY, "", ""},
        {"other type", "Wide", 11, std::string("\1\0\0\0\0\0\0\0", 8),
         std::string("\1\0\0\0\0\0\0\0", 8)},
    };
    return rows;
}

// Writes each row, copies the root's file to another folder and reads it back from there, so the
// answers come from the text form and not from anything held in memory.
TEST(Registry, TypedValuesSurviveTheFile)
{
    ScratchDir dir;
    Key key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_ALL_ACCESS, key.put()),
              ERROR_SUCCESS);
    // The size comes from the std::string and not from a search for a zero, so "a\0b" is stored as
    // all 3 bytes.
    for (const TypedValue& v : typedValues())
        ASSERT_EQ(RegSetValueEx(key.get(), v.name.c_str(), v.type, bytes(v.data),
                                static_cast<DWORD>(v.data.size())),
                  ERROR_SUCCESS)
            << v.what;
    // Without a place for the new handle the call is refused. The valid call that follows creates
    // the same key with no values, to check that an empty key also survives the file.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Empty key", 0, KEY_READ, nullptr),
              ERROR_INVALID_PARAMETER);
    Key empty;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Empty key", 0, KEY_READ, empty.put()),
              ERROR_SUCCESS);

    // A second folder with a copy of the file is read from scratch.
    std::filesystem::path copy = dir.path() / "copy";
    std::filesystem::create_directories(copy);
    // `key` is still open here, so the copy is complete only if each change reached the file when
    // it was made and not when the handle was closed.
    std::filesystem::copy_file(rootFilePath(HKEY_CURRENT_USER), copy / "user.qmreg");
    ::setenv("QUILLMAP_REGISTRY_DIR", copy.c_str(), 1);
    // The variable now names the copy. ScratchDir's destructor puts the earlier setting back, so
    // the test need not do so.
    Key reread;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, reread.put()),
              ERROR_SUCCESS);
    for (const TypedValue& v : typedValues()) {
        auto [type, data] = query(reread.get(), v.name.c_str());
        EXPECT_EQ(type, v.type) << v.what;
        EXPECT_EQ(data, v.queried) << v.what;
    }
    std::vector<std::string> names;
    for (const TypedValue& v : typedValues())
        names.push_back(v.name);
    // Values come back in the order they were set, which means that the file keeps that order as
    // well.
    EXPECT_EQ(valueNames(reread.get()), names);
    Key software;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, software.put()), 0);
    // "Test" was created first, yet "Empty key" leads: subkeys are listed by name and not by age.
    EXPECT_EQ(subkeys(software.get()), (std::vector<std::string>{"Empty key", "Test"}));
}

TEST(Registry, NamesMatchWithoutCaseAndKeepTheirCase)
{
    ScratchDir dir;
    Key key;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_CLASSES_ROOT, "Arbrix2.ArMath\\CurVer", 0, KEY_ALL_ACCESS, key.put()),
        ERROR_SUCCESS);
    ASSERT_EQ(setDword(key.get(), "Level", 1), ERROR_SUCCESS);
    DWORD disposition = 0;
    Key again;
    // The same path in other case must reach the existing key. The disposition tells an opened key
    // from a new one, which the return code alone does not.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "ARBRIX2.ARMATH\\curver", 0, KEY_ALL_ACCESS,
                             again.put(), &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    ASSERT_EQ(setDword(again.get(), "LEVEL", 2), ERROR_SUCCESS);
    // The write to "LEVEL" through the second handle is visible through the first under "level",
    // so both handles share one key and one value.
    EXPECT_EQ(query(key.get(), "level").second, std::string("\2\0\0\0", 4));
    // The second write replaced the data but not the spelling: the name stays as it was first
    // given.
    EXPECT_EQ(valueNames(key.get()), std::vector<std::string>{"Level"});
    EXPECT_EQ(subkeys(HKEY_CLASSES_ROOT), std::vector<std::string>{"Arbrix2.ArMath"});
    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, "arbrix2.armath\\CURVER", "missing"), std::nullopt);
}

TEST(Registry, EnumerationOrderAndBufferSizes)
{
    ScratchDir dir;
    Key key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Enum", 0, KEY_ALL_ACCESS, key.put()), 0);
    for (const char* sub : {"beta", "Alpha", "gamma", "Delta"})
        ASSERT_EQ(RegCreateKeyEx(key.get(), sub, 0, KEY_READ, Key().put()), 0);
    for (const char* v : {"z", "a", "m"})
        ASSERT_EQ(setString(key.get(), "", v, "value"), 0);
    // Sorting ignores case. Plain byte order would put "Delta" before "beta", since capitals come
    // first in ASCII.
    EXPECT_EQ(subkeys(key.get()), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
    // Values, unlike subkeys, keep the order in which they were added.
    EXPECT_EQ(valueNames(key.get()), (std::vector<std::string>{"z", "a", "m"}));

    DWORD subKeys = 0, maxKey = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKey(key.get(), &subKeys, &maxKey, &values, &maxName, &maxData), 0);
    // Four subkeys, the longest name having 5 characters, then three values with names of 1
    // character and data of 6 bytes. Name lengths leave out the closing zero, while the data size
    // includes it: "value" takes 5 + 1.
    EXPECT_EQ(std::vector<DWORD>({subKeys, maxKey, values, maxName, maxData}),
              std::vector<DWORD>({4, 5, 3, 1, 6}));

    char name[5];
    DWORD len = sizeof name; // "Alpha" needs 6 with its zero
    EXPECT_EQ(RegEnumKeyEx(key.get(), 0, name, &len), ERROR_MORE_DATA);
    EXPECT_EQ(len, 5u);
    len = sizeof name;
    // The four subkeys have indexes 0 to 3, so 4 is the first past the end. The end is reported as
    // such even though the buffer is too small for some names.
    EXPECT_EQ(RegEnumKeyEx(key.get(), 4, name, &len), ERROR_NO_MORE_ITEMS);
    BYTE data[3];
    DWORD size = sizeof data, type = 0;
    len = sizeof name;
    // Index 1 is "a", whose name fits easily; only the 3-byte data buffer is too short. The call
    // then reports the needed size, 6, in `size`.
    EXPECT_EQ(RegEnumValue(key.get(), 1, name, &len, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegEnumValue(key.get(), 3, name, &len, &type, data, &size), ERROR_NO_MORE_ITEMS);
}

TEST(Registry, CallErrors)
{
    ScratchDir dir;
    // Three handles prepare the error cases: two on A\B with different rights, and one on A\B\C
    // that stays open while its key is deleted.
    Key writable, readOnly, doomed;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "A\\B", 0, KEY_ALL_ACCESS, writable.put()), 0);
    ASSERT_EQ(setString(writable.get(), "", "Name", "text"), 0);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A\\B", 0, KEY_READ, readOnly.put()), 0);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "A\\B\\C", 0, KEY_ALL_ACCESS, doomed.put()), 0);
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "A\\B\\C"), 0);
    // `closed` is a raw HKEY and not a Key, so that its old value can still be passed in after
    // RegCloseKey.
    HKEY closed{};
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A", 0, KEY_READ, &closed), 0);
    ASSERT_EQ(RegCloseKey(closed), 0);

    // One byte short of "text" with its zero, which takes 5.
    BYTE small[4];
    DWORD size = sizeof small;
    DWORD four = 0;
    HKEY unused{};
    // The calls run while the array is being initialised, in the order of the rows, and the loop
    // below only compares the stored results. A new row therefore sees the effects of the rows
    // above it.
    struct Case {
        const char* what;
        LONG result;
        LONG expected;
    } cases[] = {
        {"missing value", RegQueryValueEx(writable.get(), "Other", nullptr, nullptr, nullptr),
         ERROR_FILE_NOT_FOUND},
        {"missing key", RegOpenKeyEx(HKEY_CURRENT_USER, "A\\X", 0, KEY_READ, &unused),
         ERROR_FILE_NOT_FOUND},
        {"short buffer", RegQueryValueEx(writable.get(), "Name", nullptr, small, &size),
         ERROR_MORE_DATA},
        {"write through a read handle", setDword(readOnly.get(), "N", 1), ERROR_ACCESS_DENIED},
        {"create below a read handle", RegCreateKeyEx(readOnly.get(), "New", 0, KEY_READ, &unused),
         ERROR_ACCESS_DENIED},
        {"delete a key with subkeys", RegDeleteKey(HKEY_CURRENT_USER, "A"), ERROR_ACCESS_DENIED},
        {"delete a root", RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED},
        {"closed handle", RegQueryValueEx(closed, "Name", nullptr, nullptr, nullptr),
         ERROR_INVALID_HANDLE},
        {"deleted key", RegQueryValueEx(doomed.get(), "Name", nullptr, nullptr, nullptr),
         ERROR_KEY_DELETED},
        {"dword of 2 bytes",
         RegSetValueEx(writable.get(), "D", REG_DWORD, reinterpret_cast<BYTE*>(&four), 2),
         ERROR_INVALID_PARAMETER},
        {"empty key name", RegCreateKeyEx(HKEY_CURRENT_USER, "A\\\\B", 0, KEY_READ, &unused),
         ERROR_INVALID_PARAMETER},
        {"delete missing value", RegDeleteValue(writable.get(), "Other"), ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_EQ(size, 5u); // "text" and its zero
    // None of the failing open and create calls may have written a handle to their output.
    EXPECT_EQ(unused, HKEY{});
}

TEST(Registry, DeleteAndCopyTrees)
{
    ScratchDir dir;
    ASSERT_EQ(setString(HKEY_CURRENT_USER, "Src", "", "top"), 0);
    ASSERT_EQ(setString(HKEY_CURRENT_USER, "Src\\Sub\\Deep", "Leaf", "1"), 0);
    // The target starts with one value that the source lacks and one that it shares, the default
    // value, to show that a copy merges into the key instead of replacing it.
    ASSERT_EQ(setString(HKEY_LOCAL_MACHINE, "Dst", "Kept", "yes"), 0);
    ASSERT_EQ(setString(HKEY_LOCAL_MACHINE, "Dst", "", "replaced"), 0);

    Key src, dst;
    // A null subkey name opens the root itself.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, src.put()), 0);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Dst", 0, KEY_WRITE, dst.put()), 0);
    // The contents of Src land directly in Dst, with no "Src" level between: Src\Sub\Deep becomes
    // Dst\Sub\Deep.
    ASSERT_EQ(RegCopyTree(src.get(), "Src", dst.get()), 0);
    EXPECT_EQ(queryString(HKEY_LOCAL_MACHINE, "Dst", ""), "top");
    EXPECT_EQ(queryString(HKEY_LOCAL_MACHINE, "Dst", "Kept"), "yes");
    EXPECT_EQ(queryString(HKEY_LOCAL_MACHINE, "dst\\sub\\deep", "leaf"), "1");

    // Copying a key into its own subkey copies what was there before the copy.
    Key inner;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Src\\Sub\\Again", 0, KEY_ALL_ACCESS, inner.put()),
              0);
    ASSERT_EQ(RegCopyTree(HKEY_CURRENT_USER, "Src\\Sub", inner.get()), 0);
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "Src\\Sub\\Again\\Deep", "Leaf"), "1");
    // The copy may hold the still empty Again, but not the Deep that was being copied into it. A
    // copy that walked the live tree would meet its own output here.
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "Src\\Sub\\Again\\Again\\Deep", "Leaf"), std::nullopt);

    EXPECT_EQ(RegDeleteTree(dst.get(), "Sub"), ERROR_ACCESS_DENIED); // KEY_WRITE lacks DELETE
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "SRC\\sub"), 0);
    // Deleting the tree removes Sub itself and what is below it, and leaves its parent Src in
    // place.
    EXPECT_EQ(subkeys(HKEY_CURRENT_USER), std::vector<std::string>{"Src"});
    // `inner` pointed into the deleted tree. Its handle is still open, so the answer is "key
    // deleted" and not "invalid handle".
    EXPECT_EQ(RegQueryValueEx(inner.get(), "", nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    // With a null name the key's contents are removed. A root cannot be deleted itself, so it
    // stays and is merely empty.
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, nullptr), 0);
    EXPECT_TRUE(subkeys(HKEY_LOCAL_MACHINE).empty());
}

TEST(Registry, ChangesByAnotherProcessAreReadAgain)
{
    ScratchDir dir;
    ASSERT_EQ(setString(HKEY_CURRENT_USER, "Shared", "Who", "us"), 0);
    // Reading before the swap matters: if the registry keeps the tree in memory, it now holds "us"
    // and has to notice that the file was replaced.
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "Shared", "Who"), "us");
    // Another writer renames a new file into place, as the registry itself does.
    std::filesystem::path file = rootFilePath(HKEY_CURRENT_USER);
    ScratchDir::write(dir.path() / "new.qmreg",
                      "quillmap-registry 1\nkey \"Shared\"\nval \"Who\" sz \"them\"\n");
    std::filesystem::rename(dir.path() / "new.qmreg", file);
    EXPECT_EQ(queryString(HKEY_CURRENT_USER, "Shared", "Who"), "them");
    // Our next change starts from their file.
    ASSERT_EQ(setString(HKEY_CURRENT_USER, "Shared", "Also", "us"), 0);
    // Looks at the file itself. Saving a stale tree would have put "us" back over the other
    // writer's value.
    EXPECT_NE(ScratchDir::read(file).find("\"Who\" sz \"them\""), std::string::npos);
}

TEST(Registry, SavesAtomically)
{
    ScratchDir dir;
    ASSERT_EQ(setString(HKEY_CLASSES_ROOT, "Key", "Value", "old"), 0);
    std::filesystem::path file = rootFilePath(HKEY_CLASSES_ROOT);
    // Only the root's file may remain after a save, with no temporary file beside it.
    EXPECT_EQ(ScratchDir::entries(dir.registry()), std::set<std::string>{"classes.qmreg"});
    const std::string before = ScratchDir::read(file);
    {
        // The new file is larger than the limit, so its write fails half-way.
        qmtest::FileSizeLimit limit(before.size());
        // The limit equals the old file's size, so the old content would still fit but 4096 more
        // characters cannot. The block ends the limit before the checks below.
        EXPECT_EQ(setString(HKEY_CLASSES_ROOT, "Key", "Value", std::string(4096, 'x')),
                  ERROR_CANTWRITE);
    }
    EXPECT_EQ(ScratchDir::read(file), before);
    // The half-written file must be removed as well, not just kept away from the real name.
    EXPECT_EQ(ScratchDir::entries(dir.registry()), std::set<std::string>{"classes.qmreg"});
    // The failed change must not linger in memory either: a later read answers with the value that
    // is on disk.
    EXPECT_EQ(queryString(HKEY_CLASSES_ROOT, "Key", "Value"), "old");
}

TEST(Registry, DamagedFileIsReportedAndNeverOverwritten)
{
    ScratchDir dir;
    std::filesystem::path file = rootFilePath(HKEY_CURRENT_USER);
    const std::string damaged = "quillmap-registry 1\nkey \"unterminated\n";
    ScratchDir::write(file, damaged);
    // The damage is reported as ERROR_BADDB and not as a missing key, so a caller can tell a
    // broken file from an empty registry.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "unterminated", 0, KEY_READ, Key().put()),
              ERROR_BADDB);
    // A write has to fail too. Starting from an empty tree and saving it would destroy whatever
    // could still be recovered from the file.
    EXPECT_EQ(setString(HKEY_CURRENT_USER, "New", "V", "x"), ERROR_BADDB);
    EXPECT_EQ(ScratchDir::read(file), damaged);
    // The other roots are unaffected.
    EXPECT_EQ(setString(HKEY_CLASSES_ROOT, "New", "V", "x"), ERROR_SUCCESS);
}

TEST(Registry, ReadOnlyRootRefusesRightsToChange)
{
    ScratchDir dir;
    // The key and its file must exist before the write bits are taken away.
    ASSERT_EQ(setString(HKEY_LOCAL_MACHINE, "Software\\Corvane", "V", "x"), 0);
    const std::filesystem::path file = rootFilePath(HKEY_LOCAL_MACHINE);
    // No write bit for anybody: read-only whoever runs the test, an administrator included.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    Key key;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane", 0, KEY_READ, key.put()), 0);
    EXPECT_EQ(query(key.get(), "V").second, std::string("x\0", 2));
    // Each right that allows a change is refused when the handle is requested, so a caller learns
    // of it before its first write. KEY_READ on the same key succeeded above.
    for (REGSAM rights : {KEY_SET_VALUE, KEY_CREATE_SUB_KEY, KEY_WRITE}) {
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane", 0, rights, key.put()),
                  ERROR_ACCESS_DENIED)
            << rights;
        EXPECT_EQ(
            RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\New", 0, rights, key.put()),
            ERROR_ACCESS_DENIED)
            << rights;
    }
    // The other roots keep their rights.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane", 0, KEY_WRITE, key.put()), 0);
    // The `add` option sets the owner's write bit and keeps the other bits; without it the call
    // would replace them all.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

TEST(Registry, FilesAreFoundFromTheEnvironment)
{
    ScratchDir dir;
    // The variable names the folder that holds the files directly, with no "quillmap" level added.
    EXPECT_EQ(rootFilePath(HKEY_LOCAL_MACHINE), (dir.registry() / "machine.qmreg").string());
    ::unsetenv("QUILLMAP_REGISTRY_DIR");
    // The old value is copied into a string because the pointer from getenv may not survive the
    // setenv that follows.
    std::string oldXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(rootFilePath(HKEY_CURRENT_USER), (dir.path() / "quillmap/user.qmreg").string());
    EXPECT_EQ(rootFilePath(HKEY_CLASSES_ROOT), (dir.path() / "quillmap/classes.qmreg").string());
    // The machine root does not follow XDG_CONFIG_HOME. Searching for the path instead of
    // comparing it allows something in front of it.
    EXPECT_NE(rootFilePath(HKEY_LOCAL_MACHINE).find("/etc/quillmap/machine.qmreg"),
              std::string::npos);
    // The folder is made on the first write.
    EXPECT_EQ(setString(HKEY_CURRENT_USER, "K", "V", "x"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "quillmap/user.qmreg"));
    if (oldXdg.empty())
        ::unsetenv("XDG_CONFIG_HOME");
    else
        ::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
}

TEST(RegistryFile, MalformedLinesAreRejectedAtTheirLine)
{
    using plat::registry::internal::Node;
    using plat::registry::internal::parse;
    const std::string header = "quillmap-registry 1\n";
    struct Case {
        std::string text;
        std::size_t line;
        const char* message;
    } cases[] = {
        {"quillmap-registry 2\n", 1, "not a registry file"},
        {header + "val \"a\" sz \"b\"\n", 2, "value outside a key"},
        {header + "key \"a\"\nval \"x\" sz \"b\\q\"\n", 3, "unknown escape"},
        {header + "key \"a\"\nval \"x\" sz \"\\x4\"\n", 3, "bad \\x escape"},
        {header + "key \"a\nkey\n", 2, "unterminated quoted text"},
        {header + "key \"a\\\\b\"\n", 2, "bad key name"},
        {header + "key \"\"\n", 2, "bad key name"},
        {header + "key a\n", 2, "expected a quoted name"},
        {header + "key \"a\"\nval \"x\" dword 4294967296\n", 3, "bad dword"},
        {header + "key \"a\"\nval \"x\" binary 0g\n", 3, "bad hex bytes"},
        {header + "key \"a\"\nval \"x\" binary 012\n", 3, "bad hex bytes"},
        {header + "key \"a\"\nval \"x\" text \"y\"\n", 3, "unknown value kind"},
        {header + "key \"a\"\nval \"x\" sz \"y\" z\n", 3, "text after the value"},
        {header + "keys \"a\"\n", 2, "unknown line"},
        {header + "key \"a\"", 2, "missing line end"},
    };
    for (const Case& c : cases) {
        // A fresh tree for each row, so nothing that one text added before its error can affect
        // the next.
        Node root;
        auto e = parse(c.text, root);
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_EQ(e.message, c.message) << c.text;
    }
    std::string deep = header + "key";
    // The `<=` makes this kMaxDepth + 1 names, just one level more than is allowed.
    for (std::size_t i = 0; i <= plat::registry::internal::kMaxDepth; ++i)
        deep += " \"k\"";
    Node root;
    EXPECT_EQ(parse(deep + "\n", root).message, "keys nested too deeply");
    Node ok;
    EXPECT_EQ(parse(header + "\n# comment\nkey\nval \"\" sz \"root\"\n", ok).line, 0u);
    EXPECT_EQ(ok.value("")->data, "root");
}

} // namespace
