// SPDX-License-Identifier: MIT
// The font of a sizing bar's caption: Tahoma when the system has it, else Arial.
#pragma once

#include <QFont>
#include <QString>

namespace plat::gdi {
class FontSource;
}

namespace qm::panes {

// "Tahoma" when `fonts` lists that face, else "Arial".
QString captionFace(const plat::gdi::FontSource& fonts);
// The caption face of the installed fonts (looked up once).
QString captionFace();
// The caption font at `pointSize`, bold when asked.
QFont captionFont(qreal pointSize = 8.5, bool bold = false);

} // namespace qm::panes
