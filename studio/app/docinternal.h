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
// The plain file name that an image key or a published name may stand for: the part after its
// last "/" or "\", without a drive form ("C:") before it; empty when no name is left ("", ".",
// ".."). Names come from files made elsewhere, and each becomes a file in a folder of the user's.
QString plainFileName(const QString& name);
// The most bytes an image file may have: far beyond any real picture, and a device or a growing
// file never takes the memory.
inline constexpr qint64 kMaxImageFileBytes = qint64{64} << 20;

} // namespace qm::studio::internal
