// SPDX-License-Identifier: MIT
// The label editor, and the control's label editing: start, end, park and show again.
#include "control/ctl/labeleditor.h"

#include <cmath>

#include <QKeyEvent>
#include <QPointer>

#include "control/ctl/arx.h"
#include "control/ctl/arxinput.h"
#include "control/ctl/arxwindow.h"
#include "control/module/errors.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/objects.h"
#include "platform/ole/font.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

LabelEditor::LabelEditor(QWidget* parent, Keys keys)
    : QLineEdit(parent)
    , m_keys(std::move(keys))
{
    setMaxLength(kMaxLength);
    setFrame(false);
    hide();
}

bool LabelEditor::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QLineEdit::event(event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrlOrAlt = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    QPointer<LabelEditor> alive(this);
    if (type == QEvent::KeyPress) {
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // These type a tab or a carriage return only without Ctrl or Alt; that ends the
            // edit. The keys never move the focus or reach a default button.
            if (!ctrlOrAlt && m_keys.commit)
                m_keys.commit();
            event->accept();
            return true;
        default:
            break;
        }
    } else if (!key->isAutoRepeat()) {
        if (key->key() == Qt::Key_Escape) {
            if (m_keys.cancel)
                m_keys.cancel();
            event->accept();
            return true;
        }
        LONG code = internal::virtualKey(*key);
        if (m_keys.keyReleased)
            m_keys.keyReleased(&code);
        if (!alive)
            return true;
    }
    // The line edit takes what it knows; what it leaves stays here all the same.
    QLineEdit::event(event);
    event->accept();
    return true;
}

// ---------------------------------------------------------------- the control's label editing

namespace {

// A number read from a VARIANT, truncated into the range of a node id.
NodeId nodeNumber(const Variant& v)
{
    const double d = ArX::readNumber(v);
    if (!(d == d))
        return 0;
    if (d >= 2147483647.0)
        return 2147483647;
    if (d <= -2147483648.0)
        return NodeId(-2147483647 - 1);
    return NodeId(d);
}

} // namespace

HRESULT ArXInput::startLabelEdit(const Variant& nodeArg, const Variant& parentArg)
{
    ComPtr<ArX> self(&m_control);
    NodeId node = nodeNumber(nodeArg);
    // Any answer but 0 cancels: a host's True (-1) as well as 1.
    LONG cancel = 0;
    m_control.m_events.fireBeforeLabelEdit(&cancel);
    if (cancel != 0)
        return S_OK;
    const auto& wiring = m_control.m_components.wiring();
    if (node == 0 && wiring.selectedNodes)
        wiring.selectedNodes->get_ControlDefault(&node);
    if (node == 0)
        return m_control.error(arUnspecifiedNode);
    TreeNodeId treeNode = 0;
    HRESULT h = m_control.treeNodeOf(node, parentArg, &treeNode);
    if (FAILED(h))
        return h;
    float x = 0, y = 0, w = 0, ht = 0;
    h = wiring.walker->GetTextRect(treeNode, &x, &y, &w, &ht);
    if (FAILED(h))
        return h;
    // Nothing to edit in: no text shown, or no window for the editor.
    if (LONG(w) == 0 || LONG(ht) == 0 || !m_editor)
        return S_OK;
    // An edit still open on another node ends without storing anything.
    if (m_edit.node != 0) {
        const Edit previous = std::exchange(m_edit, Edit());
        restoreText(previous.node, previous.stored, previous.original);
    }
    m_edit.node = node;
    m_edit.parent = nodeNumber(parentArg);
    m_edit.editing = true;
    if (wiring.nodeText)
        wiring.nodeText->GetDisplayText(node, &m_edit.original);
    openEditorOver(node, treeNode);
    return S_OK;
}

bool ArXInput::openEditorOver(NodeId node, TreeNodeId treeNode)
{
    const auto& wiring = m_control.m_components.wiring();
    float x = 0, y = 0, w = 0, h = 0;
    if (FAILED(wiring.walker->GetTextRect(treeNode, &x, &y, &w, &h)) || LONG(w) == 0 ||
        LONG(h) == 0 || !m_editor)
        return false;
    Bstr text;
    if (wiring.nodeText)
        wiring.nodeText->GetDisplayText(node, &text);
    const std::string_view bytes = text.bytes();
    m_editor->setText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    // The control's font, at its own pixel height, as the tooltip shows it.
    ComPtr<IFontDisp> disp;
    if (SUCCEEDED(m_control.get_Font(disp.put())) && disp) {
        ComPtr<IFont> font = disp.as<IFont>();
        HFONT handle = 0;
        if (font && SUCCEEDED(font->get_hFont(&handle)) && handle) {
            if (auto* object = plat::gdi::GdiObject::fromHandleAs<plat::gdi::FontObject>(handle))
                m_editor->setFont(plat::gdi::Canvas::resolveFont(object, object->logFont.lfHeight));
        }
    }
    m_editor->selectAll();
    m_editor->setGeometry(int(LONG(x)), int(LONG(y)), int(LONG(w)), int(LONG(h)));
    m_editor->raise();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    return true;
}

void ArXInput::hideEditor()
{
    if (!m_editor)
        return;
    // The focus goes back to the control, not on along the host's focus chain.
    if (m_editor->hasFocus() && m_control.m_window)
        m_control.m_window->setFocus(Qt::OtherFocusReason);
    m_editor->hide();
}

Bstr ArXInput::editorText() const
{
    if (!m_editor)
        return Bstr(u"");
    const QString text = m_editor->text().left(LabelEditor::kMaxLength);
    return Bstr(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                    std::size_t(text.size())));
}

void ArXInput::restoreText(NodeId node, bool stored, const Bstr& original)
{
    if (!stored || node == 0)
        return;
    if (ComPtr<IArNodeText> texts = m_control.m_components.wiring().nodeText)
        texts->SetDisplayText(node, original);
}

void ArXInput::endLabelEdit(bool commit)
{
    // Every expansion ends the edit; a reader expands a large tree's every link, mostly with no
    // edit open and the editor made with the window but hidden (a hidden editor has no focus to
    // hand back, so there is nothing to hide).
    if (m_edit.node == 0 && (!m_editor || m_editor->isHidden())) {
        if (m_edit.editing || m_edit.reshowPending || m_edit.stored || !m_edit.original.isNull())
            m_edit = Edit();
        return;
    }
    ComPtr<ArX> self(&m_control);
    // The edit is over before the host hears of it: a host that starts another edit or redraws
    // in AfterLabelEdit meets no half-ended one.
    const Edit edit = std::exchange(m_edit, Edit());
    const Bstr typed = edit.node != 0 ? editorText() : Bstr();
    hideEditor();
    if (edit.node == 0)
        return;
    if (!commit) {
        restoreText(edit.node, edit.stored, edit.original);
        return;
    }
    LONG cancel = 0;
    Bstr newString = typed;
    m_control.m_events.fireAfterLabelEdit(&cancel, &newString);
    if (cancel != 0) {
        restoreText(edit.node, edit.stored, edit.original);
        return;
    }
    if (ComPtr<IArNodeText> texts = m_control.m_components.wiring().nodeText)
        texts->SetDisplayText(edit.node,
                              newString.isNull() ? Bstr() : Bstr::fromBytes(newString.toUtf8()));
}

void ArXInput::park()
{
    if (m_edit.node == 0 || !m_editor)
        return;
    m_edit.reshowPending = true;
    // The redraw shows the text as it is being edited. The node's own text comes back unless
    // the edit is committed.
    if (ComPtr<IArNodeText> texts = m_control.m_components.wiring().nodeText) {
        if (SUCCEEDED(texts->SetDisplayText(m_edit.node, Bstr::fromBytes(editorText().toUtf8()))))
            m_edit.stored = true;
    }
    hideEditor();
}

void ArXInput::showAgain()
{
    if (!m_edit.reshowPending || m_edit.node == 0)
        return;
    m_edit.reshowPending = false;
    // Under the parent the edit was opened for: a node shown twice keeps its editor where the
    // user started.
    TreeNodeId treeNode = 0;
    if (SUCCEEDED(m_control.treeNodeOf(m_edit.node, Variant(LONG(m_edit.parent)), &treeNode)) &&
        openEditorOver(m_edit.node, treeNode))
        return;
    // The node's text is no longer shown: the edit ends, storing nothing.
    const Edit edit = std::exchange(m_edit, Edit());
    hideEditor();
    restoreText(edit.node, edit.stored, edit.original);
}

void ArXInput::editorCommit()
{
    if (!m_edit.reshowPending)
        endLabelEdit(true);
}

void ArXInput::editorCancel()
{
    if (!m_edit.reshowPending)
        endLabelEdit(false);
}

void ArXInput::editorKeyPress(LONG* keyCode)
{
    ComPtr<ArX> self(&m_control);
    m_control.m_events.fireKeyPress(keyCode);
}

} // namespace arbrix
