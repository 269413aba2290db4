// SPDX-License-Identifier: MIT
// The up-down control with its buddy edit: range, arrows, keys and what the buddy holds.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include "platform/appfw/updown.h"

using plat::appfw::UpDown;

namespace {

struct UpDownFixture : testing::Test {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    UpDown* spin = new UpDown(&window);
    std::vector<int> steps;
    int textChanges = 0;

    UpDownFixture()
    {
        spin->setGeometry(60, 0, 16, 22);
        spin->setBuddy(edit);
        spin->setRange(0, 255);
        spin->setOnStep([this](int pos) { steps.push_back(pos); });
        QObject::connect(edit, &QLineEdit::textChanged, [this] { ++textChanges; });
        window.show();
    }
};

TEST_F(UpDownFixture, SetPosWritesTheBuddyHeldToTheRange)
{
    spin->setPos(300);
    EXPECT_EQ(edit->text().toStdString(), "255");
    spin->setPos(-4);
    EXPECT_EQ(edit->text().toStdString(), "0");
    spin->setRange(360, 10); // swapped ends
    EXPECT_EQ(spin->lower(), 10);
    EXPECT_EQ(spin->upper(), 360);
    EXPECT_EQ(spin->pos(), 10);
    EXPECT_TRUE(steps.empty()); // the program's changes are no steps
    EXPECT_EQ(textChanges, 2);  // but the edit hears its text change
}

TEST_F(UpDownFixture, ArrowsAndKeysStepFromWhatTheBuddyHolds)
{
    spin->setPos(10);
    edit->setText(QStringLiteral("200")); // typed
    QTest::mouseClick(spin->upButton(), Qt::LeftButton);
    EXPECT_EQ(edit->text().toStdString(), "201");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text().toStdString(), "199");
    EXPECT_EQ(steps, (std::vector<int>{201, 200, 199}));

    // At an end the arrow changes nothing and tells nobody.
    spin->setPos(255);
    steps.clear();
    QTest::mouseClick(spin->upButton(), Qt::LeftButton);
    EXPECT_EQ(edit->text().toStdString(), "255");
    EXPECT_TRUE(steps.empty());

    // A buddy past the end is pulled in by a step, text that is no number steps from the last
    // position.
    edit->setText(QStringLiteral("400"));
    QTest::mouseClick(spin->upButton(), Qt::LeftButton);
    EXPECT_EQ(edit->text().toStdString(), "255");
    edit->setText(QStringLiteral("abc"));
    QTest::mouseClick(spin->downButton(), Qt::LeftButton);
    EXPECT_EQ(edit->text().toStdString(), "254");
    EXPECT_EQ(steps, (std::vector<int>{254})); // 400 to 255 moved no position
}

TEST_F(UpDownFixture, ADetachedBuddyKeepsItsKeys)
{
    spin->setPos(5);
    spin->setBuddy(nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text().toStdString(), "5");
    spin->step(1);
    EXPECT_EQ(spin->pos(), 6);
    EXPECT_EQ(edit->text().toStdString(), "5");
}

} // namespace
