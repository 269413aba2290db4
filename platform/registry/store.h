// SPDX-License-Identifier: MIT
// One root's file: where it is, reading it when it changed, and saving it atomically.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/registry/keytree.h"

namespace plat::registry::internal {

enum class RootId { classes, user, machine };

// The file that holds `root` under the current environment.
std::string rootFile(RootId root);

// The cached contents of one file. Not thread-safe: the registry serialises calls.
class RootStore {
public:
    explicit RootStore(std::string path)
        : m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }

    // Reads the file again when it changed since it was last read or written (another process
    // saved it); answers 0 or the error code every call on this root must answer.
    LONG refresh();
    const Node& tree() const { return *m_tree; }

    // Runs `change` on the latest tree with the file locked against other writers, then saves.
    // `change` answers an error code and whether it changed anything; nothing is saved after an
    // error or when nothing changed. When the save fails the in-memory tree is dropped, so the
    // next call reads the file again and sees the old contents.
    LONG modify(const std::function<LONG(Node& root, bool& changed)>& change);

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        long long mtime = 0;
        long long ctime = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const struct stat& st);
    LONG load();
    LONG save();
    void invalidate();

    std::string m_path;
    std::unique_ptr<Node> m_tree = std::make_unique<Node>();
    bool m_known = false;  // m_stamp describes what m_tree holds
    bool m_exists = false; // the file existed when last looked at
    Stamp m_stamp;
    LONG m_loadError = 0;
};

// The store of `root` for the current environment (one per file path, kept for the process).
RootStore& storeFor(RootId root);

} // namespace plat::registry::internal
