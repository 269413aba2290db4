// SPDX-License-Identifier: MIT
// Drops on the studio's view from a Qt drag source, played through the drag driver over the real
// control: effects and highlight on the way, the nodes and the undo step a drop makes, the data it
// refuses; and nodes dragged with Alt among their siblings, with the place finding as a table.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "control/ctl/arxinput.h"
#include "control/ctl/dataobject.h"
#include "hostcommon/arx.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/ole/dragdrop.h"
#include "platform/ole/mimedata.h"
#include "studio/app/dropactions.h"
#include "studio/res/resources.h"
#include "studio/app/undomanager.h"
#include "studio/app/view.h"
#include "tests/studio/studiosession.h"

namespace {

namespace fs = std::filesystem;
using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using qm::studio::CMoveSiblingAction;
using qm::studio::CQuillmapView;
using qm::studio::CRubberLine;
using qm::studio::FindSiblingPlace;
using qm::studio::SiblingAngle;
using qm::studio::SiblingPlace;

constexpr double kPi = 3.14159265358979;

// The tables below are written in degrees, while the place finding and std::atan2 work in radians:
// deg(90) is about 1.5708.
double deg(double d)
{
    return d * kPi / 180;
}

// ---------------------------------------------------------------- place finding

// Siblings 1..n at the given angles (degrees), in child order.
std::vector<SiblingAngle> ring(std::initializer_list<double> degrees)
{
    // Ids count up from 1 in list order, so an expected place reads as positions in the list: {3,
    // 2} means before the third sibling and after the second. 0 is left free to mean "no sibling
    // on that side".
    std::vector<SiblingAngle> out;
    NodeId id = 1;
    for (double d : degrees)
        out.push_back({id++, deg(d)});
    return out;
}

// Runs the place finding as a table. A drop between two siblings names both; a drop in the gap
// between the last and the first child names the nearer end alone, with 0 on the other side.
TEST(SiblingPlace, FoundForEveryGapBothWaysRound)
{
    struct Case {
        const char* name;
        std::vector<SiblingAngle> siblings;
        double drop; // degrees
        bool firstToLast;
        SiblingPlace place;
    };
    // Laid out first to last, the children run clockwise (falling angles); the other way they run
    // counter-clockwise.
    const auto cw = ring({90, 30, -30, -90});
    // The same four angles in reverse order, so that each gap is also tried in the other layout
    // direction. Here id 2 stands at -30, where in cw it stands at 30.
    const auto ccw = ring({-90, -30, 30, 90});
    // From -150 the children fall through -180 to 170, so the first gap is 40 degrees wide
    // although the raw numbers differ by 320. Drops at -170 and at 175 (which is -185) both lie in
    // it and must both give {2, 1}.
    const auto cwAcross = ring({-150, 170, 120}); // crosses the negative x axis
    const auto ccwAcross = ring({120, 170, -150});
    // A drop exactly on a sibling's angle belongs to the gap before that sibling: 30 in cw is id
    // 2, giving {2, 1}. In the end gap the angular distance decides: 120 is 30 degrees from the
    // first (90) and 150 from the last (-90), hence {1, 0}. A single sibling is both ends at once,
    // and the expected answer puts the node after it.
    const Case cases[] = {
        {"middle gap, first to last", cw, 0, true, {3, 2}},
        {"on the later sibling itself", cw, 30, true, {2, 1}},
        {"middle gap, last to first", ccw, 0, false, {3, 2}},
        {"on the later sibling's angle, last to first", ccw, -30, false, {2, 1}},
        {"end gap nearer the first", cw, 120, true, {1, 0}},
        {"end gap nearer the last", cw, -120, true, {0, 4}},
        {"end gap nearer the first, last to first", ccw, -120, false, {1, 0}},
        {"end gap nearer the last, last to first", ccw, 120, false, {0, 4}},
        {"gap across the axis, below it", cwAcross, -170, true, {2, 1}},
        {"gap across the axis, above it", cwAcross, 175, true, {2, 1}},
        {"gap across the axis, last to first, above", ccwAcross, 175, false, {3, 2}},
        {"gap across the axis, last to first, below", ccwAcross, -170, false, {3, 2}},
        {"a single sibling: its gap is the end gap", ring({45}), 10, true, {0, 1}},
        {"no siblings", {}, 10, true, {0, 0}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as the checks below are shared by the whole table.
        SCOPED_TRACE(c.name);
        const SiblingPlace got = FindSiblingPlace(c.siblings, deg(c.drop), c.firstToLast);
        EXPECT_EQ(got.next, c.place.next);
        EXPECT_EQ(got.previous, c.place.previous);
    }
}

// The quad lies one pixel to either side of the line. The shift is vertical when the line is at
// least as wide as it is high, otherwise horizontal. QPolygon compares point by point, so the
// order of the corners is checked as well.
TEST(RubberLine, QuadHugsTheLineAcrossItsFlatterAxis)
{
    EXPECT_EQ(CRubberLine::quadAround({10, 10}, {50, 20}),
              QPolygon({{10, 9}, {50, 19}, {50, 21}, {10, 11}}));
    // A line of 30 by 30 is the tie between the two cases, and it takes the vertical shift.
    EXPECT_EQ(CRubberLine::quadAround({10, 10}, {40, 40}),
              QPolygon({{10, 9}, {40, 39}, {40, 41}, {10, 11}}));
    // 10 wide and 50 high, so the corners move in x: 9 and 11 at the start, 19 and 21 at the end.
    EXPECT_EQ(CRubberLine::quadAround({10, 10}, {20, 60}),
              QPolygon({{9, 10}, {19, 60}, {21, 60}, {11, 10}}));
}

// ---------------------------------------------------------------- the studio

// The wait for a second click, which these tests never need.
class NoWait final : public arbrix::ArXInput::WaitTimer {
public:
    // The callback is dropped, not kept, so a wait that has been started cannot fire later while a
    // test processes events.
    void start(int, std::function<void()>) override {}
    void stop() override {}
};

// A running studio with one document, whose root has a single child, "target". Tests play drags
// over the real control and then read the result from the graph, the undo manager and the recorded
// message boxes.
class StudioDrops : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        view = dynamic_cast<CQuillmapView*>(s.doc->views().front());
        ASSERT_NE(view, nullptr);
        // The window has to be shown and its events handled before points are looked up, because
        // pointOf scans the control at its current size.
        s.frame->showMaximized();
        QApplication::processEvents();
        root = s.root();
        target = addChild(root, "target");
        refresh();
    }

    // Writes straight to the graph and the node data, so the new node leaves no undo step and
    // tests can expect CanUndo to be false until a drop adds one. It does not refresh the control:
    // call refresh() before looking for the node on screen.
    NodeId addChild(NodeId parent, const char* text)
    {
        NodeId node = 0;
        checkHr(s.doc->graph()->AddChild(parent, Variant(), &node));
        checkHr(s.doc->data()->put_Text(node, Bstr(QString::fromLatin1(text).toStdU16String())));
        return node;
    }
    // Handles pending events as well, so that positions and hit tests read afterwards match the
    // tree as it is now.
    void refresh()
    {
        view->arx().Refresh(Variant(true));
        QApplication::processEvents();
    }
    // The widget that receives the mouse and whose pixels the helpers count in: a widget found
    // inside the host if there is one, otherwise the host itself.
    QWidget* control() const
    {
        QWidget* host = view->item(qm::studio::kControlId);
        QWidget* inner = host->findChild<QWidget*>();
        return inner ? inner : host;
    }
    // A point of the control where `node` is hit (control pixels).
    QPoint pointOf(NodeId node)
    {
        // Tries every third pixel from the top left, row by row, and takes the first hit. The
        // point is therefore near the node's upper edge rather than at its centre, and it holds
        // only until the next layout change.
        for (int y = 2; y < control()->height(); y += 3)
            for (int x = 2; x < control()->width(); x += 3) {
                LONG hit = 0;
                Variant parent;
                view->arx().HitTest(float(x), float(y), &hit, &parent);
                if (hit == node)
                    return {x, y};
            }
        // This failure does not stop the test: the caller goes on with the point (0, 0).
        ADD_FAILURE() << "node " << node << " is not shown";
        return {};
    }
    // Drag steps are given in screen coordinates, the other helpers in control pixels.
    QPoint global(QPoint local) const { return control()->mapToGlobal(local); }
    // The node highlighted for a drop (0: none).
    NodeId highlight()
    {
        // The call also reports the parent under which the node is highlighted; the tests compare
        // the node alone.
        Variant parent;
        return NodeId(view->arx().GetDropHighlight(&parent));
    }
    // The texts of `parent`'s children, "|" between them.
    QString children(NodeId parent)
    {
        QStringList out;
        NodeId child = 0;
        checkHr(s.doc->graph()->get_FirstChild(parent, &child));
        while (child) {
            Bstr text;
            checkHr(s.doc->data()->get_Text(child, &text));
            out << QString::fromStdU16String(std::u16string(text.view()));
            // Gives 0 after the last child, which ends the loop. A node without children yields an
            // empty string, the value the tests compare with when nothing may have been added.
            checkHr(s.doc->graph()->get_NextChild(parent, child, &child));
        }
        return out.join(u'|');
    }
    // Drags `mime` from a plain Qt source over the path and drops it at its end; answers the
    // action taken and, per step, the action and the highlight seen there.
    struct Played {
        // The action that DoDragDrop returned after the drop, as opposed to the answers given on
        // the way, which are in `steps`.
        Qt::DropAction result;
        std::vector<std::pair<Qt::DropAction, NodeId>> steps;
    };
    Played dragIn(QMimeData* mime, std::vector<plat::ole::DragStep> path)
    {
        Played played;
        // The script must exist before DoDragDrop is called and stay alive until it returns, since
        // it supplies the movements in place of a user's mouse.
        plat::ole::ScriptedDrag script(std::move(path));
        script.setStepObserver([&](std::size_t, Qt::DropAction answered) {
            // The highlight is read during the step because the drop clears it; afterwards there
            // would be nothing left to see.
            played.steps.emplace_back(answered, highlight());
        });
        QWidget source;
        auto* drag = new QDrag(&source);
        // The drag takes ownership of the mime data, so each call needs a freshly allocated object
        // that the caller does not delete.
        drag->setMimeData(mime);
        // Offers both copy and move, so a CopyAction in the result is the view's own choice and
        // not the only one it had.
        played.result = plat::ole::DoDragDrop(*drag, Qt::CopyAction | Qt::MoveAction);
        // Deleting the drag here also removes it from the children of `source`, which would
        // otherwise delete it at the end of the scope.
        delete drag;
        return played;
    }

    qmtest::StudioSession s;
    // As a member it is in place before SetUp starts the session.
    arbrix::ArXInput::WaitTimerOverride m_noWait{[] { return std::make_unique<NoWait>(); }};
    CQuillmapView* view = nullptr;
    NodeId root = 0;
    NodeId target = 0;
};

// Drops one kind of data per row on `target`, then undoes it. A single undo must remove all the
// nodes of the drop and leave the undo stack empty, which is what makes the drop one step.
TEST_F(StudioDrops, EachKindOfDataBecomesNodesUnderTheNodeItIsDroppedOnInOneStep)
{
    const fs::path folder = s.world.scratch().path() / "dropped";
    fs::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the contents are on disk
    // before any drop refers to the file.
    std::ofstream(folder / "apples.txt") << "apples";
    std::ofstream(folder / "pears.txt") << "pears";

    struct Case {
        const char* name;
        // A factory rather than an object, since every drag takes ownership of its data.
        std::function<QMimeData*()> data;
        QString nodes;
        QString undoText;
    };
    const Case cases[] = {
        {"files with text: the files",
         [&] {
             auto* m = new QMimeData;
             m->setUrls({QUrl::fromLocalFile(QString::fromStdString(folder / "apples.txt")),
                         QUrl::fromLocalFile(QString::fromStdString(folder / "pears.txt"))});
             // Text offered beside the files must be ignored; were it preferred, the node would
             // read "not this".
             m->setText(QStringLiteral("not this"));
             return m;
         },
         QStringLiteral("apples.txt|pears.txt"), QStringLiteral("&Undo Drop\tCtrl+Z")},
        {"a web link",
         [] {
             auto* m = new QMimeData;
             // The query is part of the expected node text. This row also expects an undo text
             // without the word "Drop", unlike the others.
             m->setUrls({QUrl(QStringLiteral("https://example.org/trees?id=4"))});
             return m;
         },
         QStringLiteral("https://example.org/trees?id=4"), QStringLiteral("&Undo\tCtrl+Z")},
        {"HTML with anchors",
         [] {
             auto* m = new QMimeData;
             // The "and" between the two anchors makes no node.
             m->setHtml(QStringLiteral("<p><a href=\"https://a.example/\">Alder</a> and "
                                       "<a href=\"https://b.example/\">Birch</a></p>"));
             m->setText(QStringLiteral("not this"));
             return m;
         },
         QStringLiteral("Alder|Birch"), QStringLiteral("&Undo Drop\tCtrl+Z")},
        {"HTML without anchors: its text",
         [] {
             auto* m = new QMimeData;
             m->setHtml(QStringLiteral("<p>Cedar</p>"));
             // The plain text has a line that the HTML lacks, so the expected second node shows
             // that the plain text is what gets used.
             m->setText(QStringLiteral("Cedar\nDeodar"));
             return m;
         },
         QStringLiteral("Cedar|Deodar"), QStringLiteral("&Undo Drop\tCtrl+Z")},
        {"text with CR, LF and tabs",
         [] {
             auto* m = new QMimeData;
             // CR LF together and CR alone each end one line, a tab becomes a space and the empty
             // line makes no node, which leaves four. The last two letters check that characters
             // within and beyond Latin-1 survive.
             m->setText(QStringLiteral("Elm\r\nFir\ttree\rGinkgo\n\nHolly \u00e9\u0142"));
             return m;
         },
         QStringLiteral("Elm|Fir tree|Ginkgo|Holly \u00e9\u0142"),
         QStringLiteral("&Undo Drop\tCtrl+Z")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint empty = global({3, 3});
        // Looked up again for each row, as the previous drop and its undo may have moved the
        // nodes.
        const QPoint over = global(pointOf(target));
        const Played played = dragIn(c.data(), {{empty}, {over}});
        ASSERT_EQ(played.steps.size(), 2u);
        // Over empty space the drag is refused and nothing is highlighted; the next step, over the
        // node, changes both.
        EXPECT_EQ(played.steps[0], std::make_pair(Qt::IgnoreAction, NodeId(0)));
        EXPECT_EQ(played.steps[1], std::make_pair(Qt::CopyAction, target));
        EXPECT_EQ(played.result, Qt::CopyAction);
        EXPECT_EQ(highlight(), 0);
        EXPECT_EQ(children(target), c.nodes);
        EXPECT_EQ(s.doc->undoManager().GetUndoText(), c.undoText);
        EXPECT_TRUE(s.world.boxTexts().isEmpty());
        s.frame->router().execute(qm::studio::kCmdEditUndo);
        EXPECT_EQ(children(target), QString());
        // QString::replace changes the string in place, so it works on a copy: "&Undo
        // Drop\tCtrl+Z" becomes "&Redo Drop\tCtrl+Y".
        QString redo = c.undoText;
        EXPECT_EQ(s.doc->undoManager().GetRedoText(),
                  redo.replace(QLatin1String("&Undo"), QLatin1String("&Redo"))
                      .replace(QLatin1String("Ctrl+Z"), QLatin1String("Ctrl+Y")));
        EXPECT_FALSE(s.doc->undoManager().CanUndo());
        EXPECT_EQ(view->currentAction(), nullptr);
    }
}

TEST_F(StudioDrops, ADragThatLeavesOrDropsOnEmptySpaceChangesNothing)
{
    auto text = [] {
        auto* m = new QMimeData;
        m->setText(QStringLiteral("Oak"));
        return m;
    };
    // Over the node, then away from the view: the highlight goes with the drag.
    {
        // Without a drop the script ends with the drag leaving, so both the result and the
        // highlight must fall back to nothing.
        plat::ole::ScriptedDrag script({{global(pointOf(target))}}, /*drop*/ false);
        QWidget source;
        // Declared after its source and so destroyed before it, which lets the drag live on the
        // stack.
        QDrag drag(&source);
        drag.setMimeData(text());
        EXPECT_EQ(plat::ole::DoDragDrop(drag, Qt::CopyAction), Qt::IgnoreAction);
    }
    EXPECT_EQ(highlight(), 0);
    // Data no action takes (a picture alone) is refused all the way, so its source keeps it.
    {
        auto* picture = new QMimeData;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        picture->setImageData(image);
        const Played refused = dragIn(picture, {{global(pointOf(target))}});
        EXPECT_EQ(refused.result, Qt::IgnoreAction);
        ASSERT_EQ(refused.steps.size(), 1u);
        // Refused even directly over a node, and the node is not highlighted either.
        EXPECT_EQ(refused.steps[0], std::make_pair(Qt::IgnoreAction, NodeId(0)));
    }
    // Dropped where no node is.
    const Played played = dragIn(text(), {{global(pointOf(target))}, {global({3, 3})}});
    EXPECT_EQ(played.result, Qt::IgnoreAction);
    EXPECT_EQ(highlight(), 0);
    EXPECT_EQ(children(target), QString());
    EXPECT_FALSE(s.doc->undoManager().CanUndo());
    EXPECT_EQ(view->currentAction(), nullptr);
}

TEST_F(StudioDrops, TheRootTakesDropsLikeAnyNode)
{
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("Juniper"));
    const Played played = dragIn(mime, {{global(pointOf(root))}});
    ASSERT_EQ(played.steps.size(), 1u);
    EXPECT_EQ(played.steps[0], std::make_pair(Qt::CopyAction, root));
    EXPECT_EQ(played.result, Qt::CopyAction);
    // The dropped node goes after the children the root already has.
    EXPECT_EQ(children(root), QStringLiteral("target|Juniper"));
}

// A data object that offers a format but cannot give its bytes.
class Unreadable final : public plat::com::Object<Unreadable, IDataObject> {
public:
    explicit Unreadable(CLIPFORMAT format)
        : m_format(format)
    {}
    // The failure comes here, at the reading of the data, and not at the question whether the
    // format is on offer.
    HRESULT GetData(const FORMATETC*, STGMEDIUM*) override { return E_FAIL; }
    HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // Says yes to its one format, so the data looks acceptable while it is dragged and the error
    // can first show at the drop.
    HRESULT QueryGetData(const FORMATETC* f) override
    {
        return f && f->cfFormat == m_format ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(const FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    CLIPFORMAT m_format;
};

// Calls the view's drag handlers directly with a prepared data object. Every row is accepted while
// dragged over the node and refused at the drop, with one message, no new nodes, no undo step and
// no highlight left.
TEST_F(StudioDrops, DataThatCannotBeTakenShowsOneMessageAndLeavesNoStep)
{
    const QString unreadable = QStringLiteral("The dropped data could not be read.");
    const QString tooLarge = QStringLiteral(
        "The data can not be added: it is larger than 64 MB or would make more than 100,000 "
        "nodes.");
    struct Case {
        const char* name;
        std::function<ComPtr<IDataObject>()> data;
        QString message;
    };
    const Case cases[] = {
        {"files offered without bytes", [] { return plat::com::makeObject<Unreadable>(CF_HDROP); },
         unreadable},
        {"empty text",
         [] {
             QMimeData m;
             m.setText(QString());
             return plat::ole::dataObjectFromMimeData(m);
         },
         unreadable},
        {"over 64 MiB of text",
         [] {
             QMimeData m;
             // 32 << 20 is 33,554,432 characters; with one more, at two bytes each in UTF-16, the
             // text is 67,108,866 bytes, two over 64 MiB.
             m.setText(QString((32 << 20) + 1, u'x'));
             return plat::ole::dataObjectFromMimeData(m);
         },
         tooLarge},
        {"100,001 lines",
         [] {
             QMimeData m;
             // One line over the limit of 100,000 but only about 200,000 characters, so it is the
             // node count and not the size that refuses it.
             m.setText(QStringLiteral("a\n").repeated(100001));
             return plat::ole::dataObjectFromMimeData(m);
         },
         tooLarge},
        {"100,001 file names",
         [] {
             QList<QUrl> urls;
             // The paths need not exist, as the list is refused for its length.
             for (int i = 0; i < 100001; ++i)
                 urls << QUrl::fromLocalFile(QStringLiteral("/nowhere/f%1").arg(i));
             QMimeData m;
             m.setUrls(urls);
             return plat::ole::dataObjectFromMimeData(m);
         },
         tooLarge},
    };
    // One lookup serves all rows, because none of them may change the tree.
    const QPoint at = pointOf(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so that the check below sees exactly the messages of this drop.
        s.world.presenter.boxes.clear();
        ComPtr<arbrix::ArDataObject> data = arbrix::createArDataObject();
        data->attach(c.data().get());
        LONG effect = 0;
        view->onOLEDragOver(data.get(), &effect, 1, 0, at.x(), at.y(), 0);
        view->onOLEDragOver(data.get(), &effect, 1, 0, at.x(), at.y(), 2);
        // The answer is the same for all rows: what is wrong with the data does not show before
        // the drop.
        EXPECT_EQ(effect, 1);
        // A refused drop abandons the command; the control's event link stops the exception.
        try {
            view->onOLEDragDrop(data.get(), &effect, 1, 0, at.x(), at.y());
        } catch (const plat::appfw::UserException&) {
        }
        EXPECT_EQ(s.world.boxTexts(), QStringList{c.message});
        EXPECT_EQ(children(target), QString());
        EXPECT_FALSE(s.doc->undoManager().CanUndo());
        EXPECT_EQ(highlight(), 0);
    }
}

// ---------------------------------------------------------------- Alt-drags

class StudioAltDrags : public StudioDrops {
protected:
    void SetUp() override
    {
        StudioDrops::SetUp();
        // The target is the first of five siblings under the root.
        for (const char* text : {"B", "C", "D", "E"})
            siblings.push_back(addChild(root, text));
        // Put in front so that the indices follow the child order: siblings[0] is A and
        // siblings[4] is E.
        siblings.insert(siblings.begin(), target);
        checkHr(s.doc->data()->put_Text(target, Bstr(u"A")));
        refresh();
    }

    QPoint position(NodeId node, NodeId parent)
    {
        float x = 0, y = 0;
        bool visible = false;
        // The root has no parent, so 0 is passed on as a missing argument rather than as node 0.
        view->arx().GetNodePosition(LONG(node), &x, &y, &visible,
                                    parent ? Variant(LONG(parent)) : Variant::missing());
        return {int(x), int(y)};
    }
    // The angle of `node` from the root, as the move sees it (radians, y up).
    double angleOf(NodeId node)
    {
        const QPoint a = position(root, 0);
        const QPoint p = position(node, root);
        // Control pixels grow downwards, so the y difference is taken the other way round: a node
        // straight above the root gets +pi/2.
        return std::atan2(double(a.y() - p.y()), double(p.x() - a.x()));
    }
    // A control point at `angle` from the root, as far out as the siblings stand.
    QPoint pointAt(double angle)
    {
        const QPoint a = position(root, 0);
        const QPoint p = position(siblings[0], root);
        // The radius is the distance of the first sibling, measured anew at each call so that it
        // follows the current layout.
        const double r = std::hypot(p.x() - a.x(), p.y() - a.y());
        return {a.x() + int(std::lround(r * std::cos(angle))),
                a.y() - int(std::lround(r * std::sin(angle)))};
    }
    // The angle halfway from `from` to `to` the short way round.
    static double between(double from, double to)
    {
        // std::remainder brings the difference into -pi to pi. From 170 to -150 degrees it turns
        // -320 into 40, so the result is 190. An angle past pi does no harm here, as pointAt
        // passes it to cos and sin.
        double d = std::remainder(to - from, 2 * kPi);
        return from + d / 2;
    }
    // Presses on `node` with Alt and moves: the drag runs over `path` (control points) and drops
    // at its end. Answers the number of drags that ran.
    int altDrag(NodeId node, const std::vector<QPoint>& path,
                plat::ole::ScriptedDrag::StepObserver observer = {}, bool drop = true)
    {
        std::vector<plat::ole::DragStep> steps;
        for (QPoint p : path)
            steps.push_back({global(p), Qt::AltModifier});
        // Must be in place before the mouse events, since the drag starts from within them.
        plat::ole::ScriptedDrag script(steps, drop);
        if (observer)
            script.setStepObserver(std::move(observer));
        const QPoint from = pointOf(node);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The move starts the drag. The events are sent synchronously, so the drag has been played
        // to its end when the count is read below.
        mouse(QEvent::MouseMove, from + QPoint(12, 0), Qt::NoButton);
        mouse(QEvent::MouseButtonRelease, from + QPoint(12, 0), Qt::LeftButton);
        return script.playCount();
    }
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button)
    {
        // Qt reports the buttons held after the event: the left one for press and move, none for
        // the release.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, QPointF(p), QPointF(control()->mapToGlobal(p)), button, held,
                      Qt::AltModifier);
        QApplication::sendEvent(control(), &e);
    }

    std::vector<NodeId> siblings;
};

TEST_F(StudioAltDrags, ANodeGoesToTheGapItIsDroppedIn)
{
    // C into the gap between D and E.
    const double gap = between(angleOf(siblings[3]), angleOf(siblings[4]));
    EXPECT_EQ(altDrag(siblings[2], {pointAt(gap)}), 1);
    EXPECT_EQ(children(root), QStringLiteral("A|B|D|C|E"));
    EXPECT_EQ(s.doc->undoManager().GetUndoText(), QStringLiteral("&Undo Move Sibling\tCtrl+Z"));
    s.frame->router().execute(qm::studio::kCmdEditUndo);
    EXPECT_EQ(children(root), QStringLiteral("A|B|C|D|E"));
}

TEST_F(StudioAltDrags, TheGapBetweenLastAndFirstGoesToTheNearerEndEitherWayRound)
{
    for (bool firstToLast : {true, false}) {
        view->arx().SetLayoutFirstToLast(firstToLast);
        // The siblings change sides with the direction, so their angles are read after this
        // refresh.
        refresh();
        for (bool nearFirst : {true, false}) {
            SCOPED_TRACE(std::string(firstToLast ? "first to last" : "last to first") +
                         (nearFirst ? ", near the first" : ", near the last"));
            const double first = angleOf(siblings.front());
            const double last = angleOf(siblings.back());
            // A tenth of the way into the end gap from the end it is meant for.
            const double d = std::remainder(last - first, 2 * kPi);
            const double angle = nearFirst ? first + d / 10 : last - d / 10;
            EXPECT_EQ(altDrag(siblings[2], {pointAt(angle)}), 1);
            EXPECT_EQ(children(root),
                      nearFirst ? QStringLiteral("C|A|B|D|E") : QStringLiteral("A|B|D|E|C"));
            s.frame->router().execute(qm::studio::kCmdEditUndo);
            // The next round measures and expects the order A to E again, so the undo has to
            // restore it.
            EXPECT_EQ(children(root), QStringLiteral("A|B|C|D|E"));
        }
    }
}

TEST_F(StudioAltDrags, ItsOwnPlaceOrTheRootMakesNoStep)
{
    // Dropped at its own angle: the pair found holds the node.
    EXPECT_EQ(altDrag(siblings[2], {pointAt(angleOf(siblings[2]))}), 1);
    EXPECT_EQ(children(root), QStringLiteral("A|B|C|D|E"));
    // A drag did run, but a move that changes nothing must not leave an empty step behind.
    EXPECT_FALSE(s.doc->undoManager().CanUndo());
    // The root has no parent to move under: no drag at all.
    EXPECT_EQ(altDrag(root, {pointAt(0)}), 0);
    EXPECT_FALSE(s.doc->undoManager().CanUndo());
}

TEST_F(StudioAltDrags, LinksAreStraightWhileTheLineFollowsAndComeBackAfter)
{
    // Starts from a shape other than the 1 expected during the drag, so that both the change and
    // its return can be seen.
    view->arx().SetLinkShape(2);
    refresh();
    const QPoint first = pointAt(between(angleOf(siblings[3]), angleOf(siblings[4])));
    // Still in the gap between D and E, where the final drop puts B.
    const QPoint second = first + QPoint(5, -20);
    std::vector<LONG> shapes;
    std::vector<QPolygon> quads;
    std::vector<QPoint> ends;
    QPoint anchor;
    // Clears itself when the widget is deleted, which lets the test check after the drag that the
    // line is gone.
    QPointer<const QWidget> line;
    altDrag(siblings[1], {first, second}, [&](std::size_t, Qt::DropAction answered) {
        EXPECT_EQ(answered, Qt::CopyAction);
        shapes.push_back(view->arx().GetLinkShape());
        auto* move = dynamic_cast<CMoveSiblingAction*>(view->currentAction());
        // Inside the lambda an ASSERT leaves this one step and not the test, so the sizes are
        // checked again before indexing below.
        ASSERT_NE(move, nullptr);
        ASSERT_NE(move->rubberLine(), nullptr);
        line = move->rubberLine();
        EXPECT_TRUE(move->rubberLine()->isVisible());
        quads.push_back(move->rubberLine()->lastInvalidated());
        ends.push_back(move->rubberLine()->end());
        anchor = move->anchor();
        // The dragged node is among the five.
        EXPECT_EQ(move->siblings().size(), 5u);
    });
    EXPECT_EQ(shapes, (std::vector<LONG>{1, 1}));
    EXPECT_EQ(view->arx().GetLinkShape(), 2);
    // The action keeps its points in view coordinates, so the control's position is converted
    // before comparing.
    EXPECT_EQ(anchor, view->controlToView(position(root, 0).x(), position(root, 0).y()));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], view->controlToView(first.x(), first.y()));
    // The first move had no old line; the second repainted the quad around the first.
    EXPECT_TRUE(quads[0].isEmpty());
    EXPECT_EQ(quads[1], CRubberLine::quadAround(anchor, ends[0]));
    EXPECT_EQ(view->currentAction(), nullptr);
    EXPECT_TRUE(line.isNull());
    EXPECT_EQ(children(root), QStringLiteral("A|C|D|B|E"));
}

TEST_F(StudioAltDrags, ACancelledDragPutsTheLinksBackAndMovesNothing)
{
    view->arx().SetLinkShape(2);
    refresh();
    LONG during = 0;
    // A gap in which a drop would move B, so the unchanged order below is due to the cancelling
    // alone.
    const QPoint gap = pointAt(between(angleOf(siblings[3]), angleOf(siblings[4])));
    EXPECT_EQ(altDrag(
                  siblings[1], {gap},
                  [&](std::size_t, Qt::DropAction) { during = view->arx().GetLinkShape(); },
                  /*drop*/ false),
              1);
    // `during` began as 0, so a 1 also proves that the observer ran.
    EXPECT_EQ(during, 1);
    EXPECT_EQ(view->arx().GetLinkShape(), 2);
    EXPECT_EQ(children(root), QStringLiteral("A|B|C|D|E"));
    EXPECT_FALSE(s.doc->undoManager().CanUndo());
    EXPECT_EQ(view->currentAction(), nullptr);
}

} // namespace
