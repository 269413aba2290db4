// SPDX-License-Identifier: MIT
// The import of delimited files on a real studio: the wizard's pages, refusals and settings, and
// the import of relationship and level trees with their logs, undo and redo.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/graphbulk.h"
#include "hostcommon/comcalls.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/fs/systemerror.h"
#include "platform/ui/desktop.h"
#include "studio/app/docinternal.h"
#include "studio/app/importcomponent.h"
#include "studio/dialogs/importwizard.h"
#include "studio/data/delimitedfilereader.h"
#include "studio/data/imagecollection.h"
#include "studio/data/settings.h"
#include "studio/dialogs/progressdlg.h"
#include "studio/app/undomanager.h"
#include "studio/app/view.h"
#include "studio/res/ids.h"
#include "tests/studio/studiosession.h"
#include "tests/studio/treedump.h"
#include "tools/qm-dump/dump.h"

namespace {

namespace fs = std::filesystem;
using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::Variant;
using qm::studio::CImportComponent;
using qm::studio::CImportWizardDlg;
using qm::studio::CQuillmapDoc;
using qm::studio::ImportChoices;

QString q(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

// Calls fn(node, parent, x, y, visible) for each node the graph reaches from its root, breadth
// first, with its parent (0 for the root) and where the view draws it under that parent.
template <typename Fn>
void forEachPlace(CQuillmapDoc* doc, qm::studio::CQuillmapView* view, Fn&& fn)
{
    arbrix::IArGraph2* g = doc->graph();
    NodeId root = 0;
    checkHr(g->get_Root(&root));
    std::vector<std::pair<NodeId, NodeId>> queue{{root, 0}};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto [node, parent] = queue[i];
        float x = 0, y = 0;
        bool visible = false;
        view->arx().GetNodePosition(LONG(node), &x, &y, &visible,
                                    parent ? Variant(LONG(parent)) : Variant::missing());
        fn(node, parent, x, y, visible);
        NodeId child = 0;
        g->get_FirstChild(node, &child);
        for (; child; g->get_NextChild(node, child, &child))
            queue.push_back({child, node});
    }
}

class StudioImportTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        dir = s.world.scratch().path() / "in";
        fs::create_directories(dir);
        fs::copy(fs::path(QM_SOURCE_DIR) / "tests/data/import", dir,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const fs::path palettes = s.world.scratch().path() / "data/color-palettes";
        fs::create_directories(palettes);
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "data/color-palettes/Web Named.qmp",
                      palettes / "Web Named.qmp");
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "data/color-palettes/Greys.qmp",
                      palettes / "Greys.qmp");
    }

    QString text(NodeId node)
    {
        Bstr t;
        s.doc->data()->get_Text(node, &t);
        return QString::fromUtf16(t.c_str(), qsizetype(t.length()));
    }
    // The tree below `node`, one line per node: its text, fill colour, quantity in percent and
    // thumbnail, indented by depth.
    void outline(NodeId node, int depth, QString& out)
    {
        arbrix::IArGraph2* g = s.doc->graph();
        arbrix::IArDataStandard* d = s.doc->data();
        NodeId child = 0;
        g->get_FirstChild(node, &child);
        while (child) {
            OLE_COLOR fill = 0;
            double quantity = 0;
            Variant thumb{Bstr()};
            d->get_FillColor(child, &fill);
            d->get_QuantityValue(child, &quantity);
            d->get_Thumbnail(child, &thumb);
            out += QString(depth * 2, QLatin1Char(' ')) + text(child) +
                   QStringLiteral(" %1 q%2")
                       .arg(fill, 8, 16, QLatin1Char('0'))
                       .arg(std::lround(quantity * 100));
            const QString image = qm::studio::internal::imageKeyText(thumb);
            if (!image.isEmpty())
                out += QStringLiteral(" [") + image + QLatin1Char(']');
            out += QLatin1Char('\n');
            outline(child, depth + 1, out);
            g->get_NextChild(node, child, &child);
        }
    }
    // The outline of the root's children (the root itself first with `withRoot`).
    QString tree(bool withRoot = false)
    {
        QString out;
        const NodeId root = s.root();
        if (withRoot)
            out = text(root) + QLatin1Char('\n');
        outline(root, withRoot ? 1 : 0, out);
        return out;
    }
    // The texts of the boxes shown, less those of panes that check their fields as the focus
    // leaves them.
    QStringList boxes()
    {
        QStringList texts = s.world.boxTexts();
        texts.removeAll(plat::appfw::loadString(335));
        texts.removeAll(plat::appfw::loadString(338));
        return texts;
    }
    QString log(const QString& file)
    {
        QFile f(CImportComponent::LogPath(file));
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("(no log)");
        return QString::fromUtf8(f.readAll()).replace(q(dir), QStringLiteral("<dir>"));
    }
    // The control as qm-dump describes it, a node a line (with the nodes' ids when `ids`).
    QString dump(bool ids)
    {
        QJsonObject tree = qm::dump::describeControl(s.doc->SnapshotControl(), ids);
        QString out;
        for (const auto& node : tree[QStringLiteral("nodes")].toArray())
            out +=
                QString::fromUtf8(QJsonDocument(node.toObject()).toJson(QJsonDocument::Compact)) +
                QLatin1Char('\n');
        tree.remove(QStringLiteral("nodes"));
        return out + QString::fromUtf8(QJsonDocument(tree).toJson(QJsonDocument::Compact)) +
               QLatin1Char('\n');
    }
    // The document's colours in the table's order and its images in the list's, each with its
    // uses.
    QString uses()
    {
        QString out;
        const qm::studio::ColorPalettes& colors = s.doc->colors();
        for (int i = 0; i < colors.count(); ++i)
            out += QStringLiteral("%1:%2 ")
                       .arg(colors.at(i).color, 8, 16, QLatin1Char('0'))
                       .arg(colors.at(i).useCount);
        qm::studio::CImageCollection& images = s.doc->images();
        for (int i = 0; i < images.GetCount(); ++i)
            out += images.GetAt(i)->name() + QLatin1Char(':') +
                   QString::number(images.GetAt(i)->useCount()) + QLatin1Char(' ');
        return out;
    }
    // The tree with its ids as far as snapshot text keeps it, quantities at the text's two
    // decimals.
    QString keptDump()
    {
        QString out = qmtest::snapshotDump(s.doc->SnapshotControl(), true);
        static const QRegularExpression quantity(QStringLiteral("\"QuantityValue\":([-0-9.e]+)"));
        QString kept;
        qsizetype from = 0;
        for (auto it = quantity.globalMatch(out); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            kept += out.mid(from, m.capturedStart(1) - from) +
                    QString::number(m.captured(1).toDouble(), 'f', 2);
            from = m.capturedEnd(1);
        }
        return kept + out.mid(from);
    }
    // `text` against the golden file `name`, byte for byte.
    static void expectGolden(const QString& text, const std::string& name)
    {
        const fs::path path = fs::path(QM_SOURCE_DIR) / "tests/data/import/golden" / name;
        QFile file(q(path));
        if (qEnvironmentVariableIsSet("QM_UPDATE_GOLDEN")) {
            fs::create_directories(path.parent_path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
            return;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        EXPECT_EQ(text.toUtf8().toStdString(), file.readAll().toStdString()) << path;
    }
    void import(const ImportChoices& c)
    {
        CImportComponent component;
        component.Apply(*s.doc, c);
        component.Import();
    }
    // A relationship tree read from `file`: each line's child in column 1, its parent in 2.
    ImportChoices relationship(const fs::path& file)
    {
        ImportChoices c;
        c.file = q(file);
        c.treeType = 1;
        c.childCol = 1;
        c.parentCol = 2;
        return c;
    }
    static void write(const fs::path& file, const QByteArray& bytes)
    {
        QFile f(q(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ImportChoices orgChart(const char* name = "orgchart.csv")
    {
        ImportChoices c;
        c.file = q(dir / name);
        c.hasHeader = true;
        c.treeType = 1;
        c.childCol = 1;
        c.parentCol = 2;
        c.nodeCol = 3;
        c.tooltipCol = 4;
        c.quantityCol = 5;
        c.nodeClrCol = 6;
        c.thumbnailCol = 7;
        return c;
    }

    qmtest::StudioSession s;
    fs::path dir;
};

// ---- the import

// Each data file imported under the root (the catalogue beside an older child), its tree and log
// against the golden files of tests/data/import/golden (QM_UPDATE_GOLDEN=1 writes them afresh);
// Undo and Redo bring back the trees before and after it with their ids, as far as the steps'
// snapshot text keeps them.
struct GoldenRow {
    const char* file;
    bool besideOld;
};

class StudioImportGolden : public StudioImportTest,
                           public testing::WithParamInterface<GoldenRow> {};

TEST_P(StudioImportGolden, TreeAndLogMatchTheGoldenFilesAndUndoRedoKeepIds)
{
    const GoldenRow& row = GetParam();
    const NodeId root = s.root();
    if (row.besideOld) {
        NodeId old = 0;
        s.doc->graph()->AddChild(root, Variant(), &old);
        s.doc->data()->put_Text(old, Bstr(u"old"));
    }
    s.doc->SetCurrentNode(root, 0, true, true);
    const QString before = keptDump();
    ImportChoices c = orgChart(row.file);
    if (QString::fromUtf8(row.file).endsWith(QStringLiteral(".txt"))) {
        c = ImportChoices();
        c.file = q(dir / row.file);
        c.format = 1;
        c.levelCol[0] = 1;
        c.levelCol[1] = 2;
        c.levelCol[2] = 3;
        c.quantityCol = 4;
    }
    import(c);
    const QString imported = keptDump();
    expectGolden(dump(false), std::string(row.file) + ".dump");
    expectGolden(log(c.file), std::string(row.file) + ".log");
    EXPECT_EQ(s.item(57643), QStringLiteral("&Undo Import\tCtrl+Z"));
    ASSERT_TRUE(s.frame->router().execute(57643));
    EXPECT_EQ(keptDump(), before);
    ASSERT_TRUE(s.frame->router().execute(57644));
    EXPECT_EQ(keptDump(), imported);
}

INSTANTIATE_TEST_SUITE_P(DataFiles, StudioImportGolden,
                         testing::Values(GoldenRow{"orgchart.csv", false},
                                         GoldenRow{"orgchart-utf16.csv", false},
                                         GoldenRow{"catalogue.txt", true}),
                         [](const testing::TestParamInfo<GoldenRow>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Bad input, a row a file of id, parent, quantity (bounds 0 and 100), thumbnail and icon columns:
// the tree and log it leaves, one Undo step that brings back the dump before it byte for byte.
TEST_F(StudioImportTest, BadInputIsLoggedAndTheImportGoesOn)
{
    write(dir / "bad.png", "not a picture");
    struct Row {
        const char* name;
        const char* bytes;
        const char* log; // less its first line
        const char* tree;
    } rows[] = {
        {"links both ways: the second move is refused, B stays under the target", "A,B\nB,A\n",
         "Error while adding a link between  A and  B: Cyclic Orphan sub tree is not allowed.\n"
         "Imported 2 lines of data. Some warnings were generated.\n",
         "B q0\n  A q0\n"},
        {"its own parent", "A,A\n",
         "Error while adding a link between  A and  A: Invalid Node ID\n"
         "Imported 1 lines of data. Some warnings were generated.\n",
         "A q0\n"},
        // A repeated id adds a parent and keeps the first line's values; a repeated pair adds
        // nothing.
        {"missing parents, duplicate ids and ragged rows pass quietly",
         "A,M\nA,N,50\nB\nC,A,1,,,,,,,\nA,M\n", "Successfully imported 5 lines of data.\n",
         "M q0\n  A q0\n    C q1\nN q0\n  A q0\n    C q1\nB q0\n"},
        {"quantities and an open quote",
         "A,,abc\nB,,12.5\nC,,\nD,,\" 7\"\nE,,99999999999\nF,\"open\n",
         "Line 1: the quantity \"abc\" is read as 0.\n"
         "Line 2: the quantity \"12.5\" is read as 12.\n"
         "Line 5: the quantity \"99999999999\" is read as 2147483647.\n"
         "Line 6: a quoted field is not closed before the end of the line.\n"
         "Imported 6 lines of data. Some warnings were generated.\n",
         "A q0\nB q12\nC q0\nD q7\nE q100\nopen q0\n  F q0\n"},
        {"missing and undecodable pictures", "A,,,none.png,none.png\nB,,,bad.png,photos\\zoe.png\n",
         "Cannot find the icon \"<dir>/none.png\".\n"
         "Cannot find the thumbnail \"<dir>/none.png\".\n"
         "Cannot find the thumbnail \"<dir>/bad.png\".\n"
         "Imported 2 lines of data. Some warnings were generated.\n",
         "A q0\nB q0\n"},
    };
    const NodeId root = s.root();
    NodeId old = 0;
    s.doc->graph()->AddChild(root, Variant(), &old);
    s.doc->data()->put_Text(old, Bstr(u"old"));
    ImportChoices c = relationship(dir / "bad.csv");
    c.quantityCol = 3;
    c.thumbnailCol = 4;
    c.iconCol = 5;
    c.autoQuantity = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(dir / "bad.csv", row.bytes);
        s.doc->SetCurrentNode(root, 0, true, true);
        const QString before = dump(true);
        import(c);
        QString want = QStringLiteral("Started importing data from <dir>/bad.csv\n") +
                       QString::fromUtf8(row.log);
        EXPECT_EQ(log(c.file), want.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
        // The outline less the older child and the colours.
        QString imported = tree();
        imported.remove(0, imported.indexOf(QLatin1Char('\n')) + 1);
        imported.replace(QRegularExpression(QStringLiteral(" [0-9a-f]{8} ")), QStringLiteral(" "));
        imported.remove(QRegularExpression(QStringLiteral(" \\[[^]]*\\]")));
        EXPECT_EQ(imported, QString::fromUtf8(row.tree));
        EXPECT_EQ(s.item(57643), QStringLiteral("&Undo Import\tCtrl+Z"));
        ASSERT_TRUE(s.frame->router().execute(57643));
        EXPECT_EQ(dump(true), before);
    }
}

TEST_F(StudioImportTest, ACycleClosedByAFurtherParentIsKeptAndWarnedAndTwoTopNodesStayUnderTheRoot)
{
    const fs::path file = dir / "cycle.csv";
    // A under R, B under A, C under B, then A gains C as a further parent; D alone. Colours
    // by number (a name of hexadecimal digits reads as one) and by name.
    write(file, "A,R,ADD\nB,A,red\nC,B,\nA,C,\nD,,Teal\n");
    s.doc->SetCurrentNode(s.root(), 0, true, true);
    const QString rootText = text(s.root());
    ImportChoices c = relationship(file);
    c.nodeClrCol = 3;
    import(c);
    EXPECT_EQ(log(c.file),
              QStringLiteral("Started importing data from <dir>/cycle.csv\r\n"
                             "Line 4: the link from C to A closes a cycle.\r\n"
                             "Imported 5 lines of data. Some warnings were generated.\r\n"));
    arbrix::IArGraph2* g = s.doc->graph();
    arbrix::IArDataStandard* d = s.doc->data();
    EXPECT_EQ(text(s.root()), rootText);
    NodeId r = 0, dNode = 0, a = 0, b = 0;
    g->get_FirstChild(s.root(), &r);
    g->get_NextChild(s.root(), r, &dNode);
    g->get_FirstChild(r, &a);
    g->get_FirstChild(a, &b);
    EXPECT_EQ(text(r), QStringLiteral("R"));
    EXPECT_EQ(text(dNode), QStringLiteral("D"));
    LONG parents = 0;
    g->get_ParentCount(a, &parents);
    EXPECT_EQ(parents, 2);
    OLE_COLOR fa = 0, fb = 0, fd = 0;
    d->get_FillColor(a, &fa);
    d->get_FillColor(b, &fb);
    d->get_FillColor(dNode, &fd);
    EXPECT_EQ(fa, 0x02DD0A00u);
    EXPECT_EQ(fb, 0x020000FFu);
    EXPECT_EQ(fd, 0x02808000u);
}

// Ids alike up to their seventh byte, or differing only in length or past it, are distinct
// nodes, each found again as a parent: each line hangs a node under the one named.
TEST_F(StudioImportTest, IdsAlikeInTheirFirstBytesOrLengthAreDistinctNodes)
{
    const fs::path file = dir / "alike.csv";
    const std::vector<std::pair<std::string, std::string>> lines = {{"1234567", ""},
                                                                    {"12345678", "1234567"},
                                                                    {"123456", "12345678"},
                                                                    {"1234567x", "123456"},
                                                                    {"1234567y", "1234567"},
                                                                    {"12345678901", "1234567x"},
                                                                    {"12345678902", "1234567y"},
                                                                    {"a", "12345678901"},
                                                                    {"aa", "a"},
                                                                    {"b", "12345678902"},
                                                                    {"1234568", "aa"}};
    QByteArray bytes;
    for (const auto& [child, parent] : lines)
        bytes += QByteArray::fromStdString(child + ',' + parent + '\n');
    write(file, bytes);
    s.doc->SetCurrentNode(s.root(), 0, true, true);
    import(relationship(file));
    arbrix::IArGraph2* g = s.doc->graph();
    // The lone root gave way to the top node.
    std::map<std::string, std::string> parentOf{{text(s.root()).toStdString(), ""}};
    std::vector<NodeId> queue{s.root()};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        NodeId child = 0;
        g->get_FirstChild(queue[i], &child);
        for (; child; g->get_NextChild(queue[i], child, &child)) {
            const std::string name = text(child).toStdString();
            EXPECT_TRUE(parentOf.emplace(name, text(queue[i]).toStdString()).second) << name;
            queue.push_back(child);
        }
    }
    const std::map<std::string, std::string> expected(lines.begin(), lines.end());
    EXPECT_EQ(parentOf, expected);
}

// An import's commit into a lone root may leave its layout to the root's giving way, which lays
// the tree out from the new root. Two documents get the same branch, made as an import makes it
// (each node under the root, then moved under its parent, a second parent linked), one committed
// laying it out under the old root, the other leaving that to the root's giving way. Every node
// stands in the same place and the pictures are alike after the step, after a node shown under
// its first parent is shown under its second (the expansion's animation starting from the
// records either commit left), and after Undo and Redo.
TEST_F(StudioImportTest, ACommitLeavingItsLayoutToTheRootsGivingWayShowsWhatALaidOutOneShows)
{
    auto* other =
        dynamic_cast<CQuillmapDoc*>(s.app.docTemplates().front()->openDocumentFile(QString()));
    ASSERT_NE(other, nullptr);
    struct Shown {
        std::map<std::string, std::pair<float, float>> at;
        QImage picture;
    };
    const auto build = [](CQuillmapDoc* doc, bool leave, bool secondTop = false) {
        arbrix::IArGraph2* g = doc->graph();
        NodeId lone = 0;
        checkHr(g->get_Root(&lone));
        doc->SetCurrentNode(lone, 0, true, true);
        std::map<std::string, NodeId> id;
        for (const char* name : {"T", "P1", "P2", "X", "Y", "Z", "W"}) {
            checkHr(g->AddChild(lone, Variant(), &id[name]));
            const std::string n = name;
            checkHr(doc->data()->put_Text(id[name], Bstr(std::u16string(n.begin(), n.end()))));
        }
        for (const auto& [child, parent] : std::vector<std::pair<const char*, const char*>>{
                 {"P1", "T"}, {"P2", "T"}, {"X", "P1"}, {"Y", "X"}, {"Z", "X"}, {"W", "Z"}}) {
            arbrix::LinkId link = 0;
            checkHr(g->GetLinkBetween(lone, id[child], &link));
            checkHr(g->MoveLink(link, id[parent]));
        }
        arbrix::LinkId further = 0;
        checkHr(g->AddLink(id["P2"], id["X"], &further));
        plat::com::ComPtr<arbrix::IArGraphBulk> bulk;
        g->QueryInterface(arbrix::IArGraphBulk::iid, bulk.putVoid());
        ASSERT_TRUE(bulk);
        if (secondTop) {
            NodeId u = 0;
            checkHr(g->AddChild(lone, Variant(), &u));
            checkHr(doc->data()->put_Text(u, Bstr(u"U")));
        }
        checkHr(leave ? bulk->CommitEditsBeforeRootChildTakesPlace() : g->CommitEdits());
        const LONG tops = secondTop ? 2 : 1;
        doc->RecordImport(lone, 0, tops, tops);
    };
    const auto shown = [](CQuillmapDoc* doc) {
        QApplication::processEvents();
        auto* view = dynamic_cast<qm::studio::CQuillmapView*>(doc->views().front());
        Shown out;
        forEachPlace(doc, view, [&](NodeId node, NodeId parent, float x, float y, bool visible) {
            Bstr name, under;
            doc->data()->get_Text(node, &name);
            if (parent)
                doc->data()->get_Text(parent, &under);
            if (visible)
                out.at[QString::fromStdU16String(std::u16string(name.view())).toStdString() + "<" +
                       QString::fromStdU16String(std::u16string(under.view())).toStdString()] = {x,
                                                                                                 y};
        });
        QWidget* host = view->item(qm::studio::kControlId);
        QWidget* control = host->findChild<QWidget*>() ? host->findChild<QWidget*>() : host;
        out.picture = control->grab().toImage();
        return out;
    };
    s.frame->showMaximized();
    QApplication::processEvents();
    build(s.doc, false);
    build(other, true);
    CQuillmapDoc* laidOutDoc = s.doc;
    const auto expectAlike = [&](const char* when, std::size_t count = 8) {
        const Shown laidOut = shown(laidOutDoc);
        const Shown left = shown(other);
        EXPECT_EQ(left.at, laidOut.at) << when;
        EXPECT_EQ(left.at.size(), count) << when;
        EXPECT_TRUE(left.picture == laidOut.picture) << when;
    };
    expectAlike("after the step");
    for (CQuillmapDoc* doc : {s.doc, other}) {
        NodeId root = 0, p2 = 0, x = 0;
        checkHr(doc->graph()->get_Root(&root));
        checkHr(doc->graph()->get_LastChild(root, &p2));
        checkHr(doc->graph()->get_FirstChild(p2, &x));
        auto* view = dynamic_cast<qm::studio::CQuillmapView*>(doc->views().front());
        view->arx().SetExpanded(LONG(x), Variant(LONG(p2)), true);
    }
    expectAlike("after the second parent's expansion");
    s.doc->undoManager().Undo();
    other->undoManager().Undo();
    expectAlike("after Undo", 1);
    s.doc->undoManager().Redo();
    other->undoManager().Redo();
    expectAlike("after Redo");

    // Where the root does not give way after all (two top nodes), the tree left unlaid by the
    // commit is laid out whole when it is next drawn.
    laidOutDoc =
        dynamic_cast<CQuillmapDoc*>(s.app.docTemplates().front()->openDocumentFile(QString()));
    other = dynamic_cast<CQuillmapDoc*>(s.app.docTemplates().front()->openDocumentFile(QString()));
    ASSERT_TRUE(laidOutDoc && other);
    build(laidOutDoc, false, true);
    build(other, true, true);
    expectAlike("with two top nodes", 10);
}

TEST_F(StudioImportTest, APictureNamedOnManyLinesIsReadOnce)
{
    // Lines 1 and 70 name the same picture, by two spellings of its path; it is gone from the
    // folder by the time line 70 is read.
    const fs::path file = dir / "pictures.csv";
    const fs::path picture = dir / "photos" / "once.png";
    fs::copy_file(dir / "photos" / "zoe.png", picture, fs::copy_options::overwrite_existing);
    {
        QFile f(q(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 70; ++i)
            f.write(QStringLiteral("N%1,,%2\n")
                        .arg(i)
                        .arg(i == 1    ? QStringLiteral("photos/once.png")
                             : i == 70 ? QStringLiteral("photos\\once.png")
                                       : QString())
                        .toUtf8());
    }
    s.doc->SetCurrentNode(s.root(), 0, true, true);
    ImportChoices c = relationship(file);
    c.thumbnailCol = 3;
    CImportComponent component;
    component.setUpdateHook([&](int) { fs::remove(picture); });
    component.Apply(*s.doc, c);
    component.Import();
    ASSERT_FALSE(fs::exists(picture));
    EXPECT_EQ(log(c.file), QStringLiteral("Started importing data from <dir>/pictures.csv\r\n"
                                          "Successfully imported 70 lines of data.\r\n"));
    const QStringList lines = tree().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 70);
    const QString key = lines[0].section(QLatin1Char('['), 1);
    EXPECT_FALSE(key.isEmpty());
    EXPECT_EQ(lines[69].section(QLatin1Char('['), 1), key);
    EXPECT_FALSE(lines[1].contains(QLatin1Char('[')));
}

TEST_F(StudioImportTest, ALogThatCannotBeOpenedStopsTheImportBeforeAnyLine)
{
    // A folder stands where the log would go.
    const fs::path file = dir / "nolog.csv";
    write(file, "A\nB,A\n");
    fs::create_directory(CImportComponent::LogPath(q(file)).toStdString());
    s.doc->SetCurrentNode(s.root(), 0, true, true);
    const QString before = dump(true);
    const QString undo = s.item(57643);
    ImportChoices c = relationship(file);
    CImportComponent component;
    component.Apply(*s.doc, c);
    try {
        component.Import();
        ADD_FAILURE() << "no exception";
    } catch (const plat::appfw::FileException& e) {
        EXPECT_NE(e.errnoValue(), 0);
        EXPECT_EQ(e.path(), CImportComponent::LogPath(q(file)).toStdString());
    }
    EXPECT_EQ(dump(true), before);
    EXPECT_EQ(s.item(57643), undo);
    EXPECT_EQ(component.linesHandled(), 0);
}

TEST_F(StudioImportTest, AFileWithOnlyAHeaderAddsNothingAndOpensNoStep)
{
    const fs::path file = dir / "header.csv";
    write(file, "ID,Parent\r\n");
    s.doc->SetCurrentNode(s.root(), 0, true, true);
    const QString undo = s.item(57643);
    ImportChoices c;
    c.file = q(file);
    c.hasHeader = true;
    c.treeType = 1;
    c.childCol = 1;
    c.parentCol = 2;
    import(c);
    EXPECT_EQ(tree(), QString());
    EXPECT_EQ(s.item(57643), undo);
    EXPECT_EQ(log(c.file), QStringLiteral("Started importing data from <dir>/header.csv\r\n"
                                          "Successfully imported 0 lines of data.\r\n"));
}

TEST_F(StudioImportTest, CancelOrEscapeQueuedBeforeTheRunStopsAtTheFirstUpdateAsOneStep)
{
    const fs::path file = dir / "many.csv";
    {
        QFile f(q(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 200; ++i)
            f.write(QStringLiteral("N%1,\r\n").arg(i).toUtf8());
    }
    const NodeId root = s.root();
    NodeId old = 0;
    s.doc->graph()->AddChild(root, Variant(), &old);
    ImportChoices c = relationship(file);
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        s.doc->SetCurrentNode(root, 0, true, true);
        const QString before = dump(true);
        const QString undoBefore = s.item(57643);
        // The press reaches the progress window as soon as it handles events.
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* progress = dynamic_cast<qm::studio::CProgressDlg*>(w);
                if (!progress || !progress->isVisible())
                    continue;
                if (escape) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QCoreApplication::sendEvent(progress, &press);
                } else if (auto* cancel = qobject_cast<QAbstractButton*>(progress->item(2))) {
                    cancel->click();
                }
            }
        });
        timer.start();
        import(c);
        timer.stop();
        EXPECT_EQ(tree().count(QLatin1Char('\n')), 61);
        EXPECT_EQ(log(c.file), QStringLiteral("Started importing data from <dir>/many.csv\r\n"
                                              "Successfully imported 60 lines of data.\r\n"));
        ASSERT_TRUE(s.frame->router().execute(57643));
        EXPECT_EQ(dump(true), before);
        EXPECT_EQ(s.item(57643), undoBefore);
    }
}

// The progress window handles events at most once an interval: a Cancel pressed while the
// import runs is heard at the first update after the interval has passed, on the desktop's clock.
TEST_F(StudioImportTest, CancelDuringTheRunIsHeardOnceTheIntervalHasPassed)
{
    const fs::path file = dir / "many.csv";
    {
        QFile f(q(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 600; ++i)
            f.write(QStringLiteral("N%1,\r\n").arg(i).toUtf8());
    }
    s.doc->SetCurrentNode(s.root(), 0, true, true);
    const ImportChoices c = relationship(file);
    plat::ui::ManualDesktop clock;
    plat::ui::DesktopOverride useClock(&clock);
    CImportComponent component;
    component.setUpdateHook([&](int lines) {
        if (lines == 120) {
            // Pressed just after the first update had the events handled.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = dynamic_cast<qm::studio::CProgressDlg*>(w);
                    progress && progress->isVisible())
                    QCoreApplication::postEvent(
                        progress, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        } else if (lines == 240) {
            clock.advanceMs(39);
        } else if (lines == 300) {
            clock.advanceMs(1);
        }
    });
    component.Apply(*s.doc, c);
    component.Import();
    EXPECT_EQ(component.linesHandled(), 300);
    EXPECT_EQ(tree().count(QLatin1Char('\n')), 300);
}

// A control failure mid-file ends the loop with its error line; quantities, the step and the log's
// last lines still come, then the question whether to view the log (Yes opens it, and a log that
// cannot be opened says so).
TEST_F(StudioImportTest, AGraphFailureMidFileEndsTheLoopKeepsItsLinesAndOffersTheLog)
{
    const fs::path file = dir / "many.csv";
    {
        QFile f(q(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 100; ++i)
            f.write(QStringLiteral("N%1,,%2\r\n").arg(i).arg(i % 7).toUtf8());
    }
    ImportChoices c = relationship(file);
    c.quantityCol = 3;
    const QString logUrl = QUrl::fromLocalFile(CImportComponent::LogPath(c.file)).toString();
    struct Row {
        const char* name;
        int answer;   // to "view the log?"
        int launched; // what opening the log answers
        int opened;   // launches asked for
        bool cannotView;
    } rows[] = {
        {"No", plat::appfw::IDNO, plat::shell::kLaunchSucceeded, 0, false},
        {"Yes", plat::appfw::IDYES, plat::shell::kLaunchSucceeded, 1, false},
        {"Yes, opening fails", plat::appfw::IDYES, plat::shell::kLaunchFailed, 1, true},
    };
    const NodeId root = s.root();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s.doc->SetCurrentNode(root, 0, true, true);
        const QString before = dump(true);
        s.world.presenter.boxes.clear();
        s.world.presenter.boxAnswers = {row.answer};
        s.world.launcher.requests.clear();
        s.world.launcher.answer = row.launched;
        std::string description;
        CImportComponent component;
        component.setUpdateHook([&](int) {
            // A call the control refuses, raised as the import's own calls raise theirs.
            const HRESULT hr = s.doc->graph()->RemoveNode(987654);
            try {
                qm::check(hr);
            } catch (const plat::appfw::ComError& e) {
                description = e.description();
                throw;
            }
        });
        component.Apply(*s.doc, c);
        component.Import();
        ASSERT_FALSE(description.empty());
        EXPECT_EQ(log(c.file),
                  QStringLiteral("Started importing data from <dir>/many.csv\r\n"
                                 "Error while importing: ") +
                      QString::fromStdString(description) +
                      QStringLiteral("\r\n"
                                     "Imported 60 lines of data. Some warnings were generated.\r\n"
                                     "The import was not successful.\r\n"));
        // The 60 lines are one step, their quantities spread over what was read.
        EXPECT_EQ(tree().count(QLatin1Char('\n')), 60);
        EXPECT_TRUE(tree().contains(QStringLiteral("N6 02000000 q100\n")));
        QStringList want{plat::appfw::loadString(250)};
        if (row.cannotView)
            want << plat::appfw::loadString(245);
        EXPECT_EQ(boxes(), want);
        ASSERT_EQ(int(s.world.launcher.requests.size()), row.opened);
        if (row.opened) {
            EXPECT_EQ(s.world.launcher.requests[0].target, logUrl);
        }
        ASSERT_TRUE(s.frame->router().execute(57643));
        EXPECT_EQ(dump(true), before);
    }
}

// A record that fails while the import is recorded: the failure's one message, the branches
// recorded before it taken back by the undo manager and the others by the import; no step, no
// closing log line.
TEST_F(StudioImportTest, AFailureWhileRecordingLeavesTreeAndHistoryAsBefore)
{
    const NodeId root = s.root();
    NodeId old = 0;
    s.doc->graph()->AddChild(root, Variant(), &old);
    s.doc->SetCurrentNode(root, 0, true, true);
    s.doc->SetCaptionText(QStringLiteral("kept"), 0);
    const QString undo = s.item(57643);
    const QString before = dump(true);
    const QString usesBefore = uses();
    // The second branch's record fails as a refused control call would.
    int applied = 0;
    s.doc->undoManager().setApplyCheck([&] {
        if (++applied == 2)
            qm::check(s.doc->graph()->RemoveNode(987654));
    });
    CImportComponent component;
    ImportChoices c;
    c.file = q(dir / "catalogue.txt");
    c.format = 1;
    c.levelCol[0] = 1;
    c.levelCol[1] = 2;
    c.levelCol[2] = 3;
    component.Apply(*s.doc, c);
    EXPECT_THROW(component.Import(), plat::appfw::UserException);
    s.doc->undoManager().setApplyCheck(nullptr);
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(boxes(), QStringList{plat::appfw::loadString(20084)});
    EXPECT_EQ(dump(true), before);
    EXPECT_EQ(uses(), usesBefore);
    EXPECT_EQ(s.item(57643), undo);
    EXPECT_EQ(log(c.file), QStringLiteral("Started importing data from <dir>/catalogue.txt\r\n"));
}

// The texts of a file's cells reach the nodes as a put of the text each cell decodes to would
// leave them: random texts of several scripts, control characters, noncharacters and byte order
// marks (leading, doubled, inside), empty ones, in UTF-8, UTF-16 and Windows-1252 files.
TEST_F(StudioImportTest, CellTextsReachTheNodesAsAPutOfTheirDecodedTextWould)
{
    const char32_t pool[] = {U'a',      U'Z',      U'7',       U'~',       U' ',      U'\x01',
                             U'\x7F',   U'\xE9',   U'\x3A9',   U'\x4E2D',  U'\xFEFF', U'\xFFFD',
                             U'\xFFFE', U'\xFFFF', U'\x1F600', U'\x10FFFF'};
    std::mt19937 random(48);
    const auto cell = [&](int row, int column) {
        std::u32string t;
        if (row < 3 && column == 0)
            return std::u32string(row == 0 ? U"\xFEFF" : row == 1 ? U"\xFEFF\xFEFFx" : U"");
        const int length = int(random() % 7);
        for (int i = 0; i < length; ++i)
            t.push_back(pool[random() % std::size(pool)]);
        return t;
    };
    for (const char* encoding : {"utf-8", "utf-16", "windows-1252"}) {
        SCOPED_TRACE(encoding);
        s.doc->SetCurrentNode(s.root(), 0, true, true);
        NodeId scratch = 0;
        checkHr(s.doc->graph()->AddChild(s.root(), Variant(), &scratch));
        QString text;
        const int rows = 120;
        for (int row = 0; row < rows; ++row) {
            text += QStringLiteral("n%1,").arg(row);
            for (int column = 0; column < 3; ++column) {
                const std::u32string t = cell(row, column);
                text += QLatin1Char(',') + QString::fromUcs4(t.data(), qsizetype(t.size()));
            }
            text += QLatin1Char('\n');
        }
        QByteArray bytes;
        if (std::string_view(encoding) == "utf-8") {
            bytes = "\xEF\xBB\xBF" + text.toUtf8();
        } else if (std::string_view(encoding) == "utf-16") {
            bytes = "\xFF\xFE";
            bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        } else {
            // Every byte above 0x7F, whatever Windows-1252 makes of it.
            for (QChar c : text)
                bytes.push_back(c.unicode() < 0x80 ? char(c.unicode())
                                                   : char(0x80 + random() % 0x80));
        }
        const fs::path file = dir / (std::string("texts-") + encoding + ".csv");
        write(file, bytes);
        ImportChoices c = relationship(file);
        c.nodeCol = 3;
        c.tooltipCol = 4;
        c.urlCol = 5;
        import(c);
        arbrix::IArGraph2* g = s.doc->graph();
        arbrix::IArDataStandard* d = s.doc->data();
        qm::studio::DelimitedFileReader reader;
        reader.Open(file.string(), qm::studio::DelimitedFileReader::Comma);
        NodeId node = scratch;
        int row = 0;
        using Get = HRESULT (arbrix::IArDataStandard::*)(NodeId, Bstr*);
        using Put = HRESULT (arbrix::IArDataStandard::*)(NodeId, const Bstr&);
        const std::pair<Get, Put> fields[] = {
            {&arbrix::IArDataStandard::get_Text, &arbrix::IArDataStandard::put_Text},
            {&arbrix::IArDataStandard::get_ToolTipText, &arbrix::IArDataStandard::put_ToolTipText},
            {&arbrix::IArDataStandard::get_Tag, &arbrix::IArDataStandard::put_Tag}};
        for (; reader.ReadLine(); ++row) {
            checkHr(g->get_NextChild(s.root(), node, &node));
            ASSERT_NE(node, 0);
            for (int f = 0; f < 3; ++f) {
                const std::string_view field = reader.Field(2 + f);
                const QString decoded = QString::fromUtf8(field.data(), qsizetype(field.size()));
                checkHr((d->*fields[f].second)(scratch, qm::bstr(decoded)));
                Bstr expected, imported;
                checkHr((d->*fields[f].first)(scratch, &expected));
                checkHr((d->*fields[f].first)(node, &imported));
                EXPECT_EQ(std::u16string(imported.view()), std::u16string(expected.view()))
                    << "row " << row << " field " << f;
            }
        }
        EXPECT_EQ(row, rows);
    }
}

// Regression: the branches of an import whose step fails were each counted with a redraw of the
// whole tree before they went; five go with the redraws one does, leaving the tree and the uses
// as before (a child shared by two of them counted once).
TEST_F(StudioImportTest, BranchesTakenAwayAfterAFailedStepAreDrawnOnce)
{
    const NodeId root = s.root();
    NodeId old = 0;
    s.doc->graph()->AddChild(root, Variant(), &old);
    s.doc->SetCurrentNode(root, 0, true, true);
    s.frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.frame));
    QApplication::processEvents();
    auto* view = dynamic_cast<qm::studio::CQuillmapView*>(s.doc->views().front());
    ASSERT_NE(view, nullptr);
    const QString before = dump(true);
    const QString usesBefore = uses();
    // Every branch's record fails as a refused control call would.
    s.doc->undoManager().setApplyCheck([&] { qm::check(s.doc->graph()->RemoveNode(987654)); });
    int paints[2] = {};
    const char* files[2] = {"A,\nA1,A\n",
                            "A,\nA1,A\nB,\nB1,B\nC,\nC1,C\nD,\nD1,D\nE,\nE1,E\nB1,D\n"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i]);
        write(dir / "tops.csv", files[i]);
        {
            qmtest::PaintCounter counter(view);
            EXPECT_THROW(import(relationship(dir / "tops.csv")), plat::appfw::UserException);
            paints[i] = counter.paints;
        }
        EXPECT_EQ(dump(true), before);
        EXPECT_EQ(uses(), usesBefore);
        EXPECT_EQ(boxes(), QStringList{plat::appfw::loadString(20084)});
        s.world.presenter.boxes.clear();
    }
    s.doc->undoManager().setApplyCheck(nullptr);
    EXPECT_GT(paints[0], 0); // the counter sees the redraws there are
    EXPECT_EQ(paints[1], paints[0]);
}

// An import into a lone root whose top node takes the root's place: the colour and image uses it
// leaves are those a count of the tree from scratch gives, in the same order, and Undo and Redo
// bring back each side's. When the step fails (at the branch's record, or at the root's giving
// way), the uses, the tree and the history are as before the import.
TEST_F(StudioImportTest, ALoneRootGivingWayLeavesTheUsesACountFromScratchGives)
{
    const NodeId loneRoot = s.root();
    for (const int failing : {1, 2, 0}) {
        SCOPED_TRACE(failing);
        s.doc->SetCurrentNode(s.root(), 0, true, true);
        const QString usesBefore = uses();
        const std::map<OLE_COLOR, int> colorsBefore = s.doc->colorUses();
        const QString treeBefore = dump(true);
        const QString undo = s.item(57643);
        // Record `failing` (the branch's, then the root's giving way) fails as a refused control
        // call would; 0: none fails.
        int applied = 0;
        s.doc->undoManager().setApplyCheck([&] {
            if (++applied == failing)
                qm::check(s.doc->graph()->RemoveNode(987654));
        });
        if (failing == 0) {
            import(orgChart());
        } else {
            EXPECT_THROW(import(orgChart()), plat::appfw::UserException);
        }
        s.doc->undoManager().setApplyCheck(nullptr);
        if (failing != 0) {
            EXPECT_EQ(uses(), usesBefore);
            EXPECT_EQ(dump(true), treeBefore);
            EXPECT_EQ(s.item(57643), undo);
            EXPECT_EQ(boxes(), QStringList{plat::appfw::loadString(20084)});
            s.world.presenter.boxes.clear();
            continue;
        }
        ASSERT_NE(s.root(), loneRoot);
        const QString imported = uses();
        EXPECT_NE(imported, usesBefore);
        s.doc->RecountUses();
        EXPECT_EQ(imported, uses());
        const std::map<OLE_COLOR, int> colorsImported = s.doc->colorUses();
        ASSERT_TRUE(s.frame->router().execute(57643));
        EXPECT_EQ(s.doc->colorUses(), colorsBefore);
        ASSERT_TRUE(s.frame->router().execute(57644));
        EXPECT_EQ(s.doc->colorUses(), colorsImported);
    }
}

TEST_F(StudioImportTest, QuantitiesFollowTheBoundsOrTheFilesRange)
{
    struct Row {
        const char* name;
        const char* bytes;
        bool automatic;
        double under, over;
        const char* tree;
    } rows[] = {
        {"bounds 10 and 20", "A,,5\nB,,15\nC,,25\n", false, 10, 20, "A q0\nB q50\nC q100\n"},
        {"automatic", "A,,-4\nB,,1\nC,,6\n", true, 0, 100, "A q0\nB q50\nC q100\n"},
        {"automatic, one value", "A,,7\nB,,7\n", true, 0, 100, "A q0\nB q0\n"},
    };
    const NodeId root = s.root();
    NodeId old = 0;
    s.doc->graph()->AddChild(root, Variant(), &old);
    ImportChoices c = relationship(dir / "quantities.csv");
    c.quantityCol = 3;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(dir / "quantities.csv", row.bytes);
        c.autoQuantity = row.automatic;
        c.under = row.under;
        c.over = row.over;
        s.doc->SetCurrentNode(root, 0, true, true);
        import(c);
        QString imported = tree();
        imported.remove(0, imported.indexOf(QLatin1Char('\n')) + 1);
        imported.replace(QRegularExpression(QStringLiteral(" [0-9a-f]{8} ")), QStringLiteral(" "));
        EXPECT_EQ(imported, QString::fromUtf8(row.tree));
        ASSERT_TRUE(s.frame->router().execute(57643));
    }
}

TEST(ImportLogPath, CutsAtTheLastDotOfTheFileNameElseAppends)
{
    const std::pair<const char*, const char*> rows[] = {
        {"/d/org.csv", "/d/orgLog.log"}, {"/d/org.tar.csv", "/d/org.tarLog.log"},
        {"/d.x/org", "/d.x/orgLog.log"}, {"/d/.csv", "/d/Log.log"},
        {"org", "orgLog.log"},
    };
    for (const auto& [file, log] : rows)
        EXPECT_EQ(CImportComponent::LogPath(QString::fromUtf8(file)), QString::fromUtf8(log));
}

TEST_F(StudioImportTest, SerializeWritesSchemaTwoAndReadsSchemaOne)
{
    CImportComponent a;
    ImportChoices c = orgChart();
    c.textClrCol = 8;
    c.autoQuantity = false;
    c.under = 10.7;
    c.over = 20;
    a.Apply(*s.doc, c);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        a.Serialize(out, true);
    }
    CImportComponent b;
    {
        QDataStream in(bytes);
        b.Serialize(in, false);
    }
    EXPECT_EQ(b.choices().file, c.file);
    EXPECT_EQ(b.choices().textClrCol, 8);
    EXPECT_EQ(b.choices().under, 10.7);
    EXPECT_FALSE(b.choices().autoQuantity);
    {
        QByteArray old;
        QDataStream out(&old, QIODevice::WriteOnly);
        a.Serialize(out, true, 1);
        QDataStream in(old);
        b.Serialize(in, false, 1);
    }
    EXPECT_EQ(b.choices().textClrCol, 0);
    EXPECT_EQ(b.choices().over, 1.0);
    EXPECT_EQ(b.choices().childCol, 1);
}

// ---- the wizard

class StudioImportWizardTest : public StudioImportTest {
protected:
    // Runs Import Branch with `drive` acting on the wizard once it shows.
    bool runWizard(const std::function<void(CImportWizardDlg&)>& drive)
    {
        bool shown = false;
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* wizard = dynamic_cast<CImportWizardDlg*>(QApplication::activeModalWidget());
            if (!wizard || shown)
                return;
            shown = true;
            drive(*wizard);
            if (wizard->isVisible())
                wizard->reject();
        });
        timer.start();
        s.doc->SetCurrentNode(s.root(), 0, true, true);
        const bool ran = s.frame->router().execute(32791);
        EXPECT_TRUE(shown);
        return ran;
    }
    static QLineEdit* edit(plat::appfw::WizardPage& p, int id)
    {
        return qobject_cast<QLineEdit*>(p.item(id));
    }
    static QComboBox* list(plat::appfw::WizardPage& p, int id)
    {
        return qobject_cast<QComboBox*>(p.item(id));
    }
    static void click(plat::appfw::WizardPage& p, int id)
    {
        qobject_cast<QAbstractButton*>(p.item(id))->click();
    }
    static bool shows(CImportWizardDlg& w, QWizard::WizardButton b)
    {
        return w.button(b)->isVisible() && w.button(b)->isEnabled();
    }
};

TEST_F(StudioImportWizardTest, ChoicesLeadThroughThePagesToNextOrFinish)
{
    struct Row {
        const char* name;
        int quantity, color; // columns chosen on the columns page
        int pages;           // pages shown
        bool levelTree;
    } rows[] = {
        {"neither", 0, 0, 3, false},
        {"quantity only", 5, 0, 4, false},
        {"colours only", 0, 6, 4, false},
        {"both", 5, 6, 5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<plat::appfw::WizardPage*> seen;
        bool nodeTextShown = true;
        runWizard([&](CImportWizardDlg& w) {
            auto& file = w.filePage();
            EXPECT_TRUE(shows(w, QWizard::NextButton));
            EXPECT_FALSE(shows(w, QWizard::BackButton));
            edit(file, 1044)->setText(QStringLiteral("in/orgchart.csv"));
            QDir::setCurrent(q(s.world.scratch().path()));
            if (!qobject_cast<QAbstractButton*>(file.item(1039))->isChecked())
                click(file, 1039);
            seen.push_back(w.currentWizardPage());
            w.pressButton(QWizard::NextButton);
            ASSERT_EQ(w.currentWizardPage(), &w.linkPage());
            EXPECT_EQ(edit(file, 1044)->text(), q(dir / "orgchart.csv"));
            seen.push_back(w.currentWizardPage());
            QComboBox* id = list(w.linkPage(), 1052);
            ASSERT_EQ(id->count(), 8);
            EXPECT_EQ(id->itemText(0), QStringLiteral(" "));
            EXPECT_EQ(id->itemText(1), QStringLiteral("Column 1: ID"));
            if (row.levelTree) {
                click(w.linkPage(), 1070);
                list(w.linkPage(), 1053)->setCurrentIndex(3);
            } else {
                click(w.linkPage(), 1050);
                id->setCurrentIndex(1);
                list(w.linkPage(), 1051)->setCurrentIndex(2);
            }
            w.pressButton(QWizard::NextButton);
            ASSERT_EQ(w.currentWizardPage(), &w.columnsPage());
            seen.push_back(w.currentWizardPage());
            nodeTextShown = !w.columnsPage().item(1046)->isHidden();
            list(w.columnsPage(), 1067)->setCurrentIndex(row.quantity);
            list(w.columnsPage(), 1068)->setCurrentIndex(row.color);
            while (!shows(w, QWizard::FinishButton)) {
                w.pressButton(QWizard::NextButton);
                seen.push_back(w.currentWizardPage());
            }
            EXPECT_TRUE(shows(w, QWizard::BackButton));
            w.pressButton(QWizard::FinishButton);
            EXPECT_FALSE(w.isVisible());
        });
        EXPECT_EQ(int(seen.size()), row.pages);
        EXPECT_EQ(nodeTextShown, !row.levelTree);
        EXPECT_EQ(boxes(), QStringList());
        EXPECT_TRUE(qm::studio::settings().importHasHeader);
        EXPECT_EQ(qm::studio::settings().treeType, row.levelTree ? 0 : 1);
        EXPECT_EQ(qm::studio::settings().quantityCol, row.quantity);
    }
}

TEST_F(StudioImportWizardTest, RefusalsKeepThePageAndCancelChangesNothing)
{
    qm::studio::settings().importFile.clear();
    const QString before = tree();
    const auto chosen = [] {
        const qm::studio::StudioSettings& st = qm::studio::settings();
        return std::vector<int>{st.importFormat,     st.importHasHeader,  st.treeType,
                                st.level1,           st.quantityCol,      st.autoQuantityConvert,
                                st.minQuantityValue, st.maxQuantityValue, st.parentCol,
                                st.childCol};
    };
    const std::vector<int> settingsBefore = chosen();
    runWizard([&](CImportWizardDlg& w) {
        auto& file = w.filePage();
        EXPECT_FALSE(file.item(1127)->isEnabled()); // View needs a path
        w.pressButton(QWizard::NextButton);
        EXPECT_EQ(w.currentWizardPage(), &file);
        edit(file, 1044)->setText(q(dir / "missing.csv"));
        EXPECT_TRUE(file.item(1127)->isEnabled());
        w.pressButton(QWizard::NextButton);
        edit(file, 1044)->setText(q(dir));
        w.pressButton(QWizard::NextButton);
        QFile(q(dir / "empty.csv")).open(QIODevice::WriteOnly);
        edit(file, 1044)->setText(q(dir / "empty.csv"));
        w.pressButton(QWizard::NextButton);
        EXPECT_EQ(w.currentWizardPage(), &file);
        edit(file, 1044)->setText(q(dir / "orgchart.csv"));
        w.pressButton(QWizard::NextButton);
        ASSERT_EQ(w.currentWizardPage(), &w.linkPage());
        click(w.linkPage(), 1050);
        w.pressButton(QWizard::NextButton); // no key columns
        click(w.linkPage(), 1070);
        w.pressButton(QWizard::NextButton); // no level
        EXPECT_EQ(w.currentWizardPage(), &w.linkPage());
        list(w.linkPage(), 1053)->setCurrentIndex(1);
        w.pressButton(QWizard::NextButton);
        list(w.columnsPage(), 1067)->setCurrentIndex(5);
        w.pressButton(QWizard::NextButton);
        ASSERT_EQ(w.currentWizardPage(), &w.quantityPage());
        EXPECT_FALSE(w.quantityPage().item(1142)->isEnabled());
        click(w.quantityPage(), 1126);
        EXPECT_TRUE(w.quantityPage().item(1142)->isEnabled());
        edit(w.quantityPage(), 1142)->setText(QStringLiteral("50"));
        edit(w.quantityPage(), 1143)->setText(QStringLiteral("50"));
        w.pressButton(QWizard::FinishButton);
        EXPECT_EQ(w.currentWizardPage(), &w.quantityPage());
        // The bounds are checked with automatic conversion too.
        click(w.quantityPage(), 1124);
        w.pressButton(QWizard::FinishButton);
        EXPECT_EQ(w.currentWizardPage(), &w.quantityPage());
        // Cancel: nothing is imported, nothing stored.
    });
    const QString missing = QString::fromStdString(plat::fs::systemErrorText(ENOENT));
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 8);
    EXPECT_EQ(shown[0], plat::appfw::loadString(256));
    // A file that cannot be opened is named under the reason.
    EXPECT_EQ(shown[1], missing + QStringLiteral("\n") + q(dir / "missing.csv"));
    EXPECT_TRUE(shown[2].endsWith(QStringLiteral("\n") + q(dir))) << shown[2].toStdString();
    EXPECT_EQ(shown[3], plat::appfw::loadString(249));
    EXPECT_EQ(shown[4], plat::appfw::loadString(325));
    EXPECT_EQ(shown[5], plat::appfw::loadString(326));
    EXPECT_EQ(shown[6], plat::appfw::loadString(327));
    EXPECT_EQ(shown[7], plat::appfw::loadString(327));
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(qm::studio::settings().importFile, QString());
    EXPECT_EQ(chosen(), settingsBefore);
    EXPECT_FALSE(QFile::exists(CImportComponent::LogPath(q(dir / "orgchart.csv"))));
}

// The column lists name each column by the first line's cell, without the file's byte order mark.
TEST_F(StudioImportWizardTest, ColumnNamesComeFromTheFirstLineWithoutItsMark)
{
    struct Row {
        const char* file;
        bool tab;
        const char* first;
        int columns;
    } rows[] = {
        {"orgchart-utf16.csv", false, "Column 1: ID", 7},
        {"catalogue.txt", true, "Column 1: Tools", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        runWizard([&](CImportWizardDlg& w) {
            edit(w.filePage(), 1044)->setText(q(dir / row.file));
            click(w.filePage(), row.tab ? 1043 : 1041);
            w.pressButton(QWizard::NextButton);
            ASSERT_EQ(w.currentWizardPage(), &w.linkPage());
            QComboBox* level = list(w.linkPage(), 1053);
            ASSERT_EQ(level->count(), row.columns + 1);
            EXPECT_EQ(level->itemText(1), QString::fromUtf8(row.first));
        });
    }
}

TEST_F(StudioImportWizardTest, ViewOpensTheFileOrSaysItCannot)
{
    struct Row {
        const char* name;
        const char* file;
        int answer;
        bool opened;
        bool cannotView;
    } rows[] = {
        {"opened", "orgchart.csv", plat::shell::kLaunchSucceeded, true, false},
        {"opening fails", "orgchart.csv", plat::shell::kLaunchFailed, true, true},
        {"missing", "missing.csv", plat::shell::kLaunchSucceeded, false, true},
        {"a folder", "photos", plat::shell::kLaunchSucceeded, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s.world.presenter.boxes.clear();
        s.world.launcher.requests.clear();
        s.world.launcher.answer = row.answer;
        runWizard([&](CImportWizardDlg& w) {
            edit(w.filePage(), 1044)->setText(q(dir / row.file));
            click(w.filePage(), 1127);
            EXPECT_EQ(w.currentWizardPage(), &w.filePage());
        });
        ASSERT_EQ(s.world.launcher.requests.size(), row.opened ? 1u : 0u);
        if (row.opened) {
            EXPECT_EQ(s.world.launcher.requests[0].target,
                      QUrl::fromLocalFile(q(dir / row.file)).toString());
        }
        EXPECT_EQ(boxes(),
                  row.cannotView ? QStringList{plat::appfw::loadString(292)} : QStringList());
    }
}

TEST_F(StudioImportWizardTest, BoundsAreStoredWholeAndImportedAsTyped)
{
    runWizard([&](CImportWizardDlg& w) {
        edit(w.filePage(), 1044)->setText(q(dir / "orgchart.csv"));
        click(w.filePage(), 1039);
        w.pressButton(QWizard::NextButton);
        click(w.linkPage(), 1050);
        list(w.linkPage(), 1052)->setCurrentIndex(1);
        list(w.linkPage(), 1051)->setCurrentIndex(2);
        w.pressButton(QWizard::NextButton);
        list(w.columnsPage(), 1067)->setCurrentIndex(5);
        w.pressButton(QWizard::NextButton);
        click(w.quantityPage(), 1126);
        edit(w.quantityPage(), 1142)->setText(QStringLiteral("10.7"));
        edit(w.quantityPage(), 1143)->setText(QStringLiteral("20"));
        w.pressButton(QWizard::FinishButton);
        EXPECT_FALSE(w.isVisible());
    });
    const qm::studio::StudioSettings& st = qm::studio::settings();
    EXPECT_EQ(st.minQuantityValue, 10);
    EXPECT_EQ(st.maxQuantityValue, 20);
    EXPECT_EQ(st.autoQuantityConvert, 0);
    EXPECT_EQ(st.treeType, 1);
    EXPECT_EQ(st.childCol, 1);
    EXPECT_EQ(st.parentCol, 2);
    EXPECT_EQ(st.quantityCol, 5);
    EXPECT_TRUE(st.importHasHeader);
    // E4's 12 under bounds 10.7 and 20: (12 - 10.7) / 9.3, shown as 14.
    EXPECT_TRUE(tree().contains(QStringLiteral(" q14\n")));
}

// An import into a new document, where the lone root gives way to the file's top node, shows
// the tree laid out from that node as Redo, which builds the tree afresh, shows it: the same
// picture and the same place for every node, the root's children spread round it. Undo shows
// the lone root again.
TEST_F(StudioImportWizardTest, ATopNodeTakingTheRootsPlaceIsShownLaidOutFromItself)
{
    write(dir / "six.csv", "2,1\n1,\n3,1\n4,2\n5,2\n6,3\n");
    auto* view = dynamic_cast<qm::studio::CQuillmapView*>(s.doc->views().front());
    ASSERT_NE(view, nullptr);
    s.frame->showMaximized();
    QApplication::setActiveWindow(s.frame);
    QApplication::processEvents();
    QWidget* host = view->item(qm::studio::kControlId);
    QWidget* control = host->findChild<QWidget*>() ? host->findChild<QWidget*>() : host;
    // The lone root as the import finds it: the current node.
    s.doc->SetCurrentNode(s.root(), 0, true, true);
    QApplication::processEvents();
    const QImage lone = control->grab().toImage();
    runWizard([&](CImportWizardDlg& w) {
        edit(w.filePage(), 1044)->setText(q(dir / "six.csv"));
        if (qobject_cast<QAbstractButton*>(w.filePage().item(1039))->isChecked())
            click(w.filePage(), 1039);
        click(w.filePage(), 1041);
        w.pressButton(QWizard::NextButton);
        ASSERT_EQ(w.currentWizardPage(), &w.linkPage());
        click(w.linkPage(), 1050);
        list(w.linkPage(), 1052)->setCurrentIndex(1);
        list(w.linkPage(), 1051)->setCurrentIndex(2);
        w.pressButton(QWizard::NextButton);
        ASSERT_EQ(w.currentWizardPage(), &w.columnsPage());
        ASSERT_TRUE(shows(w, QWizard::FinishButton));
        w.pressButton(QWizard::FinishButton);
        EXPECT_FALSE(w.isVisible());
    });
    ASSERT_EQ(text(s.root()), QStringLiteral("1"));
    // Where each node is drawn, by its text, and the control's picture.
    auto shown = [&] {
        QApplication::processEvents();
        std::map<QString, std::pair<float, float>> at;
        forEachPlace(s.doc, view, [&](NodeId node, NodeId, float x, float y, bool visible) {
            EXPECT_TRUE(visible) << text(node).toStdString();
            at[text(node)] = {x, y};
        });
        return std::make_pair(at, control->grab().toImage());
    };
    const auto imported = shown();
    ASSERT_EQ(imported.first.size(), 6u);
    // The top node in the middle, its two children facing each other across it.
    const auto [x1, y1] = imported.first.at(QStringLiteral("1"));
    const auto [x2, y2] = imported.first.at(QStringLiteral("2"));
    const auto [x3, y3] = imported.first.at(QStringLiteral("3"));
    EXPECT_NEAR(x2 - x1, x1 - x3, 1.0f);
    EXPECT_NEAR(y2 - y1, y1 - y3, 1.0f);

    control->setFocus();
    QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(control->grab().toImage(), lone);
    QTest::keyClick(control, Qt::Key_Y, Qt::ControlModifier);
    const auto redone = shown();
    EXPECT_EQ(redone.first, imported.first);
    EXPECT_TRUE(redone.second == imported.second);
}

} // namespace
