// SPDX-License-Identifier: MIT
#include "platform/appfw/sdiframe.h"

#include "platform/appfw/document.h"
#include "platform/appfw/view.h"

namespace plat::appfw {

// Shows one view as the central widget and reaches the document through it, so replacing the view
// also changes the document and the title text.
SDIFrame::SDIFrame(QWidget* parent)
    : FrameWnd(parent)
{}

SDIFrame::~SDIFrame() = default;

void SDIFrame::setView(View* view, DocTemplate* docTemplate)
{
    m_template = docTemplate;
    // The template is stored before this test, so a repeated call with the same view can still
    // change it.
    if (view == m_view)
        return;
    // setCentralWidget destroys the widget it replaces.
    m_view = view;
    if (view)
        setCentralWidget(view);
    else
        delete takeCentralWidget();
}

Document* SDIFrame::document() const
{
    return m_view ? m_view->document() : nullptr;
}

void SDIFrame::onUpdateFrameTitle()
{
    Document* doc = document();
    if ((frameStyle() & FWS_ADDTOTITLE) && doc && !doc->title().isEmpty())
        setWindowTitle(doc->title() + QStringLiteral(" - ") + frameTitle());
    else
        setWindowTitle(frameTitle());
}

} // namespace plat::appfw
