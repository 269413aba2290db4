// SPDX-License-Identifier: MIT
#include "studio/childframe.h"

namespace qm::studio {

CChildFrame::CChildFrame() = default;

CChildFrame::~CChildFrame() = default;

} // namespace qm::studio
