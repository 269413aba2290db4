// SPDX-License-Identifier: MIT
// ArPropStyle: the control's Style page (dialog 1125). Twelve check boxes in a group "Node
// Style", one per bit of the control's Style; Apply writes the OR of the checked bits to every
// object.
#pragma once

#include <array>

#include "control/ctl/proppages/arpage.h"
#include "platform/com/object.h"

namespace arbrix {

// One box of the page: its dialog id, its bit of Style and its text.
struct StyleBox {
    int id;
    LONG bit;
    const char* label;
};
// The boxes in the page's order.
extern const std::array<StyleBox, 12> kStyleBoxes;

class ArPropStyle final : public plat::com::Object<ArPropStyle, ArPage> {
public:
    ArPropStyle() = default;

protected:
    Strings strings() const override { return {1121, 1122, 1123}; }
    void build(QWidget* page) override;
    void load() override;
    HRESULT apply() override;
};

} // namespace arbrix
