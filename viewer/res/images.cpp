// SPDX-License-Identifier: MIT
#include "viewer/res/resources.h"

namespace qm::viewer::internal {

void addImages(plat::appfw::ResourceTable&) {}

QImage drawToolbarStrip()
{
    return {};
}

} // namespace qm::viewer::internal
