// SPDX-License-Identifier: MIT
#include "platform/ole/dialogs.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/gdi/fonts.h"
#include "platform/ole/embedding.h"

namespace plat::ole {

namespace {

// Keeps no state: each dialog lives for one call, which returns only when the user has closed it.
class QtDialogServices final : public DialogServices {
public:
    void showMessage(QWidget* owner, const QString& caption, const QString& text) override
    {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
        box.exec();
    }
    QString chooseOpenFile(QWidget* owner, const QString& filter) override
    {
        QFileDialog dialog(owner, QString(), QString(), filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().front();
    }
    QColor chooseColor(QWidget* owner, const QColor& initial) override
    {
        return QColorDialog::getColor(initial, owner);
    }
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

QtDialogServices g_qtServices;
// Swapped without a lock, so overrides belong on the thread that shows the dialogs.
DialogServices* g_services = &g_qtServices;

} // namespace

LONG dluToPixelsX(LONG dlu)
{
    // 7 units give 42 / 4 = 10.5, rounded to 11 pixels.
    return internal::scaleRounded(dlu, 6, 4);
}

LONG dluToPixelsY(LONG dlu)
{
    // 21 units give 273 / 8 = 34.125, rounded to 34 pixels.
    return internal::scaleRounded(dlu, 13, 8);
}

QRect dialogRect(int x, int y, int width, int height)
{
    // Position and size are rounded separately, so edges can differ by a pixel from a converted
    // sum: left 1 and width 1 give 2 + 2 = 4, while 2 units alone give 3.
    return QRect(dluToPixelsX(x), dluToPixelsY(y), dluToPixelsX(width), dluToPixelsY(height));
}

QFont dialogFont()
{
    QFont font(plat::gdi::familyForFace("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

DialogServices& dialogServices()
{
    return *g_services;
}

// The object in use is saved before it is replaced. Null selects the Qt dialogs, even inside
// another override.
DialogServicesOverride::DialogServicesOverride(DialogServices* replacement)
    : m_previous(g_services)
{
    g_services = replacement ? replacement : &g_qtServices;
}

DialogServicesOverride::~DialogServicesOverride()
{
    // Overrides must end in reverse order of creation, or this puts back one that has already
    // ended.
    g_services = m_previous;
}

} // namespace plat::ole
