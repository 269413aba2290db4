// SPDX-License-Identifier: MIT
// The swatch grid's layout and hits, and the colour pop-up on its real layout with palette files
// in a temporary folder, a recording holder and a fixture document's colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/appfw/document.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/color.h"
#include "studio/panes/customcolordlg.h"
#include "studio/panes/colorbutton.h"
#include "studio/panes/colorpalettepage.h"
#include "studio/res/resources.h"

using namespace qm::panes;
using qm::studio::ColorPalettes;

namespace {

TEST(SwatchGrid, CellsFillTheClientAreaAsLargeAsTheyFit)
{
    struct Case {
        int width, height, count;
        int cellWidth, cellHeight, columns, rows;
    };
    const Case cases[] = {
        {100, 100, 30, 14, 17, 6, 5}, // side 17 down to 14, 6 x 6 >= 30, 5 rows used
        {100, 100, 0, 10, 96, 8, 1},  {100, 100, 1, 96, 96, 1, 1}, // 0: side 10
        {200, 100, 7, 47, 47, 4, 2},  {30, 30, 400, 1, 1, 9, 45},  // at least 1 x 1
    };
    for (const auto& c : cases) {
        const auto l = CSwatchGrid::layoutFor(c.width, c.height, c.count);
        EXPECT_EQ(l.cellWidth, c.cellWidth) << c.count;
        EXPECT_EQ(l.cellHeight, c.cellHeight) << c.count;
        EXPECT_EQ(l.columns, c.columns) << c.count;
        EXPECT_EQ(l.rows, c.rows) << c.count;
    }
}

TEST(SwatchGrid, HitsCellsOnlyWhereTheyStand)
{
    CSwatchGrid grid(nullptr, nullptr);
    grid.resize(100, 100);
    grid.SetCount(30);
    EXPECT_EQ(grid.HitTest({2, 2}), 0);
    EXPECT_EQ(grid.HitTest({82 + 13, 2}), 5); // the last column's right edge
    EXPECT_EQ(grid.HitTest({98, 2}), -1);     // the strip right of the last column
    EXPECT_EQ(grid.HitTest({99, 50}), -1);
    EXPECT_EQ(grid.HitTest({2, 2 + 4 * 19}), 24); // the last row's first cell
    EXPECT_EQ(grid.HitTest({2 + 16, 2 + 4 * 19}), 25);
    EXPECT_EQ(grid.HitTest({100, 2}), -1); // outside the client area
    EXPECT_EQ(grid.cellRect(7), QRect(18, 21, 14, 17));

    // A large set in a small grid hits without dividing by zero.
    grid.resize(30, 30);
    grid.SetCount(400);
    EXPECT_EQ(grid.HitTest({5, 5}), 10);
    EXPECT_EQ(grid.HitTest({29, 29}), -1);

    // An empty set paints only the background and hits nothing.
    grid.resize(40, 30);
    grid.SetCount(0);
    EXPECT_EQ(grid.HitTest({5, 5}), -1);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        plat::gdi::Canvas dc(&image);
        grid.paintCells(dc);
    }
    const COLORREF face = plat::gdi::GetSysColor(COLOR_BTNFACE);
    const QImage flat = [&] {
        QImage f(40, 30, QImage::Format_RGB32);
        f.fill(qRgb(GetRValue(face), GetGValue(face), GetBValue(face)));
        return f;
    }();
    EXPECT_EQ(image, flat);
}

// The button a pop-up serves: what it is posted.
class Holder : public plat::ui::Window {
public:
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> posts;
    Holder() { create(); }
    ~Holder() override { destroy(); }
    LRESULT windowProc(UINT message, WPARAM w, LPARAM l) override
    {
        posts.emplace_back(message - WM_APP, w, l);
        return 0;
    }
};

using Post = std::tuple<UINT, WPARAM, LPARAM>;

// A document that holds nothing; the pop-up only tells documents apart.
class FixtureDocument : public plat::appfw::Document {
public:
    bool onOpenDocument(const QString&) override { return true; }
    bool onSaveDocument(const QString&) override { return true; }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ColorPopupTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qm::studio::loadStudioResources(plat::appfw::programResources());
    }

    ColorPopupTest()
    {
        writeFile(folder.filePath(QStringLiteral("x.QMP")),
                  "FF0000,Red\r\n00FF00,Green\r\n0000FF,Blue\r\n"
                  "FFFF00,Yellow\r\n");
        writeFile(folder.filePath(QStringLiteral("b.qmp")), "102030,One\n405060,Two\n");
        writeFile(folder.filePath(QStringLiteral("C.qmp")), "0,Black\n");
        writeFile(folder.filePath(QStringLiteral("notes.txt")), "0,Black\n");
        QDir(folder.path()).mkdir(QStringLiteral("sub.qmp"));
        documentColours.AddColorUse(0x00112233);
        documentColours.AddColorUse(0x00445566);
        recent.AddRecentColor(0x02FFFFFF);
    }

    ColorPalettePage::Sources sources()
    {
        ColorPalettePage::Sources s;
        s.documentColors = [this](plat::appfw::Document* d) {
            return d == &document ? &documentColours : nullptr;
        };
        s.recent = &recent;
        s.folder = folder.path();
        s.undoSteps = [this](plat::appfw::Document*) { return undoSteps; };
        s.undo = [this] { ++undos; };
        return s;
    }

    void open(ColorPalettePage& page, Holder& holder, COLORREF current)
    {
        page.Open(holder.hwnd(), nullptr, 300, WM_APP + 1, WM_APP + 2);
        page.SetCurrent(current);
        page.window()->resize(150, 220);
        QCoreApplication::processEvents();
    }

    static std::vector<std::string> tabs(const CPalettePane& page)
    {
        std::vector<std::string> out;
        for (int i = 0; i < page.tabs()->tabBar()->count(); ++i)
            out.push_back(page.tabs()->tabBar()->tabText(i).toStdString());
        return out;
    }

    static void mouse(QWidget* w, QEvent::Type type, QPoint at)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    QTemporaryDir folder;
    QWidget frame;
    FixtureDocument document;
    ColorPalettes documentColours;
    ColorPalettes recent;
    long undoSteps = 0;
    int undos = 0;
};

TEST_F(ColorPopupTest, TabsAreTheSetsThenThePaletteFiles)
{
    ColorPalettePage page(&frame, sources());
    page.SetDocument(&document);
    Holder holder;
    open(page, holder, 0x00445566);
    ASSERT_NE(page.window(), nullptr);
    EXPECT_TRUE(page.window()->windowFlags() & Qt::Tool);
    EXPECT_EQ(page.window()->parentWidget(), &frame);
    // Disabled with the frame, as under a progress window.
    frame.setEnabled(false);
    EXPECT_FALSE(page.window()->isEnabled());
    frame.setEnabled(true);
    EXPECT_TRUE(page.window()->isEnabled());
    EXPECT_EQ(tabs(page), (std::vector<std::string>{"This File", "Recent", "C", "b", "x"}));
    EXPECT_EQ(page.tabPath(4), folder.filePath(QStringLiteral("x.QMP")));
    EXPECT_EQ(page.grid()->count(), 2);
    EXPECT_EQ(page.grid()->marked(), 1);

    // The grid lies in the tab control's display area and follows the pop-up's size.
    const QRect display = page.tabs()->displayRect().translated(page.tabs()->pos());
    EXPECT_EQ(page.grid()->geometry(), display);
    page.window()->resize(200, 260);
    EXPECT_GT(page.grid()->width(), display.width());

    page.tabs()->tabBar()->setCurrentIndex(4); // as a click on the tab does
    EXPECT_EQ(page.currentTab(), 4);
    EXPECT_EQ(page.grid()->count(), 4);
    EXPECT_EQ(page.cellColor(0), 0x020000FFu);
    EXPECT_EQ(page.grid()->marked(), -1);
    EXPECT_EQ(page.cellColor(-1), 0x02000000u);
    EXPECT_EQ(page.cellColor(4), 0u);
}

TEST_F(ColorPopupTest, APressAndADragPostEveryCellAndOnlyANewFileChoiceIsRecent)
{
    ColorPalettePage page(&frame, sources());
    page.SetDocument(&document);
    Holder holder;
    open(page, holder, 0x00112233);
    page.SelectTab(4);
    CSwatchGrid* grid = page.grid();
    const auto centre = [&](int i) { return grid->cellRect(i).center(); };
    mouse(grid, QEvent::MouseButtonPress, centre(0));
    mouse(grid, QEvent::MouseMove, centre(0) + QPoint(1, 1)); // within 2 pixels: nothing
    for (int i = 1; i <= 3; ++i)
        mouse(grid, QEvent::MouseMove, centre(i));
    mouse(grid, QEvent::MouseButtonRelease, centre(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(holder.posts,
              (std::vector<Post>{
                  {1, 1, 0x020000FF}, {1, 0, 0x0200FF00}, {1, 0, 0x02FF0000}, {1, 0, 0x0200FFFF}}));
    EXPECT_EQ(grid->marked(), 3);
    EXPECT_FALSE(grid->tracking());
    EXPECT_EQ(page.currentColor(), 0x0200FFFFu);
    // Only the press fed Recent.
    ASSERT_EQ(recent.count(), 2);
    EXPECT_EQ(recent.at(0).color, 0x020000FFu);

    // Choices on This File and Recent leave Recent alone.
    page.SelectTab(0);
    mouse(grid, QEvent::MouseButtonPress, centre(1));
    mouse(grid, QEvent::MouseButtonRelease, centre(1));
    page.SelectTab(1);
    mouse(grid, QEvent::MouseButtonPress, centre(1));
    mouse(grid, QEvent::MouseButtonRelease, centre(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(recent.count(), 2);
    EXPECT_EQ(recent.at(0).color, 0x020000FFu);
    EXPECT_EQ(std::get<2>(holder.posts.back()), 0x02FFFFFF);
}

TEST_F(ColorPopupTest, AValueOnlyInThisFileSwitchesToItAndRefreshesRecount)
{
    ColorPalettePage page(&frame, sources());
    page.SetDocument(&document);
    Holder holder;
    open(page, holder, 0x020000FF);
    page.SelectTab(4);
    EXPECT_EQ(page.grid()->marked(), 0);
    page.SetCurrent(0x00445566);
    EXPECT_EQ(page.currentTab(), 0);
    EXPECT_EQ(page.tabs()->tabBar()->currentIndex(), 0);
    EXPECT_EQ(page.grid()->marked(), 1);
    // Found nowhere: the tab stays and nothing is marked.
    page.SelectTab(3);
    page.SetCurrent(0x00999999);
    EXPECT_EQ(page.currentTab(), 3);
    EXPECT_EQ(page.grid()->count(), 2);
    EXPECT_EQ(page.grid()->marked(), -1);

    // A first use on This File recounts it and marks the value used.
    page.SelectTab(0);
    documentColours.AddColorUse(0x00999999);
    page.Refresh(2);
    EXPECT_EQ(page.grid()->count(), 3);
    EXPECT_EQ(page.grid()->marked(), 2);
    documentColours.ReleaseColorUse(0x00999999, true);
    page.Refresh(2);
    EXPECT_EQ(page.grid()->count(), 2);
    EXPECT_EQ(page.grid()->marked(), -1);
}

TEST_F(ColorPopupTest, ClosingTellsTheHolderAndASecondButtonTakesItOver)
{
    ColorPalettePage page(&frame, sources());
    page.SetDocument(&document);
    Holder first, second;
    open(page, first, 0x00112233);
    EXPECT_TRUE(page.IsOpenFor(first.hwnd()));
    open(page, second, 0x00112233);
    EXPECT_EQ(first.posts, (std::vector<Post>{{2, 0, 0}}));
    EXPECT_TRUE(page.IsOpenFor(second.hwnd()));
    EXPECT_FALSE(page.IsOpenFor(first.hwnd()));

    // Escape anywhere in the pop-up closes it; the window goes.
    QTest::keyClick(page.grid(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(second.posts, (std::vector<Post>{{2, 0, 0}}));
    EXPECT_EQ(page.window(), nullptr);
    EXPECT_FALSE(page.IsOpenFor(second.hwnd()));

    // Open makes it again; the close box and the document going close it too.
    open(page, second, 0x00112233);
    page.window()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(second.posts.size(), 2u);
    EXPECT_EQ(page.window(), nullptr);
    open(page, second, 0x00112233);
    page.SetDocument(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(second.posts.size(), 3u);
    EXPECT_EQ(page.window(), nullptr);
    EXPECT_TRUE(page.noValue());
    page.Close(); // closed already: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(second.posts.size(), 3u);
}

TEST_F(ColorPopupTest, TheButtonsOpenCloseAndHandItOver)
{
    ColorPalettePage page(&frame, sources());
    page.SetDocument(&document);
    QWidget dialog;
    auto* node = new CColorButton(new QPushButton(&dialog), 1174, 300);
    auto* text = new CColorButton(new QPushButton(&dialog), 1175, 301);
    node->setPalettePopup(&page);
    text->setPalettePopup(&page);
    node->SetColor(0x00445566, false, false);
    node->click();
    EXPECT_TRUE(node->isOpen());
    EXPECT_TRUE(page.IsOpenFor(node->hwnd()));
    EXPECT_EQ(page.grid()->marked(), 1); // the button's colour, on This File

    // The Text button takes the pop-up over: the Node button rises.
    text->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.IsOpenFor(text->hwnd()));
    EXPECT_FALSE(node->isOpen());
    EXPECT_TRUE(text->isOpen());

    // The button again closes it.
    text->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.window(), nullptr);
    EXPECT_FALSE(text->isOpen());

    // A choice reaches the button's colour.
    node->click();
    page.SelectTab(4);
    const QPoint at = page.grid()->cellRect(2).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, page.grid()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.grid(), &press);
    QCoreApplication::processEvents();
    EXPECT_EQ(node->color(), 0x02FF0000u);
}

// Nodes whose colours differ have no one colour: the open pop-up marks no swatch and stays on
// the tab the user chose, even where This File holds the colour the button keeps.
TEST_F(ColorPopupTest, DifferingNodesMarkNothingAndKeepTheTab)
{
    ColorPalettePage page(&frame, sources());
    page.SetDocument(&document);
    QWidget dialog;
    auto* node = new CColorButton(new QPushButton(&dialog), 1174, 300);
    node->setPalettePopup(&page);
    node->button()->setGeometry(0, 0, 40, 20);
    dialog.show();
    node->SetColor(0x020000FF, false, false);
    QTest::mouseClick(node->button(), Qt::LeftButton);
    ASSERT_TRUE(page.IsOpenFor(node->hwnd()));
    page.tabs()->tabBar()->setCurrentIndex(4);
    EXPECT_EQ(page.grid()->marked(), 0);

    // The selection changes to nodes that differ; the button keeps the first node's colour,
    // which only This File holds.
    node->SetColor(0x00445566, true, true);
    EXPECT_EQ(page.currentTab(), 4);
    EXPECT_EQ(page.tabs()->tabBar()->currentIndex(), 4);
    EXPECT_EQ(page.grid()->marked(), -1);
    page.Refresh(1);
    EXPECT_EQ(page.grid()->marked(), -1);
    // Reopened from the button while they still differ: still nothing marked.
    QTest::mouseClick(node->button(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(node->button(), Qt::LeftButton);
    ASSERT_TRUE(page.IsOpenFor(node->hwnd()));
    EXPECT_EQ(page.grid()->marked(), -1);
    // One colour again: it is marked.
    node->SetColor(0x00445566, false, true);
    EXPECT_EQ(page.currentTab(), 0);
    EXPECT_EQ(page.grid()->marked(), 1);
}

TEST_F(ColorPopupTest, AnUnreadablePaletteShowsItsPathAndAnEmptyGrid)
{
    ColorPalettePage page(&frame, sources());
    page.SetDocument(&document);
    Holder holder;
    open(page, holder, 0x00112233);
    page.SelectTab(4);
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("x.QMP"))));
    plat::appfw::RecordingPresenter presenter;
    plat::appfw::PresenterOverride use(&presenter);
    page.SelectTab(4);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_TRUE(presenter.boxes[0].text.contains(folder.filePath(QStringLiteral("x.QMP"))));
    EXPECT_TRUE(presenter.boxes[0].text.contains(QStringLiteral("No such file")));
    EXPECT_EQ(page.grid()->count(), 0);
}

// Runs `act` on the custom colour dialog once it shows.
void onCustomColor(std::function<void(CustomColorDialog&)> act)
{
    QTimer::singleShot(0, [act] {
        auto* dlg = dynamic_cast<CustomColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        act(*dlg);
    });
}

TEST_F(ColorPopupTest, CustomColorOkLeadsRecentAndCancelTakesBackOnlyWhatItApplied)
{
    ColorPalettePage page(&frame, sources());
    page.SetDocument(&document);
    Holder holder;
    open(page, holder, 0x00112233);
    auto* more = qobject_cast<QPushButton*>(page.window()->item(CPalettePane::kMoreButton));
    ASSERT_NE(more, nullptr);

    onCustomColor([](CustomColorDialog& d) {
        qobject_cast<QLineEdit*>(d.item(1002))->setText(QStringLiteral("255"));
        d.endDialog(plat::appfw::IDOK);
    });
    more->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(holder.posts, (std::vector<Post>{{1, 1, 0x02112233}, {1, 0, 0x021122FF}}));
    EXPECT_EQ(page.currentColor(), 0x021122FFu);
    EXPECT_EQ(recent.at(0).color, 0x021122FFu);
    EXPECT_EQ(undos, 0);

    // Cancelled after the holder's steps moved: one Undo, behind the notifications.
    holder.posts.clear();
    onCustomColor([this](CustomColorDialog& d) {
        qobject_cast<QLineEdit*>(d.item(1004))->setText(QStringLiteral("0"));
        ++undoSteps; // the holder opened a step for what it was posted
        d.endDialog(plat::appfw::IDCANCEL);
    });
    more->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(holder.posts.size(), 2u);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(page.currentColor(), 0x021122FFu);

    // A holder that opened no step gets no Undo, dragged or not.
    onCustomColor([](CustomColorDialog& d) {
        qobject_cast<QLineEdit*>(d.item(1006))->setText(QStringLiteral("9"));
        d.endDialog(plat::appfw::IDCANCEL);
    });
    more->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(recent.at(0).color, 0x021122FFu);

    // The pop-up closing under the dialog takes nothing from under it.
    onCustomColor([&page](CustomColorDialog& d) {
        page.Close(); // handled by the dialog's loop before it ends
        QTimer::singleShot(0, &d, [&page, &d] {
            EXPECT_EQ(page.window(), nullptr);
            d.endDialog(plat::appfw::IDOK);
        });
    });
    more->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(holder.posts.back(), (Post{2, 0, 0}));
}

} // namespace
