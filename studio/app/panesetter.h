// SPDX-License-Identifier: MIT
// What the property panes share around the document's setters and their edits.
//
//   callSetter(*this, [&] { m_doc->SetNodeText(text, m_continue); });
#pragma once

#include <limits>

#include <QLineEdit>

#include "platform/appfw/exceptions.h"

namespace qm::panes {

// Runs one of the document's setters for `pane`. A setter that fails has shown its message and
// put the tree back as it was; the pane then shows again what the tree holds.
template <class Pane, class F>
void callSetter(Pane& pane, F&& call)
{
    try {
        call();
    } catch (const plat::appfw::UserException&) {
        pane.Refresh();
    }
}

// Lets `edit` hold a field of any length: a line edit cuts its text at 32,767 characters unless
// told otherwise.
inline void takeAnyLength(QLineEdit* edit)
{
    if (edit)
        edit->setMaxLength(std::numeric_limits<int>::max());
}

} // namespace qm::panes
