// SPDX-License-Identifier: MIT
#include "viewer/pagedhelpdlg.h"

#include <QMouseEvent>

#include "platform/appfw/resources.h"
#include "viewer/app.h"
#include "viewer/res/resources.h"

namespace qm::viewer {

namespace {
// Shows help pages as pictures in a bitmap dialog and lets the user switch between them by
// clicking spots stacked in one column. Clicks and pointer moves both go through the same hit
// test, so the hand cursor appears exactly where a left click would change the page.
constexpr int kDoneButton = 1;
} // namespace

CPagedHelpDialog::CPagedHelpDialog(QWidget* parent)
    : qm::CBitmapDialog(kPagedHelpDialog, kFirstHelpPage, parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the cursor would not
    // change on hovering.
    setMouseTracking(true);
}

unsigned CPagedHelpDialog::PageAt(const QPoint& point)
{
    const int height = kSpotBottom - kSpotTop;
    for (unsigned i = 0; i < kHelpPageCount; ++i) {
        // Spots touch without gaps: spot 2 starts two heights below kSpotTop.
        const int top = kSpotTop + int(i) * height;
        // Left and top inside, right and bottom outside.
        if (point.x() >= kSpotLeft && point.x() < kSpotRight && point.y() >= top &&
            point.y() < top + height)
            return kFirstHelpPage + i;
    }
    // Zero means no spot was hit; both mouse handlers test for it.
    return 0;
}

bool CPagedHelpDialog::onInitDialog()
{
    const bool result = qm::CBitmapDialog::onInitDialog();
    setWindowTitle(plat::appfw::loadString(kIdsHelpTitle));
    // The pages are left by the close box and Escape; Done would stand on the picture.
    if (QWidget* done = item(kDoneButton))
        done->hide();
    return result;
}

void CPagedHelpDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (const unsigned page = PageAt(event->position().toPoint())) {
            SetBitmap(page, false);
            // A click that picks a page is not passed on to the base dialog.
            return;
        }
    }
    qm::CBitmapDialog::mouseReleaseEvent(event);
}

void CPagedHelpDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (PageAt(event->position().toPoint()) != 0) {
        if (CDrifterApp* app = CDrifterApp::instance())
            setCursor(app->handCursor());
        else
            setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    qm::CBitmapDialog::mouseMoveEvent(event);
}

} // namespace qm::viewer
