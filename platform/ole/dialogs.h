// SPDX-License-Identifier: MIT
// What the property pages, the property frame and a module's small dialogs share: dialog units,
// the dialog font, and the desktop's message box, open-file dialog and document launcher behind
// one replaceable object.
//
//   QWidget* edit = new QLineEdit(page);
//   edit->setGeometry(plat::ole::dialogRect(7, 21, 60, 12));   // dialog units, never measured
//   ...
//   plat::ole::dialogServices().showMessage(page, u"Error"_s, description);
//
//   plat::ole::RecordingDialogServices fake;          // in a test
//   plat::ole::DialogServicesOverride use(&fake);     // nothing modal opens in this scope
//   ... fake.messages, fake.openedUrls ...
#pragma once

#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/com/types.h"

class QWidget;

namespace plat::ole {

// Dialog units: the dialog font's base units are 6 x 13 pixels at 96 dpi, so x = dlu x 6 / 4
// and y = dlu x 13 / 8, rounded half away from zero. Fixed, never measured from a font.
LONG dluToPixelsX(LONG dlu);
LONG dluToPixelsY(LONG dlu);
// A rectangle of a dialog layout (left, top, width, height in dialog units) in pixels.
QRect dialogRect(int x, int y, int width, int height);

// The font of dialogs: "MS Sans Serif" 8 pt (11 pixels) through the face substitution table.
QFont dialogFont();

// The desktop's dialogs. The default shows real Qt dialogs; tests put their own in its place.
class DialogServices {
public:
    virtual ~DialogServices() = default;
    // A modal message box owned by `owner` with a warning (exclamation) icon and an OK button.
    virtual void showMessage(QWidget* owner, const QString& caption, const QString& text) = 0;
    // The open-file dialog: a file that exists, chosen with `filter` ("All (*.*)"); an empty
    // string when the user cancelled.
    virtual QString chooseOpenFile(QWidget* owner, const QString& filter) = 0;
    // The colour dialog starting at `initial`; an invalid colour when the user cancelled.
    virtual QColor chooseColor(QWidget* owner, const QColor& initial) = 0;
    // Opens a document or URL with the desktop's program for it; false when nothing took it.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The dialogs in use: Qt's unless a DialogServicesOverride is alive.
DialogServices& dialogServices();

// Puts `replacement` (not owned) in use for the life of the object; overrides nest.
class DialogServicesOverride {
public:
    explicit DialogServicesOverride(DialogServices* replacement);
    ~DialogServicesOverride();
    DialogServicesOverride(const DialogServicesOverride&) = delete;
    DialogServicesOverride& operator=(const DialogServicesOverride&) = delete;

private:
    DialogServices* m_previous;
};

// Dialogs that open nothing: messages and URLs are recorded, the open-file dialog answers
// `nextFile` and the colour dialog `nextColor` (each forgotten once answered).
class RecordingDialogServices : public DialogServices {
public:
    struct Message {
        QString caption;
        QString text;
    };
    void showMessage(QWidget*, const QString& caption, const QString& text) override
    {
        messages.push_back({caption, text});
    }
    QString chooseOpenFile(QWidget*, const QString& filter) override
    {
        filters.push_back(filter);
        return std::exchange(nextFile, QString());
    }
    QColor chooseColor(QWidget*, const QColor&) override
    {
        return std::exchange(nextColor, QColor());
    }
    bool openUrl(const QUrl& url) override
    {
        openedUrls.push_back(url);
        return true;
    }

    std::vector<Message> messages;
    QStringList filters;
    QString nextFile;
    QColor nextColor;
    std::vector<QUrl> openedUrls;
};

} // namespace plat::ole
