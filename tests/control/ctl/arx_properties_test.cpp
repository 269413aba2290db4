// SPDX-License-Identifier: MIT
// The control's plain properties as hosts reach them: by name through IDispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <filesystem>
#include <optional>

#include <QImage>

#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/recordingcanvas.h"
#include "platform/ui/cursor.h"
#include "tests/control/ctl/arxfixture.h"
#include "tests/platform/scratch.h"

namespace arbrix::test {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// These are interface-defined failure codes (0x8004xxxx). The first answers values out of range,
// the next two a put that the current layout style or UI mode does not allow, and the last a data
// file that is not there.
constexpr HRESULT kInvalidValue = HRESULT(0x80042009);
constexpr HRESULT kNotClientDefined = HRESULT(0x8004200A);
constexpr HRESULT kNotClientMode = HRESULT(0x80042015);
constexpr HRESULT kFileNotFound = HRESULT(0x8004200E);

// A control driven as a host drives it: by name, through IDispatch.
class Driver {
public:
    // The pointer is kept without a reference, so the caller must hold the control for as long as
    // the driver is used.
    explicit Driver(IDispatch* disp)
        : m_disp(disp)
    {}
    DISPID id(std::u16string_view name) const
    {
        DISPID id = DISPID_UNKNOWN;
        // The pointer goes out without the view's length, so the name must end in a 0 character.
        // String literals do; a view of part of a longer string would be looked up with its tail.
        DISPIDNAME n = name.data();
        EXPECT_EQ(m_disp->GetIDsOfNames(GUID_NULL, &n, 1, 0, &id), S_OK) << "no member";
        return id;
    }
    HRESULT put(std::u16string_view name, Variant value, WORD kind = DISPATCH_PROPERTYPUT)
    {
        // Automation expects the new value of a property as an argument named DISPID_PROPERTYPUT,
        // for puts by reference as well. The value parameter is a copy, which gives rgvarg
        // something it can point to during the call.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS p;
        p.rgvarg = &value;
        p.cArgs = 1;
        p.rgdispidNamedArgs = &named;
        p.cNamedArgs = 1;
        // The result is handed back as it comes, so tests can compare it with the property's own
        // error code.
        return m_disp->Invoke(id(name), GUID_NULL, 0, kind, &p, nullptr, nullptr, nullptr);
    }
    Variant get(std::u16string_view name)
    {
        Variant result;
        DISPPARAMS none;
        // A failed read is recorded as a test failure, and the caller then gets an empty Variant.
        EXPECT_EQ(m_disp->Invoke(id(name), GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result,
                                 nullptr, nullptr),
                  S_OK);
        return result;
    }
    HRESULT call(std::u16string_view name, std::vector<Variant> argsInOrder)
    {
        // Invoke takes its arguments last one first. InteractionAdd with tree, move and 0
        // therefore goes out as 0, move, tree.
        std::vector<Variant> reversed(argsInOrder.rbegin(), argsInOrder.rend());
        DISPPARAMS p;
        p.rgvarg = reversed.data();
        p.cArgs = UINT(reversed.size());
        Variant result;
        return m_disp->Invoke(id(name), GUID_NULL, 0, DISPATCH_METHOD, &p, &result, nullptr,
                              nullptr);
    }

private:
    IDispatch* m_disp;
};

// An OLE colour as hosts pass it (unsigned, so system colours keep their high bit).
Variant colour(OLE_COLOR c)
{
    // Passed as a LONG, 0x80000005 would turn into a negative number; the unsigned type keeps it
    // as it is.
    Variant v;
    v.vt = VT_UI4;
    v.ulVal = c;
    return v;
}

std::string text(const Variant& v)
{
    Variant s;
    // With no flags, a boolean turns into "-1" or "0", which is how the table below spells true
    // and false. A value that has no text form gives "?" and does not stop the test.
    if (FAILED(plat::com::VariantChangeType(&s, v, 0, VT_BSTR)))
        return "?";
    return s.bstrVal.toUtf8();
}

class ArXProperties : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the driver keeps a bare pointer, so m_disp has to hold its reference
        // first, and the event log needs a live control to attach to. If no control can be made,
        // the assertion keeps the test body from running.
        m_control = makeControl();
        ASSERT_TRUE(m_control);
        m_disp = m_control.as<IDispatch>();
        m_driver.emplace(m_disp.get());
        m_events.emplace(m_control->identity());
    }
    void TearDown() override
    {
        // The event log goes first, while the control it listens to is still alive; then the two
        // references are dropped.
        m_events.reset();
        m_disp = nullptr;
        m_control = nullptr;
    }
    // The view was marked stale since the last call.
    bool redrew()
    {
        // The flag has to be read before drawing, since Draw brings the view up to date and clears
        // it. Each call thus also resets the state for the next one.
        const bool dirty = m_control->isDirty();
        plat::gdi::RecordingCanvas canvas;
        RECT bounds{0, 0, 100, 100};
        m_control->Draw(DVASPECT_CONTENT, canvas.hdc(), &bounds);
        return dirty;
    }

    qmtest::ScratchDir m_scratch;
    ComponentClasses m_classes;
    ComPtr<ArX> m_control;
    ComPtr<IDispatch> m_disp;
    std::optional<Driver> m_driver;
    std::optional<EventLog> m_events;
};

// One row per put: the value, the answer, what the property reads afterwards, whether the view
// was marked for a redraw, and the events fired.
TEST_F(ArXProperties, PutsAnswerReadBackRedrawAndFireAsDocumented)
{
    // The rows run in order on one control, so a row starts from what the rows above it left
    // behind. Moving or adding a row can change the expected redraw, value or answer of later
    // ones.
    struct Row {
        const char16_t* name;
        Variant value;
        HRESULT answer;
        const char* readBack; // "-": not read
        bool redraws;
        std::vector<std::string> events;
    };
    // Stored colours carry 0x02 in the top byte: 0xFF becomes 0x020000FF, or 33554432 + 255 =
    // 33554687. Putting that form directly is therefore the same value again. The ForeColor row
    // does not redraw either, as the control already has that colour.
    const Row rows[] = {
        // Colours are stored palette-relative; the same value again changes nothing.
        {u"BackColor", Variant(LONG(0x000000FF)), S_OK, "33554687", true, {}},
        {u"BackColor", Variant(LONG(0x020000FF)), S_OK, "33554687", false, {}},
        {u"ForeColor", Variant(LONG(0x0200FFFF)), S_OK, "33619967", false, {}},
        {u"FillColor", colour(0x80000005), S_OK, "-", true, {}},
        {u"QuantityColor", Variant(LONG(0x00112233)), S_OK, "34677299", true, {}},
        {u"Appearance", Variant(LONG(0)), S_OK, "0", true, {}},
        {u"Style", Variant(LONG(arQuantityLinksPlusText)), S_OK, "1077", true, {}},
        {u"LinkShape", Variant(LONG(arAlwaysLines)), S_OK, "1", true, {}},
        {u"LinkStyle", Variant(LONG(arDotted)), S_OK, "1", true, {}},
        {u"TextSizeMode", Variant(LONG(arUpToMaxChars)), S_OK, "0", true, {}},
        {u"BorderStyle", Variant(LONG(arFixedSingle)), S_OK, "1", true, {}},
        {u"Caption", Variant(u"Projects"), S_OK, "Projects", true, {}},
        // Stored only: no redraw.
        {u"Enabled", Variant(false), S_OK, "0", false, {}},
        {u"TabStop", Variant(true), S_OK, "-1", false, {}},
        {u"HideSelection", Variant(true), S_OK, "-1", false, {}},
        {u"LabelEdit", Variant(LONG(arManual)), S_OK, "0", false, {}},
        {u"OLEDragMode", Variant(LONG(arOleDragAutomatic)), S_OK, "1", false, {}},
        {u"OLEDropMode", Variant(LONG(arOleDropManual)), S_OK, "1", false, {}},
        {u"PathSeparator", Variant(u"/"), S_OK, "/", false, {}},
        {u"DataHost", Variant(u"hostA"), S_OK, "hostA", false, {}},
        {u"WalkerHost", Variant(u"hostB"), S_OK, "hostB", false, {}},
        // Speeds and stretches must be positive; a new stretch is announced once, not drawn.
        {u"AnimationSpeed", Variant(0.0), kInvalidValue, "1", false, {}},
        {u"AnimationSpeed", Variant(-2.0), kInvalidValue, "1", false, {}},
        {u"AnimationSpeed", Variant(0.5), S_OK, "0.5", false, {}},
        {u"StretchFactor", Variant(0.0), kInvalidValue, "1", false, {}},
        {u"StretchFactor", Variant(2.0), S_OK, "2", false, {"StretchChanged 2"}},
        {u"StretchFactor", Variant(2.0), S_OK, "2", false, {}},
        // Layout styles set the walker; a fixed style takes only its own values.
        {u"LayoutStyle", Variant(LONG(6)), kInvalidValue, "0", false, {}},
        {u"LayoutStyle", Variant(LONG(arTop)), S_OK, "1", true, {}},
        {u"LayoutOrientation", Variant(180.0), S_OK, "180", false, {}},
        {u"LayoutOrientation", Variant(90.0), kNotClientDefined, "180", false, {}},
        {u"LayoutFraction", Variant(0.25), S_OK, "0.25", false, {}},
        {u"LayoutFraction", Variant(0.5), kNotClientDefined, "0.25", false, {}},
        {u"LayoutStyle", Variant(LONG(arLeft)), S_OK, "2", true, {}},
        {u"LayoutStyle", Variant(LONG(arClientDefined)), S_OK, "5", true, {}},
        {u"LayoutFraction", Variant(1.5), kInvalidValue, "0.25", false, {}},
        {u"LayoutFraction", Variant(0.6), S_OK, "0.6", true, {}},
        {u"LayoutOrientation", Variant(45.0), S_OK, "45", true, {}},
        {u"LayoutFirstToLast", Variant(true), S_OK, "-1", true, {}},
        {u"LayoutStyle", Variant(LONG(arRadial)), S_OK, "0", true, {}},
        {u"LayoutFraction", Variant(1.0), S_OK, "1", false, {}},
        // Class identifiers are checked and kept for the next assembly.
        {u"GraphGUID",
         Variant(u"{nonsense}"),
         CO_E_CLASSSTRING,
         "{4E9C3A44-E6F8-11d2-814B-00C04F6D8726}",
         false,
         {}},
        {u"MathGUID",
         Variant(u"{4e9c3a46-e6f8-11d2-814b-00c04f6d8726}"),
         S_OK,
         "{4e9c3a46-e6f8-11d2-814b-00c04f6d8726}",
         false,
         {}},
        // A missing data file fails and fires nothing; an empty locator reads nothing.
        {u"DataLocator", Variant(u"/nonexistent/tree.xml"), kFileNotFound, "", false, {}},
        {u"DataLocator", Variant(u""), S_OK, "", false, {"DataLocatorChanged"}},
        // The interaction table belongs to the client mode.
        {u"UIMode", Variant(LONG(arTesselMode)), S_OK, "1", false, {}},
        {u"UIMode", Variant(LONG(arClientMode)), S_OK, "2", false, {}},
    };
    // A new control starts out marked for drawing; without this call the first row would see that
    // mark and not its own.
    redrew();
    for (const Row& r : rows) {
        // The names are plain ASCII, so each 16-bit character fits into a char. The trace tells
        // apart rows that put different values to the same property.
        SCOPED_TRACE(std::string(r.name, r.name + std::char_traits<char16_t>::length(r.name)) +
                     " = " + text(r.value));
        // Events left over from the row before would otherwise be counted for this one.
        m_events->names.clear();
        EXPECT_EQ(m_driver->put(r.name, r.value), r.answer);
        // The text is wrapped in a std::string because comparing two const char pointers would
        // compare addresses.
        if (std::string(r.readBack) != "-") {
            Variant v = m_driver->get(r.name);
            // Doubles are compared as numbers, since a value that went through radians may print
            // with a long tail of digits.
            if (v.vt == VT_R8)
                EXPECT_NEAR(v.dblVal, std::stod(r.readBack), 1e-9);
            else
                EXPECT_EQ(text(v), r.readBack);
        }
        // This draws before the events are compared, so an event fired by drawing or by reading
        // the value back would also show up in the list.
        EXPECT_EQ(redrew(), r.redraws);
        EXPECT_EQ(m_events->names, r.events);
    }
}

TEST_F(ArXProperties, OrientationReadsBackThroughRadians)
{
    // A fixed style would refuse 30 degrees, so the client-defined one has to come first.
    ASSERT_EQ(m_driver->put(u"LayoutStyle", Variant(LONG(arClientDefined))), S_OK);
    ASSERT_EQ(m_driver->put(u"LayoutOrientation", Variant(30.0)), S_OK);
    // 30 degrees to radians and back is not exact in double.
    EXPECT_NEAR(m_driver->get(u"LayoutOrientation").dblVal, 30.0, 1e-12);
    double radians = 0;
    m_control->components().wiring().walker->GetOrientation(&radians);
    // The walker itself holds the angle in radians: 30 * pi / 180 = pi / 6, about 0.5236.
    // EXPECT_DOUBLE_EQ allows for a few last-place rounding steps.
    EXPECT_DOUBLE_EQ(radians, std::numbers::pi / 6);
}

TEST_F(ArXProperties, InteractionsNeedTheClientMode)
{
    // Clearing the thread's error object first makes sure that the text read below comes from this
    // call and not from an earlier failure.
    plat::com::SetErrorInfo(0, nullptr);
    EXPECT_EQ(m_driver->call(u"InteractionAdd", {Variant(LONG(arDragTree)),
                                                 Variant(LONG(arMouseMove)), Variant(LONG(0))}),
              kNotClientMode);
    RaisedError e = takeError();
    EXPECT_EQ(e.iid, IID_IArX);
    EXPECT_EQ(e.description, "The UI Mode is not 'Custom Defined'");
    // Clearing the table is refused outside the client mode in the same way as adding to it.
    EXPECT_EQ(m_control->InteractionClearAll(), kNotClientMode);

    ASSERT_EQ(m_control->put_UIMode(arClientMode), S_OK);
    // The first add succeeds, and the same three values again are refused as a duplicate with a
    // code of their own.
    EXPECT_EQ(m_control->InteractionAdd(arDragTree, arMouseMove, arLeftButton), S_OK);
    EXPECT_EQ(m_control->InteractionAdd(arDragTree, arMouseMove, arLeftButton),
              HRESULT(0x80042016));
    // Entering the client mode again starts from an empty table.
    ASSERT_EQ(m_control->put_UIMode(arClientMode), S_OK);
    // The same add would be a duplicate if the old entries were still there, so its success shows
    // that putting the current mode again does empty the table.
    EXPECT_EQ(m_control->InteractionAdd(arDragTree, arMouseMove, arLeftButton), S_OK);

    // Leaving it succeeds with no error text left behind.
    for (const LONG mode : {LONG(arTesselMode), LONG(arWindowsMode), LONG(7)}) {
        plat::com::SetErrorInfo(0, nullptr);
        ASSERT_EQ(m_driver->put(u"UIMode", Variant(mode)), S_OK);
        EXPECT_EQ(takeError().description, "") << mode;
    }
}

TEST_F(ArXProperties, FontsArePutAsTheyAreOrCloned)
{
    FONTDESC d;
    d.lpstrName = u"Arial";
    // The size is in ten-thousandths of a point, so this is 12 points.
    d.cySize = CY{120000};
    ComPtr<IFontDisp> font;
    ASSERT_EQ(plat::ole::OleCreateFontIndirect(d, IFontDisp::iid, font.putVoid()), S_OK);

    // A put by reference makes the control keep a copy: the font read back is equal in value but
    // is another object, so later changes to the caller's font do not reach it.
    ASSERT_EQ(m_driver->put(u"Font", Variant(static_cast<IDispatch*>(font.get())),
                            DISPATCH_PROPERTYPUTREF),
              S_OK);
    ComPtr<IFontDisp> got;
    ASSERT_EQ(m_control->get_Font(got.put()), S_OK);
    EXPECT_FALSE(plat::com::sameObject(got.get(), font.get()));
    EXPECT_EQ(got.as<IFont>()->IsEqual(font.as<IFont>().get()), S_OK);

    // A plain put keeps the caller's object itself, so here the identity is compared and not just
    // the value.
    ASSERT_EQ(m_driver->put(u"Font", Variant(static_cast<IDispatch*>(font.get()))), S_OK);
    ASSERT_EQ(m_control->get_Font(got.put()), S_OK);
    EXPECT_TRUE(plat::com::sameObject(got.get(), font.get()));
}

TEST_F(ArXProperties, OnlyAnIconBecomesTheMouseIcon)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ComPtr<IPicture> bitmap;
    ASSERT_EQ(plat::gdi::createPictureFromImage(image, bitmap.put()), S_OK);
    // S_FALSE is a success code, so a caller that tests with FAILED does not notice that the
    // bitmap was turned down. A null picture gets the same answer, and the property stays empty.
    EXPECT_EQ(m_control->putref_MouseIcon(bitmap.as<IPictureDisp>().get()), S_FALSE);
    EXPECT_EQ(m_control->putref_MouseIcon(nullptr), S_FALSE);
    ComPtr<IPictureDisp> icon;
    ASSERT_EQ(m_control->get_MouseIcon(icon.put()), S_OK);
    EXPECT_FALSE(icon);

    PICTDESC desc;
    desc.picType = PICTYPE_ICON;
    desc.icon.hicon = plat::gdi::createIconFromImage(image);
    ComPtr<IPictureDisp> iconPicture;
    // TRUE hands the icon handle over to the picture, which destroys it on its last release, so
    // the test must not destroy it as well.
    ASSERT_EQ(
        plat::gdi::OleCreatePictureIndirect(&desc, IPictureDisp::iid, TRUE, iconPicture.putVoid()),
        S_OK);
    EXPECT_EQ(m_control->putref_MouseIcon(iconPicture.get()), S_OK);
    ASSERT_EQ(m_control->get_MouseIcon(icon.put()), S_OK);
    // The control keeps this very picture and makes no copy, unlike a font put by reference.
    EXPECT_TRUE(plat::com::sameObject(icon.get(), iconPicture.get()));
    // Leaving the custom pointer lets the icon go.
    ASSERT_EQ(m_control->put_MousePointer(arCustom), S_OK);
    // The pointer is first set to custom because it is the step away from custom that drops the
    // icon. The test's own reference keeps the picture itself alive.
    ASSERT_EQ(m_control->put_MousePointer(arCross), S_OK);
    ASSERT_EQ(m_control->get_MouseIcon(icon.put()), S_OK);
    EXPECT_FALSE(icon);
}

TEST_F(ArXProperties, TheDataLocatorReadsTheNodeDatasOwnFile)
{
    // A small tree written by a control's own node data, read into a fresh control.
    const auto file = m_scratch.path() / "tree.xml";
    {
        // The inner block releases the writer and its components before the file is read, so the
        // tree can reach the other control through the file alone.
        ComPtr<ArX> writer = makeControl();
        ComPtr<IArGraph> graph;
        ComPtr<IArDataStandard> data;
        writer->get_Graph(graph.put());
        writer->get_Data(data.put());
        NodeId root = 0, a = 0, b = 0;
        graph->get_Root(&root);
        graph->AddChild(root, Variant(), &a);
        graph->AddChild(a, Variant(), &b);
        data->put_Text(b, Bstr(u"leaf"));
        // The edits are committed before the file is written, so that the new nodes are part of
        // the graph by then.
        ASSERT_EQ(graph->CommitEdits(), S_OK);
        ASSERT_EQ(data->WriteFile(Bstr::fromUtf8(file.string())), S_OK);
    }
    ASSERT_EQ(m_driver->put(u"DataLocator", Variant(Bstr::fromUtf8(file.string()))), S_OK);
    EXPECT_EQ(m_events->names, std::vector<std::string>{"DataLocatorChanged"});
    EXPECT_EQ(text(m_driver->get(u"DataLocator")), file.string());
    ComPtr<IArGraph> graph;
    m_control->get_Graph(graph.put());
    ComPtr<IArGraphNodes> nodes;
    ASSERT_EQ(graph->get_Nodes(nodes.put()), S_OK);
    LONG count = 0;
    ASSERT_EQ(nodes->get_Count(&count), S_OK);
    // The root, a and b make three. A root from the file added beside the fresh control's own
    // would make it four.
    EXPECT_EQ(count, 3);

    // A malformed file fails with the reader's error and fires nothing.
    m_events->names.clear();
    const auto bad = m_scratch.path() / "bad.xml";
    // The text breaks off inside an attribute, so the file exists and can be opened but cannot be
    // parsed.
    qmtest::ScratchDir::write(bad, "<data><node ID=");
    EXPECT_TRUE(FAILED(m_driver->put(u"DataLocator", Variant(Bstr::fromUtf8(bad.string())))));
    EXPECT_TRUE(m_events->names.empty());
    // After the failed put the property still names the last file that was read successfully, not
    // the one just tried.
    EXPECT_EQ(text(m_driver->get(u"DataLocator")), file.string());
}

TEST_F(ArXProperties, ComponentsAreReachedThroughTheirProperties)
{
    for (const char16_t* name : {u"Graph", u"Data", u"Painter"}) {
        Variant v = m_driver->get(name);
        EXPECT_EQ(v.vt, VT_DISPATCH);
        EXPECT_NE(v.pdispVal, nullptr);
    }
    // Starting from true shows that the call really writes its answer; a variable that was already
    // false would pass untouched.
    VARIANT_BOOL again = VARIANT_TRUE;
    EXPECT_EQ(m_control->ReinitializeComponents(&again), S_OK);
    EXPECT_EQ(again, VARIANT_FALSE);
}

} // namespace
} // namespace arbrix::test
