// SPDX-License-Identifier: MIT
// Copies node and link attributes between the node data of two graphs during CopySubTree.
#pragma once

#include "arbrix/graph.h"
#include "platform/com/comptr.h"

namespace arbrix {
struct IArDataStandard;
}

namespace arbrix::internal {

class DataCopier {
public:
    // Reaches both graphs' node data; without them (a data component that lacks the
    // attribute interface) nothing is copied and every call succeeds.
    DataCopier(IArGraph* source, IArGraph* dest);
    ~DataCopier();

    // The node's attributes, and when `srcParent` is given those of the link from it.
    HRESULT copyNode(NodeId src, NodeId srcParent, NodeId copy, NodeId copyParent);
    // The attributes of the link srcParent -> src onto copyParent -> copy.
    HRESULT copyLink(NodeId src, NodeId srcParent, NodeId copy, NodeId copyParent);

private:
    IArGraph* m_source;
    IArGraph* m_dest;
    plat::com::ComPtr<IArDataStandard> m_from;
    plat::com::ComPtr<IArDataStandard> m_to;
};

} // namespace arbrix::internal
