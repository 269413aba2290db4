// SPDX-License-Identifier: MIT
// What the container fuzz targets share: one real control (offscreen) with a QmkArx bound to it,
// made once per process, and scratch files the inputs are written to, since the object reads
// files only.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace qmfuzz {

// Makes the application, the control and the access object. Safe to call more than once.
void initialise();

// Writes `bytes` as a container file and reads it into the control (the whole tree). When the
// read succeeds, the tree is written to a second file and read back, which must succeed too:
// whatever the reader accepts, the writer must write readably. Traps on a broken invariant.
HRESULT readContainer(std::string_view bytes);

} // namespace qmfuzz
