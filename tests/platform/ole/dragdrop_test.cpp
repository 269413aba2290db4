// SPDX-License-Identifier: MIT
// The drag driver's scripted path over real (offscreen) widgets: which widget hears what, when
// the drop happens and what the source is told.
#include "platform/ole/dragdrop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace {

// A drop site that logs its events; it takes the enter when `takesEnter` and answers moves with
// `answer` (Qt::IgnoreAction: refused).
class Site : public QWidget {
public:
    // The parent owns the site, so the tests create sites with a bare new and the top widget
    // deletes them.
    Site(QWidget* parent, const char* name, bool takesEnter, Qt::DropAction answer)
        : QWidget(parent)
        , m_name(name)
        , m_takesEnter(takesEnter)
        , m_answer(answer)
    {
        // Qt delivers drag events only to widgets that accept drops. Without this, no handler
        // below would run for the site.
        setAcceptDrops(true);
    }
    // All sites share one log, so it records the order of events between widgets as well as within
    // one. It outlives the widgets, so each run must clear it first.
    static inline std::vector<std::string> log;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // The position is local to the widget. A path point at x 110 in the top widget is logged
        // as 10 by a site whose left edge is at 100.
        log.push_back(m_name + " enter " + std::to_string(e->position().toPoint().x()));
        // After a refused enter the expected logs show no move, leave or drop for that site.
        e->setAccepted(m_takesEnter);
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        log.push_back(m_name + " move");
        answer(*e);
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { log.push_back(m_name + " leave"); }
    void dropEvent(QDropEvent* e) override
    {
        log.push_back(m_name + " drop " + e->mimeData()->text().toStdString());
        answer(*e);
    }

private:
    // QDragMoveEvent derives from QDropEvent, so one helper answers both moves and drops.
    void answer(QDropEvent& e)
    {
        if (m_answer == Qt::IgnoreAction)
            return e.ignore();
        // The action is set before the plain accept(). acceptProposedAction() would put the
        // proposed action back in place of this site's answer.
        e.setDropAction(m_answer);
        e.accept();
    }
    std::string m_name;
    bool m_takesEnter;
    Qt::DropAction m_answer;
};

TEST(ScriptedDrag, WalksThePathOverTheSitesUnderItsPoints)
{
    QWidget top;
    top.setGeometry(100, 100, 300, 100);
    auto* copies = new Site(&top, "copies", true, Qt::CopyAction);
    copies->setGeometry(0, 0, 100, 100);
    auto* refuses = new Site(&top, "refuses", false, Qt::CopyAction);
    refuses->setGeometry(100, 0, 100, 100);
    auto* moves = new Site(&top, "moves", true, Qt::MoveAction);
    moves->setGeometry(200, 0, 100, 100);
    top.show();
    // Lets the pending show events run before the points are mapped to global coordinates.
    QApplication::processEvents();
    const QPoint inCopies = top.mapToGlobal(QPoint(10, 10));
    const QPoint inRefuses = top.mapToGlobal(QPoint(110, 10));
    const QPoint inMoves = top.mapToGlobal(QPoint(220, 10));

    struct Case {
        const char* name;
        std::vector<QPoint> path;
        bool drop;
        Qt::DropAction result;
        std::vector<std::string> log;
        // Holds one action for each path point, in order. A point over a site that refused its
        // enter counts as IgnoreAction.
        std::vector<Qt::DropAction> seen;
    };
    const Case cases[] = {
        {"over three sites, dropped on the last",
         {inCopies, inRefuses, inMoves},
         true,
         Qt::MoveAction,
         {"copies enter 10", "copies move", "copies leave", "refuses enter 10", "moves enter 20",
          "moves move", "moves drop pear"},
         {Qt::CopyAction, Qt::IgnoreAction, Qt::MoveAction}},
        {"ending on a site that refused its enter: cancelled",
         {inCopies, inRefuses},
         true,
         Qt::IgnoreAction,
         {"copies enter 10", "copies move", "copies leave", "refuses enter 10"},
         {Qt::CopyAction, Qt::IgnoreAction}},
        {"not dropped: the last site hears a leave",
         {inCopies},
         false,
         Qt::IgnoreAction,
         {"copies enter 10", "copies move", "copies leave"},
         {Qt::CopyAction}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site::log.clear();
        std::vector<plat::ole::DragStep> steps;
        for (QPoint p : c.path)
            steps.push_back({p});
        plat::ole::ScriptedDrag script(steps, c.drop);
        std::vector<Qt::DropAction> seen;
        // The observer and the signal handler below write into locals of this iteration, which are
        // still alive while DoDragDrop runs.
        script.setStepObserver([&](std::size_t, Qt::DropAction a) { seen.push_back(a); });
        QDrag drag(&top);
        // The drag takes ownership of the mime data in setMimeData, so the test doesn't delete it.
        auto* mime = new QMimeData;
        mime->setText(QStringLiteral("pear"));
        drag.setMimeData(mime);
        std::vector<Qt::DropAction> told;
        QObject::connect(&drag, &QDrag::actionChanged,
                         [&told](Qt::DropAction a) { told.push_back(a); });
        // Both actions are offered, so the result depends on the last site's answer and on whether
        // the script drops at all.
        EXPECT_EQ(plat::ole::DoDragDrop(drag, Qt::CopyAction | Qt::MoveAction), c.result);
        EXPECT_EQ(Site::log, c.log);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(script.playCount(), 1);
        // The source hears each change of the answered action once.
        std::vector<Qt::DropAction> changes;
        // The drag starts from IgnoreAction, so a first answer of Copy counts as a change. For
        // Copy, Ignore, Move all three values are told. Two equal answers in a row would be told
        // once.
        Qt::DropAction last = Qt::IgnoreAction;
        for (Qt::DropAction a : c.seen)
            if (a != last)
                changes.push_back(last = a);
        EXPECT_EQ(told, changes);
    }
}

TEST(ScriptedDrag, NestedScriptsPlayTheInnermostAndGiveWayWhenTheyGo)
{
    QWidget top;
    top.setGeometry(100, 100, 100, 100);
    auto* site = new Site(&top, "site", true, Qt::CopyAction);
    site->setGeometry(0, 0, 100, 100);
    top.show();
    QApplication::processEvents();
    // The drop flag is left at its default. The CopyAction expected from the second drag shows
    // that this script drops at its end.
    plat::ole::ScriptedDrag outer({{top.mapToGlobal(QPoint(5, 5))}});
    {
        // This script ends without a drop, so its result differs from the outer one's.
        // IgnoreAction can then be told apart from the CopyAction that the outer script would
        // give.
        plat::ole::ScriptedDrag inner({{top.mapToGlobal(QPoint(6, 6))}}, false);
        QDrag drag(&top);
        drag.setMimeData(new QMimeData);
        EXPECT_EQ(plat::ole::DoDragDrop(drag, Qt::CopyAction), Qt::IgnoreAction);
        EXPECT_EQ(inner.playCount(), 1);
    }
    QDrag drag(&top);
    drag.setMimeData(new QMimeData);
    EXPECT_EQ(plat::ole::DoDragDrop(drag, Qt::CopyAction), Qt::CopyAction);
    // A count of one shows that the first drag did not touch the outer script and that the second
    // one used it after the inner script was destroyed.
    EXPECT_EQ(outer.playCount(), 1);
}

} // namespace
