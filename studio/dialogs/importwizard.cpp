// SPDX-License-Identifier: MIT
#include "studio/dialogs/importwizard.h"

#include <cmath>
#include <functional>
#include <limits>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>

#include "hostcommon/fileutils.h"
#include "platform/appfw/dataexchange.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/fs/systemerror.h"
#include "platform/shell/launcher.h"
#include "platform/appfw/format.h"
#include "studio/panes/palettepane.h"
#include "studio/dialogs/dialoghelpers.h"
#include "studio/res/ids.h"
#include "studio/res/resources.h"
#include "studio/data/settings.h"
#include "studio/data/delimitedfilereader.h"

namespace qm::studio {

namespace {

using plat::appfw::PSWIZB_BACK;
using plat::appfw::PSWIZB_FINISH;
using plat::appfw::PSWIZB_NEXT;

// The wizard's pages in order, as the sheet numbers them.
constexpr int kQuantityPageId = 3;
// Page numbers count from 0 in the order the CImportWizardDlg constructor adds the pages: file 0,
// tree type 1, columns 2, quantity 3, colour 4.
constexpr int kColorPageId = 4;

// Puts the column names into the list `id` of `page`, keeping the chosen entry when it is
// still there (else none).
void fillColumnList(plat::appfw::WizardPage& page, int id, const QStringList& names)
{
    auto* combo = qobject_cast<QComboBox*>(page.item(id));
    if (!combo)
        return;
    // With signals blocked, clearing and refilling raises no currentIndexChanged, so a page that
    // reacts to that signal has to refresh itself after the refill, as the columns page does in
    // onSetActive().
    const QSignalBlocker block(combo);
    const int chosen = combo->currentIndex();
    combo->clear();
    combo->addItems(names);
    // The position is kept, not the text: with entry 4 chosen, a new list of three entries (none
    // and two columns) falls back to entry 0, while a longer list keeps entry 4 whatever that
    // column is called now.
    combo->setCurrentIndex(chosen > 0 && chosen < combo->count() ? chosen : 0);
}

// A column choice exchanged with a list: the column number is the entry's index.
void ddxColumn(plat::appfw::DataExchange& dx, int id, int& column)
{
    // Works on a copy, so that a list without a selection (-1) is saved as column 0 and no
    // negative number reaches the page's member.
    int index = column;
    dx.ddxCbIndex(id, index);
    // When loading, a stored number can lie beyond the list, such as column 7 for a file with
    // three columns. The list is then left without a selection and gets the "none" entry; the
    // member keeps 7 until the next save.
    if (dx.isSaving())
        column = index > 0 ? index : 0;
    else if (auto* combo = qobject_cast<QComboBox*>(dx.face().item(id));
             combo && combo->currentIndex() < 0 && combo->count() > 0)
        combo->setCurrentIndex(0);
}

// A bound typed in an edit: a decimal number; text that is none reads as 0.
void ddxBound(plat::appfw::DataExchange& dx, int id, double& value)
{
    auto* edit = qobject_cast<QLineEdit*>(dx.face().item(id));
    if (!edit)
        return;
    if (!dx.isSaving()) {
        // Fifteen significant digits show a typed decimal as it was entered: 0.1 comes back as
        // 0.1, without binary rounding digits.
        edit->setText(QString::number(value, 'g', 15));
        return;
    }
    bool ok = false;
    const double typed = edit->text().trimmed().toDouble(&ok);
    value = ok && std::isfinite(typed) ? typed : 0.0;
}

// A bound as the settings keep it: cut to a whole number.
int wholeBound(double value)
{
    // Casting a double outside the range of int is undefined, so the limits are tested first. The
    // negated comparison also catches NaN, which ends up at the minimum. 3e9 gives 2147483647,
    // 99.9 gives 99 and -2.7 gives -2.
    if (!(value > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (!(value < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

} // namespace

// ---- CImportFilePage

CImportFilePage::CImportFilePage()
    : WizardPage(kImportFileDialog)
{}

CImportWizardDlg* CImportFilePage::wizard() const
{
    // Null when the page sits in a sheet of another type, so callers test the result.
    return dynamic_cast<CImportWizardDlg*>(sheet());
}

bool CImportFilePage::onInitDialog()
{
    WizardPage::onInitDialog();
    onClick(item(kIdBrowse), this, [this] { browse(); });
    onClick(item(kIdView), this, [this] { view(); });
    if (auto* edit = qobject_cast<QLineEdit*>(item(kIdPath)))
        connect(edit, &QLineEdit::textChanged, this, [this] { updateView(); });
    // textChanged reports later edits only; this call sets the View button for the text the page
    // opens with.
    updateView();
    return true;
}

bool CImportFilePage::onSetActive()
{
    // The first page has nothing to go back to, so Back is left out.
    sheet()->setWizardButtons(PSWIZB_NEXT);
    return true;
}

// Saves the controls, completes the path, then reads the first line to build the column names.
// Each failure shows a message and returns false, which keeps the user on this page with the
// wizard's earlier names untouched.
bool CImportFilePage::onWizardNext()
{
    if (!updateData(true))
        return false;
    QString full = path;
    TrimBlanks(full);
    if (full.isEmpty()) {
        plat::appfw::messageBox(kIdsNoFileName);
        if (QWidget* edit = item(kIdPath))
            edit->setFocus();
        return false;
    }
    MakeFullPath(full); // too long a path stays as typed, and fails to open below
    path = full;
    // The edit gets the completed path too; otherwise the next save would put the shorter typed
    // text back into the member.
    if (auto* edit = qobject_cast<QLineEdit*>(item(kIdPath)))
        edit->setText(path);

    // Entry 0 stands for no column, so an entry's index equals its column number. A first line
    // with the fields id and name gives three entries: none, column 1 with "id", column 2 with
    // "name".
    QStringList names{plat::appfw::loadString(kIdsNoColumn)};
    try {
        DelimitedFileReader reader;
        // A file that cannot be opened leaves through the FileException handler below; an openable
        // file without a line is handled by the ReadLine() test.
        reader.Open(path.toStdString(), format);
        if (!reader.ReadLine()) {
            plat::appfw::messageBox(kIdsEmptyFile);
            return false;
        }
        const QString pattern = plat::appfw::loadString(kIdsColumn);
        // The names come from the first line whether or not the header box is ticked; without a
        // header the user sees the first record's values as a guide.
        for (int i = 0; i < reader.FieldCount(); ++i) {
            const std::string_view field = reader.Field(i);
            names.push_back(plat::appfw::formatPrintf(
                pattern,
                {std::int64_t(i + 1), QString::fromUtf8(field.data(), qsizetype(field.size()))}));
        }
    } catch (const plat::appfw::FileException& e) {
        // The reason, then the file it is about.
        const int err = e.errnoValue();
        plat::appfw::messageBox(QString::fromStdString(plat::fs::systemErrorText(err)) +
                                    QStringLiteral("\n") + path,
                                plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
        return false;
    }
    // Handed over only once the whole line has been read, so the later pages do not see a
    // half-built list.
    if (CImportWizardDlg* w = wizard())
        w->setColumnNames(std::move(names));
    return true;
}

void CImportFilePage::doDataExchange(plat::appfw::DataExchange& dx)
{
    dx.ddxText(kIdPath, path);
    // The radio group starts at the comma button, so the value is the button's position: 0 comma,
    // 1 tab.
    dx.ddxRadio(kIdComma, format);
    dx.ddxCheck(kIdHeader, hasHeader);
}

// Changes the edit and not the member; the path is taken over at the next save. A cancelled dialog
// leaves the text as it was.
void CImportFilePage::browse()
{
    auto* edit = qobject_cast<QLineEdit*>(item(kIdPath));
    if (!edit)
        return;
    plat::appfw::FileDialogRequest request;
    request.mode = plat::appfw::FileDialogRequest::Mode::Open;
    request.title = plat::appfw::loadString(kIdsImportBrowseTitle);
    request.filter = plat::appfw::qtFilter(plat::appfw::loadString(kIdsImportFileFilter));
    request.fileMustExist = true;
    // The dialog starts in the folder of the file already typed, if there is one.
    const QString current = edit->text().trimmed();
    if (!current.isEmpty())
        request.initialPath = QFileInfo(current).absolutePath();
    const std::optional<QString> chosen = plat::appfw::presenter().fileDialog(this, request);
    if (chosen && !chosen->isEmpty())
        edit->setText(*chosen);
}

// Opens the file named in the edit at this moment, which may not have been saved to the member
// yet. The text is trimmed and completed the same way as in onWizardNext().
void CImportFilePage::view()
{
    auto* edit = qobject_cast<QLineEdit*>(item(kIdPath));
    if (!edit)
        return;
    QString file = edit->text();
    TrimBlanks(file);
    MakeFullPath(file);
    // The tests run in this order so that the launcher is asked only for an existing file. A
    // launcher result of 32 or less counts as failure, as with ShellExecute.
    if (file.isEmpty() || !QFileInfo(file).isFile() ||
        plat::shell::launcher().openUrl(QUrl::fromLocalFile(file).toString()) <= 32)
        plat::appfw::messageBox(kIdsCannotView);
}

void CImportFilePage::updateView()
{
    auto* edit = qobject_cast<QLineEdit*>(item(kIdPath));
    // A missing edit counts as empty text, which disables the button, and so does a text of
    // blanks.
    QString text = edit ? edit->text() : QString();
    TrimBlanks(text);
    if (QWidget* button = item(kIdView))
        button->setEnabled(!text.isEmpty());
}

// ---- CImportLinkPage

CImportLinkPage::CImportLinkPage()
    : WizardPage(kImportLinkDialog)
{}

bool CImportLinkPage::onInitDialog()
{
    // The lists are filled ahead of the base class's initialisation, because a column number can
    // only select an entry that is already there.
    if (auto* w = dynamic_cast<CImportWizardDlg*>(sheet())) {
        fillColumnList(*this, kIdNodeId, w->columnNames());
        fillColumnList(*this, kIdParentId, w->columnNames());
        for (int id : kIdLevel)
            fillColumnList(*this, id, w->columnNames());
    }
    WizardPage::onInitDialog();
    onClick(item(kIdRelationship), this, [this] { updateControls(); });
    onClick(item(kIdLevels), this, [this] { updateControls(); });
    updateControls();
    return true;
}

bool CImportLinkPage::onSetActive()
{
    // Filled again at each activation: the user may have gone back and picked another file, with
    // other column names.
    if (auto* w = dynamic_cast<CImportWizardDlg*>(sheet())) {
        fillColumnList(*this, kIdNodeId, w->columnNames());
        fillColumnList(*this, kIdParentId, w->columnNames());
        for (int id : kIdLevel)
            fillColumnList(*this, id, w->columnNames());
    }
    sheet()->setWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return true;
}

bool CImportLinkPage::onWizardNext()
{
    if (!updateData(true))
        return false;
    // Only the key columns of the chosen tree type are tested. Choices made for the other type are
    // neither checked nor cleared.
    if (treeType == 1) {
        if (childCol == 0 || parentCol == 0) {
            plat::appfw::messageBox(kIdsNoKeyColumns);
            return false;
        }
        return true;
    }
    // One level is enough, whichever of the five it is.
    for (int level : levelCol)
        if (level != 0)
            return true;
    plat::appfw::messageBox(kIdsNoLevel);
    return false;
}

void CImportLinkPage::doDataExchange(plat::appfw::DataExchange& dx)
{
    // The buttons stand in the opposite order to the stored values: relationship is button 0 but
    // treeType 1, levels is button 1 but treeType 0. Both directions of the exchange have to swap
    // them.
    int radio = treeType == 1 ? 0 : 1;
    dx.ddxRadio(kIdRelationship, radio);
    if (dx.isSaving())
        treeType = radio == 0 ? 1 : 0;
    ddxColumn(dx, kIdNodeId, childCol);
    ddxColumn(dx, kIdParentId, parentCol);
    for (int i = 0; i < 5; ++i)
        ddxColumn(dx, kIdLevel[i], levelCol[i]);
}

void CImportLinkPage::updateControls()
{
    // Reads the button itself, since treeType changes only when the page is saved. The lists that
    // are switched off keep their selection and are still exchanged.
    const bool relationship = isChecked(item(kIdRelationship));
    for (int id : {kIdNodeId, kIdParentId})
        if (QWidget* w = item(id))
            w->setEnabled(relationship);
    for (int id : kIdLevel)
        if (QWidget* w = item(id))
            w->setEnabled(!relationship);
}

// ---- CImportColumnsPage

CImportColumnsPage::CImportColumnsPage()
    : WizardPage(kImportColumnsDialog)
{}

namespace {
// Drives both the filling and the change signals of the column lists. A further list also needs
// its line in doDataExchange() and in the load and store functions of the wizard.
constexpr int kColumnLists[] = {CImportColumnsPage::kIdNodeText,  CImportColumnsPage::kIdTooltip,
                                CImportColumnsPage::kIdUrl,       CImportColumnsPage::kIdQuantity,
                                CImportColumnsPage::kIdNodeColor, CImportColumnsPage::kIdTextColor,
                                CImportColumnsPage::kIdLinkColor, CImportColumnsPage::kIdIcon,
                                CImportColumnsPage::kIdThumbnail};
}

// Asks the list on screen and not the saved member, so that nextId() follows a choice at once. No
// selection and the "none" entry both give 0.
int CImportColumnsPage::chosen(int id) const
{
    auto* combo = qobject_cast<QComboBox*>(item(id));
    return combo && combo->currentIndex() > 0 ? combo->currentIndex() : 0;
}

// The quantity page comes first when both kinds of column are chosen; it then offers Next towards
// the colours itself. The result -1 means that no page follows, and updateButtons() turns it into
// Finish.
int CImportColumnsPage::nextId() const
{
    if (chosen(kIdQuantity))
        return kQuantityPageId;
    if (chosen(kIdNodeColor) || chosen(kIdTextColor) || chosen(kIdLinkColor))
        return kColorPageId;
    return -1;
}

bool CImportColumnsPage::onInitDialog()
{
    if (auto* w = dynamic_cast<CImportWizardDlg*>(sheet()))
        for (int id : kColumnLists)
            fillColumnList(*this, id, w->columnNames());
    WizardPage::onInitDialog();
    // Connected after the base class's initialisation, so setting the starting selections there
    // does not call updateButtons() once for each list.
    for (int id : kColumnLists)
        if (auto* combo = qobject_cast<QComboBox*>(item(id)))
            connect(combo, &QComboBox::currentIndexChanged, this, [this] { updateButtons(); });
    return true;
}

bool CImportColumnsPage::onSetActive()
{
    auto* w = dynamic_cast<CImportWizardDlg*>(sheet());
    if (w)
        for (int id : kColumnLists)
            fillColumnList(*this, id, w->columnNames());
    // A level tree takes its node texts from the levels.
    const bool relationship = w && w->linkPage().treeType == 1;
    for (int id : {kIdNodeTextLabel, kIdNodeText})
        if (QWidget* control = item(id))
            control->setVisible(relationship);
    // Needed even though the lists report changes, because fillColumnList() blocks their signals
    // while it may move a choice back to "none".
    updateButtons();
    return true;
}

void CImportColumnsPage::updateButtons()
{
    // The buttons belong to the sheet and are shared by its pages, so a change in this page's
    // lists must not alter them while another page is showing.
    if (WizardPage* current = sheet() ? sheet()->currentWizardPage() : nullptr; current != this)
        return;
    sheet()->setWizardButtons(PSWIZB_BACK | (nextId() == -1 ? PSWIZB_FINISH : PSWIZB_NEXT));
}

void CImportColumnsPage::doDataExchange(plat::appfw::DataExchange& dx)
{
    ddxColumn(dx, kIdNodeText, nodeCol);
    ddxColumn(dx, kIdTooltip, tooltipCol);
    ddxColumn(dx, kIdUrl, urlCol);
    ddxColumn(dx, kIdQuantity, quantityCol);
    ddxColumn(dx, kIdNodeColor, nodeClrCol);
    ddxColumn(dx, kIdTextColor, textClrCol);
    ddxColumn(dx, kIdLinkColor, linkClrCol);
    ddxColumn(dx, kIdIcon, iconCol);
    ddxColumn(dx, kIdThumbnail, thumbnailCol);
}

// ---- CImportQuantityPage

CImportQuantityPage::CImportQuantityPage()
    : WizardPage(kImportQuantityDialog)
{}

bool CImportQuantityPage::onInitDialog()
{
    WizardPage::onInitDialog();
    onClick(item(kIdAutomatic), this, [this] { updateControls(); });
    onClick(item(kIdOwn), this, [this] { updateControls(); });
    updateControls();
    return true;
}

bool CImportQuantityPage::onSetActive()
{
    auto* w = dynamic_cast<CImportWizardDlg*>(sheet());
    const CImportColumnsPage* columns = w ? &w->columnsPage() : nullptr;
    // Uses the saved members of the columns page, not its lists. With a colour column chosen the
    // colour page follows; otherwise the wizard ends here.
    const bool colors =
        columns && (columns->nodeClrCol || columns->textClrCol || columns->linkClrCol);
    sheet()->setWizardButtons(PSWIZB_BACK | (colors ? PSWIZB_NEXT : PSWIZB_FINISH));
    return true;
}

// Common check for Next and Finish, since this page can be left either way depending on the colour
// columns.
bool CImportQuantityPage::leave()
{
    if (!updateData(true))
        return false;
    // Equal bounds are refused as well: 0 and 100 pass, 50 and 50 do not. Text that is not a
    // number was read as 0 and is compared as such.
    if (!(over > under)) {
        plat::appfw::messageBox(kIdsBadBounds);
        return false;
    }
    return true;
}

bool CImportQuantityPage::onWizardNext()
{
    return leave();
}

bool CImportQuantityPage::onWizardFinish()
{
    return leave();
}

void CImportQuantityPage::doDataExchange(plat::appfw::DataExchange& dx)
{
    // Button 0 is the automatic conversion and stands for the value 1, so the number is swapped on
    // the way in and out.
    int radio = automatic ? 0 : 1;
    dx.ddxRadio(kIdAutomatic, radio);
    if (dx.isSaving())
        automatic = radio == 0 ? 1 : 0;
    ddxBound(dx, kIdUnder, under);
    ddxBound(dx, kIdOver, over);
}

// Only enables or disables the bounds; their text stays, and is still saved and checked with the
// automatic conversion.
void CImportQuantityPage::updateControls()
{
    const bool own = isChecked(item(kIdOwn));
    for (int id : {kIdUnder, kIdOver})
        if (QWidget* w = item(id))
            w->setEnabled(own);
}

// ---- CImportColorPage

CImportColorPage::CImportColorPage()
    : WizardPage(kImportColorDialog)
{}

bool CImportColorPage::onInitDialog()
{
    // The palette names have to be in the list before doDataExchange() can look up the stored one.
    if (auto* combo = qobject_cast<QComboBox*>(item(kIdPalette))) {
        const QString suffix = plat::appfw::loadString(kIdsPaletteExt);
        for (const QString& file : panes::paletteFiles(installPaths().colorPalettesPath, suffix)) {
            QString name = GetFileNamePart(file);
            // Cuts as many characters as the extension has, which relies on each listed file
            // ending in it. What remains is the name that is shown and stored.
            name.chop(suffix.size());
            combo->addItem(name);
        }
    }
    WizardPage::onInitDialog();
    return true;
}

bool CImportColorPage::onSetActive()
{
    sheet()->setWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return true;
}

void CImportColorPage::doDataExchange(plat::appfw::DataExchange& dx)
{
    auto* combo = qobject_cast<QComboBox*>(item(kIdPalette));
    if (!combo)
        return;
    if (dx.isSaving()) {
        // Without a selection the member keeps its name, so a stored palette that is not installed
        // survives a pass through this page.
        if (combo->currentIndex() >= 0)
            palette = combo->currentText();
        return;
    }
    // MatchFixedString ignores case. An unknown name gives -1, which clears the selection instead
    // of choosing some other palette.
    const int found = combo->findText(palette, Qt::MatchFixedString);
    combo->setCurrentIndex(found);
}

// ---- CImportWizardDlg

CImportWizardDlg::CImportWizardDlg(QWidget* parent)
    : WizardSheet(kIdsImportCaption, parent)
    , m_file(new CImportFilePage)
    , m_link(new CImportLinkPage)
    , m_columns(new CImportColumnsPage)
    , m_quantity(new CImportQuantityPage)
    , m_color(new CImportColorPage)
{
    // The order of these calls decides the page numbers. A page put in before the quantity page
    // also means changing kQuantityPageId and kColorPageId.
    addPage(m_file);
    addPage(m_link);
    addPage(m_columns);
    addPage(m_quantity);
    addPage(m_color);
}

// Fills the pages' members, not their controls, so call it before the wizard is shown. Column
// numbers are taken as they are, because the file and its column count are not known yet.
void CImportWizardDlg::load(const ImportChoices& c)
{
    m_file->path = c.file;
    // Flags are reduced to 0 or 1 to suit the radio buttons: any format other than 0 becomes tab,
    // any tree type other than 1 becomes a level tree.
    m_file->format = c.format ? 1 : 0;
    m_file->hasHeader = c.hasHeader ? 1 : 0;
    m_link->treeType = c.treeType == 1 ? 1 : 0;
    m_link->childCol = c.childCol;
    m_link->parentCol = c.parentCol;
    for (int i = 0; i < 5; ++i)
        m_link->levelCol[i] = c.levelCol[i];
    m_columns->nodeCol = c.nodeCol;
    m_columns->tooltipCol = c.tooltipCol;
    m_columns->urlCol = c.urlCol;
    m_columns->quantityCol = c.quantityCol;
    m_columns->nodeClrCol = c.nodeClrCol;
    m_columns->textClrCol = c.textClrCol;
    m_columns->linkClrCol = c.linkClrCol;
    m_columns->iconCol = c.iconCol;
    m_columns->thumbnailCol = c.thumbnailCol;
    m_quantity->automatic = c.autoQuantity ? 1 : 0;
    m_quantity->under = c.under;
    m_quantity->over = c.over;
    m_color->palette = c.palette;
}

// Goes through ImportChoices, so that the reduction of values takes place in one spot. The
// settings' level1 to level5 become the indexes 0 to 4.
void CImportWizardDlg::load(const StudioSettings& s)
{
    ImportChoices c;
    c.file = s.importFile;
    c.format = s.importFormat;
    c.hasHeader = s.importHasHeader;
    c.treeType = s.treeType;
    c.parentCol = s.parentCol;
    c.childCol = s.childCol;
    c.levelCol[0] = s.level1;
    c.levelCol[1] = s.level2;
    c.levelCol[2] = s.level3;
    c.levelCol[3] = s.level4;
    c.levelCol[4] = s.level5;
    c.nodeCol = s.nodeCol;
    c.tooltipCol = s.tooltipCol;
    c.urlCol = s.urlCol;
    c.quantityCol = s.quantityCol;
    c.nodeClrCol = s.nodeClrCol;
    c.textClrCol = s.textClrCol;
    c.linkClrCol = s.linkClrCol;
    c.iconCol = s.iconCol;
    c.thumbnailCol = s.thumbnailCol;
    c.autoQuantity = s.autoQuantityConvert != 0;
    c.under = s.minQuantityValue;
    c.over = s.maxQuantityValue;
    c.palette = s.importColorPalette;
    load(c);
}

// Collects what the pages last saved; a page that was not visited contributes its loaded values.
// Choices for the other tree type are included too, so a user of the result has to look at
// treeType before using the key or level columns.
ImportChoices CImportWizardDlg::choices() const
{
    ImportChoices c;
    c.file = m_file->path;
    c.format = m_file->format == 1 ? 1 : 0;
    c.hasHeader = m_file->hasHeader != 0;
    c.treeType = m_link->treeType;
    c.childCol = m_link->childCol;
    c.parentCol = m_link->parentCol;
    for (int i = 0; i < 5; ++i)
        c.levelCol[i] = m_link->levelCol[i];
    c.nodeCol = m_columns->nodeCol;
    c.tooltipCol = m_columns->tooltipCol;
    c.urlCol = m_columns->urlCol;
    c.quantityCol = m_columns->quantityCol;
    c.nodeClrCol = m_columns->nodeClrCol;
    c.textClrCol = m_columns->textClrCol;
    c.linkClrCol = m_columns->linkClrCol;
    c.iconCol = m_columns->iconCol;
    c.thumbnailCol = m_columns->thumbnailCol;
    c.autoQuantity = m_quantity->automatic != 0;
    c.under = m_quantity->under;
    c.over = m_quantity->over;
    c.palette = m_color->palette;
    return c;
}

// Mirrors load(const StudioSettings&): a field added to one needs its counterpart in the other, or
// the choice is lost between two imports.
void CImportWizardDlg::store(StudioSettings& s) const
{
    const ImportChoices c = choices();
    s.importFile = c.file;
    s.importFormat = c.format;
    s.importHasHeader = c.hasHeader;
    s.treeType = c.treeType;
    s.parentCol = c.parentCol;
    s.childCol = c.childCol;
    s.level1 = c.levelCol[0];
    s.level2 = c.levelCol[1];
    s.level3 = c.levelCol[2];
    s.level4 = c.levelCol[3];
    s.level5 = c.levelCol[4];
    s.nodeCol = c.nodeCol;
    s.tooltipCol = c.tooltipCol;
    s.urlCol = c.urlCol;
    s.quantityCol = c.quantityCol;
    s.nodeClrCol = c.nodeClrCol;
    s.textClrCol = c.textClrCol;
    s.linkClrCol = c.linkClrCol;
    s.iconCol = c.iconCol;
    s.thumbnailCol = c.thumbnailCol;
    s.autoQuantityConvert = c.autoQuantity ? 1 : 0;
    // An upper bound of 99.9 is kept as 99 here, while choices() still returns 99.9. An import
    // that needs the fraction must take it from choices(), not from the settings.
    s.minQuantityValue = wholeBound(c.under);
    s.maxQuantityValue = wholeBound(c.over);
    s.importColorPalette = c.palette;
}

} // namespace qm::studio
