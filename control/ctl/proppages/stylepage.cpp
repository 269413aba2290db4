// SPDX-License-Identifier: MIT
#include "control/ctl/proppages/stylepage.h"

#include <QCheckBox>
#include <QGroupBox>

#include "arbrix/arx.h"
#include "platform/com/dispatchtable.h"
#include "platform/ole/dialogs.h"

namespace arbrix {

using plat::com::ComPtr;
using plat::com::Variant;
using plat::ole::dialogRect;

// Keeps one table in charge of the whole page: build makes a check box per row and registers it
// under the row's id, and load and apply find the boxes again by that id, so build has to run
// first. Loading shows the first object's Style only, while applying writes one value to all the
// objects, which evens out any differences between them.
const std::array<StyleBox, 12> kStyleBoxes{{
    {1224, arText, "Text"},
    {1225, arIcons, "Icon"},
    {1226, arPlusMinus, "PlusMinus"},
    {1235, arThumbnails, "Thumbnails"},
    {1233, arLinks, "Links"},
    {1234, arQuantity, "Quantity"},
    {1227, arBackground, "Background"},
    {1232, arHighlighting, "Hightlighting"},
    {1228, arSpotlights, "Spotlights"},
    {1229, arDuplication, "Duplication"},
    {1230, arTinyNodes, "Tiny Nodes"},
    {1236, arSurrogateCue, "Surrogate Cue"},
}};

void ArPropStyle::build(QWidget* page)
{
    auto* group = new QGroupBox(QStringLiteral("&Node Style"), page);
    group->setGeometry(dialogRect(7, 7, 257, 131));
    // Two columns of six, in the page's order down the first column, then the second; the
    // boxes are the page's children (the group only frames them), so they are found by id.
    for (std::size_t i = 0; i < kStyleBoxes.size(); ++i) {
        // Box 7, for example, lands in column 1, row 1, at 21 + 124 = 145 across and 24 + 18 = 42
        // down.
        const StyleBox& s = kStyleBoxes[i];
        auto* box = new QCheckBox(QString::fromLatin1(s.label), page);
        setItemId(box, s.id);
        const int column = int(i) / 6;
        const int row = int(i) % 6;
        box->setGeometry(dialogRect(21 + column * 124, 24 + row * 18, 100, 10));
        QObject::connect(box, &QCheckBox::clicked, page, [this] {
            if (!loading())
                setDirty(true);
        });
    }
}

void ArPropStyle::load()
{
    ComPtr<IDispatch> control = controlOf(firstObject());
    if (!control)
        return;
    Variant v, style;
    // A failed read or conversion leaves the boxes as they are; after success lVal is the valid
    // member to test.
    if (FAILED(
            plat::com::callDispatch(control.get(), dispidArXStyle, DISPATCH_PROPERTYGET, {}, &v)) ||
        FAILED(plat::com::VariantChangeType(&style, v, 0, VT_I4)))
        return;
    for (const StyleBox& s : kStyleBoxes)
        static_cast<QCheckBox*>(item(s.id))->setChecked((style.lVal & s.bit) != 0);
}

HRESULT ArPropStyle::apply()
{
    // The value is built from zero, not from the control's present Style, so a bit without a row
    // in the table is written as 0.
    LONG style = 0;
    for (const StyleBox& s : kStyleBoxes)
        if (static_cast<QCheckBox*>(item(s.id))->isChecked())
            style |= s.bit;
    for (const ComPtr<IUnknown>& object : objects()) {
        ComPtr<IDispatch> control = controlOf(object.get());
        if (!control)
            continue;
        // The first refusal ends the loop: objects before it keep the new Style and those after it
        // keep their old one.
        HRESULT h = plat::com::callDispatch(control.get(), dispidArXStyle, DISPATCH_PROPERTYPUT,
                                            {Variant(style)});
        if (FAILED(h))
            return showApplyError(h);
    }
    return S_OK;
}

} // namespace arbrix
