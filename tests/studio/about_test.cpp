// SPDX-License-Identifier: MIT
// The about box shows the version record of the program it runs in; this test program carries
// one of its own.
#include "studio/dialogs/aboutdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "hostcommon/staticlink.h"
#include "platform/appfw/resources.h"
#include "platform/shell/launcher.h"
#include "platform/shell/versionrecord.h"
#include "studio/res/resources.h"

namespace {

// These four numbers, the FileVersion text below and the title line expected in the first test
// name the same version; change them together.
constexpr std::uint16_t kVersion[4] = {3, 0, 12, 345};
// Names and values alternate, each ended by a NUL. The last written NUL and the literal's own
// terminator leave an empty string at the end of the list.
constexpr char kStrings[] = "FileVersion\0"
                            "3.0.12.345\0"
                            "LegalCopyright\0Copyright (C) Test Makers\0";
QM_VERSION_RECORD(kVersion, kStrings);

class StudioAbout : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qm::studio::loadStudioResources(plat::appfw::programResources());
    }

    static QString textOf(const qm::AboutDialog& box, int id)
    {
        auto* label = qobject_cast<QLabel*>(box.item(id));
        return label ? label->text() : QStringLiteral("<none>");
    }
};

TEST_F(StudioAbout, showsTheProgramsVersionNoticeAndLink)
{
    qm::AboutDialog box;
    ASSERT_TRUE(box.create());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Quillmap Studio"));
    EXPECT_EQ(textOf(box, 1152), QStringLiteral("Quillmap Studio Version 3.0.12.345"));
    EXPECT_EQ(textOf(box, 1153), QStringLiteral("Copyright (C) Test Makers"));
    auto* icon = qobject_cast<QLabel*>(box.item(-1));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));

    qm::CStaticLink* link = box.link();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->url(), plat::appfw::loadString(141));
    EXPECT_FALSE(link->text().isEmpty());

    plat::shell::RecordingLauncher rec;
    // Declared after the recorder it points to, so it is destroyed first.
    plat::shell::LauncherOverride use(&rec);
    // A left release without a press before it is enough to follow the link. The held buttons are
    // none, since the released one no longer counts.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(link, &release);
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(rec.requests[0].target, plat::appfw::loadString(141));
    EXPECT_TRUE(link->isVisited());
}

// A program file without a version record reads as version 0.0.0.0 with no notice.
TEST_F(StudioAbout, programWithoutRecordShowsZeros)
{
    // The folder is new and empty, so the path below names no file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qm::AboutDialog box(nullptr, dir.filePath(QStringLiteral("missing-program")));
    ASSERT_TRUE(box.create());
    EXPECT_EQ(textOf(box, 1152), QStringLiteral("Quillmap Studio Version 0.0.0.0"));
    EXPECT_EQ(textOf(box, 1153), QString());
}

} // namespace
