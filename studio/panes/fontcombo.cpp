// SPDX-License-Identifier: MIT
#include "studio/panes/fontcombo.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/gdi/canvas.h"

namespace qm::panes {

namespace internal {

// Up and Down open a closed list instead of stepping through it.
class DropDownKeys : public QObject {
public:
    // The filter is a child of the combo and is deleted with it, so the code that creates one
    // keeps no pointer to it.
    explicit DropDownKeys(QComboBox* combo)
        : QObject(combo)
        , m_combo(combo)
    {
        combo->installEventFilter(this);
        // The line edit is a widget of its own and a filter sees only the events of objects it is
        // installed on. It is looked up once, here, so the combo has to be editable before the
        // filter is made.
        if (combo->lineEdit())
            combo->lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && m_combo) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
            const bool plain = !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
            // With the list already open the arrow goes through, so that it can move within the
            // list. Shift is not tested, so Shift+Down opens a closed list too.
            if (arrow && plain && !m_combo->view()->isVisible()) {
                m_combo->showPopup();
                // Swallowing the key keeps the combo from also changing its selection.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QComboBox> m_combo;
};

} // namespace internal

namespace {

// The first item whose text begins with `prefix`, ignoring case; -1 for none.
int findPrefix(const QComboBox* combo, const QString& prefix, int from = 0)
{
    // `from` lets SelectFace go on behind a hit it turned down. An empty prefix matches every
    // item, which is why Fill tests for an empty text first.
    for (int i = from; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}

int findExact(const QComboBox* combo, const QString& text)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void showText(QComboBox* combo, const QString& text)
{
    // The order matters: dropping the selection also clears the edit text, so the text is set
    // afterwards. A combo that is not editable just ends up with nothing selected.
    combo->setCurrentIndex(-1);
    if (combo->isEditable())
        combo->setEditText(text);
}

int deviceDpi(HDC device)
{
    const plat::gdi::Canvas* canvas = plat::gdi::Canvas::fromHdc(device);
    const int dpi = canvas ? canvas->getDeviceCaps(LOGPIXELSY) : 96;
    // FontSizeCombo::Fill divides by this result, so a missing canvas or a resolution of zero or
    // less falls back to 96.
    return dpi > 0 ? dpi : 96;
}

constexpr int kStandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

} // namespace

// ---------------------------------------------------------------- faces

FontNameCombo::FontNameCombo(QComboBox* combo, const plat::gdi::FontSource* source)
    : QObject(combo)
    , m_combo(combo)
    , m_source(source ? source : &plat::gdi::systemFontSource())
{
    if (combo)
        new internal::DropDownKeys(combo);
}

FontNameCombo::~FontNameCombo() = default;

void FontNameCombo::Fill(HDC device, BYTE charSet)
{
    if (!m_combo)
        return;
    // Read before clear(), which empties the text too.
    const QString remembered = m_combo->currentText();
    m_combo->clear();
    m_entries.clear();

    for (const plat::gdi::FontFace& f : m_source->faces(charSet)) {
        if (f.charSet == MAC_CHARSET)
            continue;
        // On a double-byte system the faces starting with '@' are the variants for vertical
        // writing.
        if (m_source->isDbcs() && f.face.startsWith(u'@'))
            continue;
        if (!device && f.kind == plat::gdi::kFontKindRaster)
            continue;
        m_entries.push_back(std::make_unique<FontEntry>(
            FontEntry{f.face, f.script, f.charSet, f.pitchAndFamily, f.kind}));
    }

    // Counted in a pass of its own, because the first item of a face must already know whether the
    // face comes again. A face listed as Western and Greek gives "Arial (Western)" and "Arial
    // (Greek)"; one listed once stays "Arial".
    std::map<QString, int> occurrences;
    for (const auto& e : m_entries)
        ++occurrences[e->face];
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const FontEntry& e = *m_entries[i];
        const bool several = occurrences[e.face] > 1 && !e.script.isEmpty();
        // The item data holds the index into m_entries, which is how entry() gets from an item
        // back to its face.
        m_combo->addItem(several ? e.face + QStringLiteral(" (") + e.script + u')' : e.face,
                         QVariant::fromValue(qulonglong(i)));
    }

    const int found = remembered.isEmpty() ? -1 : findPrefix(m_combo, remembered);
    if (found >= 0)
        m_combo->setCurrentIndex(found);
    else
        showText(m_combo, remembered);
}

void FontNameCombo::SelectFace(const QString& name, BYTE charSet)
{
    if (!m_combo)
        return;
    // Item texts may end in a script, so the prefix only finds candidates and the entry's face
    // decides, case included. Looking for "Arial" passes over "Arial Black" and accepts "Arial
    // (Greek)" if the character set fits.
    for (int i = findPrefix(m_combo, name); i >= 0; i = findPrefix(m_combo, name, i + 1)) {
        const FontEntry* e = entry(i);
        if (e && e->face == name && (charSet == DEFAULT_CHARSET || e->charSet == charSet)) {
            m_combo->setCurrentIndex(i);
            return;
        }
    }
    // This second try ignores case and the character set.
    const int exact = findExact(m_combo, name);
    if (exact >= 0)
        m_combo->setCurrentIndex(exact);
    else
        showText(m_combo, name);
}

const FontEntry* FontNameCombo::entry(int index) const
{
    if (!m_combo || index < 0 || index >= m_combo->count())
        return nullptr;
    const qulonglong i = m_combo->itemData(index).toULongLong();
    return i < m_entries.size() ? m_entries[i].get() : nullptr;
}

const FontEntry* FontNameCombo::currentEntry() const
{
    return m_combo ? entry(m_combo->currentIndex()) : nullptr;
}

// ---------------------------------------------------------------- sizes

FontSizeCombo::FontSizeCombo(QComboBox* combo, const plat::gdi::FontSource* source)
    : QObject(combo)
    , m_combo(combo)
    , m_source(source ? source : &plat::gdi::systemFontSource())
{
    if (combo)
        new internal::DropDownKeys(combo);
}

QString FontSizeCombo::sizeText(long twips)
{
    if (twips < 0)
        return {};
    // A half point is 10 twips, and adding 5 rounds to the nearest one: 240 gives 24 halves, "12";
    // 204 gives 20, "10"; 205 gives 21, "10.5".
    const long halfPoints = (twips + 5) / 10;
    char buf[32];
    if (halfPoints % 2 == 0)
        std::snprintf(buf, sizeof buf, "%ld", halfPoints / 2);
    else
        std::snprintf(buf, sizeof buf, "%.1f", double(halfPoints) / 2.0);
    return QString::fromLatin1(buf);
}

long FontSizeCombo::parseTwips(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t'))
        ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t'))
        --e;
    if (b == e)
        return -1;
    qsizetype i = b;
    bool negative = false;
    if (text[i] == u'+' || text[i] == u'-')
        negative = text[i++] == u'-';
    // The bound `e` is part of the test, so the digit loops stop before trailing blanks and never
    // read past the text.
    auto isDigit = [&](qsizetype k) { return k < e && text[k] >= u'0' && text[k] <= u'9'; };
    if (!isDigit(i))
        return -2;
    constexpr long long kLimit = 0x7FFFFFFF;
    long long whole = 0;
    // Capping at every step keeps the next multiplication by ten far inside 64 bits, however many
    // digits follow.
    for (; isDigit(i); ++i)
        whole = std::min(whole * 10 + (text[i].unicode() - u'0'), kLimit);
    // The fraction's twentieths, cut: only its first 17 digits can move the result.
    long long fraction = 0, scale = 1;
    if (i < e && text[i] == u'.') {
        ++i;
        if (!isDigit(i))
            return -2;
        // Digits beyond the seventeenth are still stepped over, so that the check for leftover
        // characters below sees the true end. With at most 17 digits, fraction * 20 stays under 2
        // * 10^18 and fits.
        for (; isDigit(i); ++i)
            if (scale < 100000000000000000LL) {
                fraction = fraction * 10 + (text[i].unicode() - u'0');
                scale *= 10;
            }
    }
    if (i != e)
        return -2;
    // Decided only after the whole text has proved to be a number: "-5" gives 0, but "-5x" gives
    // -2.
    if (negative)
        return 0;
    // "10.55" gives 200 + 55 * 20 / 100 = 211.
    const long long twips = whole * 20 + fraction * 20 / scale;
    return long(std::min(twips, kLimit));
}

long FontSizeCombo::GetTwips() const
{
    if (!m_combo)
        return -1;
    const QString text = m_combo->isEditable() || m_combo->currentIndex() < 0
                             ? m_combo->currentText()
                             : m_combo->itemText(m_combo->currentIndex());
    return parseTwips(text);
}

void FontSizeCombo::SetTwips(long twips)
{
    if (!m_combo)
        return;
    // A text that already means this size is left as typed: "12.0" reads as 240 and is not
    // rewritten to "12".
    if (twips != GetTwips()) {
        const QString text = sizeText(twips);
        const int found = findExact(m_combo, text);
        if (found >= 0)
            m_combo->setCurrentIndex(found);
        else
            showText(m_combo, text);
    }
    // Keeps the exact value even where the text is rounded: after SetTwips(204) the combo shows
    // "10" and GetTwips answers 200, but this stays 204.
    m_lastTwips = twips;
}

void FontSizeCombo::Fill(HDC device, const FontEntry* entry)
{
    if (!m_combo)
        return;
    m_combo->clear();
    if (!entry)
        return;
    m_dpi = deviceDpi(device);
    for (const plat::gdi::FaceFont& font : m_source->fontsOfFace(entry->face)) {
        if (font.kind == plat::gdi::kFontKindRaster) {
            // The cell height without its internal leading is the character height in pixels, and
            // an inch has 1440 twips. A cell of 16 with a leading of 3 at 96 dpi gives 13 * 1440 /
            // 96 = 195 twips, shown as "10".
            const long twips = long(font.cellHeight - font.internalLeading) * 1440 / m_dpi;
            const QString text = sizeText(twips);
            if (findExact(m_combo, text) >= 0)
                continue;
            int at = 0;
            // Sorted by the twips in the item data, since as text "10" would come before "8".
            while (at < m_combo->count() && m_combo->itemData(at).toLongLong() <= twips)
                ++at;
            m_combo->insertItem(at, text, QVariant::fromValue(qlonglong(twips)));
            continue;
        }
        // One font that is not a bitmap makes the face scalable: the bitmap sizes gathered so far
        // are dropped and the remaining fonts are not looked at.
        m_combo->clear();
        for (int points : kStandardSizes)
            m_combo->addItem(QString::number(points));
        break;
    }
}

} // namespace qm::panes
