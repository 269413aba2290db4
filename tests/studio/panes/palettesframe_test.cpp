// SPDX-License-Identifier: MIT
// The palette pop-ups on the studio's main frame: they follow the active document, recount as
// the document's colours change, close with the document, and the recent colours and images
// outlive a run of the studio.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/profile.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/app/mainframe.h"
#include "studio/panes/colorpalettepage.h"
#include "studio/panes/customcolordlg.h"
#include "studio/panes/imagepalettepane.h"
#include "studio/res/ids.h"
#include "studio/data/colorpalettes.h"
#include "studio/data/imagecollection.h"
#include "studio/app/undomanager.h"
#include "tests/studio/studiofixture.h"
#include "tools/support/controlfactory.h"

namespace {

using namespace qm::panes;
using qm::studio::CQuillmapStudioApp;

// One run of the application, from initInstance to exitInstance, tied to a scope. Two of these,
// one after the other in the same StudioWorld, act as two runs of the studio.
class Studio {
public:
    Studio()
    {
        app = std::make_unique<CQuillmapStudioApp>(args.argc, args.argv());
        // Stays false when the start fails, and the destructor then skips the closing steps. Tests
        // check it before they use the main frame.
        started = app->initInstance();
    }
    ~Studio()
    {
        // Without closing the frame: its close ends the application's loops, and every modal
        // loop of a later test would end at once.
        if (started) {
            app->docTemplates().front()->closeAllDocuments();
            app->exitInstance();
        }
    }
    // Declared before app, so the arguments are built before the application that is handed them
    // and destroyed after it.
    qmtest::Args args{{QStringLiteral("--no-splash")}};
    std::unique_ptr<CQuillmapStudioApp> app;
    bool started = false;
};

// Stands in for the button that opened a pop-up and records the messages it is sent, without their
// parameters.
class Holder : public plat::ui::Window {
public:
    std::vector<UINT> messages;
    Holder() { create(); }
    ~Holder() override { destroy(); }
    LRESULT windowProc(UINT message, WPARAM, LPARAM) override
    {
        // Stored relative to WM_APP, so WM_APP + 2, the closing message passed to Open, is
        // recorded as 2.
        messages.push_back(message - WM_APP);
        return 0;
    }
};

TEST(StudioPalettes, ThePopupsFollowTheActiveDocumentAndItsColours)
{
    // Declared first so that it is destroyed last, after the Studio has shut down.
    qmtest::StudioWorld world;
    qmtest::ControlClasses classes{true};
    ASSERT_TRUE(classes.ok());
    Studio studio;
    ASSERT_TRUE(studio.started);
    auto* frame = studio.app->mainFrame();
    ColorPalettePage* colours = frame->colorPalettePopup();
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(framePalettePopup(PaletteKind::Color), colours);
    EXPECT_EQ(framePalettePopup(PaletteKind::Image), frame->imagePalettePopup());

    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
    auto* doc = dynamic_cast<qm::studio::CQuillmapDoc*>(
        studio.app->docTemplates().front()->openDocumentFile(QString()));
    QApplication::processEvents();
    ASSERT_EQ(frame->ActiveDocument(), doc);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(colours->document(), doc);
    EXPECT_EQ(frame->imagePalettePopup()->document(), doc);

    Holder holder;
    colours->Open(holder.hwnd(), nullptr, 300, WM_APP + 1, WM_APP + 2);
    colours->SetCurrent(0x00123456);
    ASSERT_NE(colours->window(), nullptr);
    EXPECT_EQ(colours->window()->parentWidget(), frame);
    EXPECT_EQ(colours->shownSet(), &doc->colors());
    // The counts below are relative to this one, so the test does not depend on how many colours a
    // new document already uses.
    const int before = colours->grid()->count();
    EXPECT_EQ(before, doc->colors().count());
    EXPECT_EQ(colours->grid()->marked(), -1);

    // A first use recounts This File and marks the value; the last release recounts it again.
    doc->UseColor(0x00123456);
    EXPECT_EQ(colours->grid()->count(), before + 1);
    // The new colour goes to the end of the set. With 5 colours before, it is swatch 5 and the
    // count is 6.
    EXPECT_EQ(colours->grid()->marked(), before);
    // The second use raises the colour's use count to 2, so the first release leaves the swatch
    // standing and only the second one removes it.
    doc->UseColor(0x00123456);
    doc->ReleaseColor(0x00123456);
    EXPECT_EQ(colours->grid()->count(), before + 1);
    doc->ReleaseColor(0x00123456);
    EXPECT_EQ(colours->grid()->count(), before);
    EXPECT_EQ(colours->grid()->marked(), -1);

    // The document closing closes the pop-up and tells its holder.
    studio.app->docTemplates().front()->closeAllDocuments();
    // The closing message is posted, so the holder has it only after the event loop has run.
    QApplication::processEvents();
    EXPECT_EQ(frame->ActiveDocument(), nullptr);
    EXPECT_EQ(colours->window(), nullptr);
    EXPECT_EQ(holder.messages, (std::vector<UINT>{2}));
    // Its place was kept for the next opening.
    EXPECT_EQ(studio.app->profile().profileInt(QStringLiteral("WindowPositions\\ID=0x000000ca"),
                                               QStringLiteral("(valid)"), 0),
              1);
}

// The pop-ups as the installation leaves them: the registry written by the installer the run
// command uses, over the data folder it installs. Each bundled palette is a tab, and a click on
// the tab shows its swatches.
TEST(StudioPalettes, TheInstalledPalettesAreTabsOfThePopups)
{
    qmtest::StudioWorld world;
    QProcess installer;
    // Runs to its end before the Studio is made, so that the application starts on what the
    // installer wrote.
    installer.start(QStringLiteral(QM_REGSVR),
                    {QStringLiteral("--studio-install"), QStringLiteral(QM_SOURCE_DIR "/data")});
    // -1 waits without a time limit. The exit code is checked next, and a failure prints the
    // installer's error output.
    ASSERT_TRUE(installer.waitForFinished(-1));
    ASSERT_EQ(installer.exitCode(), 0) << installer.readAllStandardError().toStdString();
    qmtest::ControlClasses classes{true};
    ASSERT_TRUE(classes.ok());
    Studio studio;
    ASSERT_TRUE(studio.started);
    auto* frame = studio.app->mainFrame();
    auto* doc = dynamic_cast<qm::studio::CQuillmapDoc*>(
        studio.app->docTemplates().front()->openDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    QApplication::processEvents();

    // Both kinds of pop-up go through the same steps and differ only in these values.
    struct Case {
        const char* name;
        CPalettePane* popup;
        unsigned title;
        UINT chosen;
        QStringList tabs; // after This File and Recent
    };
    const Case cases[] = {
        {"colours",
         frame->colorPalettePopup(),
         300,
         WM_COLORCHOSEN,
         {QStringLiteral("Greys"), QStringLiteral("Web Named"), QStringLiteral("Web Safe")}},
        {"images",
         frame->imagePalettePopup(),
         qm::studio::kIdsSelectIconTitle,
         WM_IMAGECHOSEN,
         {QStringLiteral("Arrows"), QStringLiteral("Shapes"), QStringLiteral("Signs")}},
    };
    Holder holder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.popup, nullptr);
        // The closing message is the number after the chosen one, as with WM_APP + 1 and WM_APP +
        // 2 in the other tests.
        c.popup->Open(holder.hwnd(), nullptr, c.title, c.chosen, c.chosen + 1);
        ASSERT_NE(c.popup->window(), nullptr);
        QTabBar* bar = c.popup->tabs()->tabBar();
        // Two fixed tabs and three palettes make 5. This is an ASSERT because the loop below uses
        // these indexes.
        ASSERT_EQ(bar->count(), 2 + c.tabs.size());
        for (int i = 0; i < c.tabs.size(); ++i) {
            EXPECT_EQ(bar->tabText(2 + i), c.tabs[i]);
            // A real mouse click on the tab, so the path from the tab bar to the grid is tested
            // too. Palette 0 is tab 2.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2 + i).center());
            QApplication::processEvents();
            EXPECT_EQ(c.popup->currentTab(), 2 + i);
            EXPECT_GT(c.popup->grid()->count(), 0) << c.tabs[i].toStdString();
        }
        c.popup->Close();
        QApplication::processEvents();
    }
    // An unreadable palette would show a message box, so an empty list means that none was
    // reported. On failure the texts are printed, joined by a bar.
    EXPECT_TRUE(world.boxTexts().isEmpty()) << world.boxTexts().join(u'|').toStdString();
}

// A node pane's colour button as the pop-up sees it: every choice goes to the selected nodes'
// fill colour, a dragged-on one continuing the step of the press.
class FillHolder : public plat::ui::Window {
public:
    explicit FillHolder(qm::studio::CQuillmapDoc* doc)
        : m_doc(doc)
    {
        create();
    }
    ~FillHolder() override { destroy(); }
    LRESULT windowProc(UINT message, WPARAM w, LPARAM l) override
    {
        // w is 1 for the press and 0 for a cell dragged on to, so the document gets 0 to begin a
        // step and 1 to continue it. The closing message is ignored.
        if (message == WM_APP + 1)
            m_doc->SetNodeFillColor(OLE_COLOR(l), w ? 0 : 1);
        return 0;
    }

private:
    // Not owned. The holder has to go before the document does, and TearDown keeps that order.
    qm::studio::CQuillmapDoc* m_doc;
};

// A document with three selected nodes of different fill colours, and the colour pop-up open on a
// holder that applies choices to them. The colours differ so that a test can tell whether an undo
// restored each node's own colour.
class StudioFillTest : public testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs and must cope with a
    // half-built fixture.
    void SetUp() override
    {
        ASSERT_TRUE(classes.ok());
        ASSERT_TRUE(studio.started);
        frame = studio.app->mainFrame();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        doc = dynamic_cast<qm::studio::CQuillmapDoc*>(
            studio.app->docTemplates().front()->openDocumentFile(QString()));
        ASSERT_NE(doc, nullptr);
        QApplication::processEvents();
        arbrix::NodeId root = 0;
        plat::appfw::checkHr(doc->graph()->get_Root(&root));
        const OLE_COLOR fills[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
        for (int i = 0; i < 3; ++i) {
            plat::appfw::checkHr(
                doc->graph()->AddChild(root, plat::com::Variant(), &nodes[std::size_t(i)]));
            plat::appfw::checkHr(doc->data()->put_FillColor(nodes[std::size_t(i)], fills[i]));
        }
        // The fills above were put straight into the graph's data, so the document has to count
        // its colours again.
        doc->RecountUses();
        selectAll();
        // The local array hides the method of the same name, hence this->. The colours are read
        // back, so later comparisons use the values the document reports.
        original = this->fills();
        holder = std::make_unique<FillHolder>(doc);
        colours = frame->colorPalettePopup();
        colours->Open(holder->hwnd(), nullptr, 300, WM_APP + 1, WM_APP + 2);
        colours->window()->resize(150, 220);
        QApplication::processEvents();
    }
    void selectAll()
    {
        arbrix::NodeId root = 0;
        plat::appfw::checkHr(doc->graph()->get_Root(&root));
        bool first = true;
        for (arbrix::NodeId n : nodes) {
            // Only the first node passes true, which starts a new selection; the other two are
            // added to it.
            doc->SetCurrentNode(n, root, first, false);
            first = false;
        }
    }
    void TearDown() override
    {
        // The holder keeps a plain pointer to the document, so it is destroyed before the
        // documents are closed. The reset does nothing if SetUp stopped early.
        holder.reset();
        if (studio.started)
            studio.app->docTemplates().front()->closeAllDocuments();
    }
    std::vector<OLE_COLOR> fills() const
    {
        std::vector<OLE_COLOR> out;
        for (arbrix::NodeId n : nodes) {
            OLE_COLOR c = 0;
            plat::appfw::checkHr(doc->data()->get_FillColor(n, &c));
            out.push_back(c);
        }
        return out;
    }
    // Sends the event straight to the grid, and it is handled before the call returns. As in real
    // input, a move names no button but has the left one held, and a release has none held.
    void mouse(QEvent::Type type, QPoint at)
    {
        QWidget* grid = colours->grid();
        QMouseEvent e(type, at, grid->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton
                                                         : Qt::MouseButtons(Qt::LeftButton),
                      Qt::NoModifier);
        QApplication::sendEvent(grid, &e);
    }

    qmtest::StudioWorld world;
    qmtest::ControlClasses classes{true};
    // Declared after world and classes, so the application shuts down while both still exist.
    Studio studio;
    qm::studio::CMainFrame* frame = nullptr;
    qm::studio::CQuillmapDoc* doc = nullptr;
    std::array<arbrix::NodeId, 3> nodes{};
    std::vector<OLE_COLOR> original;
    std::unique_ptr<FillHolder> holder;
    ColorPalettePage* colours = nullptr;
};

TEST_F(StudioFillTest, APressAndADragMakeOneUndoStep)
{
    // The newest colour comes first, so the swatches run 0x02000004, 3, 2, 1, and swatch 3 holds
    // 0x02000001.
    for (COLORREF c : {0x02000001u, 0x02000002u, 0x02000003u, 0x02000004u})
        studio.app->recentColors().AddRecentColor(c);
    colours->SelectTab(1);
    const auto centre = [&](int i) { return colours->grid()->cellRect(i).center(); };
    const QString undoBefore = doc->undoManager().GetUndoText();
    mouse(QEvent::MouseButtonPress, centre(0));
    for (int i = 1; i <= 3; ++i)
        mouse(QEvent::MouseMove, centre(i));
    mouse(QEvent::MouseButtonRelease, centre(3));
    // The four choices are posted during the gesture and applied here, in order: the press begins
    // a step and the three moves continue it.
    QApplication::processEvents();
    EXPECT_EQ(fills(), (std::vector<OLE_COLOR>(3, 0x02000001)));
    EXPECT_TRUE(doc->undoManager().GetUndoText().startsWith(u"&Undo Change Node Color"));
    // One command must take back the whole gesture. If each cell had made its own step, the nodes
    // would now be 0x02000002, the colour before the last.
    ASSERT_TRUE(frame->executeCommand(57643));
    EXPECT_EQ(fills(), original);
    EXPECT_EQ(doc->undoManager().GetUndoText(), undoBefore);
}

// Acts on the custom colour dialog once it shows.
void onCustomColor(std::function<void(CustomColorDialog&)> act)
{
    // Call this before the click that opens the dialog: the click returns only when the dialog has
    // ended, and the timer fires inside the dialog's own loop.
    QTimer::singleShot(0, [act] {
        CustomColorDialog* dlg = nullptr;
        // Hidden dialogs are passed over, so one left from an earlier opening is not taken for the
        // current one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CustomColorDialog*>(w); d && d->isVisible())
                dlg = d;
        ASSERT_NE(dlg, nullptr);
        act(*dlg);
    });
}

TEST_F(StudioFillTest, ACancelledCustomColorPutsBackDifferingNodes)
{
    auto* more = qobject_cast<QPushButton*>(colours->window()->item(CPalettePane::kMoreButton));
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isEnabled());
    EXPECT_TRUE(more->isVisible());
    const QString undoBefore = doc->undoManager().GetUndoText();
    // Opened and cancelled untouched, then dragged and cancelled: the nodes keep their colours.
    onCustomColor([](CustomColorDialog& d) { d.endDialog(plat::appfw::IDCANCEL); });
    more->click();
    QApplication::processEvents();
    EXPECT_EQ(fills(), original);
    EXPECT_EQ(doc->undoManager().GetUndoText(), undoBefore);
    onCustomColor([](CustomColorDialog& d) {
        // The press is 20 pixels right of the wheel's centre and the move goes to 50 pixels from
        // it (40 across, 30 up), so two different colours are chosen.
        const QPoint c = d.wheelCentre();
        for (QPoint p : {c + QPoint(20, 0), c + QPoint(40, -30)}) {
            QMouseEvent e(p == c + QPoint(20, 0) ? QEvent::MouseButtonPress : QEvent::MouseMove, p,
                          d.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&d, &e);
        }
        // Without this the nodes would still be unchanged when the dialog ends, and Cancel would
        // have no step to take back.
        QApplication::processEvents(); // the holder applies what was posted
        d.endDialog(plat::appfw::IDCANCEL);
    });
    more->click();
    QApplication::processEvents();
    // Three different colours come back, which posting one former colour to the whole selection
    // could not do.
    EXPECT_EQ(fills(), original);
    EXPECT_EQ(doc->undoManager().GetUndoText(), undoBefore);

    // OK keeps the colour on every node, as one step.
    selectAll();
    onCustomColor([](CustomColorDialog& d) {
        // 200 is 0xC8 and lands in the middle byte, which gives the 0x0200C800 expected below.
        qobject_cast<QLineEdit*>(d.item(1004))->setText(QStringLiteral("200"));
        d.endDialog(plat::appfw::IDOK);
    });
    more->click();
    QApplication::processEvents();
    EXPECT_EQ(fills(), (std::vector<OLE_COLOR>(3, 0x0200C800)));
    EXPECT_EQ(studio.app->recentColors().at(0).color, 0x0200C800u);
    // A single undo restores the three nodes, so the choice made with OK was one step.
    ASSERT_TRUE(frame->executeCommand(57643));
    EXPECT_EQ(fills(), original);
}

TEST(StudioPalettes, RecentColoursOutliveARun)
{
    qmtest::StudioWorld world;
    {
        // The inner block ends this run, and its exitInstance, before the second one starts. Only
        // the world is shared between them.
        Studio first;
        ASSERT_TRUE(first.started);
        // Starting from none shows that the two colours found later come from this run.
        EXPECT_EQ(first.app->recentColors().count(), 0);
        first.app->recentColors().AddRecentColor(0x02010203);
        first.app->recentColors().AddRecentColor(0x02040506);
    }
    Studio second;
    ASSERT_TRUE(second.started);
    const qm::studio::ColorPalettes& recent = second.app->recentColors();
    // The count is asserted before the entries are read. The order survives too: the colour added
    // last is still first.
    ASSERT_EQ(recent.count(), 2);
    EXPECT_EQ(recent.at(0).color, 0x02040506u);
    EXPECT_EQ(recent.at(1).color, 0x02010203u);
    EXPECT_EQ(second.app->recentImages().GetCount(), 0);
}

} // namespace
