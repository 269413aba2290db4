// SPDX-License-Identifier: MIT
// The viewer's menu 121. The text after "\t" is the key column the item shows.
#include "viewer/res/resources.h"

namespace qm::viewer::internal {

using plat::appfw::item;
using plat::appfw::popup;
using plat::appfw::separator;

void addMenus(plat::appfw::ResourceTable& table)
{
    table.addMenu(
        kMainFrame,
        {
            popup("&File", {item(57601, "&Open...\tCtrl+O"), item(57604, "Save &As..."),
                            separator(), item(57607, "&Print...\tCtrl+P"), separator(),
                            item(57612, "Sen&d..."), separator(),
                            // The framework puts the recent-file list in place of this item.
                            item(57616, "Recent File"), separator(), item(57665, "E&xit")}),
            popup("&Edit", {item(57643, "&Undo\tCtrl+Z"), separator(), item(57635, "Cu&t\tCtrl+X"),
                            item(57634, "&Copy\tCtrl+C"), item(57637, "&Paste\tCtrl+V")}),
            // The library's trees take the placeholder's place when the menu opens.
            popup("&Trees", {item(kCmdFirstLibraryTree, "Trees"), separator(),
                             item(kCmdQuillmapsOnTheWeb, "&Quillmaps on the Web")}),
            popup("&View", {item(32785, "&Short Text"), item(32784, "&Long Text"), separator(),
                            item(59392, "&Toolbar"), item(59393, "&Status Bar")}),
            popup("&Help", {item(kCmdUsingViewer, "&Using Quillmap Viewer"), separator(),
                            item(kCmdCreatingQuillmaps, "&Creating Quillmaps"),
                            item(kCmdRelatedProducts, "&Related Products"), separator(),
                            item(kCmdFeedback, "&Send Us Feedback"), separator(),
                            item(57664, "&About Quillmap Viewer...")}),
        });
}

} // namespace qm::viewer::internal
