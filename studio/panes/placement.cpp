// SPDX-License-Identifier: MIT
#include "studio/panes/placement.h"

#include <utility>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/appfw/profile.h"
#include "platform/shell/workarea.h"

namespace qm::panes {

namespace {

const QString kValid = QStringLiteral("(valid)");
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kRight = QStringLiteral("Right");
const QString kBottom = QStringLiteral("Bottom");
const QString kVisibility = QStringLiteral("Visibility");
const QString kState = QStringLiteral("State");

// For a maximised window this is the rectangle it returns to, so savePlacement stores that and not
// the full-screen one.
QRect normalRect(const QWidget* window)
{
    // A window never shown has no normal geometry of its own yet.
    const QRect normal = window->normalGeometry();
    return normal.isValid() && !normal.isEmpty() ? normal : window->geometry();
}

bool meetsAScreen(const QRect& rect)
{
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        if (screen->geometry().intersects(rect))
            return true;
    return false;
}

} // namespace

QString placementKey(unsigned templateId)
{
    // Eight hex digits, filled with zeros on the left: 206 becomes "ID=0x000000ce".
    return QStringLiteral("ID=0x%1").arg(templateId, 8, 16, QLatin1Char('0'));
}

QString placementSection(const QString& key)
{
    return QStringLiteral("WindowPositions\\") + key;
}

StoredPlacement readPlacement(const plat::appfw::Profile& profile, const QString& key)
{
    const QString section = placementSection(key);
    StoredPlacement p;
    p.valid = profile.profileIntValue(section, kValid);
    p.left = profile.profileIntValue(section, kLeft);
    p.top = profile.profileIntValue(section, kTop);
    p.right = profile.profileIntValue(section, kRight);
    p.bottom = profile.profileIntValue(section, kBottom);
    p.visibility = profile.profileIntValue(section, kVisibility);
    p.state = profile.profileIntValue(section, kState);
    return p;
}

bool savePlacement(plat::appfw::Profile& profile, const QString& key, const QWidget* window)
{
    if (key.isEmpty() || !window || !profile.isSet())
        return false;
    const QString section = placementSection(key);
    const QRect r = normalRect(window);
    // Minimised is tested first because a Qt window can carry both states at once. An ordinary
    // window stores -1, for which restorePlacement changes no state.
    const int state = window->isMinimized() ? 0 : window->isMaximized() ? 1 : -1;
    // The mark goes to 0 before the edges and to 1 after them, so a write that fails half way
    // leaves a section restorePlacement refuses. Right and Bottom lie one past the last pixel: x
    // 100 and width 300 store 400, and reading takes 400 - 100 = 300 again.
    const std::pair<const QString*, int> values[] = {
        {&kValid, 0},
        {&kLeft, r.x()},
        {&kTop, r.y()},
        {&kRight, r.x() + r.width()},
        {&kBottom, r.y() + r.height()},
        {&kVisibility, window->isVisible() ? 1 : 0},
        {&kState, state},
        {&kValid, 1},
    };
    for (const auto& [name, value] : values)
        if (!profile.writeProfileInt(section, *name, value))
            return false;
    return true;
}

bool restorePlacement(const plat::appfw::Profile& profile, const QString& key, QWidget* window)
{
    if (key.isEmpty() || !window || !profile.isSet())
        return false;
    const StoredPlacement p = readPlacement(profile, key);
    if (p.valid.value_or(0) != 1)
        return false;
    // An edge missing from the section keeps the window's present one.
    const QRect current = normalRect(window);
    int left = p.left.value_or(current.x());
    int top = p.top.value_or(current.y());
    int right = p.right.value_or(current.x() + current.width());
    int bottom = p.bottom.value_or(current.y() + current.height());
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    const QRect rect(left, top, right - left, bottom - top);
    // A placement left on a screen that is gone would put the window out of reach.
    if (!meetsAScreen(rect))
        return false;
    // Set before the state changes, so a maximised window has the stored rectangle to return to.
    window->setGeometry(rect);
    const int state = p.state.value_or(-1);
    if (state == 1)
        window->showMaximized();
    else if (state == 0)
        window->showMinimized();
    // Applied last because showMaximized and showMinimized also show the window, which a stored 0
    // must hide again. An empty optional equals neither number.
    if (p.visibility == 1)
        window->show();
    else if (p.visibility == 0)
        window->hide();
    return true;
}

QRect centredRect(QSize size, const QRect& ownerRect)
{
    QRect r(QPoint(0, 0), size);
    r.moveLeft(ownerRect.x() + (ownerRect.width() - size.width()) / 2);
    r.moveTop(ownerRect.y() + (ownerRect.height() - size.height()) / 2);
    // A size of 110 grows by 11, 5 on the left or top and 6 on the right or bottom. A size below
    // 10 does not grow.
    const int growX = size.width() / 10;
    const int growY = size.height() / 10;
    return r.adjusted(-(growX / 2), -(growY / 2), growX - growX / 2, growY - growY / 2);
}

QRect besideRect(QSize size, const QRect& anchor, const QRect& area)
{
    QRect r(QPoint(anchor.right() + 1, anchor.top()), size);
    if (area.isEmpty())
        return r;
    // QRect::right() is the last pixel inside, hence the 1s. With an area of 0 to 999, a button 50
    // wide at x 900 and a pop-up 200 wide, the right side would reach 1149, so the pop-up moves to
    // 700 to 899.
    if (r.right() > area.right() && anchor.left() - size.width() >= area.left())
        r.moveRight(anchor.left() - 1);
    // With no room on either side the pop-up is pushed in over the button. The left and top edges
    // are corrected last, so a pop-up larger than the area keeps its top left corner in view.
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

void centrePlacement(QWidget* window, const QWidget* owner)
{
    if (!window)
        return;
    const QRect ownerRect =
        owner ? QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()) : plat::shell::workArea();
    // The growth applies to the window's present size, so a second call enlarges it again.
    window->setGeometry(centredRect(window->size(), ownerRect));
}

} // namespace qm::panes
