// SPDX-License-Identifier: MIT
// A stand-in control for the input handler's tests: an IArX whose queries answer what the test
// set and whose view-changing members record each call as one line of text.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arbrix/arx.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/object.h"

namespace arbrix::test {

using plat::com::Bstr;
using plat::com::Variant;

// How a parent argument reads in the record: its number, "-" when omitted, "e" when empty.
inline std::string parentText(const Variant& v)
{
    // Follows one level of reference, so a parent passed by reference reads like one passed by
    // value: a reference to a VT_I4 of 3 gives "3", and a reference to an omitted argument gives
    // "-".
    const Variant& p = v.vt == (VT_BYREF | VT_VARIANT) ? *v.pvarVal : v;
    // Automation marks an omitted argument with a VT_ERROR value, so without this test it would
    // fall through to the last line and read "vt10".
    if (p.isMissing())
        return "-";
    if (p.vt == VT_EMPTY)
        return "e";
    if (p.vt == VT_I4)
        return std::to_string(p.lVal);
    // Other types show only their type number and lose the value: a double of any size reads
    // "vt5". A test that needs the value in the record has to pass a LONG.
    return "vt" + std::to_string(p.vt);
}

// The same reading for an optional steps argument, which comes as a pointer: null and missing both
// give "-". No reference is followed and empty has no letter of its own, so an empty Variant reads
// "vt0".
inline std::string stepsText(const Variant* v)
{
    if (!v || v->isMissing())
        return "-";
    return v->vt == VT_I4 ? std::to_string(v->lVal) : "vt" + std::to_string(v->vt);
}

// Joins the arguments with commas and no spaces: callText("Selected", 5, VARIANT_TRUE) gives
// "Selected(5,-1)". Numbers use the stream's default six significant digits, so 1.5f reads "1.5"
// and 1234567.0f reads "1.23457e+06". Expected strings in tests must follow the same format.
template <class... A>
std::string callText(const char* name, const A&... args)
{
    std::ostringstream out;
    out << name << '(';
    // Empty before the first argument and set to a comma after each one, so there is no leading or
    // trailing comma.
    const char* sep = "";
    ((out << sep << args, sep = ","), ...);
    out << ')';
    return out.str();
}

// DispatchImpl is given kArXTable, so a call by name ends in the same override as a direct call
// and leaves the same record. The fields are public because tests set the answers and read the
// state directly, without going through the interface.
class FakeArX final
    : public plat::com::Object<FakeArX, plat::com::DispatchImpl<FakeArX, IArX, kArXTable>> {
public:
    // What the handler did to the view, in order.
    std::vector<std::string> calls;

    // Answers of the queries.
    LONG uiMode = arWindowsMode;
    // get_UIMode writes uiMode even when this holds a failure code, so a caller that ignores the
    // result still sees the mode.
    HRESULT uiModeResult = S_OK;
    // Links, plus/minus, icons and text, without hover highlighting.
    LONG style = arLinksPlusMinusIconText & ~LONG(arHighlighting);
    LONG labelEdit = arAutomatic;
    LONG oleDragMode = arOleDragManual;
    // A failure code here makes HitTest return before it touches any of its outputs.
    HRESULT hitTestResult = S_OK;
    // With 0 here a hit test finds nothing, and the flags stay 0 whatever hitFlags holds.
    NodeId hitNode = 0;   // the node under every point
    LONG hitParent = 0;   // its parent
    LONG hitFlags = 0;    // the part hit
    // A node without an entry here still answers successfully, at position (0, 0).
    std::map<NodeId, std::pair<float, float>> positions;
    // Kept apart from selectedItem: changing this set through the members below doesn't change
    // what the selection collection answers.
    std::set<NodeId> selected;
    // Keyed by node alone, so a node shown under several parents has one expanded state here.
    std::set<NodeId> expanded;
    NodeId highlight = 0;
    LONG highlightParent = 0;
    // The selection collection KeyDown reads (its ControlDefault is `selectedItem`).
    NodeId selectedItem = 0;
    // Answers of members by name, S_OK when absent.
    std::map<std::string, HRESULT> results;

    // name is the bare member name, used as the key into results, while text includes the
    // arguments. Setting results["StretchDrag"] = E_FAIL therefore fails every StretchDrag,
    // whatever its arguments.
    HRESULT record(const std::string& text, const char* name)
    {
        // The text is stored before the result is looked up, so a call that is told to fail still
        // appears in calls.
        calls.push_back(text);
        auto it = results.find(name);
        return it == results.end() ? S_OK : it->second;
    }

    // ---- what the input handler uses
    HRESULT get_UIMode(LONG* v) override { return *v = uiMode, uiModeResult; }
    // node goes both in and out. Entering with 0 asks which node is hit: with hitNode 5 and
    // hitParent 3 it leaves as 5 with parent 3. Entering with a node asks only for the flags, and
    // node and parent stay as they were. The coordinates are ignored.
    HRESULT HitTest(float, float, NodeId* node, Variant* parent, LONG* flags) override
    {
        if (FAILED(hitTestResult))
            return hitTestResult;
        *flags = 0;
        if (*node == 0) {
            *node = hitNode;
            *parent = Variant(hitParent);
        }
        // Tested after the assignment above, so it covers a node just found as well as one passed
        // in.
        if (*node != 0)
            *flags = hitFlags;
        return S_OK;
    }
    // A query, so it isn't recorded; it looks into results itself instead of calling record(). The
    // point is given without regard to the parent, and the node counts as visible in every case.
    HRESULT GetNodePosition(NodeId node, float* x, float* y, VARIANT_BOOL* visible,
                            const Variant&) override
    {
        auto it = positions.find(node);
        *x = it == positions.end() ? 0.0f : it->second.first;
        *y = it == positions.end() ? 0.0f : it->second.second;
        *visible = VARIANT_TRUE;
        // The outputs are already written by now, so a configured failure comes with values filled
        // in.
        auto r = results.find("GetNodePosition");
        return r == results.end() ? S_OK : r->second;
    }
    // The stretch is a plain double here, so its value shows in the text, as in
    // "SetViewState(5,10,20,1,-)".
    HRESULT SetViewState(NodeId node, float x, float y, double stretch,
                         const Variant& parent) override
    {
        return record(callText("SetViewState", node, x, y, stretch, parentText(parent)),
                      "SetViewState");
    }
    HRESULT AnimateNodeToPoint(NodeId node, float x, float y, const Variant& stretch,
                               Variant* steps, const Variant& parent) override
    {
        // stretch is a Variant and goes through parentText: omitted reads "-", but one passed as a
        // double reads "vt5" without its value.
        return record(callText("AnimateNodeToPoint", node, x, y, parentText(stretch),
                               stepsText(steps), parentText(parent)),
                      "AnimateNodeToPoint");
    }
    // The text has six fields and no parent; with both optional arguments omitted it reads like
    // "AnimatePointToPoint(0,0,10,5,-,-)".
    HRESULT AnimatePointToPoint(float x1, float y1, float x2, float y2, const Variant& stretch,
                                Variant* steps) override
    {
        return record(callText("AnimatePointToPoint", x1, y1, x2, y2, parentText(stretch),
                               stepsText(steps)),
                      "AnimatePointToPoint");
    }
    HRESULT AnimateEdits(Variant* steps) override
    {
        return record(callText("AnimateEdits", stepsText(steps)), "AnimateEdits");
    }
    HRESULT StretchDrag(float x, float y, float px, float py) override
    {
        return record(callText("StretchDrag", x, y, px, py), "StretchDrag");
    }
    // The comma expression assigns first and then yields S_OK as the return value. Getters like
    // this one leave no record, so a handler may ask as often as it likes without changing the
    // calls a test expects.
    HRESULT get_OLEDragMode(LONG* v) override { return *v = oleDragMode, S_OK; }
    HRESULT OLEDrag() override { return record("OLEDrag()", "OLEDrag"); }
    HRESULT get_Style(LONG* v) override { return *v = style, S_OK; }
    // The parent is answered as a VT_I4 even when no highlight was set, in which case both node
    // and parent are 0.
    HRESULT get_DropHighlight(Variant* parent, NodeId* node) override
    {
        *node = highlight;
        *parent = Variant(highlightParent);
        return S_OK;
    }
    HRESULT put_DropHighlight(Variant* parent, NodeId node) override
    {
        // The state changes before record() is asked for the result, so it holds even when the
        // call is told to fail. The other members here that keep state work in the same order.
        highlight = node;
        // Only a direct VT_I4 is kept as the parent; anything else, such as an omitted one, is
        // stored as 0. The record still tells the two apart, as "-" and "0". parent is
        // dereferenced and must not be null.
        highlightParent = parent->vt == VT_I4 ? parent->lVal : 0;
        return record(callText("DropHighlight", node, parentText(*parent)), "DropHighlight");
    }
    // Leaves no state behind, so the record is the only trace. show reads as -1 or 0, as in
    // "ShowDuplicateNodes(4,-1,-)".
    HRESULT ShowDuplicateNodes(NodeId node, VARIANT_BOOL show, const Variant& parent) override
    {
        return record(callText("ShowDuplicateNodes", node, show, parentText(parent)),
                      "ShowDuplicateNodes");
    }
    HRESULT get_Expanded(NodeId node, const Variant&, VARIANT_BOOL* v) override
    {
        return *v = expanded.count(node) ? VARIANT_TRUE : VARIANT_FALSE, S_OK;
    }
    HRESULT put_Expanded(NodeId node, const Variant& parent, VARIANT_BOOL v) override
    {
        // Any nonzero value expands the node, and get_Expanded then answers VARIANT_TRUE; the
        // record keeps the raw value that was passed.
        if (v)
            expanded.insert(node);
        else
            expanded.erase(node);
        return record(callText("Expanded", node, parentText(parent), v), "Expanded");
    }
    HRESULT get_Selected(NodeId node, VARIANT_BOOL* v) override
    {
        return *v = selected.count(node) ? VARIANT_TRUE : VARIANT_FALSE, S_OK;
    }
    HRESULT put_Selected(NodeId node, VARIANT_BOOL v) override
    {
        // Selecting replaces the whole selection, and the set is cleared for a false value too.
        // From {2, 5}, put_Selected(5, VARIANT_TRUE) leaves {5} and put_Selected(5, VARIANT_FALSE)
        // leaves nothing.
        selected.clear();
        if (v)
            selected.insert(node);
        return record(callText("Selected", node, v), "Selected");
    }
    HRESULT ToggleSelection(NodeId node) override
    {
        // erase returns how many elements it removed, so 0 means that the node wasn't selected and
        // has to be added. From {2, 5}, toggling 5 leaves {2} and toggling 7 gives {2, 5, 7}.
        if (!selected.erase(node))
            selected.insert(node);
        return record(callText("ToggleSelection", node), "ToggleSelection");
    }
    HRESULT ClearSelection() override
    {
        selected.clear();
        return record("ClearSelection()", "ClearSelection");
    }
    HRESULT MoveToCenter(NodeId node, LONG x, LONG y, const Variant& parent) override
    {
        return record(callText("MoveToCenter", node, x, y, parentText(parent)), "MoveToCenter");
    }
    HRESULT get_LabelEdit(LONG* v) override { return *v = labelEdit, S_OK; }
    // The node is a Variant as well, so the record can tell an omitted node ("-") from an empty
    // one ("e") and from a number.
    HRESULT StartLabelEdit(const Variant& node, const Variant& parent) override
    {
        return record(callText("StartLabelEdit", parentText(node), parentText(parent)),
                      "StartLabelEdit");
    }
    // Defined at the end of the file because it creates a FakeSelection, which is declared only
    // after this class.
    HRESULT get_SelectedNodes(IArSelectedNodes** nodes) override;

    // ---- the rest answers S_OK and records nothing
    HRESULT Refresh(const Variant&) override { return S_OK; }
    // The stubs that return S_OK leave their output arguments unwritten, so a caller that reads
    // one sees whatever it held before the call.
    HRESULT CenterNode(NodeId, Variant*, const Variant&) override { return S_OK; }
    HRESULT CenterPoint(float, float, Variant*) override { return S_OK; }
    HRESULT SetInMotion(VARIANT_BOOL) override { return S_OK; }
    HRESULT AnimateRelayout(LONG, double, double, Variant*) override { return S_OK; }
    HRESULT GetViewState(NodeId*, float*, float*, double*, Variant*) override { return S_OK; }
    HRESULT GetViewStateVariant(Variant*, Variant*, Variant*, Variant*, Variant*) override
    {
        return S_OK;
    }
    HRESULT HitTestVariant(float, float, Variant*, Variant*, LONG*) override { return S_OK; }
    HRESULT GetNearestNode(float, float, Variant*, NodeId*) override { return S_OK; }
    HRESULT GetNodePositionVariant(NodeId, Variant*, Variant*, VARIANT_BOOL*,
                                   const Variant&) override
    {
        return S_OK;
    }
    HRESULT GetNodeArea(NodeId, float*, float*, float*, float*, const Variant&) override
    {
        return S_OK;
    }
    HRESULT GetNodeAreaVariant(NodeId, Variant*, Variant*, Variant*, Variant*,
                               const Variant&) override
    {
        return S_OK;
    }
    HRESULT EnsureVisible(NodeId, const Variant&, VARIANT_BOOL*) override { return S_OK; }
    HRESULT get_VisibleNode(NodeId, const Variant&, VARIANT_BOOL*) override { return S_OK; }
    HRESULT get_FullPath(NodeId, Bstr*) override { return S_OK; }
    // Doesn't answer the selectedItem field. That value is reached through the collection from
    // get_SelectedNodes.
    HRESULT get_SelectedItem(NodeId*) override { return S_OK; }
    HRESULT put_SelectedItem(NodeId) override { return S_OK; }
    HRESULT get_Spotlighted(NodeId, LONG*) override { return S_OK; }
    HRESULT put_Spotlighted(NodeId, LONG) override { return S_OK; }
    HRESULT get_SpotlightedNodes(IArSpotlightedNodes**) override { return S_OK; }
    HRESULT get_SurrogateNodes(IArSurrogateNodes**) override { return S_OK; }
    HRESULT InteractionClearAll() override { return S_OK; }
    HRESULT InteractionAdd(LONG, LONG, LONG) override { return S_OK; }
    HRESULT PrintView(HDC, const Variant&, const Variant&, const Variant&,
                      const Variant&) override
    {
        return S_OK;
    }
    HRESULT DoProperties() override { return S_OK; }
    HRESULT AboutBox() override { return S_OK; }
    HRESULT ReinitializeComponents(VARIANT_BOOL*) override { return S_OK; }
    HRESULT get_Appearance(LONG*) override { return S_OK; }
    HRESULT put_Appearance(LONG) override { return S_OK; }
    HRESULT get_BackColor(OLE_COLOR*) override { return S_OK; }
    HRESULT put_BackColor(OLE_COLOR) override { return S_OK; }
    HRESULT get_ForeColor(OLE_COLOR*) override { return S_OK; }
    HRESULT put_ForeColor(OLE_COLOR) override { return S_OK; }
    HRESULT get_FillColor(OLE_COLOR*) override { return S_OK; }
    HRESULT put_FillColor(OLE_COLOR) override { return S_OK; }
    HRESULT get_QuantityColor(OLE_COLOR*) override { return S_OK; }
    HRESULT put_QuantityColor(OLE_COLOR) override { return S_OK; }
    HRESULT get_BorderStyle(LONG*) override { return S_OK; }
    HRESULT put_BorderStyle(LONG) override { return S_OK; }
    HRESULT get_Caption(Bstr*) override { return S_OK; }
    HRESULT put_Caption(const Bstr&) override { return S_OK; }
    HRESULT get_Enabled(VARIANT_BOOL*) override { return S_OK; }
    HRESULT put_Enabled(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_Font(IFontDisp**) override { return S_OK; }
    HRESULT putref_Font(IFontDisp*) override { return S_OK; }
    HRESULT put_Font(IFontDisp*) override { return S_OK; }
    HRESULT get_Window(ULONGLONG*) override { return S_OK; }
    HRESULT get_MouseIcon(IPictureDisp**) override { return S_OK; }
    HRESULT putref_MouseIcon(IPictureDisp*) override { return S_OK; }
    HRESULT get_MousePointer(LONG*) override { return S_OK; }
    HRESULT put_MousePointer(LONG) override { return S_OK; }
    HRESULT get_TabStop(VARIANT_BOOL*) override { return S_OK; }
    HRESULT put_TabStop(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_AnimationSpeed(double*) override { return S_OK; }
    HRESULT put_AnimationSpeed(double) override { return S_OK; }
    HRESULT get_Data(IArDataStandard**) override { return S_OK; }
    HRESULT get_DataLocator(Bstr*) override { return S_OK; }
    HRESULT put_DataLocator(const Bstr&) override { return S_OK; }
    HRESULT get_Graph(IArGraph**) override { return S_OK; }
    HRESULT putref_Graph(IDispatch*) override { return S_OK; }
    HRESULT get_HideSelection(VARIANT_BOOL*) override { return S_OK; }
    HRESULT put_HideSelection(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_LayoutFirstToLast(VARIANT_BOOL*) override { return S_OK; }
    HRESULT put_LayoutFirstToLast(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_LayoutFraction(double*) override { return S_OK; }
    HRESULT put_LayoutFraction(double) override { return S_OK; }
    HRESULT get_LayoutOrientation(double*) override { return S_OK; }
    HRESULT put_LayoutOrientation(double) override { return S_OK; }
    HRESULT get_LayoutStyle(LONG*) override { return S_OK; }
    HRESULT put_LayoutStyle(LONG) override { return S_OK; }
    HRESULT put_LabelEdit(LONG) override { return S_OK; }
    HRESULT get_LinkShape(LONG*) override { return S_OK; }
    HRESULT put_LinkShape(LONG) override { return S_OK; }
    HRESULT get_LinkStyle(LONG*) override { return S_OK; }
    HRESULT put_LinkStyle(LONG) override { return S_OK; }
    // Setting the style this way doesn't change the style field, so get_Style keeps its old
    // answer. The same goes for put_LabelEdit and put_OLEDragMode; tests assign those fields
    // directly.
    HRESULT put_Style(LONG) override { return S_OK; }
    HRESULT put_OLEDragMode(LONG) override { return S_OK; }
    HRESULT get_OLEDropMode(LONG*) override { return S_OK; }
    HRESULT put_OLEDropMode(LONG) override { return S_OK; }
    HRESULT get_Painter(IArPainterStandard**) override { return S_OK; }
    HRESULT get_PathSeparator(Bstr*) override { return S_OK; }
    HRESULT put_PathSeparator(const Bstr&) override { return S_OK; }
    HRESULT get_StretchFactor(double*) override { return S_OK; }
    HRESULT put_StretchFactor(double) override { return S_OK; }
    HRESULT get_ToolTips(VARIANT_BOOL*) override { return S_OK; }
    HRESULT put_ToolTips(VARIANT_BOOL) override { return S_OK; }
    // The exception among these members: it stores the mode, so get_UIMode answers the new one,
    // but it adds nothing to calls.
    HRESULT put_UIMode(LONG v) override { return uiMode = v, S_OK; }
    HRESULT get_TextSizeMode(LONG*) override { return S_OK; }
    HRESULT put_TextSizeMode(LONG) override { return S_OK; }
    HRESULT get_DataGUID(Bstr*) override { return S_OK; }
    HRESULT put_DataGUID(const Bstr&) override { return S_OK; }
    HRESULT get_GraphGUID(Bstr*) override { return S_OK; }
    HRESULT put_GraphGUID(const Bstr&) override { return S_OK; }
    HRESULT get_InputHandlerGUID(Bstr*) override { return S_OK; }
    HRESULT put_InputHandlerGUID(const Bstr&) override { return S_OK; }
    HRESULT get_MathGUID(Bstr*) override { return S_OK; }
    HRESULT put_MathGUID(const Bstr&) override { return S_OK; }
    HRESULT get_PainterGUID(Bstr*) override { return S_OK; }
    HRESULT put_PainterGUID(const Bstr&) override { return S_OK; }
    HRESULT get_WalkerGUID(Bstr*) override { return S_OK; }
    HRESULT put_WalkerGUID(const Bstr&) override { return S_OK; }
    HRESULT get_DataHost(Bstr*) override { return S_OK; }
    HRESULT put_DataHost(const Bstr&) override { return S_OK; }
    HRESULT get_GraphHost(Bstr*) override { return S_OK; }
    HRESULT put_GraphHost(const Bstr&) override { return S_OK; }
    HRESULT get_InputHandlerHost(Bstr*) override { return S_OK; }
    HRESULT put_InputHandlerHost(const Bstr&) override { return S_OK; }
    HRESULT get_MathHost(Bstr*) override { return S_OK; }
    HRESULT put_MathHost(const Bstr&) override { return S_OK; }
    HRESULT get_WalkerHost(Bstr*) override { return S_OK; }
    HRESULT put_WalkerHost(const Bstr&) override { return S_OK; }
};

// The selection collection of the fake control: its first node is the control's selectedItem.
class FakeSelection final : public plat::com::Object<FakeSelection, IArSelectedNodes> {
public:
    // Copies the node when the collection is made, so a later change to the control's selectedItem
    // doesn't reach a collection already handed out.
    explicit FakeSelection(NodeId first) : m_first(first) {}
    HRESULT get_ControlDefault(NodeId* node) override { return *node = m_first, S_OK; }
    // Everything but get_ControlDefault fails with E_NOTIMPL, unlike the control's silent S_OK
    // stubs, so a handler that starts using more of the collection gets an error back.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const DISPIDNAME*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Add(NodeId, const Variant&) override { return E_NOTIMPL; }
    HRESULT Clear() override { return E_NOTIMPL; }
    HRESULT Remove(const Variant&) override { return E_NOTIMPL; }
    HRESULT get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
    HRESULT put_ControlDefault(NodeId) override { return E_NOTIMPL; }
    HRESULT get_Count(LONG*) override { return E_NOTIMPL; }
    HRESULT get_IsItem(NodeId, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_IsItem(NodeId, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_Item(const Variant&, NodeId*) override { return E_NOTIMPL; }
    HRESULT put_Item(const Variant&, NodeId) override { return E_NOTIMPL; }

private:
    NodeId m_first;
};

inline HRESULT FakeArX::get_SelectedNodes(IArSelectedNodes** nodes)
{
    // Each call makes a new collection from the current selectedItem; the selected set plays no
    // part. detach() gives up the reference held here, so it passes to the caller, who has to
    // release it.
    auto selection = plat::com::makeObject<FakeSelection>(selectedItem);
    *nodes = selection.detach();
    return S_OK;
}

} // namespace arbrix::test
