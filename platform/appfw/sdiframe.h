// SPDX-License-Identifier: MIT
// The main frame of a program with one document: a FrameWnd whose central widget is the one view.
// The single-document template makes it, puts the view in and loads it.
//
//   class MainFrame : public plat::appfw::SDIFrame {
//       bool onCreate() override { return createToolBar(121) && setIndicators({0, 103}); }
//   };
//   SingleDocTemplate(121, loadString(121), makeDoc, [] { return new MainFrame; }, makeView);
#pragma once

#include <QPointer>

#include "platform/appfw/framewnd.h"
#include "platform/appfw/view.h"

namespace plat::appfw {

class DocTemplate;
class Document;

class SDIFrame : public FrameWnd {
public:
    explicit SDIFrame(QWidget* parent = nullptr);
    ~SDIFrame() override;

    // Puts `view` in the frame as its central widget (owned from now on) for documents of
    // `docTemplate`; a previous view is destroyed.
    void setView(View* view, DocTemplate* docTemplate);
    // The view, its document and the template (null before setView).
    View* view() const { return m_view; }
    Document* document() const;
    DocTemplate* docTemplate() const { return m_template; }

    View* activeView() const override { return view(); }
    Document* activeDocument() const override { return document(); }

    // "<document title> - <frame title>" with FWS_ADDTOTITLE and a document, else the frame
    // title.
    void onUpdateFrameTitle() override;

private:
    QPointer<View> m_view;
    DocTemplate* m_template = nullptr;
};

} // namespace plat::appfw
