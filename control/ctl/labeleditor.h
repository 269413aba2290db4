// SPDX-License-Identifier: MIT
// LabelEditor: the single-line editor the control opens over a node's text to edit its label. It
// is a child of the control window, hidden until an edit opens, and keeps every key it gets to
// itself (none reaches the control window or the host's focus chain). The keys that end an edit
// are its control's business:
//
//   new LabelEditor(controlWindow, {[&] { commit(); },            // Tab or Enter, without Ctrl
//                                   [&] { cancel(); },            // Escape, at its release
//                                   [&](LONG* key) { ... }});     // any other key's release,
//                                                                 // as a virtual-key code
#pragma once

#include <functional>

#include <QLineEdit>

#include "platform/com/types.h"

namespace arbrix {

class LabelEditor final : public QLineEdit {
public:
    // The longest text the editor takes, in characters.
    static constexpr int kMaxLength = 1023;

    struct Keys {
        std::function<void()> commit;
        std::function<void()> cancel;
        std::function<void(LONG* keyCode)> keyReleased;
    };

    // A hidden editor in `parent` (which owns it).
    LabelEditor(QWidget* parent, Keys keys);

protected:
    bool event(QEvent* event) override;

private:
    Keys m_keys;
};

} // namespace arbrix
