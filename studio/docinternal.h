// SPDX-License-Identifier: MIT
// Small helpers the document's files share.
#pragma once

#include <QString>

#include "hostcommon/comcalls.h"
#include "platform/com/variant.h"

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
// A node's image property as text: a key, or a position written in decimal; empty for none.
QString imageKeyText(const plat::com::Variant& value);

} // namespace qm::studio::internal
