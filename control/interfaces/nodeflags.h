// SPDX-License-Identifier: MIT
// IArNodeFlags: read and change a node's flag word. The graph offers it for the word all views
// share (spotlight marks, managed, pending children, surrogate); each view tree offers it for the
// per-view bits of every tree node of a node (selection and display bits).
//
//   LONG flags = 0;
//   if (nodeFlags->GetNodeFlags(node, &flags) == S_OK && (flags & 0x1000))
//       ;   // a leaf
//   nodeFlags->SetNodeFlags(node, 64, TRUE);   // spotlight: marks climb towards the root
#pragma once

#include "platform/com/unknown.h"

namespace arbrix {

struct IArNodeFlags : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EFC-E650-11D2-814A-00C04F6D8726");

    // The flag word, with 0x1000 added for a node without children. An invalid node answers
    // S_FALSE and leaves `flags`. (A view tree answers "not yet implemented", 16385.)
    virtual HRESULT GetNodeFlags(LONG node, LONG* flags) = 0;
    // Sets (set non-zero) or clears the bits of `mask`; an invalid node answers S_FALSE.
    virtual HRESULT SetNodeFlags(LONG node, LONG mask, BOOL set) = 0;
    // S_OK for a live node, else the face's error ("Invalid Node ID" from the graph, "invalid
    // argument" from a view tree).
    virtual HRESULT IsValidNode(LONG node) = 0;
};

} // namespace arbrix
