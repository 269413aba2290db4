// SPDX-License-Identifier: MIT
#include "studio/panes/dynamicdialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include "platform/appfw/accelerators.h"
#include "platform/appfw/application.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/profile.h"
#include "studio/panes/placement.h"

namespace qm::panes {

namespace {

// The standard Windows dialog ids of OK and Cancel, which onInitDialog leaves out when it connects
// buttons to command handlers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Null means there is nowhere to keep placements: no application object, or a profile that isn't
// set. Callers then skip saving, or centre the dialog instead of restoring it.
plat::appfw::Profile* applicationProfile()
{
    plat::appfw::Application* app = plat::appfw::Application::instance();
    return app && app->profile().isSet() ? &app->profile() : nullptr;
}

// The frame a pane belongs to: the nearest frame holding it, else the program's main window.
plat::appfw::FrameWnd* owningFrame(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<plat::appfw::FrameWnd*>(w))
            return frame;
    plat::appfw::Application* app = plat::appfw::Application::instance();
    return app ? app->mainWindow() : nullptr;
}

// Infers the dragged edge by comparing the geometry before and after. If x goes from 100 to 80 at
// unchanged height, the result is Left; if the height changes too, it is BottomLeft. When both
// coordinates moved it is TopLeft whatever the size did, and Bottom is the fallback when nothing
// else matches.
SizingEdge draggedEdge(QPoint oldTopLeft, QSize oldSize, QPoint topLeft, QSize size)
{
    const bool left = topLeft.x() != oldTopLeft.x();
    const bool top = topLeft.y() != oldTopLeft.y();
    const bool width = size.width() != oldSize.width();
    const bool height = size.height() != oldSize.height();
    if (left && top)
        return SizingEdge::TopLeft;
    if (left)
        return height ? SizingEdge::BottomLeft : SizingEdge::Left;
    if (top)
        return width ? SizingEdge::TopRight : SizingEdge::Top;
    if (width && height)
        return SizingEdge::BottomRight;
    return width ? SizingEdge::Right : SizingEdge::Bottom;
}

} // namespace

// The layout isn't touched until onInitDialog. The call to placementKey is qualified because the
// member function of that name would otherwise hide the free one.
cdxCDynamicDialog::cdxCDynamicDialog(unsigned templateId, QWidget* parent, unsigned freedom,
                                     unsigned flags)
    : Dialog(templateId, parent)
    , DialogLayout(freedom, flags)
    , m_templateId(templateId)
    , m_placementKey(templateId ? qm::panes::placementKey(templateId) : QString())
{}

cdxCDynamicDialog::cdxCDynamicDialog(const plat::appfw::DialogTemplate& layout, unsigned templateId,
                                     QWidget* parent, unsigned freedom, unsigned flags)
    : Dialog(layout, parent)
    , DialogLayout(freedom, flags)
    , m_templateId(templateId)
    , m_placementKey(templateId ? qm::panes::placementKey(templateId) : QString())
{}

// Must run before the base destructors: the geometry is still readable here, and the layout lets
// go of its controls before the window deletes them. A dialog that was never initialised writes
// nothing, so it can't overwrite a good stored placement.
cdxCDynamicDialog::~cdxCDynamicDialog()
{
    if (m_initialised)
        savePlacement();
    detachLayout();
}

// Runs in the child constructors, after the base constructor has already built a key. Clearing the
// key switches off both the restore at initialisation and the save in the destructor, while
// templateId() keeps its value. The plain widget flag lets the dialog sit inside its parent
// instead of being a window.
void cdxCDynamicDialog::makeChild()
{
    m_child = true;
    m_placementKey.clear();
    setWindowFlags(Qt::Widget);
}

// The tests run left to right, so the profile is dereferenced only when there is one. The
// qualified name reaches the free function; unqualified, it would find this member.
bool cdxCDynamicDialog::savePlacement()
{
    plat::appfw::Profile* profile = applicationProfile();
    return profile && !m_placementKey.isEmpty() &&
           qm::panes::savePlacement(*profile, m_placementKey, this);
}

void cdxCDynamicDialog::restorePlacement()
{
    if (m_placementKey.isEmpty())
        return;
    const plat::appfw::Profile* profile = applicationProfile();
    if (profile && qm::panes::restorePlacement(*profile, m_placementKey, this))
        return;
    // The parent's top-level window is the owner, not the parent itself, which may be a small
    // inner widget. Without a parent the main window stands in, and the owner can still be null
    // when centrePlacement is called.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        if (plat::appfw::Application* app = plat::appfw::Application::instance())
            owner = app->mainWindow();
    centrePlacement(this, owner);
}

// The order matters: measure the layout, restore the placement, connect the commands, then lay out
// once. An override should call this first and register its controls afterwards, since addControl
// ignores calls made before initLayout has set the window.
bool cdxCDynamicDialog::onInitDialog()
{
    Dialog::onInitDialog();
    // Before the placement is restored, because the size at this moment becomes both the minimum
    // and the reference for all moves. A dialog laid out 400 wide and restored at 500 then gets a
    // dx of 100.
    initLayout(this);
    restorePlacement();
    m_lastTopLeft = mapToGlobal(QPoint(0, 0));
    m_lastSize = size();
    registerAccelerators();
    if (const plat::appfw::DialogTemplate* layout = face().layout())
        for (const plat::appfw::DialogControl& c : layout->controls) {
            // Controls without a positive id have no command to run, and OK and Cancel get no
            // command connection here.
            if (c.id <= 0 || c.id == IDOK || c.id == IDCANCEL)
                continue;
            // The id is captured by value, as the lambda outlives the loop. The handler is looked
            // up at each click, so one added after initialisation is found too.
            if (auto* button = qobject_cast<QAbstractButton*>(item(c.id)))
                QObject::connect(button, &QAbstractButton::clicked, this,
                                 [this, id = unsigned(c.id)] { executeControlCommand(id); });
        }
    // Resize events during the steps above were ignored, so the layout call after this line
    // catches up with the restored size.
    m_initialised = true;
    layoutControls();
    return true;
}

// The search starts at the parent and falls back to the main window. Without a frame, or with one
// that has no accelerators, nothing is registered.
void cdxCDynamicDialog::registerAccelerators()
{
    plat::appfw::FrameWnd* frame = owningFrame(parentWidget());
    if (frame && frame->accelerators())
        frame->accelerators()->registerPane(this, plat::appfw::kPaneAcceleratorTable);
}

QWidget* cdxCDynamicDialog::controlById(int id) const
{
    return item(id);
}

// Does nothing for a dialog without a layout, as the ids are taken from the layout's control list
// rather than from the child widgets.
void cdxCDynamicDialog::updateDialogControls(plat::appfw::FrameWnd* frame)
{
    const plat::appfw::DialogTemplate* layout = face().layout();
    if (!layout)
        return;
    for (const plat::appfw::DialogControl& c : layout->controls) {
        if (c.id <= 0)
            continue;
        QWidget* control = item(c.id);
        if (!control)
            continue;
        plat::appfw::CmdUI ui(unsigned(c.id));
        // A handler of this dialog wins even if it has no update function: the command counts as
        // handled with CmdUI's initial state, and the frame isn't asked.
        if (const plat::appfw::CommandHandler* own = findHandler(ui.id())) {
            ui.setHandled(true);
            if (own->update)
                own->update(ui);
        } else if (frame) {
            frame->router().update(ui);
        }
        if (!ui.isHandled())
            continue;
        control->setEnabled(ui.isEnabled());
        // Only a check value of exactly 1 checks the button; any other value unchecks it. Buttons
        // that aren't checkable are left alone.
        if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isCheckable())
            button->setChecked(ui.check() == 1);
    }
}

bool cdxCDynamicDialog::executeControlCommand(unsigned id)
{
    const plat::appfw::CommandHandler* handler = findHandler(id);
    if (!handler || !handler->run)
        return false;
    // The update runs again right before the command, so the decision rests on the current state
    // and not on what the button showed at the last update.
    if (handler->update) {
        plat::appfw::CmdUI ui(id);
        handler->update(ui);
        if (!ui.isEnabled())
            return false;
    }
    handler->run(id);
    return true;
}

// onSizing runs before layoutControls, so the redraw mode is already chosen when the controls
// move.
void cdxCDynamicDialog::resizeEvent(QResizeEvent* event)
{
    Dialog::resizeEvent(event);
    // While the dialog is being set up or is minimised, neither the remembered geometry nor the
    // controls change.
    if (!m_initialised || isMinimized())
        return;
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // Skipped while hidden and for an event without a valid old size, where there is no earlier
    // size on screen to compare with.
    if (isVisible() && event->oldSize().isValid())
        onSizing(draggedEdge(m_lastTopLeft, m_lastSize, topLeft, size()));
    m_lastTopLeft = topLeft;
    m_lastSize = size();
    layoutControls();
}

void cdxCDynamicDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // childAt() returns null only where no visible child lies under the pointer, so a release over
    // a control doesn't pull the focus away from it.
    if (event->button() == Qt::LeftButton && childAt(event->position().toPoint()) == nullptr)
        setFocus(Qt::MouseFocusReason);
    Dialog::mouseReleaseEvent(event);
}

// makeChild must be in the body: the base constructor sets the placement key from the id, and it
// has to be cleared after that.
cdxCDynamicChildDlg::cdxCDynamicChildDlg(unsigned templateId, QWidget* parent, unsigned freedom,
                                         unsigned flags)
    : cdxCDynamicDialog(templateId, parent, freedom, flags)
{
    makeChild();
}

cdxCDynamicChildDlg::cdxCDynamicChildDlg(const plat::appfw::DialogTemplate& layout,
                                         unsigned templateId, QWidget* parent, unsigned freedom,
                                         unsigned flags)
    : cdxCDynamicDialog(layout, templateId, parent, freedom, flags)
{
    makeChild();
}

cdxCDynamicBarDlg::cdxCDynamicBarDlg(unsigned templateId, QWidget* parent, unsigned freedom,
                                     unsigned flags)
    : cdxCDynamicChildDlg(templateId, parent, freedom, flags)
{}

cdxCDynamicBarDlg::cdxCDynamicBarDlg(const plat::appfw::DialogTemplate& layout, unsigned templateId,
                                     QWidget* parent, unsigned freedom, unsigned flags)
    : cdxCDynamicChildDlg(layout, templateId, parent, freedom, flags)
{}

// onCancel is virtual and empty in this class, so a derived pane can react to a close request.
// Ignoring the event afterwards keeps the widget open in either case.
void cdxCDynamicBarDlg::closeEvent(QCloseEvent* event)
{
    onCancel();
    event->ignore();
}

} // namespace qm::panes
