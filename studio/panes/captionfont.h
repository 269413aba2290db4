// SPDX-License-Identifier: MIT
// The font of a sizing bar's caption: Tahoma when the system has it, else Arial.
#pragma once

#include <QFont>

namespace qm::panes {

// The caption font at `pointSize`, bold when asked.
QFont captionFont(qreal pointSize = 8.5, bool bold = false);

} // namespace qm::panes
