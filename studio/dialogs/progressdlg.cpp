// SPDX-License-Identifier: MIT
#include "studio/dialogs/progressdlg.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>

#include "platform/appfw/exceptions.h"
#include "platform/appfw/resources.h"
#include "platform/ui/desktop.h"
#include "studio/res/ids.h"

namespace qm::studio {

namespace {

// The event types that count as user input. Shortcuts are among them so that menu keys of the
// held-back windows do nothing, while painting and timers are not, so those windows keep drawing.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

CProgressDlg::CProgressDlg(unsigned captionId, bool throwOnCancel)
    : Dialog(kTemplateId)
    , m_captionId(captionId ? captionId : kIdsCopyingCaption)
    , m_throwOnCancel(throwOnCancel)
{
    computePercent();
}

// Also runs when the exception from setPosition() unwinds the operation, so the owner does not
// stay disabled and the event filter does not stay installed.
CProgressDlg::~CProgressDlg()
{
    destroyWindow();
}

bool CProgressDlg::create(QWidget* parent)
{
    if (m_exists)
        return false;
    QWidget* owner = parent ? parent->window() : nullptr;
    m_owner = owner;
    // An owner that is already disabled is left alone and not recorded, so destroyWindow() does
    // not enable a window that someone else had switched off.
    if (owner && owner->isEnabled()) {
        owner->setEnabled(false);
        m_ownerDisabled = true;
    }
    // A window of the owner stays above it; disabling the owner does not reach it once it is
    // enabled on its own.
    setParent(owner, windowFlags() | Qt::Dialog);
    // The dialog stays modeless because create() has to return and let the operation run;
    // eventFilter() does the holding back of the other windows.
    setModal(false);
    if (m_faceBuilt) {
        // A window made again shows its layout's first face.
        for (int id : {kIdMessage, kIdPercent})
            if (auto* label = qobject_cast<QLabel*>(item(id)))
                label->setText(QString::fromStdString(face().control(id)->text));
        if (auto* bar = qobject_cast<QProgressBar*>(item(kIdBar)))
            bar->setValue(0);
        // The controls exist from the first time, so Dialog::create() is skipped and the caption
        // and cancel flag are set by this direct call.
        onInitDialog();
    } else if (Dialog::create()) {
        m_faceBuilt = true;
    } else {
        // Undoes the disabling above, so a failed create() leaves the owner usable.
        if (m_ownerDisabled && m_owner)
            m_owner->setEnabled(true);
        m_ownerDisabled = false;
        m_owner = nullptr;
        return false;
    }
    setEnabled(true);
    m_exists = true;
    m_pumped = false;
    // Installed on the application object, the filter sees the events of every window and not just
    // the dialog's.
    qApp->installEventFilter(this);
    show();
    return true;
}

void CProgressDlg::destroyWindow()
{
    if (!m_exists)
        return;
    // Cleared first, so a second call, such as the destructor's after an explicit one, returns at
    // the top.
    m_exists = false;
    qApp->removeEventFilter(this);
    // The owner is enabled before the dialog hides, since a disabled window cannot take the
    // activation back. The QPointer reads as null if the owner has been deleted meanwhile.
    if (m_ownerDisabled && m_owner)
        m_owner->setEnabled(true);
    m_ownerDisabled = false;
    hide();
}

bool CProgressDlg::onInitDialog()
{
    setWindowTitle(plat::appfw::loadString(m_captionId));
    // A window made again must not start out cancelled by the previous run.
    m_cancelled = false;
    return Dialog::onInitDialog();
}

void CProgressDlg::onOK()
{
    // Enter does not end the operation.
}

void CProgressDlg::onCancel()
{
    // The window stays; the operation sees the flag when it next asks.
    m_cancelled = true;
}

QWidget* CProgressDlg::createCustomControl(const plat::appfw::DialogControl& control,
                                           QWidget* parent)
{
    if (control.id != kIdBar)
        return nullptr;
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    // The percentage has a label of its own, filled by showPercent().
    bar->setTextVisible(false);
    return bar;
}

bool CProgressDlg::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A spontaneous close comes from the window system, such as the title bar's button. Closing by
    // program code passes.
    const bool closing = type == QEvent::Close && event->spontaneous();
    if (!isInput(type) && !closing)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false; // a window handle: the widget of that window gets the event next
    QWidget* window = widget->window();
    // The dialog itself, and a box or menu it or the operation opens meanwhile, keep theirs.
    if (window == this || window->isModal() || window->windowType() == Qt::Popup)
        return false;
    return true;
}

void CProgressDlg::beginSegment(unsigned stringId, int size)
{
    if (stringId)
        setMessage(plat::appfw::loadString(stringId));
    // Segments join up: the new one starts at the percentage reached so far. The range goes back
    // to 100, so setRange() has to be called after this and not before.
    m_segmentStart = m_percent;
    m_segmentSize = size;
    m_range = 100;
    m_position = 0;
}

void CProgressDlg::setMessage(const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(item(kIdMessage)))
        label->setText(text);
}

void CProgressDlg::setRange(std::int64_t range)
{
    m_range = range;
}

void CProgressDlg::setPosition(std::int64_t position)
{
    m_position = position;
    computePercent();
    // The events are handled before the flag is tested, so a Cancel pressed during this very
    // update already stops the operation.
    pump();
    showPercent();
    if (m_throwOnCancel && m_cancelled)
        throw plat::appfw::UserException();
}

bool CProgressDlg::cancelled()
{
    pump();
    return m_cancelled;
}

// With a start of 40, a size of 50, a range of 200 and a position of 100, the step is 100 * 0.25 =
// 25 and the result 65.
void CProgressDlg::computePercent()
{
    // A range of 0 has no steps: the segment's start stands.
    double step = 0;
    if (m_range != 0) {
        const double scale = static_cast<double>(m_segmentSize) / static_cast<double>(m_range);
        step = std::trunc(static_cast<double>(m_position) * scale);
    }
    // A position past the range or segments adding up to more than 100 stop at 100, and a negative
    // result stops at 0.
    const double percent = std::clamp(m_segmentStart + step, 0.0, 100.0);
    m_percent = static_cast<int>(percent);
}

void CProgressDlg::setPumpInterval(std::chrono::milliseconds every)
{
    m_pumpEvery = every;
}

void CProgressDlg::pump()
{
    if (!m_exists)
        return;
    if (m_pumpEvery.count() > 0) {
        const plat::ui::Desktop& desktop = plat::ui::desktop();
        const std::uint64_t now = desktop.performanceCounter();
        // The interval in ticks of the desktop's counter: 50 ms at 10,000,000 ticks a second is 50
        // * 10,000 = 500,000. Until the first pump m_lastPump means nothing, which is why m_pumped
        // is tested with it.
        const auto every = static_cast<std::uint64_t>(m_pumpEvery.count()) *
                           (desktop.performanceFrequency() / 1000);
        if (m_pumped && now - m_lastPump < every)
            return;
        m_lastPump = now;
        m_pumped = true;
    }
    // User input has to be included, or the Cancel button would not react. Other code of the
    // program can run inside this call, so the operation's data must be in a consistent state at
    // each update.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CProgressDlg::showPercent()
{
    if (!m_exists)
        return;
    if (auto* bar = qobject_cast<QProgressBar*>(item(kIdBar)))
        bar->setValue(m_percent);
    if (auto* label = qobject_cast<QLabel*>(item(kIdPercent)))
        label->setText(QString::number(m_percent) + QLatin1Char('%'));
}

} // namespace qm::studio
