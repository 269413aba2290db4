// SPDX-License-Identifier: MIT
// The control's type information as a host meets it: the class description, and IArX walked
// member by member and called by name through IDispatch with arguments built from what the
// description says of each parameter.
#include <gtest/gtest.h>

#include <deque>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "control/arbrix/typelibrary.h"
#include "platform/ole/embeddedcontrol.h"
#include "tests/control/ctl/arxfixture.h"

namespace arbrix::test {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

constexpr HRESULT kNotImplemented = HRESULT(0x80044001);

// Root "R" with the children "A" and "B", drawn in a 400 x 300 window.
class ArXTypeInfo : public ShownControlTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(showControl());
        ComPtr<IArGraph> graph;
        ComPtr<IArDataStandard> data;
        ASSERT_EQ(m_control->get_Graph(graph.put()), S_OK);
        ASSERT_EQ(m_control->get_Data(data.put()), S_OK);
        graph->get_Root(&m_root);
        graph->AddChild(m_root, Variant(), &m_a);
        graph->AddChild(m_root, Variant(), &m_b);
        data->put_Text(m_root, Bstr(u"R"));
        data->put_Text(m_a, Bstr(u"A"));
        data->put_Text(m_b, Bstr(u"B"));
        ASSERT_EQ(m_control->Refresh(Variant(true)), S_OK);
        QApplication::processEvents();
        m_disp = m_control.as<IDispatch>();
    }
    void TearDown() override
    {
        m_disp = nullptr;
        closeControl();
    }

    ComPtr<IDispatch> m_disp;
    NodeId m_root = 0, m_a = 0, m_b = 0;
};

TEST_F(ArXTypeInfo, TheClassDescribesTheControlWithItsInterfaceAndEvents)
{
    auto classInfo = m_control.as<IProvideClassInfo2>();
    ASSERT_TRUE(classInfo);
    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(classInfo->GetClassInfo(coclass.put()), S_OK);
    TYPEATTR attr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr.typekind, TKIND_COCLASS);
    EXPECT_EQ(attr.guid, CLSID_ArX);
    EXPECT_EQ(attr.wTypeFlags, TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL);
    Bstr name, help;
    ASSERT_EQ(coclass->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.toUtf8(), "ArX");
    EXPECT_EQ(help.toUtf8(), "Corvane Arbrix Control");

    // The default interface is the very description IDispatch hands out.
    UINT count = 0;
    ASSERT_EQ(m_disp->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> viaDispatch;
    ASSERT_EQ(m_disp->GetTypeInfo(0, 1033, viaDispatch.put()), S_OK);
    HREFTYPE ref = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
    ComPtr<ITypeInfo> arx;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, arx.put()), S_OK);
    EXPECT_EQ(arx.get(), viaDispatch.get());

    // The default source is the event interface GetGUID names.
    INT flags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(1, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    ASSERT_EQ(coclass->GetRefTypeOfImplType(1, &ref), S_OK);
    ComPtr<ITypeInfo> events;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, events.put()), S_OK);
    ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
    GUID source;
    ASSERT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(attr.guid, source);

    // Each of the 27 events carries its description for an object browser.
    ASSERT_EQ(attr.cFuncs, 27);
    std::map<std::string, std::string> described;
    for (UINT i = 0; i < attr.cFuncs; ++i) {
        const FUNCDESC* f = nullptr;
        ASSERT_EQ(events->GetFuncDesc(i, &f), S_OK);
        Bstr event, text;
        ASSERT_EQ(events->GetDocumentation(f->memid, &event, &text, nullptr, nullptr), S_OK);
        EXPECT_FALSE(text.empty()) << event.toUtf8();
        described[event.toUtf8()] = text.toUtf8();
    }
    EXPECT_EQ(described.size(), 27u);
    EXPECT_EQ(described["KeyDown"], "Fired when the user presses a key");
    EXPECT_EQ(described["AfterStretched"], "Fired after a stretch has been doned");
    EXPECT_EQ(described["ProvideChildren"],
              "Asks the client to load the children of the specified node");
    EXPECT_EQ(described["DataLocatorChanged"], "Fired when the Data Locator changes");
}

// Members that others are still building may answer "not implemented" for now; they are
// reported, not failed. Take a member off this list when it lands.
const std::set<std::string> kStillBeingBuilt = {
    "DoProperties",        "AboutBox",       "AnimateEdits",       "AnimateNodeToPoint",
    "AnimatePointToPoint", "CenterNode",     "CenterPoint",        "MoveToCenter",
    "StretchDrag",         "SetInMotion",    "AnimateRelayout",    "OLEDrag",
    "StartLabelEdit",      "InteractionAdd", "InteractionClearAll"};

// Arguments built from a member's description, with a few values chosen by parameter name so
// that calls reach the member's work rather than its argument checks. By-reference parameters
// point at storage kept here.
class Arguments {
public:
    Arguments(NodeId node, NodeId parent)
        : m_node(node)
        , m_parent(parent)
    {}

    Variant value(std::string_view name, VARTYPE vt)
    {
        if (vt & VT_BYREF) {
            Variant& target = m_storage.emplace_back(value(name, VARTYPE(vt & ~VT_BYREF)));
            if (name == "NSteps")
                target = Variant(LONG(1)); // one frame: animations end at once
            Variant ref;
            ref.vt = vt;
            ref.byref = vt == (VT_BYREF | VT_VARIANT) ? static_cast<void*>(&target)
                                                      : static_cast<void*>(&target.llVal);
            return ref;
        }
        const LONG number = name == "Node" ? m_node : name == "Parent" ? m_parent : 0;
        switch (vt) {
        case VT_VARIANT:
        case VT_I4:
            return Variant(number);
        case VT_R4:
            return Variant(name == "PX" || name == "PY" ? 210.0f : 200.0f);
        case VT_R8:
            return Variant(name == "Stretch" ? 1.0 : 0.0);
        case VT_BOOL:
            return Variant(false);
        case VT_BSTR:
            return Variant(Bstr(u""));
        case VT_DISPATCH:
            return Variant(static_cast<IDispatch*>(nullptr));
        case VT_UNKNOWN:
            return Variant(static_cast<IUnknown*>(nullptr));
        default: {
            Variant v;
            v.vt = vt; // a zero of the type (VT_UI4 colours, VT_UI8 handles)
            return v;
        }
        }
    }

private:
    NodeId m_node;
    NodeId m_parent;
    std::deque<Variant> m_storage; // stable addresses
};

// Ends any dialog or frame a member opens, so a modal loop returns at its first turn.
class DialogCloser {
public:
    explicit DialogCloser(QWidget* keep)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [keep] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != keep && w->isVisible() && w->isWindow() && w->windowType() != Qt::ToolTip)
                    w->close();
        });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

TEST_F(ArXTypeInfo, EveryMemberIsCalledByNameAndAnswersForItself)
{
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(m_disp->GetTypeInfo(0, 0, info.put()), S_OK);
    TYPEATTR attr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr.guid, IID_IArX);
    ASSERT_EQ(attr.cFuncs, kArXTable.entries().size());

    std::set<std::string> pending;
    DialogCloser closer(&m_host);
    for (UINT i = 0; i < attr.cFuncs; ++i) {
        const FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        Bstr names[plat::com::kMaxDispParams + 1];
        UINT named = 0;
        ASSERT_EQ(info->GetNames(f->memid, names, std::size(names), &named), S_OK);
        const std::u16string member(names[0].view());
        const std::string name = names[0].toUtf8();
        SCOPED_TRACE(name + (f->invkind == INVOKE_FUNC ? "" : " (accessor)"));

        // The id a host finds by name is the table's and the description's.
        DISPIDNAME n = member.c_str();
        DISPID id = DISPID_UNKNOWN;
        ASSERT_EQ(m_disp->GetIDsOfNames(GUID_NULL, &n, 1, 0, &id), S_OK);
        EXPECT_EQ(id, f->memid);
        const plat::com::DispEntry* entry = kArXTable.find(f->memid, WORD(f->invkind));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, member);

        // Index arguments come first; a put's value is the one its get reads now.
        Arguments args(m_a, m_root);
        const bool isPut = f->invkind == INVOKE_PROPERTYPUT || f->invkind == INVOKE_PROPERTYPUTREF;
        const int indexCount = isPut ? f->cParams - 1 : f->cParams;
        std::vector<Variant> inOrder;
        for (int p = 0; p < indexCount; ++p) {
            const std::string paramName = UINT(p + 1) < named ? names[p + 1].toUtf8() : "";
            inOrder.push_back(args.value(paramName, f->lprgelemdescParam[p].tdesc.vt));
        }
        HRESULT h;
        if (isPut) {
            Variant current;
            ASSERT_EQ(plat::com::callDispatch(m_disp.get(), f->memid, DISPATCH_PROPERTYGET, inOrder,
                                              &current),
                      S_OK);
            inOrder.push_back(current);
            h = plat::com::callDispatch(m_disp.get(), f->memid, WORD(f->invkind), inOrder);
        } else {
            Variant result;
            h = plat::com::callDispatch(m_disp.get(), f->memid, WORD(f->invkind), inOrder, &result);
        }
        QApplication::processEvents();

        // The dispatcher took the call as described: no argument was refused.
        EXPECT_NE(unsigned(h) >> 16, 0x8002u) << std::hex << h;
        if (h == kNotImplemented) {
            if (kStillBeingBuilt.count(name))
                pending.insert(name);
            else
                ADD_FAILURE() << name << " answers 'not implemented'";
        }
    }
    for (const std::string& name : pending)
        std::cout << "[ PENDING  ] IArX::" << name << " still answers 'not implemented'\n";
}

} // namespace
} // namespace arbrix::test
