// SPDX-License-Identifier: MIT
#include "control/ctl/proppages/generalpage.h"

#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "arbrix/arx.h"
#include "control/module/errors.h"
#include "platform/com/dispatchtable.h"
#include "platform/ole/dialogs.h"
#include "platform/text/numbers.h"

namespace arbrix {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;
using plat::ole::dialogRect;

namespace {

constexpr std::u16string_view kSource = u"ArPropGeneral";

// A drop list that shows a text too long for it with an ellipsis (the whole text in its
// tooltip) and opens a list wide enough for its longest item.
class DropList final : public QComboBox {
public:
    explicit DropList(QWidget* parent)
        : QComboBox(parent)
    {
        connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
    }

    void fitPopup()
    {
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
        view()->setMinimumWidth(widest + 2 * fontMetrics().averageCharWidth() + 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        option.currentText =
            fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 2);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

struct ListItem {
    int id;
    const char* label;
    DISPID dispid;
    std::span<const char* const> items;
};

constexpr const char* kUIModes[] = {"Windows UI compatible", "Fast navigation", "Custom Defined"};
constexpr const char* kLinkShapes[] = {"Always curves", "Always lines", "Lines in motion"};
constexpr const char* kMousePointers[] = {
    "Default",   "Arrow",           "Cross",          "Beam",     "Icon",     "Size",
    "Size NESW", "Size NS",         "Size NWSE",      "Size EW",  "Up Arrow", "Hour glass",
    "No drop",   "Arrow hourglass", "Arrow question", "Size All", "Custom"};
constexpr const char* kLinkStyles[] = {"Solid", "Dotted"};
constexpr const char* kDropModes[] = {"Accepts no Drag/Drop operations",
                                      "Accepts an Drag/Drop operation under programmatic control"};
constexpr const char* kDragModes[] = {
    "Initialize Drag/Drop programatically",
    "Initialize Drag/Drop automatically by dragging out of the control"};
constexpr const char* kLabelEdits[] = {"Manual", "Automatic"};
constexpr const char* kLayoutStyles[] = {"Radial", "Top",    "Left",
                                         "Right",  "Bottom", "Client defined"};
constexpr const char* kTextSizeModes[] = {"Up to maximum chars", "Exactly 'N' chars",
                                          "Fit to node area", "Fit to thumbnail"};

// The drop lists in the dialog's order, top to bottom.
const ListItem kLists[] = {
    {idUIMode, "&UIMode:", dispidArXUIMode, kUIModes},
    {idLinkShape, "Lin&kShape:", dispidArXLinkShape, kLinkShapes},
    {idMousePointer, "&MousePointer:", dispidArXMousePointer, kMousePointers},
    {idLinkStyle, "&LinkStyle:", dispidArXLinkStyle, kLinkStyles},
    {idOLEDropMode, "&OLEDropMode:", dispidArXOLEDropMode, kDropModes},
    {idOLEDragMode, "OLEDra&gMode:", dispidArXOLEDragMode, kDragModes},
    {idLabelEdit, "Label&Edit:", dispidArXLabelEdit, kLabelEdits},
    {idLayoutStyle, "La&youtStyle:", dispidArXLayoutStyle, kLayoutStyles},
    {idTextSizeMode, "TextSizeMode:", dispidArXTextSizeMode, kTextSizeModes},
};

// The order Apply writes them in: UIMode first, as its put empties the interaction table, and
// LayoutStyle before the layout numbers that depend on it.
constexpr int kApplyOrder[] = {idUIMode,      idMousePointer, idLinkShape,
                               idOLEDropMode, idOLEDragMode,  idLayoutStyle,
                               idLinkStyle,   idLabelEdit,    idTextSizeMode};

struct CheckItem {
    int id;
    const char* label;
    DISPID dispid;
    int x, y, width;
};
const CheckItem kChecks[] = {
    {idToolTips, "&Tooltips", dispidArXToolTips, 163, 8, 101},
    {idLayoutFirstToLast, "Layout&FirstToLast", dispidArXLayoutFirstToLast, 163, 20, 101},
    {idHideSelection, "HideSelection", dispidArXHideSelection, 163, 32, 101},
};

struct EditItem {
    int id;
    const char* label;
    DISPID dispid;
};
// The boxes of the right column, top to bottom; the data locator's sits below them.
const EditItem kEdits[] = {
    {idPathSeparator, "Pat&hSeparator:", dispidArXPathSeparator},
    {idAnimationSpeed, "&AnimationSpeed:", dispidArXAnimationSpeed},
    {idLayoutOrientation, "LayoutO&rientation:", dispidArXLayoutOrientation},
    {idLayoutFraction, "LayoutFra&ction:", dispidArXLayoutFraction},
};

const ListItem& listItem(int id)
{
    for (const ListItem& l : kLists)
        if (l.id == id)
            return l;
    return kLists[0];
}

// "Custom", the list's last item, applies pointer 99.
constexpr int kCustomPointerIndex = 16;

LONG listValue(int id, int index)
{
    return id == idMousePointer && index == kCustomPointerIndex ? arCustom : index;
}

// The item of a value is the one at its index, for every list: the mouse pointer's 99 has none,
// so the list shows no selection, and an apply then leaves the pointer as it is.
int listIndex(int id, LONG value)
{
    const int count = int(listItem(id).items.size());
    return value >= 0 && value < count ? int(value) : -1;
}

HRESULT get(IDispatch* control, DISPID dispid, Variant* value)
{
    return plat::com::callDispatch(control, dispid, DISPATCH_PROPERTYGET, {}, value);
}

HRESULT put(IDispatch* control, DISPID dispid, const Variant& value)
{
    return plat::com::callDispatch(control, dispid, DISPATCH_PROPERTYPUT, {value});
}

QString toQString(const Bstr& s)
{
    return QString::fromStdU16String(std::u16string(s.view()));
}

Bstr toBstr(const QString& s)
{
    return Bstr(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), s.size()));
}

// The box's text read as strtod reads it: the whole text must be taken (an empty text reads as
// 0). A text that is no number, or one too large for a double, is refused.
HRESULT parseNumber(const QString& text, double* value)
{
    const std::string bytes = text.toStdString();
    const auto parsed = plat::text::parseDouble(bytes);
    if (parsed.end != bytes.size() || std::isinf(parsed.value))
        return reportPageError(arNotNumeric, kSource);
    *value = parsed.value;
    return S_OK;
}

} // namespace

QComboBox* ArPropGeneral::list(int id) const
{
    return static_cast<QComboBox*>(item(id));
}

QCheckBox* ArPropGeneral::check(int id) const
{
    return static_cast<QCheckBox*>(item(id));
}

QLineEdit* ArPropGeneral::edit(int id) const
{
    return static_cast<QLineEdit*>(item(id));
}

void ArPropGeneral::build(QWidget* page)
{
    // Left column: the drop lists, one row each.
    int y = 7;
    for (const ListItem& l : kLists) {
        auto* label = new QLabel(QString::fromLatin1(l.label), page);
        label->setGeometry(dialogRect(7, y, 52, 13));
        auto* box = new DropList(page);
        setItemId(box, l.id);
        for (const char* text : l.items)
            box->addItem(QString::fromLatin1(text));
        box->fitPopup();
        box->setGeometry(dialogRect(60, y, 97, 13));
        // Filled with its first item selected, until the page reads the control.
        box->setCurrentIndex(0);
        label->setBuddy(box);
        const int id = l.id;
        QObject::connect(box, &QComboBox::currentIndexChanged, page, [this, id] { changed(id); });
        y += 15;
    }

    // Right column: the check boxes, the boxes of text and numbers, the data locator.
    for (const CheckItem& c : kChecks) {
        auto* box = new QCheckBox(QString::fromLatin1(c.label), page);
        setItemId(box, c.id);
        box->setGeometry(dialogRect(c.x, c.y, c.width, 10));
        const int id = c.id;
        QObject::connect(box, &QCheckBox::clicked, page, [this, id] { changed(id); });
    }
    y = 45;
    for (const EditItem& e : kEdits) {
        auto* label = new QLabel(QString::fromLatin1(e.label), page);
        label->setGeometry(dialogRect(163, y, 62, 13));
        auto* box = new QLineEdit(page);
        setItemId(box, e.id);
        box->setGeometry(dialogRect(226, y, 38, 13));
        label->setBuddy(box);
        const int id = e.id;
        QObject::connect(box, &QLineEdit::textChanged, page, [this, id] { changed(id); });
        y += 15;
    }
    auto* label = new QLabel(QStringLiteral("&DataLocator:"), page);
    label->setGeometry(dialogRect(163, 106, 101, 10));
    auto* locator = new QLineEdit(page);
    setItemId(locator, idDataLocator);
    locator->setGeometry(dialogRect(163, 117, 83, 13));
    label->setBuddy(locator);
    QObject::connect(locator, &QLineEdit::textChanged, page, [this] { changed(idDataLocator); });
    auto* browse = new QPushButton(QStringLiteral("..."), page);
    setItemId(browse, idBrowseDataLocator);
    browse->setGeometry(dialogRect(248, 117, 16, 13));
    QObject::connect(browse, &QPushButton::clicked, page, [this] {
        const QString path =
            plat::ole::dialogServices().chooseOpenFile(widget(), QStringLiteral("All (*)"));
        // Writing the box counts as an edit of it.
        if (!path.isEmpty())
            edit(idDataLocator)->setText(path);
    });
    enableLayoutBoxes();
}

void ArPropGeneral::load()
{
    ComPtr<IDispatch> control = controlOf(firstObject());
    if (!control)
        return;
    for (const ListItem& l : kLists) {
        Variant v, number;
        LONG value = -1;
        if (SUCCEEDED(get(control.get(), l.dispid, &v)) &&
            SUCCEEDED(plat::com::VariantChangeType(&number, v, 0, VT_I4)))
            value = number.lVal;
        list(l.id)->setCurrentIndex(listIndex(l.id, value));
        if (l.id == idLayoutStyle)
            m_clientDefined = value == arClientDefined;
    }
    for (const CheckItem& c : kChecks) {
        Variant v, number;
        bool on = false;
        if (SUCCEEDED(get(control.get(), c.dispid, &v)) &&
            SUCCEEDED(plat::com::VariantChangeType(&number, v, 0, VT_I4)))
            on = number.lVal != 0;
        check(c.id)->setChecked(on);
    }
    for (const EditItem& e : kEdits) {
        Variant v;
        if (FAILED(get(control.get(), e.dispid, &v)))
            continue;
        if (v.vt == VT_R8)
            edit(e.id)->setText(QString::fromStdString(plat::text::formatFixed(v.dblVal, 4)));
        else if (v.vt == VT_BSTR)
            edit(e.id)->setText(toQString(v.bstrVal));
    }
    Variant locator;
    if (SUCCEEDED(get(control.get(), dispidArXDataLocator, &locator)) && locator.vt == VT_BSTR)
        edit(idDataLocator)->setText(toQString(locator.bstrVal));
    m_dataLocatorEdited = false;
    enableLayoutBoxes();
}

void ArPropGeneral::changed(int id)
{
    if (loading())
        return;
    if (id == idDataLocator)
        m_dataLocatorEdited = true;
    if (id == idLayoutStyle) {
        m_clientDefined = list(idLayoutStyle)->currentIndex() == arClientDefined;
        enableLayoutBoxes();
    }
    setDirty(true);
}

void ArPropGeneral::enableLayoutBoxes()
{
    edit(idLayoutOrientation)->setEnabled(m_clientDefined);
    edit(idLayoutFraction)->setEnabled(m_clientDefined);
}

HRESULT ArPropGeneral::apply()
{
    for (const ComPtr<IUnknown>& object : objects()) {
        ComPtr<IDispatch> control = controlOf(object.get());
        if (!control)
            continue;
        HRESULT h = applyTo(control.get());
        if (FAILED(h))
            return showApplyError(h);
    }
    // Every object has the edited locator now.
    m_dataLocatorEdited = false;
    return S_OK;
}

HRESULT ArPropGeneral::applyTo(IDispatch* control)
{
    for (int id : kApplyOrder) {
        const int index = list(id)->currentIndex();
        if (index < 0)
            continue;
        HRESULT h = put(control, listItem(id).dispid, Variant(listValue(id, index)));
        if (FAILED(h))
            return h;
    }
    for (int id : {idToolTips, idLayoutFirstToLast, idHideSelection}) {
        DISPID dispid = 0;
        for (const CheckItem& c : kChecks)
            if (c.id == id)
                dispid = c.dispid;
        HRESULT h = put(control, dispid,
                        Variant::fromBool(check(id)->isChecked() ? VARIANT_TRUE : VARIANT_FALSE));
        if (FAILED(h))
            return h;
    }
    if (m_clientDefined) {
        for (auto [id, dispid] : {std::pair{idLayoutFraction, dispidArXLayoutFraction},
                                  std::pair{idLayoutOrientation, dispidArXLayoutOrientation}}) {
            double value = 0;
            HRESULT h = parseNumber(edit(id)->text(), &value);
            if (SUCCEEDED(h))
                h = put(control, dispid, Variant(value));
            if (FAILED(h))
                return h;
        }
    } else {
        // A fixed layout has its own fraction and orientation: the boxes show them again.
        for (auto [id, dispid] : {std::pair{idLayoutFraction, dispidArXLayoutFraction},
                                  std::pair{idLayoutOrientation, dispidArXLayoutOrientation}}) {
            Variant v;
            if (SUCCEEDED(get(control, dispid, &v)) && v.vt == VT_R8)
                edit(id)->setText(QString::fromStdString(plat::text::formatFixed(v.dblVal, 4)));
        }
    }
    double speed = 0;
    HRESULT h = parseNumber(edit(idAnimationSpeed)->text(), &speed);
    if (SUCCEEDED(h))
        h = put(control, dispidArXAnimationSpeed, Variant(speed));
    if (FAILED(h))
        return h;
    h = put(control, dispidArXPathSeparator, Variant(toBstr(edit(idPathSeparator)->text())));
    if (FAILED(h))
        return h;
    if (m_dataLocatorEdited) {
        h = put(control, dispidArXDataLocator, Variant(toBstr(edit(idDataLocator)->text())));
        if (FAILED(h))
            return h;
    }
    return S_OK;
}

} // namespace arbrix
