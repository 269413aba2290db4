// SPDX-License-Identifier: MIT
#include "platform/appfw/formview.h"

#include <QApplication>

#include "platform/appfw/dataexchange.h"
#include "platform/appfw/dialog.h"
#include "platform/appfw/dialogunits.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/resources.h"

namespace plat::appfw {

FormView::FormView(unsigned dialogId, QWidget* parent)
    : View(parent)
    , m_dialogId(dialogId)
{
    // The face between the controls is the dialog colour, as a dialog's is.
    setAutoFillBackground(true);
}

FormView::~FormView()
{
    // The embeddings close while their host widgets still stand.
    m_face.reset();
}

// A second call answers false, even after a failed first build, because the face is kept either
// way.
bool FormView::createFace()
{
    if (m_face)
        return false;
    const DialogTemplate* layout = programResources().dialog(m_dialogId);
    if (!layout)
        return false;
    auto face = std::make_unique<DialogFace>(this);
    const HRESULT hr = face->build(*layout);
    // The face is stored before `hr` is judged, so after a failed build item() still asks the
    // partly built face.
    m_face = std::move(face);
    return SUCCEEDED(hr);
}

QWidget* FormView::item(int id) const
{
    return m_face ? m_face->item(id) : nullptr;
}

bool FormView::updateData(bool saveAndValidate)
{
    if (!m_face)
        return false;
    // The flag sets the direction of the exchange. Only a UserException becomes false, and what
    // doDataExchange() moved before it was thrown stays moved.
    DataExchange dx(*m_face, saveAndValidate);
    try {
        doDataExchange(dx);
    } catch (const UserException&) {
        return false;
    }
    return true;
}

void FormView::doDataExchange(DataExchange&) {}

bool FormView::onCreate()
{
    return createFace();
}

void FormView::onInitialUpdate()
{
    updateData(false);
}

void FormView::onActivateView(bool activate, View* activated, View* deactivated)
{
    QWidget* focus = QApplication::focusWidget();
    if (!activate) {
        // Only focus inside this view is remembered. The QPointer becomes null if that control is
        // deleted meanwhile.
        if (deactivated == this && focus && isAncestorOf(focus))
            m_lastFocus = focus;
        return;
    }
    // Focus that already sits in the form, for instance from a click on a control, is left there.
    if (activated != this || (focus && isAncestorOf(focus)))
        return;
    if (m_lastFocus && isAncestorOf(m_lastFocus) && m_lastFocus->isEnabled()) {
        m_lastFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The focus chain is a ring through the whole window, so widgets outside the form are skipped
    // and the walk ends on returning to `this`.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(this)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    View::onActivateView(activate, activated, deactivated);
}

QSize FormView::sizeHint() const
{
    // The size comes from the layout, so it is available before createFace().
    if (const DialogTemplate* layout = programResources().dialog(m_dialogId))
        return QSize(dluToPixelsX(layout->cx), dluToPixelsY(layout->cy));
    return View::sizeHint();
}

} // namespace plat::appfw
