// SPDX-License-Identifier: MIT
#include "control/ctl/arxcomponents.h"

#include <utility>

#include "arbrix/asynch.h"
#include "control/ctl/asynchforwarder.h"
#include "control/module/errors.h"
#include "platform/com/activation.h"
#include "platform/com/connectionpoint.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;

namespace {

HRESULT noInterface()
{
    return reportModuleError(arNoInterface, IID_IArX, kInstallationSource);
}

// Subscribes `sink` to the IArAsynch point of `source`; the cookie names the subscription.
HRESULT subscribe(IUnknown* source, IUnknown* sink, DWORD* cookie)
{
    ComPtr<IConnectionPointContainer> container;
    HRESULT h = source->QueryInterface(IConnectionPointContainer::iid, container.putVoid());
    if (FAILED(h))
        return h;
    ComPtr<IConnectionPoint> point;
    h = container->FindConnectionPoint(IID_IArAsynch, point.put());
    if (FAILED(h))
        return h;
    return point->Advise(sink, cookie);
}

void unsubscribe(IUnknown* source, DWORD* cookie)
{
    if (!source || *cookie == 0)
        return;
    ComPtr<IConnectionPointContainer> container;
    if (SUCCEEDED(source->QueryInterface(IConnectionPointContainer::iid, container.putVoid()))) {
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(container->FindConnectionPoint(IID_IArAsynch, point.put())))
            point->Unadvise(*cookie);
    }
    *cookie = 0;
}

// The file path the data store reads: UTF-8 bytes, never converted to the ANSI code page.
Bstr locatorBytes(const Bstr& path)
{
    if (path.isNull())
        return Bstr();
    return Bstr::fromBytes(path.toUtf8());
}

} // namespace

const Bstr& ArXComponents::defaultClassText(Kind kind)
{
    static const std::array<Bstr, KindCount> texts = {
        Bstr(u"{4E9C3A41-E6F8-11d2-814B-00C04F6D8726}"),
        Bstr(u"{4E9C3A44-E6F8-11d2-814B-00C04F6D8726}"),
        Bstr(u"{4E9C3A45-E6F8-11d2-814B-00C04F6D8726}"),
        Bstr(u"{4E9C3A46-E6F8-11d2-814B-00C04F6D8726}"),
        Bstr(u"{4E9C3A47-E6F8-11d2-814B-00C04F6D8726}"),
        Bstr(u"{4E9C3A48-E6F8-11d2-814B-00C04F6D8726}"),
    };
    return texts[kind];
}

ArXComponents::ArXComponents() = default;

ArXComponents::~ArXComponents()
{
    tearDown();
}

HRESULT ArXComponents::setClass(Kind kind, const Bstr& text)
{
    CLSID id{};
    HRESULT h = plat::com::CLSIDFromString(text.data(), &id);
    if (FAILED(h))
        return h;
    m_classText[kind] = text;
    m_classId[kind] = id;
    return S_OK;
}

HRESULT ArXComponents::create(Kind kind, REFIID iid, void** out) const
{
    // The host string names a machine; every component is made in this process whatever it says.
    return plat::com::CoCreateInstance(m_classId[kind], nullptr,
                                       CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, iid, out);
}

HRESULT ArXComponents::construct()
{
    tearDown();
    m_dataLocator = Bstr(u"");
    for (auto& h : m_host)
        h = Bstr(u"");
    for (int k = 0; k < KindCount; ++k) {
        HRESULT h = setClass(Kind(k), defaultClassText(Kind(k)));
        if (FAILED(h))
            return h;
    }

    ComPtr<IUnknown> data;
    HRESULT h = create(Data, IUnknown::iid, data.putVoid());
    if (FAILED(h))
        return h;
    ComPtr<IUnknown> graph;
    h = create(Graph, IUnknown::iid, graph.putVoid());
    if (FAILED(h))
        return h;

    Wiring w;
    auto source = data.as<IArDataSource>();
    w.graphViews = graph.as<IArGraphViews>();
    auto dataDispatch = data.as<IDispatch>();
    w.graphDispatch = graph.as<IDispatch>();
    w.graph = graph.as<IArGraph>();
    if (!source || !w.graphViews || !dataDispatch || !w.graphDispatch || !w.graph)
        return noInterface();
    h = w.graphViews->ConnectData(data.get());
    if (SUCCEEDED(h))
        h = source->Connect(graph.get());
    if (FAILED(h))
        return h;

    h = wireView(w);
    if (FAILED(h)) {
        // The graph has no view yet, so letting it go would keep it bound to the data store
        // (and the store to it) for good.
        w.graphViews->DisconnectData();
        source->Disconnect();
        return h;
    }
    m_wiring = std::move(w);
    // An empty locator reads nothing; what the store answers is of no interest here.
    m_wiring.dataSource->SetDataLocator(locatorBytes(m_dataLocator));
    return S_OK;
}

HRESULT ArXComponents::wireView(Wiring& w)
{
    // The data store is the one the graph itself is connected to.
    w.dataSource = nullptr;
    w.dataDispatch = nullptr;
    w.nodeText = nullptr;
    ComPtr<IDispatch> data;
    HRESULT h = w.graph->get_Data(data.put());
    if (FAILED(h))
        return h;
    if (!data)
        return noInterface();
    auto source = data.as<IArDataSource>();
    if (!source)
        return noInterface();

    ComPtr<IUnknown> view;
    h = w.graphViews->CreateView(view.put());
    if (FAILED(h))
        return h;

    Wiring n;
    n.graphViews = w.graphViews;
    n.graphDispatch = w.graphDispatch;
    n.graph = w.graph;
    n.dataSource = source;
    n.dataDispatch = data;
    n.nodeText = data.as<IArNodeText>();

    ComPtr<ArAsynchForwarder> forwarder = createArAsynchForwarder();
    if (!forwarder) {
        ComPtr<IArView> v = view.as<IArView>();
        if (v)
            v->Disconnect();
        return reportModuleError(arOutofMemory, IID_IArX, kInstallationSource);
    }
    ComPtr<IUnknown> input, math, painter, walker;
    h = create(InputHandler, IUnknown::iid, input.putVoid());
    if (SUCCEEDED(h))
        h = create(Math, IUnknown::iid, math.putVoid());
    if (SUCCEEDED(h))
        h = create(Painter, IUnknown::iid, painter.putVoid());
    if (SUCCEEDED(h))
        h = create(Walker, IUnknown::iid, walker.putVoid());
    if (SUCCEEDED(h)) {
        n.view = view.as<IArView>();
        n.walkerInit = walker.as<IArWalkerInit>();
        n.painter = painter.as<IArPainterSetup>();
        n.forwarder = forwarder.as<IArAsynchTarget>();
        n.inputHandler = input.as<IArInputHandler>();
        n.walker = walker.as<IArWalker>();
        if (!n.view || !n.walkerInit || !n.painter || !n.forwarder || !n.inputHandler || !n.walker)
            h = noInterface();
    }
    if (SUCCEEDED(h))
        h = w.graphViews->SurrogateNodes(n.surrogateNodes.put());
    if (SUCCEEDED(h)) {
        h = n.walkerInit->Init(view.get(), painter.get(), math.get());
        n.walkerInitialised = SUCCEEDED(h);
    }
    if (SUCCEEDED(h)) {
        h = n.painter->ConnectData(source.get());
        n.painterConnected = SUCCEEDED(h);
    }
    if (SUCCEEDED(h)) {
        h = n.view->Connect(walker.get());
        n.viewConnected = SUCCEEDED(h);
    }
    IUnknown* sink = forwarder->identity();
    if (SUCCEEDED(h))
        h = subscribe(source.get(), sink, &n.dataCookie);
    if (SUCCEEDED(h))
        h = subscribe(w.graphViews.get(), sink, &n.graphCookie);
    if (SUCCEEDED(h))
        h = w.graphViews->SpotlightedNodes(n.spotlightedNodes.put());
    if (SUCCEEDED(h))
        h = n.view->SelectedNodes(n.selectedNodes.put());
    if (SUCCEEDED(h))
        h = subscribe(n.surrogateNodes.get(), sink, &n.surrogateCookie);
    if (FAILED(h)) {
        // A view that never got connected still sits in the graph's list: take it out.
        if (!n.viewConnected)
            if (ComPtr<IArView> v = view.as<IArView>())
                v->Disconnect();
        unwire(n);
        return h;
    }
    w = std::move(n);
    return S_OK;
}

HRESULT ArXComponents::replaceGraph(IDispatch* graph)
{
    if (graph && m_wiring.graphDispatch &&
        plat::com::sameObject(graph, m_wiring.graphDispatch.get()))
        return S_OK;
    Wiring n;
    if (graph) {
        graph->QueryInterface(IArGraph::iid, n.graph.putVoid());
        graph->QueryInterface(IArGraphViews::iid, n.graphViews.putVoid());
        graph->QueryInterface(IDispatch::iid, n.graphDispatch.putVoid());
    }
    if (!n.graph || !n.graphViews || !n.graphDispatch)
        return reportModuleError(arTypeMismatch, IID_IArX, kInstallationSource);
    // The new set is wired before the old one goes, so a failure leaves a working control.
    HRESULT h = wireView(n);
    if (FAILED(h))
        return h;
    tearDown();
    m_wiring = std::move(n);
    return S_OK;
}

void ArXComponents::tearDown()
{
    unwire(m_wiring);
}

void ArXComponents::unwire(Wiring& w)
{
    // Held across the unsubscriptions: an Unadvise may drop the last reference elsewhere.
    ComPtr<IArGraphViews> graphViews = w.graphViews;
    ComPtr<IArDataSource> dataSource = w.dataSource;
    ComPtr<IArSurrogateNodes> surrogates = w.surrogateNodes;
    unsubscribe(graphViews.get(), &w.graphCookie);
    unsubscribe(dataSource.get(), &w.dataCookie);
    unsubscribe(surrogates.get(), &w.surrogateCookie);
    // The view gives its walker records back first (the last view also lets the graph's data
    // go); only then may the walker let the geometry and painter go.
    if (w.view && w.viewConnected)
        w.view->Disconnect();
    if (w.forwarder)
        w.forwarder->ClearWindow();
    if (w.painter && w.painterConnected)
        w.painter->DisconnectData();
    if (w.walkerInit && w.walkerInitialised)
        w.walkerInit->Uninit();
    w = Wiring();
}

} // namespace arbrix
