// SPDX-License-Identifier: MIT
// The studio's toolbar: button order with separators (0); the image strip is drawn in images.cpp.
#include "studio/res/resources.h"

namespace qm::studio::internal {

void addToolbar(plat::appfw::ResourceTable& table)
{
    plat::appfw::Toolbar bar;
    bar.buttons = {
        57600, 57601, 57603, 57607, 32793, // New, Open, Save, Print, Publish
        0,     57635, 57634, 57637, 32773, // Cut, Copy, Paste as Child, Paste as Sibling
        0,     57643, 57644,               // Undo, Redo
        0,     32776, 32777,               // Select Children, Select Branch
        0,     32785, 32786, 32807,        // Add Child, Insert Sibling, Insert Parent
        0,     32789, 32774,               // Delete Branch, Delete Only Selected Node
        0,     57670,                      // Help Contents
    };
    bar.cellWidth = 16;
    bar.cellHeight = 15;
    bar.strip = drawToolbarStrip();
    table.addToolbar(kMainFrame, std::move(bar));
}

} // namespace qm::studio::internal
