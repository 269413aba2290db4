// SPDX-License-Identifier: MIT
#include "studio/dialogs/progressdlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/ui/desktop.h"
#include "studio/res/resources.h"

namespace {

using qm::studio::CProgressDlg;

class ProgressDlgTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!plat::appfw::programResources().dialog(CProgressDlg::kTemplateId))
            qm::studio::loadStudioResources(plat::appfw::programResources());
    }

    static QString percentText(const CProgressDlg& dlg)
    {
        auto* label = qobject_cast<QLabel*>(dlg.item(CProgressDlg::kIdPercent));
        return label ? label->text() : QStringLiteral("<none>");
    }
    static int barValue(const CProgressDlg& dlg)
    {
        auto* bar = qobject_cast<QProgressBar*>(dlg.item(CProgressDlg::kIdBar));
        return bar ? bar->value() : -1;
    }

    QMainWindow owner;
};

TEST_F(ProgressDlgTest, ShowsTheCaptionAndStartsAtZero)
{
    CProgressDlg dlg;
    ASSERT_TRUE(dlg.create(&owner));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Copying files to the host."));
    EXPECT_EQ(percentText(dlg), QStringLiteral(" 0 %"));
    EXPECT_EQ(barValue(dlg), 0);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.isModal());

    dlg.beginSegment(235);
    auto* message = qobject_cast<QLabel*>(dlg.item(CProgressDlg::kIdMessage));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Attempting to connect to the destination."));
}

// Each row runs its steps on a fresh dialog and reads the percentage text after the last one.
TEST_F(ProgressDlgTest, PercentTable)
{
    struct Row {
        const char* name;
        std::function<void(CProgressDlg&)> steps;
        const char* text;
        int percent;
    };
    const Row rows[] = {
        {"a file's bytes", [](CProgressDlg& d) { d.setRange(1000000), d.setPosition(250000); },
         "25%", 25},
        {"cut, not rounded", [](CProgressDlg& d) { d.setRange(3), d.setPosition(2); }, "66%", 66},
        {"a second segment starts where the first stood",
         [](CProgressDlg& d) {
             d.setPosition(50);
             d.beginSegment(0, 50);
             d.setRange(10);
             d.setPosition(5);
         },
         "75%", 75},
        {"a new segment alone shows nothing new",
         [](CProgressDlg& d) {
             d.setPosition(40);
             d.beginSegment(0, 60);
         },
         "40%", 40},
        {"range 0 gives the segment's start",
         [](CProgressDlg& d) {
             d.setPosition(30);
             d.beginSegment(0, 70);
             d.setRange(0);
             d.setPosition(7);
         },
         "30%", 30},
        {"past the range", [](CProgressDlg& d) { d.setRange(10), d.setPosition(25); }, "100%", 100},
        {"before the range", [](CProgressDlg& d) { d.setRange(10), d.setPosition(-5); }, "0%", 0},
        {"beyond 32 bits", [](CProgressDlg& d) { d.setRange(8LL << 32), d.setPosition(6LL << 32); },
         "75%", 75},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.create(&owner));
        row.steps(dlg);
        EXPECT_EQ(percentText(dlg), QString::fromUtf8(row.text));
        EXPECT_EQ(dlg.percent(), row.percent);
        EXPECT_EQ(barValue(dlg), row.percent);
    }
}

TEST_F(ProgressDlgTest, GivesTheOwnerBackItsEnabledState)
{
    QWidget* child = new QPushButton(&owner);
    for (bool enabledBefore : {true, false}) {
        SCOPED_TRACE(enabledBefore ? "enabled before" : "disabled before");
        owner.setEnabled(enabledBefore);
        {
            CProgressDlg dlg;
            // A widget inside the owner finds its window.
            ASSERT_TRUE(dlg.create(child));
            EXPECT_FALSE(owner.isEnabled());
            EXPECT_TRUE(dlg.isEnabled()); // the window of a disabled owner still takes input
            dlg.destroyWindow();
            EXPECT_EQ(owner.isEnabled(), enabledBefore);
            EXPECT_FALSE(dlg.isVisible());
            ASSERT_TRUE(dlg.create(child)); // again, and this time the destructor ends it
            EXPECT_FALSE(owner.isEnabled());
        }
        EXPECT_EQ(owner.isEnabled(), enabledBefore);
    }
}

TEST_F(ProgressDlgTest, FailedCreationEnablesTheOwnerAgain)
{
    plat::appfw::ResourceTable& table = plat::appfw::programResources();
    // A table without layout 110 cannot make the window.
    table = plat::appfw::ResourceTable();
    {
        CProgressDlg dlg;
        EXPECT_FALSE(dlg.create(&owner));
        EXPECT_TRUE(owner.isEnabled());
        EXPECT_FALSE(dlg.exists());
    }
    qm::studio::loadStudioResources(table);
    EXPECT_NE(table.dialog(CProgressDlg::kTemplateId), nullptr);
}

// Cancel only raises the flag: the operation sees it at its next query or position, and only a
// position of a dialog that throws on cancel throws.
TEST_F(ProgressDlgTest, CancelActsAtTheNextPositionOrQuery)
{
    enum class How { Button, Escape, CloseButton };
    for (How how : {How::Button, How::Escape, How::CloseButton}) {
        for (bool throwOnCancel : {false, true}) {
            SCOPED_TRACE(testing::Message() << "how " << int(how) << " throws " << throwOnCancel);
            CProgressDlg dlg(0, throwOnCancel);
            ASSERT_TRUE(dlg.create(&owner));
            dlg.setRange(10);
            // The press waits in the queue like a real one until the operation next pumps.
            QWidget* target = &dlg;
            if (how == How::Button) {
                target = dlg.item(plat::appfw::IDCANCEL);
                ASSERT_NE(target, nullptr);
                const QPointF at = QRectF(target->rect()).center();
                for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(
                        target, new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton,
                                                type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                 : Qt::NoButton,
                                                Qt::NoModifier));
            } else if (how == How::Escape) {
                QCoreApplication::postEvent(
                    target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            } else {
                QCoreApplication::postEvent(target, new QCloseEvent);
            }
            EXPECT_TRUE(dlg.cancelled());
            EXPECT_TRUE(dlg.isVisible()); // the window stays
            EXPECT_TRUE(dlg.cancelled()); // and the flag with it; asking never throws
            if (throwOnCancel)
                EXPECT_THROW(dlg.setPosition(5), plat::appfw::UserException);
            else
                EXPECT_NO_THROW(dlg.setPosition(5));
            EXPECT_EQ(percentText(dlg), QStringLiteral("50%")); // drawn before the throw
        }
    }
}

// With an interval, the events are handled at the first update after create() and then only once
// the interval has passed on the desktop's clock; the percentage is set at every update.
TEST_F(ProgressDlgTest, AnIntervalSpacesTheHandlingOfEvents)
{
    plat::ui::ManualDesktop clock;
    plat::ui::DesktopOverride useClock(&clock);
    CProgressDlg dlg(0, true);
    dlg.setPumpInterval(std::chrono::milliseconds(40));
    auto pressEscape = [&] {
        QCoreApplication::postEvent(
            &dlg, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    // The first update of each window handles the events, whatever the clock says.
    for (int position : {10, 15}) {
        ASSERT_TRUE(dlg.create(&owner));
        dlg.setRange(100);
        pressEscape();
        EXPECT_THROW(dlg.setPosition(position), plat::appfw::UserException) << position;
        dlg.destroyWindow();
    }
    ASSERT_TRUE(dlg.create(&owner));
    EXPECT_FALSE(dlg.cancelled());
    pressEscape();
    clock.advanceMs(39);
    EXPECT_NO_THROW(dlg.setPosition(20));
    EXPECT_FALSE(dlg.cancelled());
    EXPECT_EQ(percentText(dlg), QStringLiteral("20%"));
    clock.advanceMs(1);
    EXPECT_TRUE(dlg.cancelled());
    EXPECT_THROW(dlg.setPosition(30), plat::appfw::UserException);
    EXPECT_EQ(percentText(dlg), QStringLiteral("30%"));
}

TEST_F(ProgressDlgTest, NoCancelNoThrow)
{
    CProgressDlg dlg(0, true);
    ASSERT_TRUE(dlg.create(&owner));
    EXPECT_NO_THROW(dlg.setPosition(50));
    EXPECT_FALSE(dlg.cancelled());
}

// While the window exists, input meant for any other window is dropped; after it goes, input
// flows again.
TEST_F(ProgressDlgTest, ClicksOnOtherWindowsAreNotDelivered)
{
    QWidget other;
    auto* button = new QPushButton(QStringLiteral("Edit the tree"), &other);
    button->resize(120, 30);
    other.show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });

    {
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.create(&owner));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(button, Qt::Key_Space);
        dlg.setPosition(10);
        EXPECT_EQ(clicks, 0);
        // The dialog's own button still works.
        QTest::mouseClick(qobject_cast<QPushButton*>(dlg.item(plat::appfw::IDCANCEL)),
                          Qt::LeftButton);
        EXPECT_TRUE(dlg.cancelled());
    }
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

} // namespace
