// SPDX-License-Identifier: MIT
// The canvas's text: fonts at device sizes, metrics, ExtTextOut and DrawText.
#include "platform/gdi/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QTextLayout>

#include "platform/gdi/bandwriter.h"
#include "platform/gdi/canvasfill.h"
#include "platform/gdi/color.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/pixelwrites.h"

namespace plat::gdi {

namespace {

QColor qcolor(COLORREF c)
{
    COLORREF rgb = rgbOf(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// The em height a font of lfHeight 0 gets: 8 points at 96 dpi.
constexpr LONG defaultEmHeight = 11;

} // namespace

// Builds the font and its metrics for one device height and keeps them in the font object. It
// holds a single size at a time: asking for another height replaces the font and drops the texts
// measured and drawn with the old one.
QFont Canvas::resolveFont(FontObject* fo, LONG deviceHeight)
{
    if (fo->cachedMetrics && fo->cachedHeight == deviceHeight)
        return fo->cachedFont;
    const LOGFONT& lf = fo->logFont;
    QFont f(familyForFace(lf.lfFaceName));
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    // A weight of zero or less means "don't care" and becomes the normal 400; the clamp keeps the
    // rest within the 1 to 1000 that QFont accepts.
    f.setWeight(QFont::Weight(std::clamp<int>(lf.lfWeight <= 0 ? 400 : lf.lfWeight, 1, 1000)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setKerning(false);
    // The sign picks the meaning: a negative height is the em size, so -16 gives 16 pixels, a
    // positive one is the whole cell, and 0 takes the default.
    LONG h = deviceHeight == 0 ? -defaultEmHeight : deviceHeight;
    if (h < 0) {
        f.setPixelSize(std::max<LONG>(1, -h));
    } else {
        // A cell height: find the em size whose ascent + descent comes closest.
        f.setPixelSize(std::max<LONG>(1, h));
        QFontMetrics m(f);
        int cell = m.ascent() + m.descent();
        // The trial font shows how cell and em relate, and the size is scaled by that ratio. For h
        // = 20 and a trial cell of 24, 20 * 20 / 24 rounds to 17.
        if (cell > 0)
            f.setPixelSize(std::max<int>(1, int(std::lround(double(h) * h / cell))));
    }
    // The height as asked for is stored, not the default put in for 0, so the next request with 0
    // matches the cache.
    fo->cachedHeight = deviceHeight;
    fo->cachedFont = f;
    fo->cachedMetrics.emplace(f);
    fo->ascent = fo->cachedMetrics->ascent();
    fo->descent = fo->cachedMetrics->descent();
    // Advances, glyphs and labels belong to the old size. lastRun points into this store, so it
    // must be reset along with it, and the byte count covers labels that are now gone.
    fo->runs.clear();
    fo->lastRun = nullptr;
    fo->labelBytes = 0;
    return f;
}

namespace {

constexpr std::size_t maxCachedRuns = 16384;

// The text's entry; a new text may first empty a full cache, so a reference taken earlier
// stays good only while the texts asked for are already in it.
FontObject::TextRun& runOf(FontObject* fo, std::string_view text)
{
    // Measuring a text and then drawing it asks for the same entry in a row; this answers without
    // a search.
    if (fo->lastRun && fo->lastText == text)
        return *fo->lastRun;
    auto it = fo->runs.find(text);
    if (it == fo->runs.end()) {
        // Clearing leaves lastRun pointing at an entry that is gone. It is set again below, before
        // anything reads it.
        if (fo->runs.size() >= maxCachedRuns) {
            fo->runs.clear();
            fo->labelBytes = 0;
        }
        it = fo->runs.try_emplace(std::string(text)).first;
    }
    fo->lastText = it->first;
    fo->lastRun = &it->second;
    return it->second;
}

int advanceOf(FontObject* fo, std::string_view text)
{
    FontObject::TextRun& run = runOf(fo, text);
    // A negative advance marks a text not measured yet; 0 is a valid width and could not serve as
    // the mark.
    if (run.advance < 0)
        run.advance = fo->cachedMetrics->horizontalAdvance(
            QString::fromUtf8(text.data(), qsizetype(text.size())));
    return run.advance;
}

// The shaped glyphs of a single line, laid out once.
const FontObject::TextRun& glyphsOf(FontObject* fo, const QFont& f, std::string_view text)
{
    FontObject::TextRun& run = runOf(fo, text);
    // A flag of its own is needed because a text may shape to no glyphs, which would look the same
    // as one not yet shaped.
    if (!run.shaped) {
        QTextLayout layout(QString::fromUtf8(text.data(), qsizetype(text.size())), f);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
        run.glyphs = layout.glyphRuns();
        run.ascent = line.isValid() ? line.ascent() : 0;
        // The ink is relative to the top left of the layout. extTextOutGeneral moves it to the
        // drawing position to see whether a glyph reaches outside the rectangle.
        for (const QGlyphRun& g : run.glyphs)
            run.ink |= g.boundingRect();
        run.shaped = true;
    }
    return run;
}

// Labels of one font together hold at most this many bytes of pixels; past it they all go.
constexpr std::size_t maxLabelBytes = 8u << 20;

} // namespace

QFont Canvas::deviceFont() const
{
    return resolvedFont()->cachedFont;
}

// Brings the font object in line with the current scale before handing it out, so callers can use
// its cached font, metrics, ascent and descent right away. At a vertical scale of 1.5, an lfHeight
// of -12 asks for -18.
FontObject* Canvas::resolvedFont() const
{
    FontObject* fo = font();
    // In pixel units the scale is 1 and the height needs no rounding (a library call, made for
    // every text a pass measures or draws).
    LONG h = m_state.mapMode == MM_TEXT ? fo->logFont.lfHeight
                                        : std::lround(fo->logFont.lfHeight * std::abs(scaleY()));
    // resolveFont makes the same test, but returns a font by value; checking here spares that copy
    // when nothing changed.
    if (!fo->cachedMetrics || fo->cachedHeight != h)
        resolveFont(fo, h);
    return fo;
}

bool Canvas::getTextMetrics(TEXTMETRIC* tm) const
{
    if (!tm)
        return false;
    // This call also makes sure that cachedMetrics is filled for the present scale, which the next
    // line relies on.
    QFont f = deviceFont();
    const QFontMetrics& m = *font()->cachedMetrics;
    double s = std::abs(scaleY());
    // Metrics are in device pixels and are divided by the scale to become logical units: 15 pixels
    // at a scale of 1.5 give 10.
    auto logical = [s](int v) { return LONG(std::lround(v / s)); };
    tm->tmAscent = logical(m.ascent());
    tm->tmDescent = logical(m.descent());
    // The sum is rounded once, so it can differ from tmAscent + tmDescent. At a scale of 1.5, 10
    // and 4 pixels give 7 and 3, but their sum of 14 gives 9.
    tm->tmHeight = logical(m.ascent() + m.descent());
    // Internal leading is the part of the cell beyond the em size, held at zero when the cell is
    // the smaller one.
    tm->tmInternalLeading = logical(std::max(0, m.ascent() + m.descent() - f.pixelSize()));
    tm->tmExternalLeading = logical(std::max(0, m.leading()));
    tm->tmAveCharWidth = logical(m.averageCharWidth());
    tm->tmMaxCharWidth = logical(m.maxWidth());
    const LOGFONT& lf = font()->logFont;
    tm->tmWeight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    tm->tmCharSet = lf.lfCharSet;
    return true;
}

bool Canvas::getTextExtentPoint32(std::string_view text, SIZE* size) const
{
    if (!size)
        return false;
    FontObject* fo = resolvedFont();
    // An empty text has no width but still reports the height of a line.
    int w = text.empty() ? 0 : advanceOf(fo, text);
    if (m_state.mapMode == MM_TEXT) { // whole pixels: nothing to round
        size->cx = w;
        size->cy = fo->ascent + fo->descent;
        return true;
    }
    size->cx = LONG(std::lround(w / std::abs(scaleX())));
    size->cy = LONG(std::lround((fo->ascent + fo->descent) / std::abs(scaleY())));
    return true;
}

void Canvas::drawTextLine(QPainter* p, const QFont& f, double x, double baseline,
                          const QString& text, int underlineAt)
{
    p->setFont(f);
    p->setPen(qcolor(m_state.textColor));
    p->drawText(QPointF(x, baseline), text);
    // An index of -1 means no underline. The mark starts after the width of the text before it,
    // and is at least one pixel thick and one below the baseline.
    if (underlineAt >= 0 && underlineAt < text.size()) {
        const QFontMetrics& m = *font()->cachedMetrics;
        double x0 = x + m.horizontalAdvance(text.left(underlineAt));
        double w = m.horizontalAdvance(text.at(underlineAt));
        double y = baseline + std::max(1, m.underlinePos());
        p->fillRect(QRectF(x0, y, w, std::max(1, m.lineWidth())), qcolor(m_state.textColor));
    }
}

bool Canvas::extTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text)
{
    // Nodes are drawn as dozens of opaque strips each: while the canvas writes the pixels
    // itself (the painter is active on its image), an empty opaque text in pixel units goes
    // straight to the fill, with the same rectangle the general road below works out.
    if (text.empty() && m_direct && rect && (options & ETO_OPAQUE) && m_state.mapMode == MM_TEXT) {
        // In pixel units a point moves only by the two origins: with a window origin of 100 and a
        // viewport origin of 0, x = 130 lands on 30. Taking min and max turns an inverted
        // rectangle upright, and an empty one draws nothing yet succeeds.
        const int dx = m_state.viewportOrg.x - m_state.windowOrg.x;
        const int dy = m_state.viewportOrg.y - m_state.windowOrg.y;
        const int l = std::min(rect->left, rect->right) + dx;
        const int r = std::max(rect->left, rect->right) + dx;
        const int t = std::min(rect->top, rect->bottom) + dy;
        const int b = std::max(rect->top, rect->bottom) + dy;
        if (l < r && t < b)
            fillBox(l, t, r, b, m_state.bkColor);
        return true;
    }
    return extTextOutGeneral(x, y, options, rect, text);
}

// Three roads lead through here: an empty text just fills its rectangle, a plain text on its own
// opaque rectangle is copied from a cached label, and the rest is drawn glyph by glyph on the
// painter.
bool Canvas::extTextOutGeneral(int x, int y, UINT options, const RECT* rect, std::string_view text)
{
    if (!begun())
        return false;
    QRect clip;
    if (rect)
        clip = toDeviceRect(rect->left, rect->top, rect->right, rect->bottom);
    const bool opaque = rect && (options & ETO_OPAQUE) && !clip.isEmpty();
    if (text.empty()) {
        if (opaque && !fillSolid(clip, m_state.bkColor)) {
            QPainter* p = painter();
            applyRop(p, R2_COPYPEN);
            p->fillRect(clip, qcolor(m_state.bkColor));
        }
        return true;
    }
    FontObject* fo = resolvedFont();
    const QFont& f = fo->cachedFont;
    QPointF at = toDevice(x, y);
    double width = advanceOf(fo, text);
    double left = at.x();
    UINT align = m_state.textAlign;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so it has to be compared whole and tested
    // first; otherwise centred text would be taken for right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (align & TA_RIGHT)
        left -= width;
    // By default y is the top of the cell. TA_BASELINE (24) contains TA_BOTTOM (8), hence the same
    // order of tests as above.
    double baseline = at.y() + fo->ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        baseline = at.y();
    else if (align & TA_BOTTOM)
        baseline = at.y() - fo->descent;
    QRectF cell(left, baseline - fo->ascent, width, fo->ascent + fo->descent);
    // A cell wholly inside the rectangle needs no clip, which saves setting and resetting one.
    bool clipped = rect && (options & ETO_CLIPPED) && !clip.contains(cell.toAlignedRect());
    if (clipped && clip.isEmpty())
        return true;
    // Underlined and struck-out fonts are drawn by drawText, not from cached glyph runs, and stay
    // out of the label cache.
    const bool plain = !f.underline() && !f.strikeOut();
    if (opaque && plain && directPixels()) {
        // A label on its own opaque rectangle looks the same wherever it is drawn: render it
        // once and copy its pixels after. The copy is the whole drawing when the text is
        // clipped to the rectangle (a glyph's overhang past its cell is cut off, as the
        // system's clipping does), or when nothing of it falls outside.
        bool inside = (options & ETO_CLIPPED) != 0;
        if (!inside) {
            const FontObject::TextRun& shaped = glyphsOf(fo, f, text);
            QRect ink = shaped.ink.translated(left, baseline - shaped.ascent)
                            .toAlignedRect()
                            .adjusted(-1, -1, 1, 1); // antialiased edges
            // With an opaque background mode the cell behind the text is painted too, so it must
            // also lie inside the rectangle for the label to be the whole drawing.
            inside = clip.contains(ink) &&
                     (m_state.bkMode != OPAQUE || clip.contains(cell.toAlignedRect()));
        }
        if (inside) {
            // The text's position is passed relative to the rectangle's corner, so a label fits
            // wherever that offset recurs: left 10.5 in a rectangle from 8 gives 2.5. The returned
            // reference points into the cache, so it is used at once.
            const QImage& label =
                labelOf(fo, text, clip.size(), left - clip.x(), baseline - clip.y());
            blit(label, clip.topLeft());
            return true;
        }
    }
    const bool filled = opaque && fillSolid(clip, m_state.bkColor);
    QPainter* p = painter(); // gathered writes, the fill among them, go in before the glyphs
    applyRop(p, R2_COPYPEN);
    // This hint governs the edges of shapes, here the background fills; Qt has a separate one for
    // text.
    if (p->testRenderHint(QPainter::Antialiasing))
        p->setRenderHint(QPainter::Antialiasing, false);
    if (opaque && !filled)
        p->fillRect(clip, qcolor(m_state.bkColor));
    if (clipped) {
        // The canvas keeps no clip of its own between calls, so resetting it afterwards
        // restores the state without the cost of a full save and restore.
        p->setClipRect(clip);
    }
    drawTextAt(p, fo, text, left, baseline, cell);
    if (clipped)
        resetClip();
    return true;
}

// Draws one line for both extTextOutGeneral and labelOf. Sharing the code is what makes a cached
// label match a text drawn directly, so a change here must hold for both painters.
void Canvas::drawTextAt(QPainter* p, FontObject* fo, std::string_view text, double left,
                        double baseline, const QRectF& cell)
{
    if (m_state.bkMode == OPAQUE)
        p->fillRect(cell, qcolor(m_state.bkColor));
    const QFont& f = fo->cachedFont;
    if (f.underline() || f.strikeOut()) {
        // The font brings its own underline, so no single character is marked.
        drawTextLine(p, f, left, baseline, QString::fromUtf8(text.data(), qsizetype(text.size())),
                     -1);
    } else {
        // Shaped once per font and text; the glyph positions are those drawText would use.
        QColor ink = qcolor(m_state.textColor);
        if (p->pen() != QPen(ink))
            p->setPen(ink);
        // Glyph runs are placed from the top of the layout, not from the baseline: with a baseline
        // of 30 and a shaped ascent of 12 they go to y = 18.
        const FontObject::TextRun& shaped = glyphsOf(fo, f, text);
        for (const QGlyphRun& run : shaped.glyphs)
            p->drawGlyphRun(QPointF(left, baseline - shaped.ascent), run);
    }
}

// Finds or renders the picture of a text on its background. A later call may empty the label
// cache, so the reference must be used before another label is asked for.
const QImage& Canvas::labelOf(FontObject* fo, std::string_view text, QSize size, double textX,
                              double baseline)
{
    const COLORREF ink = rgbOf(m_state.textColor), paper = rgbOf(m_state.bkColor);
    const int format = int(m_image->format());
    {
        FontObject::TextRun& run = runOf(fo, text);
        // Each input that changes the pixels is compared, the fractional text position among them.
        // The search starts with the label added last.
        for (auto it = run.labels.rbegin(); it != run.labels.rend(); ++it)
            if (it->width == size.width() && it->height == size.height() &&
                it->textX == textX && it->baseline == baseline && it->ink == ink &&
                it->paper == paper && it->bkMode == m_state.bkMode && it->format == format)
                return it->image;
    }
    // The size is counted at four bytes a pixel: a label of 200 by 20 takes 16,000 bytes, so about
    // 524 of them fit under the limit.
    const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
    if (fo->labelBytes + bytes > maxLabelBytes) {
        // Just the pictures go; advances and shaped glyphs stay, so the texts need not be measured
        // or shaped again. The clearing must come before the new label is added, or it would be
        // lost too.
        for (auto& [key, r] : fo->runs)
            r.labels.clear();
        fo->labelBytes = 0;
    }
    // Drawn as the painter draws on the target: the same opaque fill, the same glyph runs at
    // the same fractions of a pixel, moved by whole pixels only.
    QImage image(size, m_image->format());
    image.fill(qcolor(paper));
    {
        QPainter lp(&image);
        lp.setRenderHint(QPainter::Antialiasing, false);
        QRectF cell(textX, baseline - fo->ascent, advanceOf(fo, text), fo->ascent + fo->descent);
        drawTextAt(&lp, fo, text, textX, baseline, cell);
    }
    fo->labelBytes += bytes;
    // The lookup at the top already entered this text, so the lookups made while drawing could not
    // empty the store and the byte count still holds.
    FontObject::TextRun& run = runOf(fo, text);
    run.labels.push_back(FontObject::Label{size.width(), size.height(), textX, baseline, ink,
                                           paper, m_state.bkMode, format, std::move(image)});
    return run.labels.back().image;
}

void Canvas::blit(const QImage& image, QPoint at)
{
    // The target is cut to the image, while the uncut position is passed on as well, since the two
    // together tell which part of the source to copy.
    QRect target = QRect(at, image.size()) & QRect(0, 0, m_image->width(), m_image->height());
    if (target.isEmpty() || !begun())
        return;
    if (m_bands) {
        m_bands->copy(image, at, target);
        return;
    }
    // QRect's right() and bottom() name the last pixel inside, so one is added for the end: left
    // 10 and width 5 give right() 14 and an end of 15.
    detail::copyPixels(m_bits, m_stride, image, at, target.left(), target.top(), target.right() + 1,
                       target.bottom() + 1);
}

namespace {

// Removes "&" prefixes: "&&" is "&", "&x" is x with its index noted for the underline.
QString stripPrefixes(const QString& s, int* underlineAt)
{
    QString out;
    out.reserve(s.size());
    *underlineAt = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The index noted is that in the output, and a later prefix replaces an earlier one.
        // "A&&B&C" becomes "A&BC" with index 3.
        if (s[i] == u'&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != u'&')
                *underlineAt = int(out.size());
        } else if (s[i] == u'&') {
            // A lone "&" at the very end has nothing to mark and is dropped.
            continue;
        }
        out += s[i];
    }
    return out;
}

QString expandTabs(const QString& s, int tabWidthChars)
{
    QString out;
    for (QChar c : s) {
        if (c == u'\t') {
            // Fills up to the next multiple of the tab width: after two characters a width of 8
            // adds six spaces, and after eight it adds a full eight.
            int n = tabWidthChars - int(out.size() % tabWidthChars);
            out += QString(n, u' ');
        } else {
            out += c;
        }
    }
    return out;
}

QString elide(const QFontMetrics& m, const QString& s, int width)
{
    if (m.horizontalAdvance(s) <= width)
        return s;
    const QString dots = QStringLiteral("...");
    // Characters are taken off the end one at a time until the rest fits with the dots. If nothing
    // fits, the dots alone are returned, even when they are wider than the room.
    for (qsizetype n = s.size(); n > 0; --n) {
        QString t = s.left(n - 1) + dots;
        if (m.horizontalAdvance(t) <= width)
            return t;
    }
    return dots;
}

} // namespace

// Lays the text out in device pixels and returns its height in logical units. With DT_CALCRECT it
// sizes the rectangle and stops before drawing.
int Canvas::drawText(std::string_view text, RECT* rect, UINT format)
{
    if (!rect)
        return 0;
    QFont f = deviceFont();
    const QFontMetrics& m = *font()->cachedMetrics;
    QRect box = toDeviceRect(rect->left, rect->top, rect->right, rect->bottom);
    // The vertical test applies to MM_TEXT alone, because in modes where y grows upwards a bottom
    // below the top is the normal case.
    if (rect->right < rect->left || (m_state.mapMode == MM_TEXT && rect->bottom < rect->top))
        box = QRect(toDeviceRounded(rect->left, rect->top), QSize(0, 0)); // inverted: no room
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    int underlineAt = -1;
    if (!(format & DT_NOPREFIX))
        s = stripPrefixes(s, &underlineAt);
    if (format & DT_EXPANDTABS)
        s = expandTabs(s, 8);

    // Lines: one for DT_SINGLELINE, else split at line ends and, with DT_WORDBREAK, at spaces.
    struct Line {
        QString text;
        // Index of the underlined character within this line, or -1.
        int underline;
    };
    std::vector<Line> lines;
    if (format & DT_SINGLELINE) {
        lines.push_back({s, underlineAt});
    } else {
        QString norm = s;
        // The pairs have to be replaced before single returns, or each "\r\n" would count as two
        // line ends.
        norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        norm.replace(u'\r', u'\n');
        qsizetype offset = 0;
        for (const QString& para : norm.split(u'\n')) {
            auto push = [&](const QString& t, qsizetype start) {
                // Turns an index into the whole text into one within the line: a line starting at
                // 6 with the mark at 8 gets 2, and lines without the mark get -1.
                int u = underlineAt >= start && underlineAt < start + t.size()
                            ? int(underlineAt - start)
                            : -1;
                lines.push_back({t, u});
            };
            if (!(format & DT_WORDBREAK) || m.horizontalAdvance(para) <= box.width()) {
                push(para, offset);
            } else {
                QString current;
                qsizetype currentStart = offset;
                qsizetype pos = offset;
                for (const QString& word : para.split(u' ')) {
                    QString candidate = current.isEmpty() ? word : current + u' ' + word;
                    // Words are added while the line still fits. A word wider than the box is kept
                    // whole on a line of its own, as an empty line accepts whatever comes first.
                    if (!current.isEmpty() && m.horizontalAdvance(candidate) > box.width()) {
                        push(current, currentStart);
                        current = word;
                        currentStart = pos;
                    } else {
                        current = candidate;
                    }
                    // Moves past the word and the space that split() removed. For "one two three"
                    // the words start at 0, 4 and 8, so a break before the last gives its line the
                    // start 8.
                    pos += word.size() + 1;
                }
                push(current, currentStart);
            }
            offset += para.size() + 1;
        }
    }
    int lineHeight = m.ascent() + m.descent();
    int textHeight = lineHeight * int(lines.size());
    int widest = 0;
    for (Line& l : lines) {
        // Shortening comes before measuring, so DT_CALCRECT reports the width of the text as it
        // would be shown.
        if (format & DT_END_ELLIPSIS)
            l.text = elide(m, l.text, box.width());
        widest = std::max(widest, m.horizontalAdvance(l.text));
    }
    double s_y = std::abs(scaleY());
    int logicalHeight = int(std::lround(textHeight / s_y));
    if (format & DT_CALCRECT) {
        rect->right = rect->left + LONG(std::lround(widest / std::abs(scaleX())));
        // Outside MM_TEXT y is taken to grow upwards, so the bottom lies below the top by
        // subtraction: a top of 0 and a height of 30 give -30.
        rect->bottom = rect->top + (m_state.mapMode == MM_TEXT ? logicalHeight : -logicalHeight);
        return logicalHeight;
    }
    QPainter* p = painter();
    if (!p)
        return 0;
    double top = box.top();
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = box.top() + (box.height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = box.bottom() + 1 - lineHeight;
    }
    // The mode is set on the painter directly, so m_composition no longer describes it and is
    // reset to -1 on both ways out below.
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setRenderHint(QPainter::Antialiasing, false);
    bool clip = !(format & DT_NOCLIP);
    if (clip) {
        // With clipping on, an empty box would show nothing; the height is still returned, as
        // callers may use it for layout.
        if (box.isEmpty()) {
            m_composition = -1;
            return logicalHeight;
        }
        p->save();
        p->setClipRect(box);
    }
    for (const Line& l : lines) {
        int w = m.horizontalAdvance(l.text);
        double x = box.left();
        // A line wider than the box gets a negative offset and sticks out on both sides: a width
        // of 120 in a box of 100 starts 10 pixels left of it.
        if (format & DT_CENTER)
            x = box.left() + (box.width() - w) / 2;
        else if (format & DT_RIGHT)
            x = box.left() + box.width() - w;
        if (m_state.bkMode == OPAQUE)
            p->fillRect(QRectF(x, top, w, lineHeight), qcolor(m_state.bkColor));
        drawTextLine(p, f, x, top + m.ascent(), l.text, l.underline);
        top += lineHeight;
    }
    if (clip)
        p->restore();
    m_composition = -1;
    return logicalHeight;
}

} // namespace plat::gdi
