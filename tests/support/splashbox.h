// SPDX-License-Identifier: MIT
// A presenter that puts a real message box on the screen and, while it is up, lets the splash go
// as its timer does, so a test sees whether the box survives the splash.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>

#include "hostcommon/splash.h"
#include "platform/appfw/messagebox.h"

namespace qmtest {

class SplashUnderBoxPresenter : public plat::appfw::RecordingPresenter {
public:
    bool splashWasUp = false; // a splash showed while some box was up
    bool boxSurvived = true;  // every box outlived the splash's going
    bool splashWasParent = false;

    int messageBox(QWidget* parent, const QString& title, const QString& text,
                   unsigned flags) override
    {
        QPointer<QMessageBox> box = new QMessageBox(parent);
        box->setText(text);
        box->show();
        if (qm::CSplashWnd* splash = qm::CSplashWnd::instance()) {
            splashWasUp = true;
            splashWasParent = splashWasParent || parent == splash;
            splash->HideSplash();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        boxSurvived = boxSurvived && box;
        delete box.data();
        return RecordingPresenter::messageBox(parent, title, text, flags);
    }
};

} // namespace qmtest
