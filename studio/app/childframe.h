// SPDX-License-Identifier: MIT
// The frame of one document window: the framework's child frame, with nothing of its own.
#pragma once

#include "platform/appfw/mdiframe.h"

namespace qm::studio {

class CChildFrame : public plat::appfw::MDIChildFrame {
public:
    CChildFrame();
    ~CChildFrame() override;
};

} // namespace qm::studio
