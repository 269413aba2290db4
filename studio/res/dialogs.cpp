// SPDX-License-Identifier: MIT
// The studio's dialog layouts, in dialog units: the about box (100), the view's form (101), the
// progress window (110), the export's replace question (207), the publish wizard's pages
// (172, 169) and the import wizard's pages (111, 113, 112, 171, 203).
#include "studio/res/resources.h"

#include <cstddef>
#include <cstdint>

#include "arbrix/typelib.h"
#include "platform/appfw/dialog.h"

extern const unsigned char studioFormStream[];
extern const std::size_t studioFormStream_size;

namespace qm::studio::internal {

namespace {

using plat::appfw::DialogControl;
using plat::appfw::dialogControl;
using plat::appfw::dialogLabel;
using plat::appfw::DialogTemplate;
using plat::appfw::kFormViewStyle;
using plat::appfw::kModalBoxStyle;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Edit styles: a field that scrolls sideways, a password field.
constexpr std::uint32_t ES_PASSWORD = 0x20;
constexpr std::uint32_t ES_AUTOHSCROLL = 0x80;

// A property page's layout: a child window placed by its sheet (WS_CHILD | DS_SETFONT).
constexpr std::uint32_t kChildPageStyle = 0x40000000 | 0x40;

DialogTemplate aboutBox()
{
    using Kind = DialogControl::Kind;
    DialogTemplate d;
    d.title = "About Quillmap Studio";
    d.cx = 235;
    d.cy = 83;
    d.style = kModalBoxStyle;

    DialogControl icon = dialogControl(Kind::Picture, -1, {}, 11, 14, 21, 20);
    icon.resource = kMainFrame; // the program icon
    icon.tabStop = false;
    d.controls.push_back(icon);

    // The three texts are filled in when the box opens.
    d.controls.push_back(dialogLabel(1152, "Quillmap Studio Version", 42, 12, 186, 8));
    d.controls.push_back(dialogLabel(1153, "Copyright", 42, 26, 186, 18));
    // A static text that works as a link; the box makes it by its class name.
    DialogControl link =
        dialogControl(Kind::Custom, 1154, "Visit Corvane on the Web", 42, 48, 186, 8);
    link.className = "CStaticLink";
    link.tabStop = false;
    d.controls.push_back(link);

    DialogControl ok = dialogControl(Kind::DefPushButton, IDOK, "OK", 178, 62, 50, 14);
    ok.group = true;
    d.controls.push_back(ok);
    return d;
}

// "Export XML" (207): is an existing file replaced? Yes is the OK button, No the cancel button.
DialogTemplate exportReplace()
{
    using Kind = DialogControl::Kind;
    DialogTemplate d;
    d.title = "Export XML";
    d.cx = 250;
    d.cy = 74;
    d.style = kModalBoxStyle;
    d.controls.push_back(dialogLabel(1230, {}, 10, 10, 230, 26));
    d.controls.push_back(dialogControl(Kind::CheckBox, 1229, "Apply To All", 10, 42, 100, 10));
    DialogControl yes = dialogControl(Kind::DefPushButton, IDOK, "Yes", 136, 54, 50, 14);
    yes.group = true;
    d.controls.push_back(yes);
    d.controls.push_back(dialogControl(Kind::PushButton, IDCANCEL, "No", 190, 54, 50, 14));
    return d;
}

// The progress window (110): no caption of its own (the operation gives one), a message line,
// the percentage, the bar (a custom control the window makes) and Cancel.
DialogTemplate progressWindow()
{
    using Kind = DialogControl::Kind;
    DialogTemplate d;
    d.cx = 374;
    d.cy = 78;
    d.style = kModalBoxStyle;
    d.controls.push_back(dialogLabel(1009, {}, 7, 7, 360, 10));
    d.controls.push_back(dialogLabel(1006, " 0 %", 7, 21, 40, 10));
    DialogControl bar = dialogControl(Kind::Custom, 1004, {}, 7, 34, 360, 12);
    bar.className = "msctls_progress32";
    bar.tabStop = false;
    d.controls.push_back(bar);
    DialogControl cancel = dialogControl(Kind::PushButton, IDCANCEL, "Cancel", 162, 56, 50, 14);
    cancel.group = true;
    d.controls.push_back(cancel);
    return d;
}

// The publish wizard's first page (172): whether to write the sample pages, how they show the
// tree and where a node's address opens.
DialogTemplate publishSamplesPage()
{
    using Kind = DialogControl::Kind;
    DialogTemplate d;
    d.title = "Web Page Samples";
    d.cx = 276;
    d.cy = 168;
    d.style = kChildPageStyle;
    d.controls.push_back(
        dialogControl(Kind::CheckBox, 1047, "&Publish sample web pages", 7, 7, 262, 10));
    d.controls.push_back(dialogLabel(
        1210, "In the samples, would you like the Quillmap to be displayed in:", 19, 22, 250, 18));
    DialogControl own = dialogControl(Kind::RadioButton, 1146, "&Its own page", 31, 40, 200, 10);
    own.group = true;
    d.controls.push_back(own);
    d.controls.push_back(
        dialogControl(Kind::RadioButton, 1147, "&A frame of a page", 31, 52, 200, 10));
    d.controls.push_back(dialogLabel(1211,
                                     "When a user double-clicks on a node, would you like the new "
                                     "URL to be opened in:",
                                     19, 68, 250, 18));
    DialogControl window = dialogControl(Kind::RadioButton, 1148, "A n&ew window", 31, 86, 200, 10);
    window.group = true;
    d.controls.push_back(window);
    d.controls.push_back(
        dialogControl(Kind::RadioButton, 1149, "&The same window", 31, 98, 200, 10));
    d.controls.push_back(
        dialogControl(Kind::RadioButton, 1150, "An&other frame of the page", 31, 110, 200, 10));
    d.controls.push_back(dialogControl(Kind::RadioButton, 1151,
                                       "The to&p window, replacing all frames", 31, 122, 200, 10));
    d.controls.push_back(dialogLabel(1212,
                                     "The sample pages carry comments that show how to fit them "
                                     "to your own site.",
                                     19, 142, 250, 20));
    return d;
}

// The publish wizard's second page (169): a folder, or an FTP server with its login and
// directory.
DialogTemplate publishDestinationPage()
{
    using Kind = DialogControl::Kind;
    DialogTemplate d;
    d.title = "Publish Destination";
    d.cx = 276;
    d.cy = 168;
    d.style = kChildPageStyle;
    DialogControl folder =
        dialogControl(Kind::RadioButton, 1030, "&Copy the files to a folder", 7, 7, 262, 10);
    folder.group = true;
    d.controls.push_back(folder);
    d.controls.push_back(
        dialogControl(Kind::RadioButton, 1031, "Copy the files using &FTP", 7, 46, 262, 10));
    d.controls.push_back(dialogLabel(-1, "&Folder:", 19, 24, 80, 10));
    DialogControl directory = dialogControl(Kind::Edit, 1040, {}, 100, 22, 144, 12);
    directory.style = ES_AUTOHSCROLL;
    d.controls.push_back(directory);
    d.controls.push_back(dialogControl(Kind::PushButton, 1042, "...", 248, 22, 21, 12));
    const struct {
        int id;
        const char* label;
        int y;
        std::uint32_t style;
    } fields[] = {
        {1032, "&Host:", 62, ES_AUTOHSCROLL},
        {1037, "&User:", 80, ES_AUTOHSCROLL},
        {1038, "&Password:", 98, ES_AUTOHSCROLL | ES_PASSWORD},
        {1034, "R&emote Directory:", 116, ES_AUTOHSCROLL},
    };
    for (const auto& f : fields) {
        d.controls.push_back(dialogLabel(-1, f.label, 19, f.y + 2, 80, 10));
        DialogControl edit = dialogControl(Kind::Edit, f.id, {}, 100, f.y, 169, 12);
        edit.style = f.style;
        d.controls.push_back(edit);
    }
    return d;
}

// The import wizard's pages share the publish pages' size.
DialogTemplate importPage(const char* title)
{
    DialogTemplate d;
    d.title = title;
    d.cx = 276;
    d.cy = 168;
    d.style = kChildPageStyle;
    return d;
}

// A column list: a label left of a drop-down list.
void addColumnList(DialogTemplate& d, int labelId, const char* label, int id, int x, int y,
                   int labelWidth = 70, int listWidth = 150)
{
    using Kind = DialogControl::Kind;
    d.controls.push_back(dialogLabel(labelId, label, x, y + 2, labelWidth, 10));
    DialogControl list =
        dialogControl(Kind::ComboBox, id, {}, x + labelWidth + 4, y, listWidth, 120);
    list.style = plat::appfw::CBS_DROPDOWNLIST;
    d.controls.push_back(list);
}

// "Importing - File" (111): the file, its format and whether its first line is a header.
DialogTemplate importFilePage()
{
    using Kind = DialogControl::Kind;
    DialogTemplate d = importPage("Importing - File");
    d.controls.push_back(dialogLabel(-1, "&Import file:", 7, 9, 50, 10));
    DialogControl path = dialogControl(Kind::Edit, 1044, {}, 60, 7, 180, 12);
    path.style = ES_AUTOHSCROLL;
    d.controls.push_back(path);
    d.controls.push_back(dialogControl(Kind::PushButton, 1035, "...", 244, 7, 25, 12));
    d.controls.push_back(dialogControl(Kind::PushButton, 1127, "&View", 60, 24, 50, 14));
    d.controls.push_back(dialogControl(Kind::GroupBox, -1, "F&ormat", 7, 46, 262, 44));
    DialogControl comma =
        dialogControl(Kind::RadioButton, 1041, "&Comma delimited (.CSV)", 17, 58, 240, 10);
    comma.group = true;
    d.controls.push_back(comma);
    d.controls.push_back(dialogControl(Kind::RadioButton, 1043, "&Tab delimited", 17, 72, 240, 10));
    DialogControl header =
        dialogControl(Kind::CheckBox, 1039, "&First line is a header", 7, 100, 200, 10);
    header.group = true;
    d.controls.push_back(header);
    return d;
}

// "Importing - Tree Type" (113): a relationship tree with its two key columns, or a level tree
// with up to five level columns.
DialogTemplate importLinkPage()
{
    using Kind = DialogControl::Kind;
    DialogTemplate d = importPage("Importing - Tree Type");
    DialogControl relation = dialogControl(
        Kind::RadioButton, 1050, "&Relationship based tree, i.e. a column specifies the parent", 7,
        7, 262, 10);
    relation.group = true;
    d.controls.push_back(relation);
    d.controls.push_back(dialogControl(Kind::RadioButton, 1070,
                                       "&Level based tree, i.e. multiple columns define the "
                                       "hierarchy",
                                       7, 56, 262, 10));
    addColumnList(d, -1, "&Node ID", 1052, 19, 21);
    addColumnList(d, -1, "Parent's node ID", 1051, 19, 37);
    const struct {
        int id;
        const char* label;
    } levels[] = {{1053, "Level &1"}, {1054, "Level &2"}, {1060, "Level &3"},
                  {1061, "Level &4"}, {1062, "Level &5"}};
    int y = 70;
    for (const auto& level : levels) {
        addColumnList(d, -1, level.label, level.id, 19, y);
        y += 16;
    }
    return d;
}

// "Importing - Columns" (112): the columns that give the nodes' characteristics.
DialogTemplate importColumnsPage()
{
    DialogTemplate d = importPage("Importing - Columns");
    d.controls.push_back(dialogLabel(
        -1, "Map the columns of the import file to these node characteristics:", 7, 7, 262, 10));
    const struct {
        int labelId;
        int id;
        const char* label;
    } lists[] = {{1045, 1046, "&Node text:"},    {-1, 1049, "&Tooltip text:"},
                 {-1, 1063, "&Content URL:"},    {-1, 1067, "&Quantity:"},
                 {-1, 1068, "N&ode color:"},     {-1, 1144, "T&ext color:"},
                 {-1, 1072, "&Link color:"},     {-1, 1069, "No&de icon:"},
                 {-1, 1071, "T&humbnail:"}};
    int y = 22;
    for (const auto& list : lists) {
        addColumnList(d, list.labelId, list.label, list.id, 7, y);
        y += 16;
    }
    return d;
}

// "Importing - Quantity" (171): automatic conversion, or the user's own bounds.
DialogTemplate importQuantityPage()
{
    using Kind = DialogControl::Kind;
    DialogTemplate d = importPage("Importing - Quantity");
    d.controls.push_back(
        dialogLabel(-1,
                    "Quillmap quantities can take a value from 0 to 100.  Studio will convert the "
                    "quantities in your file to this range.  Do you want to:",
                    7, 7, 262, 26));
    DialogControl automatic = dialogControl(
        Kind::RadioButton, 1124, "&Have the values converted automatically:", 7, 36, 262, 10);
    automatic.group = true;
    d.controls.push_back(automatic);
    d.controls.push_back(dialogControl(Kind::RadioButton, 1126,
                                       "&Specify the conversion yourself:", 7, 70, 262, 10));
    d.controls.push_back(dialogLabel(-1,
                                     "The lowest value found in your file will correspond to 0, "
                                     "the highest to 100.",
                                     19, 50, 250, 18));
    d.controls.push_back(dialogLabel(-1, "File values &under", 19, 88, 70, 10));
    DialogControl under = dialogControl(Kind::Edit, 1142, {}, 92, 86, 50, 12);
    under.style = ES_AUTOHSCROLL;
    d.controls.push_back(under);
    d.controls.push_back(dialogLabel(-1, "will have the quantity 0.", 146, 88, 120, 10));
    d.controls.push_back(dialogLabel(-1, "File values &over", 19, 106, 70, 10));
    DialogControl over = dialogControl(Kind::Edit, 1143, {}, 92, 104, 50, 12);
    over.style = ES_AUTOHSCROLL;
    d.controls.push_back(over);
    d.controls.push_back(dialogLabel(-1, "will have the quantity 100.", 146, 106, 120, 10));
    return d;
}

// "Importing - Color" (203): how colour cells are read and the palette that names colours.
DialogTemplate importColorPage()
{
    using Kind = DialogControl::Kind;
    DialogTemplate d = importPage("Importing - Color");
    d.controls.push_back(dialogLabel(
        -1,
        "A color cell may hold an RGB value in hexadecimal, red first: FF0000 is red, 00FF00 "
        "green and 0000FF blue.",
        7, 7, 262, 26));
    d.controls.push_back(dialogLabel(
        -1,
        "Any other text is a color name, looked up without regard to case in the palette chosen "
        "below. Palette files are the color palettes that the Color palette shows; see the "
        "online help for how to make your own.",
        7, 38, 262, 42));
    d.controls.push_back(dialogLabel(-1, "Palette used for color names", 7, 88, 130, 10));
    DialogControl list = dialogControl(Kind::ComboBox, 1220, {}, 140, 86, 129, 120);
    list.style = plat::appfw::CBS_DROPDOWNLIST;
    d.controls.push_back(list);
    return d;
}

// The view's form: the control alone, filling it but for a margin.
DialogTemplate viewForm()
{
    DialogTemplate d;
    d.cx = 320;
    d.cy = 232;
    d.style = kFormViewStyle;
    DialogControl tree =
        dialogControl(DialogControl::Kind::ActiveX, kControlId, {}, 13, 12, 300, 213);
    tree.clsid = arbrix::CLSID_ArX;
    // The control's properties as the form was saved with it (data/control-studio.stream).
    tree.initData.assign(studioFormStream, studioFormStream + studioFormStream_size);
    d.controls.push_back(tree);
    return d;
}

} // namespace

void addDialogs(plat::appfw::ResourceTable& table)
{
    table.addDialog(kAboutDialog, aboutBox());
    table.addDialog(kFormView, viewForm());
    table.addDialog(kProgressDialog, progressWindow());
    table.addDialog(kExportReplaceDialog, exportReplace());
    table.addDialog(kPublishSamplesDialog, publishSamplesPage());
    table.addDialog(kPublishDestinationDialog, publishDestinationPage());
    table.addDialog(kImportFileDialog, importFilePage());
    table.addDialog(kImportLinkDialog, importLinkPage());
    table.addDialog(kImportColumnsDialog, importColumnsPage());
    table.addDialog(kImportQuantityDialog, importQuantityPage());
    table.addDialog(kImportColorDialog, importColorPage());
}

} // namespace qm::studio::internal
