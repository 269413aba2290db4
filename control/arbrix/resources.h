// SPDX-License-Identifier: MIT
// The module's images: the toolbox bitmap 1 that the control's registration names
// ("ToolboxBitmap32" = "<module>, 1") and the icon 1218 of the about box. They are drawn by the
// module itself, so it carries no image files.
//
//   QLabel* icon = new QLabel(dialog);
//   icon->setPixmap(QPixmap::fromImage(arbrix::moduleIcon(arbrix::kAboutIcon)));
#pragma once

#include <QImage>

namespace arbrix {

// Resource ids.
inline constexpr int kToolboxBitmap = 1;
inline constexpr int kAboutIcon = 1218;

// The bitmap resource `id`: 1 is the toolbox bitmap, 16 x 15 pixels, transparent around the
// drawing. A null image for an id the module has no bitmap for.
QImage moduleBitmap(int id);
// The icon resource `id` drawn at `size` x `size` pixels (32 is the system's icon size, 16 its
// small one; anything from 16 to 256 works). A null image for another id or size.
QImage moduleIcon(int id, int size = 32);

} // namespace arbrix
