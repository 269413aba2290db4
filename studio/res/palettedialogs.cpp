// SPDX-License-Identifier: MIT
#include "studio/res/palettedialogs.h"

#include "platform/appfw/dialog.h"

namespace qm::studio::internal {

namespace {

using plat::appfw::DialogControl;
using plat::appfw::dialogControl;
using plat::appfw::dialogLabel;
using plat::appfw::DialogTemplate;
using Kind = DialogControl::Kind;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
// A pop-up with a caption and a sizing border.
constexpr std::uint32_t kPopupStyle = 0x80000000 | 0x00C00000 | 0x00040000 | 0x40;

DialogControl custom(const char* className, int id, int x, int y, int cx, int cy)
{
    DialogControl c = dialogControl(Kind::Custom, id, {}, x, y, cx, cy);
    c.className = className;
    return c;
}

DialogControl groupBox(int id, const char* text, int x, int y, int cx, int cy)
{
    DialogControl c = dialogControl(Kind::GroupBox, id, text, x, y, cx, cy);
    c.tabStop = false;
    return c;
}

// A label, its number and the number's spin, one row of the dialog's value fields.
void valueRow(std::vector<DialogControl>& c, const char* label, int editId, int x, int labelWidth,
              int y)
{
    c.push_back(dialogLabel(-1, label, x, y + 2, labelWidth, 8));
    DialogControl edit = dialogControl(Kind::Edit, editId, {}, x + labelWidth, y, 28, 12);
    edit.style = plat::appfw::ES_AUTOHSCROLL;
    c.push_back(edit);
    DialogControl spin = custom("msctls_updown32", editId + 1, x + labelWidth + 28, y, 10, 12);
    spin.tabStop = false;
    c.push_back(spin);
}

// "Custom Color": the cube picture in the RGB frame, the wheel and bar in the HSB frame, the six
// values below them, the two swatches, OK and Cancel.
DialogTemplate customColor()
{
    DialogTemplate d;
    d.title = "Custom Color";
    d.cx = 326;
    d.cy = 204;
    d.style = plat::appfw::kModalBoxStyle;
    auto& c = d.controls;
    c.push_back(groupBox(1000, "RGB", 4, 4, 136, 144));
    c.push_back(groupBox(1001, "HSB", 144, 4, 178, 144));
    valueRow(c, "&Red:", 1002, 8, 26, 154);
    valueRow(c, "&Green:", 1004, 8, 26, 170);
    valueRow(c, "B&lue:", 1006, 8, 26, 186);
    c.push_back(dialogLabel(-1, "Old Color", 74, 157, 44, 8));
    c.push_back(dialogLabel(1008, {}, 118, 154, 20, 14));
    c.push_back(dialogLabel(-1, "New Color", 74, 175, 44, 8));
    c.push_back(dialogLabel(1009, {}, 118, 172, 20, 14));
    valueRow(c, "&Hue:", 1010, 150, 50, 154);
    valueRow(c, "&Saturation:", 1012, 150, 50, 170);
    valueRow(c, "&Brightness:", 1014, 150, 50, 186);
    DialogControl ok = dialogControl(Kind::DefPushButton, IDOK, "OK", 266, 154, 50, 14);
    ok.group = true;
    c.push_back(ok);
    c.push_back(dialogControl(Kind::PushButton, IDCANCEL, "Cancel", 266, 172, 50, 14));
    return d;
}

// The palette pop-ups: the tab control, the static the swatch grid takes over, the More button
// and, for images, No Image.
DialogTemplate palettePopup(bool images)
{
    DialogTemplate d;
    d.cx = 67;
    d.cy = images ? 118 : 103;
    d.style = kPopupStyle;
    auto& c = d.controls;
    c.push_back(custom("SysTabControl32", 1214, 2, 2, 63, 82));
    c.push_back(custom("CSwatchGrid", 1216, 4, 16, 59, 66));
    c.push_back(dialogControl(Kind::PushButton, 1215, images ? "&Browse..." : "&Custom Color..", 2,
                              87, 63, 13));
    if (images)
        c.push_back(dialogControl(Kind::PushButton, 1227, "No Image", 2, 102, 63, 13));
    return d;
}

} // namespace

void addPaletteDialogs(plat::appfw::ResourceTable& table)
{
    table.addDialog(kCustomColorLayout, customColor());
    table.addDialog(kColorPaletteLayout, palettePopup(false));
    table.addDialog(kImagePaletteLayout, palettePopup(true));

    table.addString(124, ".jpg");
    table.addString(149, "This File");
    table.addString(157, "Recent");
    table.addString(20064, "Image Files (*.jpg)|*.jpg||");
    table.addString(20065, "Select Image");
    table.addString(20066, "Select Thumbnail");
    table.addString(20067, "Select Icon");
    table.addString(20075, "No &Thumbnail");
    table.addString(20076, "No &Icon");
}

} // namespace qm::studio::internal
