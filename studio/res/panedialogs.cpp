// SPDX-License-Identifier: MIT
// The property panes' dialog layouts: Node Properties (173), Global Properties (194) and Caption
// Properties (195), child dialogs that live in the main frame's docking bars.
#include "studio/res/panedialogs.h"

#include "platform/appfw/dialog.h"

namespace qm::studio::internal {

namespace {

using plat::appfw::DialogControl;
using plat::appfw::dialogControl;
using plat::appfw::dialogLabel;
using plat::appfw::DialogTemplate;
using Kind = DialogControl::Kind;

// A child form without caption.
constexpr std::uint32_t kPaneStyle = 0x40000000 | 0x40;
// In a multiline edit this makes Enter start a new line instead of pressing the dialog's default
// button.
constexpr std::uint32_t ES_WANTRETURN = 0x1000;
constexpr std::uint32_t WS_VSCROLL = 0x00200000;

// `style` is added to ES_AUTOHSCROLL and does not replace it. With the default 0 the field is a
// plain single-line edit.
DialogControl edit(int id, int x, int y, int cx, int cy, std::uint32_t style = 0)
{
    DialogControl c = dialogControl(Kind::Edit, id, {}, x, y, cx, cy);
    c.style = plat::appfw::ES_AUTOHSCROLL | style;
    return c;
}

// A colour or image button; the pane makes the widget by its class name.
DialogControl custom(const char* className, int id, int x, int y, int cx, int cy)
{
    DialogControl c = dialogControl(Kind::Custom, id, {}, x, y, cx, cy);
    c.className = className;
    return c;
}

// `cy` covers the opened list, as in Win32 dialog templates, not just the closed box. That is why
// callers pass 60 to 100 although the rows are only 14 to 16 units apart.
DialogControl dropList(int id, int x, int y, int cx, int cy, std::vector<std::string> items = {})
{
    DialogControl c = dialogControl(Kind::ComboBox, id, {}, x, y, cx, cy);
    c.style = plat::appfw::CBS_DROPDOWNLIST;
    c.items = std::move(items);
    return c;
}

// The frame takes no input, so it is no tab stop, and the shared id -1 means it cannot be looked
// up by id.
DialogControl groupBox(const char* text, int x, int y, int cx, int cy)
{
    DialogControl c = dialogControl(Kind::GroupBox, -1, text, x, y, cx, cy);
    c.tabStop = false;
    return c;
}

DialogControl check(int id, const char* text, int x, int y, int cx, int cy)
{
    return dialogControl(Kind::CheckBox, id, text, x, y, cx, cy);
}

// Node Properties: the texts on the left, which grow with the pane, and the colours, images and
// quantity on the right, which move with its right edge.
DialogTemplate nodeProperties()
{
    // Labels have ids of their own here, unlike the -1 of the other panes, so code can address
    // each one when the pane is resized.
    DialogTemplate d;
    // The right column ends at 254, both for the image buttons (240 + 14) and the quantity field
    // (208 + 46), which leaves a margin of 4.
    d.cx = 258;
    d.cy = 83;
    d.style = kPaneStyle;
    auto& c = d.controls;
    // In a Win32 dialog the order of the controls is the tab order, and a label's mnemonic moves
    // to the control after it. Keep each label directly before its field.
    c.push_back(dialogLabel(1164, "Te&xt", 4, 6, 30, 8));
    c.push_back(edit(1046, 36, 4, 124, 12));
    c.push_back(dialogLabel(1165, "T&ooltip", 4, 20, 30, 8));
    c.push_back(
        edit(1161, 36, 18, 124, 43, plat::appfw::ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL));
    c.push_back(dialogLabel(1166, "&URL", 4, 67, 30, 8));
    // Shorter than the fields above to make room for Go: it ends at 138, and the button runs from
    // 140 to 160, the right edge of the other fields.
    c.push_back(edit(1162, 36, 65, 102, 12));
    c.push_back(dialogControl(Kind::PushButton, 1163, "&Go", 140, 65, 20, 12));
    c.push_back(dialogLabel(1170, "Text", 164, 6, 22, 8));
    // The button ids do not follow the rows: Text, Node, Link and Qty are 1175, 1174, 1173 and
    // 1181.
    c.push_back(custom("CColorButton", 1175, 186, 4, 20, 12));
    c.push_back(dialogLabel(1169, "Node", 164, 20, 22, 8));
    c.push_back(custom("CColorButton", 1174, 186, 18, 20, 12));
    c.push_back(dialogLabel(1168, "Link", 164, 34, 22, 8));
    c.push_back(custom("CColorButton", 1173, 186, 32, 20, 12));
    c.push_back(dialogLabel(1180, "Qty", 164, 48, 22, 8));
    c.push_back(custom("CColorButton", 1181, 186, 46, 20, 12));
    // "Thumb-" is the widest word on the right: its label takes all the room before the buttons.
    c.push_back(dialogLabel(1172, "Icon", 208, 6, 31, 8));
    c.push_back(custom("CImageButton", 1176, 240, 4, 14, 16));
    c.push_back(dialogLabel(1171, "Thumb- nail", 208, 24, 31, 18));
    c.push_back(custom("CImageButton", 1177, 240, 24, 14, 36));
    c.push_back(dialogLabel(1167, "&Quantity", 164, 67, 42, 8));
    c.push_back(edit(1067, 208, 65, 46, 12));
    return d;
}

// The font part the Global and Caption Properties panes share, `top` dialog units down.
void addFontControls(std::vector<DialogControl>& c, int left, int top, int width)
{
    // Adds seven controls, with both lists 34 units right of `left`. For the caption pane (6, 20,
    // 138) the font list starts at x 40 and is 104 wide, ending at 144. Both panes use the same
    // ids, so a lookup must go through the right dialog.
    c.push_back(dialogLabel(-1, "F&ont", left, top + 2, 30, 8));
    c.push_back(dropList(1186, left + 34, top, width - 34, 100));
    c.push_back(dialogLabel(-1, "Si&ze", left, top + 18, 30, 8));
    c.push_back(dropList(1187, left + 34, top + 16, 40, 100));
    c.push_back(check(1190, "&Italic", left, top + 34, 34, 10));
    c.push_back(check(1191, "&Bold", left + 36, top + 34, 32, 10));
    c.push_back(check(1192, "&Underline", left + 70, top + 34, 60, 10));
}

DialogTemplate globalProperties()
{
    DialogTemplate d;
    d.cx = 189;
    d.cy = 222;
    d.style = kPaneStyle;
    auto& c = d.controls;
    // The frames are placed by hand around their rows: this one ends at 124, just below the
    // quantity list's 110 + 12. A new row means moving everything under it and raising `cy`.
    c.push_back(groupBox("Common Node Properties", 4, 4, 181, 120));
    addFontControls(c, 10, 16, 169);
    c.push_back(dialogLabel(-1, "Highlight", 10, 68, 52, 8));
    c.push_back(custom("CColorButton", 1203, 64, 66, 24, 12));
    c.push_back(dialogLabel(-1, "&Length", 10, 84, 52, 8));
    c.push_back(dropList(1208, 64, 82, 115, 100,
                         {"Variable, minimize overlap", "Variable, allow overlap", "Fixed length",
                          "Fit to thumbnail"}));
    c.push_back(dialogLabel(-1, "T&humbnail", 10, 98, 52, 8));
    c.push_back(dropList(1207, 64, 96, 115, 60, {"Below the node", "Above the node"}));
    c.push_back(dialogLabel(-1, "&Quantity", 10, 112, 52, 8));
    c.push_back(dropList(1209, 64, 110, 115, 60, {"Thermometer", "Wafer"}));
    c.push_back(groupBox("Tree Layout", 4, 128, 181, 58));
    c.push_back(dialogLabel(-1, "&Orientation", 10, 142, 52, 8));
    c.push_back(dropList(1206, 64, 140, 115, 80, {"Radial", "Top", "Left", "Right", "Bottom"}));
    c.push_back(dialogLabel(-1, "Background", 10, 157, 52, 8));
    c.push_back(custom("CColorButton", 1204, 64, 155, 24, 12));
    c.push_back(dialogLabel(-1, "St&retch", 10, 172, 52, 8));
    c.push_back(dialogControl(Kind::Slider, 1205, {}, 64, 169, 115, 14));
    c.push_back(groupBox("Base &Content URL", 4, 190, 181, 28));
    // This field has no label; the group box pushed just before it carries the title and the
    // mnemonic.
    c.push_back(edit(1157, 10, 201, 169, 12));
    return d;
}

DialogTemplate captionProperties()
{
    DialogTemplate d;
    d.cx = 150;
    d.cy = 80;
    d.style = kPaneStyle;
    auto& c = d.controls;
    c.push_back(dialogLabel(-1, "Te&xt", 6, 6, 30, 8));
    c.push_back(edit(1156, 40, 4, 104, 12));
    addFontControls(c, 6, 20, 138);
    // Index 3 is the font list 1186: the text label and field are 0 and 1, and addFontControls
    // starts with its label at 2. A control added before it would make this line fill the wrong
    // one.
    c[3].items = {"123456789012345678901234567890"}; // sizes the list until the first refresh
    c.push_back(dialogLabel(-1, "Color", 6, 68, 30, 8));
    c.push_back(custom("CColorButton", 1189, 40, 66, 24, 12));
    return d;
}

} // namespace

// Only descriptions are stored here; no window is created. The builders are independent, so their
// order is free.
void addPaneDialogs(plat::appfw::ResourceTable& table)
{
    table.addDialog(kNodePropertiesDialog, nodeProperties());
    table.addDialog(kGlobalPropertiesDialog, globalProperties());
    table.addDialog(kCaptionPropertiesDialog, captionProperties());
}

} // namespace qm::studio::internal
