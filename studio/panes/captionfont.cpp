// SPDX-License-Identifier: MIT
#include "studio/panes/captionfont.h"

#include <algorithm>

#include "platform/gdi/fontsource.h"

namespace qm::panes {

// Chooses the caption face by searching a font source for Tahoma, ignoring case, with Arial as the
// fallback, and builds the caption font from it.
QString captionFace(const plat::gdi::FontSource& fonts)
{
    const QString tahoma = QStringLiteral("Tahoma");
    const std::vector<plat::gdi::FontFace> faces = fonts.faces(DEFAULT_CHARSET);
    const bool installed =
        std::any_of(faces.begin(), faces.end(), [&](const plat::gdi::FontFace& f) {
            return f.face.compare(tahoma, Qt::CaseInsensitive) == 0;
        });
    return installed ? tahoma : QStringLiteral("Arial");
}

QString captionFace()
{
    // Initialised on the first call and kept until the program ends, so fonts installed later do
    // not change the answer.
    static const QString face = captionFace(plat::gdi::systemFontSource());
    return face;
}

QFont captionFont(qreal pointSize, bool bold)
{
    QFont font(captionFace());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace qm::panes
