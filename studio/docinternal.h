// SPDX-License-Identifier: MIT
// Small helpers the document's files share.
#pragma once

#include "hostcommon/comcalls.h"

namespace qm::studio {
class CMainFrame;
}

namespace qm::studio::internal {

using qm::bstr;
using qm::check;
using qm::need;
using qm::qstr;

// The application's main frame, null when there is none (tests without one).
CMainFrame* mainFrame();
// Refreshes the main frame's panes of one kind (CMainFrame::UpdatePanes), when there is a frame.
void updatePanes(int kind);

} // namespace qm::studio::internal
