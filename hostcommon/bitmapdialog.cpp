// SPDX-License-Identifier: MIT
#include "hostcommon/bitmapdialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "platform/appfw/dialogunits.h"
#include "platform/appfw/resources.h"

namespace qm {

CBitmapDialog::CBitmapDialog(unsigned templateId, unsigned bitmapId, QWidget* parent)
    : plat::appfw::Dialog(templateId, parent)
    , m_bitmapId(bitmapId)
{}

void CBitmapDialog::SetBitmap(unsigned bitmapId, bool centre)
{
    m_bitmapId = bitmapId;
    const QImage* image = plat::appfw::programResources().bitmap(bitmapId);
    m_bitmap = image ? *image : QImage();

    QRect reference;
    if (QWidget* owner = parentWidget())
        reference = owner->window()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        reference = screen->geometry();

    // The bitmap is the whole client area. (Where the window's own rectangle counts its caption,
    // a menu bar's height is added for it; here the window manager's frame lies outside.) Without
    // a bitmap only that caption's height is left.
    if (m_bitmap.isNull())
        setFixedSize(0, plat::appfw::SM_CYMENU);
    else
        setFixedSize(m_bitmap.size());
    if (centre && !reference.isEmpty()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(reference.center());
        move(frame.topLeft());
    }
    update();
}

void CBitmapDialog::ShowModeless()
{
    // create() answers false once the window exists; it is then only shown again.
    create();
    show();
    raise();
}

bool CBitmapDialog::onInitDialog()
{
    const bool result = plat::appfw::Dialog::onInitDialog();
    SetBitmap(m_bitmapId, true);
    return result;
}

void CBitmapDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_bitmap);
}

} // namespace qm
