// SPDX-License-Identifier: MIT
// What the control's tests share: the six component classes served in this process (as the
// module would serve them), a fresh control, its error information, and events heard by name.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "arbrix/events.h"
#include "control/ctl/arx.h"
#include "control/ctl/arxwindow.h"
#include "control/data/datastandard.h"
#include "control/geometry/armath.h"
#include "control/graph/argraph.h"
#include "control/input/arinputhandler.h"
#include "control/painter/painterstandard.h"
#include "control/walker/arwalker.h"
#include "platform/com/activation.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/ole/embeddedcontrol.h"
#include "tests/platform/scratch.h"

namespace arbrix::test {

template <auto make>
HRESULT createFrom(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    auto object = make();
    return object ? object->QueryInterface(iid, ppv) : E_OUTOFMEMORY;
}

// The component classes of the control, served in-process for the life of the object.
class ComponentClasses {
public:
    ComponentClasses()
    {
        add(CLSID_ArGraph, &createFrom<&createArGraph>);
        add(CLSID_ArDataStandard, &createFrom<&createArDataStandard>);
        add(CLSID_ArPainterStandard, &plat::com::createInstance<ArPainterStandard>);
        add(CLSID_ArWalker, &createArWalker);
        add(CLSID_ArMath, &createArMath);
        add(CLSID_ArInputHandler, &createArInputHandler);
    }
    // Serves `clsid` with `create` in front of everything registered before.
    void add(const CLSID& clsid, plat::com::CreatorFunction create)
    {
        m_regs.push_back(std::make_unique<plat::com::ClassRegistration>(
            clsid, plat::com::makeObject<plat::com::ClassFactory>(create)));
        EXPECT_EQ(m_regs.back()->result(), S_OK);
    }
    // Stops serving the class registered at `index` (0 graph ... 5 input handler).
    void remove(std::size_t index) { m_regs.at(index).reset(); }

private:
    std::vector<std::unique_ptr<plat::com::ClassRegistration>> m_regs;
};

inline plat::com::ComPtr<ArX> makeControl()
{
    plat::com::ComPtr<IUnknown> unknown;
    HRESULT h = createArX(IUnknown::iid, unknown.putVoid());
    EXPECT_EQ(h, S_OK);
    if (FAILED(h))
        return nullptr;
    return plat::com::ComPtr<ArX>(static_cast<ArX*>(static_cast<IArX*>(unknown.as<IArX>().get())));
}

// The thread's error information after a failure: interface and description.
struct RaisedError {
    GUID iid{};
    std::string description;
};
inline RaisedError takeError()
{
    RaisedError r;
    plat::com::ComPtr<IErrorInfo> info;
    if (plat::com::GetErrorInfo(0, info.put()) == S_OK && info) {
        info->GetGUID(&r.iid);
        plat::com::Bstr d;
        info->GetDescription(&d);
        r.description = d.toUtf8();
    }
    return r;
}

// Records every event the control fires, by name.
class EventLog {
public:
    explicit EventLog(IUnknown* control)
    {
        m_sink = plat::com::makeObject<plat::com::EventSink>(
            kArEventsTable, [this](const plat::com::DispEntry& e, auto args) {
                std::string line(e.name.begin(), e.name.end());
                for (plat::com::Variant* a : args) {
                    plat::com::Variant v;
                    if (SUCCEEDED(plat::com::VariantChangeType(&v, *a, 0, VT_BSTR)))
                        line += " " + v.bstrVal.toUtf8();
                }
                names.push_back(line);
                return S_OK;
            });
        auto container = plat::com::ComPtr<IUnknown>(control).as<IConnectionPointContainer>();
        EXPECT_TRUE(container);
        if (container && SUCCEEDED(container->FindConnectionPoint(IID_IArEvents, m_point.put())))
            m_point->Advise(m_sink->identity(), &m_cookie);
    }
    ~EventLog()
    {
        if (m_point)
            m_point->Unadvise(m_cookie);
    }
    std::vector<std::string> names;

private:
    plat::com::ComPtr<plat::com::EventSink> m_sink;
    plat::com::ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// A control made with its component classes served here (and an empty registry), shown in a
// 400 x 300 host widget. A derived fixture's SetUp calls showControl() before its own steps; its
// TearDown lets its own references to the control's parts go, then calls closeControl().
class ShownControlTest : public testing::Test {
protected:
    void showControl()
    {
        m_host.resize(400, 300);
        m_control = makeControl();
        ASSERT_TRUE(m_control);
        ASSERT_EQ(m_embedded.attach(m_control->identity(), &m_host, RECT{0, 0, 400, 300}), S_OK);
        m_host.show();
    }
    void closeControl()
    {
        m_embedded.close();
        m_control = nullptr;
    }
    // Runs the event loop until nothing is left to do: posted messages, then paints.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    ArXWindow* window() const { return m_control->window(); }

    qmtest::ScratchDir m_scratch;
    ComponentClasses m_classes;
    QWidget m_host;
    plat::ole::EmbeddedControl m_embedded;
    plat::com::ComPtr<ArX> m_control;
};

} // namespace arbrix::test
