// SPDX-License-Identifier: MIT
#include "platform/appfw/dataexchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "platform/appfw/dialog.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/text/numbers.h"

namespace plat::appfw {

namespace {

// Moves one value per call between a dialog's widget and a member, in the direction fixed when the
// exchange was made. Each ddx function looks its widget up by id and, except for ddxControl, does
// nothing if it is missing or of the wrong kind, leaving the member as it was. Validation failures
// leave through fail, which throws, so later fields are not visited while values already saved
// stay saved.
QString widgetText(QWidget* w)
{
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        return edit->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(w))
        return box->title();
    return {};
}

void setWidgetText(QWidget* w, const QString& text)
{
    const QSignalBlocker block(w);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        edit->setPlainText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // A fixed list can only select an existing item: findText gives -1 for an unknown text,
        // which clears the selection.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setTitle(text);
    }
}

} // namespace

void DataExchange::ddxText(int id, QString& value)
{
    QWidget* w = m_face.item(id);
    if (!w)
        return;
    if (m_save)
        value = widgetText(w);
    else
        setWidgetText(w, value);
}

void DataExchange::ddxText(int id, int& value)
{
    QWidget* w = m_face.item(id);
    if (!w)
        return;
    if (!m_save) {
        setWidgetText(w, QString::fromStdString(text::formatLong(value)));
        return;
    }
    // A whole number with blanks before and after it and nothing else; one beyond the 32-bit
    // range is refused rather than clamped.
    const QString text = widgetText(w);
    const std::string utf8 = text.toStdString();
    const auto parsed = text::parseLong(utf8);
    // An end of 0 counts as no number. For "12 a" the end is 2: the blank at index 2 passes, the
    // "a" at 3 does not, and the text is refused.
    bool ok = parsed.end > 0 && !parsed.outOfRange;
    for (std::size_t i = parsed.end; ok && i < utf8.size(); ++i)
        ok = utf8[i] == ' ' || utf8[i] == '\t';
    // fail throws, so a refused text never reaches the assignment below and the member keeps its
    // old value.
    if (!ok)
        fail(id, loadString(IDS_FW_PARSE_INT));
    value = parsed.value;
}

void DataExchange::ddxCheck(int id, int& value)
{
    auto* button = qobject_cast<QAbstractButton*>(m_face.item(id));
    if (!button)
        return;
    auto* box = qobject_cast<QCheckBox*>(button);
    if (m_save) {
        // The partial state is tested first because isChecked() is also true for a partially
        // checked box.
        if (box)
            value = box->checkState() == Qt::PartiallyChecked ? 2 : box->isChecked() ? 1 : 0;
        else
            value = button->isChecked() ? 1 : 0;
        return;
    }
    const QSignalBlocker block(button);
    // Values other than 0 and 2 check the box, so a 5 loaded here is saved back as 1.
    if (box)
        box->setCheckState(value == 2 ? Qt::PartiallyChecked : value ? Qt::Checked : Qt::Unchecked);
    else
        button->setChecked(value != 0);
}

void DataExchange::ddxRadio(int id, int& value)
{
    const std::vector<QAbstractButton*> group = m_face.radioGroup(id);
    if (group.empty())
        return;
    if (m_save) {
        // Starts from -1 so that a group with nothing checked does not keep the previous index.
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i)
            if (group[i]->isChecked())
                value = int(i);
        return;
    }
    // An exclusive group keeps one button checked; it lets go while the new state is set.
    QButtonGroup* buttons = group.front()->group();
    // While the group is exclusive, Qt ignores a request to uncheck its checked button, so a value
    // of -1 could not clear it. The buttons may also have no group object, hence the null tests.
    if (buttons)
        buttons->setExclusive(false);
    for (std::size_t i = 0; i < group.size(); ++i) {
        const QSignalBlocker block(group[i]);
        // With three buttons and a value of 1, only the second is checked; an index outside the
        // group unchecks them all.
        group[i]->setChecked(int(i) == value);
    }
    if (buttons)
        buttons->setExclusive(true);
}

void DataExchange::ddxCbIndex(int id, int& value)
{
    auto* combo = qobject_cast<QComboBox*>(m_face.item(id));
    if (!combo)
        return;
    if (m_save) {
        value = combo->currentIndex();
        return;
    }
    const QSignalBlocker block(combo);
    // An index past the end becomes no selection: with three items, 3 turns into -1, and a later
    // save returns -1.
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
}

void DataExchange::ddxControl(int id, BindableControl& wrapper)
{
    // Binding ignores the direction, so the first exchange to get here does it, whether loading or
    // saving. This test comes before the lookup, so a bound wrapper never causes the exception
    // below.
    if (wrapper.isBound())
        return;
    plat::ole::EmbeddedControl* control = m_face.embedded(id);
    if (!control)
        throw ResourceException();
    wrapper.bindControl(*control, m_face.item(id));
}

void DataExchange::fail(int id, const QString& message)
{
    messageBox(message, MB_OK | MB_ICONEXCLAMATION);
    // The focus moves after the message call returns, and a line edit gets its text selected so
    // that typing replaces it. The exception is thrown even when the id has no widget.
    if (QWidget* w = m_face.item(id)) {
        w->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->selectAll();
    }
    throw UserException();
}

} // namespace plat::appfw
