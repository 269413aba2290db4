// SPDX-License-Identifier: MIT
// The studio's accelerator tables. Table 115 serves the document frames, 114 the main frame
// without a document, 208 the property panes while one has the focus: 208 leaves the clipboard
// keys and Delete to the panes' edit boxes.
#include "studio/res/resources.h"

namespace qm::studio::internal {

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

struct Key {
    int key;
    Qt::KeyboardModifiers modifiers;
    unsigned command;
    bool inMainFrame; // also in table 114
    bool inPanes;     // also in table 208
};

// Every key of table 115, in its order, and which other tables carry it.
const Key kKeys[] = {
    {Qt::Key_N, kCtrl, 57600, true, true},         // New
    {Qt::Key_O, kCtrl, 57601, true, true},         // Open
    {Qt::Key_S, kCtrl, 57603, true, true},         // Save
    {Qt::Key_P, kCtrl, 57607, true, true},         // Print
    {Qt::Key_Z, kCtrl, 57643, true, true},         // Undo
    {Qt::Key_Backspace, kAlt, 57643, true, true},  // Undo
    {Qt::Key_Y, kCtrl, 57644, false, true},        // Redo
    {Qt::Key_X, kCtrl, 57635, false, false},       // Cut
    {Qt::Key_Delete, kShift, 57635, false, false}, // Cut
    {Qt::Key_C, kCtrl, 57634, false, false},       // Copy
    {Qt::Key_Insert, kCtrl, 57634, false, false},  // Copy
    {Qt::Key_V, kCtrl, 57637, false, false},       // Paste as Child
    {Qt::Key_Insert, kShift, 57637, false, false}, // Paste as Child
    {Qt::Key_F, kCtrl, 57636, true, true},         // Find and Replace
    {Qt::Key_H, kCtrl, 57641, true, true},         // Replace
    {Qt::Key_A, kCtrl, 32785, true, true},         // Add Child
    {Qt::Key_I, kCtrl, 32786, true, true},         // Insert Sibling
    {Qt::Key_I, kCtrlShift, 32807, true, true},    // Insert Parent
    {Qt::Key_D, kCtrl, 32789, false, true},        // Delete Branch
    {Qt::Key_Delete, kNone, 32789, false, false},  // Delete Branch
    {Qt::Key_D, kCtrlShift, 32774, true, true},    // Delete Only Selected Node
    {Qt::Key_R, kCtrl, 32823, true, true},         // Remove Duplicate From This Parent
    {Qt::Key_F3, kNone, 32776, true, true},        // Select Children
    {Qt::Key_F3, kShift, 32820, true, true},       //   (no menu item)
    {Qt::Key_F4, kNone, 32777, true, true},        // Select Branch
    {Qt::Key_F5, kNone, 32778, true, true},        // Select Parent
    {Qt::Key_F5, kShift, 32809, true, true},       //   (no menu item)
    {Qt::Key_F6, kNone, 32779, true, true},        // Select First Child
    {Qt::Key_F6, kShift, 32810, true, true},       //   (no menu item)
    {Qt::Key_F7, kNone, 32781, true, true},        // Select Previous Sibling
    {Qt::Key_F7, kShift, 32808, true, true},       //   (no menu item)
    {Qt::Key_F8, kNone, 32780, true, true},        // Select Next Sibling
    {Qt::Key_F8, kShift, 32811, true, true},       //   (no menu item)
    {Qt::Key_F2, kNone, 32784, true, true},        // Center on Node
    {Qt::Key_F2, kShift, 32782, true, true},       // Center on Root Node
};

} // namespace

void addAccelerators(plat::appfw::ResourceTable& table)
{
    plat::appfw::AcceleratorTable document, mainFrame, panes;
    for (const Key& k : kKeys) {
        const plat::appfw::Accelerator a{k.key, k.modifiers, k.command};
        document.push_back(a);
        if (k.inMainFrame)
            mainFrame.push_back(a);
        if (k.inPanes)
            panes.push_back(a);
    }
    table.addAccelerators(kDocType, std::move(document));
    table.addAccelerators(kMainFrame, std::move(mainFrame));
    table.addAccelerators(kPaneAccelerators, std::move(panes));
}

} // namespace qm::studio::internal
