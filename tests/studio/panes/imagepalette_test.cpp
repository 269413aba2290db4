// SPDX-License-Identifier: MIT
// The image pop-up on its real layout: folders of JPEG files in a temporary folder, a recording
// holder that keeps what it is posted, the recent images and a presenter for Browse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "platform/appfw/document.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/objects.h"
#include "studio/panes/imagebutton.h"
#include "studio/panes/imagepalettepane.h"
#include "studio/res/resources.h"

using namespace qm::panes;
using qm::studio::CImageCollection;
using qm::studio::CImageEntry;

namespace {

// Drives the image pop-up from opening to the message its holder receives. A test builds a pane
// over the fixture's folders, opens it for a Holder or a CImageButton, picks a tab and clicks a
// grid cell. Choices arrive through the event queue, so processEvents has to run before the
// holder's list is read. The flags of a choice hold the tab index in the high word, and the low
// word is 1 for a press and 0 for a drag. The pane works on the fixture's own collections, so a
// test sees what a choice did to Recent by reading that member.
class Holder : public plat::ui::Window {
public:
    struct Choice {
        WPARAM flags;
        // Shared ownership keeps the entry alive after the pane has dropped its own.
        std::shared_ptr<const CImageEntry> entry;
    };
    std::vector<Choice> choices;
    int closed = 0;
    Holder() { create(); }
    // Destroying the window here, and not in the base class, means that messages sent on the way
    // still reach this windowProc.
    ~Holder() override { destroy(); }
    LRESULT windowProc(UINT message, WPARAM w, LPARAM l) override
    {
        // These two message numbers must match the ones the fixture's open() passes to the pane.
        if (message == WM_APP + 3) {
            // The choice may come back empty; the flags are still recorded, with a null entry, so
            // the counts stay right.
            auto choice = takeImageChoice(l);
            choices.push_back({w, choice ? choice->entry : nullptr});
        } else if (message == WM_APP + 4) {
            ++closed;
        }
        return 0;
    }
};

// sources() tells documents apart by address alone, so opening and saving just report success.
class FixtureDocument : public plat::appfw::Document {
public:
    bool onOpenDocument(const QString&) override { return true; }
    bool onSaveDocument(const QString&) override { return true; }
};

// Writes a small picture of one colour. JPEG is lossy, so the tests compare colours with
// thresholds and not exactly. A failed ASSERT only leaves this function; the caller carries on.
void writeJpeg(const QString& path, QColor colour)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "JPG"));
}

class ImagePopupTest : public testing::Test {
protected:
    // Runs once before the first test, as the resources are shared by the whole program.
    static void SetUpTestSuite()
    {
        qm::studio::loadStudioResources(plat::appfw::programResources());
    }

    ImagePopupTest()
    {
        QDir root(folder.path());
        // The folders are made in an order that differs from the sorted one the tabs are expected
        // in.
        for (const char* sub : {"flags", "empty", "art"})
            root.mkdir(QString::fromLatin1(sub));
        writeJpeg(path("flags/red.jpg"), Qt::red);
        // The upper-case extension checks that files are found whatever its case.
        writeJpeg(path("flags/Blue.JPG"), Qt::blue);
        QFile corrupt(path("flags/zz.jpg"));
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(corrupt.open(QIODevice::WriteOnly));
        // The file begins with the two bytes that start a JPEG, but no picture follows, so it can
        // only be rejected by decoding it.
        corrupt.write("\xFF\xD8 not really");
        corrupt.close();
        writeJpeg(path("art/green.jpg"), Qt::green);
        writeJpeg(path("loose.jpg"), Qt::yellow);
        // This leaves green.jpg as the document's one image, the single cell of This File.
        documentImages.LoadImageEntry(path("art/green.jpg"));
        documentImages.AddImageUse(path("art/green.jpg"));
    }

    QString path(const char* relative) const
    {
        return folder.filePath(QString::fromLatin1(relative));
    }

    // The two resource numbers change together: one pair gives the Icon wording, the other the
    // Thumbnail wording. The window is resized only after Open, which makes it, and the events are
    // run so that the layout settles before cells are measured.
    void open(CImagePalettePane& pane, Holder& holder, bool icon = true)
    {
        pane.Open(holder.hwnd(), nullptr, icon ? 20067 : 20066, WM_APP + 3, WM_APP + 4,
                  icon ? 20076 : 20075);
        pane.window()->resize(160, 240);
        QCoreApplication::processEvents();
    }

    CImagePalettePane::Sources sources()
    {
        CImagePalettePane::Sources s;
        // A document other than the fixture's, null included, has no images.
        s.documentImages = [this](plat::appfw::Document* d) {
            return d == &document ? &documentImages : nullptr;
        };
        // The pane keeps pointers into the fixture, so it must not outlive it; the tests hold
        // their panes as locals.
        s.recent = &recent;
        s.folder = folder.path();
        return s;
    }

    // Presses the centre of a cell, moves over each cell in dragTo and releases where the last
    // move ended. As in real Qt events, a move names no button but reports the left one as held,
    // and the release reports none held.
    static void click(CSwatchGrid* grid, int cell, std::initializer_list<int> dragTo = {})
    {
        auto send = [grid](QEvent::Type type, QPoint at) {
            QMouseEvent e(type, at, grid->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton
                                                             : Qt::MouseButtons(Qt::LeftButton),
                          Qt::NoModifier);
            QApplication::sendEvent(grid, &e);
        };
        QPoint at = grid->cellRect(cell).center();
        send(QEvent::MouseButtonPress, at);
        for (int next : dragTo)
            send(QEvent::MouseMove, at = grid->cellRect(next).center());
        send(QEvent::MouseButtonRelease, at);
    }

    // Members are destroyed in reverse order, so the folder is removed after the collections
    // loaded from it.
    QTemporaryDir folder;
    QWidget frame;
    FixtureDocument document;
    CImageCollection documentImages;
    CImageCollection recent;
};

TEST_F(ImagePopupTest, TitlesTabsAndFolders)
{
    CImagePalettePane pane(&frame, sources());
    pane.SetDocument(&document);
    Holder holder;
    open(pane, holder);
    // Looked up by control number; the cast gives null if the item is missing or is no push
    // button.
    auto* noImage = qobject_cast<QPushButton*>(pane.window()->item(1227));
    ASSERT_NE(noImage, nullptr);
    EXPECT_EQ(pane.window()->windowTitle().toStdString(), "Select Icon");
    EXPECT_EQ(noImage->text().toStdString(), "No &Icon");
    open(pane, holder, false);
    EXPECT_EQ(pane.window()->windowTitle().toStdString(), "Select Thumbnail");
    // The pointer from the first opening is still used here, so reopening must change the text of
    // the same button.
    EXPECT_EQ(noImage->text().toStdString(), "No &Thumbnail");

    std::vector<std::string> tabs;
    for (int i = 0; i < pane.tabs()->tabBar()->count(); ++i)
        tabs.push_back(pane.tabs()->tabBar()->tabText(i).toStdString());
    // The other tests use these positions: 0 This File, 1 Recent, 2 art, 3 empty, 4 flags. An
    // empty folder still gets a tab, while loose.jpg in the root adds none.
    EXPECT_EQ(tabs, (std::vector<std::string>{"This File", "Recent", "art", "empty", "flags"}));
    EXPECT_EQ(pane.grid()->count(), 1);
    pane.SelectTab(3);
    EXPECT_EQ(pane.grid()->count(), 0);
    pane.SelectTab(4); // the corrupt file is left out
    EXPECT_EQ(pane.grid()->count(), 2);
    // In flags, Blue.JPG is cell 0 and red.jpg cell 1.
    EXPECT_EQ(pane.shownCollection()->GetAt(0)->name(), path("flags/Blue.JPG"));

    // The cells show their pictures; nothing stands in for a missing one.
    QImage image(pane.grid()->size(), QImage::Format_RGB32);
    {
        // The inner block ends the canvas before the pixels are read.
        plat::gdi::Canvas dc(&image);
        pane.grid()->paintCells(dc);
    }
    const QRgb blue = image.pixel(pane.grid()->cellRect(0).center());
    EXPECT_GT(qBlue(blue), 200);
    EXPECT_LT(qRed(blue), 60);
}

TEST_F(ImagePopupTest, ChoicesCarryTheirTabAndACopyThatOutlivesTheTab)
{
    CImagePalettePane pane(&frame, sources());
    pane.SetDocument(&document);
    Holder holder;
    open(pane, holder);
    pane.SelectTab(4);
    // Pressing on red and dragging to Blue makes two choices, one for the press and one for the
    // move; the release adds none.
    click(pane.grid(), 1, {0});
    QCoreApplication::processEvents();
    ASSERT_EQ(holder.choices.size(), 2u);
    EXPECT_EQ(holder.choices[0].flags, (WPARAM(4) << 16) | 1);
    EXPECT_EQ(holder.choices[0].entry->name(), path("flags/red.jpg"));
    EXPECT_EQ(holder.choices[1].flags, WPARAM(4) << 16);
    EXPECT_EQ(pane.currentName(), path("flags/Blue.JPG"));
    // Only the press led Recent.
    ASSERT_EQ(recent.GetCount(), 1);
    EXPECT_EQ(recent.GetAt(0)->name(), path("flags/red.jpg"));

    // The tab reloads and its entries go; the holder still draws what it was given.
    pane.SelectTab(2);
    // Going to another tab and back makes the pane load the folder again, so only the holder's
    // share keeps the first entry.
    pane.SelectTab(4);
    const QImage* kept = plat::gdi::bitmapImage(holder.choices[0].entry->image().bitmap());
    ASSERT_NE(kept, nullptr);
    EXPECT_GT(qRed(kept->pixel(5, 5)), 200);

    // This File and Recent choices leave Recent as it is.
    pane.SelectTab(0);
    click(pane.grid(), 0);
    pane.SelectTab(1);
    click(pane.grid(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(holder.choices.size(), 4u);
    // This File is tab 0, so the flags are just the 1 of the press.
    EXPECT_EQ(holder.choices[2].flags, WPARAM(1));
    EXPECT_EQ(holder.choices[2].entry->name(), path("art/green.jpg"));
    EXPECT_EQ(holder.choices[3].flags, (WPARAM(1) << 16) | 1);
    EXPECT_EQ(recent.GetCount(), 1);
}

TEST_F(ImagePopupTest, AButtonKeepsDrawingItsChoiceAfterTheTabReloads)
{
    CImagePalettePane pane(&frame, sources());
    pane.SetDocument(&document);
    QWidget dialog;
    auto* icon = new CImageButton(new QPushButton(&dialog), 1176, kIconImage);
    icon->setPalettePopup(&pane);
    icon->ShowValue(true);
    dialog.resize(100, 60);
    icon->button()->setGeometry(0, 0, 40, 40);
    dialog.show();
    icon->click();
    ASSERT_TRUE(pane.IsOpenFor(icon->hwnd()));
    EXPECT_EQ(pane.window()->windowTitle().toStdString(), "Select Icon");
    pane.SelectTab(4);
    click(pane.grid(), 1);
    // No Holder takes part here: the button itself receives the posted choice and updates its name
    // and picture.
    QCoreApplication::processEvents();
    EXPECT_EQ(icon->imageName(), path("flags/red.jpg"));
    EXPECT_TRUE(icon->hasPicture());
    pane.SelectTab(2); // the folder's entries go
    pane.SelectTab(4);
    // Grabbing paints the button afresh, so its picture must still be there after the reload. 20,
    // 20 is the centre of the 40 by 40 button.
    const QImage face = icon->button()->grab().toImage();
    EXPECT_GT(qRed(face.pixel(20, 20)), 200);
    EXPECT_LT(qGreen(face.pixel(20, 20)), 60);
}

// Nodes whose icons differ: the open pop-up marks nothing and stays on its tab.
TEST_F(ImagePopupTest, DifferingNodesMarkNothingAndKeepTheTab)
{
    CImagePalettePane pane(&frame, sources());
    pane.SetDocument(&document);
    QWidget dialog;
    auto* icon = new CImageButton(new QPushButton(&dialog), 1176, kIconImage);
    icon->setPalettePopup(&pane);
    icon->button()->setGeometry(0, 0, 40, 40);
    dialog.show();
    QTest::mouseClick(icon->button(), Qt::LeftButton);
    ASSERT_TRUE(pane.IsOpenFor(icon->hwnd()));
    pane.tabs()->tabBar()->setCurrentIndex(4);
    click(pane.grid(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.grid()->marked(), 1);

    // The first selected node's icon is one only This File holds.
    icon->SetImage(documentImages.GetAt(0), true, true);
    // With the differing flag set, the pane drops its mark but does not go to This File, although
    // the image is there.
    EXPECT_EQ(pane.currentTab(), 4);
    EXPECT_EQ(pane.grid()->marked(), -1);
    // The same image without the flag: the pane now moves from tab 4 to This File and marks cell
    // 0.
    icon->SetImage(documentImages.GetAt(0), false, true);
    EXPECT_EQ(pane.currentTab(), 0);
    EXPECT_EQ(pane.grid()->marked(), 0);
}

TEST_F(ImagePopupTest, BrowseLeadsRecentAndNoImageClears)
{
    CImagePalettePane pane(&frame, sources());
    pane.SetDocument(&document);
    Holder holder;
    open(pane, holder);
    pane.SetCurrent(path("art/green.jpg"));
    EXPECT_EQ(pane.grid()->marked(), 0);

    plat::appfw::RecordingPresenter presenter;
    // While this object lives, file questions go to the presenter and no dialog opens. It is
    // declared after the presenter, so it is gone before the presenter is.
    plat::appfw::PresenterOverride use(&presenter);
    // Answers are used up in order: the first Browse gets a file, the second an empty answer,
    // which means cancelled.
    presenter.fileAnswers = {path("loose.jpg"), std::nullopt};
    auto* browse = qobject_cast<QPushButton*>(pane.window()->item(1215));
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->text().toStdString(), "&Browse...");
    browse->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter.fileRequests.size(), 1u);
    EXPECT_EQ(presenter.fileRequests[0].title.toStdString(), "Select Image");
    EXPECT_EQ(presenter.fileRequests[0].defaultExtension.toStdString(), ".jpg");
    EXPECT_EQ(presenter.fileRequests[0].filter.toStdString(), "Image Files (*.jpg)");
    ASSERT_EQ(holder.choices.size(), 1u);
    // A browsed image is reported as coming from tab 1, Recent, because it is put at the head of
    // that list.
    EXPECT_EQ(holder.choices[0].flags, (WPARAM(1) << 16) | 1);
    EXPECT_EQ(holder.choices[0].entry->name(), path("loose.jpg"));
    EXPECT_EQ(recent.GetAt(0)->name(), path("loose.jpg"));
    browse->click(); // cancelled: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(holder.choices.size(), 1u);

    qobject_cast<QPushButton*>(pane.window()->item(1227))->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(holder.choices.size(), 2u);
    // No image still counts as a choice: it is posted from tab 0 with a null entry, and the
    // current name and the mark are cleared.
    EXPECT_EQ(holder.choices[1].flags, WPARAM(1));
    EXPECT_EQ(holder.choices[1].entry, nullptr);
    EXPECT_TRUE(pane.currentName().isEmpty());
    EXPECT_EQ(pane.grid()->marked(), -1);

    // Taking the document away closes the pop-up: the holder is told once, and the pane no longer
    // has a window.
    pane.SetDocument(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(holder.closed, 1);
    EXPECT_EQ(pane.window(), nullptr);
}

} // namespace
