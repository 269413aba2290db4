// SPDX-License-Identifier: MIT
// ArPropGeneral: the control's General page (dialog 1115). It edits the control's scalar
// properties: nine drop lists, three check boxes, five edit boxes and a browse button for the
// data locator.
//
// Every Show re-reads the first object; Apply writes every object in a fixed order, stopping at
// the first failure, which is shown in an "Error" box and answered with the page still dirty:
//   1. the drop lists that have a selection: UIMode (its put empties the client mode's
//      interaction table), MousePointer ("Custom" is 99), LinkShape, OLEDropMode, OLEDragMode,
//      LayoutStyle, LinkStyle, LabelEdit, TextSizeMode;
//   2. ToolTips, LayoutFirstToLast, HideSelection;
//   3. LayoutFraction then LayoutOrientation when the layout is client defined; otherwise the
//      two boxes are refilled from the control and nothing is written;
//   4. AnimationSpeed; 5. PathSeparator; 6. DataLocator, only when its box was edited.
// A number box must hold a number and nothing else (an empty box reads as 0), else 8205
// "A numeric value is required for this property".
#pragma once

#include "control/ctl/proppages/arpage.h"
#include "platform/com/object.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace arbrix {

// The General page's controls by dialog id.
enum GeneralPageItem : int {
    idUIMode = 1203,
    idMousePointer = 1204,
    idToolTips = 1205,
    idLayoutFirstToLast = 1206,
    idLayoutStyle = 1207,
    idTextSizeMode = 1209,
    idOLEDragMode = 1210,
    idHideSelection = 1212,
    idLinkShape = 1213,
    idLinkStyle = 1214,
    idOLEDropMode = 1215,
    idDataLocator = 1216,
    idBrowseDataLocator = 1217,
    idLabelEdit = 1218,
    idPathSeparator = 1219,
    idLayoutFraction = 1220,
    idAnimationSpeed = 1221,
    idLayoutOrientation = 1222,
};

class ArPropGeneral final : public plat::com::Object<ArPropGeneral, ArPage> {
public:
    ArPropGeneral() = default;

    // Whether the data locator's box was edited since the page was last filled.
    bool isDataLocatorEdited() const { return m_dataLocatorEdited; }
    // Whether the layout list shows "Client defined".
    bool isClientDefined() const { return m_clientDefined; }

protected:
    Strings strings() const override { return {1111, 1112, 1113}; }
    void build(QWidget* page) override;
    void load() override;
    HRESULT apply() override;

private:
    HRESULT applyTo(IDispatch* control);
    void changed(int id);
    void enableLayoutBoxes();

    QComboBox* list(int id) const;
    QCheckBox* check(int id) const;
    QLineEdit* edit(int id) const;

    bool m_dataLocatorEdited = false;
    bool m_clientDefined = false;
};

} // namespace arbrix
