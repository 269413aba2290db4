// SPDX-License-Identifier: MIT
// The access objects' saves: the platform's atomic save (plat::fs::AtomicFile) with the failure
// of the first write kept, so that a writer can stream into it and ask once at the end.
//
//   AtomicFile file;
//   if (int err = file.open(path))
//       return frame().reportSystemError(err);   // nothing was created
//   file.write(bytes);                            // a failure is kept and answered by commit()
//   if (int err = file.commit())
//       return frame().reportSystemError(err);   // the old file is untouched
//
// The bytes go to a temporary file in the target's folder, which replaces the target only after
// every write, the flush to disk and the close succeeded; a symbolic link is written through,
// and a folder, FIFO or device is refused before anything is created.
#pragma once

#include <string>
#include <string_view>

#include "platform/fs/atomicfile.h"

namespace araccess {

class AtomicFile {
public:
    // Starts the save of `target` (UTF-8 bytes). Answers 0, or the errno that refused it:
    // ENOENT or ENOTDIR for a missing folder, EACCES, EROFS, EISDIR for a folder, EINVAL for a
    // FIFO or device.
    int open(const std::string& target);
    // Appends `bytes`. Answers 0, or the errno of the first failed write, after which nothing
    // more is written.
    int write(std::string_view bytes);
    // Puts the file in place. Answers 0, or the errno of the first failure of any step since
    // open(); the target is then unchanged and the temporary file gone.
    int commit();

    // The errno of the first failed write so far, 0 while none.
    int error() const { return m_error; }

private:
    plat::fs::AtomicFile m_file;
    int m_error = 0;
};

} // namespace araccess
