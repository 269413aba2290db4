// SPDX-License-Identifier: MIT
// The viewer's toolbar 121: eleven buttons in order. Buttons 3, 7 and 9 carry ids of their own
// and become separators (9 holds the spotlight edit box) when the spotlight bar is made; the
// image strip (images.cpp) has a cell for each of the eleven.
#include "viewer/res/resources.h"

namespace qm::viewer::internal {

void addToolbar(plat::appfw::ResourceTable& table)
{
    plat::appfw::Toolbar bar;
    bar.buttons = {
        57601,          // Open
        57607,          // Print
        kCmdSend,       // Send
        kCmdSeparator1, // becomes a separator
        32781,          // Go to Root
        32785,          // Short Text
        32784,          // Long Text
        kCmdSeparator2, // becomes a separator
        kCmdExplainSpotlight,
        kCmdSpotlightText, // becomes the spotlight edit box's place
        kCmdUsingViewer,   // Help
    };
    bar.cellWidth = 17;
    bar.cellHeight = 16;
    bar.strip = drawToolbarStrip();
    table.addToolbar(kMainFrame, std::move(bar));
}

} // namespace qm::viewer::internal
