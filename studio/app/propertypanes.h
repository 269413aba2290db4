// SPDX-License-Identifier: MIT
// The main frame's three property panes: Node Properties (the selected nodes' texts, quantity,
// colours and images), Global Properties (the whole tree's font, modes, colours, stretch and base
// URL) and Caption Properties (the caption's text, font and colour). Each sends every change the
// user makes at once to the document's undoable setters; one gesture (typing while an edit keeps
// the focus, one drag of the slider or over a pop-up's cells) is one undo step.
//
//   auto* node = new qm::panes::CNodePropertiesPane;          // hosted by a cdxCDynamicBar
//   node->SetDocument(doc);                                  // refreshes
//   doc->SetCurrentNode(...);  node->Refresh();             // the frame's UpdatePanes(1)
#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QString>

#include "platform/gdi/gdi.h"
#include "platform/ui/messages.h"
#include "studio/app/docproperties.h"
#include "studio/panes/dynamicdialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QObject;
class QSlider;

namespace plat::gdi {
class FontSource;
}

namespace qm::studio {
class CQuillmapDoc;
}

namespace qm::panes {

class CColorButton;
class CImageButton;
class FontNameCombo;
class FontSizeCombo;
class NotifyEdit;

// The node pane's Go: `url` joined to the document's `base` content URL. A URL with a scheme
// (or "www.", "///") and any URL under an empty base stay as they are; otherwise exactly one
// "/" joins the two.
QString joinContentUrl(const QString& base, const QString& url);

class CNodePropertiesPane : public cdxCDynamicBarDlg, public plat::ui::Window {
public:
    explicit CNodePropertiesPane(QWidget* parent = nullptr);
    ~CNodePropertiesPane() override;

    // Stores `document` (not owned; null: none) and refreshes when it differs from the one held.
    void SetDocument(qm::studio::CQuillmapDoc* document);
    qm::studio::CQuillmapDoc* document() const { return m_doc; }
    // Fills every control from the selected nodes' merged properties.
    void Refresh();

    // The four edits (1046 text, 1161 tooltip, 1162 URL, 1067 quantity), the colour buttons
    // (1174, 1175, 1173, 1181) and the image buttons (1176 icon, 1177 thumbnail); null for
    // another id.
    NotifyEdit* edit(int id) const;
    CColorButton* colorButton(int id) const;
    CImageButton* imageButton(int id) const;
    // Where Go sends its URL (tests); an empty function restores the application's opener.
    void setLinkOpener(std::function<void(const QString&)> opener) { m_open = std::move(opener); }

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool onInitDialog() override;
    QWidget* createCustomControl(const plat::appfw::DialogControl& control,
                                 QWidget* parent) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged(int id);
    void quantityChanged();
    void go();
    void colorChosen(int id, COLORREF colour, bool newChoice);
    void imageChosen(int id, bool newChoice, bool fromFile, const QString& name);
    bool canEditNodes() const;

    qm::studio::CQuillmapDoc* m_doc = nullptr;
    long m_count = 0;
    int m_continue = 0;
    std::array<NotifyEdit*, 4> m_edits{};
    std::array<CColorButton*, 4> m_colors{};
    std::array<CImageButton*, 2> m_images{};
    std::function<void(const QString&)> m_open;
};

// The font part the global and caption panes share: face list 1186, size list 1187 and the
// Italic, Bold and Underline boxes 1190-1192.
class PaneFontControls {
public:
    PaneFontControls() = default;
    ~PaneFontControls();
    PaneFontControls(const PaneFontControls&) = delete;
    PaneFontControls& operator=(const PaneFontControls&) = delete;

    // Over the dialog's controls; `notANumberId` is the message for a size that is no number.
    void attach(cdxCDynamicDialog& dialog, unsigned notANumberId,
                const plat::gdi::FontSource* source);
    // Calls `set` for every choice the user makes in the lists and boxes (not the refresh's);
    // a face chosen while `active` answers true first refills the sizes. Once, after attach.
    void connectChanges(QObject* context, std::function<bool()> active, std::function<void()> set);
    // Shows `font`: the faces refilled, the face of its exact name (else the first that begins
    // with it), the face's sizes with the font's size selected (added in order when the list
    // lacks it), the three boxes.
    void show(const qm::studio::FontAttributes& font);
    // Empties the lists and clears the boxes.
    void clear();
    // The face changed: the sizes refilled, the same size kept when the face has it, else the
    // first.
    void faceChanged();
    // What the controls say, with the last valid size; nothing when no face is selected.
    std::optional<qm::studio::FontAttributes> chosen() const;

    QComboBox* faces() const;
    QComboBox* sizes() const;
    QCheckBox* box(int id) const;

private:
    // Reads the size shown; a size that is no number or outside 1 to 1638 points shows its
    // message, and the last valid size stays.
    void checkSize();
    void selectSize(long twips);

    cdxCDynamicDialog* m_dialog = nullptr;
    FontNameCombo* m_faces = nullptr;
    FontSizeCombo* m_sizes = nullptr;
    unsigned m_notANumberId = 0;
    long m_lastValid = -1;
    bool m_strikethrough = false;
};

class GlobalPropertiesPane : public cdxCDynamicBarDlg, public plat::ui::Window {
public:
    explicit GlobalPropertiesPane(QWidget* parent = nullptr);
    ~GlobalPropertiesPane() override;

    void SetDocument(qm::studio::CQuillmapDoc* document);
    qm::studio::CQuillmapDoc* document() const { return m_doc; }
    void Refresh();
    // The fonts the face and size lists read (null: the installed ones); refreshes. Must
    // outlive the pane.
    void setFontSource(const plat::gdi::FontSource* source);

    PaneFontControls& fontControls() { return m_font; }
    CColorButton* colorButton(int id) const;
    QSlider* slider() const;

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool onInitDialog() override;
    QWidget* createCustomControl(const plat::appfw::DialogControl& control,
                                 QWidget* parent) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFont();
    void listChosen(int id, int index);
    void sliderAction(int action);
    void setStretch();

    qm::studio::CQuillmapDoc* m_doc = nullptr;
    bool m_refreshing = false;
    int m_continue = 0;
    bool m_newDrag = true;
    PaneFontControls m_font;
    const plat::gdi::FontSource* m_source = nullptr;
    CColorButton* m_highlight = nullptr;
    CColorButton* m_background = nullptr;
};

class CaptionPropertiesPane : public cdxCDynamicBarDlg, public plat::ui::Window {
public:
    explicit CaptionPropertiesPane(QWidget* parent = nullptr);
    ~CaptionPropertiesPane() override;

    void SetDocument(qm::studio::CQuillmapDoc* document);
    qm::studio::CQuillmapDoc* document() const { return m_doc; }
    void Refresh();
    void setFontSource(const plat::gdi::FontSource* source);

    PaneFontControls& fontControls() { return m_font; }
    CColorButton* colorButton() const { return m_color; }
    QLineEdit* textEdit() const;

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool onInitDialog() override;
    QWidget* createCustomControl(const plat::appfw::DialogControl& control,
                                 QWidget* parent) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A close request hides the pane's bar; the pane keeps its state.
    void closeEvent(QCloseEvent* event) override;

private:
    void setFont();

    qm::studio::CQuillmapDoc* m_doc = nullptr;
    bool m_refreshing = false;
    int m_continue = 0;
    PaneFontControls m_font;
    const plat::gdi::FontSource* m_source = nullptr;
    CColorButton* m_color = nullptr;
};

} // namespace qm::panes
