// SPDX-License-Identifier: MIT
// The node data's bulk reads and puts (IArDataBulk): a node's or a link's values from and to its
// record, found once, for the writers and readers that pass every node of a large tree.
#pragma once

#include "arbrix/databulk.h"
#include "control/data/records.h"

namespace arbrix::internal {

// The record's texts (views into `records`' text pool), the globals bits of the node itself,
// its quantity and whether it may have images or client data. The colours are left to the
// caller, which knows the global ones.
void readNodeRecord(const RecordStore& records, const NodeDataRecord& r, ArNodeValues& out);

} // namespace arbrix::internal
