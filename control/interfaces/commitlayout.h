// SPDX-License-Identifier: MIT
// IArCommitLayout: lets a commit leave its layout to the change of root that follows it. When the
// root changes (GraphCleared) a walker lays the whole tree out from the new root; a commit just
// before it would lay out, under the old root, a tree laid out again at once.
//
//   ComPtr<IArCommitLayout> leave = walker.as<IArCommitLayout>();
//   leave->LeaveCommitLayoutToRootChange();   // then the commit, then the change of root
#pragma once

#include "platform/com/unknown.h"

namespace arbrix {

struct IArCommitLayout : IUnknown {
    QM_INTERFACE(IUnknown, "DBE22272-2A97-47D1-B408-0967B6C9F0A1");

    // The next commit (its start and its end) lays nothing out and the change of root that
    // follows lays out the tree. Should a pass come first, it lays the whole tree out.
    virtual HRESULT LeaveCommitLayoutToRootChange() = 0;
};

} // namespace arbrix
