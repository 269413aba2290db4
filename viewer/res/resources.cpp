// SPDX-License-Identifier: MIT
#include "viewer/res/resources.h"

namespace qm::viewer {

// Passes one table through the adder of each resource kind; addImages paints the icon during this
// call.
void loadViewerResources(plat::appfw::ResourceTable& table)
{
    internal::addStrings(table);
    internal::addMenus(table);
    internal::addAccelerators(table);
    internal::addToolbar(table);
    internal::addDialogs(table);
    internal::addImages(table);
}

} // namespace qm::viewer
