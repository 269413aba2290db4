// SPDX-License-Identifier: MIT
// The viewer's pictures: every bitmap and icon its resources name is there in a size that fits
// where it is shown, the toolbar strip has a cell for each button, and each help page names the
// five pages in the column whose rows the window treats as hot spots.
#include <gtest/gtest.h>

#include <set>

#include "platform/appfw/dialogunits.h"
#include "viewer/res/resources.h"

namespace qm::viewer {
namespace {

using plat::appfw::DialogControl;
using plat::appfw::ResourceTable;

const ResourceTable& table()
{
    static const ResourceTable t = [] {
        ResourceTable r;
        loadViewerResources(r);
        return r;
    }();
    return t;
}

// Whether `area` of `image` holds more than one colour (something is drawn there).
bool drawnIn(const QImage& image, const QRect& area)
{
    const QImage part = image.copy(area);
    const QRgb first = part.pixel(0, 0);
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            if (part.pixel(x, y) != first)
                return true;
    return false;
}

TEST(ViewerImages, EveryPictureTheResourcesNameIsThereInItsSize)
{
    const QImage* icon = table().icon(kMainFrame);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(32, 32));

    const QImage* logo = table().bitmap(kLogoBitmap);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->width(), 87);
    EXPECT_GE(logo->height(), 20);
    EXPECT_LE(logo->height(), 26);

    for (unsigned id : {kWelcomeBitmap, 135u, kAboutBitmap}) {
        const QImage* bitmap = table().bitmap(id);
        ASSERT_NE(bitmap, nullptr) << id;
        EXPECT_GE(bitmap->width(), 300) << id;
        EXPECT_GE(bitmap->height(), 200) << id;
    }

    // Every picture a dialog shows.
    for (unsigned dialog :
         {kAboutDialog, kFormView, kWelcomeDialog, kCheckVersionDialog, kPagedHelpDialog}) {
        const plat::appfw::DialogTemplate* d = table().dialog(dialog);
        ASSERT_NE(d, nullptr) << dialog;
        for (const DialogControl& c : d->controls)
            if (c.kind == DialogControl::Kind::Picture) {
                EXPECT_NE(table().bitmap(c.resource), nullptr) << dialog << " " << c.resource;
            }
    }
}

TEST(ViewerImages, TheToolbarStripHasACellForEachButton)
{
    const plat::appfw::Toolbar* bar = table().toolbar(kMainFrame);
    ASSERT_NE(bar, nullptr);
    std::size_t buttons = 0;
    for (unsigned id : bar->buttons)
        buttons += id != 0;
    EXPECT_EQ(bar->cellWidth, 17);
    EXPECT_EQ(bar->cellHeight, 16);
    EXPECT_EQ(bar->strip.width(), bar->cellWidth * int(buttons));
    EXPECT_EQ(bar->strip.height(), bar->cellHeight);
    // The buttons that stay buttons show a picture; the separators' cells stay empty.
    const std::set<unsigned> separators = {kCmdSeparator1, kCmdSeparator2, kCmdSpotlightText};
    int cell = 0;
    for (unsigned id : bar->buttons) {
        if (id == 0)
            continue;
        const QRect area(cell * bar->cellWidth, 0, bar->cellWidth, bar->cellHeight);
        EXPECT_EQ(drawnIn(bar->strip, area), !separators.count(id)) << "button " << id;
        ++cell;
    }
}

// The bitmap dialogs take their bitmap's size: every control must lie on the picture.
TEST(ViewerImages, TheBitmapDialogsControlsLieOnTheirPictures)
{
    for (auto [dialog, bitmap] :
         {std::pair{kAboutDialog, kAboutBitmap}, std::pair{kWelcomeDialog, kWelcomeBitmap}}) {
        const plat::appfw::DialogTemplate* d = table().dialog(dialog);
        const QImage* face = table().bitmap(bitmap);
        ASSERT_TRUE(d && face) << dialog;
        for (const DialogControl& c : d->controls)
            EXPECT_TRUE(face->rect().contains(plat::appfw::dluRect(c.x, c.y, c.cx, c.cy)))
                << dialog << " control " << c.id;
    }
}

TEST(ViewerImages, EachHelpPageNamesTheFivePagesAtTheHotSpotRows)
{
    constexpr int kColumn = 113, kTop = 15, kRow = 48;
    const QImage* first = table().bitmap(kFirstHelpPage);
    ASSERT_NE(first, nullptr);
    ASSERT_GT(first->width(), kColumn + 100);
    ASSERT_GE(first->height(), kTop + int(kHelpPageCount) * kRow);
    auto row = [&](int page, int i) {
        return table()
            .bitmap(kFirstHelpPage + unsigned(page))
            ->copy(0, kTop + i * kRow, kColumn, kRow);
    };
    for (int page = 0; page < int(kHelpPageCount); ++page) {
        const QImage* image = table().bitmap(kFirstHelpPage + unsigned(page));
        ASSERT_NE(image, nullptr) << page;
        EXPECT_EQ(image->size(), first->size()) << page;
        for (int i = 0; i < int(kHelpPageCount); ++i) {
            // A title in every hot spot; the shown page's own stands out from the others'.
            EXPECT_TRUE(drawnIn(*image, QRect(0, kTop + i * kRow, kColumn, kRow)))
                << page << " " << i;
            const int other = (page + 1) % int(kHelpPageCount);
            EXPECT_EQ(row(page, i) == row(other, i), i != page && i != other) << page << " " << i;
        }
        // Above the first hot spot the column is plain.
        EXPECT_FALSE(drawnIn(*image, QRect(0, 0, kColumn - 1, kTop))) << page;
        // The page's own text differs from every other page's.
        for (int other = 0; other < page; ++other)
            EXPECT_NE(image->copy(kColumn, 0, image->width() - kColumn, image->height()),
                      table()
                          .bitmap(kFirstHelpPage + unsigned(other))
                          ->copy(kColumn, 0, image->width() - kColumn, image->height()))
                << page << " " << other;
    }
}

} // namespace
} // namespace qm::viewer
