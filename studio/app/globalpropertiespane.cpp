// SPDX-License-Identifier: MIT
// The Global and Caption Properties panes, and the font part they share.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/gdi/color.h"
#include "platform/ole/font.h"
#include "studio/app/doc.h"
#include "studio/panes/colorbutton.h"
#include "studio/panes/fontcombo.h"
#include "studio/app/panesetter.h"
#include "studio/app/propertypanes.h"
#include "studio/res/ids.h"
#include "studio/res/panedialogs.h"

namespace qm::panes {

using studio::kCaptionTextField;
using studio::kIdsBadFontSize;
using studio::kIdsNotANumber;

namespace {

using plat::appfw::MB_ICONINFORMATION;
using plat::appfw::MB_OK;
using qm::studio::FontAttributes;

// Two dock panes edit a document's global and caption properties, sharing one helper for the font
// controls. Each pane's onInitDialog wires its controls and ends with Refresh, which copies the
// document's record into them. A user's change travels the other way, from a signal or a WM_NOTIFY
// to a document setter run through callSetter. Two shared flags govern this: m_refreshing keeps
// Refresh's own writes from reaching the setters, and m_continue tells a setter whether a change
// starts a run (0) or follows one (1). SetDocument with null empties the colour and text fields,
// and the setters are then not called.
constexpr int kFaces = 1186;
constexpr int kSizes = 1187;
constexpr int kItalic = 1190;
constexpr int kBold = 1191;
constexpr int kUnderline = 1192;
// The two colour ids serve twice: they find the controls, and windowProc tells the buttons apart
// by them in hdr.idFrom.
constexpr int kHighlight = 1203;
constexpr int kBackground = 1204;
constexpr int kStretch = 1205;
constexpr int kOrientation = 1206;
constexpr int kThumbnailPosition = 1207;
constexpr int kLength = 1208;
constexpr int kQuantityStyle = 1209;
constexpr int kBaseUrl = 1157;
constexpr int kCaptionColor = 1189;

// The length list's items and the text length modes they stand for.
constexpr LONG kLengthModes[] = {2, 0, 1, 3};

// The font of a record's font object; nothing when it cannot be read.
std::optional<FontAttributes> attributesOf(IFontDisp* font)
{
    // A null font, a failed query for IFont and an exception all give the same empty answer, on
    // which both Refresh methods clear the font controls instead of showing stale ones.
    if (!font)
        return std::nullopt;
    try {
        const plat::com::ComPtr<IFont> f = plat::com::ComPtr<IFontDisp>(font).as<IFont>();
        if (!f)
            return std::nullopt;
        return FontAttributes::of(f.get());
    } catch (...) {
        return std::nullopt;
    }
}

// Builds a plain push button for the template's colour button class and answers null for every
// other class. onInitDialog later wraps the button in a CColorButton, which is why it looks for a
// QPushButton under the colour ids.
QWidget* makeColorButton(const plat::appfw::DialogControl& control, QWidget* parent)
{
    return control.className == "CColorButton" ? new QPushButton(parent) : nullptr;
}

// Every control of `dialog` enabled while `enabled` answers true, through `add` (the dialog's
// onUpdate).
void enableAll(const cdxCDynamicDialog& dialog,
               const std::function<void(unsigned, std::function<void(plat::appfw::CmdUI&)>)>& add,
               const std::function<bool()>& enabled)
{
    const plat::appfw::DialogTemplate* layout = dialog.face().layout();
    if (!layout)
        return;
    for (const plat::appfw::DialogControl& c : layout->controls) {
        // Controls without a positive id are left out, since the id is the key under which an
        // update is registered.
        if (c.id <= 0)
            continue;
        QWidget* control = dialog.item(c.id);
        // The lambda copies `enabled` and asks it at each update, so one registration at start-up
        // follows every later change of document.
        add(unsigned(c.id), [control, enabled](plat::appfw::CmdUI& ui) {
            ui.enable(enabled());
            // The update keeps a box's state: only the enabled state is the document's.
            if (auto* box = qobject_cast<QCheckBox*>(control))
                ui.setCheck(box->isChecked() ? 1 : 0);
        });
    }
}

} // namespace

// ---- the font part

PaneFontControls::~PaneFontControls() = default;

// Wraps the dialog's face and size lists for the given font source. It may run again when the
// source changes: the old wrappers are deleted first, and the slots of connectChanges look the
// wrappers up when they run, so they need no reconnecting. `notANumberId` is the message checkSize
// shows for an unreadable size; the Global pane passes the bad-size message here, so both of its
// failures read the same.
void PaneFontControls::attach(cdxCDynamicDialog& dialog, unsigned notANumberId,
                              const plat::gdi::FontSource* source)
{
    m_dialog = &dialog;
    m_notANumberId = notANumberId;
    delete m_faces;
    delete m_sizes;
    m_faces = new FontNameCombo(qobject_cast<QComboBox*>(dialog.item(kFaces)), source);
    m_sizes = new FontSizeCombo(qobject_cast<QComboBox*>(dialog.item(kSizes)), source);
}

// Calls `set` after a user's choice in any font control. It relies on clicked and activated, which
// Qt emits for user actions and not for setChecked or setCurrentIndex, so show and clear can fill
// the controls without writing to the document.
void PaneFontControls::connectChanges(QObject* context, std::function<bool()> active,
                                      std::function<void()> set)
{
    // Only the user's choices: the refresh's own selections and checks change nothing.
    for (int id : {kItalic, kBold, kUnderline})
        if (QCheckBox* b = box(id))
            QObject::connect(b, &QCheckBox::clicked, context, [set] { set(); });
    if (QComboBox* f = faces())
        QObject::connect(f, &QComboBox::activated, context, [this, active, set] {
            // Asked before faceChanged, which refills the size list and may open a message box;
            // the other controls go straight to `set`, which checks for a document itself.
            if (!active())
                return;
            // Must come before `set`: the sizes have to belong to the new face when chosen() reads
            // them.
            faceChanged();
            set();
        });
    if (QComboBox* s = sizes())
        QObject::connect(s, &QComboBox::activated, context, [set] { set(); });
}

QComboBox* PaneFontControls::faces() const
{
    return m_faces ? m_faces->combo() : nullptr;
}

QComboBox* PaneFontControls::sizes() const
{
    return m_sizes ? m_sizes->combo() : nullptr;
}

// Null before attach or when the dialog has no such check box; callers test for it.
QCheckBox* PaneFontControls::box(int id) const
{
    return m_dialog ? qobject_cast<QCheckBox*>(m_dialog->item(id)) : nullptr;
}

void PaneFontControls::clear()
{
    if (QComboBox* f = faces())
        f->clear();
    if (QComboBox* s = sizes())
        s->clear();
    for (int id : {kItalic, kBold, kUnderline})
        if (QCheckBox* b = box(id))
            b->setChecked(false);
}

// Puts a font into the controls in a fixed order: faces are filled and one is selected first,
// because the size list is filled for the selected face. A size out of range is reported and
// replaced in the list by the last valid one, if there is one.
void PaneFontControls::show(const FontAttributes& font)
{
    if (!m_faces || !m_sizes)
        return;
    m_faces->Fill(0, DEFAULT_CHARSET);
    if (QCheckBox* b = box(kBold))
        b->setChecked(font.bold);
    if (QCheckBox* b = box(kItalic))
        b->setChecked(font.italic);
    if (QCheckBox* b = box(kUnderline))
        b->setChecked(font.underline);
    // No control shows strikethrough, so it is kept here and handed back by chosen(); without it,
    // changing the size would drop the attribute.
    m_strikethrough = font.strikethrough;
    // The face of exactly that name first: another face whose name begins with it would be
    // written back on the next change.
    m_faces->SelectFace(font.name, DEFAULT_CHARSET);
    QComboBox* faceList = faces();
    // With no exact match, the first face that starts with the name is taken, ignoring case:
    // "Courier" would select "Courier New" if the list had no "Courier".
    if (faceList->currentIndex() < 0 && !font.name.isEmpty()) {
        for (int i = 0; i < faceList->count(); ++i)
            if (faceList->itemText(i).startsWith(font.name, Qt::CaseInsensitive)) {
                faceList->setCurrentIndex(i);
                break;
            }
    }
    // A face the system lacks still shows its name and size, greyed, in the empty lists.
    faceList->setPlaceholderText(font.name);
    m_sizes->Fill(0, m_faces->currentEntry());
    // The size is a currency value in points, scaled by 10000, and a twip is a twentieth of a
    // point. 8.25 points is stored as 82500 and gives 82500 * 20 / 10000 = 165 twips; anything
    // finer than a twip is cut off.
    const long twips = long(font.size.int64 * 20 / 10000);
    sizes()->setPlaceholderText(FontSizeCombo::sizeText(twips));
    if (m_faces->currentEntry() && sizes()->count() > 0 &&
        (twips < kMinTwips || twips > kMaxTwips)) {
        plat::appfw::messageBox(kIdsBadFontSize, MB_OK | MB_ICONINFORMATION);
        // A negative m_lastValid means that no valid size has been seen yet, so there is nothing
        // to go back to.
        if (m_lastValid >= 0)
            selectSize(m_lastValid);
        return;
    }
    if (sizes()->count() > 0)
        selectSize(twips);
    // Run after the selection, so that a good size becomes m_lastValid, the one later bad input
    // falls back on.
    checkSize();
}

// Selects the item whose text equals that of `twips`, adding it if needed. The list must exist.
void PaneFontControls::selectSize(long twips)
{
    QComboBox* list = sizes();
    const QString text = FontSizeCombo::sizeText(twips);
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i) == text) {
            list->setCurrentIndex(i);
            return;
        }
    // A size the face does not list goes in its place among the others, so that the next
    // change writes it back unchanged.
    int at = 0;
    // Relies on the list being in ascending order. With 8, 9 and 10 listed, 170 twips (8.5 points)
    // passes 160, stops at 180 and goes in at index 1; a size above all others goes at the end.
    while (at < list->count() && FontSizeCombo::parseTwips(list->itemText(at)) < twips)
        ++at;
    list->insertItem(at, text, qlonglong(twips));
    list->setCurrentIndex(at);
}

// Accepts the size now in the list as m_lastValid, or reports it and selects the last valid one
// again. A negative value from GetTwips counts as not a number and has its own message; the range
// limits themselves are accepted.
void PaneFontControls::checkSize()
{
    // A face the system lacks has no sizes to check, and no font is set while it shows.
    if (!m_faces->currentEntry())
        return;
    const long twips = m_sizes->GetTwips();
    if (twips < 0) {
        plat::appfw::messageBox(m_notANumberId, MB_OK | MB_ICONINFORMATION);
    } else if (twips < kMinTwips || twips > kMaxTwips) {
        plat::appfw::messageBox(kIdsBadFontSize, MB_OK | MB_ICONINFORMATION);
    } else {
        m_lastValid = twips;
        return;
    }
    if (m_lastValid >= 0 && sizes()->count() > 0)
        selectSize(m_lastValid);
}

// Refills the sizes for the newly chosen face and tries to keep the size by its text. If "10" was
// selected and the new face lists only "8" and "12", the first item, "8", is taken.
void PaneFontControls::faceChanged()
{
    if (!m_faces || !m_sizes)
        return;
    QComboBox* list = sizes();
    // Read before Fill, which replaces the list's contents.
    const QString remembered = list->currentIndex() >= 0 ? list->currentText() : QString();
    m_sizes->Fill(0, m_faces->currentEntry());
    int found = -1;
    for (int i = 0; i < list->count() && found < 0; ++i)
        if (list->itemText(i) == remembered)
            found = i;
    if (found < 0 && list->count() > 0)
        found = 0;
    // Stays -1 only when the new face lists no sizes, which leaves nothing selected.
    list->setCurrentIndex(found);
    checkSize();
}

// Gathers the controls into one complete font, or nothing when no listed face is selected or no
// usable size is known. setFont then makes no change, so a face the system lacks, shown only as a
// placeholder, is never overwritten by another control's change.
std::optional<FontAttributes> PaneFontControls::chosen() const
{
    const FontEntry* face = m_faces ? m_faces->currentEntry() : nullptr;
    if (!face)
        return std::nullopt;
    long twips = m_sizes->GetTwips();
    // An unreadable or out-of-range size gives way to the last valid one, so the returned size is
    // not the rejected input.
    if (twips < kMinTwips || twips > kMaxTwips)
        twips = m_lastValid;
    if (twips < 0)
        return std::nullopt;
    FontAttributes font;
    font.name = face->face;
    // The inverse of the conversion in show: 240 twips gives 240 * 10000 / 20 = 120000, which is
    // 12 points. Widening first keeps the product from overflowing a 32-bit long.
    font.size.int64 = static_cast<long long>(twips) * 10000 / 20;
    font.bold = box(kBold) && box(kBold)->isChecked();
    font.italic = box(kItalic) && box(kItalic)->isChecked();
    font.underline = box(kUnderline) && box(kUnderline)->isChecked();
    font.strikethrough = m_strikethrough;
    return font;
}

// ---- Global Properties

GlobalPropertiesPane::GlobalPropertiesPane(QWidget* parent)
    : cdxCDynamicBarDlg(qm::studio::kGlobalPropertiesDialog, parent)
{}

GlobalPropertiesPane::~GlobalPropertiesPane()
{
    // Undoes the create() of onInitDialog. Done in this destructor, while a message sent on the
    // way still reaches this class's windowProc; in a base destructor it no longer would.
    plat::ui::Window::destroy();
}

QWidget* GlobalPropertiesPane::createCustomControl(const plat::appfw::DialogControl& control,
                                                   QWidget* parent)
{
    return makeColorButton(control, parent);
}

QSlider* GlobalPropertiesPane::slider() const
{
    return qobject_cast<QSlider*>(item(kStretch));
}

CColorButton* GlobalPropertiesPane::colorButton(int id) const
{
    return id == kHighlight ? m_highlight : id == kBackground ? m_background : nullptr;
}

// Wires the pane once its dialog is set up. The wrappers and connections are made before the
// closing Refresh, which fills them from the document or empties them.
bool GlobalPropertiesPane::onInitDialog()
{
    cdxCDynamicBarDlg::onInitDialog();
    plat::ui::Window::create();
    m_font.attach(*this, kIdsBadFontSize, m_source);
    if (auto* b = qobject_cast<QPushButton*>(item(kHighlight)))
        m_highlight = new CColorButton(b, kHighlight, 255);
    if (auto* b = qobject_cast<QPushButton*>(item(kBackground)))
        m_background = new CColorButton(b, kBackground, 257);
    for (CColorButton* b : {m_highlight, m_background})
        if (b)
            b->ShowValue(true);
    if (QSlider* s = slider()) {
        // The slider works in tenths of the stretch factor, so 5 to 50 stands for 0.5 to 5.0.
        s->setRange(5, 50);
        s->setTickInterval(5);
        s->setTickPosition(QSlider::TicksAbove);
        s->installEventFilter(this);
        // actionTriggered reports the user's moves and stays silent on setValue, so Refresh can
        // place the thumb without setting the factor.
        connect(s, &QSlider::actionTriggered, this, [this](int action) { sliderAction(action); });
        connect(s, &QSlider::sliderReleased, this, [this] {
            // The last position is set before m_newDrag is raised, so it still belongs to the drag
            // that ends here; in the other order setStretch would start a new run with it.
            setStretch();
            m_newDrag = true;
        });
    }
    m_font.connectChanges(
        this, [this] { return m_doc != nullptr; }, [this] { setFont(); });
    for (int id : {kLength, kOrientation, kQuantityStyle, kThumbnailPosition})
        if (auto* list = qobject_cast<QComboBox*>(item(id)))
            connect(list, &QComboBox::activated, this,
                    [this, id](int index) { listChosen(id, index); });
    if (auto* url = qobject_cast<QLineEdit*>(item(kBaseUrl))) {
        takeAnyLength(url);
        url->installEventFilter(this);
        connect(url, &QLineEdit::textChanged, this, [this](const QString& text) {
            // textChanged also fires for the setText and clear in Refresh, hence the m_refreshing
            // test.
            if (!m_doc || m_refreshing)
                return;
            callSetter(*this, [&] { m_doc->SetBaseContentUrl(text, m_continue); });
            // Raised after the setter, so the first keystroke after a focus change passes 0 and
            // those that follow pass 1, even if the setter led to a Refresh that lowered it.
            m_continue = 1;
        });
    }
    enableAll(
        *this, [this](unsigned id, auto update) { onUpdate(id, std::move(update)); },
        [this] { return m_doc != nullptr; });
    Refresh();
    return true;
}

void GlobalPropertiesPane::setFontSource(const plat::gdi::FontSource* source)
{
    m_source = source;
    // The highlight button exists only once onInitDialog has run. Before that the source is just
    // stored, and onInitDialog attaches with it.
    if (m_highlight) {
        m_font.attach(*this, kIdsBadFontSize, source);
        Refresh();
    }
}

bool GlobalPropertiesPane::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the field starts a new run. The slider shares m_continue, so each of the two has to
    // lower it at its own start.
    if (event->type() == QEvent::FocusIn && watched == item(kBaseUrl))
        m_continue = 0;
    // A click on the groove moves by a page and ends with the release of the mouse like a drag
    // does; the thumb's own release is told by sliderReleased once its last position is set.
    if (event->type() == QEvent::MouseButtonRelease && watched == slider() &&
        !slider()->isSliderDown())
        m_newDrag = true;
    return cdxCDynamicBarDlg::eventFilter(watched, event);
}

void GlobalPropertiesPane::SetDocument(qm::studio::CQuillmapDoc* document)
{
    if (document == m_doc)
        return;
    m_doc = document;
    Refresh();
}

// Copies the document's record into the controls and ends any run of changes. Without a document
// it greys the colour buttons' colour and clears the URL; the remaining controls keep their
// contents and are disabled by the updates from enableAll.
void GlobalPropertiesPane::Refresh()
{
    auto* url = qobject_cast<QLineEdit*>(item(kBaseUrl));
    m_continue = 0;
    m_refreshing = true;
    if (!m_doc) {
        const COLORREF face = plat::gdi::GetSysColor(COLOR_BTNFACE);
        for (CColorButton* b : {m_highlight, m_background})
            if (b)
                b->SetColor(face, false, false);
        if (url)
            url->clear();
        m_refreshing = false;
        return;
    }
    const qm::studio::GlobalProperties& record = m_doc->GetGlobalProperties();
    if (url)
        url->setText(record.baseContentUrl);
    if (m_background)
        m_background->SetColor(record.backgroundColor, false, true);
    if (m_highlight)
        m_highlight->SetColor(record.highlightColor, false, true);
    // An index the list does not have selects nothing, so an unexpected value in the record is not
    // shown as some other item.
    const auto select = [this](int id, LONG index) {
        if (auto* list = qobject_cast<QComboBox*>(item(id)))
            list->setCurrentIndex(index >= 0 && index < list->count() ? int(index) : -1);
    };
    select(kOrientation, record.layout);
    select(kThumbnailPosition, record.thumbnailPosition);
    select(kQuantityStyle, record.quantityStyle);
    LONG lengthItem = -1;
    // Looks the mode up in reverse, since items and modes are numbered differently: mode 0 is
    // found at item 1 and mode 2 at item 0. A mode not in the table leaves -1.
    for (LONG i = 0; i < LONG(std::size(kLengthModes)); ++i)
        if (kLengthModes[i] == record.textLength)
            lengthItem = i;
    select(kLength, lengthItem);
    if (QSlider* s = slider())
        s->setValue(int(record.stretchFactor * 10));
    // The font's attributes are copied out of the record before a message box can run.
    const auto font = attributesOf(record.textFont.get());
    if (font)
        m_font.show(*font);
    else
        m_font.clear();
    m_refreshing = false;
}

void GlobalPropertiesPane::setFont()
{
    if (!m_doc)
        return;
    if (const auto font = m_font.chosen())
        callSetter(*this, [&] { m_doc->SetTextFont(*font); });
}

// Writes a list's choice to the document. For three lists the item's index is the stored value;
// the length list goes through kLengthModes, so item 0 stores 2.
void GlobalPropertiesPane::listChosen(int id, int index)
{
    if (!m_doc || index < 0)
        return;
    callSetter(*this, [&] {
        switch (id) {
        case kLength:
            if (index < int(std::size(kLengthModes)))
                m_doc->SetTextLength(kLengthModes[index]);
            break;
        case kOrientation:
            m_doc->SetLayout(index);
            break;
        case kQuantityStyle:
            m_doc->SetQuantityStyle(index);
            break;
        case kThumbnailPosition:
            m_doc->SetThumbnailPosition(index);
            break;
        default:
            break;
        }
    });
}

void GlobalPropertiesPane::sliderAction(int)
{
    // Line moves and the thumb's track set the factor; a page, home or end move sets it once,
    // as the end of scroll that follows them does.
    setStretch();
}

// Sends the slider's position as the stretch factor, position 12 as 1.2. The first call after a
// finished drag or groove click lowers m_continue and so starts a run; the following calls
// continue it.
void GlobalPropertiesPane::setStretch()
{
    QSlider* s = slider();
    if (!m_doc || m_refreshing || !s)
        return;
    if (m_newDrag) {
        m_newDrag = false;
        m_continue = 0;
    }
    // The position the action moved to; the value follows once the signal returns.
    callSetter(*this, [&] { m_doc->SetStretchFactor(s->sliderPosition() * 0.1, m_continue); });
    m_continue = 1;
}

// Takes the colour buttons' notifications and answers 0 to everything.
LRESULT GlobalPropertiesPane::windowProc(UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_NOTIFY || !lParam || !m_doc)
        return 0;
    const auto* nm = reinterpret_cast<const NMCOLORBUTTON*>(lParam);
    // Other notifications carry other structures behind the same header, so the colour fields are
    // read only after the code matches.
    if (nm->hdr.code != kColorButtonNotify)
        return 0;
    // A new choice starts a run; further notifications for the same choice continue it.
    const int step = nm->newChoice ? 0 : 1;
    callSetter(*this, [&] {
        if (nm->hdr.idFrom == kHighlight)
            m_doc->SetHighlightColor(nm->colour, step);
        else if (nm->hdr.idFrom == kBackground)
            m_doc->SetBackgroundColor(nm->colour, step);
        else
            return;
        // The button shows the colour the tree took; the pop-up marks it already.
        if (CColorButton* button = colorButton(int(nm->hdr.idFrom)))
            button->SetColor(nm->colour, false, false);
    });
    return 0;
}

// ---- Caption Properties

CaptionPropertiesPane::CaptionPropertiesPane(QWidget* parent)
    : cdxCDynamicBarDlg(qm::studio::kCaptionPropertiesDialog, parent)
{}

CaptionPropertiesPane::~CaptionPropertiesPane()
{
    plat::ui::Window::destroy();
}

QWidget* CaptionPropertiesPane::createCustomControl(const plat::appfw::DialogControl& control,
                                                    QWidget* parent)
{
    return makeColorButton(control, parent);
}

QLineEdit* CaptionPropertiesPane::textEdit() const
{
    return qobject_cast<QLineEdit*>(item(kCaptionTextField));
}

bool CaptionPropertiesPane::onInitDialog()
{
    cdxCDynamicBarDlg::onInitDialog();
    plat::ui::Window::create();
    // This pane passes the not-a-number message, so an unreadable size and one out of range are
    // reported differently here.
    m_font.attach(*this, kIdsNotANumber, m_source);
    if (auto* b = qobject_cast<QPushButton*>(item(kCaptionColor))) {
        m_color = new CColorButton(b, kCaptionColor, 254);
        m_color->ShowValue(true);
    }
    m_font.connectChanges(
        this, [this] { return m_doc != nullptr; }, [this] { setFont(); });
    if (QLineEdit* text = textEdit()) {
        takeAnyLength(text);
        text->installEventFilter(this);
        connect(text, &QLineEdit::textChanged, this, [this](const QString& value) {
            if (!m_doc || m_refreshing)
                return;
            callSetter(*this, [&] { m_doc->SetCaptionText(value, m_continue); });
            m_continue = 1;
        });
    }
    enableAll(
        *this, [this](unsigned id, auto update) { onUpdate(id, std::move(update)); },
        [this] { return m_doc != nullptr; });
    Refresh();
    return true;
}

void CaptionPropertiesPane::setFontSource(const plat::gdi::FontSource* source)
{
    m_source = source;
    // As in the Global pane, the colour button doubles as the sign that onInitDialog has run.
    if (m_color) {
        m_font.attach(*this, kIdsNotANumber, source);
        Refresh();
    }
}

bool CaptionPropertiesPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched == textEdit())
        m_continue = 0;
    return cdxCDynamicBarDlg::eventFilter(watched, event);
}

void CaptionPropertiesPane::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps Qt from closing the dialog itself; the nearest dock widget around
    // it is hidden instead, or the pane alone when it stands in none.
    event->ignore();
    // Hiding the dialog alone would leave its bar standing empty.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* bar = qobject_cast<QDockWidget*>(w)) {
            bar->hide();
            return;
        }
    hide();
}

void CaptionPropertiesPane::SetDocument(qm::studio::CQuillmapDoc* document)
{
    if (document == m_doc)
        return;
    m_doc = document;
    Refresh();
}

// Follows the Global pane's order: m_refreshing is raised before the text is set, so the caption's
// textChanged slot does not write the document's own text back to it.
void CaptionPropertiesPane::Refresh()
{
    QLineEdit* text = textEdit();
    m_continue = 0;
    m_refreshing = true;
    if (!m_doc) {
        if (m_color)
            m_color->SetColor(plat::gdi::GetSysColor(COLOR_BTNFACE), false, false);
        if (text)
            text->clear();
        m_refreshing = false;
        return;
    }
    const qm::studio::CaptionProperties& record = m_doc->GetCaptionProperties();
    if (text)
        text->setText(record.text);
    if (m_color)
        m_color->SetColor(record.color, false, true);
    const auto font = attributesOf(record.font.get());
    if (font)
        m_font.show(*font);
    else
        m_font.clear();
    m_refreshing = false;
}

void CaptionPropertiesPane::setFont()
{
    if (!m_doc)
        return;
    if (const auto font = m_font.chosen())
        callSetter(*this, [&] { m_doc->SetCaptionFont(*font); });
}

LRESULT CaptionPropertiesPane::windowProc(UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_NOTIFY || !lParam || !m_doc)
        return 0;
    const auto* nm = reinterpret_cast<const NMCOLORBUTTON*>(lParam);
    if (nm->hdr.code == kColorButtonNotify && nm->hdr.idFrom == kCaptionColor)
        callSetter(*this, [&] {
            // The button is recoloured after the setter, so a setter that throws leaves it showing
            // the earlier colour.
            m_doc->SetCaptionColor(nm->colour, nm->newChoice ? 0 : 1);
            if (m_color)
                m_color->SetColor(nm->colour, false, false);
        });
    return 0;
}

} // namespace qm::panes
