// SPDX-License-Identifier: MIT
// The palette pop-ups on the studio's main frame: they follow the active document, recount as
// the document's colours change, close with the document, and the recent colours and images
// outlive a run of the studio.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QTest>

#include "platform/appfw/doctemplate.h"
#include "platform/appfw/profile.h"
#include "studio/app.h"
#include "studio/doc.h"
#include "studio/mainframe.h"
#include "studio/panes/colorpalettepage.h"
#include "studio/panes/imagepalettepane.h"
#include "studio/tools/colorpalettes.h"
#include "studio/tools/imagecollection.h"
#include "tests/studio/studiofixture.h"
#include "tests/support/controlfactory.h"

namespace {

using namespace qm::panes;
using qm::studio::CQuillmapStudioApp;

class Studio {
public:
    Studio()
    {
        app = std::make_unique<CQuillmapStudioApp>(args.argc, args.argv());
        started = app->initInstance();
    }
    ~Studio()
    {
        if (started) {
            app->mainFrame()->close();
            app->exitInstance();
        }
    }
    qmtest::Args args{{QStringLiteral("--no-splash")}};
    std::unique_ptr<CQuillmapStudioApp> app;
    bool started = false;
};

class Holder : public plat::ui::Window {
public:
    std::vector<UINT> messages;
    Holder() { create(); }
    ~Holder() override { destroy(); }
    LRESULT windowProc(UINT message, WPARAM, LPARAM) override
    {
        messages.push_back(message - WM_APP);
        return 0;
    }
};

TEST(StudioPalettes, ThePopupsFollowTheActiveDocumentAndItsColours)
{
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
    const int before = colours->grid()->count();
    EXPECT_EQ(before, doc->colors().count());
    EXPECT_EQ(colours->grid()->marked(), -1);

    // A first use recounts This File and marks the value; the last release recounts it again.
    doc->UseColor(0x00123456);
    EXPECT_EQ(colours->grid()->count(), before + 1);
    EXPECT_EQ(colours->grid()->marked(), before);
    doc->UseColor(0x00123456);
    doc->ReleaseColor(0x00123456);
    EXPECT_EQ(colours->grid()->count(), before + 1);
    doc->ReleaseColor(0x00123456);
    EXPECT_EQ(colours->grid()->count(), before);
    EXPECT_EQ(colours->grid()->marked(), -1);

    // The document closing closes the pop-up and tells its holder.
    studio.app->docTemplates().front()->closeAllDocuments();
    QApplication::processEvents();
    EXPECT_EQ(frame->ActiveDocument(), nullptr);
    EXPECT_EQ(colours->window(), nullptr);
    EXPECT_EQ(holder.messages, (std::vector<UINT>{2}));
}

TEST(StudioPalettes, RecentColoursOutliveARun)
{
    qmtest::StudioWorld world;
    {
        Studio first;
        ASSERT_TRUE(first.started);
        EXPECT_EQ(first.app->recentColors().count(), 0);
        first.app->recentColors().AddRecentColor(0x02010203);
        first.app->recentColors().AddRecentColor(0x02040506);
    }
    Studio second;
    ASSERT_TRUE(second.started);
    const qm::studio::ColorPalettes& recent = second.app->recentColors();
    ASSERT_EQ(recent.count(), 2);
    EXPECT_EQ(recent.at(0).color, 0x02040506u);
    EXPECT_EQ(recent.at(1).color, 0x02010203u);
    EXPECT_EQ(second.app->recentImages().GetCount(), 0);
}

} // namespace
