// SPDX-License-Identifier: MIT
#include "platform/ole/stdpages.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include "platform/com/classfactory.h"
#include "platform/com/dispatchtable.h"
#include "platform/com/object.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/color.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/picture.h"
#include "platform/ole/dialogs.h"
#include "platform/ole/font.h"
#include "platform/ole/pagebase.h"
#include "platform/text/numbers.h"

namespace plat::ole {

namespace {

using com::Bstr;
using com::ComPtr;
using com::Variant;

// One fallback entry: the dispatch identifier used to probe and access the property, and the name
// the list shows for it.
struct StockProperty {
    DISPID dispid;
    const char16_t* name;
};

// What a page shows for an object that does not say which properties are the page's.
constexpr StockProperty kStockColours[] = {
    {-501, u"BackColor"}, {-513, u"ForeColor"}, {-510, u"FillColor"}, {-503, u"BorderColor"}};
constexpr StockProperty kStockFonts[] = {{-512, u"Font"}};
constexpr StockProperty kStockPictures[] = {{-522, u"MouseIcon"}, {-523, u"Picture"}};

QString toQString(const Bstr& s)
{
    return QString::fromStdU16String(std::u16string(s.view()));
}

// The length is passed along, so the text is not cut at an embedded null character. The cast only
// changes the type of the 16-bit units.
Bstr toBstr(const QString& s)
{
    return Bstr(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), s.size()));
}

// Reads one property through IDispatch. An object without that interface gives E_NOINTERFACE,
// which pagedProperties() takes as not having the property.
HRESULT getProperty(IUnknown* object, DISPID dispid, Variant* value)
{
    ComPtr<IDispatch> dispatch = ComPtr<IUnknown>(object).as<IDispatch>();
    if (!dispatch)
        return E_NOINTERFACE;
    return com::callDispatch(dispatch.get(), dispid, DISPATCH_PROPERTYGET, {}, value);
}

// Puts an object value by reference where the property takes one, else by value; a plain value
// by value. Errors stay in the thread's error information for the page's error box.
HRESULT putProperty(IUnknown* object, DISPID dispid, const Variant& value, bool byReference)
{
    ComPtr<IDispatch> dispatch = ComPtr<IUnknown>(object).as<IDispatch>();
    if (!dispatch)
        return E_NOINTERFACE;
    const WORD first = byReference ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
    HRESULT h = com::callDispatch(dispatch.get(), dispid, first, {value});
    // Only a missing member leads to the second try, and only for object values. A picture goes
    // out as PROPERTYPUTREF and then, if the object has no such member, as PROPERTYPUT; a font
    // takes the opposite order. Any other error, such as a refused value, is returned at once so
    // that a rejected write is not repeated.
    if (h == DISP_E_MEMBERNOTFOUND && value.vt == VT_DISPATCH) {
        const WORD second = byReference ? DISPATCH_PROPERTYPUT : DISPATCH_PROPERTYPUTREF;
        h = com::callDispatch(dispatch.get(), dispid, second, {value});
    }
    return h;
}

// The properties of `page` that `object` has: its property map's, else the stock ones it
// answers.
std::vector<PAGEDPROPERTY> pagedProperties(IUnknown* object, REFCLSID page,
                                           std::span<const StockProperty> stock)
{
    std::vector<PAGEDPROPERTY> found;
    ComPtr<IUnknown> o(object);
    if (auto map = o.as<IPagedProperties>()) {
        // S_FALSE counts as success too, so a map that gives this page nothing leaves the list
        // empty and the stock properties are not tried.
        if (SUCCEEDED(map->GetPageProperties(page, &found)))
            return found;
        // The failed call may have left entries behind, and they must not mix with the stock ones.
        found.clear();
    }
    // Probes by reading: a stock property is listed when the object answers its value, under the
    // name from the table. An object that answers only -501 and -513 gets BackColor and ForeColor.
    for (const StockProperty& s : stock) {
        Variant v;
        if (SUCCEEDED(getProperty(object, s.dispid, &v)))
            found.push_back({s.dispid, Bstr(s.name)});
    }
    return found;
}

// The shared half of the three pages: the list of properties on the left, an editor for the
// selected one on the right, and a pending value per property that Apply writes when it changed.
class StockPage : public PropertyPageBase {
protected:
    // Which page this is: its class, the stock properties of its kind and its title.
    void setKind(const CLSID& clsid, std::span<const StockProperty> stock, const char16_t* title)
    {
        // The span and the title are kept as pointers, not copied, so they must outlive the page;
        // the constructors below pass constant tables and literals.
        m_clsid = clsid;
        m_stock = stock;
        m_title = title;
    }

    // The size is 250 by 110 dialog units turned into pixels. The controls that build() and the
    // editors place are measured in the same units and have to fit inside it.
    void describe(PROPPAGEINFO* info) override
    {
        info->pszTitle = Bstr(m_title);
        const QRect r = dialogRect(0, 0, 250, 110);
        info->size = SIZE{r.width(), r.height()};
    }

    // Builds the list first and the editor second. The connection has `page` as its context, so it
    // ends with the widget even though this object may live on and be activated again.
    void build(QWidget* page) override
    {
        auto* label = new QLabel(QStringLiteral("&Properties:"), page);
        label->setGeometry(dialogRect(7, 7, 80, 9));
        m_list = new QListWidget(page);
        m_list->setObjectName(QStringLiteral("properties"));
        m_list->setGeometry(dialogRect(7, 18, 80, 86));
        // Makes the label's Alt+P mnemonic move the focus to the list.
        label->setBuddy(m_list);
        QObject::connect(m_list, &QListWidget::currentRowChanged, page, [this](int row) {
            // The list reports row -1 when load() clears it, and there is no value to show for
            // that.
            if (row >= 0 && row < int(m_properties.size()))
                showProperty(row);
        });
        buildEditor(page);
    }

    // Rebuilds the list from the first object and shows a row. Pending edits survive only while
    // the object offers the same properties in the same order, since values and flags are found by
    // position.
    void load() override
    {
        std::vector<PAGEDPROPERTY> properties = pagedProperties(firstObject(), m_clsid, m_stock);
        // Compares the dispatch identifiers in order; the names play no part.
        const bool same = properties.size() == m_properties.size() &&
                          std::equal(properties.begin(), properties.end(), m_properties.begin(),
                                     [](const PAGEDPROPERTY& a, const PAGEDPROPERTY& b) {
                                         return a.dispid == b.dispid;
                                     });
        // A different list makes the old positions meaningless, so pending values and flags are
        // dropped together. With an unchanged {-501, -513} and an edit on -501, that edit stays
        // and only -513 is read again.
        if (!same) {
            m_properties = std::move(properties);
            m_changed.assign(m_properties.size(), false);
            resizeValues(m_properties.size());
        }
        // Values edited and not yet applied stay; the others are read again.
        for (std::size_t i = 0; i < m_properties.size(); ++i) {
            if (m_changed[i])
                continue;
            Variant v;
            // When the read fails, the value keeps what it had: the default from resizeValues() or
            // the last one read.
            if (SUCCEEDED(getProperty(firstObject(), m_properties[i].dispid, &v)))
                readValue(i, v);
        }
        // Taken before clear(), which leaves the list without a current row.
        const int current = m_list->currentRow();
        m_list->clear();
        for (const PAGEDPROPERTY& p : m_properties)
            m_list->addItem(toQString(p.name));
        if (m_properties.empty()) {
            setEditorEnabled(false);
            return;
        }
        setEditorEnabled(true);
        // No row is current after clear(), so setting one emits currentRowChanged, and that
        // handler fills the editor through showProperty(). A remembered row past the end falls
        // back to the first.
        m_list->setCurrentRow(current >= 0 && current < int(m_properties.size()) ? current : 0);
    }

    // Writes every changed value to each object in turn and stops at the first failure. Nothing is
    // rolled back: if the second of two objects fails, the first keeps its new values. The flags
    // stay set, so the next Apply writes all changed values again, to the first object as well.
    HRESULT apply() override
    {
        for (const ComPtr<IUnknown>& object : objects()) {
            for (std::size_t i = 0; i < m_properties.size(); ++i) {
                if (!m_changed[i])
                    continue;
                HRESULT h = writeValue(object.get(), i);
                if (FAILED(h))
                    return showApplyError(h);
            }
        }
        // Reached only when every write succeeded; clearing a flag earlier would lose the edit for
        // the remaining objects.
        m_changed.assign(m_properties.size(), false);
        return S_OK;
    }

    // The row of the property being edited; -1 when there is none.
    int currentRow() const
    {
        // The list is null until build() has made it.
        const int row = m_list ? m_list->currentRow() : -1;
        return row >= 0 && row < int(m_properties.size()) ? row : -1;
    }
    // The user changed the value of the current property.
    void edited()
    {
        const int row = currentRow();
        if (row < 0)
            return;
        // The flag selects what apply() writes, and setDirty() marks the page as a whole. Callers
        // store the new value first.
        m_changed[row] = true;
        setDirty(true);
    }
    const PAGEDPROPERTY& property(std::size_t i) const { return m_properties[i]; }

    // Makes the controls to the right of the list as children of `page`. build() calls it after
    // the list exists.
    virtual void buildEditor(QWidget* page) = 0;
    virtual void setEditorEnabled(bool enabled) = 0;
    // Sets up `count` default values, dropping those held before. It runs before readValue() or
    // showProperty() may use an index of the new list.
    virtual void resizeValues(std::size_t count) = 0;
    // Takes the value read from the first object as the pending value of property `i`. load()
    // skips this for properties with unapplied edits.
    virtual void readValue(std::size_t i, const Variant& value) = 0;
    // Writes the pending value of property `i` to one object; apply() calls it once per object and
    // changed property, and a failure ends the whole apply.
    virtual HRESULT writeValue(IUnknown* object, std::size_t i) = 0;
    // Shows the pending value of property `i` in the editor (without marking anything).
    virtual void showProperty(int i) = 0;

    // While the editor is filled by the page itself rather than by the user.
    bool m_syncing = false;

private:
    CLSID m_clsid{};
    std::span<const StockProperty> m_stock;
    const char16_t* m_title = u"";
    QListWidget* m_list = nullptr;
    std::vector<PAGEDPROPERTY> m_properties;
    // Runs parallel to m_properties and to the m_values of the derived page: one index names the
    // same property in all three and is also the list row.
    std::vector<bool> m_changed;
};

// ---- Colours

struct NamedColour {
    const char* name;
    // Either a colour with red in the lowest byte, so 0x000080 is red 128, or the high bit
    // 0x80000000 together with a system colour index.
    OLE_COLOR value;
};

// The sixteen basic colours, then the system colours by name.
constexpr NamedColour kColours[] = {
    {"Black", 0x000000},
    {"Maroon", 0x000080},
    {"Green", 0x008000},
    {"Olive", 0x008080},
    {"Navy", 0x800000},
    {"Purple", 0x800080},
    {"Teal", 0x808000},
    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},
    {"Lime", 0x00FF00},
    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},
    {"Fuchsia", 0xFF00FF},
    {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},
    {"Scroll Bars", 0x80000000u | COLOR_SCROLLBAR},
    {"Desktop", 0x80000000u | COLOR_BACKGROUND},
    {"Active Title Bar", 0x80000000u | COLOR_ACTIVECAPTION},
    {"Inactive Title Bar", 0x80000000u | COLOR_INACTIVECAPTION},
    {"Menu Bar", 0x80000000u | COLOR_MENU},
    {"Window Background", 0x80000000u | COLOR_WINDOW},
    {"Window Frame", 0x80000000u | COLOR_WINDOWFRAME},
    {"Menu Text", 0x80000000u | COLOR_MENUTEXT},
    {"Window Text", 0x80000000u | COLOR_WINDOWTEXT},
    {"Active Title Bar Text", 0x80000000u | COLOR_CAPTIONTEXT},
    {"Active Border", 0x80000000u | COLOR_ACTIVEBORDER},
    {"Inactive Border", 0x80000000u | COLOR_INACTIVEBORDER},
    {"Application Workspace", 0x80000000u | COLOR_APPWORKSPACE},
    {"Highlight", 0x80000000u | COLOR_HIGHLIGHT},
    {"Highlight Text", 0x80000000u | COLOR_HIGHLIGHTTEXT},
    {"Button Face", 0x80000000u | COLOR_BTNFACE},
    {"Button Shadow", 0x80000000u | COLOR_BTNSHADOW},
    {"Disabled Text", 0x80000000u | COLOR_GRAYTEXT},
    {"Button Text", 0x80000000u | COLOR_BTNTEXT},
    {"Inactive Title Bar Text", 0x80000000u | COLOR_INACTIVECAPTIONTEXT},
    {"Button Highlight", 0x80000000u | COLOR_BTNHIGHLIGHT},
    {"Button Dark Shadow", 0x80000000u | COLOR_3DDKSHADOW},
    {"Button Light Shadow", 0x80000000u | COLOR_3DLIGHT},
    {"ToolTip Text", 0x80000000u | COLOR_INFOTEXT},
    {"ToolTip", 0x80000000u | COLOR_INFOBK},
};

// Resolves system colours to what they currently look like. A value that cannot be translated
// gives an invalid QColor.
QColor qcolorOf(OLE_COLOR value)
{
    COLORREF c = 0;
    if (FAILED(gdi::OleTranslateColor(value, 0, &c)))
        return QColor();
    c = gdi::rgbOf(c);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The colour's RGB value without a palette flag, for matching a list entry.
OLE_COLOR plainValue(OLE_COLOR value)
{
    // 0x020000FF becomes 0x0000FF and so matches Red. A system colour such as 0x80000005 has
    // another top byte and passes unchanged, which lets it match its own entry.
    return (value & 0xFF000000u) == 0x02000000u ? value & 0x00FFFFFFu : value;
}

QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // With a one-pixel pen the outline reaches one pixel past the given size, so 11 by 11 frames
    // the full 12 by 12 pixmap.
    painter.drawRect(0, 0, 11, 11);
    return QIcon(pixmap);
}

// Edits colours as raw OLE_COLOR values. m_values keeps system indexes and palette flags as they
// were read, so a colour the user does not touch is never reduced to plain RGB.
class ColorPage final : public com::Object<ColorPage, StockPage> {
public:
    ColorPage() { setKind(CLSID_StockColorPage, kStockColours, u"Colors"); }

protected:
    void buildEditor(QWidget* page) override
    {
        auto* label = new QLabel(QStringLiteral("&Color:"), page);
        label->setGeometry(dialogRect(93, 7, 110, 9));
        m_colours = new QListWidget(page);
        m_colours->setObjectName(QStringLiteral("colours"));
        m_colours->setGeometry(dialogRect(93, 18, 110, 86));
        m_colours->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_colours->setTextElideMode(Qt::ElideRight);
        label->setBuddy(m_colours);
        for (const NamedColour& c : kColours) {
            auto* item = new QListWidgetItem(swatch(qcolorOf(c.value)), QString::fromLatin1(c.name),
                                             m_colours);
            // The value travels with the item, so neither choosing nor matching depends on the
            // order of the table.
            item->setData(Qt::UserRole, quint32(c.value));
        }
        QObject::connect(m_colours, &QListWidget::currentRowChanged, page, [this](int row) {
            // Only a pick by the user counts. Rows set by showProperty() or during loading, and
            // the cleared selection at -1, must not mark the property as edited.
            if (m_syncing || loading() || row < 0)
                return;
            choose(OLE_COLOR(m_colours->item(row)->data(Qt::UserRole).toUInt()));
        });
        m_sample = new QFrame(page);
        m_sample->setObjectName(QStringLiteral("sample"));
        m_sample->setFrameShape(QFrame::Box);
        // The sample shows its colour through the palette's Window role, which is painted only
        // when the background is filled.
        m_sample->setAutoFillBackground(true);
        m_sample->setGeometry(dialogRect(209, 18, 40, 24));
        m_custom = new QPushButton(QStringLiteral("&Edit..."), page);
        m_custom->setObjectName(QStringLiteral("custom"));
        m_custom->setGeometry(dialogRect(209, 47, 40, 14));
        QObject::connect(m_custom, &QPushButton::clicked, page, [this] {
            const int row = currentRow();
            if (row < 0)
                return;
            QColor chosen = dialogServices().chooseColor(widget(), qcolorOf(m_values[row]));
            // An invalid colour means nothing was chosen. A valid one is stored as plain RGB, so a
            // system colour edited here stops following the system.
            if (chosen.isValid())
                choose(RGB(chosen.red(), chosen.green(), chosen.blue()));
        });
    }
    void setEditorEnabled(bool enabled) override
    {
        m_colours->setEnabled(enabled);
        m_custom->setEnabled(enabled);
    }
    void resizeValues(std::size_t count) override { m_values.assign(count, 0); }
    void readValue(std::size_t i, const Variant& value) override
    {
        // Both types hold the same 32 bits, so they are taken unchanged. A system colour has its
        // high bit set and is a negative number when it comes as VT_I4.
        if (value.vt == VT_UI4 || value.vt == VT_I4) {
            m_values[i] = value.ulVal;
            return;
        }
        Variant number;
        // Other types are converted, so a 16-bit 255 becomes 0x0000FF, red. If the conversion
        // fails, the earlier value stays.
        if (SUCCEEDED(com::VariantChangeType(&number, value, 0, VT_I4)))
            m_values[i] = OLE_COLOR(number.lVal);
    }
    HRESULT writeValue(IUnknown* object, std::size_t i) override
    {
        Variant v;
        v.vt = VT_UI4;
        v.ulVal = m_values[i];
        return putProperty(object, property(i).dispid, v, false);
    }
    void showProperty(int i) override
    {
        // Moving the selection emits currentRowChanged; without this guard, showing a colour would
        // choose it and mark it as edited.
        m_syncing = true;
        const OLE_COLOR value = plainValue(m_values[i]);
        // A colour that is not in the table leaves -1, which clears the selection; only the sample
        // then shows it.
        int match = -1;
        for (int row = 0; row < m_colours->count(); ++row)
            if (m_colours->item(row)->data(Qt::UserRole).toUInt() == value)
                match = row;
        m_colours->setCurrentRow(match);
        QPalette p = m_sample->palette();
        p.setColor(QPalette::Window, qcolorOf(m_values[i]));
        m_sample->setPalette(p);
        m_syncing = false;
    }

private:
    // Common path for the list and the colour dialog. The value is stored before showProperty()
    // reads it back, and that call also moves the list: RGB(255, 0, 0) from the dialog selects
    // Red.
    void choose(OLE_COLOR value)
    {
        const int row = currentRow();
        if (row < 0)
            return;
        m_values[row] = value;
        edited();
        showProperty(row);
    }

    QListWidget* m_colours = nullptr;
    QFrame* m_sample = nullptr;
    QPushButton* m_custom = nullptr;
    std::vector<OLE_COLOR> m_values;
};

// ---- Fonts

struct FontState {
    QString name;
    // A CY counts ten-thousandths, so 80000 is 8 points.
    CY size{80000};
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool present = false; // the property held a font object
};

// Keeps one FontState per property and works on all its parts together: changed() copies every
// control into the state, showProperty() copies the state back, and writeValue() turns it into a
// font object for each target.
class FontPage final : public com::Object<FontPage, StockPage> {
public:
    FontPage() { setKind(CLSID_StockFontPage, kStockFonts, u"Font"); }

protected:
    void buildEditor(QWidget* page) override
    {
        auto* nameLabel = new QLabel(QStringLiteral("&Font:"), page);
        nameLabel->setGeometry(dialogRect(93, 7, 101, 9));
        m_name = new QComboBox(page);
        m_name->setObjectName(QStringLiteral("name"));
        m_name->setEditable(true);
        // Typed text is accepted as a value but is not added to the drop-down list.
        m_name->setInsertPolicy(QComboBox::NoInsert);
        m_name->addItems(QFontDatabase::families());
        m_name->setGeometry(dialogRect(93, 18, 101, 14));
        nameLabel->setBuddy(m_name);
        auto* sizeLabel = new QLabel(QStringLiteral("&Size:"), page);
        sizeLabel->setGeometry(dialogRect(200, 7, 44, 9));
        m_size = new QComboBox(page);
        m_size->setObjectName(QStringLiteral("size"));
        m_size->setEditable(true);
        m_size->setInsertPolicy(QComboBox::NoInsert);
        // These are suggestions; the box is editable and takes other sizes, 8.25 for example.
        for (int points : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
            m_size->addItem(QString::number(points));
        m_size->setGeometry(dialogRect(200, 18, 44, 14));
        sizeLabel->setBuddy(m_size);
        m_bold = box(page, "bold", "&Bold", 93, 38);
        m_italic = box(page, "italic", "&Italic", 93, 50);
        m_underline = box(page, "underline", "&Underline", 160, 38);
        m_strikeout = box(page, "strikeout", "Stri&keout", 160, 50);
        m_sample = new QLabel(QStringLiteral("AaBbYyZz"), page);
        m_sample->setObjectName(QStringLiteral("sample"));
        m_sample->setFrameShape(QFrame::Box);
        m_sample->setAlignment(Qt::AlignCenter);
        m_sample->setGeometry(dialogRect(93, 66, 151, 38));
        // Connected after the lists are filled, because adding the first items can already change
        // the current text.
        QObject::connect(m_name, &QComboBox::currentTextChanged, page, [this] { changed(); });
        QObject::connect(m_size, &QComboBox::currentTextChanged, page, [this] { changed(); });
    }
    void setEditorEnabled(bool enabled) override
    {
        // The controls have different types, so the list must name QWidget* as the common one.
        for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_size, m_bold, m_italic,
                                                          m_underline, m_strikeout})
            w->setEnabled(enabled);
    }
    void resizeValues(std::size_t count) override { m_values.assign(count, FontState()); }
    void readValue(std::size_t i, const Variant& value) override
    {
        // Starts from the defaults, so a property without a font shows an empty name, 8 points and
        // no styles rather than an earlier font.
        FontState s;
        ComPtr<IFont> font;
        if (value.vt == VT_DISPATCH && value.pdispVal)
            value.pdispVal->QueryInterface(IFont::iid, font.putVoid());
        if (font) {
            Bstr name;
            font->get_Name(&name);
            s.name = toQString(name);
            font->get_Size(&s.size);
            BOOL b = FALSE;
            font->get_Bold(&b);
            s.bold = b;
            font->get_Italic(&b);
            s.italic = b;
            font->get_Underline(&b);
            s.underline = b;
            font->get_Strikethrough(&b);
            s.strikethrough = b;
            s.present = true;
        }
        m_values[i] = s;
    }
    HRESULT writeValue(IUnknown* object, std::size_t i) override
    {
        const FontState& s = m_values[i];
        // The object's own font is cloned, so what the page does not edit (weight beyond
        // bold, character set) stays as it was.
        ComPtr<IFont> font;
        Variant current;
        // Read from each object separately, so with several objects selected each keeps its own
        // unedited font details.
        if (SUCCEEDED(getProperty(object, property(i).dispid, &current)) &&
            current.vt == VT_DISPATCH && current.pdispVal) {
            ComPtr<IFont> theirs;
            current.pdispVal->QueryInterface(IFont::iid, theirs.putVoid());
            if (theirs)
                theirs->Clone(font.put());
        }
        // The object holds no font or it could not be cloned, so a default one is made to carry
        // the edits.
        if (!font) {
            FONTDESC d;
            HRESULT h = OleCreateFontIndirect(d, IFont::iid, font.putVoid());
            if (FAILED(h))
                return h;
        }
        // An empty name means none was read or typed; the font then keeps the name it has.
        if (!s.name.isEmpty())
            font->put_Name(toBstr(s.name));
        font->put_Size(s.size);
        font->put_Bold(s.bold);
        font->put_Italic(s.italic);
        font->put_Underline(s.underline);
        font->put_Strikethrough(s.strikethrough);
        ComPtr<IFontDisp> disp = font.as<IFontDisp>();
        if (!disp)
            return E_NOINTERFACE;
        return putProperty(object, property(i).dispid, Variant(static_cast<IDispatch*>(disp.get())),
                           false);
    }
    void showProperty(int i) override
    {
        // Each setter below emits a signal that leads to changed(). Without the guard, the new
        // name would make changed() copy the old size and styles, still in the controls, over the
        // state being shown.
        m_syncing = true;
        const FontState& s = m_values[i];
        m_name->setCurrentText(s.name);
        // Undoes the CY scale: 82500 is shown as 8.25.
        m_size->setCurrentText(
            QString::fromStdString(text::formatShortest(double(s.size.int64) / 10000.0)));
        m_bold->setChecked(s.bold);
        m_italic->setChecked(s.italic);
        m_underline->setChecked(s.underline);
        m_strikeout->setChecked(s.strikethrough);
        QFont f(gdi::familyForFace(s.name.toStdString()));
        // Points become pixels at 96 per inch: 8.25 points give 11 and 10 points give 13.33,
        // rounded to 13. The lower bound of 1 is there because QFont needs a pixel size above
        // zero.
        f.setPixelSize(std::max(1, int(std::lround(double(s.size.int64) / 10000.0 * 96 / 72))));
        f.setBold(s.bold);
        f.setItalic(s.italic);
        f.setUnderline(s.underline);
        f.setStrikeOut(s.strikethrough);
        m_sample->setFont(f);
        m_syncing = false;
    }

private:
    // Makes one style box at `x`, `y` in dialog units, 62 wide and 10 high, and routes its
    // toggling to changed() like the other font controls.
    QCheckBox* box(QWidget* page, const char* name, const char* text, int x, int y)
    {
        auto* b = new QCheckBox(QString::fromLatin1(text), page);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(dialogRect(x, y, 62, 10));
        QObject::connect(b, &QCheckBox::toggled, page, [this] { changed(); });
        return b;
    }
    // Takes over the whole editor state whichever control changed, then marks the property and
    // redraws the sample.
    void changed()
    {
        const int row = currentRow();
        if (m_syncing || loading() || row < 0)
            return;
        FontState& s = m_values[row];
        s.name = m_name->currentText();
        const std::string sizeText = m_size->currentText().toStdString();
        const auto size = text::parseDouble(sizeText);
        // The whole text must be a number above 0 and below 2000; otherwise the previous size
        // stays. "8.25" is stored as 82500, while "12pt" is not accepted because parsing stops
        // before the end.
        if (size.end == sizeText.size() && size.end > 0 && size.value > 0 && size.value < 2000)
            s.size = CY{std::llround(size.value * 10000.0)};
        s.bold = m_bold->isChecked();
        s.italic = m_italic->isChecked();
        s.underline = m_underline->isChecked();
        s.strikethrough = m_strikeout->isChecked();
        edited();
        showProperty(row);
    }

    QComboBox* m_name = nullptr;
    QComboBox* m_size = nullptr;
    QCheckBox* m_bold = nullptr;
    QCheckBox* m_italic = nullptr;
    QCheckBox* m_underline = nullptr;
    QCheckBox* m_strikeout = nullptr;
    QLabel* m_sample = nullptr;
    std::vector<FontState> m_values;
};

// ---- Pictures

class PicturePage final : public com::Object<PicturePage, StockPage> {
public:
    PicturePage() { setKind(CLSID_StockPicturePage, kStockPictures, u"Picture"); }

protected:
    void buildEditor(QWidget* page) override
    {
        auto* label = new QLabel(QStringLiteral("Preview:"), page);
        label->setGeometry(dialogRect(93, 7, 70, 9));
        m_preview = new QLabel(page);
        m_preview->setObjectName(QStringLiteral("preview"));
        m_preview->setFrameShape(QFrame::Box);
        m_preview->setAlignment(Qt::AlignCenter);
        m_preview->setGeometry(dialogRect(93, 18, 70, 60));
        m_browse = new QPushButton(QStringLiteral("&Browse..."), page);
        m_browse->setObjectName(QStringLiteral("browse"));
        m_browse->setGeometry(dialogRect(171, 18, 60, 14));
        m_clear = new QPushButton(QStringLiteral("&Clear"), page);
        m_clear->setObjectName(QStringLiteral("clear"));
        m_clear->setGeometry(dialogRect(171, 36, 60, 14));
        QObject::connect(m_browse, &QPushButton::clicked, page, [this] { browse(); });
        // Clearing is an edit like any other: the null picture becomes the pending value and is
        // written on Apply.
        QObject::connect(m_clear, &QPushButton::clicked, page, [this] { choose(nullptr); });
    }
    void setEditorEnabled(bool enabled) override
    {
        m_browse->setEnabled(enabled);
        m_clear->setEnabled(enabled);
    }
    void resizeValues(std::size_t count) override { m_values.assign(count, nullptr); }
    void readValue(std::size_t i, const Variant& value) override
    {
        // Reset first, so a property that holds no picture shows as empty rather than with its
        // former one.
        m_values[i] = nullptr;
        if (value.vt == VT_DISPATCH && value.pdispVal)
            value.pdispVal->QueryInterface(IPictureDisp::iid, m_values[i].putVoid());
    }
    // Asks for the by-reference put first, with putProperty() falling back to the plain one. Each
    // object is handed the same picture object, not a copy of it.
    HRESULT writeValue(IUnknown* object, std::size_t i) override
    {
        return putProperty(object, property(i).dispid,
                           Variant(static_cast<IDispatch*>(m_values[i].get())), true);
    }
    void showProperty(int i) override
    {
        ComPtr<IPicture> picture = m_values[i].as<IPicture>();
        // A QLabel shows either a pixmap or text, so the old picture is removed before the text is
        // set.
        m_preview->setPixmap(QPixmap());
        m_preview->setText(picture ? QString() : QStringLiteral("(None)"));
        if (!picture)
            return;
        OLE_XSIZE_HIMETRIC w = 0;
        OLE_YSIZE_HIMETRIC h = 0;
        picture->get_Width(&w);
        picture->get_Height(&h);
        const QSize box = m_preview->contentsRect().size();
        // Picture sizes are in hundredths of a millimetre, so 2540 units come to 96 pixels. At
        // least one pixel is kept for tiny pictures.
        QSize size(std::max<LONG>(1, gdi::himetricToPixels(w, 96)),
                   std::max<LONG>(1, gdi::himetricToPixels(h, 96)));
        // Pictures are only ever shrunk. In a box of 100x80, one of 400x200 becomes 100x50, and a
        // smaller one keeps its size.
        if (size.width() > box.width() || size.height() > box.height())
            size.scale(box, Qt::KeepAspectRatio);
        // Shrinking a very flat picture can round a side to 0: 1000x1 scaled to a width of 100 has
        // no height left. An image needs at least one pixel each way.
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the canvas before the finished image is turned into a pixmap.
            gdi::Canvas canvas(&image);
            // The picture's own coordinates run upwards, so the source starts at the top edge `h`
            // and has the height -h; otherwise the preview would be upside down.
            picture->Render(canvas.hdc(), 0, 0, image.width(), image.height(), 0, h, w, -h,
                            nullptr);
        }
        m_preview->setPixmap(QPixmap::fromImage(image));
    }

private:
    void browse()
    {
        if (currentRow() < 0)
            return;
        const QString path = dialogServices().chooseOpenFile(
            widget(), QStringLiteral("Pictures (*.bmp *.ico *.png *.jpg *.jpeg *.gif);;All (*)"));
        if (path.isEmpty())
            return;
        QFile file(path);
        // Stays empty when the file cannot be opened, so an unreadable file ends in the same
        // message as one that is no picture.
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        ComPtr<IPicture> picture;
        ComPtr<IPictureDisp> disp;
        // The file's bytes decide whether it is a picture; its extension is not looked at.
        if (!bytes.isEmpty() && SUCCEEDED(gdi::loadPicture(
                                    bytes.constData(), std::size_t(bytes.size()), picture.put())))
            disp = picture.as<IPictureDisp>();
        if (!disp) {
            dialogServices().showMessage(widget(), QStringLiteral("Error"),
                                         QStringLiteral("Invalid picture"));
            return;
        }
        choose(disp);
    }
    // Common end of Browse and Clear. The value is stored before showProperty() draws it.
    void choose(const ComPtr<IPictureDisp>& picture)
    {
        const int row = currentRow();
        if (row < 0)
            return;
        m_values[row] = picture;
        edited();
        showProperty(row);
    }

    QLabel* m_preview = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_clear = nullptr;
    // Holds a reference to each pending picture, so a chosen one lives until it is applied or
    // replaced.
    std::vector<ComPtr<IPictureDisp>> m_values;
};

} // namespace

// Must name the same classes as createStockPage(). The frame asks here first, so a class missing
// here would go to CoCreateInstance, and one known only here would fail with
// CLASS_E_CLASSNOTAVAILABLE.
bool isStockPage(REFCLSID clsid)
{
    return clsid == CLSID_StockColorPage || clsid == CLSID_StockFontPage ||
           clsid == CLSID_StockPicturePage;
}

// Makes a new page for each call and answers it as `iid`. The result pointer is cleared before the
// class is looked at, so an unknown class leaves it null.
HRESULT createStockPage(REFCLSID clsid, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (clsid == CLSID_StockColorPage)
        return com::createInstance<ColorPage>(iid, ppv);
    if (clsid == CLSID_StockFontPage)
        return com::createInstance<FontPage>(iid, ppv);
    if (clsid == CLSID_StockPicturePage)
        return com::createInstance<PicturePage>(iid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace plat::ole
