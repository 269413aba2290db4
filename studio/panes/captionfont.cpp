// SPDX-License-Identifier: MIT
#include "studio/panes/captionfont.h"

#include <QFontDatabase>

namespace qm::panes {

QFont captionFont(qreal pointSize, bool bold)
{
    const QString tahoma = QStringLiteral("Tahoma");
    QFont font(QFontDatabase::hasFamily(tahoma) ? tahoma : QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace qm::panes
