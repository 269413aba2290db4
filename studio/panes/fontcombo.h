// SPDX-License-Identifier: MIT
// The panes' font combos over a dialog's combo boxes: the installed faces by script, and the
// sizes of a face with the conversions between size texts and twentieths of a point (twips).
//
//   auto* faces = new qm::panes::FontNameCombo(qobject_cast<QComboBox*>(dialog.item(1150)));
//   auto* sizes = new qm::panes::FontSizeCombo(qobject_cast<QComboBox*>(dialog.item(1151)));
//   faces->Fill(0, DEFAULT_CHARSET);                     // the screen's faces
//   faces->SelectFace(QStringLiteral("Liberation Sans"), DEFAULT_CHARSET);
//   sizes->Fill(0, faces->currentEntry());
//   sizes->SetTwips(240);                                  // shows "12"
//   long twips = sizes->GetTwips();                        // -1 empty, -2 not a number
//
// Both combos open their list on Up or Down (without Alt or Ctrl) instead of changing the
// selection.
#pragma once

#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/gdi/fontsource.h"

class QComboBox;

namespace qm::panes {

// Sizes the panes accept, in twips (1 to 1638 points).
inline constexpr long kMinTwips = 20;
inline constexpr long kMaxTwips = 32760;

// One item of the face list.
struct FontEntry {
    QString face;
    QString script;
    BYTE charSet = 0;
    BYTE pitchAndFamily = 0;
    DWORD kind = 0;
};

class FontNameCombo : public QObject {
public:
    // Over `combo` (the object is its child); `source` null reads the installed fonts. The
    // source must outlive the object.
    explicit FontNameCombo(QComboBox* combo, const plat::gdi::FontSource* source = nullptr);
    ~FontNameCombo() override;

    QComboBox* combo() const { return m_combo; }
    // Fills the list with the faces of `device` (0: the screen, whose bitmap faces are left
    // out) in `charSet` (DEFAULT_CHARSET: all). A face listed in several scripts reads
    // "face (script)". Then selects the first item that begins with the text shown before, or
    // shows that text.
    void Fill(HDC device, BYTE charSet);
    // Selects the first item of face `name` in `charSet` (any with DEFAULT_CHARSET), else the
    // item whose text is `name`, else shows `name` as the text.
    void SelectFace(const QString& name, BYTE charSet);
    // The entry of item `index`; null out of range. The combo keeps it until it is filled again.
    const FontEntry* entry(int index) const;
    const FontEntry* currentEntry() const;

private:
    QPointer<QComboBox> m_combo;
    const plat::gdi::FontSource* m_source;
    std::vector<std::unique_ptr<FontEntry>> m_entries;
};

class FontSizeCombo : public QObject {
public:
    explicit FontSizeCombo(QComboBox* combo, const plat::gdi::FontSource* source = nullptr);

    QComboBox* combo() const { return m_combo; }
    // Fills the list with the sizes of `entry`'s face on `device` (0: the screen, 96 dpi): a
    // bitmap face's sizes in ascending order, a scalable face's standard sizes 8 to 72. A null
    // entry leaves the list empty.
    void Fill(HDC device, const FontEntry* entry);
    // The size shown, in twips: -1 for an empty text, -2 for one that is not a decimal number
    // ([+-]digits[.digits], blanks and tabs around it allowed), 0 for a negative one, else the
    // number times 20 cut to a whole number (at most 0x7FFFFFFF).
    long GetTwips() const;
    // Shows `twips` (selecting the item of that text, when there is one) unless GetTwips already
    // answers it, and keeps it as the last valid size.
    void SetTwips(long twips);
    long lastValidTwips() const { return m_lastTwips; }
    int pixelsPerInch() const { return m_dpi; }

    // The text of a size: whole or half points ("12", "10.5"); empty for a negative size.
    static QString sizeText(long twips);
    // A text read as GetTwips reads the combo's.
    static long parseTwips(const QString& text);

private:
    QPointer<QComboBox> m_combo;
    const plat::gdi::FontSource* m_source;
    int m_dpi = 96;
    long m_lastTwips = -1;
};

} // namespace qm::panes
