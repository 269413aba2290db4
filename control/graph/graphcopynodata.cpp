// SPDX-License-Identifier: MIT
// Until the node data's attribute interface is published, copies carry the structure alone.
#include "control/graph/graphcopydata.h"

namespace arbrix {
struct IArDataStandard : IUnknown {};
} // namespace arbrix

namespace arbrix::internal {

DataCopier::DataCopier(IArGraph* source, IArGraph* dest)
    : m_source(source)
    , m_dest(dest)
{}
DataCopier::~DataCopier() = default;
HRESULT DataCopier::copyNode(NodeId, NodeId, NodeId, NodeId)
{
    return S_OK;
}
HRESULT DataCopier::copyLink(NodeId, NodeId, NodeId, NodeId)
{
    return S_OK;
}

} // namespace arbrix::internal
