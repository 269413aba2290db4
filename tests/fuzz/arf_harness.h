// SPDX-License-Identifier: MIT
// What the XML tree file's fuzz targets share: one real control (offscreen), made once per
// process, a fresh ArfArx bound to it for every input, and the scratch files inputs are written
// to, since the object reads files (or URLs) only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "access/xml/arfarx.h"
#include "platform/com/comptr.h"

namespace arffuzz {

// Makes the application and the control. Safe to call more than once.
void initialise();

// Writes `bytes` to the input scratch file and answers its path.
const std::string& writeInput(std::string_view bytes);
inline const std::string& writeInput(const std::uint8_t* data, std::size_t size)
{
    return writeInput(std::string_view(reinterpret_cast<const char*>(data), size));
}

// A new ArfArx bound to the control, the control's tree cleared. Its events are answered by
// `answers`: bit 0 continues a reading error, bit 1 answers LoadArImage with "loaded".
plat::com::ComPtr<araccess::ArfArx> freshAccess(std::uint8_t answers);

// The scratch file a target writes what it read to.
const std::string& outputPath();

// The control's root node.
long rootNode();

// What the control and `access` hold after a read, as text: the tree as qm-dump describes it,
// the header texts, the summary (less the dirty count it carries over from an earlier read), the
// dirty lists and the colour scheme.
std::string snapshot(araccess::ArfArx* access);

} // namespace arffuzz
