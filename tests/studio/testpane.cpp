// SPDX-License-Identifier: MIT
#include "tests/studio/testpane.h"

#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QSlider>

#include "platform/appfw/exceptions.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/resources.h"
#include "studio/app/doc.h"
#include "studio/panes/sizingbar.h"

namespace qmtest {

namespace {

using plat::appfw::DialogControl;

// Builds a small form with an edit and a slider and passes what the user does in them to the
// document. Refresh carries data the other way, under a flag that stops the edit's own
// notification from coming back as a change. Each control keeps a continue flag, sent to the
// document's setter as 0 for the first change of a gesture and 1 for those after it; focus
// entering the edit, or a new drag, resets it.
plat::appfw::DialogTemplate paneLayout()
{
    plat::appfw::DialogTemplate d;
    d.cx = 150;
    d.cy = 40;
    d.style = 0x40000000 | 0x40; // a child form without caption
    DialogControl edit =
        plat::appfw::dialogControl(DialogControl::Kind::Edit, TestPane::kEditId, {}, 6, 4, 138, 12);
    edit.style = plat::appfw::ES_AUTOHSCROLL;
    d.controls.push_back(edit);
    d.controls.push_back(plat::appfw::dialogControl(DialogControl::Kind::Slider,
                                                    TestPane::kSliderId, {}, 6, 20, 138, 14));
    return d;
}

// A setter's failure was shown to the user already; the pane goes on.
template <class F>
void guarded(F&& call)
{
    // Only UserException ends here; any other exception passes on to the caller.
    try {
        call();
    } catch (const plat::appfw::UserException&) {
    }
}

} // namespace

TestPane::TestPane(QWidget* parent)
    : cdxCDynamicBarDlg(paneLayout(), 0, parent)
{}

QLineEdit* TestPane::edit() const
{
    return qobject_cast<QLineEdit*>(item(kEditId));
}

QSlider* TestPane::slider() const
{
    return qobject_cast<QSlider*>(item(kSliderId));
}

bool TestPane::onInitDialog()
{
    cdxCDynamicBarDlg::onInitDialog();
    // Stretch 0.5 to 5 in tenths.
    slider()->setRange(5, 50);
    slider()->setTickInterval(5);
    slider()->setTickPosition(QSlider::TicksAbove);
    edit()->installEventFilter(this);
    // A program's write notifies too; the pane tells its own apart by the refreshing flag.
    connect(edit(), &QLineEdit::textChanged, this, [this] { textChanged(); });
    // Slider changes notify for the user only.
    connect(slider(), &QSlider::actionTriggered, this, [this] { sliderAction(); });
    // Letting go only marks the gesture as over; the continue flag is reset by the next slider
    // action.
    connect(slider(), &QSlider::sliderReleased, this, [this] { m_newDrag = true; });
    return true;
}

bool TestPane::eventFilter(QObject* watched, QEvent* event)
{
    // Only noted, not consumed: the event still goes to the base class, so the edit takes the
    // focus as usual.
    if (watched == edit() && event->type() == QEvent::FocusIn)
        m_editContinue = 0;
    return cdxCDynamicBarDlg::eventFilter(watched, event);
}

void TestPane::SetDocument(qm::studio::CQuillmapDoc* doc)
{
    m_doc = doc;
    Refresh();
}

void TestPane::Refresh()
{
    // setText emits textChanged before it returns, so the flag must be up before the first write
    // and come down after the last.
    m_refreshing = true;
    if (m_doc) {
        bool ok = false;
        const QString caption = m_doc->GetCaptionProperties(&ok).text;
        edit()->setText(caption);
        const double stretch = m_doc->GetGlobalProperties(&ok).stretchFactor;
        // The cast drops what lies below a tenth: 1.25 shows as 12. Values outside 5 to 50 are
        // clamped by the slider's range.
        slider()->setValue(int(stretch * 10));
    } else {
        edit()->clear();
    }
    m_refreshing = false;
}

void TestPane::textChanged()
{
    if (!m_doc || m_refreshing)
        return;
    // Typing "ab" after the edit gains focus sends "a" with 0, then "ab" with 1.
    guarded([&] { m_doc->SetCaptionText(edit()->text(), m_editContinue); });
    m_editContinue = 1;
}

void TestPane::sliderAction()
{
    if (!m_doc || m_refreshing)
        return;
    // Starts out true, so the very first action also sends 0.
    if (m_newDrag) {
        m_newDrag = false;
        m_sliderContinue = 0;
    }
    // The position the action moved to; the value follows once the signal returns.
    guarded([&] { m_doc->SetStretchFactor(slider()->sliderPosition() * 0.1, m_sliderContinue); });
    m_sliderContinue = 1;
}

TestPane* addTestPane(plat::appfw::FrameWnd* frame)
{
    auto* pane = new TestPane;
    auto* bar = new qm::panes::cdxCDynamicBar(pane);
    // The pane was handed to the bar, so when creation fails only the bar is deleted here.
    if (!bar->Create(QStringLiteral("Test"), frame, 59430)) {
        delete bar;
        return nullptr;
    }
    frame->addDockWidget(Qt::BottomDockWidgetArea, bar);
    return pane;
}

} // namespace qmtest
