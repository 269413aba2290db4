// SPDX-License-Identifier: MIT
// The registry: hierarchical keys holding typed values under three roots, kept in text files.
//
//   using namespace plat::registry;
//   HKEY key{};
//   if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvane\\Settings", 0, KEY_READ, &key) ==
//       ERROR_SUCCESS) {
//       DWORD v = 0, size = sizeof v;
//       RegQueryValueEx(key, "Count", nullptr, reinterpret_cast<BYTE*>(&v), &size);
//       RegCloseKey(key);
//   }
//
// Key and value names match without regard to ASCII case and keep the case they were made with.
// Paths separate keys with '\'. Text is UTF-8. Every change is written to its root's file at once,
// atomically (a temporary file in the same folder renamed over it), so another process sees either
// the old or the new file; a file changed by another process is read again on the next call.
//
// Where the files are: all three in $QUILLMAP_REGISTRY_DIR when it is set; otherwise the classes
// root and the current user's root in $XDG_CONFIG_HOME/quillmap (default ~/.config/quillmap) and
// the machine root in the installation's configuration folder (<prefix>/etc/quillmap). The files
// are "classes.qmreg", "user.qmreg" and "machine.qmreg".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/types.h"

namespace plat::registry {

// An open key. The predefined roots need no opening and ignore RegCloseKey; other handles come
// from RegCreateKeyEx/RegOpenKeyEx and are owned by the caller, who closes them. A handle names a
// key by its path: after the key is deleted, calls through it answer ERROR_KEY_DELETED.
enum class HKEY : std::uintptr_t {};
inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001u};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002u};

using REGSAM = DWORD;

// Value types. Values of any other type number are kept as their bytes.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;     // zero-terminated UTF-8 text
inline constexpr DWORD REG_BINARY = 3; // bytes
inline constexpr DWORD REG_DWORD = 4;  // 4 bytes, little-endian

// Access rights asked for when a key is opened; a call that needs a right the handle lacks answers
// ERROR_ACCESS_DENIED.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
// Dispositions answered by RegCreateKeyEx.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results of the calls below.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2; // no such key or value
inline constexpr LONG ERROR_ACCESS_DENIED = 5;  // right not granted, key has subkeys, file denied
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;     // the buffer is too small; sizes tell what fits
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259; // enumeration index past the last item
inline constexpr LONG ERROR_BADDB = 1009;        // the root's file is not a registry file
inline constexpr LONG ERROR_CANTREAD = 1012;     // the root's file could not be read
inline constexpr LONG ERROR_CANTWRITE = 1013;    // the change could not be saved; nothing changed
inline constexpr LONG ERROR_KEY_DELETED = 1018;  // the handle's key no longer exists

// Opens `subKey` below `key` (empty or null: a new handle to `key` itself), making every missing
// key on the way. `disposition`, when given, tells whether the last key was made.
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result,
                    DWORD* disposition = nullptr);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it is missing.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCloseKey(HKEY key);

// Reads a value (null or empty name: the key's default value). `type` and `data` may be null. On
// entry `*size` is the size of `data`; on return it is the value's size (a string's includes its
// terminating zero). ERROR_MORE_DATA when `data` is too small (its contents are then undefined).
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size);
// Sets a value. A REG_SZ value may come with or without its terminating zero; a REG_DWORD must
// be 4 bytes.
LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, const char* name);

// The name of subkey number `index`, in case-insensitive name order. `*nameLength` is the
// buffer's size in bytes with room for the terminating zero; on return it is the name's length.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameLength);
// Name, type and data of value number `index`, in the order the values were first set; the
// buffers work as in RegEnumKeyEx and RegQueryValueEx.
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* type, BYTE* data,
                  DWORD* size);
// Counts and the longest name and data lengths, to size enumeration buffers (each may be null).
LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                     DWORD* maxValueNameLength, DWORD* maxValueLength);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some); an empty `subKey`
// deletes the key of `key` itself.
LONG RegDeleteKey(HKEY key, const char* subKey);
// Deletes `subKey` with everything below it; null or empty deletes the values and subkeys of
// `key` and keeps the key.
LONG RegDeleteTree(HKEY key, const char* subKey);
// Copies the values and subkeys of `subKey` below `source` (null: `source` itself) into
// `destination`, replacing values of the same name and keeping what else is there.
LONG RegCopyTree(HKEY source, const char* subKey, HKEY destination);

// Closes the key it holds when it goes.
class Key {
public:
    Key() = default;
    explicit Key(HKEY key)
        : m_key(key) {}
    Key(Key&& o) noexcept
        : m_key(o.release()) {}
    Key& operator=(Key&& o) noexcept;
    ~Key() { reset(); }

    HKEY get() const { return m_key; }
    explicit operator bool() const { return m_key != HKEY{}; }
    // Closes what is held and hands out the slot for an out-parameter.
    HKEY* put() {
        reset();
        return &m_key;
    }
    HKEY release() { return std::exchange(m_key, HKEY{}); }
    void reset();

private:
    HKEY m_key{};
};

// A string value of `subKey` below `key`, or nullopt when the key or value is missing or the
// value is not REG_SZ.
std::optional<std::string> queryString(HKEY key, std::string_view subKey,
                                       std::string_view valueName);
// Sets a REG_SZ value, making the key when it is missing.
LONG setString(HKEY key, std::string_view subKey, std::string_view valueName,
               std::string_view value);

// The file that holds the predefined root `root` now (it may not exist yet).
std::string rootFilePath(HKEY root);

} // namespace plat::registry
