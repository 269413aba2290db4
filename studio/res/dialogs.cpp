// SPDX-License-Identifier: MIT
// The studio's dialog layouts, in dialog units: the about box (100), the view's form (101), the
// progress window (110), the export's replace question (207) and the publish wizard's pages
// (172, 169).
#include "studio/res/resources.h"

#include <cstddef>
#include <cstdint>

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

// The tree-view control's class.
constexpr CLSID kControlClass = plat::com::guid("E21EE2E3-E606-11D2-814A-00C04F6D8726");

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
        dialogControl(Kind::RadioButton, 1030, "&Copy the files to a Windows accessible directory",
                      7, 7, 262, 10);
    folder.group = true;
    d.controls.push_back(folder);
    d.controls.push_back(
        dialogControl(Kind::RadioButton, 1031, "Copy the files using &FTP", 7, 46, 262, 10));
    d.controls.push_back(dialogLabel(-1, "&Directory:", 19, 24, 80, 10));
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

// The view's form: the control alone, filling it but for a margin.
DialogTemplate viewForm()
{
    DialogTemplate d;
    d.cx = 320;
    d.cy = 232;
    d.style = kFormViewStyle;
    DialogControl tree =
        dialogControl(DialogControl::Kind::ActiveX, kControlId, {}, 13, 12, 300, 213);
    tree.clsid = kControlClass;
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
}

} // namespace qm::studio::internal
