// SPDX-License-Identifier: MIT
// Saving a file so that it is never left half-written: every writer of the system saves this way.
//
//   plat::fs::SaveResult r = plat::fs::saveFile(path, bytes);
//   if (!r.ok())
//       return r.stage == plat::fs::SaveStage::create ? couldNotCreate(r.error)
//                                                     : couldNotWrite(r.error);
//
//   plat::fs::AtomicFile out; // the same, written piece by piece
//   int err = out.open(path);
//   for (const Chunk& c : chunks)
//       if (!err)
//           err = out.write(c.data(), c.size());
//   if (!err)
//       err = out.commit(); // only now does `path` change
//
// The bytes go to a temporary file in the folder of the file being replaced, which is flushed to
// disk, closed and then renamed over it, so readers see the old file or the new one and a failure
// at any step leaves the old file byte for byte as it was and no temporary file behind.
// - A symbolic link is written through: the file it names (following a chain of links) is
//   replaced and the link stays; a link naming a file that does not exist creates that file.
// - Only a regular file is ever replaced: a folder answers EISDIR, a FIFO, device or socket
//   EINVAL, before anything is created.
// - An existing file the process may not write answers EACCES (EROFS on a read-only file
//   system): a read-only file is not replaced behind its owner's back.
// - The new file keeps the old one's permission bits (and its owner and group where the process
//   may set them); a new file gets 0666 less the umask.
// - Temporary files are named ".<name>.qmsave-<pid>-<n>" and locked while in use; opening a save
//   removes those of the same file that a save killed before it finished left behind (never one
//   whose process still runs).
// - Other hard links to the old file keep the old contents.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat::fs {

// What a save does with a symbolic link in the target's place.
enum class Links {
    follow, // writes the file it names, as described above
    refuse, // answers ELOOP before anything is created: the save lands only where it was asked
};

// Where a save stopped.
enum class SaveStage {
    none,   // it did not: the file is in place
    create, // the target was refused or no temporary file could be made; nothing was written
    write,  // a write, the flush to disk, the close or the rename failed; the target is unchanged
};

// What a save answers.
struct SaveResult {
    SaveStage stage = SaveStage::none;
    int error = 0; // the errno value that stopped it (systemErrorCode() gives its classic number)

    bool ok() const { return stage == SaveStage::none; }
};

// Replaces the file at `path` (UTF-8) with `bytes`, atomically as described above.
SaveResult saveFile(const std::string& path, std::string_view bytes, Links links = Links::follow);

// What a save of `path` would meet before writing, checked now without creating anything: 0 when
// its folder exists and may be written and the target is missing or a regular file that may be
// written, else the errno the save's start would answer. For callers that refuse early (a stream
// opened for writing long before it commits); the save checks again.
int checkSaveTarget(const std::string& path);

// A save written piece by piece. Nothing reaches the target before commit(); destroying the
// object or calling discard() without a successful commit() removes the temporary file.
// Not copyable; one thread at a time.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Starts a save that will replace `path`: follows symbolic links, refuses what is not a
    // regular file, removes leftovers of killed saves of that file and creates the temporary
    // file. Answers 0, or the errno that refused it (nothing was created then). A save already
    // open is discarded first.
    int open(const std::string& path, Links links = Links::follow);
    // Appends `size` bytes. Answers 0 or the errno of the failed write; after a failure every
    // later write and the commit answer that error again.
    int write(const void* data, std::size_t size);
    // Flushes the bytes to disk, closes the temporary file and renames it over the target.
    // Answers 0 when the target now holds the bytes, else the errno of the step that failed (the
    // target is unchanged, the temporary file gone). EBADF when no save is open. The save is over
    // either way.
    int commit();
    // Abandons the save: the temporary file is removed, the target left as it was.
    void discard();

    bool isOpen() const { return m_fd >= 0; }
    // The file being replaced: `path` with its symbolic links followed. Empty when none is open.
    const std::string& target() const { return m_target; }

private:
    int m_fd = -1;
    int m_error = 0;      // the first failed write's errno
    std::string m_target; // the file to replace
    std::string m_temp;   // the temporary file
};

} // namespace plat::fs
