// SPDX-License-Identifier: MIT
#include "studio/tools/findreplacedlg.h"

#include <algorithm>
#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "hostcommon/arx.h"
#include "hostcommon/comcalls.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/com/enumvariant.h"
#include "studio/doc.h"
#include "studio/mainframe.h"
#include "studio/panes/colorbutton.h"
#include "studio/panes/icontab.h"
#include "studio/panes/palettepopup.h"
#include "studio/res/ids.h"

namespace qm::studio {

using arbrix::LinkId;
using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

// Runs the modeless find and replace dialog over the nodes of a document, on text or on colours by
// the tab shown. A button goes through runAction, which copies both pages' controls into plain
// members before the action reads them. Find Next and Replace share one pending hit, kept in
// m_node, m_parent, m_field with m_pos, or m_colorField, and move on through walkToHit and step.
// Find All and Replace All take the node collection in its own order instead. Clicking a box,
// changing the document or moving to another node drops the pending hit.
constexpr OLE_COLOR kStoredFlag = 0x02000000;
// Ids taken from the node enumerator at a time.
constexpr ULONG kIdBatch = 256;

// Finds a control by its number, kept as the object name, and gives null if there is none. Only
// direct children count, since numbers repeat between levels: 1222 is both the dialog's tab
// control and a box on the colour page.
QWidget* named(const QWidget* parent, int id)
{
    return parent->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

template <class W>
W* withId(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

QCheckBox* box(QWidget* parent, int id, const QString& text, bool on)
{
    auto* b = withId(new QCheckBox(text, parent), id);
    b->setChecked(on);
    return b;
}

// Gives the position of the first hit from start on, -1 for no hit, and -2 when an empty find text
// meets an empty field. The -2 is kept apart because such a hit has no characters to select or to
// go on from.
int indexOf(const QString& field, const QString& find, int start, bool matchCase)
{
    if (find.isEmpty())
        return field.isEmpty() ? -2 : -1;
    if (start < 0 || start > field.size())
        return -1;
    if (matchCase)
        return int(field.indexOf(find, start));
    // Folding keeps the length, so a position in the folded copy is also one in the field itself.
    return int(foldCase(field).indexOf(foldCase(find), start));
}

// Folds `n` units of `from` into `to` (which may be `from`), one code point at a time.
void foldUnits(const QChar* from, qsizetype n, QChar* to)
{
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i].unicode();
        if (c < 0x80) {
            to[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && from[i + 1].isLowSurrogate()) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(from[i], from[i + 1]));
            // A lower case that fits one unit would shorten the text and shift the positions after
            // it, so the pair is then kept as it is.
            if (QChar::requiresSurrogates(lower)) {
                to[i] = QChar(QChar::highSurrogate(lower));
                to[i + 1] = QChar(QChar::lowSurrogate(lower));
            } else {
                to[i] = from[i];
                to[i + 1] = from[i + 1];
            }
            ++i;
            continue;
        }
        // Qt keeps U+0130 as it is (its full lower case is two code points); its simple lower
        // case is "i".
        const char32_t lower = c == 0x130 ? U'i' : QChar::toLower(char32_t(c));
        // The same rule for a single unit: a lower case that needs two units would not fit its
        // place, so the unit stays.
        to[i] = QChar::requiresSurrogates(lower) ? QChar(c) : QChar(char16_t(lower));
    }
}

// Hands the ids of the graph's node collection, in its own order, to `batchDone(ids, n)` as the
// enumerator gives them, up to kIdBatch at a time.
template <class F>
void forEachNodeBatch(arbrix::IArGraph2* graph, F&& batchDone)
{
    ComPtr<arbrix::IArGraphNodes> nodes;
    qm::check(qm::need(ComPtr<arbrix::IArGraph2>(graph))->get_Nodes(nodes.put()));
    ComPtr<IUnknown> unknown;
    qm::check(qm::need(nodes)->get__NewEnum(unknown.put()));
    auto enumerator = unknown.as<IEnumVARIANT>();
    IEnumVARIANT* ids = qm::need(enumerator);
    // Next assigns over the values it hands out, so the batch is not cleared between calls.
    std::vector<Variant> batch(kIdBatch);
    std::vector<NodeId> batchIds;
    batchIds.reserve(kIdBatch);
    for (;;) {
        ULONG fetched = 0;
        const HRESULT hr = ids->Next(kIdBatch, batch.data(), &fetched);
        // S_FALSE is a success code in COM and marks a short last batch, whose ids are still
        // handed on below before the loop ends.
        qm::check(hr);
        batchIds.clear();
        // The count is held to the batch's size, and entries other than a positive VT_I4 are
        // dropped, so batchIds may be shorter than fetched or even empty.
        for (ULONG i = 0; i < fetched && i < kIdBatch; ++i)
            if (batch[i].vt == VT_I4 && batch[i].lVal > 0)
                batchIds.push_back(batch[i].lVal);
        if (!batchIds.empty())
            batchDone(batchIds.data(), batchIds.size());
        // 600 nodes come as 256, 256 and 88, and the short batch ends the loop; with exactly 512 a
        // third call brings none and ends it.
        if (hr != S_OK || fetched < kIdBatch)
            return;
    }
}

// A node's text field 1 (text), 2 (tooltip) or 3 (URL) into `value`.
void readField(arbrix::IArDataStandard* data, int field, NodeId node, Bstr& value)
{
    // Anything but 1 and 2 is read as the URL, which the data keeps as the node's tag.
    switch (field) {
    case 1:
        qm::check(data->get_Text(node, &value));
        break;
    case 2:
        qm::check(data->get_ToolTipText(node, &value));
        break;
    default:
        qm::check(data->get_Tag(node, &value));
        break;
    }
}

} // namespace

// Which nodes of a batch hold the find text in one field: the batch's fields, folded when case
// does not matter, go into one buffer that is searched once, and each hit counts for the field
// it lies wholly in.
class FindReplaceDialog::BatchSearch {
public:
    // Clears keep[i] for each ids[i] still kept whose `field` lacks the page's find text.
    void filter(arbrix::IArDataStandard* data, int field, const FindTextPage& page,
                const NodeId* ids, std::size_t n, std::vector<char>& keep)
    {
        // Never shrinks, so a short batch after a long one leaves the later strings in place for
        // reuse.
        m_values.resize(std::max(m_values.size(), n));
        m_slots.clear();
        m_starts.clear();
        qsizetype total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!keep[i])
                continue;
            readField(data, field, ids[i], m_values[i]);
            if (page.findText.isEmpty()) {
                // An empty find text asks for empty fields, which can be told at once; the buffer
                // is then not needed, and the return below leaves keep as it is set here.
                keep[i] = m_values[i].length() == 0;
                continue;
            }
            m_slots.push_back(i);
            m_starts.push_back(total);
            total += qsizetype(m_values[i].length());
        }
        if (page.findText.isEmpty() || m_slots.empty())
            return;
        // The end goes in as one more start, so that m_starts[k + 1] can be read for the last
        // field too. For the fields "ab" and "cab" the list is 0, 2, 5.
        m_starts.push_back(total);
        m_buffer.resize(total);
        QChar* to = m_buffer.data();
        for (std::size_t k = 0; k < m_slots.size(); ++k) {
            const Bstr& value = m_values[m_slots[k]];
            const auto* from = reinterpret_cast<const QChar*>(value.c_str());
            if (page.matchCase)
                std::copy(from, from + value.length(), to + m_starts[k]);
            else
                foldUnits(from, qsizetype(value.length()), to + m_starts[k]);
        }
        m_found.assign(m_slots.size(), 0);
        // Both sides must be folded alike: foldedFind comes from foldCase, which goes through
        // foldUnits just as the buffer does.
        const QStringView needle = page.matchCase ? page.findText : page.foldedFind;
        const QStringView haystack(m_buffer);
        std::size_t k = 0;
        for (qsizetype at = haystack.indexOf(needle); at >= 0;) {
            // Hits come in rising order, so k only moves forward. An empty field starts where the
            // next one starts and is passed over here.
            while (m_starts[k + 1] <= at)
                ++k;
            if (at + needle.size() <= m_starts[k + 1]) {
                // The rest of this field can only find it again.
                m_found[k] = 1;
                at = k + 1 < m_slots.size() ? haystack.indexOf(needle, m_starts[k + 1]) : -1;
            } else {
                // This hit runs over the border between two fields and does not count: with "ab"
                // and "cab", "bc" is found at 1, but 1 + 2 lies past 2, where the second field
                // starts. The search goes on one unit later, because a true hit may begin inside
                // the false one.
                at = haystack.indexOf(needle, at + 1);
            }
        }
        // A field without a hit clears its node, so one call of filter for each ticked field
        // leaves the nodes that match in all of them.
        for (std::size_t j = 0; j < m_slots.size(); ++j)
            if (!m_found[j])
                keep[m_slots[j]] = 0;
    }

private:
    std::vector<Bstr> m_values;       // the batch's fields, as read
    std::vector<std::size_t> m_slots; // the batch positions of the fields in the buffer
    std::vector<qsizetype> m_starts;  // where each of them starts, then the buffer's end
    std::vector<char> m_found;
    QString m_buffer;
};

// The result has the length of the text, unit for unit, which lets callers use positions found in
// it on the unfolded text.
void foldCaseInto(const QString& text, QString& out)
{
    // The buffer keeps its room between calls.
    out.resize(text.size());
    foldUnits(text.constData(), text.size(), out.data());
}

QString foldCase(const QString& text)
{
    QString out;
    foldCaseInto(text, out);
    return out;
}

// Hits are looked for in the field as it was and not in the text being built, so the replacement
// is not searched again: "a" by "aa" turns "aba" into "aabaa". With an empty find text the
// replacement only fills an empty field, and a field that holds text comes back unchanged.
QString replaceEvery(const QString& field, const QString& find, const QString& replace,
                     bool matchCase)
{
    if (find.isEmpty())
        return field.isEmpty() ? replace : field;
    const QString haystack = matchCase ? field : foldCase(field);
    const QString needle = matchCase ? find : foldCase(find);
    QString out;
    qsizetype from = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, from)) {
        out += QStringView(field).mid(from, at - from);
        out += replace;
        from = at + needle.size();
    }
    // What stands after the last hit; without a hit this is the whole field.
    out += QStringView(field).mid(from);
    return out;
}

// ---------------------------------------------------------------- pages

FindTextPage::FindTextPage(QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    findEdit = withId(new QLineEdit(this), 1152);
    replaceEdit = withId(new QLineEdit(this), 1153);
    // Node fields hold far more than a line edit's usual 32767 characters.
    for (QLineEdit* edit : {findEdit, replaceEdit})
        edit->setMaxLength(std::numeric_limits<int>::max());
    auto* findLabel = new QLabel(QStringLiteral("Fi&nd what*"), this);
    findLabel->setBuddy(findEdit);
    auto* replaceLabel = new QLabel(QStringLiteral("Re&place with"), this);
    replaceLabel->setBuddy(replaceEdit);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(findEdit, 0, 1, 1, 2);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(replaceEdit, 1, 1, 1, 2);
    auto* fields = new QGroupBox(QStringLiteral("Search in"), this);
    auto* fieldsLayout = new QVBoxLayout(fields);
    textBox = box(fields, 1049, QStringLiteral("Node te&xt"), true);
    toolTipBox = box(fields, 1050, QStringLiteral("&Tooltip"), false);
    urlBox = box(fields, 1051, QStringLiteral("&URL"), false);
    for (QCheckBox* b : {textBox, toolTipBox, urlBox}) {
        b->setParent(this);
        fieldsLayout->addWidget(b);
    }
    caseBox = box(this, 1041, QStringLiteral("Match &case"), false);
    grid->addWidget(fields, 2, 0, 1, 2);
    grid->addWidget(caseBox, 2, 2, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("*Leave blank to search for empty fields."), this), 3,
                    0, 1, 3);
    grid->setColumnStretch(1, 1);
}

QWidget* FindTextPage::item(int id) const
{
    return named(this, id);
}

// The searches work from these copies and not from the widgets. The find text is folded once here,
// so that Find All and Replace All need not fold it again for each node.
void FindTextPage::readControls()
{
    findText = findEdit->text();
    foldedFind = foldCase(findText);
    replaceText = replaceEdit->text();
    searchUrl = urlBox->isChecked();
    searchToolTip = toolTipBox->isChecked();
    searchText = textBox->isChecked();
    matchCase = caseBox->isChecked();
}

// Asks the boxes themselves, since UpdateButtons runs right on a click, before readControls has
// copied the new state.
bool FindTextPage::anyBoxTicked() const
{
    return urlBox->isChecked() || toolTipBox->isChecked() || textBox->isChecked();
}

FindColorPage::FindColorPage(QWidget* parent)
    : QWidget(parent)
{
    // Paired with destroy in the destructor.
    plat::ui::Window::create();
    auto* grid = new QGridLayout(this);
    auto* findPush = withId(new QPushButton(this), 1225);
    auto* replacePush = withId(new QPushButton(this), 1226);
    for (QPushButton* b : {findPush, replacePush})
        b->setFixedSize(64, 24);
    findButton = new qm::panes::CColorButton(findPush, 1225, kIdsFindColor);
    replaceButton = new qm::panes::CColorButton(replacePush, 1226, kIdsReplaceColor);
    findButton->ShowValue(true);
    replaceButton->ShowValue(true);
    grid->addWidget(new QLabel(QStringLiteral("Find what"), this), 0, 0);
    grid->addWidget(findPush, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Replace with"), this), 1, 0);
    grid->addWidget(replacePush, 1, 1, Qt::AlignLeft);
    auto* fields = new QGroupBox(QStringLiteral("Search in"), this);
    auto* fieldsLayout = new QGridLayout(fields);
    nodeColorBox = box(this, 1221, QStringLiteral("No&de Color"), true);
    textColorBox = box(this, 1222, QStringLiteral("&Text Color"), false);
    linkColorBox = box(this, 1223, QStringLiteral("L&ink Color"), false);
    quantityColorBox = box(this, 1224, QStringLiteral("&Quantity Color"), false);
    fieldsLayout->addWidget(textColorBox, 0, 0);
    fieldsLayout->addWidget(nodeColorBox, 0, 1);
    fieldsLayout->addWidget(linkColorBox, 1, 0);
    fieldsLayout->addWidget(quantityColorBox, 1, 1);
    grid->addWidget(fields, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
}

FindColorPage::~FindColorPage()
{
    plat::ui::Window::destroy();
}

QWidget* FindColorPage::item(int id) const
{
    return named(this, id);
}

void FindColorPage::readControls()
{
    findColor = findButton->color();
    replaceColor = replaceButton->color();
    searchTextColor = textColorBox->isChecked();
    searchQuantityColor = quantityColorBox->isChecked();
    searchNodeColor = nodeColorBox->isChecked();
    searchLinkColor = linkColorBox->isChecked();
}

bool FindColorPage::anyBoxTicked() const
{
    return textColorBox->isChecked() || quantityColorBox->isChecked() ||
           nodeColorBox->isChecked() || linkColorBox->isChecked();
}

// Takes the picks of the two colour buttons: a notification with their code stores the new colour
// and gives the focus back to the button it came from. Other messages change nothing, and the
// result is 0 either way.
LRESULT FindColorPage::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_NOTIFY || !lParam)
        return 0;
    const auto* header = reinterpret_cast<const plat::ui::NMHDR*>(lParam);
    if (header->code != qm::panes::kColorButtonNotify)
        return 0;
    // The message is read as the common header first; only its code shows that the larger
    // structure with the colour is behind the pointer.
    const auto* nm = reinterpret_cast<const qm::panes::NMCOLORBUTTON*>(lParam);
    if (int(wParam) == 1225) {
        findColor = nm->colour;
        findButton->button()->setFocus(Qt::OtherFocusReason);
    } else if (int(wParam) == 1226) {
        replaceColor = nm->colour;
        replaceButton->button()->setFocus(Qt::OtherFocusReason);
    }
    return 0;
}

// ---------------------------------------------------------------- the dialog

FindReplaceDialog::FindReplaceDialog(QWidget* frame)
    : QDialog(frame)
    , m_frame(dynamic_cast<CMainFrame*>(frame))
{
    setObjectName(QStringLiteral("205"));
    setWindowTitle(QStringLiteral("Find & Replace"));
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    m_tabs = withId(new qm::panes::CIconTabCtrl(this), 1222);
    m_textPage = new FindTextPage;
    m_textPage->setObjectName(QStringLiteral("181"));
    m_colorPage = new FindColorPage;
    m_colorPage->setObjectName(QStringLiteral("182"));
    // Both pages get the larger width and the larger height of the two, so one size of the tab
    // control serves both.
    const QSize page = m_textPage->sizeHint().expandedTo(m_colorPage->sizeHint());
    m_textPage->resize(page);
    m_colorPage->resize(page);
    m_tabs->AddTab(m_textPage, plat::appfw::loadString(kIdsTextTab));
    m_tabs->AddTab(m_colorPage, plat::appfw::loadString(kIdsColorTab));
    const QPoint offset = m_tabs->pageOffset();
    m_tabs->setMinimumSize(page.width() + offset.x() + 4, page.height() + offset.y() + 4);
    layout->addWidget(m_tabs, 1);
    auto* buttons = new QVBoxLayout;
    m_findNext = withId(new QPushButton(QStringLiteral("&Find Next"), this), 1);
    m_findAll = withId(new QPushButton(QStringLiteral("Find &All"), this), 3);
    m_replace = withId(new QPushButton(QStringLiteral("&Replace"), this), 1024);
    m_replaceAll = withId(new QPushButton(QStringLiteral("Replace A&ll"), this), 1025);
    m_findNext->setDefault(true);
    for (QPushButton* b : {m_findNext, m_findAll, m_replace, m_replaceAll}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    m_findNext->setDefault(true);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_findNext, &QPushButton::clicked, this,
            [this] { runAction(&FindReplaceDialog::OnFindNext, m_findNext); });
    connect(m_findAll, &QPushButton::clicked, this,
            [this] { runAction(&FindReplaceDialog::OnFindAll, m_findAll); });
    connect(m_replace, &QPushButton::clicked, this,
            [this] { runAction(&FindReplaceDialog::OnReplace, m_replace); });
    connect(m_replaceAll, &QPushButton::clicked, this,
            [this] { runAction(&FindReplaceDialog::OnReplaceAll, m_replaceAll); });
    // The remembered field may be the very one that was just unticked, so no search may go on from
    // it.
    const auto boxClicked = [this] {
        m_field = 0;
        m_colorField = 0;
        UpdateButtons();
    };
    for (QCheckBox* b : {m_textPage->urlBox, m_textPage->toolTipBox, m_textPage->textBox,
                         m_colorPage->textColorBox, m_colorPage->quantityColorBox,
                         m_colorPage->nodeColorBox, m_colorPage->linkColorBox})
        connect(b, &QCheckBox::clicked, this, boxClicked);
    // Each page has its own boxes, so the buttons may have to go on or off when the tab changes.
    connect(m_tabs->tabBar(), &QTabBar::currentChanged, this, [this] {
        UpdateButtons();
        FocusFindField();
    });
    UpdateButtons();
    hide();
}

FindReplaceDialog::~FindReplaceDialog() = default;

QWidget* FindReplaceDialog::item(int id) const
{
    return named(this, id);
}

bool FindReplaceDialog::colorPageShown() const
{
    return m_tabs->currentIndex() == 1;
}

void FindReplaceDialog::UpdateButtons()
{
    const bool on = colorPageShown() ? m_colorPage->anyBoxTicked() : m_textPage->anyBoxTicked();
    for (QPushButton* b : {m_findNext, m_findAll, m_replace, m_replaceAll})
        b->setEnabled(on);
}

void FindReplaceDialog::SetDocument(CQuillmapDoc* document)
{
    // Setting the same document again keeps a running search. Another one drops m_node as well,
    // since an id of the old document could equal one in the new.
    if (document != m_doc) {
        m_doc = document;
        ResetSearch();
        m_node = 0;
        m_parent = 0;
    }
    if (!document)
        hide();
}

void FindReplaceDialog::FocusFindField()
{
    if (colorPageShown())
        m_colorPage->textColorBox->setFocus(Qt::OtherFocusReason);
    else
        m_textPage->findEdit->setFocus(Qt::OtherFocusReason);
}

void FindReplaceDialog::ShowFind()
{
    show();
    raise();
    activateWindow();
    FocusFindField();
}

void FindReplaceDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FindReplaceDialog::closeEvent(QCloseEvent* event)
{
    // Closing only hides the dialog, so its find text, its ticked boxes and the pending hit are
    // still there at the next ShowFind.
    event->ignore();
    hide();
}

void FindReplaceDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // When the dialog loses activation with a text hit pending, the three property fields get the
    // empty range 0 to 0 in place of the marked hit.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !colorPageShown() &&
        textPending() && m_frame)
        for (int id : {kNodeTextField, kNodeUrlField, kNodeToolTipField})
            m_frame->SelectNodePropertiesText(id, 0, 0);
}

// The way from a button to its action. It does nothing without a document, and it takes the state
// of both pages first, so that the action works on one fixed set of values. The exceptions caught
// here end as a message, or silently where the user was told already.
void FindReplaceDialog::runAction(void (FindReplaceDialog::*action)(), QPushButton* button)
{
    if (!m_doc)
        return;
    m_textPage->readControls();
    m_colorPage->readControls();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        (this->*action)();
    } catch (const plat::appfw::UserException&) {
        // Its cause was shown already.
    } catch (const plat::appfw::ComError& e) {
        // The wait cursor is exchanged for an arrow while the message is open. The number of
        // overrides stays at one, as the single restore after the try expects.
        QApplication::restoreOverrideCursor();
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        plat::appfw::messageBox(e.description().empty()
                                    ? plat::appfw::loadString(kIdsOperationFailed)
                                    : QString::fromStdString(e.description()),
                                plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
    } catch (const plat::appfw::DispatchException& e) {
        QApplication::restoreOverrideCursor();
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        plat::appfw::messageBox(e.description().empty()
                                    ? plat::appfw::loadString(kIdsOperationFailed)
                                    : QString::fromStdString(e.description()),
                                plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
    } catch (const plat::appfw::Exception&) {
        plat::appfw::messageBox(kIdsOperationFailed,
                                plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
    }
    QApplication::restoreOverrideCursor();
    if (button && isVisible())
        button->setFocus(Qt::OtherFocusReason);
}

void FindReplaceDialog::noMatch()
{
    // The message box takes the focus, so the widget that had it is noted before and gets it back
    // after.
    QWidget* had = QApplication::focusWidget();
    plat::appfw::messageBox(kIdsNoMatch, plat::appfw::MB_OK | plat::appfw::MB_ICONINFORMATION);
    if (had)
        had->setFocus(Qt::OtherFocusReason);
}

// After a pass over every node: the view repainted when anything changed or was selected, else
// "No match found.".
void FindReplaceDialog::refreshOrNoMatch(bool any)
{
    if (!any) {
        noMatch();
        return;
    }
    if (CArX* arx = m_doc->arx(); arx && arx->isBound())
        arx->Refresh(Variant(true));
}

// ---- the walk

void FindReplaceDialog::ResetSearch()
{
    m_visited.clear();
    m_log.clear();
    m_field = 0;
    m_colorField = 0;
    // Below 0, m_pos is a state: -3 is not searched yet, -2 an empty field found by an empty find
    // text, and -1 no further hit in the field. From 0 on it is the position of the hit. m_node
    // and m_parent are not touched here; callers clear them where they must.
    m_pos = -3;
}

NodeId FindReplaceDialog::root() const
{
    NodeId node = 0;
    qm::check(qm::need(ComPtr<arbrix::IArGraph2>(m_doc->graph()))->get_Root(&node));
    return node;
}

NodeId FindReplaceDialog::firstParent(NodeId node) const
{
    NodeId parent = 0;
    qm::check(m_doc->graph()->get_FirstParent(node, &parent));
    return parent;
}

LinkId FindReplaceDialog::linkBetween(NodeId parent, NodeId child) const
{
    LinkId link = 0;
    // A failed call counts as no link and gives 0 instead of an exception; colorOf tests for that.
    if (FAILED(m_doc->graph()->GetLinkBetween(parent, child, &link)))
        return 0;
    return link;
}

// The set tells whether a link was passed, and the log keeps the order in which that happened.
// When step goes back it cuts the log but not the set, so a link enters the log at most once in a
// walk.
void FindReplaceDialog::addVisited(LinkId link)
{
    if (m_visited.contains(link))
        return;
    m_visited.insert(link);
    m_log.push_back(link);
}

// Copies the ids out first, so that callers can change nodes while no enumeration is running.
std::vector<NodeId> FindReplaceDialog::allNodes() const
{
    std::vector<NodeId> out;
    forEachNodeBatch(m_doc->graph(), [&out](const NodeId* ids, std::size_t n) {
        out.insert(out.end(), ids, ids + n);
    });
    return out;
}

// Gives the place after this node, going to children first and then to siblings, or nothing at the
// end. A node can hang under several parents, so a place is a pair of node and parent, and
// m_visited holds links and not nodes. A node of 0 or less starts a new walk at the root.
std::optional<FindReplaceDialog::Pair> FindReplaceDialog::step(NodeId node, NodeId parent)
{
    arbrix::IArGraph2* graph = qm::need(ComPtr<arbrix::IArGraph2>(m_doc->graph()));
    const NodeId top = root();
    if (node <= 0) {
        ResetSearch();
        return Pair{top, 0};
    }
    LONG children = 0;
    qm::check(graph->get_ChildCount(node, &children));
    if (children > 0) {
        NodeId child = 0;
        qm::check(graph->get_FirstChild(node, &child));
        if (CArX* arx = m_doc->arx()) {
            try {
                arx->SetExpanded(child, Variant(LONG(node)), true);
                arx->Refresh(Variant(true));
            } catch (const plat::appfw::Exception&) {
                // Expanding is only for the eye.
            }
        }
        LinkId link = linkBetween(node, child);
        // An unused link to the first child leads down. A used one means that this node was met
        // before, for instance under another parent, and going down would repeat its branch.
        if (!m_visited.contains(link)) {
            addVisited(link);
            return Pair{child, node};
        }
        if (m_log.empty())
            return std::nullopt;
        const auto at = std::find(m_log.begin(), m_log.end(), link);
        const bool found = at != m_log.end();
        // With the log cut from that link on, its last entry names the place to go on from, or the
        // root if nothing is left. The next sibling of that place is tried first.
        if (found)
            m_log.erase(at, m_log.end());
        Pair pair{top, 0};
        if (!m_log.empty()) {
            NodeId from = 0;
            NodeId to = 0;
            qm::check(graph->GetParentChild(m_log.back(), &from, &to));
            pair = {to, from};
        }
        NodeId next = 0;
        if (pair.second > 0)
            qm::check(graph->get_NextChild(pair.second, pair.first, &next));
        if (next) {
            addVisited(linkBetween(pair.second, next));
            return Pair{next, pair.second};
        }
        // Without a sibling the place itself is returned, and the next step goes on from there.
        // This is done only when the log has become shorter, since otherwise the walk could come
        // back to the same place again and again.
        if (found)
            return pair;
        return std::nullopt;
    }
    // A leaf goes to its next sibling, or climbs until an ancestor has one. With B and C under A
    // and the leaf D under B, D has no sibling, so the loop climbs to B and returns C under A.
    for (;;) {
        NodeId next = 0;
        if (parent > 0)
            qm::check(graph->get_NextChild(parent, node, &next));
        if (next) {
            addVisited(linkBetween(parent, next));
            return Pair{next, parent};
        }
        if (node == top || parent <= 0)
            return std::nullopt;
        node = parent;
        // The climb follows the first parent, even if the node was reached through a later one.
        // Children of that later parent can be passed by in this way, and walkToHit looks them up
        // at its end.
        parent = firstParent(node);
        addVisited(linkBetween(parent, node));
    }
}

void FindReplaceDialog::centre(NodeId node, NodeId parent)
{
    CArX* arx = m_doc->arx();
    if (!arx || !arx->isBound())
        return;
    arx->CenterNode(node, Variant(SHORT(0)), Variant(LONG(parent)));
    // The hit now stands in the middle of the view, where this dialog may well stand too: the
    // dialog steps off it, as find dialogs do.
    QWidget* view = arx->widget();
    if (!isVisible() || !view)
        return;
    float x = 0, y = 0;
    bool shown = false;
    // The position belongs to the view's own coordinates and is turned into screen coordinates
    // below, because moveOffPoint compares it with the frame of the dialog.
    arx->GetNodePosition(node, &x, &y, &shown, Variant(LONG(parent)));
    if (!shown)
        return;
    moveOffPoint(view->mapToGlobal(QPoint(int(x), int(y))));
}

void FindReplaceDialog::moveOffPoint(QPoint hit)
{
    // A node's height around the hit stays clear.
    constexpr int kClearance = 32;
    const QRect frame = frameGeometry();
    const QRect spot(hit - QPoint(kClearance, kClearance), QSize(2 * kClearance, 2 * kClearance));
    if (!frame.intersects(spot))
        return;
    const QScreen* screen = QGuiApplication::screenAt(hit);
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QRect placed = frame;
    // For a hit at y 300 the spot runs from 268 to 331. A dialog 200 high gets its bottom at 267
    // and its top at 68; if the screen's area begins only at 100, it goes below with its top at
    // 332. It moves up or down, not sideways.
    placed.moveBottom(spot.top() - 1); // above the hit, where it fits
    // Without a known screen there is no area to test against, and the place above the hit is
    // taken.
    if (!area.isEmpty() && placed.top() < area.top()) {
        placed.moveTop(spot.bottom() + 1); // else below it
        if (placed.bottom() > area.bottom())
            return; // no room either way: it stays
    }
    // Moves by the difference of the two frames, so the width of the window's own border plays no
    // part.
    move(pos() + (placed.topLeft() - frame.topLeft()));
}

// Goes on from the document's current node and stops at the first node with a hit in any ticked
// field, which asks less than nodeMatchesText and nodeMatchesColors do. The hit becomes the
// current node and is centred. Without one the search state is cleared and the result is false.
bool FindReplaceDialog::walkToHit(bool colors)
{
    // Both walks of one search end at the latest after every link was passed once each way.
    NodeId node = 0;
    NodeId parent = 0;
    m_doc->GetCurrentNode(node, parent);
    QSet<NodeId> reached;
    int ends = 0;
    // nextTextHit and nextColorHit read m_node and the field members, so each node is first put
    // there as not yet searched.
    const auto test = [&](NodeId n, NodeId p) {
        m_node = n;
        m_parent = p;
        if (colors) {
            m_colorField = 0;
            return nextColorHit();
        }
        m_field = 0;
        m_pos = -3;
        return nextTextHit();
    };
    for (;;) {
        const std::optional<Pair> next = step(node, parent);
        if (!next) {
            // The first end leads to a second walk from the root, which covers the nodes before
            // the start and the start itself. The links passed must be forgotten before it, or
            // step would take them as used. The second end leaves the loop.
            ResetSearch();
            if (++ends == 1) {
                node = 0;
                parent = 0;
                continue;
            }
            break;
        }
        std::tie(node, parent) = *next;
        reached.insert(node);
        if (test(node, parent)) {
            m_doc->SetCurrentNode(node, parent, true, true);
            centre(node, parent);
            return true;
        }
    }
    // Nodes the walk cannot reach from the root (a later parent's children seen through an
    // earlier one) are looked at in the collection's order before giving up.
    for (NodeId n : allNodes()) {
        if (reached.contains(n))
            continue;
        const NodeId p = firstParent(n);
        if (test(n, p)) {
            m_doc->SetCurrentNode(n, p, true, true);
            centre(n, p);
            return true;
        }
    }
    ResetSearch();
    // With m_node at 0, a later search cannot take the node tested last for one with a pending
    // hit.
    m_node = 0;
    m_parent = 0;
    return false;
}

// ---- text

QString FindReplaceDialog::textOf(int field, NodeId node) const
{
    if (node <= 0 || field < 1 || field > 3)
        return {};
    Bstr value;
    readField(qm::need(ComPtr<arbrix::IArDataStandard>(m_doc->data())), field, node, value);
    return qm::qstr(value);
}

// Tests one field of m_node. An unticked field gives -1, the same as a field without a hit.
int FindReplaceDialog::matchText(int field, int start) const
{
    const FindTextPage& p = *m_textPage;
    if (!p.searches(field))
        return -1;
    return indexOf(textOf(field, m_node), p.findText, start, p.matchCase);
}

// Looks for a hit in m_node through text, tooltip and URL, in this order, going on from m_field
// and m_pos. True leaves both at the hit; false leaves them at 0 and -3, ready for a fresh start.
// The search includes m_pos itself, so a caller that wants the hit after this one adds 1 first.
bool FindReplaceDialog::nextTextHit()
{
    const FindTextPage& p = *m_textPage;
    const auto hit = [this](int field) {
        m_field = field;
        if (m_pos == -3)
            m_pos = 0;
        m_pos = matchText(field, m_pos);
        return m_pos >= 0 || m_pos == -2;
    };
    const auto enters = [this](int field) {
        // With no field remembered, the search may enter here. Otherwise only the remembered field
        // is entered, and not when -1 or -2 says that it is done.
        return m_field == 0 || (m_field == field && m_pos != -1 && m_pos != -2);
    };
    if (p.searchText && enters(1)) {
        if (hit(1))
            return true;
        // This field is used up: m_field at 0 lets the next ticked field in, from its first
        // character.
        m_field = 0;
        m_pos = 0;
    }
    if (p.searchToolTip && enters(2)) {
        if (hit(2))
            return true;
        m_field = 0;
        m_pos = 0;
    }
    if (p.searchUrl) {
        // An earlier field is still remembered here when its search was over at -1 or -2. The node
        // then counts as finished and its URL is not looked at.
        if ((m_field != 0 && m_field != 3) || (m_field == 3 && m_pos == -1)) {
            m_field = 0;
            m_pos = -3;
            return false;
        }
        if (hit(3))
            return true;
    }
    m_field = 0;
    m_pos = -3;
    return false;
}

void FindReplaceDialog::showTextHit()
{
    if (!m_frame)
        return;
    // The mark of an earlier hit is taken off all three fields first, since the new hit may be in
    // another one. An empty field has nothing to mark, and the method ends after that.
    for (int id : {kNodeTextField, kNodeUrlField, kNodeToolTipField})
        m_frame->SelectNodePropertiesText(id, 0, 0);
    if (m_pos < 0)
        return;
    const int id = m_field == 1 ? kNodeTextField : m_field == 2 ? kNodeToolTipField : kNodeUrlField;
    m_frame->SelectNodePropertiesText(id, m_pos, m_pos + int(m_textPage->findText.size()));
}

void FindReplaceDialog::findNextText()
{
    NodeId node = 0;
    NodeId parent = 0;
    m_doc->GetCurrentNode(node, parent);
    // The user may have gone to another node since the last hit, and the remembered field and
    // position do not belong to that one.
    if (node != m_node)
        ResetSearch();
    if (textPending() && node == m_node) {
        // Starts one past the last hit, so "an" in "banana" is found at 1 and then at 3. For an
        // empty field -2 becomes -1, which ends this node and lets the walk go on.
        ++m_pos;
        if (nextTextHit()) {
            showTextHit();
            return;
        }
    }
    if (walkToHit(false))
        showTextHit();
    else
        noMatch();
}

// The find text must be in all ticked fields, not just in one as for Find Next. Replace All uses
// this test, and Find All reaches the same result in batches through BatchSearch. With no field
// ticked the answer is false.
bool FindReplaceDialog::nodeMatchesText(NodeId node)
{
    const FindTextPage& p = *m_textPage;
    bool any = false;
    for (int field = 1; field <= 3; ++field) {
        if (!p.searches(field))
            continue;
        any = true;
        const QString value = textOf(field, node);
        if (p.findText.isEmpty() || p.matchCase) {
            if (p.findText.isEmpty() ? !value.isEmpty() : !value.contains(p.findText))
                return false;
            continue;
        }
        // One folding buffer for every field the walk reads.
        foldCaseInto(value, m_foldBuffer);
        if (!m_foldBuffer.contains(p.foldedFind))
            return false;
    }
    return any;
}

// Replaces a pending hit, or else the first one in the current node, and opens a replace step for
// it. If the node has no hit, nothing is replaced and the next hit is only looked for.
void FindReplaceDialog::replaceText()
{
    const FindTextPage& p = *m_textPage;
    NodeId node = 0;
    NodeId parent = 0;
    m_doc->GetCurrentNode(node, parent);
    if (node != m_node)
        ResetSearch();
    if (!node) {
        node = root();
        parent = 0;
        ResetSearch();
    }
    const bool pendingAtStart = textPending() && node == m_node;
    if (!pendingAtStart) {
        m_node = node;
        m_parent = parent;
        m_field = 0;
        m_pos = -3;
        if (!nextTextHit())
            return findNextText();
    } else if (!nextTextHit()) {
        // The pending hit was not found again, and the failed call has reset the field and
        // position, so this one searches the whole node anew. What it finds is shown but not
        // replaced in this call.
        nextTextHit();
        showTextHit();
        if (!textPending())
            findNextText();
        return;
    }
    m_doc->BeginReplaceTextStep();
    centre(m_node, m_parent);
    QString value = textOf(m_field, m_node);
    if (m_pos == -2) {
        value = p.replaceText;
        // An empty field's hit is the node's last.
        m_pos = -1;
    } else {
        value.replace(m_pos, p.findText.size(), p.replaceText);
        // Goes past the inserted text, so that a replacement holding the find text is not replaced
        // again: with "a" by "aa" at 0, the search goes on at 2.
        m_pos += int(p.replaceText.size());
    }
    switch (m_field) {
    case 1:
        m_doc->AddNodeTextRecord(m_node, value);
        break;
    case 2:
        m_doc->AddNodeToolTipRecord(m_node, value);
        break;
    default:
        m_doc->AddNodeUrlRecord(m_node, value);
        break;
    }
    m_doc->SetCurrentNode(m_node, m_parent, true, true);
    // Only a replace that began at a pending hit looks further in the node right away. Otherwise
    // the field and position stay as set above for the next press, unless nothing is pending and
    // findNextText moves on.
    if (pendingAtStart) {
        nextTextHit();
        showTextHit();
    }
    if (!textPending())
        findNextText();
}

// Changes all ticked fields of the nodes that nodeMatchesText accepts. The first change opens the
// replace step and clears m_newStep, so the whole pass goes into one step, and a pass without a
// match opens none.
void FindReplaceDialog::replaceAllText()
{
    const FindTextPage& p = *m_textPage;
    m_newStep = true;
    m_doc->SetCurrentNode(0, 0, true, false);
    bool any = false;
    {
        // Lives for this block only, so it is gone before refreshOrNoMatch repaints the view or
        // shows its message.
        PaneRefreshHold hold(m_frame);
        for (NodeId node : allNodes()) {
            const NodeId parent = firstParent(node);
            m_doc->SetCurrentNode(node, parent, true, false);
            if (!nodeMatchesText(node))
                continue;
            for (int field = 1; field <= 3; ++field) {
                if (!p.searches(field))
                    continue;
                const QString value =
                    replaceEvery(textOf(field, node), p.findText, p.replaceText, p.matchCase);
                if (m_newStep) {
                    m_doc->BeginReplaceTextStep();
                    m_newStep = false;
                }
                any = true;
                if (field == 1)
                    m_doc->AddNodeTextRecord(node, value);
                else if (field == 2)
                    m_doc->AddNodeToolTipRecord(node, value);
                else
                    m_doc->AddNodeUrlRecord(node, value);
            }
        }
    }
    refreshOrNoMatch(any);
}

// ---- colours

OLE_COLOR FindReplaceDialog::colorOf(int field, NodeId node, NodeId parent) const
{
    arbrix::IArDataStandard* data = qm::need(ComPtr<arbrix::IArDataStandard>(m_doc->data()));
    OLE_COLOR colour = 0;
    // The fields are 1 text, 2 fill, 3 link and otherwise quantity. colorTicked and replaceColorAt
    // use the same numbers, and nextColorHit goes through them in this order.
    switch (field) {
    case 1:
        qm::check(data->get_TextColor(node, &colour));
        break;
    case 2:
        qm::check(data->get_FillColor(node, &colour));
        break;
    case 3: {
        const LinkId link = linkBetween(parent, node);
        // A node without a link to this parent gets a value with all bits set, which a 24-bit
        // colour joined with kStoredFlag cannot equal, so it does not match such a colour.
        if (!link)
            return ~OLE_COLOR(0);
        qm::check(data->get_LinkColor(link, &colour));
        break;
    }
    default:
        qm::check(data->get_QuantityColor(node, &colour));
        break;
    }
    return colour;
}

namespace {
bool colorTicked(const FindColorPage& p, int field)
{
    switch (field) {
    case 1:
        return p.searchTextColor;
    case 2:
        return p.searchNodeColor;
    case 3:
        return p.searchLinkColor;
    default:
        return p.searchQuantityColor;
    }
}
} // namespace

// m_colorField is the first field still to be tested, and 0 lets all of them in. A hit leaves it
// at the field found, so a second call tests that field again, and callers add 1 to go past it.
// From field 4 that gives 5, and no field is left.
bool FindReplaceDialog::nextColorHit()
{
    const FindColorPage& p = *m_colorPage;
    // The page's colour gets the flag before the comparison, just as replaceColorAt sets it on the
    // colours it writes.
    const OLE_COLOR wanted = p.findColor | kStoredFlag;
    for (int field = 1; field <= 4; ++field) {
        if (!colorTicked(p, field) || m_colorField > field)
            continue;
        if (colorOf(field, m_node, m_parent) == wanted) {
            m_colorField = field;
            return true;
        }
    }
    m_colorField = 0;
    return false;
}

// All ticked colours must be the wanted one. Find All uses this test, while Find Next stops at a
// single matching field and replaceAllColor judges each field for itself.
bool FindReplaceDialog::nodeMatchesColors(NodeId node, NodeId parent)
{
    const FindColorPage& p = *m_colorPage;
    const OLE_COLOR wanted = p.findColor | kStoredFlag;
    bool any = false;
    for (int field = 1; field <= 4; ++field) {
        if (!colorTicked(p, field))
            continue;
        any = true;
        if (colorOf(field, node, parent) != wanted)
            return false;
    }
    return any;
}

void FindReplaceDialog::showColorHit(bool newNode)
{
    // The focus stays where it is for the quantity colour, 4, and when there is no hit, 0.
    if (newNode || !m_frame || m_colorField == 4 || m_colorField == 0)
        return;
    m_frame->FocusNodePropertiesField(m_colorField == 2   ? kNodeFillColorButton
                                      : m_colorField == 1 ? kNodeTextColorButton
                                                          : kNodeLinkColorButton);
}

void FindReplaceDialog::findNextColor()
{
    NodeId node = 0;
    NodeId parent = 0;
    m_doc->GetCurrentNode(node, parent);
    if (node != m_node)
        ResetSearch();
    if (m_colorField != 0 && node == m_node) {
        // After a hit in the text colour, 1, the test goes on with 2, so a node is shown once for
        // each matching field before the walk leaves it.
        ++m_colorField;
        if (nextColorHit()) {
            showColorHit(false);
            return;
        }
    }
    if (!walkToHit(true))
        noMatch();
}

void FindReplaceDialog::replaceColorAt(int field, NodeId node)
{
    const OLE_COLOR colour = m_colorPage->replaceColor | kStoredFlag;
    switch (field) {
    case 1:
        m_doc->AddNodeTextColorRecord(node, colour);
        break;
    case 2:
        m_doc->AddNodeFillColorRecord(node, colour);
        break;
    case 3:
        // Takes the node and no parent, whereas colorOf reads the colour of the one link between
        // the node and a given parent.
        m_doc->AddLinkColorRecords(node, colour);
        break;
    default:
        m_doc->AddNodeQuantityColorRecord(node, colour);
        break;
    }
}

void FindReplaceDialog::replaceColor()
{
    NodeId node = 0;
    NodeId parent = 0;
    m_doc->GetCurrentNode(node, parent);
    if (node != m_node)
        ResetSearch();
    if (!node) {
        node = root();
        parent = 0;
        ResetSearch();
    }
    // A pending hit keeps its field number and is tested again below, since the colour may have
    // changed after it was found. Any other node is searched from its first ticked field.
    const bool pendingAtStart = m_colorField != 0 && node == m_node;
    if (!pendingAtStart) {
        m_node = node;
        m_parent = parent;
        m_colorField = 0;
    }
    if (nextColorHit()) {
        m_doc->BeginReplaceColorStep();
        centre(m_node, m_parent);
        replaceColorAt(m_colorField, m_node);
        if (CArX* arx = m_doc->arx(); arx && arx->isBound())
            arx->Refresh(Variant(true));
    } else if (!pendingAtStart) {
        // Nothing in this node has the colour, so the next hit is looked for but not replaced.
        return findNextColor();
    }
    if (pendingAtStart && m_colorField != 0) {
        // The field just replaced is left behind and the later ones of this node are tried. If
        // none matches, nextColorHit sets m_colorField to 0, and the search below goes on to other
        // nodes.
        ++m_colorField;
        if (nextColorHit())
            showColorHit(false);
    }
    if (m_colorField == 0)
        findNextColor();
}

// Tests and replaces field by field, so a node with one matching colour is changed in that one
// alone, where replaceAllText wants a match in all ticked fields. The changes share one step,
// which the first of them opens.
void FindReplaceDialog::replaceAllColor()
{
    const FindColorPage& p = *m_colorPage;
    const OLE_COLOR wanted = p.findColor | kStoredFlag;
    m_newStep = true;
    m_doc->SetCurrentNode(0, 0, true, false);
    bool any = false;
    {
        PaneRefreshHold hold(m_frame);
        for (NodeId node : allNodes()) {
            const NodeId parent = firstParent(node);
            m_doc->SetCurrentNode(node, parent, true, false);
            for (int field = 1; field <= 4; ++field) {
                if (!colorTicked(p, field) || colorOf(field, node, parent) != wanted)
                    continue;
                if (m_newStep) {
                    m_doc->BeginReplaceColorStep();
                    m_newStep = false;
                }
                any = true;
                replaceColorAt(field, node);
            }
        }
    }
    refreshOrNoMatch(any);
}

// ---- the buttons

void FindReplaceDialog::OnFindNext()
{
    if (colorPageShown())
        findNextColor();
    else
        findNextText();
}

// Selects the nodes that match in all ticked fields of the shown page, batch by batch as the
// enumerator gives them. Colours are tested node by node and text goes through BatchSearch; both
// leave their answer in keep, from which the last loop selects.
void FindReplaceDialog::OnFindAll()
{
    const bool colors = colorPageShown();
    const FindTextPage& p = *m_textPage;
    arbrix::IArDataStandard* data = qm::need(ComPtr<arbrix::IArDataStandard>(m_doc->data()));
    m_doc->SetCurrentNode(0, 0, true, false);
    bool any = false;
    {
        PaneRefreshHold hold(m_frame);
        // Made outside the batches, so that its buffers, like keep and parents, are used again
        // from one batch to the next.
        BatchSearch search;
        std::vector<char> keep;
        std::vector<NodeId> parents;
        forEachNodeBatch(m_doc->graph(), [&](const NodeId* ids, std::size_t n) {
            keep.assign(n, 1);
            parents.assign(n, 0);
            if (colors) {
                for (std::size_t i = 0; i < n; ++i) {
                    parents[i] = firstParent(ids[i]);
                    keep[i] = nodeMatchesColors(ids[i], parents[i]);
                }
            } else if (!p.searches(1) && !p.searches(2) && !p.searches(3)) {
                // With no field ticked no filter would run and all nodes would stay kept, so they
                // are cleared here.
                keep.assign(n, 0);
            } else {
                // filter skips nodes that are already cleared, so a later field is read only for
                // those that passed the earlier ones.
                for (int field = 1; field <= 3; ++field)
                    if (p.searches(field))
                        search.filter(data, field, p, ids, n, keep);
            }
            for (std::size_t i = 0; i < n; ++i) {
                if (!keep[i])
                    continue;
                // The text page reads the parent only for the nodes it selects.
                const NodeId parent = colors ? parents[i] : firstParent(ids[i]);
                m_doc->SetCurrentNode(ids[i], parent, false, false);
                any = true;
            }
        });
    }
    refreshOrNoMatch(any);
}

void FindReplaceDialog::OnReplace()
{
    if (colorPageShown())
        replaceColor();
    else
        replaceText();
}

// The shown tab alone decides between text and colour, although runAction has read the controls of
// both pages.
void FindReplaceDialog::OnReplaceAll()
{
    if (colorPageShown())
        replaceAllColor();
    else
        replaceAllText();
}

} // namespace qm::studio
