// SPDX-License-Identifier: MIT
// The studio's document on a real control and the real access objects: new, open and save of
// containers, import and export of XML tree files, images, status text and the failures.
#include "studio/app/doc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include "access/qmk/bytestreams.h"
#include "access/qmk/containerreader.h"
#include "access/qmk/containerwriter.h"
#include "access/qmk/keystream.h"
#include "access/qmk/payload.h"
#include "access/qmk/qmkarx.h"
#include "access/xml/arfarx.h"
#include "araccess/typelib.h"
#include "arbrix/arx.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/images.h"
#include "arbrix/painter.h"
#include "hostcommon/arx.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/activation.h"
#include "platform/com/variant.h"
#include "studio/app/app.h"
#include "studio/dialogs/exportreplacedlg.h"
#include "studio/app/mainframe.h"
#include "studio/data/settings.h"
#include "studio/data/imagecollection.h"
#include "studio/data/imagerecords.h"
#include "studio/app/undomanager.h"
#include "tests/platform/scratch.h"
#include "tests/studio/studiofixture.h"
#include "tools/support/controlfactory.h"

namespace {

using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using qm::studio::CQuillmapDoc;
using qmtest::bstr;
using qmtest::pictureFile;
using qmtest::qstr;
using qmtest::readBytes;
using qmtest::writeBytes;

// An edit in the undo history that leaves the tree as it is.
class NoChangeRecord : public qm::studio::UndoRecord {
public:
    void Apply(CQuillmapDoc&) override {}
    void Revert(CQuillmapDoc&) override {}
};

// Puts one step whose record does nothing into the undo history. That is enough for isModified()
// to turn true, while a describe() taken before it still holds after it, so a test can check the
// modified flag and the saved tree apart.
void markEdited(CQuillmapDoc* doc)
{
    doc->undoManager().BeginStep(164, 165);
    doc->undoManager().AddRecord(std::make_unique<NoChangeRecord>());
}

// A container's image records and tree text.
struct Payload {
    // Names stand as in the container's records, folder prefix included, such as
    // "thumbnails\photo.jpg", and the second string holds the raw bytes of the picture. Tests
    // change one of the two and write the payload back.
    std::vector<std::pair<std::u16string, std::string>> images;
    std::string tree;
};

// Reads the same reader in two stages: the image records through PayloadReader first, then what
// remains as the tree text. The order can't be swapped, as the tree follows the images in the
// stream. A file that can't be opened gives an empty payload and no test failure of its own, so
// callers check the image count or what they open next.
Payload readContainer(const QString& path)
{
    using namespace araccess::qmk;
    Payload p;
    auto opened = ContainerReader::openFile(path.toStdString());
    if (!opened.reader)
        return p;
    PayloadReader records(*opened.reader);
    records.readImages([&](std::u16string_view name, std::string_view data) {
        p.images.emplace_back(std::u16string(name), std::string(data));
    });
    char buffer[4096];
    // The count has to be signed: zero or a negative result ends the loop, and what was read so
    // far is returned. Only the n bytes just read are appended, as the buffer isn't terminated.
    for (std::ptrdiff_t n; (n = opened.reader->read(buffer, sizeof buffer)) > 0;)
        p.tree.append(buffer, std::size_t(n));
    return p;
}

// Counterpart of readContainer(): builds a container in memory from records a test has altered, so
// that names and bytes the studio itself would not store can still reach its open.
void writeContainer(const QString& path, const Payload& p)
{
    using namespace araccess::qmk;
    StringSink sink;
    // The callback hands the writer a 16-bit number. It is a constant here, so no chance value
    // enters the test's files.
    auto writer = ContainerWriter::open(sink, [] { return std::uint16_t(7); });
    PayloadWriter records(*writer);
    for (const auto& [name, data] : p.images)
        records.writeImage(name, data);
    // Marks the end of the image records. It must come after the last writeImage() and before the
    // first byte of the tree, the order in which readContainer() takes them apart.
    records.writeTreeStart();
    records.writeBytes(p.tree);
    // Close before the sink's bytes are taken, as the container is finished only then. The fatal
    // assertion returns from this helper alone: on failure no file is written and the calling test
    // runs on.
    ASSERT_EQ(writer->close(), ContainerStatus::Ok);
    writeBytes(path, QByteArray::fromStdString(sink.bytes()));
}

// The access module's two classes served in this process.
class AccessClasses {
public:
    AccessClasses()
    {
        m_classes.push_back(std::make_unique<plat::com::ClassRegistration>(
            araccess::CLSID_QmkArx,
            plat::com::makeObject<plat::com::ClassFactory>(&araccess::createQmkArx)));
        m_classes.push_back(std::make_unique<plat::com::ClassRegistration>(
            araccess::CLSID_ArfArx,
            plat::com::makeObject<plat::com::ClassFactory>(&araccess::createArfArx)));
    }

private:
    // The registrations are held through pointers for as long as this object lives, which in the
    // fixture means longer than the studio application that uses them.
    std::vector<std::unique_ptr<plat::com::ClassRegistration>> m_classes;
};

class StudioDocTest : public testing::Test {
protected:
    // The order matters: the control's classes must be registered before the application starts,
    // and the application must have started before newDocument(), which takes the first document
    // template. A fatal failure here keeps the test body from running, so tests can use m_doc
    // without a null check.
    void SetUp() override
    {
        ASSERT_TRUE(m_classes.ok());
        ASSERT_TRUE(m_app.initInstance());
        m_doc = newDocument();
        ASSERT_NE(m_doc, nullptr);
    }
    // Runs also when SetUp() failed half-way. The template list may then still be empty, and
    // front() on an empty list is undefined, hence the test before it. Documents are closed while
    // the application is still up.
    void TearDown() override
    {
        if (!m_app.docTemplates().empty())
            m_app.docTemplates().front()->closeAllDocuments();
        m_app.exitInstance();
    }

    plat::appfw::DocTemplate& docTemplate() { return *m_app.docTemplates().front(); }
    CQuillmapDoc* newDocument()
    {
        // An empty path asks the template for a new document instead of a file. The cast passes a
        // null result through, so a failed creation comes back as nullptr.
        return dynamic_cast<CQuillmapDoc*>(docTemplate().openDocumentFile(QString()));
    }
    CQuillmapDoc* open(const QString& path)
    {
        return dynamic_cast<CQuillmapDoc*>(docTemplate().openDocumentFile(path));
    }
    // Makes a path inside the scratch folder and creates nothing. An empty name gives the scratch
    // folder itself, which is how filesBelow() gets its starting point.
    QString file(const char* name) const
    {
        return QString::fromStdString((m_world.scratch().path() / name).string());
    }
    QStringList boxes() const { return m_world.boxTexts(); }
    // Tests compare the whole box text with this, so it has to match the studio's message letter
    // for letter, capitals included.
    QString cannotOpen(const QString& path) const
    {
        return QStringLiteral("Invalid FIle Format. The file %1 can not be opened.").arg(path);
    }

    // Asks the graph each time instead of remembering the id, so it also serves documents that
    // were reopened or imported.
    static NodeId root(CQuillmapDoc* doc)
    {
        NodeId r = 0;
        doc->graph()->get_Root(&r);
        return r;
    }
    // Adds straight to the control's graph, past the document's undo history; a test that needs
    // the modified flag calls markEdited() as well. A function that returns a value can't use the
    // fatal assertions, so a failure is recorded and the id is returned all the same. The text is
    // taken as UTF-8.
    static NodeId addChild(CQuillmapDoc* doc, NodeId parent, const char* text)
    {
        NodeId n = 0;
        EXPECT_EQ(doc->graph()->AddChild(parent, Variant(), &n), S_OK);
        doc->data()->put_Text(n, Bstr::fromUtf8(text));
        return n;
    }
    // The image name a node uses, as its icon or, with `icon` false, as its thumbnail. A node
    // without that picture holds no string there, and the result is then empty.
    static QString key(CQuillmapDoc* doc, NodeId node, bool icon)
    {
        Variant v;
        icon ? doc->data()->get_Icon(node, &v) : doc->data()->get_Thumbnail(node, &v);
        return v.vt == VT_BSTR ? qstr(v.bstrVal) : QString();
    }
    // Gives the node a picture by name. The tests store the bytes with AddImageBytes() first, so
    // that the name already stands for a picture when the node takes it.
    static void setKey(CQuillmapDoc* doc, NodeId node, bool icon, const QString& k)
    {
        const Variant v(bstr(k));
        EXPECT_EQ(icon ? doc->data()->put_Icon(node, v) : doc->data()->put_Thumbnail(node, v),
                  S_OK);
    }
    static QString statusText(CQuillmapDoc* doc)
    {
        plat::appfw::CmdUI ui(qm::studio::kDocumentPane);
        doc->OnUpdateStatusPane(ui);
        return ui.text().value_or(QStringLiteral("<none>"));
    }
    // Every node (breadth first by first parent, then its children's texts) with its data, every
    // link's colour, and the images' bytes.
    static std::string describe(CQuillmapDoc* doc)
    {
        std::string out;
        auto* g = doc->graph();
        auto* d = doc->data();
        // The queue grows while it is walked, so the loop goes by index; iterators would not
        // survive the growth. The current id is copied out for the same reason.
        std::vector<NodeId> queue{root(doc)};
        for (std::size_t i = 0; i < queue.size(); ++i) {
            const NodeId n = queue[i];
            Bstr text, text2, tag, tip;
            OLE_COLOR fill = 0, textColor = 0, qColor = 0;
            double q = 0;
            d->get_Text(n, &text);
            d->get_Text2(n, &text2);
            d->get_Tag(n, &tag);
            d->get_ToolTipText(n, &tip);
            d->get_FillColor(n, &fill);
            d->get_TextColor(n, &textColor);
            d->get_QuantityColor(n, &qColor);
            d->get_QuantityValue(n, &q);
            const QString icon = key(doc, n, true);
            const QString thumb = key(doc, n, false);
            // One line per node, its fields parted by bars. Of each picture only the first 64 hex
            // digits go in, which is 32 bytes, so that a mismatch stays readable. Tests that care
            // for the whole picture compare ImageBytes() themselves.
            out += text.toUtf8() + "|" + text2.toUtf8() + "|" + tag.toUtf8() + "|" + tip.toUtf8() +
                   "|" + std::to_string(fill) + "|" + std::to_string(textColor) + "|" +
                   std::to_string(qColor) + "|" + std::to_string(q) + "|" + icon.toStdString() +
                   ":" + doc->ImageBytes(icon).toHex().left(64).toStdString() + "|" +
                   thumb.toStdString() + ":" +
                   doc->ImageBytes(thumb).toHex().left(64).toStdString() + " ->";
            LONG count = 0;
            g->get_ChildCount(n, &count);
            NodeId c = 0;
            for (LONG k = 0; k < count; ++k) {
                // The first child comes from the parent and each later one from the child before
                // it. `c` is both the argument and the result: its old value is passed before the
                // new one is stored.
                k == 0 ? g->get_FirstChild(n, &c) : g->get_NextChild(n, c, &c);
                arbrix::LinkId link = 0;
                OLE_COLOR lc = 0;
                // The colour belongs to the link and not to the child, so a node with two parents
                // shows up on both parents' lines, each time with that link's colour.
                g->GetLinkBetween(n, c, &link);
                d->get_LinkColor(link, &lc);
                Bstr ct;
                d->get_Text(c, &ct);
                out += " " + ct.toUtf8() + "/" + std::to_string(lc);
                // A child is queued only from its first parent. In buildTree()'s tree C hangs
                // under A and B: it is listed on both their lines but gets one line of its own,
                // four lines in all. Without this check a shared node would be described once per
                // parent, with its whole subtree.
                NodeId first = 0;
                g->get_FirstParent(c, &first);
                if (first == n)
                    queue.push_back(c);
            }
            out += "\n";
        }
        return out;
    }
    // A tree with every attribute: root, A (icon), B (thumbnail), C under A and B.
    void buildTree(CQuillmapDoc* doc)
    {
        const NodeId r = root(doc);
        doc->data()->put_Text(r, Bstr::fromUtf8("Root"));
        // The comma and the quotation marks are there to show that characters which often serve as
        // separators come through a save unharmed.
        const NodeId a = addChild(doc, r, "A, with \"quotes\"");
        const NodeId b = addChild(doc, r, "B");
        const NodeId c = addChild(doc, a, "C");
        arbrix::LinkId link = 0;
        // This second link is what makes C a shared node; AddChild() has already put it under A.
        // Its colour, set next, is used nowhere else in the tree, so a test can look for it after
        // reopening.
        ASSERT_EQ(doc->graph()->AddLink(b, c, &link), S_OK);
        doc->data()->put_LinkColor(link, 0x02123456);
        doc->data()->put_Text2(a, Bstr::fromUtf8("second line"));
        doc->data()->put_Tag(a, Bstr::fromUtf8("http://example.org/a"));
        doc->data()->put_ToolTipText(b, Bstr::fromUtf8("tip"));
        doc->data()->put_FillColor(a, 0x020000FF);
        doc->data()->put_TextColor(b, 0x0200FF00);
        doc->data()->put_QuantityColor(c, 0x02FF0000);
        doc->data()->put_QuantityValue(c, 0.5);
        // AddImageBytes() returns the name the picture was stored under, which may differ from the
        // one asked for when that is taken. Comparing it makes sure that the keys set below mean
        // these pictures.
        ASSERT_EQ(doc->AddImageBytes(QStringLiteral("red.png"), m_red, {}), u"red.png");
        ASSERT_EQ(doc->AddImageBytes(QStringLiteral("blue.png"), m_blue, {}), u"blue.png");
        setKey(doc, a, true, QStringLiteral("red.png"));
        setKey(doc, b, false, QStringLiteral("blue.png"));
        doc->setBaseContentUrl(QStringLiteral("http://example.org/base/"));
        // The nodes and colours above were set directly on the graph and data objects, so the
        // document's use counts are taken afresh from the tree before a test reads them.
        doc->RecountUses();
    }
    // Saves `doc` through Save As, the dialog answering `answer`.
    bool saveAs(CQuillmapDoc* doc, const QString& answer)
    {
        // The list is replaced and not added to, so answers left from an earlier call can't be
        // used here. The empty path given to doSave() is what brings up the file dialog.
        m_world.presenter.fileAnswers = {answer};
        return doc->doSave(QString());
    }

    // Declaration order is part of the set-up. Members are built from the top down and destroyed
    // from the bottom up, so the application comes after the test world, the registered classes
    // and its arguments, and goes before them.
    qmtest::StudioWorld m_world;
    qmtest::ControlClasses m_classes{true};
    AccessClasses m_access;
    qmtest::Args m_args{{QStringLiteral("--no-splash")}};
    // Built from m_args' count and pointers, so m_args must stay declared above it and live at
    // least as long.
    qm::studio::CQuillmapStudioApp m_app{m_args.argc, m_args.argv()};
    CQuillmapDoc* m_doc = nullptr;
    // Two small pictures, 8 by 6 pixels, whose bytes differ, so a test can tell from ImageBytes()
    // which of them a name stands for.
    const QByteArray m_red = pictureFile(qRgb(255, 0, 0));
    const QByteArray m_blue = pictureFile(qRgb(0, 0, 255));
};

TEST_F(StudioDocTest, NewDocumentTakesTheCaptionColoursAndStyle)
{
    EXPECT_EQ(m_doc->arx()->GetCaption(), u"Your Caption Here");
    const auto& s = qm::studio::settings();
    OLE_COLOR c = 0;
    auto* p = m_doc->painter();
    // The painter keeps colours palette-relative (0x02 in the top byte).
    p->get_RootMarkerColor(&c);
    // The mask drops the top byte, as the settings hold plain colours: 0x02123456 from the painter
    // would compare as 0x123456.
    EXPECT_EQ(c & 0xFFFFFF, s.rootColor);
    p->get_BackColor(&c);
    EXPECT_EQ(c & 0xFFFFFF, s.backgroundColor);
    p->get_CaptionColor(&c);
    EXPECT_EQ(c & 0xFFFFFF, s.captionColor);
    p->get_ForeColor(&c);
    EXPECT_EQ(c & 0xFFFFFF, 0x0099FFFFu);
    // `c` leaves this step with its top byte still in place. The use count further down is asked
    // for that full value and not for the masked one.
    p->get_HighlightColor(&c);
    EXPECT_EQ(c & 0xFFFFFF, 0x0000D32Cu);
    LONG quantityStyle = 0;
    p->get_QuantityStyle(&quantityStyle);
    EXPECT_EQ(quantityStyle, 1);
    // 0xAA is the four bits 1, 3, 5 and 7. Each of them must be set; what the other style bits
    // hold is left open.
    EXPECT_EQ(m_doc->arx()->GetStyle() & 0xAA, 0xAA);
    EXPECT_FALSE(m_doc->isModified());
    // The painter's colours are counted from the start.
    EXPECT_GE(m_doc->ColorUses(c), 1);
    EXPECT_EQ(statusText(m_doc), u"1 node(s)");
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
}

TEST_F(StudioDocTest, StatusPaneCountsNodesAndSelection)
{
    const NodeId r = root(m_doc);
    std::vector<NodeId> nodes;
    for (const char* t : {"a", "b", "c", "d"})
        nodes.push_back(addChild(m_doc, r, t));
    // Four children and the root itself make five.
    EXPECT_EQ(statusText(m_doc), u"5 node(s)");
    // The selection belongs to the control, so it is changed through the control's own interface
    // and not through the document. The status text has to follow without being told.
    auto control = ComPtr<IDispatch>(m_doc->arx()->dispatch()).as<arbrix::IArX>();
    ASSERT_TRUE(control);
    control->ToggleSelection(nodes[0]);
    control->ToggleSelection(nodes[2]);
    // With a selection the pane switches to another wording. Two different nodes were toggled on;
    // toggling one of them twice would have taken it off again.
    EXPECT_EQ(statusText(m_doc), u"5 nodes, 2 selected");
}

TEST_F(StudioDocTest, SavedTreeReopensEqualWithItsImages)
{
    buildTree(m_doc);
    // The root's own link (from parent 0) in a colour nothing else uses.
    arbrix::LinkId rootLink = 0;
    ASSERT_EQ(m_doc->graph()->GetLinkBetween(0, root(m_doc), &rootLink), S_OK);
    // Because no other part of the tree has this colour, the count below can be checked as exactly
    // 1 and not merely as at least 1.
    ASSERT_EQ(m_doc->data()->put_LinkColor(rootLink, 0x02ABCDEF), S_OK);
    m_doc->RecountUses();
    EXPECT_EQ(m_doc->ColorUses(0x02ABCDEF), 1); // the root's occurrence counts its link
    const std::string before = describe(m_doc);
    markEdited(m_doc);
    ASSERT_TRUE(m_doc->isModified());
    // The dialog answers with "tree", and the document must end up at "tree.qmk". A successful
    // save also clears the modified flag and sets the undo counter back to 0, which undoes the
    // effect of markEdited().
    ASSERT_TRUE(saveAs(m_doc, file("tree")));
    const QString path = file("tree.qmk");
    EXPECT_EQ(m_doc->pathName(), path);
    EXPECT_FALSE(m_doc->isModified());
    EXPECT_EQ(m_doc->undoManager().counter(), 0);
    // With the first document closed, what describe() sees next has to come from the file.
    m_doc->onCloseDocument();

    CQuillmapDoc* again = open(path);
    ASSERT_NE(again, nullptr) << boxes().join(u'|').toStdString();
    EXPECT_EQ(describe(again), before);
    EXPECT_EQ(again->ImageBytes(QStringLiteral("red.png")), m_red);
    EXPECT_EQ(again->ImageBytes(QStringLiteral("blue.png")), m_blue);
    // A is the one node with this icon, so loading must count the picture exactly once.
    EXPECT_EQ(again->images().Lookup(QStringLiteral("red.png"))->useCount(), 1);
    EXPECT_EQ(again->baseContentUrl(), u"http://example.org/base/");
    EXPECT_GE(again->ColorUses(0x02123456), 1);
    // 0x2A is the bits 1, 3 and 5. A new document is also checked for bit 7 (0x80); here that bit
    // is left open.
    EXPECT_EQ(again->arx()->GetStyle() & 0x2A, 0x2A);
    EXPECT_FALSE(again->isModified());
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();

    // A node that leaves the tree gives its image back: the picture goes with its last use.
    NodeId a = 0;
    again->graph()->get_FirstChild(root(again), &a);
    ASSERT_EQ(key(again, a, true), u"red.png");
    arbrix::LinkId link = 0;
    ASSERT_EQ(again->graph()->GetLinkBetween(root(again), a, &link), S_OK);
    // A hangs from the root by this one link, so removing it takes A out of the tree. The commit
    // must follow before the count is read. C stays, as it is also under B.
    ASSERT_EQ(again->graph()->RemoveLink(link), S_OK);
    ASSERT_EQ(again->graph()->CommitEdits(), S_OK);
    EXPECT_EQ(again->images().Lookup(QStringLiteral("red.png"))->useCount(), 0);
    ComPtr<arbrix::IArImages> images;
    again->data()->get_Images(images.put());
    LONG index = 0;
    // The two collections differ here: the studio's still has an entry for the name, with a count
    // of 0, while the control's own no longer finds it.
    EXPECT_NE(images->TranslateIndex(Variant(bstr(QStringLiteral("red.png"))), &index), S_OK);
}

TEST_F(StudioDocTest, SaveNamesAndProposals)
{
    struct Case {
        const char* answer;
        const char* written;
    };
    // ".qmk" is added only when the name lacks it, and case doesn't matter for that: "tree"
    // becomes "tree.qmk", but "tree.QMK" is kept as typed and does not become "tree.QMK.qmk".
    for (const Case& c :
         {Case{"tree", "tree.qmk"}, Case{"tree.qmk", "tree.qmk"}, Case{"tree.QMK", "tree.QMK"}}) {
        // The first two answers lead to the same file. Removing it before each save proves that
        // this save wrote it and not the one before.
        QFile::remove(file(c.written));
        ASSERT_TRUE(saveAs(m_doc, file(c.answer))) << c.answer;
        EXPECT_TRUE(QFile::exists(file(c.written))) << c.answer;
        EXPECT_EQ(m_doc->pathName(), file(c.written)) << c.answer;
    }
    EXPECT_FALSE(QFile::exists(file("tree.QMK.qmk")));

    // A document never saved proposes its title up to the first of " #%;/\".
    CQuillmapDoc* fresh = newDocument();
    ASSERT_NE(fresh, nullptr);
    // Worked through: "Untitled2" has none of the stop characters and is proposed whole, "my tree"
    // is cut at the blank to "my", and the rest are cut after "a".
    for (const char* title : {"Untitled2", "my tree", "a#b", "a%b", "a;b", "a/b", "a\\b"}) {
        fresh->setTitle(QString::fromUtf8(title));
        m_world.presenter.fileRequests.clear();
        m_world.presenter.fileAnswers.clear(); // cancel
        // With no answer queued the dialog counts as cancelled, and doSave() reports false. The
        // request it made is still recorded, and that is what gets checked.
        EXPECT_FALSE(fresh->doSave(QString()));
        ASSERT_EQ(m_world.presenter.fileRequests.size(), 1u);
        const QString t = QString::fromUtf8(title);
        const QString expected = t.startsWith(u"Untitled") ? QStringLiteral("Untitled2.qmk")
                                 : t.startsWith(u"my")     ? QStringLiteral("my.qmk")
                                                           : QStringLiteral("a.qmk");
        EXPECT_EQ(m_world.presenter.fileRequests[0].initialPath, expected) << title;
        EXPECT_TRUE(m_world.presenter.fileRequests[0].overwritePrompt);
    }
}

TEST_F(StudioDocTest, ContainerImagesOfOneFileNameAreKeptApart)
{
    const NodeId r = root(m_doc);
    const NodeId a = addChild(m_doc, r, "icon node");
    const NodeId b = addChild(m_doc, r, "thumbnail node");
    ASSERT_EQ(m_doc->AddImageBytes(QStringLiteral("photo.jpg"), m_red, {}), u"photo.jpg");
    setKey(m_doc, a, true, QStringLiteral("photo.jpg"));
    setKey(m_doc, b, false, QStringLiteral("photo.jpg"));
    ASSERT_TRUE(saveAs(m_doc, file("same.qmk")));
    m_doc->onCloseDocument();

    // Identical bytes under one file name: stored once.
    Payload payload = readContainer(file("same.qmk"));
    // One picture in the document, yet two records in the file: one for its use as an icon and one
    // for its use as a thumbnail, told apart by the folder in the record's name.
    ASSERT_EQ(payload.images.size(), 2u);
    CQuillmapDoc* same = open(file("same.qmk"));
    ASSERT_NE(same, nullptr) << boxes().join(u'|').toStdString();
    EXPECT_EQ(same->images().entryCount(), 1);
    // The two records with equal bytes have become one entry, used by two nodes.
    EXPECT_EQ(same->images().Lookup(QStringLiteral("photo.jpg"))->useCount(), 2);
    same->onCloseDocument();

    // Different bytes: photo.jpg and photo1.jpg, and the nodes of the second re-keyed.
    for (auto& [name, data] : payload.images)
        if (name == u"thumbnails\\photo.jpg")
            data = m_blue.toStdString();
    writeContainer(file("golden.qmk"), payload);
    CQuillmapDoc* golden = open(file("golden.qmk"));
    ASSERT_NE(golden, nullptr) << boxes().join(u'|').toStdString();
    EXPECT_EQ(golden->images().entryCount(), 2);
    NodeId ga = 0, gb = 0;
    golden->graph()->get_FirstChild(root(golden), &ga);
    golden->graph()->get_NextChild(root(golden), ga, &gb);
    const QString iconName = key(golden, ga, true);
    const QString thumbName = key(golden, gb, false);
    // Which of the two gets the plain name depends on which record is read first, so either
    // outcome is accepted. What must not happen is that both nodes share a name or that neither
    // has "photo.jpg".
    EXPECT_EQ(QStringList({iconName, thumbName}).join(u','),
              iconName == u"photo.jpg" ? u"photo.jpg,photo1.jpg" : u"photo1.jpg,photo.jpg");
    // Looked up through the name each node now holds. This is the real proof of the re-keying: the
    // icon is still red and the thumbnail blue, whatever they are called.
    EXPECT_EQ(golden->ImageBytes(iconName), m_red);
    EXPECT_EQ(golden->ImageBytes(thumbName), m_blue);
    EXPECT_EQ(golden->images().Lookup(iconName)->useCount(), 1);
    EXPECT_EQ(golden->images().Lookup(thumbName)->useCount(), 1);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
}

TEST_F(StudioDocTest, AnUndecodableImageIsNotStored)
{
    // An empty name in return is the sign that nothing was stored.
    EXPECT_EQ(m_doc->AddImageBytes(QStringLiteral("junk.png"), QByteArray("junk"), {}), QString());
    EXPECT_EQ(m_doc->images().entryCount(), 0);
    const NodeId a = addChild(m_doc, root(m_doc), "a");
    ASSERT_EQ(m_doc->AddImageBytes(QStringLiteral("pic.png"), m_red, {}), u"pic.png");
    setKey(m_doc, a, true, QStringLiteral("pic.png"));
    ASSERT_TRUE(saveAs(m_doc, file("pic.qmk")));
    m_doc->onCloseDocument();
    Payload payload = readContainer(file("pic.qmk"));
    ASSERT_EQ(payload.images.size(), 1u);
    // Only the bytes change. The record keeps its name and the tree text still refers to it, so
    // the open meets a node whose picture can't be decoded.
    payload.images[0].second = "not an image at all";
    writeContainer(file("broken-image.qmk"), payload);

    CQuillmapDoc* doc = open(file("broken-image.qmk"));
    // Whether the control takes the node's key without its picture decides the open; the image
    // itself is never stored and never counted.
    if (doc) {
        EXPECT_EQ(doc->images().entryCount(), 0);
        EXPECT_TRUE(doc->ImageBytes(QStringLiteral("pic.png")).isEmpty());
    } else {
        EXPECT_EQ(boxes(), QStringList{cannotOpen(file("broken-image.qmk"))});
    }
}

TEST_F(StudioDocTest, BadFilesDoNotOpen)
{
    ASSERT_TRUE(saveAs(m_doc, file("good.qmk")));
    const QByteArray good = readBytes(file("good.qmk"));
    ASSERT_FALSE(good.isEmpty());
    QByteArray garbled = good;
    // From a third of the way in, each seventh byte is changed: for 300 bytes these are 100, 107,
    // 114 and so on. XOR with a value other than zero alters each byte it touches, so the damage
    // is certain and the same for the same input.
    for (qsizetype i = garbled.size() / 3; i < garbled.size(); i += 7)
        garbled[i] = char(garbled[i] ^ 0x5A);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty.qmk", QByteArray()},
        {"truncated.qmk", good.left(good.size() / 2)},
        {"garbled.qmk", garbled},
        {"text.qmk", QByteArray("ARV=1.0\r\n")},
    };
    // Counted before the failures, as a failed open must not leave a half-made document behind in
    // the template.
    const std::size_t documents = docTemplate().documents().size();
    for (const Case& c : cases) {
        writeBytes(file(c.name), c.bytes);
        m_world.presenter.boxes.clear();
        EXPECT_EQ(open(file(c.name)), nullptr) << c.name;
        // Comparing the whole list also makes sure that the user is told once and not several
        // times for one failure.
        EXPECT_EQ(boxes(), QStringList{cannotOpen(file(c.name))}) << c.name;
        EXPECT_EQ(docTemplate().documents().size(), documents) << c.name;
    }

    // A missing file: the framework's message with the system's text.
    m_world.presenter.boxes.clear();
    EXPECT_EQ(open(file("missing.qmk")), nullptr);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].startsWith(u"Failed to open document.")) << boxes()[0].toStdString();
    EXPECT_TRUE(boxes()[0].contains(u"No such file")) << boxes()[0].toStdString();
    EXPECT_EQ(docTemplate().documents().size(), documents);
}

TEST_F(StudioDocTest, AnXmlFileWithABadNodeFailsTheImport)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";
    // The root is written twice with the id "_1", once inside <root> and once among the nodes. The
    // good file has this too and imports, so it is not what makes the bad one fail.
    const std::string tree = declaration + "<arbrix>\r\n<header><title>T</title></header>\r\n"
                                           "<globalprops><caption>C</caption></globalprops>\r\n"
                                           "<root><node id = \"_1\" text=\"R\" /></root>\r\n"
                                           "<node id = \"_1\" text=\"R\" />\r\n";
    const std::string links = "<link parentref = \"_1\" childref = \"_2\" />\r\n</arbrix>\r\n";
    // The two files differ in one line: the bad one has a second node with the id "_2". That
    // repeated id is therefore the cause of the failure.
    writeBytes(file("fine.qmf"),
               QByteArray::fromStdString(tree + "<node id = \"_2\" text=\"A\" />\r\n" + links));
    writeBytes(file("bad.qmf"), QByteArray::fromStdString(tree +
                                                          "<node id = \"_2\" text=\"A\" />\r\n"
                                                          "<node id = \"_2\" text=\"B\" />\r\n" +
                                                          links));
    // ImportXmlFile() returns 1 for success and 0 for failure. The root and one child make the two
    // nodes in the status text.
    EXPECT_EQ(m_doc->ImportXmlFile(file("fine.qmf")), 1);
    EXPECT_EQ(statusText(m_doc), u"2 node(s)");
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();

    EXPECT_EQ(m_doc->ImportXmlFile(file("bad.qmf")), 0);
    EXPECT_EQ(boxes(), QStringList{cannotOpen(file("bad.qmf"))});
}

TEST_F(StudioDocTest, ExportAsksPerExistingFileUntilApplyToAll)
{
    const NodeId r = root(m_doc);
    const char* names[] = {"a.png", "b.png", "c.png"};
    const QRgb colours[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
    for (int i = 0; i < 3; ++i) {
        const NodeId n = addChild(m_doc, r, names[i]);
        ASSERT_EQ(m_doc->AddImageBytes(QString::fromUtf8(names[i]), pictureFile(colours[i]), {}),
                  QString::fromUtf8(names[i]));
        setKey(m_doc, n, true, QString::fromUtf8(names[i]));
    }
    const QString folder = file("export");
    QDir().mkpath(folder);
    for (const char* n : names)
        writeBytes(folder + u'/' + QString::fromUtf8(n), QByteArray("old"));

    QStringList asked;
    // The two answers in turn: a.png is not replaced and the question comes again; b.png is
    // replaced and the answer applies to the rest. So c.png is replaced without a question, and
    // three existing files lead to two prompts.
    std::vector<qm::studio::ExportReplaceAnswer> answers = {{false, false}, {true, true}};
    // Takes the place of the dialog, so the export can run without a user. It notes the text and
    // uses up the answers from the front.
    m_doc->setExportReplacePrompt([&](const QString& text) {
        asked << text;
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    ASSERT_TRUE(m_doc->ExportFiles(folder + QStringLiteral("/tree.qmf")));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], QStringLiteral("The file %1 already exists. Do you want to replace it?")
                            .arg(folder + QStringLiteral("/a.png")));
    EXPECT_EQ(readBytes(folder + QStringLiteral("/a.png")), QByteArray("old"));
    for (const char* n : {"b.png", "c.png"}) {
        QImage back;
        // The exported pictures are JPEG data even though their names end in ".png". The format is
        // therefore named when loading.
        ASSERT_TRUE(back.loadFromData(readBytes(folder + u'/' + QString::fromUtf8(n)), "JPEG"))
            << n;
        EXPECT_EQ(back.size(), QSize(8, 6));
    }
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/tree.qmf")));

    // The exported tree imports again with its images from beside it.
    const QString fresh = file("fresh");
    QDir().mkpath(fresh);
    m_doc->setExportReplacePrompt([&](const QString& text) -> qm::studio::ExportReplaceAnswer {
        ADD_FAILURE() << text.toStdString(); // nothing to replace: nothing asked
        return {};
    });
    ASSERT_TRUE(m_doc->ExportFiles(fresh + QStringLiteral("/tree.qmf")));
    CQuillmapDoc* imported = newDocument();
    ASSERT_NE(imported, nullptr);
    ASSERT_EQ(imported->ImportXmlFile(fresh + QStringLiteral("/tree.qmf")), 1)
        << boxes().join(u'|').toStdString();
    EXPECT_EQ(statusText(imported), u"4 node(s)");
    EXPECT_EQ(imported->images().entryCount(), 3);
    // The import takes the file's bytes as they are. The new document thus holds the JPEG from the
    // export and not the picture that was first added, so the comparison is with the exported
    // file.
    EXPECT_EQ(imported->ImageBytes(QStringLiteral("c.png")),
              readBytes(fresh + QStringLiteral("/c.png")));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
}

TEST_F(StudioDocTest, ExportedImagesKeepTheirTransparentPartsLight)
{
    // An icon and a thumbnail: clear at the corners, opaque red in the middle, half-clear blue
    // in between. JPEG has no alpha: what was clear must come back as the page behind it (white),
    // not as a black square.
    QImage picture(16, 16, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before the shapes are drawn over it.
    picture.fill(Qt::transparent);
    // Pixels 4 to 11 form an 8 by 8 square. The next loop then paints 6 to 9 of it red, which
    // leaves a ring of half-clear blue two pixels wide.
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            picture.setPixel(x, y, qRgba(0, 0, 255, 128));
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x)
            picture.setPixel(x, y, qRgba(255, 0, 0, 255));
    QByteArray png;
    {
        // The braces end the buffer's life, and with it the writing, before `png` is used as the
        // picture's bytes.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    const NodeId r = root(m_doc);
    const NodeId n = addChild(m_doc, r, "clear");
    // The same bytes under two names stay two pictures. One is used as an icon and the other as a
    // thumbnail, so both ways through the export are covered.
    for (const char* name : {"icon.png", "thumb.png"}) {
        const QString k = QString::fromUtf8(name);
        ASSERT_EQ(m_doc->AddImageBytes(k, png, {}), k);
    }
    setKey(m_doc, n, true, QStringLiteral("icon.png"));
    setKey(m_doc, n, false, QStringLiteral("thumb.png"));

    const QString folder = file("transparent");
    QDir().mkpath(folder);
    ASSERT_TRUE(m_doc->ExportFiles(folder + QStringLiteral("/tree.qmf")));
    CQuillmapDoc* imported = newDocument();
    ASSERT_NE(imported, nullptr);
    ASSERT_EQ(imported->ImportXmlFile(folder + QStringLiteral("/tree.qmf")), 1)
        << boxes().join(u'|').toStdString();

    struct Pixel {
        const char* where;
        QPoint at;
        QRgb expected;
    };
    // The blue was worked out by hand: alpha 128 over white leaves 255 - 128 = 127 of the page, so
    // red and green come to 127 and blue to 128 + 127 = 255. The two clear points are the page
    // itself, and the red is opaque and stays as it was.
    const Pixel pixels[] = {
        {"clear corner", {0, 0}, qRgb(255, 255, 255)},
        {"clear edge", {15, 8}, qRgb(255, 255, 255)},
        {"half-clear blue", {5, 5}, qRgb(127, 127, 255)},
        {"opaque red", {8, 8}, qRgb(255, 0, 0)},
    };
    for (const char* name : {"icon.png", "thumb.png"}) {
        SCOPED_TRACE(name);
        QImage back;
        ASSERT_TRUE(back.loadFromData(imported->ImageBytes(QString::fromUtf8(name)), "JPEG"));
        ASSERT_EQ(back.size(), QSize(16, 16));
        for (const Pixel& p : pixels) {
            // With a tolerance of 24, a clear pixel may fall to 231 per channel at the lowest. A
            // black one, at 0, can't pass.
            const QRgb got = back.pixel(p.at);
            // JPEG is lossy, most of all where colours meet: each channel near what it was
            // laid over white, far from the black a lost alpha gives.
            EXPECT_NEAR(qRed(got), qRed(p.expected), 24) << p.where;
            EXPECT_NEAR(qGreen(got), qGreen(p.expected), 24) << p.where;
            EXPECT_NEAR(qBlue(got), qBlue(p.expected), 24) << p.where;
        }
    }
}

// Every file below `root`, as paths relative to it, sorted.
QStringList filesBelow(const QString& root)
{
    // The search starts at the given folder and goes through its subfolders. Folders themselves
    // are left out, so empty ones don't appear in the result.
    QStringList found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.toStdString()))
        if (!entry.is_directory())
            found << QDir(root).relativeFilePath(QString::fromStdString(entry.path().string()));
    // The test world's own settings.
    found.removeIf([](const QString& f) {
        return f.startsWith(u"XDG_DATA_HOME/") || f.startsWith(u"registry/");
    });
    // The order in which a folder is listed is not defined. Sorting makes the list fit for
    // comparison with a fixed one.
    found.sort();
    return found;
}

// Image names come with files from elsewhere: a container's records and the clipboard's block.
// Whatever they name, a picture is kept under a plain file name and exported into the chosen
// folder and nowhere else.
TEST_F(StudioDocTest, ImageNamesFromAFileNeverWriteOutsideTheExportFolder)
{
    // A path only: the folder is not created here, and the test ends by checking that it still
    // doesn't exist.
    const QString outside = file("outside");
    // The names try different ways out: climbing with "..", an absolute path and a drive prefix.
    // These are cut to "climb.png", "absolute.png" and "drive.png". The last two end in "..",
    // which leaves no file name to use, and no file comes of them.
    const std::pair<std::u16string, QRgb> records[] = {
        {u"icons\\../../../outside/climb.png", qRgb(200, 0, 0)},
        {u"thumbnails\\" + outside.toStdU16String() + u"/absolute.png", qRgb(0, 200, 0)},
        {u"icons\\C:drive.png", qRgb(0, 0, 200)},
        {u"icons\\..", qRgb(200, 200, 0)},
        {u"thumbnails\\sub/..", qRgb(0, 200, 200)},
    };
    Payload payload;
    // The function is written and called on the spot: it saves an ordinary document and hands over
    // its path, from which only the tree text is kept. The records with the unusual names are put
    // in place of the real picture. It returns a value, so the checks inside it can't be the fatal
    // ones.
    payload.tree =
        readContainer([&] {
            const NodeId a = addChild(m_doc, root(m_doc), "a");
            EXPECT_EQ(m_doc->AddImageBytes(QStringLiteral("pic.png"), m_red, {}), u"pic.png");
            setKey(m_doc, a, true, QStringLiteral("pic.png"));
            EXPECT_TRUE(saveAs(m_doc, file("plain.qmk")));
            m_doc->onCloseDocument();
            return file("plain.qmk");
        }())
            .tree;
    for (const auto& [name, colour] : records)
        payload.images.emplace_back(name, pictureFile(colour).toStdString());
    writeContainer(file("hostile.qmk"), payload);
    CQuillmapDoc* doc = open(file("hostile.qmk"));
    ASSERT_NE(doc, nullptr) << boxes().join(u'|').toStdString();

    // The same names on the clipboard's block (no subtree, only image records).
    qm::studio::CImageBitsPacker packer;
    packer.AddImage(QStringLiteral("../../../outside/pasted.png"), pictureFile(qRgb(1, 1, 1)));
    packer.AddImage(outside + QStringLiteral("/pasted2.png"), pictureFile(qRgb(2, 2, 2)));
    packer.AddImage(QStringLiteral(".."), pictureFile(qRgb(3, 3, 3)));
    // The block opens with eight bytes, two 32-bit numbers: the length of the whole block and the
    // length of its image part. For 100 bytes of images they are 108 and 100. Equal but for the
    // header, they leave no room for a subtree.
    QByteArray block(8, '\0');
    const auto putU32 = [&block](int at, std::uint32_t v) {
        // Lowest byte first: 0x0102 is stored as 02 01 00 00.
        for (int i = 0; i < 4; ++i)
            block[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    putU32(0, std::uint32_t(8 + packer.bytes().size()));
    putU32(4, std::uint32_t(packer.bytes().size()));
    block += packer.bytes();
    doc->PasteStudioBlock(root(doc), 0, block, false);

    // Three levels deep on purpose. From here "../../../outside" leads exactly to the `outside`
    // folder in the scratch area, so a name that was followed would leave its file where the
    // checks look.
    const QString exportFolder = file("deep/er/export");
    QDir().mkpath(exportFolder);
    ASSERT_TRUE(doc->ExportFiles(exportFolder + QStringLiteral("/tree.qmf")));
    EXPECT_FALSE(QFileInfo::exists(outside));
    // Lists the whole scratch folder and not just the export, so a picture written to an
    // unexpected place inside it shows up as an extra entry.
    EXPECT_EQ(filesBelow(file("")),
              QStringList({QStringLiteral("deep/er/export/absolute.png"),
                           QStringLiteral("deep/er/export/climb.png"),
                           QStringLiteral("deep/er/export/drive.png"),
                           QStringLiteral("deep/er/export/pasted.png"),
                           QStringLiteral("deep/er/export/pasted2.png"),
                           QStringLiteral("deep/er/export/tree.qmf"), QStringLiteral("hostile.qmk"),
                           QStringLiteral("plain.qmk")}));
    QStringList kept;
    // The stored names are checked as well as the exported files. The names found are collected so
    // that a failure shows which ones were there.
    for (const QString& name :
         {QStringLiteral("climb.png"), QStringLiteral("absolute.png"), QStringLiteral("drive.png"),
          QStringLiteral("pasted.png"), QStringLiteral("pasted2.png")})
        if (doc->images().Lookup(name))
            kept << name;
    EXPECT_EQ(kept.size(), 5) << kept.join(u',').toStdString();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
}

// An XML tree file names its pictures' files: only regular files inside its folder are read,
// never a device, a FIFO, a file beyond the size limit or one outside the folder (also through
// a link); a picture in a folder below it is read.
TEST_F(StudioDocTest, AnXmlImportReadsOnlyRegularPictureFilesInsideTheTreesFolder)
{
    const QString folder = file("tree");
    QDir().mkpath(folder + QStringLiteral("/pics"));
    // Lies beside the tree's folder and not in it. It is a real picture, so if it were read it
    // would be stored and the count at the end would show it.
    writeBytes(file("secret.png"), pictureFile(qRgb(1, 2, 3)));
    writeBytes(folder + QStringLiteral("/pics/good.png"), pictureFile(qRgb(9, 9, 9)));
    // Opening a FIFO for reading normally waits for a writer, and there is none. An import that
    // tried it would hang.
    ASSERT_EQ(::mkfifo((folder + QStringLiteral("/fifo.png")).toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(file("secret.png"), folder + QStringLiteral("/link.png")));
    {
        QFile big(folder + QStringLiteral("/big.png"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // The file begins with a real picture, so its contents alone are no reason to refuse it.
        // Its size, 67,108,865 bytes, is one more than 64 times 2 to the 20th.
        big.write(pictureFile(qRgb(5, 5, 5)));
        ASSERT_TRUE(big.resize((qint64{64} << 20) + 1)); // sparse: no disk taken
    }
    // Eight names, of which "pics\good.png" alone may be read; it also shows that a backslash
    // parts folders. The last one goes into the tree's folder and out again, so looking at how a
    // name starts is not enough. Extra ".." steps at the file system's root stay there, so the
    // long one reaches /dev/zero from any usual depth.
    const char* const named[] = {
        "../secret.png",  "../../../../../../../../../../../../dev/zero",
        "/dev/zero",      "fifo.png",
        "link.png",       "big.png",
        "pics\\good.png", "../tree/../secret.png",
    };
    // A tree whose nodes use placeholders as thumbnails, exported, then pointed at the names.
    const NodeId r = root(m_doc);
    for (int i = 0; i < int(std::size(named)); ++i) {
        const QString placeholder = QStringLiteral("p%1.png").arg(i);
        ASSERT_EQ(m_doc->AddImageBytes(placeholder, pictureFile(qRgb(i, 0, 0)), {}), placeholder);
        setKey(m_doc, addChild(m_doc, r, "n"), false, placeholder);
    }
    const QString exported = file("made");
    QDir().mkpath(exported);
    ASSERT_TRUE(m_doc->ExportFiles(exported + QStringLiteral("/tree.qmf")));
    QString text = QString::fromUtf8(readBytes(exported + QStringLiteral("/tree.qmf")));
    for (int i = 0; i < int(std::size(named)); ++i) {
        // The quotation marks are part of what is searched for, so a placeholder is matched as a
        // complete attribute value and never as a piece of another name.
        const QString placeholder = QStringLiteral("\"p%1.png\"").arg(i);
        ASSERT_TRUE(text.contains(placeholder)) << placeholder.toStdString();
        text.replace(placeholder, u'"' + QString::fromUtf8(named[i]) + u'"');
    }
    // Goes into the folder with the prepared files, while the placeholder pictures stay behind in
    // "made". The import thus can't find a picture under its old name.
    writeBytes(folder + QStringLiteral("/tree.qmf"), text.toUtf8());

    CQuillmapDoc* imported = newDocument();
    ASSERT_NE(imported, nullptr);
    // Pictures that are refused don't fail the import: the tree comes in without them and no
    // message is asked for here.
    ASSERT_EQ(imported->ImportXmlFile(folder + QStringLiteral("/tree.qmf")), 1)
        << boxes().join(u'|').toStdString();
    EXPECT_EQ(imported->images().entryCount(), 1);
    // Kept under its bare file name, without the "pics" folder.
    EXPECT_EQ(imported->ImageBytes(QStringLiteral("good.png")), pictureFile(qRgb(9, 9, 9)));
    EXPECT_TRUE(imported->ImageBytes(QStringLiteral("secret.png")).isEmpty());
}

// The picture export writes through the atomic save: a FIFO in a picture's place stays, a link
// in its place is not written through, and each picture not exported is named with its reason.
TEST_F(StudioDocTest, ExportReplacesNoSpecialFileAndNamesEachPictureNotExported)
{
    QByteArray wide;
    {
        // One pixel wider than the 65535 a JPEG file can hold. PNG has room for it, so the picture
        // can be added to the document and fails only when it is exported.
        QImage image(65536, 1, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&wide);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    // The good picture stands last, so the test also shows that the three refused ones don't stop
    // the export.
    const std::pair<const char*, QByteArray> pictures[] = {
        {"fifo.png", m_red}, {"link.png", m_blue}, {"wide.png", wide}, {"fine.png", m_red}};
    for (const auto& [name, bytes] : pictures) {
        ASSERT_EQ(m_doc->AddImageBytes(QString::fromUtf8(name), bytes, {}),
                  QString::fromUtf8(name));
        setKey(m_doc, addChild(m_doc, root(m_doc), name), true, QString::fromUtf8(name));
    }
    const QString folder = file("export");
    QDir().mkpath(folder);
    const QString fifo = folder + QStringLiteral("/fifo.png");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    writeBytes(file("elsewhere.png"), QByteArray("old"));
    ASSERT_TRUE(QFile::link(file("elsewhere.png"), folder + QStringLiteral("/link.png")));
    // Agrees to replace everything. If a file is still left alone, that is the export's own
    // decision and not the user's.
    m_doc->setExportReplacePrompt([](const QString&) -> qm::studio::ExportReplaceAnswer {
        return {true, true};
    });

    // The export as a whole succeeds even though three pictures are left out. The message box is
    // how the user learns of them.
    ASSERT_TRUE(m_doc->ExportFiles(folder + QStringLiteral("/tree.qmf")));
    struct stat st {};
    // lstat() reports on the entry itself and doesn't follow links, so it shows what is really in
    // the picture's place.
    ASSERT_EQ(::lstat(fifo.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(readBytes(file("elsewhere.png")), QByteArray("old"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/link.png")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/wide.png")));
    EXPECT_TRUE(QImage(folder + QStringLiteral("/fine.png")).size() == QSize(8, 6));
    // One box for the three pictures together, in the order in which they were added. arg() fills
    // in each "%1", so the folder is given once.
    EXPECT_EQ(boxes(),
              QStringList{QStringLiteral("These pictures were not exported:\n"
                                         "%1/fifo.png: a device, FIFO or socket is in its place\n"
                                         "%1/link.png: a link to another file is in its place\n"
                                         "%1/wide.png: a side is longer than 65535 pixels, more "
                                         "than a JPEG file can hold")
                              .arg(folder)});
}

TEST_F(StudioDocTest, ReplaceDialogReportsTheCheckBoxWithEitherButton)
{
    for (int button : {plat::appfw::IDOK, plat::appfw::IDCANCEL}) {
        qm::studio::CExportReplaceDlg dialog(QStringLiteral("Replace?"));
        // doModal() does not return until the dialog closes, so the clicks are queued beforehand
        // and run once its event loop has started.
        QTimer::singleShot(0, &dialog, [&] {
            // The check box is looked for by its object name first and by its label if that finds
            // nothing.
            auto* box = dialog.findChild<QAbstractButton*>(QStringLiteral("1229"));
            if (!box)
                for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
                    if (b->text() == u"Apply To All")
                        box = b;
            ASSERT_NE(box, nullptr);
            // The box is ticked before the button is clicked, as the click ends the dialog. "Yes"
            // stands for IDOK and "No" for IDCANCEL.
            box->setChecked(true);
            for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
                if (b->text() == (button == plat::appfw::IDOK ? u"Yes" : u"No"))
                    b->click();
        });
        EXPECT_EQ(dialog.doModal(), button);
        // The tick counts with "No" too. That is how a user can refuse to replace the remaining
        // files with one answer.
        EXPECT_EQ(dialog.m_applyToAll, 1);
    }
}

TEST_F(StudioDocTest, AFailedSaveLeavesTheFileAndTheModifiedFlag)
{
    // A folder nobody may write: the file that was saved there stays as it was.
    const QString folder = file("locked");
    QDir().mkpath(folder);
    ASSERT_TRUE(saveAs(m_doc, folder + QStringLiteral("/tree.qmk")));
    const QByteArray saved = readBytes(folder + QStringLiteral("/tree.qmk"));
    // The tree now differs from the file. If a failed save did write, the comparison with `saved`
    // would show it.
    addChild(m_doc, root(m_doc), "new");
    markEdited(m_doc);
    ::chmod(folder.toLocal8Bit().constData(), 0555);
    const bool folderLocked =
        !QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly); // root writes anyway
    struct Case {
        QString path;
    };
    // New files can't be made in /proc/self by any user, so this target fails for root as well.
    // The locked folder is added only if the probe showed that its permissions hold.
    std::vector<QString> targets = {QStringLiteral("/proc/self/tree.qmk")};
    if (folderLocked)
        targets.push_back(folder + QStringLiteral("/tree.qmk"));
    // Each failure says what the system said, with the file.
    for (const QString& target : targets) {
        m_world.presenter.boxes.clear();
        // The document has shown its message by the time it throws, and the exception tells the
        // caller to stop. Both are checked, and so is that the flag remains set for another try.
        EXPECT_THROW(m_doc->doSave(target), plat::appfw::UserException) << target.toStdString();
        const QString reason = target.startsWith(u"/proc/")
                                   ? QStringLiteral("No such file or directory")
                                   : QStringLiteral("Permission denied");
        EXPECT_EQ(boxes(), QStringList{target + QStringLiteral(" could not be saved.\n") + reason});
        EXPECT_TRUE(m_doc->isModified());
    }
    ::chmod(folder.toLocal8Bit().constData(), 0755);
    // The probe exists only if the folder could be written to after all. It is removed so that the
    // listing below isn't upset by it.
    QFile::remove(folder + QStringLiteral("/probe"));
    EXPECT_EQ(readBytes(folder + QStringLiteral("/tree.qmk")), saved);
    // Hidden files are listed too, so a temporary file left by a failed save would be noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("tree.qmk")});

    // A full disk (no file may grow past 64 bytes) fails the save over the same file half-way.
    m_world.presenter.boxes.clear();
    {
        // Makes sure that the limit will really be met. With a container of 64 bytes or fewer the
        // save could succeed and the test would prove nothing.
        ASSERT_GT(saved.size(), 64);
        qmtest::FileSizeLimit full(64);
        EXPECT_THROW(m_doc->doSave(folder + QStringLiteral("/tree.qmk")),
                     plat::appfw::UserException);
    }
    EXPECT_EQ(boxes(),
              QStringList{folder + QStringLiteral("/tree.qmk could not be saved.\n"
                                                  "Error writing the file. File too large")});
    EXPECT_TRUE(m_doc->isModified());
    // The old contents are complete, though the new ones broke off part of the way. The file is
    // not written over in place.
    EXPECT_EQ(readBytes(folder + QStringLiteral("/tree.qmk")), saved);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("tree.qmk")});
}

TEST_F(StudioDocTest, SendMailSavesFirst)
{
    // No "xdg-email" on the path: the mail names the file for the user to attach.
    qmtest::EnvVar path("PATH", m_world.scratch().path().string());
    m_world.launcher.requests.clear(); // the start-up's own
    m_world.presenter.boxAnswers = {plat::appfw::IDNO};
    m_doc->OnSendMail();
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("You must save your Quillmap before mailing "
                                                  "it.  Would you like to save it now?")});
    // Answering "No" ends the command: no save and no mail.
    EXPECT_TRUE(m_world.launcher.requests.empty());

    m_world.presenter.boxAnswers = {plat::appfw::IDYES};
    // Saving asks for a name, as the document has none yet. The answer "mail" becomes "mail.qmk",
    // and this name without its folder is what the message text mentions.
    m_world.presenter.fileAnswers = {file("mail")};
    m_doc->OnSendMail();
    EXPECT_TRUE(QFile::exists(file("mail.qmk"))) << boxes().join(u'|').toStdString();
    ASSERT_EQ(m_world.launcher.requests.size(), 1u);
    const QString url = m_world.launcher.requests[0].target;
    // Checked in its encoded form, where %20 is a blank and %27 an apostrophe. Only the beginning
    // is compared, so what follows the text is left open.
    EXPECT_TRUE(url.startsWith(QStringLiteral(
        "mailto:?subject=Neat%20new%20way%20to%20see%20information%21&body=%5BDon%27t%20forget%20"
        "to%20attach%20mail.qmk%5D.I%20think%20you%27ll%20like%20this%20information%20map.")))
        << url.toStdString();
}

TEST_F(StudioDocTest, RemoveDuplicateIsForOneSelectedNodeOfSeveralParents)
{
    const NodeId r = root(m_doc);
    const NodeId a = addChild(m_doc, r, "a");
    const NodeId b = addChild(m_doc, r, "b");
    arbrix::LinkId link = 0;
    // Gives `b` a second parent beside the root. It is the one node here that has a duplicate to
    // remove.
    ASSERT_EQ(m_doc->graph()->AddLink(a, b, &link), S_OK);
    auto control = ComPtr<IDispatch>(m_doc->arx()->dispatch()).as<arbrix::IArX>();
    struct Case {
        const char* name;
        NodeId current;
        std::vector<NodeId> selected;
        bool enabled;
    };
    // One case differs from the working one in the selection alone: its current node has two
    // parents, but two nodes are selected, and the command stays off.
    const Case cases[] = {
        {"no current node", 0, {b}, false},
        {"the root", r, {r}, false},
        {"one parent", a, {a}, false},
        {"two parents", b, {b}, true},
        {"two parents among two selected", b, {a, b}, false},
    };
    for (const Case& c : cases) {
        // Selecting is done by toggling, so a node left over from the case before would be
        // switched off and not on.
        control->ClearSelection();
        for (NodeId n : c.selected)
            control->ToggleSelection(n);
        // The current node is given with the parent it is seen under: `a` for the node with two
        // parents and the root for the others.
        m_doc->SetCurrentNode(c.current, c.current == b ? a : r, false, false);
        plat::appfw::CmdUI ui(qm::studio::kCmdRemoveDuplicate);
        m_doc->OnUpdateRemoveDuplicate(ui);
        EXPECT_EQ(ui.isEnabled(), c.enabled) << c.name;
    }
}

// Texts in any script are kept by the save: the document's file holds them all, and closing
// loses nothing.
TEST_F(StudioDocTest, TextsInAnyScriptSurviveSaveAndReopen)
{
    buildTree(m_doc);
    std::u16string longText;
    // The literal has eight characters, so the index modulo 8 never reaches its terminator. They
    // mix Greek, Cyrillic, Chinese, accented and plain Latin, a blank and Hebrew, and take one to
    // three bytes each in UTF-8.
    for (int i = 0; i < 10000; ++i)
        longText.push_back(static_cast<char16_t>(u"\u03b1\u0436\u4e2d\u00e9xy \u05d0"[i % 8]));
    const NodeId r = root(m_doc);
    m_doc->data()->put_Text(r, Bstr(u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"));
    const NodeId cjk =
        addChild(m_doc, r, "\u6F22\u5B57, \u043a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430");
    // These two characters lie above U+FFFF and take two UTF-16 units each. A save that treated
    // units as whole characters would break them.
    m_doc->data()->put_ToolTipText(cjk, Bstr(u"\U0001F600 \U0001F372"));
    // Created without a text and then found again as the first child, to be given the text of
    // 10,000 characters directly, as addChild() takes UTF-8.
    addChild(m_doc, cjk, "");
    NodeId last = 0;
    m_doc->graph()->get_FirstChild(cjk, &last);
    m_doc->data()->put_Text(last, Bstr(longText));
    m_doc->graph()->CommitEdits();
    const std::string before = describe(m_doc);
    markEdited(m_doc);

    ASSERT_TRUE(saveAs(m_doc, file("scripts.qmk")));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
    EXPECT_FALSE(m_doc->isModified());
    m_doc->onCloseDocument();

    CQuillmapDoc* again = open(file("scripts.qmk"));
    ASSERT_NE(again, nullptr) << boxes().join(u'|').toStdString();
    EXPECT_EQ(describe(again), before);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
}

TEST_F(StudioDocTest, ImportXmlMakesAModifiedDocumentNamedAfterTheFile)
{
    addChild(m_doc, root(m_doc), "child");
    const QString folder = file("xml");
    QDir().mkpath(folder);
    // The name has two dots on purpose. Only the last part is the extension, so the title of the
    // imported document must be "my.tree" and not "my".
    ASSERT_TRUE(m_doc->ExportFiles(folder + QStringLiteral("/my.tree.qmf")));
    m_world.presenter.fileAnswers = {folder + QStringLiteral("/my.tree.qmf")};
    // Goes through the main frame's command router, as a menu choice would, and not straight to
    // ImportXmlFile(). The dialog's title and the new document's name come from this route.
    ASSERT_TRUE(m_app.mainFrame()->router().execute(qm::studio::kCmdImportXml));
    ASSERT_EQ(m_world.presenter.fileRequests.size(), 1u);
    EXPECT_EQ(m_world.presenter.fileRequests[0].title, u"Import QMF");
    // The newest document stands last in the template's list. The check after it makes sure that
    // the import made a new one and didn't fill the one that was open.
    auto* imported = dynamic_cast<CQuillmapDoc*>(docTemplate().documents().back());
    ASSERT_NE(imported, m_doc);
    EXPECT_EQ(imported->title(), u"my.tree");
    // The imported tree has no container file yet, so it has to count as unsaved.
    EXPECT_TRUE(imported->isModified());
    EXPECT_EQ(statusText(imported), u"2 node(s)");
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'|').toStdString();
}

// Without the access module nothing is read or written, and the user is told.
class StudioDocWithoutAccessTest : public testing::Test {
protected:
    // The same members as in the main fixture except for the access classes. Those are what open
    // and save need, so both must fail here while the control and the application work as usual.
    qmtest::StudioWorld m_world;
    qmtest::ControlClasses m_classes{true};
    qmtest::Args m_args{{QStringLiteral("--no-splash")}};
    qm::studio::CQuillmapStudioApp m_app{m_args.argc, m_args.argv()};
};

TEST_F(StudioDocWithoutAccessTest, OpenAndSaveReportTheFailure)
{
    ASSERT_TRUE(m_app.initInstance());
    auto& t = *m_app.docTemplates().front();
    auto* doc = dynamic_cast<CQuillmapDoc*>(t.openDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    const QString path = QString::fromStdString((m_world.scratch().path() / "some.qmk").string());
    writeBytes(path, QByteArray("anything"));
    // Calls the save step itself with a path. Here the failure comes back as false together with
    // the message box.
    EXPECT_FALSE(doc->onSaveDocument(path));
    EXPECT_EQ(m_world.boxTexts(),
              QStringList{QStringLiteral("The operation failed. Internal Application Error.")});
    m_world.presenter.boxes.clear();
    EXPECT_EQ(t.openDocumentFile(path), nullptr);
    EXPECT_EQ(m_world.boxTexts(),
              QStringList{
                  QStringLiteral("Invalid FIle Format. The file %1 can not be opened.").arg(path)});
    // Neither the failed save nor the failed open has touched the file that was already there.
    EXPECT_EQ(readBytes(path), QByteArray("anything"));
    t.closeAllDocuments();
    m_app.exitInstance();
}

} // namespace
