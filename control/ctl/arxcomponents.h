// SPDX-License-Identifier: MIT
// ArXComponents: the six components a control is assembled from, made by class identifier and
// wired to one another, and the control's references to them.
//
//   ArXComponents parts;
//   HRESULT h = parts.construct();            // data store, graph, one view, walker, painter ...
//   parts.wiring().walker->DrawTree(hdc, 0.0);
//   h = parts.replaceGraph(otherGraph);        // a new view over another graph; on failure the
//                                              // old wiring stays as it was
//   parts.tearDown();
//
// The class identifiers (DataGUID ... WalkerGUID) take effect at the next creation of their
// component: the data store and the graph are made once, the input handler, geometry, painter and
// walker anew with every replacement of the graph.
#pragma once

#include <array>

#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "control/input/inputhandler.h"
#include "control/interfaces/asynchtarget.h"
#include "control/interfaces/datasource.h"
#include "control/interfaces/graphviews.h"
#include "control/interfaces/nodetext.h"
#include "control/interfaces/paintersetup.h"
#include "control/interfaces/viewtree.h"
#include "control/interfaces/walker.h"
#include "control/interfaces/walkerinit.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"

namespace arbrix {

class ArAsynchForwarder;

class ArXComponents {
public:
    // The components in the order of their class identifiers.
    enum Kind { Data, Graph, InputHandler, Math, Painter, Walker, KindCount };

    // What the control holds of its assembled components. Every pointer is null before
    // construct() and after tearDown().
    struct Wiring {
        plat::com::ComPtr<IArDataSource> dataSource;
        plat::com::ComPtr<IDispatch> dataDispatch;
        plat::com::ComPtr<IArNodeText> nodeText; // null when the data store has no texts
        plat::com::ComPtr<IArGraphViews> graphViews;
        plat::com::ComPtr<IDispatch> graphDispatch;
        plat::com::ComPtr<IArGraph> graph;
        plat::com::ComPtr<IArInputHandler> inputHandler;
        plat::com::ComPtr<IArPainterSetup> painter;
        plat::com::ComPtr<IArWalkerInit> walkerInit;
        plat::com::ComPtr<IArWalker> walker;
        plat::com::ComPtr<IArView> view;
        plat::com::ComPtr<IArAsynchTarget> forwarder;
        plat::com::ComPtr<IArSelectedNodes> selectedNodes;
        plat::com::ComPtr<IArSpotlightedNodes> spotlightedNodes;
        plat::com::ComPtr<IArSurrogateNodes> surrogateNodes;
        DWORD dataCookie = 0;
        DWORD graphCookie = 0;
        DWORD surrogateCookie = 0;
        // What has been connected and must be disconnected at tear-down.
        bool viewConnected = false;
        bool walkerInitialised = false;
        bool painterConnected = false;
    };

    ArXComponents();
    ~ArXComponents();
    ArXComponents(const ArXComponents&) = delete;
    ArXComponents& operator=(const ArXComponents&) = delete;

    // Resets the class identifiers to the module's own components, makes the data store and the
    // graph, connects them, wires the view and hands the data store the (empty) data locator.
    // Answers the first failure (creation errors unchanged, a missing internal interface as
    // 16386 with error information for IArX); nothing stays wired then.
    HRESULT construct();
    // Replaces the graph by `graph`'s: a new view, forwarder, input handler, geometry, painter
    // and walker over it and over the data store it is connected to. The same object again
    // changes nothing. A null object or one without IArGraph and IArGraphViews: 5, nothing
    // changed. Any other failure leaves the current wiring as it was.
    HRESULT replaceGraph(IDispatch* graph);
    // Unsubscribes the forwarder, disconnects the view, painter and walker and lets every
    // reference go. Harmless when nothing is wired.
    void tearDown();

    const Wiring& wiring() const { return m_wiring; }
    bool isWired() const { return m_wiring.walker != nullptr; }

    // A component's class identifier as the host gave it (a copy is the caller's).
    const plat::com::Bstr& classText(Kind kind) const { return m_classText[kind]; }
    // Parses `text` as a class identifier (braces required): its failure is answered and
    // nothing changes; else the string and the identifier are kept for the next creation.
    HRESULT setClass(Kind kind, const plat::com::Bstr& text);
    const CLSID& classId(Kind kind) const { return m_classId[kind]; }

    // The host strings (stored and persisted only); the painter's has no property.
    plat::com::Bstr& host(Kind kind) { return m_host[kind]; }
    const plat::com::Bstr& dataLocator() const { return m_dataLocator; }
    void setDataLocator(const plat::com::Bstr& path) { m_dataLocator = path; }

    // The default class identifier strings, with the lower-case group the registration writes.
    static const plat::com::Bstr& defaultClassText(Kind kind);

private:
    // Builds the view half of `w` over its graph (w.graphViews, w.graph, w.graphDispatch set).
    // On failure everything it made is undone and `w` keeps only its graph references.
    HRESULT wireView(Wiring& w);
    static void unwire(Wiring& w);
    HRESULT create(Kind kind, REFIID iid, void** out) const;

    Wiring m_wiring;
    std::array<plat::com::Bstr, KindCount> m_classText;
    std::array<CLSID, KindCount> m_classId{};
    std::array<plat::com::Bstr, KindCount> m_host;
    plat::com::Bstr m_dataLocator;
};

} // namespace arbrix
