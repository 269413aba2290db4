// SPDX-License-Identifier: MIT
// A real control for the programs that drive the access module without a host program (tests,
// benchmarks, fuzzers, tools): made as the control module makes it, with its six component
// classes served in this process, and its interfaces at hand. The control needs a QApplication
// (an offscreen one does); it has no window unless the caller embeds it.
//
//   qmtest::TestControl control;               // control.ok() is false when it could not be made
//   access->putref_Ar(control.dispatch());
//   NodeId root;
//   control.graph->get_Root(&root);
#pragma once

#include <memory>
#include <vector>

#include "arbrix/arx.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/painter.h"
#include "platform/com/comptr.h"

namespace plat::com {
class ClassRegistration;
}

namespace qmtest {

// The control's six component classes (and, when asked, the control's own class) served in this
// process for the life of the object, as the control module serves them; a test that makes the
// control by its class id (a host's form, say) keeps one alive meanwhile.
class ControlClasses {
public:
    explicit ControlClasses(bool withControl = false);
    ~ControlClasses();
    ControlClasses(const ControlClasses&) = delete;
    ControlClasses& operator=(const ControlClasses&) = delete;

    // Whether every class could be served.
    bool ok() const;

private:
    std::vector<std::unique_ptr<plat::com::ClassRegistration>> m_classes;
};

class TestControl {
public:
    TestControl();
    ~TestControl();
    TestControl(const TestControl&) = delete;
    TestControl& operator=(const TestControl&) = delete;

    // Whether the control and its components were made (the members are null otherwise).
    bool ok() const { return arx != nullptr; }
    // The control as hosts hand it to an access object.
    IDispatch* dispatch() const { return arx.get(); }

    // The control and the components it reports through its Graph, Data and Painter.
    plat::com::ComPtr<arbrix::IArX> arx;
    plat::com::ComPtr<arbrix::IArGraph> graph;
    plat::com::ComPtr<arbrix::IArDataStandard> data;
    plat::com::ComPtr<arbrix::IArPainterStandard> painter;

private:
    // The component classes, served while the control is made; the control then holds its
    // components itself.
    ControlClasses m_classes;
};

} // namespace qmtest
