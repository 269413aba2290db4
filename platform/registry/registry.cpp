// SPDX-License-Identifier: MIT
#include "platform/registry/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/registry/store.h"

namespace plat::registry {

using internal::Node;
using internal::RootId;
using internal::RootStore;

namespace {

// Turns registry handles into reads and changes of the cached key trees, one tree for each root
// file. A call resolves its handle to an OpenKey, which is a root, a path and the granted rights,
// and appends any subkey names to that path. Reads then go through openForRead, which refreshes
// the store first. Changes pass a lambda to RootStore::modify, which runs it on the latest tree
// and saves the result. Handles hold paths rather than Node pointers because a reload replaces the
// whole tree, so each call walks the path again. The helpers in the unnamed namespace expect
// g_mutex to be held already.
struct OpenKey {
    RootId root = RootId::classes;
    // Key names from the root downwards; empty means the root itself.
    std::vector<std::string> path;
    REGSAM access = 0;
};

// Every call holds this lock: the handle table and the cached files are shared by all threads.
std::mutex g_mutex;
std::unordered_map<std::uintptr_t, OpenKey> g_handles;
// Handle numbers are never reused, so a closed handle stays invalid.
std::uintptr_t g_nextHandle = 0x1000;

// Predefined roots are matched before the table is searched, so they work without being opened and
// carry every right. `out` receives a copy, so a caller may extend its path without altering the
// handle.
LONG resolve(HKEY key, OpenKey& out)
{
    switch (static_cast<std::uintptr_t>(key)) {
    case static_cast<std::uintptr_t>(HKEY_CLASSES_ROOT):
        out = {RootId::classes, {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    case static_cast<std::uintptr_t>(HKEY_CURRENT_USER):
        out = {RootId::user, {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    case static_cast<std::uintptr_t>(HKEY_LOCAL_MACHINE):
        out = {RootId::machine, {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    auto it = g_handles.find(static_cast<std::uintptr_t>(key));
    if (it == g_handles.end())
        return ERROR_INVALID_HANDLE;
    out = it->second;
    return ERROR_SUCCESS;
}

// Resolves `key` and checks that it was opened with every right in `needed`.
LONG resolve(HKEY key, REGSAM needed, OpenKey& out)
{
    if (LONG r = resolve(key, out))
        return r;
    // All the needed bits must be present: with needed 0x0003 and access 0x0001 the masked result
    // is 0x0001, so the call is refused.
    return (out.access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Appends the keys of "A\B\C" to `path`. A trailing '\' is allowed; an empty name elsewhere is not.
bool appendPath(std::string_view s, std::vector<std::string>& path)
{
    // For "A\B\" the loop appends A, then B, and ends because nothing is left after the last
    // separator. "\A" and "A\\B" fail on an empty part. After a failure `path` may already hold
    // some of the names, so callers must drop it.
    while (!s.empty()) {
        std::size_t sep = s.find('\\');
        std::string_view part = s.substr(0, sep);
        if (part.empty())
            return false;
        path.emplace_back(part);
        if (sep == std::string_view::npos)
            break;
        s.remove_prefix(sep + 1);
    }
    // The limit counts the names `path` held on entry too, so it bounds the depth below the root
    // and not just the length of `s`.
    return path.size() <= internal::kMaxDepth;
}

bool appendPath(const char* s, std::vector<std::string>& path)
{
    // Null becomes an empty string, which appends nothing, so the path still names the handle's
    // own key.
    return appendPath(std::string_view(s ? s : ""), path);
}

// Walks the first `levels` names from `root` and answers null as soon as one is missing; zero
// levels gives `root` itself. Passing path.size() - 1 finds the parent of the last key.
Node* find(const Node& root, const std::vector<std::string>& path, std::size_t levels)
{
    const Node* n = &root;
    for (std::size_t i = 0; i < levels && n; ++i)
        n = n->child(path[i]);
    // The cast lets one walk serve both uses. Only lambdas run by RootStore::modify may write
    // through the result, because a change made elsewhere would not be saved.
    return const_cast<Node*>(n);
}

Node* find(const Node& root, const std::vector<std::string>& path)
{
    return find(root, path, path.size());
}

// The handle's own key in the latest tree, for reading.
LONG openForRead(const OpenKey& k, const Node*& out)
{
    // The refresh must come before the lookup, since it may replace the tree. For the same reason
    // `out` is good only until the next refresh or modify of this store, and only under g_mutex.
    RootStore& store = internal::storeFor(k.root);
    if (LONG r = store.refresh())
        return r;
    out = find(store.tree(), k.path);
    return out ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

HKEY newHandle(OpenKey k)
{
    // Numbering starts above zero, so a new handle is never confused with HKEY{}, which Key takes
    // as holding nothing.
    std::uintptr_t h = g_nextHandle++;
    g_handles.emplace(h, std::move(k));
    return HKEY{h};
}

// Strings are stored without their terminating zero and get it back here: a REG_SZ "abc" is kept
// as 3 bytes and handed out as 4. Other types pass through unchanged.
std::string valueBytes(const internal::Value& v)
{
    std::string bytes = v.data;
    if (v.type == REG_SZ)
        bytes += '\0';
    return bytes;
}

LONG copyData(const std::string& bytes, BYTE* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    // With neither a buffer nor a size the caller only asks whether the value exists or what type
    // it has.
    if (!size)
        return ERROR_SUCCESS;
    auto need = static_cast<DWORD>(bytes.size());
    // A null `data` skips this test, so a caller can ask for the size first and then allocate.
    if (data && *size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    if (data)
        std::memcpy(data, bytes.data(), bytes.size());
    *size = need;
    return ERROR_SUCCESS;
}

LONG copyName(const std::string& s, char* name, DWORD* length)
{
    if (!name || !length)
        return ERROR_INVALID_PARAMETER;
    auto len = static_cast<DWORD>(s.size());
    // Equality is refused too, because the terminating zero needs a byte: "abc" has length 3 and
    // fits only when *length is at least 4.
    if (*length <= len) {
        *length = len;
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, s.data(), s.size());
    name[len] = '\0';
    *length = len;
    return ERROR_SUCCESS;
}

LONG setValue(const OpenKey& k, std::string_view name, DWORD type, std::string bytes)
{
    return internal::storeFor(k.root).modify([&](Node& root, bool& changed) {
        Node* n = find(root, k.path);
        if (!n)
            return ERROR_KEY_DELETED;
        const internal::Value* old = n->value(name);
        // Setting a value to what it already holds leaves `changed` false, so modify does not
        // rewrite the file. The comparison has to come before `bytes` is moved from.
        changed = !old || old->type != type || old->data != bytes;
        if (changed)
            n->setValue(name, type, std::move(bytes));
        return ERROR_SUCCESS;
    });
}

// Whether the file of `root` can take changes: a file whose permission bits grant nobody the
// right to write (whoever runs, an administrator included), or that this user cannot write,
// makes the whole root read-only, as a machine part is for a user without administrator rights.
// A file not made yet needs a folder that can take it.
bool rootWritable(RootId root)
{
    const std::string file = internal::rootFile(root);
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0)
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
               ::access(file.c_str(), W_OK) == 0;
    const std::size_t slash = file.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : file.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0)
        return true; // made with the file
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(folder.c_str(), W_OK) == 0;
}

// Asking for any right to change a key of a read-only root is refused.
constexpr REGSAM kChangeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

} // namespace

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result,
                    DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = HKEY{};
    std::lock_guard lock(g_mutex);
    OpenKey base;
    if (LONG r = resolve(key, base))
        return r;
    // The new handle carries the rights asked for in this call, not those of `key`.
    OpenKey target{base.root, base.path, access};
    if (!appendPath(subKey, target.path))
        return ERROR_INVALID_PARAMETER;
    // Only requests that include a change right are tested, so a read-only root can still be
    // opened for reading.
    if ((access & kChangeRights) && !rootWritable(base.root))
        return ERROR_ACCESS_DENIED;

    const Node* existing = nullptr;
    // The node itself is not needed. The call refreshes the tree and makes a deleted base key
    // answer ERROR_KEY_DELETED before the target is looked up.
    LONG r = openForRead(base, existing);
    if (r)
        return r;
    bool created = false;
    // Looking first in the refreshed tree means that opening an existing key neither takes the
    // file lock nor needs KEY_CREATE_SUB_KEY on the base handle.
    if (!find(internal::storeFor(base.root).tree(), target.path)) {
        if (!(base.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        r = internal::storeFor(base.root).modify([&](Node& root, bool& changed) {
            // modify may have reloaded the tree after taking the file lock, so the base is looked
            // up again and nothing found earlier is used.
            Node* n = find(root, base.path);
            if (!n)
                return ERROR_KEY_DELETED;
            // With base "A" and target "A\B\C" the loop starts at index 1 and ensures B, then C.
            // Once one key is made, those below it are new as well, so `changed` also tells
            // whether the last key was made. If another process made them all meanwhile, it stays
            // false and the disposition says the key was opened.
            for (std::size_t i = base.path.size(); i < target.path.size(); ++i) {
                bool made = false;
                n = &n->ensureChild(target.path[i], &made);
                changed = changed || made;
            }
            created = changed;
            return ERROR_SUCCESS;
        });
        if (r)
            return r;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(std::move(target));
    return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = HKEY{};
    std::lock_guard lock(g_mutex);
    OpenKey base;
    if (LONG r = resolve(key, base))
        return r;
    OpenKey target{base.root, base.path, access};
    if (!appendPath(subKey, target.path))
        return ERROR_INVALID_PARAMETER;
    if ((access & kChangeRights) && !rootWritable(base.root))
        return ERROR_ACCESS_DENIED;
    // Checking the base first separates a handle whose key is gone (ERROR_KEY_DELETED) from a
    // missing subkey (ERROR_FILE_NOT_FOUND).
    const Node* n = nullptr;
    if (LONG r = openForRead(base, n))
        return r;
    if (!find(internal::storeFor(base.root).tree(), target.path))
        return ERROR_FILE_NOT_FOUND;
    *result = newHandle(std::move(target));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    std::lock_guard lock(g_mutex);
    OpenKey k;
    if (LONG r = resolve(key, k))
        return r;
    // A predefined root resolves but is not in the table, so the erase does nothing and the call
    // still succeeds. Closing another handle twice fails in resolve.
    g_handles.erase(static_cast<std::uintptr_t>(key));
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size)
{
    std::lock_guard lock(g_mutex);
    OpenKey k;
    if (LONG r = resolve(key, KEY_QUERY_VALUE, k))
        return r;
    const Node* n = nullptr;
    if (LONG r = openForRead(k, n))
        return r;
    const internal::Value* v = n->value(name ? name : "");
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    // The type is stored before the data is copied, so the caller learns it even when the answer
    // is ERROR_MORE_DATA.
    if (type)
        *type = v->type;
    return copyData(valueBytes(*v), data, size);
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size)
{
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    // The size is checked before anything is stored, so a REG_DWORD set through this call always
    // has 4 bytes.
    if (type == REG_DWORD && size != 4)
        return ERROR_INVALID_PARAMETER;
    std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    // Only one zero is dropped, to match the stored form: "ab" passed with size 3 is kept as 2
    // bytes, and valueBytes makes it 3 again on reading.
    if (type == REG_SZ && !bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    std::lock_guard lock(g_mutex);
    OpenKey k;
    if (LONG r = resolve(key, KEY_SET_VALUE, k))
        return r;
    return setValue(k, name ? name : "", type, std::move(bytes));
}

LONG RegDeleteValue(HKEY key, const char* name)
{
    std::lock_guard lock(g_mutex);
    OpenKey k;
    if (LONG r = resolve(key, KEY_SET_VALUE, k))
        return r;
    return internal::storeFor(k.root).modify([&](Node& root, bool& changed) {
        Node* n = find(root, k.path);
        if (!n)
            return ERROR_KEY_DELETED;
        changed = n->removeValue(name ? name : "");
        // When the value is missing `changed` is false, so the error leaves the cached tree in
        // place and nothing is saved.
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameLength)
{
    std::lock_guard lock(g_mutex);
    OpenKey k;
    if (LONG r = resolve(key, KEY_ENUMERATE_SUB_KEYS, k))
        return r;
    const Node* n = nullptr;
    if (LONG r = openForRead(k, n))
        return r;
    // Callers count up from 0 until this answer. The index refers to the tree as it is at this
    // call, so changes made between calls can shift the items.
    if (index >= n->children().size())
        return ERROR_NO_MORE_ITEMS;
    return copyName(n->children()[index]->name(), name, nameLength);
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* type, BYTE* data,
                  DWORD* size)
{
    std::lock_guard lock(g_mutex);
    OpenKey k;
    if (LONG r = resolve(key, KEY_QUERY_VALUE, k))
        return r;
    const Node* n = nullptr;
    if (LONG r = openForRead(k, n))
        return r;
    if (index >= n->values().size())
        return ERROR_NO_MORE_ITEMS;
    const internal::Value& v = n->values()[index];
    // Tested before copyName so that a bad argument leaves the name buffer untouched.
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    // The name goes first: if its buffer is too small, type and data are not written. If only the
    // data buffer is too small, the name and type have already been filled in.
    if (LONG r = copyName(v.name, name, nameLength))
        return r;
    if (type)
        *type = v.type;
    return copyData(valueBytes(v), data, size);
}

LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                     DWORD* maxValueNameLength, DWORD* maxValueLength)
{
    std::lock_guard lock(g_mutex);
    OpenKey k;
    if (LONG r = resolve(key, KEY_QUERY_VALUE, k))
        return r;
    const Node* n = nullptr;
    if (LONG r = openForRead(k, n))
        return r;
    // The maxima stay 0 when the key has no subkeys or values.
    DWORD maxKey = 0, maxName = 0, maxData = 0;
    for (const auto& c : n->children())
        maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(c->name().size()));
    for (const internal::Value& v : n->values()) {
        // Name lengths leave out the terminating zero while data lengths include it for strings.
        // For a longest name of 5 the enumeration calls need a name buffer of 6 bytes.
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max<DWORD>(maxData, static_cast<DWORD>(valueBytes(v).size()));
    }
    if (subKeys)
        *subKeys = static_cast<DWORD>(n->children().size());
    if (maxSubKeyLength)
        *maxSubKeyLength = maxKey;
    if (values)
        *values = static_cast<DWORD>(n->values().size());
    if (maxValueNameLength)
        *maxValueNameLength = maxName;
    if (maxValueLength)
        *maxValueLength = maxData;
    return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY key, const char* subKey)
{
    std::lock_guard lock(g_mutex);
    OpenKey k;
    if (LONG r = resolve(key, k))
        return r;
    std::vector<std::string> path = k.path;
    if (!appendPath(subKey, path))
        return ERROR_INVALID_PARAMETER;
    if (path.empty())
        return ERROR_ACCESS_DENIED; // a root is never deleted
    return internal::storeFor(k.root).modify([&](Node& root, bool& changed) {
        if (!find(root, k.path))
            return ERROR_KEY_DELETED;
        // For the path "A\B" this walks one level to A, and B is then looked up as its child. With
        // an empty `subKey` the path is the handle's own, so the parent lies above the handle's
        // key.
        Node* parent = find(root, path, path.size() - 1);
        Node* victim = parent ? parent->child(path.back()) : nullptr;
        if (!victim)
            return ERROR_FILE_NOT_FOUND;
        // Subkeys block the deletion, but values do not; they go with the key.
        if (!victim->children().empty())
            return ERROR_ACCESS_DENIED;
        parent->takeChild(path.back());
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteTree(HKEY key, const char* subKey)
{
    std::lock_guard lock(g_mutex);
    OpenKey k;
    if (LONG r = resolve(key, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, k))
        return r;
    std::vector<std::string> path = k.path;
    if (!appendPath(subKey, path))
        return ERROR_INVALID_PARAMETER;
    std::size_t own = k.path.size();
    return internal::storeFor(k.root).modify([&](Node& root, bool& changed) {
        Node* n = find(root, k.path);
        if (!n)
            return ERROR_KEY_DELETED;
        // An equal length means `subKey` added no names, so the key is emptied but stays, and the
        // handle remains usable. This also covers a root, which has no parent to be taken from.
        if (path.size() == own) {
            // This must be read before clear(); emptying a key that is already empty then causes
            // no save.
            changed = !n->empty();
            n->clear();
            return ERROR_SUCCESS;
        }
        Node* parent = find(root, path, path.size() - 1);
        if (!parent || !parent->takeChild(path.back()))
            return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegCopyTree(HKEY source, const char* subKey, HKEY destination)
{
    std::lock_guard lock(g_mutex);
    OpenKey src, dst;
    if (LONG r = resolve(source, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, src))
        return r;
    if (LONG r = resolve(destination, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, dst))
        return r;
    std::vector<std::string> path = src.path;
    if (!appendPath(subKey, path))
        return ERROR_INVALID_PARAMETER;
    const Node* from = nullptr;
    if (LONG r = openForRead(src, from))
        return r;
    // The tree was just refreshed by openForRead, so the longer path can be searched without
    // another refresh.
    from = find(internal::storeFor(src.root).tree(), path);
    if (!from)
        return ERROR_FILE_NOT_FOUND;
    // Copy first: the destination may lie inside the source.
    Node copy;
    // The copy is also needed because modify below may reload the same store, which would leave
    // `from` pointing into a destroyed tree.
    copy.merge(*from);
    // Checked before modify, so a copy that would go too deep changes nothing. A destination at
    // depth 3 and a copy of height 2 are tested as 5.
    if (dst.path.size() + copy.height() > internal::kMaxDepth)
        return ERROR_INVALID_PARAMETER;
    return internal::storeFor(dst.root).modify([&](Node& root, bool& changed) {
        Node* n = find(root, dst.path);
        if (!n)
            return ERROR_KEY_DELETED;
        n->merge(copy);
        changed = !copy.empty();
        return ERROR_SUCCESS;
    });
}

Key& Key::operator=(Key&& o) noexcept
{
    // Without this test, moving a Key onto itself would close its handle and leave it empty.
    if (this != &o) {
        reset();
        m_key = o.release();
    }
    return *this;
}

void Key::reset()
{
    // The member is emptied before the close, so a second reset does nothing. RegCloseKey takes
    // g_mutex, which is not recursive, so no Key may be reset or destroyed by a thread that holds
    // it.
    if (HKEY k = release(); k != HKEY{})
        RegCloseKey(k);
}

std::optional<std::string> queryString(HKEY key, std::string_view subKey,
                                       std::string_view valueName)
{
    std::lock_guard lock(g_mutex);
    OpenKey k;
    // The subkey is appended to the local copy of the handle's path. The right is checked on the
    // handle, and a missing subkey shows up as an openForRead error.
    if (resolve(key, KEY_QUERY_VALUE, k) || !appendPath(subKey, k.path))
        return std::nullopt;
    const Node* n = nullptr;
    if (openForRead(k, n))
        return std::nullopt;
    const internal::Value* v = n->value(valueName);
    if (!v || v->type != REG_SZ)
        return std::nullopt;
    return v->data;
}

LONG setString(HKEY key, std::string_view subKey, std::string_view valueName,
               std::string_view value)
{
    std::lock_guard lock(g_mutex);
    OpenKey k;
    if (LONG r = resolve(key, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, k))
        return r;
    // Remembers where the handle's own path ends. That part must still exist, while the names
    // after it are made when missing.
    std::size_t own = k.path.size();
    if (!appendPath(subKey, k.path))
        return ERROR_INVALID_PARAMETER;
    return internal::storeFor(k.root).modify([&](Node& root, bool& changed) {
        Node* n = find(root, k.path, own);
        if (!n)
            return ERROR_KEY_DELETED;
        for (std::size_t i = own; i < k.path.size(); ++i) {
            bool made = false;
            n = &n->ensureChild(k.path[i], &made);
            changed = changed || made;
        }
        const internal::Value* old = n->value(valueName);
        // Writing the same text again leaves `changed` as the loop set it, so a repeated call does
        // not touch the file.
        if (!old || old->type != REG_SZ || old->data != value) {
            n->setValue(valueName, REG_SZ, std::string(value));
            changed = true;
        }
        return ERROR_SUCCESS;
    });
}

std::string rootFilePath(HKEY root)
{
    std::lock_guard lock(g_mutex);
    OpenKey k;
    // An opened handle to a root also has an empty path, so the table lookup is what limits this
    // call to the predefined handles.
    if (resolve(root, k) || !k.path.empty() || g_handles.count(static_cast<std::uintptr_t>(root)))
        return {};
    return internal::rootFile(k.root);
}

} // namespace plat::registry
