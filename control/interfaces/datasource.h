// SPDX-License-Identifier: MIT
// IArDataSource: how the control binds the node data component to its graph and hands it the
// data locator.
//
//   ComPtr<IArDataSource> source = data.as<IArDataSource>();
//   graphViews->ConnectData(dataUnknown);   // the graph binds the data's IArNodeInfo first
//   source->Connect(graphUnknown);          // then the data binds the graph
//   ...
//   source->Disconnect();                   // the graph's last view going calls this
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace arbrix {

struct IArDataSource : IUnknown {
    QM_INTERFACE(IUnknown, "D94E6EF5-E650-11D2-814A-00C04F6D8726");

    // Binds the graph's IArGraph and IArGraphData (both must be offered by `graph`, else the
    // module's "needed interface" error and nothing changes), replacing earlier bindings, and
    // ties the data's image collection to the data.
    virtual HRESULT Connect(IUnknown* graph) = 0;
    // Stores `path` (UTF-8 bytes in a byte-string Bstr; null counts as empty) and reads the data
    // tree file it names. An empty path reads nothing; a missing file answers "File not found"
    // and the path stays stored.
    virtual HRESULT SetDataLocator(const plat::com::Bstr& path) = 0;
    // Releases the graph and the image collection; the data is not used afterwards.
    virtual HRESULT Disconnect() = 0;
};

} // namespace arbrix
