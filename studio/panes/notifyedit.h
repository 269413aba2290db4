// SPDX-License-Identifier: MIT
// The property panes' edit box that can show that the selected nodes differ: set by the program
// without telling the pane, it shows the grey placeholder "(multiple values)" until the user
// edits it; every change the user makes reaches the pane.
//
//   auto* text = new qm::panes::NotifyEdit(qobject_cast<QLineEdit*>(dialog.item(1156)));
//   text->setChangeHandler([this] { onTextChanged(); });
//   text->SetText(record.text, record.textDiffers);   // no change handler call
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace qm::panes {

class NotifyEdit : public QObject {
public:
    // Over a one-line edit or a multi-line plain-text edit; the object is the edit's child.
    explicit NotifyEdit(QLineEdit* edit);
    explicit NotifyEdit(QPlainTextEdit* edit);

    // Sets the text as the program, which tells the pane nothing; with `differs` the edit is
    // emptied and shows the placeholder instead.
    void SetText(const QString& text, bool differs);
    bool differs() const { return m_differs; }
    // The edit's text (empty while it shows the placeholder).
    QString text() const;
    QWidget* widget() const;
    // Whether the placeholder is showing.
    bool showsPlaceholder() const;

    // Called once for every change of the text the program did not make itself.
    void setChangeHandler(std::function<void()> handler) { m_onChange = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach(QWidget* edit);
    void textChanged();
    void setEditText(const QString& text);
    void setPlaceholder(bool shown);
    void clearDiffers();

    QPointer<QLineEdit> m_line;
    QPointer<QPlainTextEdit> m_plain;
    std::function<void()> m_onChange;
    bool m_setting = false;
    bool m_differs = false;
};

} // namespace qm::panes
