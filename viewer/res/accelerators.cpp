// SPDX-License-Identifier: MIT
// The viewer's accelerator table 121. F1 is the help key; F6 and Shift+F6 move between panes.
#include "viewer/res/resources.h"

namespace qm::viewer::internal {

namespace {
constexpr unsigned kNextPane = 57680;
constexpr unsigned kPrevPane = 57681;
} // namespace

void addAccelerators(plat::appfw::ResourceTable& table)
{
    constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
    constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
    constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
    constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
    table.addAccelerators(kMainFrame, {
                                          {Qt::Key_O, kCtrl, 57601},        // Open
                                          {Qt::Key_P, kCtrl, 57607},        // Print
                                          {Qt::Key_Z, kCtrl, 57643},        // Undo
                                          {Qt::Key_Backspace, kAlt, 57643}, // Undo
                                          {Qt::Key_X, kCtrl, 57635},        // Cut
                                          {Qt::Key_Delete, kShift, 57635},  // Cut
                                          {Qt::Key_C, kCtrl, 57634},        // Copy
                                          {Qt::Key_Insert, kCtrl, 57634},   // Copy
                                          {Qt::Key_V, kCtrl, 57637},        // Paste
                                          {Qt::Key_Insert, kShift, 57637},  // Paste
                                          {Qt::Key_F6, kNone, kNextPane},   // Next pane
                                          {Qt::Key_F6, kShift, kPrevPane},  // Previous pane
                                          {Qt::Key_F1, kNone, kCmdHelp},    // Help
                                      });
}

} // namespace qm::viewer::internal
