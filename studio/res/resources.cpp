// SPDX-License-Identifier: MIT
#include "studio/res/resources.h"

#include "studio/res/palettedialogs.h"
#include "studio/res/panedialogs.h"

namespace qm::studio {

void loadStudioResources(plat::appfw::ResourceTable& table)
{
    internal::addStrings(table);
    internal::addMenus(table);
    internal::addAccelerators(table);
    internal::addToolbar(table);
    internal::addDialogs(table);
    internal::addPaneDialogs(table);
    // Adds strings as well as layouts, so its string ids, such as 124 and 20064, must stay clear
    // of those in addStrings.
    internal::addPaletteDialogs(table);
    internal::addImages(table);
}

} // namespace qm::studio
