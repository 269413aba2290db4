// SPDX-License-Identifier: MIT
// The document's property getters and setters on a real studio: every setter's value read back,
// its Undo and Redo texts, undo to the whole state from before (the control's dump, the use
// counts, the images, the base URL) and redo to the state after; the merged selection record;
// values refused before any step; a change failing part-way; the test pane's gestures; a node's
// URL and Export to XML.
#include "studio/app/doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>

#include "access/xml/arfarx.h"
#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/painter.h"
#include "hostcommon/arx.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/variant.h"
#include "platform/gdi/color.h"
#include "platform/ole/font.h"
#include "studio/app/mainframe.h"
#include "studio/app/proprecords.h"
#include "studio/data/imagecollection.h"
#include "studio/app/undomanager.h"
#include "studio/app/view.h"
#include "tests/studio/studiosession.h"
#include "tests/studio/testpane.h"
#include "tools/qm-dump/dump.h"

namespace {

using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using qm::studio::CQuillmapDoc;
using qm::studio::FontAttributes;
using qm::studio::NodeProperties;
using qmtest::bstr;
using qmtest::qstr;
using namespace Qt::StringLiterals;

// Command ids handed to s.item, which gives the menu entry's full text. The tests compare label
// and shortcut together, for example "&Undo Change Text" followed by a tab and "Ctrl+Z".
constexpr unsigned kUndo = 57643;
constexpr unsigned kRedo = 57644;
// The setters are given kRed and the getters return kStoredRed: the low three bytes are the same
// and the high byte has become 2. Use counts are looked up under the stored form, so a test that
// counts uses must ask for kStoredRed.
constexpr OLE_COLOR kRed = 0x000000FF;
constexpr OLE_COLOR kStoredRed = 0x020000FF;

// A started studio with a small tree: root R; A, B, C under R; X under A and B; D under C.
class Props : public ::testing::Test {
public:
    // Builds the tree straight on the graph and the data, not through the document's setters, so a
    // test starts with an empty undo history; several tests rely on the step counter starting from
    // 0. A failed ASSERT here makes gtest skip the test body, so the bodies may use doc and the
    // node ids unchecked.
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        doc = s.doc;
        r = s.root();
        a = add("A", r);
        b = add("B", r);
        c = add("C", r);
        x = add("X", a);
        arbrix::LinkId l = 0;
        // The second parent of X. The link colour tests need a node with two incoming links, since
        // one colour change must then reach both.
        checkHr(doc->graph()->AddLink(b, x, &l));
        d = add("D", c);
        // The nodes were made without the document's setters, so its use counts are brought level
        // with the tree before a test compares them.
        doc->RecountUses();
    }

    // Makes a child with an empty Variant first and writes its text in a second call. Both calls
    // go to the control, so no undo step results.
    NodeId add(const char* text, NodeId parent)
    {
        NodeId made = 0;
        checkHr(doc->graph()->AddChild(parent, Variant(), &made));
        checkHr(doc->data()->put_Text(made, bstr(QString::fromUtf8(text))));
        return made;
    }
    // Selects the nodes in list order. The first call passes true and starts a new selection, the
    // later ones pass false and join it, so select({a, b, c}) leaves three nodes with A as the
    // first. An empty list makes no call and leaves the old selection as it is.
    void select(std::initializer_list<NodeId> nodes)
    {
        bool first = true;
        for (NodeId n : nodes) {
            doc->SetCurrentNode(n, doc->GetDisplayedParent(n), first, false);
            first = false;
        }
    }
    void clearSelection()
    {
        // The visitor does nothing; the walk is made for its second argument, true, after which
        // the selection count is 0.
        doc->ForEachSelectedNode([](NodeId) {}, true);
    }
    // Everything an undo must put back.
    std::string state()
    {
        // The control's dump is the base; the values added below are read separately, so that an
        // undo which repairs the tree but leaves a count, a picture or the base URL behind still
        // shows up as a difference.
        QJsonObject all = qm::dump::describeControl(doc->SnapshotControl(), true);
        QJsonObject colors;
        for (const auto& [color, count] : doc->colorUses())
            colors[qm::dump::hex(color)] = count;
        all[QStringLiteral("colorUses")] = colors;
        ComPtr<arbrix::IArImages> images;
        checkHr(doc->data()->get_Images(images.put()));
        LONG count = 0;
        checkHr(images->get_Count(&count));
        all[QStringLiteral("pictures")] = int(count);
        QJsonObject uses;
        // These are the names that the tests store. A name that Lookup does not find gets no key
        // at all, so an image that is missing and an image that is present with 0 uses give
        // different states.
        for (const QString& name :
             {QStringLiteral("one.png"), QStringLiteral("two.png"), QStringLiteral("three.png")})
            if (const auto* entry = doc->images().Lookup(name))
                uses[name] = int(entry->useCount());
        all[QStringLiteral("imageUses")] = uses;
        all[QStringLiteral("base")] = doc->baseContentUrl();
        // QJsonObject keeps its keys sorted, so equal states give equal strings. The indented form
        // puts each value on a line of its own, which is what changes() needs to point at a single
        // value.
        return QJsonDocument(all).toJson(QJsonDocument::Indented).toStdString();
    }
    QString text(NodeId n)
    {
        Bstr t;
        checkHr(doc->data()->get_Text(n, &t));
        return qstr(t);
    }
    // Finds the link by its two ends at each call instead of keeping an id, so it still works
    // after a test has removed the link and made it again.
    OLE_COLOR linkColor(NodeId parent, NodeId child)
    {
        arbrix::LinkId l = 0;
        checkHr(doc->graph()->GetLinkBetween(parent, child, &l));
        OLE_COLOR color = 0;
        checkHr(doc->data()->get_LinkColor(l, &color));
        return color;
    }
    arbrix::IArPainterStandard* painter() { return doc->painter(); }
    int redBefore = 0; // the uses of red before a row's change
    ComPtr<IFont> font(bool caption)
    {
        ComPtr<IFontDisp> f;
        checkHr(caption ? painter()->get_CaptionFont(f.put()) : painter()->get_Font(f.put()));
        return f.as<IFont>();
    }
    // Puts a new caption font of weight 300 and character set 2 into the painter.
    void lightCaptionFont()
    {
        // CY counts in ten-thousandths, so 80000 is 8 points. Weight 300 and character set 2 are
        // not among the values a caller passes to SetCaptionFont, so they can be found in the new
        // font only if the change carried them over from this one.
        FONTDESC desc{u"MS Sans Serif", CY{80000}, 300, 2};
        ComPtr<IFont> made;
        checkHr(plat::ole::OleCreateFontIndirect(desc, IFont::iid, made.putVoid()));
        checkHr(painter()->putref_CaptionFont(made.as<IFontDisp>().get()));
    }
    // Encodes a 4 by 4 picture as PNG in memory and adds it to the document under the given name.
    // The returned name must equal the requested one, because the tests look the image up by it
    // later. A failed ASSERT here leaves this helper, not the test that called it.
    void storeImage(const QString& name, QRgb colour)
    {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        ASSERT_EQ(doc->AddImageBytes(name, bytes, QString()), name);
    }
    LONG pictures()
    {
        ComPtr<arbrix::IArImages> images;
        checkHr(doc->data()->get_Images(images.put()));
        LONG count = 0;
        checkHr(images->get_Count(&count));
        return count;
    }
    // The presenter's list of message boxes grows through a whole test. A test that expects one
    // more box therefore has to compare with the count taken just before the call.
    int boxes() const { return int(s.world.presenter.boxes.size()); }
    QString lastBox() const
    {
        return s.world.presenter.boxes.empty() ? QString() : s.world.presenter.boxes.back().text;
    }

    // Declared before the session, so it is constructed first and destroyed last: the class
    // factory for ArfArx is in place before the studio starts, and stays until the studio is gone.
    // Keep this order when adding members.
    plat::com::ClassRegistration xmlClass{
        araccess::CLSID_ArfArx,
        plat::com::makeObject<plat::com::ClassFactory>(&araccess::createArfArx)};
    qmtest::StudioSession s;
    // Borrowed from the session and set in SetUp; the fixture does not delete it.
    CQuillmapDoc* doc = nullptr;
    NodeId r = 0, a = 0, b = 0, c = 0, x = 0, d = 0;
};

// ---------------------------------------------------------------- the property table

// The lines where two states differ, with the line before each for its place.
std::string changes(const std::string& expected, const std::string& actual)
{
    const QStringList e = QString::fromStdString(expected).split(u'\n');
    const QStringList a = QString::fromStdString(actual).split(u'\n');
    std::string out;
    // Runs to the longer of the two texts; past the end of the shorter one its line counts as
    // empty, so added or lost values are reported too.
    for (qsizetype i = 0; i < std::max(e.size(), a.size()); ++i) {
        const QString le = i < e.size() ? e[i] : QString();
        const QString la = i < a.size() ? a[i] : QString();
        // The comparison includes the indentation, while the report trims it. A line that differs
        // only in its depth is therefore listed with the same text on both sides.
        if (le != la)
            out += "line " + std::to_string(i) + ": " + le.trimmed().toStdString() + " -> " +
                   la.trimmed().toStdString() + "\n";
    }
    return out;
}

// One property change for PropertyTable::run. setUp may be null. change must make exactly one undo
// step. check runs twice, after the change and again after the redo, so it must only read. The two
// texts are the menu labels without their shortcut and are compared exactly, down to the blank at
// the end of the caption font's labels.
struct Row {
    const char* name;
    std::function<void(Props&)> setUp;
    std::function<void(Props&)> change;
    std::function<void(Props&)> check; // the value read back after the change
    const char* undoText;
    const char* redoText;
};

class PropertyTable : public Props {
protected:
    // Takes one row through change, undo and redo. The state before and the state after are kept
    // as text: the undo must give the first again and the redo the second. The row ends redone, so
    // its new value stays in the document for the rows that follow.
    void run(const Row& row)
    {
        SCOPED_TRACE(row.name);
        if (row.setUp)
            row.setUp(*this);
        // Read after setUp and before the change, so that a check can expect an exact rise, such
        // as redBefore + 3, even though earlier rows have left red in the document.
        redBefore = doc->ColorUses(kStoredRed);
        const std::string before = state();
        const int steps = doc->undoManager().counter();
        row.change(*this);
        row.check(*this);
        const std::string after = state();
        // Guards the comparisons below: if the change did not show in state(), an undo that did
        // nothing would pass as well.
        EXPECT_TRUE(after != before);
        // One user action is one step, however many nodes, links or painter values it touched.
        EXPECT_EQ(doc->undoManager().counter(), steps + 1);
        EXPECT_EQ(s.item(kUndo), QString::fromUtf8(row.undoText) + QStringLiteral("\tCtrl+Z"));
        doc->OnEditUndo();
        EXPECT_EQ(changes(before, state()), "");
        EXPECT_EQ(s.item(kRedo), QString::fromUtf8(row.redoText) + QStringLiteral("\tCtrl+Y"));
        doc->OnEditRedo();
        EXPECT_EQ(changes(after, state()), "");
        // The state after the redo has just been compared as a whole; this repeats the row's own
        // getters, which also covers values read through the document's property records.
        row.check(*this);
        // The boxes are counted from the start of the test, so 0 here means that neither this row
        // nor an earlier one has shown a message.
        EXPECT_EQ(boxes(), 0) << lastBox().toStdString();
    }
};

// Each row names the value it changes; three selected nodes carry three different values.
TEST_F(PropertyTable, EachSetterReadsBackUndoesExactlyAndRedoes)
{
    // Writes each of these properties to just one of the three nodes, directly in the data and so
    // without a step. The nodes then start from unlike values, and an undo that gave one old value
    // to the whole selection would not bring back the state from before.
    const auto selectABC = [](Props& p) {
        checkHr(p.doc->data()->put_ToolTipText(p.a, bstr(QStringLiteral("ta"))));
        checkHr(p.doc->data()->put_Tag(p.b, bstr(QStringLiteral("http://b/"))));
        checkHr(p.doc->data()->put_QuantityValue(p.c, 0.75));
        checkHr(p.doc->data()->put_FillColor(p.a, 0x0000FF00));
        checkHr(p.doc->data()->put_TextColor(p.b, 0x00FF0000));
        checkHr(p.doc->data()->put_QuantityColor(p.c, 0x00123456));
        // The colours above bypassed the document, so its counts are refreshed before run()
        // records them as the state to return to.
        p.doc->RecountUses();
        p.select({p.a, p.b, p.c});
    };
    const auto eachOf = [](Props& p, const std::function<void(NodeId)>& f) {
        for (NodeId n : {p.a, p.b, p.c})
            f(n);
    };
    // The Greek letters and the check mark have no place in Windows-1252. The last character takes
    // four bytes in UTF-8 and so two UTF-16 units in a QString, which also shows that a surrogate
    // pair comes through whole.
    const QString nonAnsi = QString::fromUtf8("Ωμέγα ✓ \xF0\x9D\x84\x9E");
    // The rows share one document and run in this order, each on top of the values the earlier
    // ones left. The order matters for the pictures: the icon row expects 0 pictures at its end,
    // so it has to come before the thumbnail row, which leaves an image in use.
    const Row rows[] = {
        {"node text", selectABC, [](Props& p) { p.doc->SetNodeText(QStringLiteral("new"), 0); },
         [&](Props& p) {
             eachOf(p, [&](NodeId n) { EXPECT_EQ(p.text(n), QStringLiteral("new")); });
         },
         "&Undo Change Text", "&Redo Change Text"},
        {"node text outside Windows-1252", selectABC,
         [&](Props& p) { p.doc->SetNodeText(nonAnsi, 0); },
         [&](Props& p) { eachOf(p, [&](NodeId n) { EXPECT_EQ(p.text(n), nonAnsi); }); },
         "&Undo Change Text", "&Redo Change Text"},
        {"tooltip", selectABC, [](Props& p) { p.doc->SetNodeToolTip(QStringLiteral("tip"), 0); },
         [](Props& p) {
             Bstr t;
             checkHr(p.doc->data()->get_ToolTipText(p.b, &t));
             EXPECT_EQ(qstr(t), QStringLiteral("tip"));
         },
         "&Undo Change Tooltip", "&Redo Change Tooltip"},
        {"URL", selectABC, [](Props& p) { p.doc->SetNodeUrl(QStringLiteral("page.html"), 0); },
         [](Props& p) {
             Bstr t;
             checkHr(p.doc->data()->get_Tag(p.c, &t));
             EXPECT_EQ(qstr(t), QStringLiteral("page.html"));
         },
         "&Undo Change URL", "&Redo Change URL"},
        {"quantity", selectABC, [](Props& p) { p.doc->SetNodeQuantity(0.25, 0); },
         [&](Props& p) {
             eachOf(p, [&](NodeId n) {
                 double q = 0;
                 checkHr(p.doc->data()->get_QuantityValue(n, &q));
                 EXPECT_EQ(q, 0.25);
             });
         },
         "&Undo Change Quantity", "&Redo Change Quantity"},
        {"fill colour", selectABC, [](Props& p) { p.doc->SetNodeFillColor(kRed, 0); },
         [&](Props& p) {
             eachOf(p, [&](NodeId n) {
                 OLE_COLOR color = 0;
                 checkHr(p.doc->data()->get_FillColor(n, &color));
                 EXPECT_EQ(color, kStoredRed);
             });
             // One use for each of the three selected nodes: A, B and C.
             EXPECT_EQ(p.doc->ColorUses(kStoredRed), p.redBefore + 3);
         },
         "&Undo Change Node Color", "&Redo Change Node Color"},
        {"text colour", selectABC, [](Props& p) { p.doc->SetNodeTextColor(kRed, 0); },
         [&](Props& p) {
             eachOf(p, [&](NodeId n) {
                 OLE_COLOR color = 0;
                 checkHr(p.doc->data()->get_TextColor(n, &color));
                 EXPECT_EQ(color, kStoredRed);
             });
         },
         "&Undo Change Text Color", "&Redo Change Text Color"},
        {"quantity colour", selectABC, [](Props& p) { p.doc->SetNodeQuantityColor(kRed, 0); },
         [&](Props& p) {
             eachOf(p, [&](NodeId n) {
                 OLE_COLOR color = 0;
                 checkHr(p.doc->data()->get_QuantityColor(n, &color));
                 EXPECT_EQ(color, kStoredRed);
             });
         },
         "&Undo Change Quantity Color", "&Redo Change Quantity Color"},
        {"link colour: two parents, and none for the root",
         [](Props& p) {
             // X has two incoming links and R has none, so this selection covers a node with
             // several links and a node that contributes nothing.
             p.select({p.x, p.r});
         },
         [](Props& p) { p.doc->SetLinkColor(kRed, 0); },
         [](Props& p) {
             EXPECT_EQ(p.linkColor(p.a, p.x), kStoredRed);
             EXPECT_EQ(p.linkColor(p.b, p.x), kStoredRed);
             // Selecting R must not colour the links that go out from it; a node's link colour
             // belongs to the links from its parents.
             EXPECT_NE(p.linkColor(p.r, p.a), kStoredRed);
             // Two uses for two selected nodes, but not one each: both come from X, through its
             // links from A and B.
             EXPECT_EQ(p.doc->ColorUses(kStoredRed), p.redBefore + 2);
         },
         "&Undo Change Link Color", "&Redo Change Link Color"},
        {"root fill and marker", [](Props& p) { p.select({p.r}); },
         [](Props& p) { p.doc->SetNodeFillColor(kRed, 0); },
         [](Props& p) {
             // For the root, one fill change also writes the painter's marker colour. run()
             // expects a single step for both, so one undo has to put both back.
             OLE_COLOR fill = 0, marker = 0;
             checkHr(p.doc->data()->get_FillColor(p.r, &fill));
             checkHr(p.painter()->get_RootMarkerColor(&marker));
             EXPECT_EQ(fill, kStoredRed);
             EXPECT_EQ(marker, kStoredRed);
         },
         "&Undo Change Node Color", "&Redo Change Node Color"},
        {"last icon use removes the picture",
         [](Props& p) {
             // Stores the image and sets it as D's icon directly in the data; the recount then
             // gives it its one use. Clearing the icon takes that use away and the picture leaves
             // the control, so the undo has to bring back the picture as well as the icon's name.
             p.storeImage(QStringLiteral("one.png"), 0xFF0000FF);
             checkHr(p.doc->data()->put_Icon(p.d, Variant(bstr(QStringLiteral("one.png")))));
             p.doc->RecountUses();
             p.select({p.d});
         },
         [](Props& p) { p.doc->SetNodeIcon(QString(), 0); },
         [](Props& p) {
             Variant icon;
             checkHr(p.doc->data()->get_Icon(p.d, &icon));
             // An icon that is set reads back as a string, so a cleared one is recognised by its
             // Variant having another type.
             EXPECT_NE(icon.vt, VT_BSTR);
             EXPECT_EQ(p.pictures(), 0);
         },
         "&Undo Change Icon", "&Redo Change Icon"},
        {"thumbnail from one image to another",
         [](Props& p) {
             p.storeImage(QStringLiteral("two.png"), 0xFF0000FF);
             p.storeImage(QStringLiteral("three.png"), 0xFF00FF00);
             // Each image starts with one use: two.png as D's thumbnail and three.png as C's icon.
             // Moving D's thumbnail to three.png gives 0 and 2, so icons and thumbnails are
             // counted together for an image.
             checkHr(p.doc->data()->put_Thumbnail(p.d, Variant(bstr(QStringLiteral("two.png")))));
             checkHr(p.doc->data()->put_Icon(p.c, Variant(bstr(QStringLiteral("three.png")))));
             p.doc->RecountUses();
             p.select({p.d});
         },
         [](Props& p) { p.doc->SetNodeThumbnail(QStringLiteral("three.png"), 0); },
         [](Props& p) {
             Variant thumb;
             checkHr(p.doc->data()->get_Thumbnail(p.d, &thumb));
             // bstrVal is one member of a union and is meaningful only for VT_BSTR, so the type is
             // settled before it is read.
             ASSERT_EQ(thumb.vt, VT_BSTR);
             EXPECT_EQ(qstr(thumb.bstrVal), QStringLiteral("three.png"));
             // The document's collection still finds two.png when it has no uses left; the entry
             // stays and only its count falls to 0.
             EXPECT_EQ(p.doc->images().Lookup(QStringLiteral("two.png"))->useCount(), 0);
             EXPECT_EQ(p.doc->images().Lookup(QStringLiteral("three.png"))->useCount(), 2);
         },
         "&Undo Change Thumbnail", "&Redo Change Thumbnail"},
        {"caption text outside Windows-1252", nullptr,
         [&](Props& p) { p.doc->SetCaptionText(nonAnsi, 0); },
         [&](Props& p) { EXPECT_EQ(p.doc->GetCaptionProperties().text, nonAnsi); },
         "&Undo Change Caption Text", "&Redo Change Caption Text"},
        {"caption colour", nullptr, [](Props& p) { p.doc->SetCaptionColor(kRed, 0); },
         [](Props& p) { EXPECT_EQ(p.doc->GetCaptionProperties().color, kStoredRed); },
         "&Undo Change Caption Color", "&Redo Change Caption Color"},
        {"caption font keeps weight and charset", [](Props& p) { p.lightCaptionFont(); },
         [](Props& p) {
             // 125000 is 12.5 points, a size that whole points could not hold.
             p.doc->SetCaptionFont({QStringLiteral("Serif"), CY{125000}, false, true, true, true});
         },
         [](Props& p) {
             const ComPtr<IFont> f = p.font(true);
             EXPECT_EQ(
                 FontAttributes::of(f.get()),
                 (FontAttributes{QStringLiteral("Serif"), CY{125000}, false, true, true, true}));
             // Weight and character set were not part of the change, so they must still be those
             // that lightCaptionFont put in.
             SHORT weight = 0, charset = 0;
             checkHr(f->get_Weight(&weight));
             checkHr(f->get_Charset(&charset));
             EXPECT_EQ(weight, 300);
             EXPECT_EQ(charset, 2);
         },
         "&Undo Change Caption Font ", "&Redo Change Caption Font "},
        {"text font", nullptr,
         [](Props& p) {
             p.doc->SetTextFont({QStringLiteral("Sans"), CY{100000}, true, false, false, false});
         },
         [](Props& p) {
             EXPECT_EQ(
                 FontAttributes::of(p.font(false).get()),
                 (FontAttributes{QStringLiteral("Sans"), CY{100000}, true, false, false, false}));
         },
         "&Undo Change Text Font", "&Redo Change Text Font"},
        {"layout", nullptr, [](Props& p) { p.doc->SetLayout(2); },
         [](Props& p) { EXPECT_EQ(p.doc->GetGlobalProperties().layout, 2); }, "&Undo Change Layout",
         "&Redo Change Layout"},
        {"stretch factor", nullptr, [](Props& p) { p.doc->SetStretchFactor(2.5, 0); },
         [](Props& p) { EXPECT_EQ(p.doc->GetGlobalProperties().stretchFactor, 2.5); },
         "&Undo Change Stretch Factor", "&Redo Change Stretch Factor"},
        {"thumbnail position", nullptr, [](Props& p) { p.doc->SetThumbnailPosition(1); },
         [](Props& p) { EXPECT_EQ(p.doc->GetGlobalProperties().thumbnailPosition, 1); },
         "&Undo Change Thumbnail Position", "&Redo Change Thumbnail Position"},
        {"text length", nullptr, [](Props& p) { p.doc->SetTextLength(1); },
         [](Props& p) { EXPECT_EQ(p.doc->GetGlobalProperties().textLength, 1); },
         "&Undo Change Text Length", "&Redo Change Text Length"},
        {"highlight and spotlight in one step", nullptr,
         [](Props& p) { p.doc->SetHighlightColor(kRed, 0); },
         [](Props& p) {
             // The highlight setter writes the spotlight colour too. The global properties are
             // read for the highlight alone here, so the spotlight is asked from the painter.
             OLE_COLOR spot = 0;
             checkHr(p.painter()->get_SpotlightColor(&spot));
             EXPECT_EQ(p.doc->GetGlobalProperties().highlightColor, kStoredRed);
             EXPECT_EQ(spot, kStoredRed);
         },
         "&Undo Change Highlight Color", "&Redo Change Highlight Color"},
        {"background colour", nullptr, [](Props& p) { p.doc->SetBackgroundColor(kRed, 0); },
         [](Props& p) { EXPECT_EQ(p.doc->GetGlobalProperties().backgroundColor, kStoredRed); },
         "&Undo Change Background Color", "&Redo Change Background Color"},
        {"base URL", nullptr,
         [](Props& p) { p.doc->SetBaseContentUrl(QStringLiteral("http://h/b/"), 0); },
         [](Props& p) {
             EXPECT_EQ(p.doc->GetGlobalProperties().baseContentUrl, QStringLiteral("http://h/b/"));
         },
         "&Undo Change Base URL", "&Redo Change Base URL"},
        {"quantity style", nullptr, [](Props& p) { p.doc->SetQuantityStyle(0); },
         [](Props& p) { EXPECT_EQ(p.doc->GetGlobalProperties().quantityStyle, 0); },
         "&Undo Change Quantity Style", "&Redo Change Quantity Style"},
    };
    for (const Row& row : rows) {
        run(row);
        // Drops this row's step, so that the next row's undo and redo labels can come only from
        // its own change.
        doc->undoManager().clear();
    }
}

// ---------------------------------------------------------------- selection and steps

TEST_F(Props, NodeSettersWithoutSelectionLeaveNoStep)
{
    // With nothing selected the node setters have nothing to change. They must return without
    // opening an empty step, which would leave the user an Undo that does nothing. The fill colour
    // call passes the continue flag as well, with no open step to continue.
    clearSelection();
    const std::string before = state();
    const QString undo = s.item(kUndo);
    doc->SetNodeText(QStringLiteral("t"), 0);
    doc->SetNodeFillColor(kRed, 1);
    doc->SetLinkColor(kRed, 0);
    doc->SetNodeQuantity(0.5, 0);
    EXPECT_EQ(s.item(kUndo), undo);
    EXPECT_EQ(doc->undoManager().counter(), 0);
    EXPECT_EQ(state(), before);
}

TEST_F(Props, SelectionRecordFlagsOnlyWhatDiffers)
{
    NodeProperties record;
    select({x});
    ASSERT_TRUE(doc->GetSelectionProperties(record));
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(record.text, QStringLiteral("X"));
    for (bool differs : record.differs)
        EXPECT_FALSE(differs);

    // A, B and C differ in their texts only; then C's link from the root gets another colour.
    select({a, b, c});
    // With several nodes the record takes its values from the first one selected, here A, and
    // marks in differs what the others do not share.
    ASSERT_TRUE(doc->GetSelectionProperties(record));
    EXPECT_EQ(record.count, 3);
    EXPECT_EQ(record.text, QStringLiteral("A"));
    for (int v = 0; v < NodeProperties::ValueCount; ++v)
        EXPECT_EQ(record.differs[std::size_t(v)], v == NodeProperties::Text) << v;
    arbrix::LinkId l = 0;
    checkHr(doc->graph()->GetLinkBetween(r, c, &l));
    // Written behind the document's back with the selection unchanged: the next read must notice
    // it and not return an earlier merge.
    checkHr(doc->data()->put_LinkColor(l, 0x00ABCDEF));
    ASSERT_TRUE(doc->GetSelectionProperties(record));
    EXPECT_TRUE(record.differs[NodeProperties::LinkColor]);

    // X alone, its links from A and B in two colours, is one node: nothing differs, and the
    // link from its first parent gives the colour. Beside A, whose link has neither, it differs.
    arbrix::LinkId fromA = 0, fromB = 0;
    checkHr(doc->graph()->GetLinkBetween(a, x, &fromA));
    checkHr(doc->graph()->GetLinkBetween(b, x, &fromB));
    checkHr(doc->data()->put_LinkColor(fromA, 0x00112233));
    checkHr(doc->data()->put_LinkColor(fromB, 0x00332211));
    select({x});
    ASSERT_TRUE(doc->GetSelectionProperties(record));
    OLE_COLOR firstLink = 0;
    // The expected colour is read back instead of using the literal, because the control may hold
    // it with another high byte, as it does for red.
    checkHr(doc->data()->get_LinkColor(fromA, &firstLink));
    EXPECT_EQ(record.linkColor, firstLink);
    for (int v = 0; v < NodeProperties::ValueCount; ++v)
        EXPECT_FALSE(record.differs[std::size_t(v)]) << v;
    select({x, a});
    ASSERT_TRUE(doc->GetSelectionProperties(record));
    EXPECT_TRUE(record.differs[NodeProperties::LinkColor]);

    clearSelection();
    // An empty selection is not a failure: the call still returns true, with count 0 and the
    // system's button face as the fill colour.
    ASSERT_TRUE(doc->GetSelectionProperties(record));
    EXPECT_EQ(record.count, 0);
    EXPECT_EQ(record.fillColor, plat::gdi::GetSysColor(COLOR_BTNFACE));
}

// Nodes selected one at a time are merged one at a time (the node pane reads the record at each
// selection): each such read gives what a read of the whole selection gives, also across a step
// that changed selected nodes and its undo.
TEST_F(Props, SelectionRecordOfNodesAddedOneAtATimeIsTheWholeSelections)
{
    using V = NodeProperties;
    auto read = [&] {
        NodeProperties record;
        EXPECT_TRUE(doc->GetSelectionProperties(record));
        return record;
    };
    // The record after adding `n`, checked against a second read, which merges every node.
    auto add = [&](NodeId n) {
        // The third argument is false, so the node joins the selection; read() afterwards sees one
        // node more than at the previous read.
        doc->SetCurrentNode(n, doc->GetDisplayedParent(n), false, false);
        const NodeProperties added = read();
        const NodeProperties whole = read();
        EXPECT_EQ(added.count, whole.count);
        EXPECT_EQ(added.text, whole.text);
        EXPECT_EQ(added.fillColor, whole.fillColor);
        EXPECT_EQ(added.linkColor, whole.linkColor);
        EXPECT_EQ(added.differs, whole.differs);
        return added;
    };
    arbrix::LinkId fromB = 0;
    checkHr(doc->graph()->GetLinkBetween(b, x, &fromB));
    // Recolours the second of X's two links. When X joins D below, the link colour must be marked
    // as differing, so the merge has to look at both of X's links and not just at the one from its
    // first parent.
    checkHr(doc->data()->put_LinkColor(fromB, 0x00332211));

    doc->SetCurrentNode(d, c, true, false);
    // Read for its effect: D is merged by itself first, so that the read after X joins has an
    // earlier result to build on.
    read();
    NodeProperties record = add(x);
    EXPECT_EQ(record.count, 2);
    EXPECT_EQ(record.text, QStringLiteral("D"));
    EXPECT_TRUE(record.differs[V::Text]);
    EXPECT_TRUE(record.differs[V::LinkColor]);
    EXPECT_FALSE(record.differs[V::FillColor]);

    // A step between two selections changes the nodes already merged.
    doc->SetNodeFillColor(kRed, 0);
    record = add(a);
    EXPECT_EQ(record.count, 3);
    // The mask removes the high byte, so the stored colour can be compared with kRed. D and X were
    // selected when the step was made and A was not, which is why the fill then counts as
    // differing.
    EXPECT_EQ(record.fillColor & 0x00FFFFFF, kRed);
    EXPECT_TRUE(record.differs[V::FillColor]);

    // The undo selects its step's node (X) alone; the others join again one at a time.
    doc->OnEditUndo();
    ASSERT_EQ(doc->GetSelectionCount(), 1);
    read();
    add(d);
    record = add(a);
    EXPECT_EQ(record.count, 3);
    EXPECT_NE(record.fillColor & 0x00FFFFFF, kRed);
    // All three nodes have their old fill again. A merge that had kept red from before the undo
    // would still report a difference here.
    EXPECT_FALSE(record.differs[V::FillColor]);

    // Adding a node already selected changes nothing; a node taken out is no longer merged.
    record = add(x);
    EXPECT_EQ(record.count, 3);
    // Leaves X and D, so the next read counts 2, and C then makes 3. A merge that can only grow
    // would still contain A.
    doc->Deselect(a);
    EXPECT_EQ(read().count, 2);
    EXPECT_EQ(add(c).count, 3);
}

// A gesture is one step from the value before it; a stale continue flag never takes back
// another setter's step, nor a step that an Undo closed.
TEST_F(Props, ContinueTakesBackOnlyItsOwnOpenStep)
{
    // The setter's second argument is the continue flag. With 1, "ab" and then "abc" replace the
    // open step of "a", so the counter stays at 1 and its old value is still the original text.
    const QString original = doc->GetCaptionProperties().text;
    doc->SetCaptionText(QStringLiteral("a"), 0);
    doc->SetCaptionText(QStringLiteral("ab"), 1);
    doc->SetCaptionText(QStringLiteral("abc"), 1);
    EXPECT_EQ(doc->undoManager().counter(), 1);
    doc->SetBackgroundColor(kRed, 0);
    // The newest step is now the background's, so the flag finds no caption step on top to
    // continue. A third step opens and red stays in place.
    doc->SetCaptionText(QStringLiteral("abcd"), 1);
    EXPECT_EQ(doc->undoManager().counter(), 3);
    EXPECT_EQ(doc->GetGlobalProperties().backgroundColor, kStoredRed);
    doc->OnEditUndo();
    EXPECT_EQ(doc->GetCaptionProperties().text, QStringLiteral("abc"));
    // The undo went back to "abc" and left two steps. Continuing one of them would lose the
    // background or the first caption change, so this opens a new third step and drops the redo.
    doc->SetCaptionText(QStringLiteral("abcx"), 1);
    EXPECT_EQ(doc->undoManager().counter(), 3);
    EXPECT_FALSE(doc->undoManager().CanRedo());
    // The three undos take back "abcx", then the background, then the first gesture as a whole,
    // ending on the original text.
    doc->OnEditUndo();
    doc->OnEditUndo();
    doc->OnEditUndo();
    EXPECT_EQ(doc->GetCaptionProperties().text, original);
    EXPECT_EQ(doc->undoManager().counter(), 0);
}

// ---------------------------------------------------------------- records

// The link is looked up on every apply: one removed and made again still takes the undo.
TEST_F(Props, LinkColourFollowsALinkMadeAgain)
{
    select({x});
    doc->SetLinkColor(kRed, 0);
    ASSERT_EQ(linkColor(b, x), kStoredRed);
    arbrix::LinkId l = 0;
    // Removes the link and joins the same two nodes again, so the record's step now meets a link
    // made after it. The new link is painted red directly, giving the undo something visible to
    // change.
    checkHr(doc->graph()->GetLinkBetween(b, x, &l));
    checkHr(doc->graph()->RemoveLink(l));
    checkHr(doc->graph()->CommitEdits());
    checkHr(doc->graph()->AddLink(b, x, &l));
    checkHr(doc->data()->put_LinkColor(l, kStoredRed));
    doc->OnEditUndo();
    EXPECT_NE(linkColor(b, x), kStoredRed);
    // The link from A was left alone, and the same undo must reach it too.
    EXPECT_NE(linkColor(a, x), kStoredRed);
    doc->OnEditRedo();
    EXPECT_EQ(linkColor(b, x), kStoredRed);
    EXPECT_EQ(boxes(), 0) << lastBox().toStdString();
}

TEST_F(Props, FontRecordAppliedRevertedAppliedEndsOnItsFont)
{
    // The record is used here without the undo manager. Apply, Revert and Apply again must end on
    // the record's own font: Revert may not use up what the second Apply needs, nor may the weight
    // and character set be lost on the way.
    lightCaptionFont();
    qm::studio::CaptionFontRecord record(
        {QStringLiteral("Mono"), CY{90000}, false, false, true, false});
    const FontAttributes before = FontAttributes::of(font(true).get());
    record.Apply(*doc);
    const FontAttributes first = FontAttributes::of(font(true).get());
    EXPECT_EQ(first.name, QStringLiteral("Mono"));
    record.Revert(*doc);
    EXPECT_EQ(FontAttributes::of(font(true).get()), before);
    record.Apply(*doc);
    EXPECT_EQ(FontAttributes::of(font(true).get()), first);
    SHORT weight = 0, charset = 0;
    checkHr(font(true)->get_Weight(&weight));
    checkHr(font(true)->get_Charset(&charset));
    EXPECT_EQ(weight, 300);
    EXPECT_EQ(charset, 2);
}

// The base URL is the document's: changing it asks the control for no repaint.
TEST_F(Props, BaseUrlRepaintsNothing)
{
    auto* view = dynamic_cast<qm::studio::CQuillmapView*>(doc->views().front());
    ASSERT_NE(view, nullptr);
    // A window that is not on screen gets no paint events, and the count would be 0 whatever the
    // setter did. Events are processed before the counter is made, so paints left from showing the
    // frame are not counted.
    s.frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.frame));
    QApplication::processEvents();
    qmtest::PaintCounter counter(view);
    doc->SetBaseContentUrl(QStringLiteral("http://h/"), 0);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    doc->SetCaptionText(QStringLiteral("seen"), 0);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0); // the counter sees a repaint when there is one
}

// ---------------------------------------------------------------- bad input

TEST_F(Props, ValuesOutOfRangeAreRefusedWithOneMessageAndNoStep)
{
    // One image exists, so the unknown names below are refused because they are not in the
    // collection, not because the collection is empty.
    storeImage(QStringLiteral("one.png"), 0xFF0000FF);
    // The node setters need a selection to get any further than doing nothing. Two nodes also show
    // that a refused value gives one message and not one per node.
    select({a, b});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The setter works with fractions while the message speaks of percent: 1.01 stands for 101 and
    // is refused.
    const QString quantity = QStringLiteral("Please enter a number between 0 and 100.");
    const QString size = QStringLiteral("The number must be between 1 and 1638.");
    const QString failed = QStringLiteral("The operation failed. Internal Application Error.");
    // The font sizes lie one unit outside the limits: 9999 is 0.9999 points and 16380001 is
    // 1638.0001. For colours, the rows refuse the high bytes 0x80, 1 and 3, while plain kRed with
    // 0 is accepted elsewhere in these tests.
    const struct {
        const char* name;
        std::function<void()> call;
        QString message;
    } rows[] = {
        {"quantity NaN", [&] { doc->SetNodeQuantity(nan, 0); }, quantity},
        {"quantity above 1", [&] { doc->SetNodeQuantity(1.01, 0); }, quantity},
        {"quantity below 0", [&] { doc->SetNodeQuantity(-0.01, 0); }, quantity},
        {"font below 1 pt",
         [&] {
             doc->SetCaptionFont({QStringLiteral("Sans"), CY{9999}, false, false, false, false});
         },
         size},
        {"font above 1638 pt",
         [&] {
             doc->SetTextFont({QStringLiteral("Sans"), CY{16380001}, false, false, false, false});
         },
         size},
        {"layout 5", [&] { doc->SetLayout(5); }, failed},
        {"layout -1", [&] { doc->SetLayout(-1); }, failed},
        {"thumbnail position 2", [&] { doc->SetThumbnailPosition(2); }, failed},
        {"text length 4", [&] { doc->SetTextLength(4); }, failed},
        {"quantity style 2", [&] { doc->SetQuantityStyle(2); }, failed},
        {"stretch 0", [&] { doc->SetStretchFactor(0, 0); }, failed},
        {"stretch negative", [&] { doc->SetStretchFactor(-1, 0); }, failed},
        {"stretch infinite", [&] { doc->SetStretchFactor(inf, 0); }, failed},
        {"stretch NaN", [&] { doc->SetStretchFactor(nan, 0); }, failed},
        {"system colour", [&] { doc->SetNodeFillColor(0x80000005, 0); }, failed},
        {"colour high byte 1", [&] { doc->SetCaptionColor(0x010000FF, 0); }, failed},
        {"colour high byte 3", [&] { doc->SetLinkColor(0x030000FF, 0); }, failed},
        {"unknown icon", [&] { doc->SetNodeIcon(QStringLiteral("none.png"), 0); }, failed},
        {"unknown thumbnail", [&] { doc->SetNodeThumbnail(QStringLiteral("x"), 0); }, failed},
    };
    const std::string before = state();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int shown = boxes();
        // These setters report the failure themselves and return. The record functions tested next
        // differ: they show the box and throw as well.
        EXPECT_NO_THROW(row.call());
        EXPECT_EQ(boxes(), shown + 1);
        EXPECT_EQ(lastBox(), row.message);
        // Nothing has made a step so far, storing the image included, so a refused call that left
        // even an empty step would be seen here.
        EXPECT_FALSE(doc->undoManager().CanUndo());
        EXPECT_EQ(changes(before, state()), "");
    }
}

// A change that fails at its third node takes back the two before it and leaves no step.
TEST_F(Props, ChangeFailingAtItsNthNodeLeavesAllAsBefore)
{
    // Gives the history an earlier step. After the failure its label must be on the menu again,
    // which shows that only the failed step was taken away.
    doc->SetCaptionText(QStringLiteral("kept"), 0);
    const std::string before = state();
    // The step is opened first and each record added to it takes effect at once. A and B already
    // read "x" when the third id, which belongs to no node in this tree, fails; the failure must
    // restore both and close the step before the exception reaches the caller.
    doc->BeginReplaceTextStep();
    doc->AddNodeTextRecord(a, QStringLiteral("x"));
    doc->AddNodeTextRecord(b, QStringLiteral("x"));
    EXPECT_THROW(doc->AddNodeTextRecord(987654, QStringLiteral("x")), plat::appfw::UserException);
    EXPECT_EQ(lastBox(), QStringLiteral("The operation failed. Internal Application Error."));
    EXPECT_EQ(changes(before, state()), "");
    EXPECT_EQ(s.item(kUndo), QStringLiteral("&Undo Change Caption Text\tCtrl+Z"));

    // Find and Replace's colour step, and its link records for the root: none.
    doc->BeginReplaceColorStep();
    doc->AddLinkColorRecords(r, kRed);
    doc->AddLinkColorRecords(x, kRed);
    EXPECT_EQ(s.item(kUndo), QStringLiteral("&Undo Replace Color\tCtrl+Z"));
    // The colour is already in the control although the step is still being filled, so the failure
    // below really has something to take back.
    EXPECT_EQ(linkColor(b, x), kStoredRed);
    // A node whose parents cannot be read fails the step like a record: X's links go back.
    EXPECT_THROW(doc->AddLinkColorRecords(987654, kRed), plat::appfw::UserException);
    EXPECT_EQ(changes(before, state()), "");
    EXPECT_EQ(s.item(kUndo), QStringLiteral("&Undo Change Caption Text\tCtrl+Z"));
}

// ---------------------------------------------------------------- the test pane

class TestPaneGestures : public Props {
protected:
    void SetUp() override
    {
        Props::SetUp();
        // The pane goes into the frame first, then gets its document, and takes the focus only
        // once the window is exposed, so the gesture tests begin with a focused edit that shows
        // the document's values.
        pane = qmtest::addTestPane(s.frame);
        ASSERT_NE(pane, nullptr);
        pane->SetDocument(doc);
        s.frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(s.frame));
        pane->edit()->setFocus();
        QApplication::processEvents();
    }
    // Finds where to press the mouse so that it grabs the handle; a press beside it would not
    // start a drag. The option is filled by hand because QSlider's own function for that is
    // protected. The result depends on the slider's present position, so it has to be computed
    // again before each drag.
    QPoint handleCentre() const
    {
        QStyleOptionSlider option;
        option.initFrom(pane->slider());
        option.orientation = pane->slider()->orientation();
        option.minimum = pane->slider()->minimum();
        option.maximum = pane->slider()->maximum();
        option.sliderPosition = pane->slider()->sliderPosition();
        option.sliderValue = pane->slider()->value();
        return pane->slider()
            ->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, pane->slider())
            .center();
    }

    qmtest::TestPane* pane = nullptr;
};

TEST_F(TestPaneGestures, TypingIsOneStepUndoneToTheTextBeforeIt)
{
    const QString original = doc->GetCaptionProperties().text;
    ASSERT_EQ(pane->edit()->text(), original);
    // Puts the cursor at the end without selecting, so the keys append to the text instead of
    // replacing it.
    pane->edit()->end(false);
    QTest::keyClicks(pane->edit(), u"abc"_s);
    EXPECT_EQ(doc->GetCaptionProperties().text, original + QStringLiteral("abc"));
    // Three keys changed the caption three times, and all of them belong to one step.
    EXPECT_EQ(doc->undoManager().counter(), 1);
    EXPECT_EQ(s.item(kUndo), QStringLiteral("&Undo Change Caption Text\tCtrl+Z"));
    doc->OnEditUndo();
    EXPECT_EQ(doc->GetCaptionProperties().text, original);
    EXPECT_FALSE(doc->undoManager().CanUndo());

    // The edit keeps the focus and its gesture, but Undo closed the step: typing on opens one.
    QTest::keyClicks(pane->edit(), u"d"_s);
    EXPECT_EQ(doc->undoManager().counter(), 1);
    EXPECT_FALSE(doc->undoManager().CanRedo());
    // The undo changed the document, but the edit still holds the text with "abc". The next key
    // therefore sends the original text plus "abcd", and one undo leads back to the original.
    EXPECT_EQ(doc->GetCaptionProperties().text, original + QStringLiteral("abcd"));
    doc->OnEditUndo();
    EXPECT_EQ(doc->GetCaptionProperties().text, original);
}

TEST_F(TestPaneGestures, ARefreshOpensNoStep)
{
    doc->SetCaptionText(QStringLiteral("from the document"), 0);
    doc->SetStretchFactor(3.0, 0);
    const int steps = doc->undoManager().counter();
    // Refreshing writes to the edit and the slider, which must not be taken for user input and
    // sent back to the document as a change.
    pane->Refresh();
    EXPECT_EQ(pane->edit()->text(), QStringLiteral("from the document"));
    // The slider counts in tenths: a stretch factor of 3.0 is position 30.
    EXPECT_EQ(pane->slider()->value(), 30);
    EXPECT_EQ(doc->undoManager().counter(), steps);
    EXPECT_EQ(s.item(kUndo), QStringLiteral("&Undo Change Stretch Factor\tCtrl+Z"));
}

TEST_F(TestPaneGestures, ASliderDragIsOneStep)
{
    doc->SetStretchFactor(2.5, 0);
    // Forgets the step that set the starting value, so the counter shows the drag alone.
    doc->undoManager().clear();
    pane->Refresh();
    QSlider* slider = pane->slider();
    ASSERT_EQ(slider->value(), 25);
    const QPoint from = handleCentre();
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // Ten moves, from 4 to 40 pixels, can each change the value while the button is down; together
    // they must leave one step.
    for (int dx = 4; dx <= 40; dx += 4)
        QTest::mouseMove(slider, from + QPoint(dx, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, from + QPoint(40, 0));
    // Makes sure that the drag moved the handle at all; otherwise the checks below would say
    // nothing about gestures.
    ASSERT_GT(slider->value(), 25);
    // An exact comparison of doubles. It holds as long as the pane multiplies by 0.1 in the same
    // way; a division by 10 can differ in the last bit, as 3 * 0.1 and 0.3 do.
    EXPECT_EQ(doc->GetGlobalProperties().stretchFactor, slider->value() * 0.1);
    EXPECT_EQ(doc->undoManager().counter(), 1);
    EXPECT_EQ(s.item(kUndo), QStringLiteral("&Undo Change Stretch Factor\tCtrl+Z"));
    doc->OnEditUndo();
    EXPECT_EQ(doc->GetGlobalProperties().stretchFactor, 2.5);

    // A second drag is a step of its own.
    pane->Refresh();
    const QPoint again = handleCentre();
    QTest::mousePress(slider, Qt::LeftButton, {}, again);
    QTest::mouseMove(slider, again + QPoint(-12, 0));
    QTest::mouseMove(slider, again + QPoint(-24, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, again + QPoint(-24, 0));
    ASSERT_LT(slider->value(), 25);
    // The undo had brought the counter to 0, so 1 means that the second drag opened a step of its
    // own and did not revive the first, whose redo is gone.
    EXPECT_EQ(doc->undoManager().counter(), 1);
    EXPECT_FALSE(doc->undoManager().CanRedo());
    doc->OnEditUndo();
    EXPECT_EQ(doc->GetGlobalProperties().stretchFactor, 2.5);
}

// ---------------------------------------------------------------- URL and export

TEST_F(Props, NodeUrlIsTheTrimmedTagJoinedToTheBase)
{
    // A missing slash between base and tag is added and an existing one is not doubled. A tag with
    // its own scheme and host ignores the base. A tag of blanks gives no URL at all, not the base
    // itself, and with an empty base the tag is returned as it is.
    const struct {
        QString base;
        QString tag;
        QString url;
    } rows[] = {
        {u"http://h/b"_s, u" \tpage.html\n"_s, u"http://h/b/page.html"_s},
        {u"http://h/b/"_s, u"sub/p.html"_s, u"http://h/b/sub/p.html"_s},
        {u"http://h/b"_s, u"http://other/x"_s, u"http://other/x"_s},
        {u"http://h/b"_s, u" \t\n"_s, QString()},
        {QString(), u"page.html"_s, u"page.html"_s},
    };
    for (const auto& row : rows) {
        // This setter, with a small first letter, takes no continue flag; it only prepares the
        // row, unlike SetBaseContentUrl, whose undo step the property table tests.
        doc->setBaseContentUrl(row.base);
        checkHr(doc->data()->put_Tag(a, bstr(row.tag)));
        EXPECT_EQ(doc->GetNodeUrl(a), row.url) << row.tag.toStdString();
    }
    // An id that belongs to no node gives an empty string, with no exception.
    EXPECT_EQ(doc->GetNodeUrl(987654), QString());
}

TEST_F(Props, ExportToXmlWritesTheChosenPathAndKeepsTheCurrentFolder)
{
    const QString folder = QString::fromStdString(s.world.scratch().path().string());
    const QString target = folder + QStringLiteral("/out/tree.qmf");
    // The target lies in a subfolder that has to exist before the export writes there. It is also
    // not the current folder, so a command that changed to the chosen folder would fail the
    // comparison of currentPath below.
    QDir().mkpath(folder + QStringLiteral("/out"));
    const QString current = QDir::currentPath();
    // The answer is queued before the command runs, because the file dialog is asked for, and has
    // to be answered, inside execute.
    s.world.presenter.fileAnswers.push_back(target);
    ASSERT_TRUE(s.frame->router().execute(qm::studio::kCmdExportXml));
    ASSERT_EQ(s.world.presenter.fileRequests.size(), 1u);
    const plat::appfw::FileDialogRequest& request = s.world.presenter.fileRequests.front();
    EXPECT_EQ(request.title, QStringLiteral("Export to QMF"));
    EXPECT_EQ(request.filter, QStringLiteral("Quillmap Files (*.qmf *.arf)"));
    EXPECT_EQ(request.defaultExtension, QStringLiteral(".qmf"));
    EXPECT_TRUE(request.overwritePrompt);
    // Shows that a file was written at exactly the chosen path; its contents are not looked at
    // here.
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(QDir::currentPath(), current);
    EXPECT_EQ(boxes(), 0) << lastBox().toStdString();
}

} // namespace
