// SPDX-License-Identifier: MIT
#include "studio/app/childframe.h"

namespace qm::studio {

CChildFrame::CChildFrame() = default;

CChildFrame::~CChildFrame() = default;

} // namespace qm::studio
