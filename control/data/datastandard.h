// SPDX-License-Identifier: MIT
// ArDataStandard: the control's node data. It keeps every attribute of a node or a link that is
// not part of the tree's structure, behind the data handles the graph stores in its records, and
// owns the image collection the node images refer to.
//
//   ComPtr<IUnknown> data = createArDataStandard();
//   graphViews->ConnectData(data.get());                  // the graph makes handles here
//   data.as<IArDataSource>()->Connect(graph.get());      // and the data looks them up there
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "arbrix/asynch.h"
#include "arbrix/databulk.h"
#include "arbrix/data.h"
#include "arbrix/datatext.h"
#include "arbrix/graph.h"
#include "control/data/datafile.h"
#include "control/data/datatables.h"
#include "control/data/images.h"
#include "control/data/records.h"
#include "control/interfaces/datasource.h"
#include "control/interfaces/graphdata.h"
#include "control/interfaces/nodeinfo.h"
#include "control/interfaces/nodetext.h"
#include "control/interfaces/paintdata.h"
#include "control/interfaces/painttext.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"

namespace arbrix {

class ArDataStandard final
    : public plat::com::Object<
          ArDataStandard,
          plat::com::DispatchImpl<ArDataStandard, IArDataStandard, internal::kDataStandardTable>,
          IArDataSource, IArDataText, IArNodeText, IArPaintData, IArPaintText, IArNodeInfo,
          IArDataBulk, ISupportErrorInfo, plat::com::ConnectionPointContainerImpl> {
public:
    ArDataStandard();
    ~ArDataStandard() override;

    // IArDataStandard
    HRESULT ReadFile(const plat::com::Bstr& filename) override;
    HRESULT WriteFile(const plat::com::Bstr& filename) override;
    HRESULT get_ClientLinkData(LinkId link, plat::com::Variant* value) override;
    HRESULT put_ClientLinkData(LinkId link, const plat::com::Variant& value) override;
    HRESULT get_ClientNodeData(NodeId node, plat::com::Variant* value) override;
    HRESULT put_ClientNodeData(NodeId node, const plat::com::Variant& value) override;
    HRESULT get_FillColor(NodeId node, OLE_COLOR* value) override;
    HRESULT put_FillColor(NodeId node, OLE_COLOR value) override;
    HRESULT get_ExpandedIcon(NodeId node, plat::com::Variant* value) override;
    HRESULT put_ExpandedIcon(NodeId node, const plat::com::Variant& value) override;
    HRESULT get_Icon(NodeId node, plat::com::Variant* value) override;
    HRESULT put_Icon(NodeId node, const plat::com::Variant& value) override;
    HRESULT get_Images(IArImages** value) override;
    HRESULT get_LinkColor(LinkId link, OLE_COLOR* value) override;
    HRESULT put_LinkColor(LinkId link, OLE_COLOR value) override;
    HRESULT get_LinkStyle(LinkId link, LONG* value) override;
    HRESULT put_LinkStyle(LinkId link, LONG value) override;
    HRESULT get_LinkThickness(LinkId link, LONG* value) override;
    HRESULT put_LinkThickness(LinkId link, LONG value) override;
    HRESULT get_ToolTipText(NodeId node, plat::com::Bstr* value) override;
    HRESULT put_ToolTipText(NodeId node, const plat::com::Bstr& value) override;
    HRESULT get_SelectedIcon(NodeId node, plat::com::Variant* value) override;
    HRESULT put_SelectedIcon(NodeId node, const plat::com::Variant& value) override;
    HRESULT get_Tag(NodeId node, plat::com::Bstr* value) override;
    HRESULT put_Tag(NodeId node, const plat::com::Bstr& value) override;
    HRESULT get_Text(NodeId node, plat::com::Bstr* value) override;
    HRESULT put_Text(NodeId node, const plat::com::Bstr& value) override;
    HRESULT get_Text2(NodeId node, plat::com::Bstr* value) override;
    HRESULT put_Text2(NodeId node, const plat::com::Bstr& value) override;
    HRESULT get_TextColor(NodeId node, OLE_COLOR* value) override;
    HRESULT put_TextColor(NodeId node, OLE_COLOR value) override;
    HRESULT get_Thumbnail(NodeId node, plat::com::Variant* value) override;
    HRESULT put_Thumbnail(NodeId node, const plat::com::Variant& value) override;
    HRESULT get_TopOrder(NodeId node, VARIANT_BOOL* value) override;
    HRESULT put_TopOrder(NodeId node, VARIANT_BOOL value) override;
    HRESULT get_QuantityColor(NodeId node, OLE_COLOR* value) override;
    HRESULT put_QuantityColor(NodeId node, OLE_COLOR value) override;
    HRESULT get_QuantityValue(NodeId node, double* value) override;
    HRESULT put_QuantityValue(NodeId node, double value) override;
    HRESULT get_UseGlobals(NodeId node, NodeId parent, LONG* value) override;
    HRESULT put_UseGlobals(NodeId node, NodeId parent, LONG value) override;
    HRESULT ImageIndexReset(LONG index) override;

    // IArDataSource
    HRESULT Connect(IUnknown* graph) override;
    HRESULT SetDataLocator(const plat::com::Bstr& path) override;
    HRESULT Disconnect() override;

    // IArDataText
    HRESULT PutNodeTextUtf8(NodeId node, DISPID property, const char* bytes, LONG length) override;

    // IArNodeText
    HRESULT SetDisplayText(LONG node, const plat::com::Bstr& text) override;
    HRESULT GetDisplayText(LONG node, plat::com::Bstr* text) override;
    HRESULT GetToolTipText(LONG node, plat::com::Bstr* text) override;

    // IArPaintData
    HRESULT GetNodePaintData(LONG treeNode, LONG state, LONG unused1, LONG unused2,
                             IPictureDisp** picture) override;
    HRESULT GetLinkPaintData(LONG link, OLE_COLOR* colour, LONG* style, LONG* thickness) override;
    HRESULT GetNodeColors(LONG treeNode, OLE_COLOR* fill, OLE_COLOR* quantity, OLE_COLOR* text,
                          double* value, LONG* bits) override;
    HRESULT GetNodeTexts(LONG treeNode, plat::com::Bstr* toolTip,
                         plat::com::Bstr* display) override;
    HRESULT GetNodeThumbnail(LONG treeNode, LONG unused, float width, float height,
                             IPictureDisp** picture) override;
    HRESULT GetGlobalPaintData(OLE_COLOR* linkColour, OLE_COLOR* fill, OLE_COLOR* quantity,
                               OLE_COLOR* text, LONG* linkStyle, LONG* linkThickness,
                               OLE_COLOR* rootFill) override;
    HRESULT SetGlobalPaintData(OLE_COLOR linkColour, OLE_COLOR fill, OLE_COLOR quantity,
                               OLE_COLOR text, LONG linkStyle, LONG linkThickness,
                               OLE_COLOR rootFill) override;
    HRESULT SetPaintOption(LONG textToDisplay) override;
    HRESULT GetColorTable(std::unique_ptr<OLE_COLOR[]>* table, BYTE* count, BYTE* changed) override;
    HRESULT SetColorTable(const OLE_COLOR* table, BYTE count) override;
    HRESULT GetParentChild(LONG link, LONG* parent, LONG* child) override;

    // IArPaintText
    HRESULT GetNodeDisplayText(LONG treeNode, std::string_view* text) override;

    // IArNodeInfo
    HRESULT GetNodeInfoFlag(BYTE* flag) override;
    HRESULT ReservedQuery(NodeInfoHandle handle, LONG what, LONG* value) override;
    HRESULT CreateNodeInfo(NodeInfoHandle* handle) override;
    HRESULT DeleteNodeInfo(NodeInfoHandle handle) override;
    HRESULT GetNodeInfoCount(LONG* count) override;
    HRESULT ReservedTest(NodeInfoHandle handle, LONG what, BYTE* flag) override;

    // IArDataBulk (bulkread.cpp)
    HRESULT ReadNode(NodeId node, ArNodeValues* values) override;
    HRESULT ReadLink(NodeId parent, NodeId child, ArLinkValues* values) override;
    HRESULT ReadColours(NodeId parent, NodeId node, ArColourValues* values) override;
    HRESULT PutNode(NodeId node, const ArNodePuts& values) override;
    HRESULT PutLink(LinkId link, const ArLinkPuts& values) override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    // The painter's global values, until it pushes its own.
    struct Globals {
        OLE_COLOR linkColour = 0x02000000;
        OLE_COLOR fill = 0x02000000;
        OLE_COLOR quantity = 0x02008C00;
        OLE_COLOR text = 0x0200FFFF;
        LONG linkStyle = 0;
        LONG linkThickness = 1;
        OLE_COLOR rootFill = 0x020000FF;
    };
    enum class Colour { Fill, Text, Quantity };

    // The record of a node or a link, made on the first lookup. "Invalid Node ID" / "Invalid
    // Link ID" when the graph refuses the id (or no graph is bound).
    HRESULT nodeRecord(NodeId node, internal::NodeDataRecord** record);
    HRESULT linkRecord(LinkId link, internal::LinkDataRecord** record);
    // The child node of a tree node, as the graph answers it.
    HRESULT childOf(LONG treeNode, NodeId* child);
    // That child node and its record.
    HRESULT childRecord(LONG treeNode, NodeId* child, internal::NodeDataRecord** record);
    bool isRoot(NodeId node);

    HRESULT putText(NodeId node, internal::TextField field, const plat::com::Bstr& value);
    HRESULT getText(NodeId node, internal::TextField field, plat::com::Bstr* value);
    // The text the control displays: Text, or Text2 when the display switch says so.
    internal::TextField displayField() const
    {
        return m_textToDisplay != 0 ? internal::TextField::Text2 : internal::TextField::Text;
    }
    HRESULT putColour(NodeId node, Colour which, OLE_COLOR value);
    // The work of putColour, PutNodeTextUtf8 and put_LinkColor on a record already found.
    HRESULT setColour(internal::NodeDataRecord& r, Colour which, OLE_COLOR value);
    void setTextUtf8(internal::NodeDataRecord& r, internal::TextField field, std::string_view utf8);
    HRESULT setLinkColour(internal::LinkDataRecord& r, OLE_COLOR value);
    // The work of put_QuantityValue, put_LinkStyle and put_LinkThickness on a record found.
    static void setQuantity(internal::NodeDataRecord& r, double value);
    static void setLinkStyle(internal::LinkDataRecord& r, LONG value);
    HRESULT setLinkThickness(internal::LinkDataRecord& r, LONG value);
    HRESULT getColour(NodeId node, Colour which, OLE_COLOR* value);
    OLE_COLOR effectiveColour(const internal::NodeDataRecord& r, Colour which, NodeId node);
    HRESULT putImage(NodeId node, internal::NodeImage::Slot slot, const plat::com::Variant& value);
    HRESULT getImage(NodeId node, internal::NodeImage::Slot slot, plat::com::Variant* value);
    // The node's image `slot` as a picture object of the collection.
    HRESULT imageObject(NodeId node, internal::NodeImage::Slot slot, plat::com::Variant* item);
    // The translated colour's index in the colour table; "invalid argument" for a value that is
    // not an OLE colour.
    HRESULT colourIndex(OLE_COLOR value, std::uint8_t* index);
    // Finds the link from `parent` (0: the node's first parent) to `node`.
    HRESULT useGlobalsLink(NodeId node, NodeId parent, internal::LinkDataRecord** link);

    // The data tree file (datafile.cpp). Composing reads every value through the store's own
    // gets; reading places the nodes through the graph and sets their values through the puts.
    struct DataFileRead;
    HRESULT composeDataFile(std::string* bytes);
    HRESULT composeNode(NodeId node, std::string& out);
    HRESULT composeLocator(NodeId parent, NodeId child, bool parentRole, std::string& out);
    // Reads read.files in order (linked files join the list as they are found); sets
    // *graphChanged once the graph was cleared.
    HRESULT readDataFiles(DataFileRead& read, bool* graphChanged);
    HRESULT placeDataFileNodes(const internal::DataFileModel& model, DataFileRead& read);
    HRESULT applyDataFileAttributes(const internal::DataFileModel& model, DataFileRead& read);

    // Calls `visit` with the id of every node of the graph, in the graph's order; answers the
    // first failure, of the enumeration or of `visit`. The caller checks that a graph is bound.
    HRESULT forEachNodeId(const std::function<HRESULT(NodeId)>& visit);

    void notifyInvalidateView();
    void notifyInvalidateNode(NodeId node);

    // Errors raised by the node data itself, and by its set-up interface.
    HRESULT raise(LONG message) const;
    HRESULT raiseSetup(LONG message, REFIID iid) const;

    internal::RecordStore m_records;
    internal::ColorTable m_colours;
    Globals m_globals;
    LONG m_textToDisplay = 0;
    LONG m_nodeInfoCount = 0;
    std::string m_dataLocator;
    plat::com::ComPtr<IArGraph> m_graph;
    plat::com::ComPtr<IArGraphData> m_graphData;
    plat::com::ComPtr<ArImages> m_images;
    // IArAsynch sinks (the control's forwarder): repaint requests.
    plat::com::ConnectionPoint m_asynch{this, IID_IArAsynch};
};

// Makes a node data component with its image collection (the class factory's path); the caller
// owns the reference.
plat::com::ComPtr<IArDataStandard> createArDataStandard();

} // namespace arbrix
