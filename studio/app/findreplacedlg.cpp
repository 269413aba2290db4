// SPDX-License-Identifier: MIT
#include "studio/app/findreplacedlg.h"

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

#include "hostcommon/arx.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/waitcursor.h"
#include "studio/app/doc.h"
#include "studio/app/mainframe.h"
#include "studio/panes/colorbutton.h"
#include "studio/panes/icontab.h"
#include "studio/panes/palettepopup.h"
#include "studio/res/ids.h"

namespace qm::studio {

using arbrix::NodeId;
using plat::com::Variant;

namespace {

// Finds a control by the number that withId() wrote into its object name, and returns null when no
// direct child carries it. Only direct children are searched because numbers repeat between
// levels: 1222 is the dialog's tab control and also the color page's text color box, so a
// recursive search could return the wrong one.
QWidget* named(const QWidget* parent, int id)
{
    return parent->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Returns the same pointer with its own type, so a control can be created, numbered and stored in
// one expression.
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

} // namespace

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
    // The buddy makes the label's mnemonic work: Alt+N moves the focus to the find edit, and Alt+P
    // below to the replace edit.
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

// Copies the controls into `query`, which is otherwise not kept in step with typing. runAction()
// calls this before each action, and takeQueries() then passes the result to the engine.
void FindTextPage::readControls()
{
    query.findText = findEdit->text();
    query.replaceText = replaceEdit->text();
    query.searchUrl = urlBox->isChecked();
    query.searchToolTip = toolTipBox->isChecked();
    query.searchText = textBox->isChecked();
    query.matchCase = caseBox->isChecked();
}

// Reads the live boxes, not `query`, because the query is only refreshed when an action runs.
// Match case is left out since it selects no field to search.
bool FindTextPage::anyBoxTicked() const
{
    return urlBox->isChecked() || toolTipBox->isChecked() || textBox->isChecked();
}

FindColorPage::FindColorPage(QWidget* parent)
    : QWidget(parent)
{
    // Sets up the platform window side of the page before the color buttons are built; the
    // destructor holds the matching destroy().
    plat::ui::Window::create();
    auto* grid = new QGridLayout(this);
    auto* findPush = withId(new QPushButton(this), 1225);
    auto* replacePush = withId(new QPushButton(this), 1226);
    for (QPushButton* b : {findPush, replacePush})
        b->setFixedSize(64, 24);
    // The number goes to the color button as well as into the object name, and windowProc() tells
    // the two buttons apart by it.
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
    // Row 3 holds nothing and takes the spare height, so the controls stay together at the top
    // when the page is made taller than it needs.
    grid->setRowStretch(3, 1);
}

FindColorPage::~FindColorPage()
{
    // Runs in the destructor body, so the platform window goes before the QWidget base deletes the
    // page's child widgets.
    plat::ui::Window::destroy();
}

QWidget* FindColorPage::item(int id) const
{
    return named(this, id);
}

void FindColorPage::readControls()
{
    query.findColor = findButton->color();
    query.replaceColor = replaceButton->color();
    query.searchTextColor = textColorBox->isChecked();
    query.searchQuantityColor = quantityColorBox->isChecked();
    query.searchNodeColor = nodeColorBox->isChecked();
    query.searchLinkColor = linkColorBox->isChecked();
}

bool FindColorPage::anyBoxTicked() const
{
    return textColorBox->isChecked() || quantityColorBox->isChecked() ||
           nodeColorBox->isChecked() || linkColorBox->isChecked();
}

// Takes the color button notifications and returns 0 for everything, handled or not. A picked
// color goes straight into `query`, but the engine sees it only when the next action calls
// takeQueries().
LRESULT FindColorPage::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_NOTIFY || !lParam)
        return 0;
    // The data is read first as the common header. Only once the code is known to be a color
    // button's may the larger NMCOLORBUTTON be read from the same address, since other
    // notifications need not carry its fields.
    const auto* header = reinterpret_cast<const plat::ui::NMHDR*>(lParam);
    if (header->code != qm::panes::kColorButtonNotify)
        return 0;
    const auto* nm = reinterpret_cast<const qm::panes::NMCOLORBUTTON*>(lParam);
    if (int(wParam) == 1225) {
        query.findColor = nm->colour;
        findButton->button()->setFocus(Qt::OtherFocusReason);
    } else if (int(wParam) == 1226) {
        query.replaceColor = nm->colour;
        replaceButton->button()->setFocus(Qt::OtherFocusReason);
    }
    return 0;
}

// ---------------------------------------------------------------- the dialog

FindReplaceDialog::FindReplaceDialog(QWidget* frame)
    : QDialog(frame)
    , m_frame(dynamic_cast<CMainFrame*>(frame))
    , m_engine(this)
{
    // The dialog is its own engine's display, so hits come back through the overrides at the end
    // of the class. `m_frame` is null when the parent is not a CMainFrame, hence the checks before
    // each use.
    setObjectName(QStringLiteral("205"));
    setWindowTitle(QStringLiteral("Find & Replace"));
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    m_tabs = withId(new qm::panes::CIconTabCtrl(this), 1222);
    m_textPage = new FindTextPage;
    m_textPage->setObjectName(QStringLiteral("181"));
    m_colorPage = new FindColorPage;
    m_colorPage->setObjectName(QStringLiteral("182"));
    // Takes the larger width and the larger height of the two pages separately: hints of 200x150
    // and 180x170 give 200x170, so neither page is cut off.
    const QSize page = m_textPage->sizeHint().expandedTo(m_colorPage->sizeHint());
    m_textPage->resize(page);
    m_colorPage->resize(page);
    // The order of these two calls fixes the tab indexes: colorPageShown() relies on the color
    // page being index 1.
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
        // An auto-default button in a dialog becomes the default when it gets the focus, and
        // runAction() focuses the pressed button. Without this, Enter after a Replace would
        // replace again instead of finding the next hit.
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
    // Ticking a box changes which fields are searched, so a position held within the current node
    // no longer fits and the search restarts at that node's first field. The buttons follow, as
    // unticking the last box must disable them.
    const auto boxClicked = [this] {
        m_engine.restartFields();
        UpdateButtons();
    };
    // The signal is clicked, not toggled, so setChecked() from code does not restart the search.
    // Match case is not in the list because it leaves the set of fields alone.
    for (QCheckBox* b : {m_textPage->urlBox, m_textPage->toolTipBox, m_textPage->textBox,
                         m_colorPage->textColorBox, m_colorPage->quantityColorBox,
                         m_colorPage->nodeColorBox, m_colorPage->linkColorBox})
        connect(b, &QCheckBox::clicked, this, boxClicked);
    // Connected after the pages and buttons exist, because UpdateButtons() uses them all. Each
    // page has its own boxes, so a tab change can enable or disable the buttons.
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

// The engine is told even when the document is null, so it does not keep the previous one; the
// dialog then hides, having nothing to search.
void FindReplaceDialog::SetDocument(CQuillmapDoc* document)
{
    m_engine.setDocument(document);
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

// The focus is set last, once the window is shown and activated, so typing goes to the find field
// of the current page.
void FindReplaceDialog::ShowFind()
{
    show();
    raise();
    activateWindow();
    FocusFindField();
}

// Escape is handled here so that it only hides the dialog and does not go through QDialog's
// reject(). The texts, ticks and search position remain for the next ShowFind().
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
    // Ignoring the event stops Qt from carrying out the close; the dialog is hidden instead and
    // keeps its state.
    event->ignore();
    hide();
}

void FindReplaceDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // ActivationChange arrives on gaining and on losing activation, so isActiveWindow() picks out
    // the loss. Selections are cleared only for a text search that still has a hit at hand.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !colorPageShown() &&
        m_engine.textPending())
        clearPaneSelections();
}

// The common path of the four buttons: without a document nothing happens; otherwise both pages
// are read, then the action runs and passes the queries on.
void FindReplaceDialog::runAction(void (FindReplaceDialog::*action)(), QPushButton* button)
{
    if (!document())
        return;
    m_textPage->readControls();
    m_colorPage->readControls();
    plat::appfw::runReporting([&] {
        // The wait cursor is local to the lambda, so its lifetime ends when the action returns or
        // throws, before the focus is handed back below.
        plat::appfw::WaitCursor wait;
        (this->*action)();
    });
    if (button && isVisible())
        button->setFocus(Qt::OtherFocusReason);
}

// Hands over both queries whichever page is shown. It relies on readControls() having run first,
// as runAction() ensures.
void FindReplaceDialog::takeQueries()
{
    m_engine.setTextQuery(m_textPage->query);
    m_engine.setColorQuery(m_colorPage->query);
}

// ---- the buttons

void FindReplaceDialog::OnFindNext()
{
    takeQueries();
    if (colorPageShown())
        m_engine.findNextColor();
    else
        m_engine.findNextText();
}

void FindReplaceDialog::OnFindAll()
{
    takeQueries();
    // The shown page decides the kind of search: true selects by color, false by text.
    m_engine.findAll(colorPageShown());
}

void FindReplaceDialog::OnReplace()
{
    takeQueries();
    if (colorPageShown())
        m_engine.replaceColor();
    else
        m_engine.replaceText();
}

void FindReplaceDialog::OnReplaceAll()
{
    takeQueries();
    if (colorPageShown())
        m_engine.replaceAllColor();
    else
        m_engine.replaceAllText();
}

// ---- what the engine shows

void FindReplaceDialog::clearPaneSelections()
{
    // An empty range from 0 to 0 in each of the three fields removes whatever an earlier hit left
    // selected.
    if (m_frame)
        for (int id : {kNodeTextField, kNodeUrlField, kNodeToolTipField})
            m_frame->SelectNodePropertiesText(id, 0, 0);
}

void FindReplaceDialog::showTextHit(int field, int pos, int length)
{
    // Clearing comes before the early return, so a hit on an empty field, which has a negative
    // `pos`, still removes the previous selection.
    clearPaneSelections();
    if (!m_frame || pos < 0)
        return;
    const int id = field == 1 ? kNodeTextField : field == 2 ? kNodeToolTipField : kNodeUrlField;
    // The pane takes a start and an end, not a length: field 2 with `pos` 4 and `length` 5 selects
    // 4 to 9 in the tooltip.
    m_frame->SelectNodePropertiesText(id, pos, pos + length);
}

void FindReplaceDialog::showColorHit(int field)
{
    // Any field other than 1 or 2 goes to the link color button, which is right because the engine
    // reports only fields 1 to 3 here.
    if (m_frame)
        m_frame->FocusNodePropertiesField(field == 2   ? kNodeFillColorButton
                                          : field == 1 ? kNodeTextColorButton
                                                       : kNodeLinkColorButton);
}

void FindReplaceDialog::noMatch()
{
    // The message box takes the focus, so the widget that had it is remembered and gets it back.
    // It may be null when no widget of the application was focused.
    QWidget* had = QApplication::focusWidget();
    plat::appfw::messageBox(kIdsNoMatch, plat::appfw::MB_OK | plat::appfw::MB_ICONINFORMATION);
    if (had)
        had->setFocus(Qt::OtherFocusReason);
}

// Holds the panes until passEnds() releases them, so the two calls must come in pairs.
void FindReplaceDialog::passBegins()
{
    if (m_frame)
        m_frame->HoldPanes(true);
}

void FindReplaceDialog::passEnds()
{
    if (m_frame)
        m_frame->HoldPanes(false);
}

void FindReplaceDialog::hitCentred(NodeId node, NodeId parent)
{
    // The hit now stands in the middle of the view, where this dialog may well stand too: the
    // dialog steps off it, as find dialogs do.
    CArX* arx = document()->arx();
    QWidget* view = arx->widget();
    if (!isVisible() || !view)
        return;
    float x = 0, y = 0;
    bool shown = false;
    // The position comes back in the view's own coordinates, so it is mapped to the screen before
    // being compared with the dialog's frame. A node that is not shown has no spot to keep clear.
    arx->GetNodePosition(node, &x, &y, &shown, Variant(LONG(parent)));
    if (!shown)
        return;
    moveOffPoint(view->mapToGlobal(QPoint(int(x), int(y))));
}

// Moves the dialog only vertically, and only when it covers the square around the hit. A hit at
// (500, 400) gives a square from (468, 368) to (531, 431).
void FindReplaceDialog::moveOffPoint(QPoint hit)
{
    // A node's height around the hit stays clear.
    constexpr int kClearance = 32;
    const QRect frame = frameGeometry();
    const QRect spot(hit - QPoint(kClearance, kClearance), QSize(2 * kClearance, 2 * kClearance));
    if (!frame.intersects(spot))
        return;
    const QScreen* screen = QGuiApplication::screenAt(hit);
    // With no screen at the hit the area is empty, and the dialog goes above the hit without a
    // check of the edges.
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QRect placed = frame;
    // For a hit at height 200 the square spans 168 to 231, so a dialog 250 high would end at 167
    // and start at -82. On a screen starting at 0 that does not fit, and it is placed from 232 to
    // 481 instead.
    placed.moveBottom(spot.top() - 1); // above the hit, where it fits
    if (!area.isEmpty() && placed.top() < area.top()) {
        placed.moveTop(spot.bottom() + 1); // else below it
        if (placed.bottom() > area.bottom())
            return; // no room either way: it stays
    }
    // Applies the shift between the two frames to pos() rather than using the target directly, so
    // the result does not depend on how pos() relates to the window frame.
    move(pos() + (placed.topLeft() - frame.topLeft()));
}

} // namespace qm::studio
