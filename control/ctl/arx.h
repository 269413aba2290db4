// SPDX-License-Identifier: MIT
// ArX: the tree-view control. It is assembled from its six components (ArXComponents), shows
// their drawing in a window of its own inside a host's widget, forwards the components'
// notifications to the host as events, and offers IArX to drive it.
//
//   ComPtr<IOleObject> object;
//   CoCreateInstance(CLSID_ArX, nullptr, CLSCTX_INPROC_SERVER, IOleObject::iid, object.putVoid());
//   object->SetClientSite(site);                                 // ambient colour and font
//   object->DoVerb(OLEIVERB_INPLACEACTIVATE, site, hostWidget, &rect);
//   object.as<IArX>()->put_LayoutStyle(arTop);
//
// The control draws nothing itself: the walker and the painter draw into the control's
// off-screen buffer, which a paint copies to the window; the buffer is redrawn only when the
// view was invalidated. Everything runs on the thread of the Qt application.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "arbrix/arx.h"
#include "control/ctl/areventssource.h"
#include "control/ctl/arxcomponents.h"
#include "control/ctl/offscreenbuffer.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/persist.h"
#include "platform/com/typeinfo.h"
#include "platform/ole/embedding.h"
#include "platform/ole/propertypage.h"
#include "platform/ui/messages.h"

class QEvent;

namespace plat::ui {
class ToolTipWindow;
}

namespace arbrix {

class ArDataObject;
class ArXAnimator;
class ArXDragDrop;
class ArXInput;
class ArXWindow;
class PropertyChangeSink;

class ArX final
    : public plat::com::Object<ArX, plat::com::DispatchImpl<ArX, IArX, kArXTable>, IOleObject,
                               IOleInPlaceObject, IOleControl, IViewObjectEx, IDataObject,
                               IPersistStreamInit, IPersistStorage, ISpecifyPropertyPages,
                               IPagedProperties, IProvideClassInfo2, ISupportErrorInfo,
                               plat::com::ConnectionPointContainerImpl>,
      public OffscreenBuffer {
public:
    // The registered misc status of the control's class: client site first, activate when
    // visible, inside-out, can't link inside, recompose on resize (131473).
    static constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE |
                                         OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                                         OLEMISC_RECOMPOSEONRESIZE;
    // The extent of a control no host has sized: two inches square.
    static constexpr SIZEL kDefaultExtent{5080, 5080};

    ArX();
    ~ArX() override;

    // Assembles the components and sets the properties' defaults; a failure makes the creation
    // of the control fail with it. Run once, right after construction.
    HRESULT finalConstruct();

    // ---- IArX: drawing
    HRESULT Refresh(const plat::com::Variant& Force) override;
    // ---- IArX: label editing, animations, view state, geometry, selection, spotlights,
    // printing, drag and drop (arxoperations.cpp)
    HRESULT StartLabelEdit(const plat::com::Variant& Node,
                           const plat::com::Variant& Parent) override;
    HRESULT AnimateEdits(plat::com::Variant* NSteps) override;
    HRESULT AnimateNodeToPoint(NodeId Node, float X, float Y, const plat::com::Variant& Stretch,
                               plat::com::Variant* NSteps,
                               const plat::com::Variant& Parent) override;
    HRESULT AnimatePointToPoint(float X1, float Y1, float X2, float Y2,
                                const plat::com::Variant& Stretch,
                                plat::com::Variant* NSteps) override;
    HRESULT CenterNode(NodeId Node, plat::com::Variant* NSteps,
                       const plat::com::Variant& Parent) override;
    HRESULT CenterPoint(float X, float Y, plat::com::Variant* NSteps) override;
    HRESULT MoveToCenter(NodeId Node, LONG X, LONG Y, const plat::com::Variant& Parent) override;
    HRESULT StretchDrag(float X, float Y, float PX, float PY) override;
    HRESULT SetInMotion(VARIANT_BOOL InMotion) override;
    HRESULT AnimateRelayout(LONG Style, double LayoutOrientation, double AngleWidth,
                            plat::com::Variant* NSteps) override;
    HRESULT GetViewState(NodeId* Node, float* X, float* Y, double* Stretch,
                         plat::com::Variant* Parent) override;
    HRESULT GetViewStateVariant(plat::com::Variant* Node, plat::com::Variant* X,
                                plat::com::Variant* Y, plat::com::Variant* Stretch,
                                plat::com::Variant* Parent) override;
    HRESULT SetViewState(NodeId Node, float X, float Y, double Stretch,
                         const plat::com::Variant& Parent) override;
    HRESULT HitTest(float X, float Y, NodeId* Node, plat::com::Variant* Parent,
                    LONG* HitFlags) override;
    HRESULT HitTestVariant(float X, float Y, plat::com::Variant* Node, plat::com::Variant* Parent,
                           LONG* HitFlags) override;
    HRESULT GetNearestNode(float X, float Y, plat::com::Variant* Parent, NodeId* Node) override;
    HRESULT GetNodePosition(NodeId Node, float* X, float* Y, VARIANT_BOOL* Visible,
                            const plat::com::Variant& Parent) override;
    HRESULT GetNodePositionVariant(NodeId Node, plat::com::Variant* X, plat::com::Variant* Y,
                                   VARIANT_BOOL* Visible,
                                   const plat::com::Variant& Parent) override;
    HRESULT GetNodeArea(NodeId Node, float* X, float* Y, float* W, float* H,
                        const plat::com::Variant& Parent) override;
    HRESULT GetNodeAreaVariant(NodeId Node, plat::com::Variant* X, plat::com::Variant* Y,
                               plat::com::Variant* W, plat::com::Variant* H,
                               const plat::com::Variant& Parent) override;
    HRESULT EnsureVisible(NodeId Node, const plat::com::Variant& Parent,
                          VARIANT_BOOL* ChangedView) override;
    HRESULT get_Expanded(NodeId Node, const plat::com::Variant& Parent,
                         VARIANT_BOOL* Value) override;
    HRESULT put_Expanded(NodeId Node, const plat::com::Variant& Parent,
                         VARIANT_BOOL Value) override;
    HRESULT get_VisibleNode(NodeId Node, const plat::com::Variant& Parent,
                            VARIANT_BOOL* Value) override;
    HRESULT get_FullPath(NodeId Node, plat::com::Bstr* Value) override;
    HRESULT ShowDuplicateNodes(NodeId Node, VARIANT_BOOL Show,
                               const plat::com::Variant& Parent) override;
    HRESULT get_DropHighlight(plat::com::Variant* Parent, NodeId* Node) override;
    HRESULT put_DropHighlight(plat::com::Variant* Parent, NodeId Node) override;
    HRESULT get_Selected(NodeId Node, VARIANT_BOOL* Value) override;
    HRESULT put_Selected(NodeId Node, VARIANT_BOOL Value) override;
    HRESULT get_SelectedItem(NodeId* Node) override;
    HRESULT put_SelectedItem(NodeId Node) override;
    HRESULT get_SelectedNodes(IArSelectedNodes** Nodes) override;
    HRESULT ToggleSelection(NodeId Node) override;
    HRESULT ClearSelection() override;
    HRESULT get_Spotlighted(NodeId Node, LONG* Flags) override;
    HRESULT put_Spotlighted(NodeId Node, LONG Flags) override;
    HRESULT get_SpotlightedNodes(IArSpotlightedNodes** Nodes) override;
    HRESULT get_SurrogateNodes(IArSurrogateNodes** Nodes) override;
    HRESULT InteractionClearAll() override;
    HRESULT InteractionAdd(LONG Action, LONG TriggerEvent, LONG KeyState) override;
    HRESULT PrintView(HDC hDC, const plat::com::Variant& X, const plat::com::Variant& Y,
                      const plat::com::Variant& W, const plat::com::Variant& H) override;
    HRESULT OLEDrag() override;
    HRESULT DoProperties() override;
    HRESULT AboutBox() override;
    HRESULT ReinitializeComponents(VARIANT_BOOL* Reinitialized) override;

    // ---- IArX: properties (arxproperties.cpp)
    HRESULT get_Appearance(LONG* Value) override;
    HRESULT put_Appearance(LONG Value) override;
    HRESULT get_BackColor(OLE_COLOR* Value) override;
    HRESULT put_BackColor(OLE_COLOR Value) override;
    HRESULT get_ForeColor(OLE_COLOR* Value) override;
    HRESULT put_ForeColor(OLE_COLOR Value) override;
    HRESULT get_FillColor(OLE_COLOR* Value) override;
    HRESULT put_FillColor(OLE_COLOR Value) override;
    HRESULT get_QuantityColor(OLE_COLOR* Value) override;
    HRESULT put_QuantityColor(OLE_COLOR Value) override;
    HRESULT get_BorderStyle(LONG* Value) override;
    HRESULT put_BorderStyle(LONG Value) override;
    HRESULT get_Caption(plat::com::Bstr* Value) override;
    HRESULT put_Caption(const plat::com::Bstr& Value) override;
    HRESULT get_Enabled(VARIANT_BOOL* Value) override;
    HRESULT put_Enabled(VARIANT_BOOL Value) override;
    HRESULT get_Font(IFontDisp** Value) override;
    HRESULT putref_Font(IFontDisp* Value) override;
    HRESULT put_Font(IFontDisp* Value) override;
    HRESULT get_Window(ULONGLONG* Value) override;
    HRESULT get_MouseIcon(IPictureDisp** Value) override;
    HRESULT putref_MouseIcon(IPictureDisp* Value) override;
    HRESULT get_MousePointer(LONG* Value) override;
    HRESULT put_MousePointer(LONG Value) override;
    HRESULT get_TabStop(VARIANT_BOOL* Value) override;
    HRESULT put_TabStop(VARIANT_BOOL Value) override;
    HRESULT get_AnimationSpeed(double* Value) override;
    HRESULT put_AnimationSpeed(double Value) override;
    HRESULT get_Data(IArDataStandard** Value) override;
    HRESULT get_DataLocator(plat::com::Bstr* Value) override;
    HRESULT put_DataLocator(const plat::com::Bstr& Value) override;
    HRESULT get_Graph(IArGraph** Value) override;
    HRESULT putref_Graph(IDispatch* Value) override;
    HRESULT get_HideSelection(VARIANT_BOOL* Value) override;
    HRESULT put_HideSelection(VARIANT_BOOL Value) override;
    HRESULT get_LayoutFirstToLast(VARIANT_BOOL* Value) override;
    HRESULT put_LayoutFirstToLast(VARIANT_BOOL Value) override;
    HRESULT get_LayoutFraction(double* Value) override;
    HRESULT put_LayoutFraction(double Value) override;
    HRESULT get_LayoutOrientation(double* Value) override;
    HRESULT put_LayoutOrientation(double Value) override;
    HRESULT get_LayoutStyle(LONG* Value) override;
    HRESULT put_LayoutStyle(LONG Value) override;
    HRESULT get_LabelEdit(LONG* Value) override;
    HRESULT put_LabelEdit(LONG Value) override;
    HRESULT get_LinkShape(LONG* Value) override;
    HRESULT put_LinkShape(LONG Value) override;
    HRESULT get_LinkStyle(LONG* Value) override;
    HRESULT put_LinkStyle(LONG Value) override;
    HRESULT get_Style(LONG* Value) override;
    HRESULT put_Style(LONG Value) override;
    HRESULT get_OLEDragMode(LONG* Value) override;
    HRESULT put_OLEDragMode(LONG Value) override;
    HRESULT get_OLEDropMode(LONG* Value) override;
    HRESULT put_OLEDropMode(LONG Value) override;
    HRESULT get_Painter(IArPainterStandard** Value) override;
    HRESULT get_PathSeparator(plat::com::Bstr* Value) override;
    HRESULT put_PathSeparator(const plat::com::Bstr& Value) override;
    HRESULT get_StretchFactor(double* Value) override;
    HRESULT put_StretchFactor(double Value) override;
    HRESULT get_ToolTips(VARIANT_BOOL* Value) override;
    HRESULT put_ToolTips(VARIANT_BOOL Value) override;
    HRESULT get_UIMode(LONG* Value) override;
    HRESULT put_UIMode(LONG Value) override;
    HRESULT get_TextSizeMode(LONG* Value) override;
    HRESULT put_TextSizeMode(LONG Value) override;
    HRESULT get_DataGUID(plat::com::Bstr* Value) override;
    HRESULT put_DataGUID(const plat::com::Bstr& Value) override;
    HRESULT get_GraphGUID(plat::com::Bstr* Value) override;
    HRESULT put_GraphGUID(const plat::com::Bstr& Value) override;
    HRESULT get_InputHandlerGUID(plat::com::Bstr* Value) override;
    HRESULT put_InputHandlerGUID(const plat::com::Bstr& Value) override;
    HRESULT get_MathGUID(plat::com::Bstr* Value) override;
    HRESULT put_MathGUID(const plat::com::Bstr& Value) override;
    HRESULT get_PainterGUID(plat::com::Bstr* Value) override;
    HRESULT put_PainterGUID(const plat::com::Bstr& Value) override;
    HRESULT get_WalkerGUID(plat::com::Bstr* Value) override;
    HRESULT put_WalkerGUID(const plat::com::Bstr& Value) override;
    HRESULT get_DataHost(plat::com::Bstr* Value) override;
    HRESULT put_DataHost(const plat::com::Bstr& Value) override;
    HRESULT get_GraphHost(plat::com::Bstr* Value) override;
    HRESULT put_GraphHost(const plat::com::Bstr& Value) override;
    HRESULT get_InputHandlerHost(plat::com::Bstr* Value) override;
    HRESULT put_InputHandlerHost(const plat::com::Bstr& Value) override;
    HRESULT get_MathHost(plat::com::Bstr* Value) override;
    HRESULT put_MathHost(const plat::com::Bstr& Value) override;
    HRESULT get_WalkerHost(plat::com::Bstr* Value) override;
    HRESULT put_WalkerHost(const plat::com::Bstr& Value) override;

    // ---- IOleObject
    HRESULT SetClientSite(IOleClientSite* site) override;
    HRESULT GetClientSite(IOleClientSite** site) override;
    HRESULT Close(DWORD saveOption) override;
    HRESULT DoVerb(LONG verb, IOleClientSite* activeSite, QWidget* parent,
                   const RECT* position) override;
    // Sizes the view: the walker's view rectangle (inset by the border), the buffer.
    HRESULT SetExtent(DWORD aspect, const SIZEL* size) override;
    HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
    HRESULT Advise(IAdviseSink* sink, DWORD* connection) override;
    HRESULT Unadvise(DWORD connection) override;
    // ---- IOleInPlaceObject
    HRESULT SetObjectRects(const RECT* position, const RECT* clip) override;
    HRESULT InPlaceDeactivate() override;
    // ---- IOleControl
    HRESULT OnAmbientPropertyChange(DISPID dispid) override;
    HRESULT FreezeEvents(BOOL freeze) override;
    // ---- IViewObjectEx
    HRESULT Draw(DWORD aspect, HDC hdc, const RECT* bounds) override;
    HRESULT GetColorSet(DWORD aspect, LOGPALETTE** colorSet) override;
    HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    HRESULT GetViewStatus(DWORD* status) override;
    // ---- IDataObject: the control offers no data formats of its own; it only tells data
    // advise sinks when its data (its font) changed.
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(const FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) override;
    HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    HRESULT DAdvise(const FORMATETC* format, DWORD flags, IAdviseSink* sink,
                    DWORD* connection) override;
    HRESULT DUnadvise(DWORD connection) override;
    HRESULT EnumDAdvise(IEnumSTATDATA** out) override;
    // ---- IPersistStreamInit and IPersistStorage: the property stream (arxpersist.cpp). Both
    // faces share IPersist's GetClassID and the dirty flag.
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT InitNew() override;
    HRESULT InitNew(IStorage* storage) override;
    HRESULT Load(IStorage* storage) override;
    HRESULT Save(IStorage* storage, BOOL sameAsLoad) override;
    HRESULT SaveCompleted(IStorage* storage) override;
    HRESULT HandsOffStorage() override;
    // ---- ISpecifyPropertyPages (arxpages.cpp)
    HRESULT GetPages(CAUUID* pages) override;
    // ---- IPagedProperties: the page column of the property map (arxpages.cpp)
    HRESULT GetPageProperties(REFCLSID page, std::vector<PAGEDPROPERTY>* properties) override;
    // ---- IProvideClassInfo2 (arxclassinfo.cpp)
    HRESULT GetClassInfo(ITypeInfo** info) override;
    HRESULT GetGUID(DWORD kind, GUID* guid) override;
    // ---- ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // ---- What the window and the other parts of the control call
    // Marks the view stale and asks for a repaint (the window's, or the host's).
    void invalidateView();
    // Draws the view into `hdc` (background, selection state, tree); S_FALSE for a null canvas.
    HRESULT drawInto(HDC hdc);
    // The window's paint: redraws the buffer when the view is stale, then copies it to `target`
    // for `bounds`. Answers the first failure.
    HRESULT onDraw(HDC target, const RECT& bounds);
    // Handles a message to the control window (the forwarder's six, focus, palette).
    LRESULT windowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // An input or drag-and-drop event of the control window; true when it was handled.
    bool windowEvent(QEvent* event);
    void onFocusChange(bool gained, bool toLabelEditor);
    // The window is going: the control forgets it.
    void onWindowDestroyed();

    // Pixels of the control to container units, and back (through HIMETRIC and the site).
    POINTF pixelsToContainer(float x, float y) const;
    POINTF containerToPixels(float x, float y) const;
    // The walker's view rectangle, truncated to whole pixels.
    HRESULT viewRect(RECT* rect) const;

    // ---- Steps the operations share
    // A VARIANT read as a number: I2, I4, R4, R8 or a reference to one; anything else is 0.
    static double readNumber(const plat::com::Variant& value);
    // Writes `number` into an in/out VARIANT in the VARIANT's own numeric type (integers
    // truncated; empty becomes I4; another type is converted to I4, else 16389).
    HRESULT writeNumber(plat::com::Variant* value, double number) const;
    // The tree node showing `node` under `parent` (read as a number; 0: the node's first
    // parent). The graph's failures are answered.
    HRESULT treeNodeOf(NodeId node, const plat::com::Variant& parent, TreeNodeId* treeNode) const;
    // The node painted at (x, y) (container units) and the parent it is shown under; 0 and 0
    // over empty space.
    HRESULT nodeAtPoint(float x, float y, NodeId* node, NodeId* parent) const;
    // The walker's yes-or-no answer (IsNodeExpanded, IsNodeVisible) about the tree node of
    // (node, parent), as a VARIANT_BOOL; the lookup's and the walker's failures are answered.
    HRESULT askWalker(NodeId node, const plat::com::Variant& parent,
                      HRESULT (IArWalker::*question)(TreeNodeId, bool*),
                      VARIANT_BOOL* answer) const;
    // Label editing, for the operations that end or park an open edit.
    void endLabelEdit(bool commit);

    // For tests and the window: the state behind the paint path.
    ArXWindow* window() const;
    bool isDirty() const { return m_dirty; }
    bool isExtentApplied() const { return m_extentApplied; }
    RECT clientRect() const { return m_clientRect; }
    const SIZEL& extent() const { return m_extent; }
    long drawCount() const { return m_drawCount; }
    plat::ui::ToolTipWindow* toolTipWindow() const { return m_toolTip.get(); }
    const ArXComponents& components() const { return m_components; }
    ArEventsSource& events() { return m_events; }
    void suppressDrawing(bool on) { m_drawingSuppressed = on; }
    void suppressRefresh(bool on) { m_refreshSuppressed = on; }

private:
    friend class PropertyChangeSink;
    friend class ArXAnimator;
    friend class ArXDragDrop;
    friend class ArXInput;

    // The view changed: repaint the window, or tell the host's view sinks.
    void fireViewChange();
    void fireDataChange();
    HRESULT setDefaults();
    // Pushes the stored appearance to a freshly made painter and walker, and the client-mode
    // interactions to a fresh input handler.
    void pushSettings(double fraction, bool circleMode, double orientation, bool firstToLast);
    HRESULT createWindow(QWidget* parent, const RECT& position);
    void destroyWindow();
    void adviseFontSink();
    void unadviseFontSink();
    HRESULT putFont(IFontDisp* font, bool clone);
    HRESULT getColors(OLE_COLOR* back, OLE_COLOR* fore, OLE_COLOR* fill, OLE_COLOR* quantity);
    HRESULT putColor(OLE_COLOR* stored, int slot, OLE_COLOR value);
    HRESULT putStyle(LONG* stored, int slot, LONG value);
    HRESULT putClass(ArXComponents::Kind kind, const plat::com::Bstr& value);
    HRESULT getClass(ArXComponents::Kind kind, plat::com::Bstr* value) const;
    HRESULT error(LONG id) const;
    HRESULT notInitialized() const;
    // Draws the view into the buffer and the window now; the body of Refresh(true).
    HRESULT redrawNow();
    // The bytes a save would write now (empty when a save fails), and remembering them as clean.
    std::string propertyBytes();
    void markClean();
    // Colour sets of the painter (palette devices only use them).
    LOGPALETTE* buildColorSet();
    int realizePalette(HDC hdc);
    void setToolTipFont();

    // Components, events and the control's own data object.
    ArXComponents m_components;
    ArEventsSource m_events{this};
    plat::com::ComPtr<ArDataObject> m_dataObject;

    // Embedding.
    plat::com::ComPtr<IOleClientSite> m_site;
    SIZEL m_extent = kDefaultExtent;
    struct Sink {
        DWORD cookie;
        plat::com::ComPtr<IAdviseSink> sink;
    };
    std::vector<Sink> m_adviseSinks;
    std::vector<Sink> m_dataSinks;
    DWORD m_nextCookie = 1;
    plat::com::ComPtr<IAdviseSink> m_viewSink;
    DWORD m_viewAspects = 0;
    DWORD m_viewAdviseFlags = 0;
    bool m_eventsFrozen = false;
    // The property stream as last saved, loaded or started fresh (IsDirty compares with it).
    std::string m_cleanProperties;
    bool m_hasCleanProperties = false;

    // The areas the control hands its work to.
    std::unique_ptr<ArXInput> m_input;
    std::unique_ptr<ArXAnimator> m_animator;
    std::unique_ptr<ArXDragDrop> m_dragDrop;

    // The window and what lives in it.
    QPointer<ArXWindow> m_window;
    std::unique_ptr<plat::ui::ToolTipWindow> m_toolTip;
    plat::com::ComPtr<PropertyChangeSink> m_fontSink;
    plat::com::ComPtr<IFontDisp> m_fontSinkSource; // the font the sink is advised on
    DWORD m_fontSinkCookie = 0;

    // Paint state.
    bool m_dirty = false;
    bool m_extentApplied = false;
    bool m_drawingSuppressed = false;
    bool m_refreshSuppressed = false;
    bool m_hasFocus = false;
    bool m_painting = false;
    bool m_repaintAfterPaint = false;
    RECT m_clientRect;
    HPALETTE m_palette = 0;
    LOGPALETTE* m_colorTable = nullptr; // task memory
    bool m_colorSetDelivered = false;
    long m_drawCount = 0;

    // Stored property values (what the painter and walker cannot answer).
    LONG m_appearance = 1;
    OLE_COLOR m_backColor = 0x02FFFFFF;
    LONG m_borderStyle = 0;
    plat::com::Bstr m_caption;
    bool m_enabled = true;
    plat::com::ComPtr<IFontDisp> m_font;
    OLE_COLOR m_fillColor = 0x02000000;
    OLE_COLOR m_foreColor = 0x0200FFFF;
    plat::com::ComPtr<IPictureDisp> m_mouseIcon;
    LONG m_mousePointer = 0;
    bool m_tabStop = false;
    double m_animationSpeed = 1.0;
    bool m_hideSelection = false;
    LONG m_layoutStyle = 0;
    LONG m_labelEdit = 1;
    LONG m_linkShape = 2;
    LONG m_linkStyle = 0;
    LONG m_oleDragMode = 0;
    LONG m_oleDropMode = 0;
    plat::com::Bstr m_pathSeparator;
    OLE_COLOR m_quantityColor = 0x02008C00;
    double m_stretch = 1.0;
    LONG m_style = 1047;
    bool m_toolTips = true;
    LONG m_uiMode = 0;
    LONG m_textSizeMode = 2;
    // The client mode's interactions as the host added them since it last cleared them, so a
    // replacement input handler gets the same table.
    struct Interaction {
        LONG action;
        LONG event;
        LONG keyState;
    };
    std::vector<Interaction> m_interactions;
};

// Makes a control, runs its final construction and answers its interface `iid` (the caller's
// reference); a failing construction answers its failure and leaves nothing behind.
HRESULT createArX(REFIID iid, void** ppv);

} // namespace arbrix
