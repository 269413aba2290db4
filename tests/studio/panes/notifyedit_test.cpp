// SPDX-License-Identifier: MIT
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "platform/appfw/resources.h"
#include "studio/panes/notifyedit.h"

using qm::panes::NotifyEdit;

namespace {

// A dialog with the edit (one-line or multi-line) and a button to take the focus away.
struct EditDialog {
    // The edit and the button are created as children of this widget, so its destructor frees them
    // and the raw pointers below own nothing.
    QWidget dialog;
    QWidget* edit = nullptr;
    QPushButton* other = nullptr;
    NotifyEdit* notify = nullptr;
    // Counts the calls of the change handler. A test compares it with an exact number, so a second
    // notification for one edit fails just as a missing one does.
    int changes = 0;

    explicit EditDialog(bool multiLine)
    {
        plat::appfw::programResources().addString(119, "(multiple values)");
        if (multiLine) {
            auto* e = new QPlainTextEdit(&dialog);
            notify = new NotifyEdit(e);
            edit = e;
        } else {
            auto* e = new QLineEdit(&dialog);
            notify = new NotifyEdit(e);
            edit = e;
        }
        edit->setGeometry(0, 0, 160, 40);
        other = new QPushButton(QStringLiteral("x"), &dialog);
        other->setGeometry(0, 50, 40, 20);
        // The handler captures this, so the struct has to stay where it was built for as long as
        // the edit can notify.
        notify->setChangeHandler([this] { ++changes; });
        dialog.resize(200, 80);
        dialog.show();
        dialog.activateWindow();
        // Qt gives the keyboard focus only inside the active window, so the focus steps of the
        // tests depend on this wait. It is an EXPECT because a constructor cannot use ASSERT.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Each test starts with the edit out of focus. With the focus in it the placeholder would
        // be gone, as the focus test shows.
        other->setFocus();
    }
    void paste(const QString& text)
    {
        QApplication::clipboard()->setText(text);
        // The cast gives null for the multi-line edit. The constructor builds only these two
        // kinds, which makes the static_cast in the other branch valid.
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            line->paste();
        else
            static_cast<QPlainTextEdit*>(edit)->paste();
    }
};

class NotifyEditTest : public testing::TestWithParam<bool> {};

} // namespace

TEST_P(NotifyEditTest, TheProgramsTextsNotifyNothingAndDiffersShowsTheGreyPlaceholder)
{
    EditDialog d(GetParam());
    d.notify->SetText(QStringLiteral("abc"), false);
    EXPECT_EQ(d.notify->text(), QStringLiteral("abc"));
    EXPECT_FALSE(d.notify->showsPlaceholder());
    // The same text again, now marked as differing: text() must give neither "abc" nor the
    // placeholder's words, but an empty string.
    d.notify->SetText(QStringLiteral("abc"), true);
    EXPECT_TRUE(d.notify->differs());
    EXPECT_TRUE(d.notify->showsPlaceholder());
    EXPECT_EQ(d.notify->text(), QString());
    EXPECT_EQ(d.changes, 0);

    // The placeholder is drawn, and in the system grey: no darker ink anywhere.
    const QImage face = d.edit->grab().toImage();
    int grey = 0, dark = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x) {
            const QColor c = face.pixelColor(x, y);
            // Grey means three equal channels from 120 to 136, so (130, 130, 130) counts and (140,
            // 140, 140) does not.
            if (c.red() == c.green() && c.green() == c.blue() && std::abs(c.red() - 128) <= 8)
                ++grey;
            if (c.red() < 100 && c.green() < 100 && c.blue() < 100)
                ++dark;
        }
    // Only a lower bound, because the number of drawn pixels depends on the font.
    EXPECT_GT(grey, 5);
    EXPECT_EQ(dark, 0);
}

TEST_P(NotifyEditTest, FocusEmptiesAndLeavingWithoutTypingRestores)
{
    EditDialog d(GetParam());
    d.notify->SetText(QStringLiteral("abc"), true);
    d.edit->setFocus();
    EXPECT_FALSE(d.notify->showsPlaceholder());
    EXPECT_EQ(d.notify->text(), QString());
    d.other->setFocus();
    EXPECT_TRUE(d.notify->showsPlaceholder());
    EXPECT_TRUE(d.notify->differs());
    EXPECT_EQ(d.changes, 0);
}

TEST_P(NotifyEditTest, AKeyOrAPasteMakesTheTextTheUsersWithOneNotification)
{
    const std::function<void(EditDialog&)> edits[] = {
        [](EditDialog& d) {
            d.edit->setFocus();
            QTest::keyClick(d.edit, Qt::Key_Q);
        },
        // A paste from the context menu or the mouse, the edit without the focus.
        [](EditDialog& d) { d.paste(QStringLiteral("q")); },
    };
    // A new dialog for each way of editing, so the count starts at 0 again.
    for (const auto& edit : edits) {
        EditDialog d(GetParam());
        d.notify->SetText(QStringLiteral("abc"), true);
        edit(d);
        EXPECT_FALSE(d.notify->differs());
        EXPECT_EQ(d.notify->text(), QStringLiteral("q"));
        EXPECT_EQ(d.changes, 1);
        // Losing the focus must neither bring the placeholder back nor notify again, now that the
        // text is the user's.
        d.other->setFocus();
        EXPECT_FALSE(d.notify->showsPlaceholder());
        EXPECT_EQ(d.notify->text(), QStringLiteral("q"));
        EXPECT_EQ(d.changes, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, NotifyEditTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "MultiLine" : "OneLine";
                         });
