// SPDX-License-Identifier: MIT
// The generated tree qm-container shows when no file is given, built through the control's
// published graph and node data interfaces, and the look of the headless renderer.
#pragma once

#include "arbrix/arx.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"

namespace qm::container {

// Adds `nodes` - 1 nodes under the graph's root, breadth first, each parent taking up to
// `branching` children; labels them ("Root", "Node <id>"), gives every branch of the root its
// own fill colour, every inner node a folder icon (added to the data's images) and every third
// node a quantity value. Does not commit. E_INVALIDARG for nodes < 1 or branching < 1, else the
// first failure of the interfaces (with their error information).
HRESULT buildTree(arbrix::IArGraph* graph, arbrix::IArDataStandard* data, int nodes, int branching);

// Gives the control the renderer's look: links, plus/minus boxes, icons, text, quantity bars,
// highlighting and nodes too small for their text drawn as squares of their fill colour, with
// black text where a node has no text colour of its own. Answers the first failure.
HRESULT applyLook(arbrix::IArX* control);

} // namespace qm::container
