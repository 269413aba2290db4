// SPDX-License-Identifier: MIT
#include <cmath>
#include <limits>

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/appfw/exceptions.h"
#include "platform/appfw/frameworkstrings.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/gdi/color.h"
#include "studio/app/app.h"
#include "studio/app/doc.h"
#include "studio/panes/colorbutton.h"
#include "studio/panes/imagebutton.h"
#include "studio/panes/notifyedit.h"
#include "studio/app/panesetter.h"
#include "studio/app/propertypanes.h"
#include "studio/res/ids.h"
#include "studio/res/panedialogs.h"
#include "studio/data/imagecollection.h"

namespace qm::panes {

using studio::kIdsCannotOpen;
using studio::kIdsNotAQuantity;
using studio::kNodeFillColorButton;
using studio::kNodeGoButton;
using studio::kNodeIconButton;
using studio::kNodeLinkColorButton;
using studio::kNodeQuantityColorButton;
using studio::kNodeQuantityField;
using studio::kNodeTextColorButton;
using studio::kNodeTextField;
using studio::kNodeThumbnailButton;
using studio::kNodeToolTipField;
using studio::kNodeUrlField;

namespace {

using plat::appfw::MB_ICONEXCLAMATION;
using plat::appfw::MB_OK;

constexpr std::array<int, 4> kEditIds = {kNodeTextField, kNodeToolTipField, kNodeUrlField,
                                         kNodeQuantityField};
// m_colors, kColorTitles and the `colours` table in Refresh follow this same order: fill, text,
// link, quantity. A change to one must be made in all, or a button shows another button's colour.
constexpr std::array<int, 4> kColorIds = {kNodeFillColorButton, kNodeTextColorButton,
                                          kNodeLinkColorButton, kNodeQuantityColorButton};
constexpr std::array<unsigned, 4> kColorTitles = {300, 251, 252, 253};

// The tooltip edit keeps line breaks as the tree stores them: CR LF.
QString toStored(const QString& text)
{
    QString stored = text;
    // CR LF is first reduced to LF, or the next replacement would turn it into CR CR LF. A text
    // that mixes both comes out uniform: "a CR LF b LF c" becomes "a CR LF b CR LF c".
    stored.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    stored.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return stored;
}

QString toShown(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

// The quantity text as an unsigned decimal number: blanks and a sign before it. Nothing when
// characters follow it; an empty text reads 0; a negative or too large number reads -1.
std::optional<long long> parseQuantity(const QString& text)
{
    // Clearing the field therefore sets the quantity to 0 and brings up no message.
    if (text.isEmpty())
        return 0;
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    const qsizetype digits = i;
    long long value = 0;
    // The value is capped at 10^12 after each digit, so a digit string of any length cannot
    // overflow, and the capped value still lies above quantityChanged's limit of 100.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i].unicode() - u'0'), 1'000'000'000'000LL);
    // There must be at least one digit and nothing after the last: " +42" reads 42, while "+",
    // "4.5" and "42 " read as no number.
    if (i == digits || i != text.size())
        return std::nullopt;
    // "-5" gives -1, which the caller refuses as out of range, but "-0" gives 0 and is accepted.
    return negative && value != 0 ? -1 : value;
}

} // namespace

QString joinContentUrl(const QString& base, const QString& url)
{
    if (base.isEmpty())
        return url;
    // An address with one of these beginnings stands by itself, so the base is left out, in
    // whatever case the beginning is written.
    for (const char* prefix :
         {"https://", "www.", "mailto:", "file:///", "http://", "ftp://", "///"})
        if (url.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return url;
    if (url.contains(QLatin1String("mailto://"), Qt::CaseInsensitive))
        return base + url;
    QString relative = url;
    // One slash is dropped here and one is ensured below, so "docs" with "/a.html" and "docs/"
    // with "a.html" both give "docs/a.html". An empty url gives "docs/".
    if (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    QString joined = base;
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    return joined + relative;
}

CNodePropertiesPane::CNodePropertiesPane(QWidget* parent)
    : cdxCDynamicBarDlg(qm::studio::kNodePropertiesDialog, parent)
{}

CNodePropertiesPane::~CNodePropertiesPane()
{
    // Ends the window made in onInitDialog while this class's own windowProc is still in force;
    // from a base class destructor a virtual call would no longer reach it.
    plat::ui::Window::destroy();
}

QWidget* CNodePropertiesPane::createCustomControl(const plat::appfw::DialogControl& control,
                                                  QWidget* parent)
{
    // Both classes become plain push buttons, which onInitDialog finds again by id and wraps in a
    // CColorButton or CImageButton.
    if (control.className == "CColorButton" || control.className == "CImageButton")
        return new QPushButton(parent);
    return nullptr;
}

bool CNodePropertiesPane::onInitDialog()
{
    cdxCDynamicBarDlg::onInitDialog();
    plat::ui::Window::create();
    using M = LayoutMode;
    // Only the tooltip field and the thumbnail button stretch in height; the URL and quantity
    // fields and the Go button move down instead.
    const struct {
        int id;
        LayoutMode x, y;
    } layout[] = {{1164, M::Fixed, M::Fixed},
                  {kNodeTextField, M::Stretch, M::Fixed},
                  {1165, M::Fixed, M::Fixed},
                  {kNodeToolTipField, M::Stretch, M::Stretch},
                  {1166, M::Fixed, M::Move},
                  {kNodeUrlField, M::Stretch, M::Move},
                  {kNodeGoButton, M::Move, M::Move},
                  {1170, M::Move, M::Fixed},
                  {kNodeTextColorButton, M::Move, M::Fixed},
                  {1169, M::Move, M::Fixed},
                  {kNodeFillColorButton, M::Move, M::Fixed},
                  {1168, M::Move, M::Fixed},
                  {kNodeLinkColorButton, M::Move, M::Fixed},
                  {1180, M::Move, M::Fixed},
                  {kNodeQuantityColorButton, M::Move, M::Fixed},
                  {1172, M::Move, M::Fixed},
                  {kNodeIconButton, M::Move, M::Fixed},
                  {1171, M::Move, M::Fixed},
                  {kNodeThumbnailButton, M::Move, M::Stretch},
                  {1167, M::Move, M::Move},
                  {kNodeQuantityField, M::Move, M::Move}};
    for (const auto& c : layout)
        addControl(c.id, c.x, c.y);

    for (std::size_t i = 0; i < kEditIds.size(); ++i) {
        const int id = kEditIds[i];
        QWidget* w = item(id);
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            m_edits[i] = new NotifyEdit(plain);
        else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            takeAnyLength(line);
            m_edits[i] = new NotifyEdit(line);
        }
        // A control that is missing or of another class leaves no edit in its slot, so the other
        // methods test each edit before they use it.
        if (!m_edits[i])
            continue;
        m_edits[i]->setChangeHandler([this, id] {
            if (id == kNodeQuantityField)
                quantityChanged();
            else
                textChanged(id);
        });
        w->installEventFilter(this);
    }
    for (std::size_t i = 0; i < kColorIds.size(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(item(kColorIds[i])))
            m_colors[i] = new CColorButton(b, kColorIds[i], kColorTitles[i]);
    if (auto* b = qobject_cast<QPushButton*>(item(kNodeIconButton)))
        m_images[0] = new CImageButton(b, kNodeIconButton, kIconImage);
    if (auto* b = qobject_cast<QPushButton*>(item(kNodeThumbnailButton)))
        m_images[1] = new CImageButton(b, kNodeThumbnailButton, kThumbnailImage);

    onCommand(
        kNodeGoButton, [this] { go(); },
        [this](plat::appfw::CmdUI& ui) {
            const NotifyEdit* url = edit(kNodeUrlField);
            // differs() covers a selection with several addresses, where the field holds no single
            // target to open.
            ui.enable(url && !url->differs() && !url->text().isEmpty());
        });
    for (int id : kColorIds)
        onUpdate(id, [this](plat::appfw::CmdUI& ui) { ui.enable(canEditNodes()); });
    for (int id : {kNodeIconButton, kNodeThumbnailButton})
        onUpdate(id, [this](plat::appfw::CmdUI& ui) { ui.enable(canEditNodes()); });
    Refresh();
    return true;
}

bool CNodePropertiesPane::canEditNodes() const
{
    // m_count is the number from the last Refresh, so the document is not asked again at each
    // update of the buttons. A change of selection must be followed by Refresh for this answer to
    // be right.
    return m_doc && m_count > 0;
}

NotifyEdit* CNodePropertiesPane::edit(int id) const
{
    for (std::size_t i = 0; i < kEditIds.size(); ++i)
        if (kEditIds[i] == id)
            return m_edits[i];
    return nullptr;
}

CColorButton* CNodePropertiesPane::colorButton(int id) const
{
    for (std::size_t i = 0; i < kColorIds.size(); ++i)
        if (kColorIds[i] == id)
            return m_colors[i];
    return nullptr;
}

CImageButton* CNodePropertiesPane::imageButton(int id) const
{
    return id == kNodeIconButton ? m_images[0] : id == kNodeThumbnailButton ? m_images[1] : nullptr;
}

void CNodePropertiesPane::SetDocument(qm::studio::CQuillmapDoc* document)
{
    if (document == m_doc)
        return;
    m_doc = document;
    Refresh();
}

void CNodePropertiesPane::Refresh()
{
    qm::studio::NodeProperties record;
    if (m_doc)
        m_doc->GetSelectionProperties(record);
    using V = qm::studio::NodeProperties;
    const auto& differs = record.differs;
    m_count = record.count;
    // A refresh ends the running step: the next edit passes 0 to its setter and starts a new one.
    m_continue = 0;
    const bool any = m_count > 0;
    for (NotifyEdit* e : m_edits) {
        if (!e)
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(e->widget()))
            line->setReadOnly(!any);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(e->widget()))
            plain->setReadOnly(!any);
    }
    for (CColorButton* b : m_colors)
        if (b)
            b->ShowValue(any);
    for (CImageButton* b : m_images)
        if (b)
            b->ShowValue(any);
    if (NotifyEdit* e = edit(kNodeUrlField))
        e->SetText(record.url, differs[V::Url]);
    if (NotifyEdit* e = edit(kNodeToolTipField))
        e->SetText(toShown(record.toolTip), differs[V::ToolTip]);
    if (NotifyEdit* e = edit(kNodeTextField))
        e->SetText(record.text, differs[V::Text]);
    // The tree keeps quantities in single precision: the small epsilon keeps 0.29 from showing
    // 28, and never rounds 0.456 up.
    const long percent = long(std::trunc(record.quantity * 100 + 1e-4));
    // A stored 0.29 is about 0.28999999; times 100 plus 0.0001 it is just over 29 and shows 29. A
    // stored 0.456 gives 45.6001 and shows 45.
    if (NotifyEdit* e = edit(kNodeQuantityField))
        e->SetText(QString::number(percent), differs[V::Quantity]);
    const std::pair<COLORREF, bool> colours[] = {{record.fillColor, differs[V::FillColor]},
                                                 {record.textColor, differs[V::TextColor]},
                                                 {record.linkColor, differs[V::LinkColor]},
                                                 {record.quantityColor, differs[V::QuantityColor]}};
    for (std::size_t i = 0; i < m_colors.size(); ++i)
        if (m_colors[i])
            m_colors[i]->SetColor(colours[i].first, colours[i].second, true);
    const std::pair<QString, bool> images[] = {{record.icon, differs[V::Icon]},
                                               {record.thumbnail, differs[V::Thumbnail]}};
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        if (!m_images[i])
            continue;
        // Without a document or with an empty key there is nothing to look up, and the button gets
        // a null entry.
        const qm::studio::CImageEntry* entry =
            m_doc && !images[i].first.isEmpty() ? m_doc->images().Lookup(images[i].first) : nullptr;
        m_images[i]->SetImage(entry, images[i].second, true);
    }
}

bool CNodePropertiesPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Focus arriving in one edit clears the selection in all of them, so no old highlight
        // stays in a field just left. The filter runs before the edit handles the event, so a
        // selection the edit then makes itself remains.
        for (NotifyEdit* e : m_edits) {
            if (!e)
                continue;
            if (auto* line = qobject_cast<QLineEdit*>(e->widget())) {
                line->deselect();
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(e->widget())) {
                QTextCursor cursor = plain->textCursor();
                cursor.clearSelection();
                plain->setTextCursor(cursor);
                plain->ensureCursorVisible();
            }
        }
        // Moving to a field also closes the running step, so the first change in Text and the
        // first change in URL after it both pass 0.
        m_continue = 0;
    }
    return cdxCDynamicBarDlg::eventFilter(watched, event);
}

void CNodePropertiesPane::textChanged(int id)
{
    NotifyEdit* e = edit(id);
    if (!m_doc || !e)
        return;
    callSetter(*this, [&] {
        if (id == kNodeTextField)
            m_doc->SetNodeText(e->text(), m_continue);
        else if (id == kNodeToolTipField)
            m_doc->SetNodeToolTip(toStored(e->text()), m_continue);
        else
            m_doc->SetNodeUrl(e->text(), m_continue);
    });
    // Set after the setter has run, because a Refresh during it puts m_continue back to 0. Typing
    // "abc" into a newly focused field thus passes 0 for the first character and 1 for the next
    // two.
    m_continue = 1;
}

void CNodePropertiesPane::quantityChanged()
{
    NotifyEdit* e = edit(kNodeQuantityField);
    if (!m_doc || !e)
        return;
    const std::optional<long long> number = parseQuantity(e->text());
    // Two kinds of refusal: "abc" is no number, while 150 or -5 lies outside 0 to 100. Either way
    // the document keeps its quantity, the typed text stays for correction and the focus returns
    // to the field.
    if (!number || *number < 0 || *number > 100) {
        if (!number)
            plat::appfw::messageBox(plat::appfw::IDS_FW_PARSE_INT, MB_OK | MB_ICONEXCLAMATION);
        else
            plat::appfw::messageBox(kIdsNotAQuantity, MB_OK | MB_ICONEXCLAMATION);
        e->widget()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The field shows percent and the document takes a fraction: 45 is passed as 0.45, and Refresh
    // turns that back into 45.
    callSetter(*this, [&] { m_doc->SetNodeQuantity(double(*number) * 0.01, m_continue); });
    m_continue = 1;
}

void CNodePropertiesPane::go()
{
    const NotifyEdit* url = edit(kNodeUrlField);
    if (!url || url->differs())
        return;
    const QString base = m_doc ? m_doc->baseContentUrl() : QString();
    const QString target = joinContentUrl(base, url->text());
    // The target is empty only when the base and the address are both empty.
    if (target.isEmpty())
        return;
    if (m_open)
        m_open(target);
    else
        qm::studio::CQuillmapStudioApp::OpenLink(target, m_doc ? m_doc->pathName() : QString());
}

void CNodePropertiesPane::colorChosen(int id, COLORREF colour, bool newChoice)
{
    if (!m_doc)
        return;
    // A notification that is not a new choice passes 1 and goes on with the step that the first
    // one began.
    const int step = newChoice ? 0 : 1;
    // The button shows the colour the nodes took; the pop-up marks it already.
    callSetter(*this, [&] {
        if (CColorButton* button = colorButton(id))
            button->SetColor(colour, false, false);
        switch (id) {
        case kNodeFillColorButton:
            m_doc->SetNodeFillColor(colour, step);
            break;
        case kNodeTextColorButton:
            m_doc->SetNodeTextColor(colour, step);
            break;
        case kNodeQuantityColorButton:
            m_doc->SetNodeQuantityColor(colour, step);
            break;
        case kNodeLinkColorButton:
            m_doc->SetLinkColor(colour, step);
            break;
        default:
            break;
        }
    });
}

void CNodePropertiesPane::imageChosen(int id, bool newChoice, bool fromFile, const QString& name)
{
    if (!m_doc)
        return;
    // Unless `fromFile` is set, `name` already is the image's key; an empty name takes the image
    // away.
    QString key = name;
    if (fromFile && !name.isEmpty()) {
        // A file is first added to the document, and its path is exchanged for the key it got
        // there. An empty key means the file could not be taken; the nodes and the button then
        // keep their image.
        key = id == kNodeIconButton ? m_doc->AddIconFile(name) : m_doc->AddThumbnailFile(name);
        if (key.isEmpty()) {
            plat::appfw::messageBox(
                plat::appfw::loadString(kIdsCannotOpen).replace(QLatin1String("%s"), name),
                MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    const int step = newChoice ? 0 : 1;
    callSetter(*this, [&] {
        if (id == kNodeIconButton)
            m_doc->SetNodeIcon(key, step);
        else
            m_doc->SetNodeThumbnail(key, step);
        // The button shows the entry found under the key the nodes were given; an empty key clears
        // it.
        if (CImageButton* button = imageButton(id))
            button->SetImage(key.isEmpty() ? nullptr : m_doc->images().Lookup(key), false, false);
    });
}

LRESULT CNodePropertiesPane::windowProc(UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_NOTIFY || !lParam)
        return 0;
    const auto* header = reinterpret_cast<const plat::ui::NMHDR*>(lParam);
    const int id = int(header->idFrom);
    if (header->code == kColorButtonNotify) {
        // The notification's code tells which structure lParam points to, so the cast comes only
        // after the code has matched.
        const auto* nm = reinterpret_cast<const NMCOLORBUTTON*>(lParam);
        colorChosen(id, nm->colour, nm->newChoice != 0);
    } else if (header->code == kImageButtonNotify) {
        const auto* nm = reinterpret_cast<const NMIMAGEBUTTON*>(lParam);
        // A null name reads as an empty string, which imageChosen treats as no image.
        imageChosen(id, nm->newChoice != 0, nm->fromFile != 0, nm->name ? *nm->name : QString());
    }
    return 0;
}

} // namespace qm::panes
