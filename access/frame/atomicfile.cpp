// SPDX-License-Identifier: MIT
#include "access/frame/atomicfile.h"

namespace araccess {

int AtomicFile::open(const std::string& target)
{
    // An error kept from an earlier save would make write() skip this one's bytes.
    m_error = 0;
    return m_file.open(target);
}

int AtomicFile::write(std::string_view bytes)
{
    if (!m_error)
        m_error = m_file.write(bytes.data(), bytes.size());
    return m_error;
}

int AtomicFile::commit()
{
    // After a failed write the file is discarded, since committing it could install incomplete
    // content.
    if (m_error) {
        m_file.discard();
        return m_error;
    }
    return m_file.commit();
}

} // namespace araccess
